// scripts/test-shards.py's rule for slow tests, and the processor time it judges by:
// the figure this binary writes after each result line, its own and its reaped
// children's. On a loaded machine a test that works in a child (a rerun of itself, an
// X server, a browser) takes long without waiting for anything; only one that waited
// may fail the run for its time.
#include "support/VChildProcess.h"
#include "support/VTestEnvironment.h"
#include "support/VTestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>
#include <regex>
#include <set>
#include <sys/stat.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
constexpr long long burnMs = 400;

/** The figures of one result line, as the shard script reads them. */
struct ResultLine
{
    bool found = false;
    long long wallMs = -1;
    long long processorMs = -1;
};

ResultLine resultLineOf (const std::string& output, const std::string& test)
{
    const std::regex line ("^\\[       OK \\] " + test + " \\((\\d+) ms\\) \\[processor (\\d+) ms\\]$");
    ResultLine result;
    std::istringstream lines (output);
    for (std::string text; std::getline (lines, text);)
    {
        std::smatch m;
        if (std::regex_match (text, m, line))
            return { true, std::stoll (m[1]), std::stoll (m[2]) };
    }
    return result;
}

std::string thisBinary()
{
    char self[4096];
    const auto length = ::readlink ("/proc/self/exe", self, sizeof (self) - 1);
    return length > 0 ? std::string (self, (size_t) length) : std::string();
}
} // namespace

// Run by the test below in a child process of this binary: a child of the test that
// burns a known amount of processor time and is reaped, then a test that burns none.
TEST (VTestShardsTest, DISABLED_ReapsAChildThatBurnsProcessorTime)
{
    const auto child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        // Counts its own processor time, however long the machine makes it wait.
        timespec used {};
        do
            ::clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &used);
        while ((long long) used.tv_sec * 1000 + used.tv_nsec / 1000000 < burnMs);
        ::_exit (0);
    }
    int status = 0;
    while (::waitpid (child, &status, 0) < 0 && errno == EINTR)
    {
    }
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);
}

TEST (VTestShardsTest, DISABLED_BurnsNothing)
{
}

TEST (VTestShardsTest, AResultLineCarriesTheProcessorTimeOfTheChildrenItsTestReaped)
{
    const std::string burner = "VTestShardsTest.DISABLED_ReapsAChildThatBurnsProcessorTime";
    const std::string idle = "VTestShardsTest.DISABLED_BurnsNothing";
    VChildProcessOptions options;
    // A bound against a hang only; nothing here depends on how fast the machine runs.
    options.bound = std::chrono::minutes (10);
    options.environment = { "GTEST_FILTER=" + burner + ":" + idle, "GTEST_TOTAL_SHARDS=1", "GTEST_SHARD_INDEX=0" };
    const auto run = VrunChildProcess ({ thisBinary(), "--gtest_filter=" + burner + ":" + idle,
                                         "--gtest_also_run_disabled_tests", "--gtest_color=no" },
                                       options);
    ASSERT_TRUE (run.started);
    ASSERT_EQ (run.exitCode, 0) << run.output << run.errors;

    const auto burned = resultLineOf (run.output, burner);
    const auto after = resultLineOf (run.output, idle);
    ASSERT_TRUE (burned.found && after.found) << run.output;
    // The child's time counts for the test that reaped it, and only for that one.
    EXPECT_GE (burned.processorMs, burnMs);
    EXPECT_LT (after.processorMs, burnMs);
}

