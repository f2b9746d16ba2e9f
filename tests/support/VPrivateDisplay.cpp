#include "support/VPrivateDisplay.h"

#include "support/VChildProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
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
    with this process). */
class PrivateXServer
{
public:
    explicit PrivateXServer (std::chrono::milliseconds startBound)
    {
        const auto program = VfindProgram ("Xvfb");
        if (program.empty())
        {
            failure = "Xvfb is not installed";
            return;
        }
        int ready[2];
        if (::pipe2 (ready, O_CLOEXEC) != 0)
        {
            failure = "no pipe for Xvfb";
            return;
        }
        const std::string displayFd = "3";
        const char* argv[] = { program.c_str(), "-displayfd", displayFd.c_str(), "-screen", "0", "1280x1024x24",
                               "-nolisten", "tcp", "-noreset", nullptr };
        pid = ::fork();
        if (pid == 0)
        {
            // Only async-signal-safe calls from here to exec.
            ::prctl (PR_SET_PDEATHSIG, SIGTERM);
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
            failure = "cannot start Xvfb";
            return;
        }
        // Xvfb writes its display number once it accepts connections.
        std::string number;
        const auto deadline = std::chrono::steady_clock::now() + startBound;
        while (number.find ('\n') == std::string::npos)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0)
                break;
            pollfd wait { ready[0], POLLIN, 0 };
            const int polled = ::poll (&wait, 1, (int) left);
            if (polled < 0 && errno == EINTR)
                continue;
            char buffer[16];
            const auto n = polled > 0 ? ::read (ready[0], buffer, sizeof (buffer)) : 0;
            if (n <= 0)
                break;
            number.append (buffer, (size_t) n);
        }
        ::close (ready[0]);
        if (number.find ('\n') == std::string::npos)
        {
            failure = "Xvfb did not report a display";
            return;
        }
        display = ":" + number.substr (0, number.find ('\n'));
    }

    ~PrivateXServer()
    {
        if (pid <= 0)
            return;
        ::kill (pid, SIGTERM);
        for (int i = 0; i < 200; ++i)
        {
            if (::waitpid (pid, nullptr, WNOHANG) == pid)
                return;
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        ::kill (pid, SIGKILL);
        ::waitpid (pid, nullptr, 0);
    }

    std::string display; ///< ":N", empty when it did not start
    std::string failure;

private:
    pid_t pid = -1;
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
    if (const char* child = std::getenv (childVariable); child != nullptr && name == child)
        return { Outcome::runHere, {} };

    PrivateXServer server (std::chrono::seconds (20));
    if (server.display.empty())
        return { Outcome::unavailable, server.failure };

    char self[4096];
    const auto length = ::readlink ("/proc/self/exe", self, sizeof (self) - 1);
    if (length <= 0)
        return { Outcome::unavailable, "cannot find this test binary" };
    self[length] = '\0';

    VChildProcessOptions options;
    options.bound = bound;
    options.environment = { "DISPLAY=" + server.display, std::string (childVariable) + "=" + name,
                            // The child runs this test alone, whatever shard this process is.
                            "GTEST_FILTER=" + name, "GTEST_TOTAL_SHARDS=1", "GTEST_SHARD_INDEX=0" };
    const auto result = VrunChildProcess ({ self, "--gtest_filter=" + name, "--gtest_also_run_disabled_tests", "--gtest_color=no" }, options);
    const auto output = result.output + result.errors;
    if (! result.started)
        return { Outcome::unavailable, "cannot start this test binary again" };
    if (result.timedOut)
    {
        ADD_FAILURE() << name << " ran past " << bound.count() << " ms on display " << server.display << ":\n" << tailOf (output);
        return { Outcome::ranInChild, {} };
    }
    if (result.exitCode == 0 && output.find ("[  SKIPPED ] " + name) != std::string::npos)
    {
        const auto at = output.find ("Skipped\n");
        return { Outcome::skipped, at != std::string::npos ? output.substr (at + 8, output.find ('\n', at + 8) - at - 8) : "skipped" };
    }
    if (result.exitCode != 0 || output.find ("[       OK ] " + name) == std::string::npos)
        ADD_FAILURE() << name << " on display " << server.display << " (exit status " << result.exitCode << "):\n" << tailOf (output);
    return { Outcome::ranInChild, {} };
}
