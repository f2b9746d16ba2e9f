#include "core/VRepeatedLogLine.h"

#include "support/VLogCapture.h"
#include "support/VTestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
class RepeatedLogLine : public VTempDataFolder
{
protected:
    std::atomic<juce::int64> now { 1000 };
    VRepeatedLogLine::Clock clock = [this] { return now.load(); };
};
} // namespace

// A flood of one line over a minute of the clock: the first written as given, then
// at most one line per 10 s, each counting every occurrence since the line before.
TEST_F (RepeatedLogLine, AFloodWritesTheFirstLineThenOneCountedLinePerGap)
{
    VLogCapture log (1);
    VRepeatedLogLine line (1, clock);
    const juce::String text = "VBorelineDeviceProxyManager::VDeviceHeartBeatReceived: *** Sending missed device info request!";

    // 1,000 occurrences a second for 60 s.
    for (int ms = 0; ms < 60000; ++ms)
    {
        now = 1000 + ms;
        line.Vlog (text);
    }
    const auto lines = log.errors();
    ASSERT_EQ (lines.size(), 6);
    EXPECT_EQ (lines[0], text);
    for (int i = 1; i < lines.size(); ++i)
        EXPECT_EQ (lines[i], VRepeatedLogLine::VrepeatedText (text, 10000)) << i;
    EXPECT_EQ (lines[1], text + " (repeated 10000 times)");
    EXPECT_EQ (line.VgetUnwrittenCount(), 9999);
    EXPECT_EQ (line.VgetWrittenCount(), 6);
}

// The edges of the gap and of the count, as a table over one line's life.
TEST_F (RepeatedLogLine, GapEdgesAndQuietSpells)
{
    VLogCapture log (2);
    VRepeatedLogLine line (2, clock);
    struct Step { juce::int64 at; bool written; const char* expected; };
    const Step steps[] = {
        { 1000, true, "refused" },                        // first: as given
        { 1000, false, nullptr },                         // same millisecond: counted
        { 10999, false, nullptr },                        // 1 ms short of the gap
        { 11000, true, "refused (repeated 3 times)" },    // at the gap: the two counted and this one
        { 30000, true, "refused" },                       // after a quiet spell with nothing counted: plain
        { 30001, false, nullptr },
        { 100000, true, "refused (repeated 2 times)" },   // a long quiet spell still reports what was counted
        { 99990, false, nullptr },                        // a racing reader slightly behind: counted
        { 80000, true, "refused (repeated 2 times)" },    // a clock that went back further than the gap
    };
    juce::StringArray expected;
    for (const auto& step : steps)
    {
        now = step.at;
        EXPECT_EQ (line.Vlog ("refused"), step.written) << step.at;
        if (step.expected != nullptr)
            expected.add (step.expected);
    }
    EXPECT_EQ (log.lines(), expected);
}

// The text of the occurrence that writes is the one written (a line that names a
// sender names the newest); the level is the line's; logging off still counts.
TEST_F (RepeatedLogLine, VaryingTextLevelAndLoggingOff)
{
    VRepeatedLogLine line (2, clock);
    {
        VLogCapture log (1);   // errors only: the warning line is not written, but counted as written
        EXPECT_TRUE (line.Vlog ("from 10.0.0.1"));
        EXPECT_TRUE (log.lines().isEmpty());
    }
    VLogCapture log (2);
    now = 2000;
    EXPECT_FALSE (line.Vlog ("from 10.0.0.2"));
    now = 11000;
    EXPECT_TRUE (line.Vlog ("from 10.0.0.3"));
    EXPECT_EQ (log.lines(), juce::StringArray ("from 10.0.0.3 (repeated 2 times)"));
    EXPECT_TRUE (log.text().contains ("*WARNING* "));
}

// Several threads at once (the UDP processors): every occurrence is either written
// or counted, and no more lines than the gaps allow are written.
TEST_F (RepeatedLogLine, ConcurrentOccurrencesAreCountedOnce)
{
    VLogCapture log (1);
    VRepeatedLogLine line (1, clock);
    std::atomic<int> writtenByCalls { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&]
        {
            for (int i = 0; i < 5000; ++i)
                if (line.Vlog ("send failed"))
                    ++writtenByCalls;
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ (writtenByCalls.load(), 1);
    EXPECT_EQ (line.VgetUnwrittenCount(), 19999);

    now = now + VRepeatedLogLine::repeatGapMs;
    EXPECT_TRUE (line.Vlog ("send failed"));
    EXPECT_EQ (log.errors(), juce::StringArray ("send failed", "send failed (repeated 20000 times)"));
}