class VTestShardsRuleTest : public VTempDataFolder
{
protected:
    /** A stand-in for the test binary: it lists the tests of its table and writes each
        one's result line as given (`Fake.<name>|<rest of the line>`), honouring an
        exact GTEST_FILTER. A parameterised test (a name with '/') is listed with its
        parameter after a '#', as GoogleTest lists one. A row ending in `|FAILED`
        writes a failure and GoogleTest's failed line instead, the rest following the
        name directly (`, where ...`); one ending in `|SKIPPED` writes GoogleTest's
        skipped line. */
    juce::File makeFakeBinary (const juce::String& table)
    {
        auto folder = configRoot().getNonexistentChildFile ("shards", {}, false);
        folder.createDirectory();
        VTestFiles::VwriteText (folder.getChildFile ("tests.txt"), table, "\n");
        auto binary = folder.getChildFile ("fake_tests");
        VTestFiles::VwriteText (binary,
                                "#!/bin/sh\n"
                                "data=\"$(dirname \"$0\")/tests.txt\"\n"
                                "wanted() { [ -z \"$GTEST_FILTER\" ] || case \":$GTEST_FILTER:\" in *\":Fake.$1:\"*) true ;; *) false ;; esac; }\n"
                                "if [ \"$1\" = --gtest_list_tests ]; then\n"
                                "    echo Fake.\n"
                                "    while IFS='|' read -r name rest; do\n"
                                "        wanted \"$name\" || continue\n"
                                "        case \"$name\" in\n"
                                "            */*) echo \"  $name  # GetParam() = (\\\"a # b\\\", 4)\" ;;\n"
                                "            *) echo \"  $name\" ;;\n"
                                "        esac\n"
                                "    done < \"$data\"\n"
                                "    exit 0\n"
                                "fi\n"
                                "count=0\n"
                                "failed=0\n"
                                "while IFS='|' read -r name rest status; do\n"
                                "    wanted \"$name\" || continue\n"
                                "    echo \"[ RUN      ] Fake.$name\"\n"
                                "    if [ \"$status\" = FAILED ]; then\n"
                                "        echo \"fake_tests.cpp:7: Failure in $name\"\n"
                                "        echo \"[  FAILED  ] Fake.$name$rest\"\n"
                                "        failed=1\n"
                                "    elif [ \"$status\" = SKIPPED ]; then\n"
                                "        echo \"[  SKIPPED ] Fake.$name $rest\"\n"
                                "    else\n"
                                "        echo \"[       OK ] Fake.$name $rest\"\n"
                                "    fi\n"
                                "    count=$((count + 1))\n"
                                "done < \"$data\"\n"
                                "echo \"[==========] $count tests from 1 test suite ran.\"\n"
                                "exit $failed\n",
                                "\n");
        binary.setExecutePermission (true);
        return binary;
    }

    /** The shard script run on the stand-in, one process, with further arguments. */
    static VChildProcessResult runShards (const juce::File& binary, const std::vector<std::string>& more)
    {
        const auto script = juce::File (PELORA_SOURCE_DIR).getChildFile ("scripts/test-shards.py");
        std::vector<std::string> arguments = { VTestEnvironment::VgetSystemPython().toStdString(), script.getFullPathName().toStdString(),
                                               binary.getFullPathName().toStdString(), "--jobs", "1", "--shards-per-job", "1",
                                               "--logs", binary.getSiblingFile ("logs").getFullPathName().toStdString() };
        arguments.insert (arguments.end(), more.begin(), more.end());
        VChildProcessOptions options;
        options.bound = std::chrono::minutes (10);
        return VrunChildProcess (arguments, options);
    }
};

