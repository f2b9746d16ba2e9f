// Replays every seed of tests/fuzz/corpus/<target>/ and every past crash input of
// tests/fuzz/regressions/<target>/ through the target's entry point, so that the
// ordinary build checks them without clang or libFuzzer.
#include "fuzz/VFuzzTarget.h"
#include "support/VTestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace
{
/** Far above what any input takes, even under the sanitizers: only a hang gets there. */
constexpr auto inputTimeLimit = std::chrono::seconds (30);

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

/** How one input ended. */
struct Outcome
{
    bool finished = false;
    std::string failure; ///< empty when the entry point returned normally
};

/**
    Runs the entry point on its own thread and waits at most the time limit. A thread
    that does not finish is left behind (detached, owning what it uses), so a hang
    is reported instead of blocking the run.
*/
template <typename Duration>
Outcome runBounded (VFuzzTargets::EntryPoint entry, const juce::MemoryBlock& input, Duration timeLimit)
{
    struct Shared
    {
        std::mutex lock;
        std::condition_variable done;
        Outcome outcome;
        juce::MemoryBlock bytes;
    };

    auto shared = std::make_shared<Shared>();
    shared->bytes = input;

    std::thread ([shared, entry]
    {
        std::string failure;
        try
        {
            entry (static_cast<const uint8_t*> (shared->bytes.getData()), shared->bytes.getSize());
        }
        catch (const VFuzzTargets::InvariantFailure& e)
        {
            failure = std::string ("invariant broken: ") + e.what();
        }
        catch (const std::exception& e)
        {
            failure = std::string ("exception escaped: ") + e.what();
        }
        catch (...)
        {
            failure = "unknown exception escaped";
        }

        const std::lock_guard<std::mutex> guard (shared->lock);
        shared->outcome = { true, failure };
        shared->done.notify_all();
    }).detach();

    std::unique_lock<std::mutex> guard (shared->lock);
    shared->done.wait_for (guard, timeLimit, [&] { return shared->outcome.finished; });
    return shared->outcome;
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

        const auto outcome = runBounded (target->entry, bytes, inputTimeLimit);
        const auto name = file.getParentDirectory().getParentDirectory().getFileName() + "/" + file.getFileName();
        if (! outcome.finished)
        {
            // The input is still running: nothing after it can run safely beside it.
            FAIL() << name << " did not finish within " << inputTimeLimit.count() << " s (a hang)";
        }
        EXPECT_EQ (outcome.failure, "") << name;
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

namespace
{
std::atomic<bool> released { false };

int waitsForRelease (const uint8_t*, size_t)
{
    while (! released)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    return 0;
}

int breaksItsInvariant (const uint8_t*, size_t size)
{
    VFUZZ_CHECK (size == 0);
    return 0;
}

int throwsOut (const uint8_t*, size_t)
{
    throw std::out_of_range ("index");
}
} // namespace

TEST (VFuzzCorpusTest, HangsBrokenInvariantsAndEscapedExceptionsAreReported)
{
    released = false;
    const auto hung = runBounded (waitsForRelease, {}, std::chrono::milliseconds (20));
    released = true;
    EXPECT_FALSE (hung.finished);

    const auto broken = runBounded (breaksItsInvariant, juce::MemoryBlock (3), std::chrono::seconds (30));
    EXPECT_TRUE (broken.finished);
    EXPECT_NE (broken.failure.find ("invariant broken: size == 0 does not hold"), std::string::npos) << broken.failure;

    const auto thrown = runBounded (throwsOut, {}, std::chrono::seconds (30));
    EXPECT_EQ (thrown.failure, "exception escaped: index");

    const auto clean = runBounded (breaksItsInvariant, {}, std::chrono::seconds (30));
    EXPECT_TRUE (clean.finished);
    EXPECT_EQ (clean.failure, "");
}
