// Replays every seed of tests/fuzz/corpus/<target>/ and every past crash input of
// tests/fuzz/regressions/<target>/ through the target's entry point, so that the
// ordinary build checks them without clang or libFuzzer. Each input runs under the
// shared time bound, so a hang ends the run with a failure naming the input.
#include "fuzz/VFuzzTarget.h"
#include "support/VTestEnvironment.h"
#include "support/VTimeBound.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
juce::File fuzzFolder()
{
    return juce::File (PELORA_SOURCE_DIR).getChildFile ("tests/fuzz");
}

/** The input files of a target, seeds first, each folder in name order. */
juce::Array<juce::File> inputsOf (const juce::String& target)
{
    juce::Array<juce::File> inputs;
    for (auto* kind : { "corpus", "regressions" })
    {
        auto files = fuzzFolder().getChildFile (kind).getChildFile (target).findChildFiles (juce::File::findFiles, false);
        files.sort();
        inputs.addArray (files);
    }
    return inputs;
}

std::vector<std::string> targetNames()
{
    std::vector<std::string> names;
    for (const auto& target : VFuzzTargets::VgetTargets())
        names.push_back (target.name);
    return names;
}

/** What went wrong while one input ran; empty when the entry point returned. */
std::string runInput (VFuzzTargets::EntryPoint entry, const juce::MemoryBlock& input)
{
    try
    {
        entry (static_cast<const uint8_t*> (input.getData()), input.getSize());
    }
    catch (const VFuzzTargets::InvariantFailure& e)
    {
        return std::string ("invariant broken: ") + e.what();
    }
    catch (const std::exception& e)
    {
        return std::string ("exception escaped: ") + e.what();
    }
    catch (...)
    {
        return "unknown exception escaped";
    }
    return {};
}

class VFuzzReplayTest : public VTempDataFolder,
                        public testing::WithParamInterface<std::string>
{
};
} // namespace

TEST_P (VFuzzReplayTest, EverySeedAndRegressionInputRunsCleanly)
{
    const auto* target = VFuzzTargets::VfindTarget (GetParam());
    ASSERT_NE (target, nullptr);

    const auto inputs = inputsOf (target->name);
    ASSERT_FALSE (inputs.isEmpty()) << "no seed inputs for " << target->name;

    for (const auto& file : inputs)
    {
        if (file.getFileName().startsWith ("README"))
            continue;

        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes)) << file.getFullPathName();

        const auto name = file.getParentDirectory().getParentDirectory().getFileName() + "/" + target->name + "/" + file.getFileName();
        std::string failure;
        VrunWithinTimeBound (name.toRawUTF8(), [&] { failure = runInput (target->entry, bytes); });
        EXPECT_EQ (failure, "") << name;
    }
}

INSTANTIATE_TEST_SUITE_P (Targets, VFuzzReplayTest, testing::ValuesIn (targetNames()),
                          [] (const testing::TestParamInfo<std::string>& info) { return info.param; });

TEST (VFuzzCorpusTest, EveryInputFolderNamesOneRegisteredTarget)
{
    std::set<std::string> names;
    for (const auto& target : VFuzzTargets::VgetTargets())
        EXPECT_TRUE (names.insert (target.name).second) << target.name << " is registered twice";

    for (auto* kind : { "corpus", "regressions" })
        for (const auto& folder : fuzzFolder().getChildFile (kind).findChildFiles (juce::File::findDirectories, false))
            EXPECT_NE (VFuzzTargets::VfindTarget (folder.getFileName().toStdString()), nullptr)
                << kind << "/" << folder.getFileName() << " belongs to no target";
}