TEST_F (VTestShardsRuleTest, ASlowTestFailsTheRunOnlyWhenItWaited)
{
    // Over the limit of 1 s each but "Quick"; beside six busy workers per core a
    // process gets a seventh of a core, so a test of 70 s worked when it used at least
    // half of 10 s.
    const auto binary = makeFakeBinary ("Waited|(70000 ms) [processor 1000 ms]\n"
                                        "Worked|(70000 ms) [processor 6000 ms]\n"
                                        "HalfItsShare|(70000 ms) [processor 5000 ms]\n"
                                        "NoFigure|(70000 ms)\n"
                                        "Quick|(500 ms) [processor 0 ms]\n");
    struct Case
    {
        const char* what;
        const char* filter;      // empty: every test
        const char* loadFactor;
        int exitCode;
        std::set<std::string> waited, worked;
    };
    const Case cases[] = {
        { "every test", "", "6", 1, { "Fake.Waited", "Fake.NoFigure" }, { "Fake.Worked", "Fake.HalfItsShare" } },
        { "only tests that worked", "Fake.Worked:Fake.HalfItsShare:Fake.Quick", "6", 0, {}, { "Fake.Worked", "Fake.HalfItsShare" } },
        { "the same work on an idle machine waited", "Fake.Worked:Fake.Quick", "0", 1, { "Fake.Worked" }, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<std::string> arguments = { "--slow-limit", "1", "--load-factor", c.loadFactor };
        if (*c.filter != '\0')
            arguments.insert (arguments.end(), { "--filter", c.filter });
        const auto run = runShards (binary, arguments);
        ASSERT_TRUE (run.started);
        EXPECT_EQ (run.exitCode, c.exitCode) << run.output << run.errors;

        std::set<std::string> waited, worked;
        const std::regex slowLine ("^(SLOW|slow)     (\\S+) \\(.*");
        std::istringstream lines (run.output);
        for (std::string text; std::getline (lines, text);)
        {
            std::smatch m;
            if (std::regex_match (text, m, slowLine))
                (m[1] == "SLOW" ? waited : worked).insert (m[2]);
        }
        EXPECT_EQ (waited, c.waited) << run.output;
        EXPECT_EQ (worked, c.worked) << run.output;
        // Every test ran and was read, the one without a figure too.
        EXPECT_EQ (run.output.find ("did not run"), std::string::npos) << run.output;
    }
}

// A failing parameterised or typed test names its parameter between its name and its
// time; its failure is read and printed as any other's, never taken for a test that
// did not run.
TEST_F (VTestShardsRuleTest, AFailingParameterisedTestIsReportedWithItsFailure)
{
    const auto binary = makeFakeBinary ("Plain|(5 ms) [processor 1 ms]\n"
                                        "Param/0|, where GetParam() = (\"a (b)\", 4) (12 ms) [processor 3 ms]|FAILED\n"
                                        "Typed/1|, where TypeParam = int and GetParam() = 7 (8 ms)|FAILED\n"
                                        "Param/1|(6 ms) [processor 2 ms]\n");
    const auto run = runShards (binary, {});
    ASSERT_TRUE (run.started);
    EXPECT_EQ (run.exitCode, 1) << run.output << run.errors;

    for (const std::string failed : { "Fake.Param/0", "Fake.Typed/1" })
    {
        SCOPED_TRACE (failed);
        EXPECT_NE (run.output.find ("\nFAILED   " + failed + "\n"), std::string::npos) << run.output;
        const auto report = run.output.find ("---- FAILED " + failed + "\n");
        ASSERT_NE (report, std::string::npos) << run.output;
        const auto name = failed.substr (failed.find ('.') + 1);
        EXPECT_NE (run.output.find ("fake_tests.cpp:7: Failure in " + name, report), std::string::npos) << run.output;
    }
    EXPECT_NE (run.output.find ("2 of 4 tests passed"), std::string::npos) << run.output;
    EXPECT_EQ (run.output.find ("did not run"), std::string::npos) << run.output;
}

// Tests running at once in two processes each get a display of their own, live while
// the process runs and gone after it, so that one's window never takes the other's focus.
TEST_F (VTestShardsRuleTest, EveryProcessHasADisplayOfItsOwn)
{
    const auto binary = makeFakeBinary ("First|(5 ms) [processor 1 ms]\n"
                                        "Second|(5 ms) [processor 1 ms]\n");
    // Each process writes the display it was given and whether its server answers.
    const auto wrapper = binary.getSiblingFile ("display_tests");
    VTestFiles::VwriteText (wrapper,
                            "#!/bin/sh\n"
                            "if [ \"$1\" != --gtest_list_tests ]; then\n"
                            "    live=no\n"
                            "    [ -S \"/tmp/.X11-unix/X${DISPLAY#:}\" ] && live=yes\n"
                            "    list=\"$(dirname \"$0\")/displays.txt\"\n"
                            // The server's socket file, by its inode and the time it was
                            // made, to see it gone: a busy machine may give the next
                            // server the display and the freed inode both.
                            "    socket=$(stat -c %i:%.9Z \"/tmp/.X11-unix/X${DISPLAY#:}\" 2>/dev/null)\n"
                            "    echo \"$DISPLAY $live ${socket:-0}\" >> \"$list\"\n"
                            // Both run at once: each waits for the other's line.
                            "    tries=0\n"
                            "    while [ \"$(wc -l < \"$list\")\" -lt 2 ] && [ $tries -lt 6000 ]; do sleep 0.05; tries=$((tries + 1)); done\n"
                            "fi\n"
                            "exec \"$(dirname \"$0\")/fake_tests\" \"$@\"\n",
                            "\n");
    wrapper.setExecutePermission (true);

    const auto run = runShards (wrapper, { "--jobs", "2", "--own-display" });
    ASSERT_TRUE (run.started);
    EXPECT_EQ (run.exitCode, 0) << run.output << run.errors;
    EXPECT_NE (run.output.find ("2 of 2 tests passed"), std::string::npos) << run.output;

    juce::StringArray lines;
    lines.addLines (binary.getSiblingFile ("displays.txt").loadFileAsString().trim());
    ASSERT_EQ (lines.size(), 2) << lines.joinIntoString ("\n");
    std::set<juce::String> displays;
    for (const auto& line : lines)
    {
        const auto display = line.upToFirstOccurrenceOf (" ", false, false);
        EXPECT_TRUE (display.startsWith (":")) << line;
        const auto fields = juce::StringArray::fromTokens (line, " ", "");
        ASSERT_EQ (fields.size(), 3) << line;
        EXPECT_EQ (fields[1], "yes") << line;
        EXPECT_NE (display, juce::String (std::getenv ("DISPLAY") != nullptr ? std::getenv ("DISPLAY") : "")) << line;
        displays.insert (display);
        // Its server was ended, and waited for, with its process: its socket is gone.
        // (Its display number may already serve another run's server on a busy
        // machine, whose socket is another file, even where it has the freed inode.)
        const auto socket = fields[2];
        EXPECT_GT (socket.upToFirstOccurrenceOf (":", false, false).getLargeIntValue(), 0) << line;
        struct stat now {};
        const auto socketPath = ("/tmp/.X11-unix/X" + display.substring (1)).toStdString();
        if (::stat (socketPath.c_str(), &now) == 0)
        {
            const auto nanoseconds = juce::String ((juce::int64) now.st_ctim.tv_nsec).paddedLeft ('0', 9);
            const auto nowSocket = juce::String ((juce::int64) now.st_ino) + ":" + juce::String ((juce::int64) now.st_ctim.tv_sec)
                                   + "." + nanoseconds;
            EXPECT_NE (nowSocket, socket) << line;
        }
    }
    EXPECT_EQ (displays.size(), 2u);
}

// A skipped test proved nothing: the shards' summary and the test command's closing
// line count it apart from the passed ones, from a shard's log and from GoogleTest's
// own report alike, and the failed count stays the second figure.
TEST_F (VTestShardsRuleTest, SkippedTestsAreCountedApartFromPassedOnes)
{
    const auto binary = makeFakeBinary ("Plain|(5 ms) [processor 1 ms]\n"
                                        "Skips|(0 ms)|SKIPPED\n"
                                        "Bad| (3 ms)|FAILED\n");
    const auto summary = binary.getSiblingFile ("shards.txt");
    const auto run = runShards (binary, { "--summary-file", summary.getFullPathName().toStdString() });
    ASSERT_TRUE (run.started);
    EXPECT_EQ (run.exitCode, 1) << run.output << run.errors;
    EXPECT_NE (run.output.find ("1 of 3 tests passed, 1 skipped"), std::string::npos) << run.output;
    EXPECT_NE (run.output.find ("\nSKIPPED  Fake.Skips\n"), std::string::npos) << run.output;
    EXPECT_EQ (summary.loadFileAsString().trim(), "1 1 1");

    // GoogleTest's report of two tests, one of them skipped, in the shape GoogleTest
    // writes with --gtest_output=json (a skipped test runs, and its result says so).
    const auto report = binary.getSiblingFile ("report.json");
    ASSERT_TRUE (VTestFiles::VwriteText (report, R"({
  "tests": 2, "failures": 0, "disabled": 0, "errors": 0, "name": "AllTests",
  "testsuites": [
    { "name": "Own", "tests": 2, "failures": 0, "disabled": 0, "errors": 0,
      "testsuite": [
        { "name": "Skips", "status": "RUN", "result": "SKIPPED", "time": "0s", "classname": "Own",
          "skipped": [ { "message": "a skip" } ] },
        { "name": "Passes", "status": "RUN", "result": "COMPLETED", "time": "0s", "classname": "Own" },
        { "name": "DISABLED_NotRun", "status": "NOTRUN", "result": "SUPPRESSED", "time": "0s", "classname": "Own" }
      ] } ] }
)"));

    const auto closing = binary.getSiblingFile ("closing.txt");
    const auto tally = juce::File (PELORA_SOURCE_DIR).getChildFile ("scripts/test-tally.py");
    VChildProcessOptions tallyOptions;
    tallyOptions.bound = std::chrono::minutes (10);
    const auto counted = VrunChildProcess ({ VTestEnvironment::VgetSystemPython().toStdString(), tally.getFullPathName().toStdString(),
                                             closing.getFullPathName().toStdString(), "1",
                                             "shards=" + summary.getFullPathName().toStdString(),
                                             "own=" + report.getFullPathName().toStdString() },
                                           tallyOptions);
    ASSERT_TRUE (counted.started);
    EXPECT_EQ (counted.exitCode, 0) << counted.output << counted.errors;
    EXPECT_EQ (closing.loadFileAsString().trim(), "tests: 2 passed, 1 failed, 2 skipped") << counted.output;
}
