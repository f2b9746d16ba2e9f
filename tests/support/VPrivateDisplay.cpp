/*
 * Reruns the calling GoogleTest test alone in a child process whose DISPLAY names an Xvfb server
 * started for it, and turns the child's output into the parent's result. An environment variable
 * holding the test's full name tells the child what it is, so the same call returns at once there.
 * The parent starts the server first, keeps it in a local until the child has finished, then
 * judges exit status and result lines together. The start loop reaches servers and time only
 * through what it is passed.
 */
#include "support/VPrivateDisplay.h"

#include "support/VChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
constexpr const char* childVariable = "PELORA_PRIVATE_DISPLAY_TEST";

/** An Xvfb server on a display number it picks itself, ended with this object (or
    with this process). It writes the number to the pipe once it accepts connections. */
class XvfbServer : public VPrivateDisplay::XServer
{
public:
    // Takes over the process and the pipe's read end; the destructor closes the one and reaps the
    // other.
    XvfbServer (pid_t serverPid, int reportPipe) : pid (serverPid), report (reportPipe) {}

    ~XvfbServer() override
    {
        ::close (report);
        ::kill (pid, SIGTERM);
        // Up to 200 polls of 10 ms give the server about 2 s to end on SIGTERM; after that SIGKILL
        // and a blocking wait make sure no zombie stays.
        for (int i = 0; i < 200; ++i)
        {
            if (::waitpid (pid, nullptr, WNOHANG) == pid)
                return;
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        ::kill (pid, SIGKILL);
        ::waitpid (pid, nullptr, 0);
    }

    // Does one poll and at most one read, so a number may arrive cut anywhere; the caller joins
    // the pieces.
    VPrivateDisplay::ReportPart VreadReport (std::chrono::milliseconds wait) override
    {
        using Kind = VPrivateDisplay::ReportPart::Kind;
        pollfd ready { report, POLLIN, 0 };
        // Clamped before the cast: a negative timeout would make poll wait for ever, and a count
        // above INT_MAX would not fit.
        const auto polled = ::poll (&ready, 1, (int) std::min<long long> (std::max<long long> (wait.count(), 0), INT_MAX));
        if (polled == 0 || (polled < 0 && errno == EINTR))
            return { Kind::nothingYet, {} };
        char buffer[16];
        // A closed pipe also wakes poll, and read then gives 0. A poll error other than EINTR
        // becomes -1 here and so ends the report too.
        const auto n = polled > 0 ? ::read (report, buffer, sizeof (buffer)) : -1;
        if (n < 0 && errno == EINTR)
            return { Kind::nothingYet, {} };
        if (n <= 0)
            return { Kind::ended, {} };
        return { Kind::bytes, std::string (buffer, (size_t) n) };
    }

private:
    pid_t pid;
    int report;
};

std::string currentTestName()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info != nullptr ? std::string (info->test_suite_name()) + "." + info->name() : std::string();
}

/** The end of a long output: where a failure or a sanitizer report is. */
std::string tailOf (const std::string& text, size_t most = 24000)
{
    return text.size() <= most ? text : "...\n" + text.substr (text.size() - most);
}
} // namespace

VPrivateDisplay::Run VPrivateDisplay::VrunCurrentTest (std::chrono::milliseconds bound)
{
    const auto name = currentTestName();
    // The name must match as well: the variable alone does not make another test the child.
    if (const char* child = std::getenv (childVariable); child != nullptr && name == child)
        return { Outcome::runHere, {} };

    // Held until this function returns, so the display outlives the child on every path below.
    const auto server = VstartDisplay (bound);
    if (server.name.empty())
        return { Outcome::unavailable, server.failure };

    char self[4096];
    const auto length = ::readlink ("/proc/self/exe", self, sizeof (self) - 1);
    if (length <= 0)
        return { Outcome::unavailable, "cannot find this test binary" };
    // readlink writes no terminator; the buffer's last byte was left free for it.
    self[length] = '\0';

    VChildProcessOptions options;
    options.bound = bound;
    options.environment = { "DISPLAY=" + server.name, std::string (childVariable) + "=" + name,
                            // The child runs this test alone, whatever shard this process is.
                            "GTEST_FILTER=" + name, "GTEST_TOTAL_SHARDS=1", "GTEST_SHARD_INDEX=0" };
    // The result lines are searched as plain text, so colour codes between tag and name would hide
    // them. Without the disabled-tests flag, a disabled test run on purpose in the parent would
    // not run in the child.
    const auto result = VrunChildProcess ({ self, "--gtest_filter=" + name, "--gtest_also_run_disabled_tests", "--gtest_color=no" }, options);
    const auto output = result.output + result.errors;
    if (! result.started)
        return { Outcome::unavailable, "cannot start this test binary again" };
    if (result.timedOut)
    {
        ADD_FAILURE() << name << " ran past " << bound.count() << " ms on display " << server.name << ":\n" << tailOf (output);
        return { Outcome::ranInChild, {} };
    }
    // Checked before the pass test below, because a skipped test exits with 0 but prints no OK
    // line.
    if (result.exitCode == 0 && output.find ("[  SKIPPED ] " + name) != std::string::npos)
    {
        const auto at = output.find ("Skipped\n");
        // The reason is the line after "Skipped\n", which is 8 characters long; further lines of
        // it are dropped.
        return { Outcome::skipped, at != std::string::npos ? output.substr (at + 8, output.find ('\n', at + 8) - at - 8) : "skipped" };
    }
    // Exit status 0 is not enough: a run whose filter matches no test may end with it too, so the
    // OK line must be there.
    if (result.exitCode != 0 || output.find ("[       OK ] " + name) == std::string::npos)
        ADD_FAILURE() << name << " on display " << server.name << " (exit status " << result.exitCode << "):\n" << tailOf (output);
    return { Outcome::ranInChild, {} };
}

