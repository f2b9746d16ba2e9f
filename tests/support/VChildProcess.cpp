/*
 * Runs a program with its three standard streams tied to scratch files and polls for its end until
 * a deadline. VrunChildProcess writes the input file, builds the argument and environment arrays,
 * spawns, waits, kills the process group and only then reads the outputs back.
 * VrunCurrentTestAgain goes through it with this binary's own path and a filter for the running
 * test.
 */
#include "VChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace
{
/** A temporary file that is removed again. */
struct ScratchFile
{
    explicit ScratchFile (const std::string& contents)
    {
        // mkstemp writes the chosen name over the X's, so this must be a writable array. When it
        // fails, path stays empty, which is how the caller notices.
        char pattern[] = "/tmp/pelora-child-XXXXXX";
        const int fd = ::mkstemp (pattern);
        if (fd < 0)
            return;
        path = pattern;
        size_t written = 0;
        while (written < contents.size())
        {
            const auto n = ::write (fd, contents.data() + written, contents.size() - written);
            if (n <= 0)
                break;
            written += (size_t) n;
        }
        ::close (fd);
    }
    ~ScratchFile()
    {
        if (! path.empty())
            ::unlink (path.c_str());
    }
    std::string read() const
    {
        std::string text;
        if (FILE* f = std::fopen (path.c_str(), "rb"))
        {
            char buffer[8192];
            size_t n;
            while ((n = std::fread (buffer, 1, sizeof (buffer), f)) > 0)
                text.append (buffer, n);
            std::fclose (f);
        }
        return text;
    }
    std::string path;
};
} // namespace

std::string VfindProgram (const std::string& name)
{
    const char* path = std::getenv ("PATH");
    std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size())
    {
        auto end = folders.find (':', start);
        if (end == std::string::npos)
            end = folders.size();
        const auto candidate = folders.substr (start, end - start) + "/" + name;
        struct stat info {};
        // An empty PATH entry has end equal to start and is skipped: in "/usr/bin::/bin" the
        // second search starts at 9 and finds its colon at 9. stat rules out folders, which can
        // pass the X_OK test too.
        if (end > start && ::stat (candidate.c_str(), &info) == 0 && S_ISREG (info.st_mode) && ::access (candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

VChildProcessResult VrunChildProcess (const std::vector<std::string>& arguments, const VChildProcessOptions& options)
{
    VChildProcessResult result;
    if (arguments.empty())
        return result;

    // These live until the function returns, so the files are removed after their contents were
    // copied into the result.
    ScratchFile input (options.input), output (""), errors ("");
    if (input.path.empty() || output.path.empty() || errors.path.empty())
        return result;

    std::vector<std::string> environment;
    if (options.cleanEnvironment)
    {
        const char* path = std::getenv ("PATH");
        environment.push_back (std::string ("PATH=") + (path != nullptr ? path : "/usr/bin:/bin"));
    }
    else
    {
        for (char** entry = environ; *entry != nullptr; ++entry)
            environment.emplace_back (*entry);
    }
    // An entry given replaces the inherited one of its name: the C library reads the
    // first of two, so an appended duplicate would be ignored.
    for (const auto& entry : options.environment)
    {
        // The '=' stays in the name, so "PATH=/x" removes "PATH=..." but leaves "PATHEXT=..."
        // alone. Each entry must therefore contain one.
        const auto name = entry.substr (0, entry.find ('=') + 1);
        environment.erase (std::remove_if (environment.begin(), environment.end(),
                                           [&name] (const std::string& e) { return e.compare (0, name.size(), name) == 0; }),
                           environment.end());
        environment.push_back (entry);
    }

    // Both arrays hold pointers into the strings of arguments and environment, which must not
    // change until the spawn is done. Each ends with the null pointer that exec expects.
    std::vector<char*> argv, envp;
    for (const auto& a : arguments)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);
    for (const auto& e : environment)
        envp.push_back (const_cast<char*> (e.c_str()));
    envp.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 0, input.path.c_str(), O_RDONLY, 0);
    // No O_CREAT is needed, as the scratch file already exists. The child opens it by path, so the
    // parent keeps no descriptor of it.
    posix_spawn_file_actions_addopen (&actions, 1, output.path.c_str(), O_WRONLY | O_TRUNC, 0);
    posix_spawn_file_actions_addopen (&actions, 2, errors.path.c_str(), O_WRONLY | O_TRUNC, 0);
    posix_spawnattr_init (&attributes);
    // Group 0 makes the child the leader of a new group whose ID is its own process ID. The kills
    // of -child below depend on this: they reach its helpers and spare this process.
    posix_spawnattr_setpgroup (&attributes, 0);
    sigset_t defaults;
    sigemptyset (&defaults);
    // An ignored signal stays ignored across exec, so a parent that ignores SIGPIPE would
    // otherwise pass that on to the program.
    sigaddset (&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault (&attributes, &defaults);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);

    pid_t child = 0;
    // posix_spawnp returns the error number itself. On failure nothing runs, and the result goes
    // back with started still false.
    const int spawned = ::posix_spawnp (&child, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy (&actions);
    posix_spawnattr_destroy (&attributes);
    if (spawned != 0)
        return result;
    result.started = true;

    const auto deadline = std::chrono::steady_clock::now() + options.bound;
    int status = 0;
    for (;;)
    {
        // With WNOHANG this returns 0 while the child runs, which leads to the deadline test and
        // the short sleep. It comes before the deadline test, so a child that has already ended is
        // not reported as timed out.
        const auto done = ::waitpid (child, &status, WNOHANG);
        if (done == child)
            break;
        if (done < 0 && errno != EINTR)
            break;
        if (std::chrono::steady_clock::now() >= deadline)
        {
            result.timedOut = true;
            ::kill (-child, SIGKILL);
            ::waitpid (child, &status, 0);
            break;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    // Helpers the program left behind in its group end with it.
    ::kill (-child, SIGKILL);

    // A program ended by a signal fails WIFEXITED and keeps exitCode -1 with timedOut false, which
    // tells it apart from one that ran out of time.
    if (! result.timedOut && WIFEXITED (status))
        result.exitCode = WEXITSTATUS (status);
    // Read after a timeout as well, so what the program wrote before it was killed is kept.
    result.output = output.read();
    result.errors = errors.read();
    return result;
}

VChildProcessResult VrunCurrentTestAgain (const std::vector<std::string>& environment, std::chrono::milliseconds bound)
{
    char self[4096];
    // readlink adds no terminator; the byte held back here leaves room for the one set below.
    const auto length = ::readlink ("/proc/self/exe", self, sizeof (self) - 1);
    // Null when no test is running, so a call from outside a test returns a result that never
    // started.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (length <= 0 || info == nullptr)
        return {};
    self[length] = '\0';
    const std::string name = std::string (info->test_suite_name()) + "." + info->name();
    VChildProcessOptions options;
    options.bound = bound;
    options.environment = environment;
    // The child runs this test alone, whatever shard this process is.
    for (const auto& entry : { "GTEST_FILTER=" + name, std::string ("GTEST_TOTAL_SHARDS=1"), std::string ("GTEST_SHARD_INDEX=0") })
        options.environment.push_back (entry);
    return VrunChildProcess ({ self, "--gtest_filter=" + name, "--gtest_color=no" }, options);
}
