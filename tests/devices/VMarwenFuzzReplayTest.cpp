#include "fuzz/VFuzzTarget.h"
#include "net/VNetTestSupport.h"

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

#include <random>

// The first-line fuzz targets over cut and flipped variants of every seed and
// regression input, so the ordinary suite exercises the entry points the fuzzer drives
// beyond the inputs themselves (those the suite's general replay runs).

namespace
{
using VMarwenFuzzReplayTest = VNetworkTest;

std::vector<juce::MemoryBlock> inputsOf (const std::string& target)
{
    std::vector<juce::MemoryBlock> inputs;
    const auto root = juce::File (PELORA_SOURCE_DIR).getChildFile ("tests/fuzz");
    for (auto* folder : { "corpus", "regressions" })
        for (auto& file : root.getChildFile (folder).getChildFile (target).findChildFiles (juce::File::findFiles, false))
        {
            juce::MemoryBlock bytes;
            if (file.loadFileAsData (bytes))
                inputs.push_back (bytes);
        }
    return inputs;
}

void replay (const std::string& name, int variantsPerSeed)
{
    const auto* target = VFuzzTargets::VfindTarget (name);
    ASSERT_NE (target, nullptr) << name;
    const auto seeds = inputsOf (name);
    ASSERT_GE (seeds.size(), 5u) << name;

    std::mt19937 random (21);
    for (auto& seed : seeds)
    {
        for (int i = 0; i < variantsPerSeed; ++i)
        {
            if (seed.isEmpty())
                break;
            juce::MemoryBlock copy (seed);
            std::vector<uint8_t> variant (copy.getSize());
            copy.copyTo (variant.data(), 0, variant.size());
            if (i % 3 == 0)
                variant.resize (random() % variant.size());
            else
                for (int flips = 0; flips < 1 + i % 4; ++flips)
                    variant[random() % variant.size()] = (uint8_t) random();
            target->entry (variant.data(), variant.size());
        }
    }
}
} // namespace

TEST_F (VMarwenFuzzReplayTest, DeviceRepliesAndPresetDirectories)
{
    replay ("marwen_reply", 40);
    replay ("marwen_preset_directory", 40);
}