VPrivateDisplay::ServerStart VPrivateDisplay::VstartXvfb()
{
    const auto program = VfindProgram ("Xvfb");
    if (program.empty())
        return { nullptr, "Xvfb is not installed" };
    int ready[2];
    // Close-on-exec keeps other children from inheriting the write end. While any copy of it is
    // open, a server's exit does not show as the end of the report; the parent closes its own copy
    // after the fork for that reason.
    if (::pipe2 (ready, O_CLOEXEC) != 0)
        return { nullptr, "no pipe for Xvfb" };
    const std::string displayFd = "3";
    // Built before the fork, since the child must not allocate.
    const char* argv[] = { program.c_str(), "-displayfd", displayFd.c_str(), "-screen", "0", "1280x1024x24",
                           "-nolisten", "tcp", "-noreset", nullptr };
    const auto pid = ::fork();
    if (pid == 0)
    {
        // Only async-signal-safe calls from here to exec.
        ::prctl (PR_SET_PDEATHSIG, SIGTERM);
        // dup2 onto the same number does nothing and would leave close-on-exec set, so that case
        // clears the flag instead.
        if (ready[1] == 3)
            ::fcntl (3, F_SETFD, 0);
        else
            ::dup2 (ready[1], 3); // the copy is kept open across exec
        const int quiet = ::open ("/dev/null", O_WRONLY);
        if (quiet >= 0)
        {
            ::dup2 (quiet, 1);
            ::dup2 (quiet, 2);
        }
        ::setpgid (0, 0);
        ::execv (argv[0], const_cast<char* const*> (argv));
        ::_exit (127);
    }
    ::close (ready[1]);
    if (pid < 0)
    {
        ::close (ready[0]);
        return { nullptr, "cannot start Xvfb" };
    }
    // A failed exec is not seen here: the child exits with 127 and the reader gets an ended
    // report.
    return { std::make_unique<XvfbServer> (pid, ready[0]), {} };
}

VPrivateDisplay::Display VPrivateDisplay::VstartDisplay (std::chrono::milliseconds bound, const ServerStarter& start,
                                                         const Clock& clock)
{
    using Kind = ReportPart::Kind;
    Display display;
    const auto deadline = clock() + bound;
    // Rounded up to whole seconds: 1500 ms reads as 2 s.
    const auto withinBound = " within " + std::to_string ((bound.count() + 999) / 1000) + " s";
    // A server that exits at once (a display number taken between its choice and its
    // lock, a crash while the machine is short of memory) is worth one more try; one
    // that stays silent has had the whole bound.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        auto started = start();
        ++display.serversStarted;
        // A starter that fails is not tried again; only a server that ran and exited is.
        if (started.server == nullptr)
        {
            display.failure = (attempt > 0 ? "Xvfb exited without a display; then " : "") + started.failure;
            return display;
        }
        // Fresh for each attempt, so half a number from an exited server never joins the next
        // one's digits.
        std::string report;
        bool ended = false;
        while (report.find ('\n') == std::string::npos)
        {
            // Worked out anew for each wait against the one deadline, so pieces, interrupted waits
            // and a second server do not extend the bound.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - clock());
            if (left.count() <= 0)
                break;
            const auto part = started.server->VreadReport (left);
            if (part.kind == Kind::ended)
            {
                ended = true;
                break;
            }
            report += part.bytes;
        }
        const auto newline = report.find ('\n');
        if (newline != std::string::npos)
        {
            const auto number = report.substr (0, newline);
            // An empty line is refused as well, and a malformed report ends the start without a
            // second attempt.
            if (number.empty() || number.find_first_not_of ("0123456789") != std::string::npos)
            {
                display.failure = "Xvfb reported \"" + number + "\" for its display";
                return display;
            }
            display.name = ":" + number;
            // Moved out so that the server lives on with the result; on the failure returns it
            // ends with the local.
            display.server = std::move (started.server);
            return display;
        }
        if (! ended)
        {
            display.failure = (attempt > 0 ? "Xvfb exited without a display; a second Xvfb reported no display"
                                            : "Xvfb reported no display")
                              + withinBound;
            return display;
        }
        // The exited server is reaped before the next one starts.
        started.server.reset();
    }
    display.failure = "Xvfb exited without a display, twice";
    return display;
}
