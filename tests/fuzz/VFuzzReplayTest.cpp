// Replays every seed of tests/fuzz/corpus/<target>/ and every past crash input of
// tests/fuzz/regressions/<target>/ through the target's entry point, so that the
// ordinary build checks them without clang or libFuzzer. Each input runs under the
// shared time bound, so a hang ends the run with a failure naming the input.
#include "fuzz/VFuzzTarget.h"
#include "support/VTestEnvironment.h"
#include "support/VTimeBound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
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

/** A share of a target's inputs: a target with many seeds replays them as several
    tests, so that none of them runs long on a busy machine. */
struct Part
{
    std::string target;
    int index = 0;
    int count = 1;
};

constexpr int inputsPerPart = 32;

void PrintTo (const Part& part, std::ostream* out)
{
    *out << part.target << " " << part.index + 1 << "/" << part.count;
}

/** How many input files a target has, counted as `inputsOf` finds them. */
int countInputs (const std::string& target)
{
    int count = 0;
    for (auto* kind : { "corpus", "regressions" })
    {
        std::error_code error;
        const auto folder = std::filesystem::path (PELORA_SOURCE_DIR) / "tests" / "fuzz" / kind / target;
        for (std::filesystem::directory_iterator it (folder, error), end; ! error && it != end; it.increment (error))
            if (it->is_regular_file() && it->path().filename().string().rfind (".", 0) != 0)
                ++count;
    }
    return count;
}

std::vector<Part> parts()
{
    std::vector<Part> all;
    for (const auto& target : VFuzzTargets::VgetTargets())
    {
        const int count = std::max (1, (countInputs (target.name) + inputsPerPart - 1) / inputsPerPart);
        for (int i = 0; i < count; ++i)
            all.push_back ({ target.name, i, count });
    }
    return all;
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
                        public testing::WithParamInterface<Part>
{
};
} // namespace

TEST_P (VFuzzReplayTest, EverySeedAndRegressionInputRunsCleanly)
{
    const auto& part = GetParam();
    const auto* target = VFuzzTargets::VfindTarget (part.target);
    ASSERT_NE (target, nullptr);

    const auto inputs = inputsOf (target->name);
    ASSERT_FALSE (inputs.isEmpty()) << "no seed inputs for " << target->name;

    // The last part takes whatever the count at start-up did not foresee.
    const int first = part.index * inputsPerPart;
    const int end = part.index == part.count - 1 ? inputs.size() : std::min (inputs.size(), first + inputsPerPart);
    for (int i = first; i < end; ++i)
    {
        const auto& file = inputs.getReference (i);
        if (file.getFileName().startsWith ("README"))
            continue;

        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes)) << file.getFullPathName();

        const auto name = file.getParentDirectory().getParentDirectory().getFileName() + "/" + target->name + "/" + file.getFileName();
        std::string failure;
        VrunWithinTimeBound (name.toRawUTF8(), [&] { failure = runInput (target->entry, bytes); });
        VFuzzTargets::VendInputWorkers();
        EXPECT_EQ (failure, "") << name;
    }
}

INSTANTIATE_TEST_SUITE_P (Targets, VFuzzReplayTest, testing::ValuesIn (parts()),
                          [] (const testing::TestParamInfo<Part>& info) {
                              const auto& part = info.param;
                              return part.count == 1 ? part.target : part.target + "_" + std::to_string (part.index + 1);
                          });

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

