// The whole application under thousands of announcing devices, watched from outside:
// the application runs in a child process of this binary (`VBenchApplicationChild`),
// its devices in another (`VBenchApplicationPeers`). The bench samples the
// application's threads, resident memory and processor time from /proc once a second,
// ends it with SIGTERM while the devices still announce and times its end; an
// application that has not ended within a bounded wait is killed and its quit counted
// as failed.
#include "bench/VBenchApplication.h"

#include <juce_core/juce_core.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
using BenchClock = std::chrono::steady_clock;

double benchSecondsSince (BenchClock::time_point start)
{
    return std::chrono::duration<double> (BenchClock::now() - start).count();
}

/** A child process of this binary, its standard output read line by line without
    waiting, its errors into a file. Killed (and reaped) when it goes. */
struct VBenchChild
{
    VBenchChild() = default;
    VBenchChild (const VBenchChild&) = delete;
    VBenchChild& operator= (const VBenchChild&) = delete;
    ~VBenchChild()
    {
        Vkill();
        if (out >= 0)
            ::close (out);
    }

    bool Vstart (const std::vector<std::string>& arguments, const juce::File& errors)
    {
        int pipeFds[2];
        if (::pipe2 (pipeFds, O_CLOEXEC) != 0)
            return false;
        std::vector<char*> argv;
        for (const auto& a : arguments)
            argv.push_back (const_cast<char*> (a.c_str()));
        argv.push_back (nullptr);
        const auto errorPath = errors.getFullPathName().toStdString();

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2 (&actions, pipeFds[1], 1);
        posix_spawn_file_actions_addopen (&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The quit signals as a desktop session hands them over: no blocked or ignored one.
        posix_spawnattr_t attributes;
        posix_spawnattr_init (&attributes);
        sigset_t none, defaults;
        sigemptyset (&none);
        sigemptyset (&defaults);
        for (const int s : { SIGTERM, SIGINT, SIGHUP, SIGPIPE })
            sigaddset (&defaults, s);
        posix_spawnattr_setsigmask (&attributes, &none);
        posix_spawnattr_setsigdefault (&attributes, &defaults);
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        const int spawned = ::posix_spawn (&pid, argv[0], &actions, &attributes, argv.data(), environ);
        posix_spawn_file_actions_destroy (&actions);
        posix_spawnattr_destroy (&attributes);
        ::close (pipeFds[1]);
        out = pipeFds[0];
        ::fcntl (out, F_SETFL, O_NONBLOCK);
        if (spawned != 0)
        {
            pid = -1;
            return false;
        }
        return true;
    }

    /** The whole lines written since the last call. */
    std::vector<std::string> VreadLines()
    {
        char buffer[4096];
        for (ssize_t n; out >= 0 && (n = ::read (out, buffer, sizeof (buffer))) > 0;)
            pending.append (buffer, (size_t) n);
        std::vector<std::string> lines;
        for (auto end = pending.find ('\n'); end != std::string::npos; end = pending.find ('\n'))
        {
            lines.push_back (pending.substr (0, end));
            pending.erase (0, end + 1);
        }
        return lines;
    }

    /** True once the process has ended (it is reaped then). */
    bool VhasEnded()
    {
        if (pid <= 0 || ended)
            return true;
        if (::waitpid (pid, &status, WNOHANG) == pid)
            ended = true;
        return ended;
    }

    /** Waits up to `seconds` for the end, looking every millisecond; true when it came. */
    bool VwaitForEnd (double seconds)
    {
        const auto start = BenchClock::now();
        while (! VhasEnded())
        {
            if (benchSecondsSince (start) >= seconds)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        return true;
    }

    void Vsignal (int signalNumber)
    {
        if (! VhasEnded())
            ::kill (pid, signalNumber);
    }

    void Vkill()
    {
        if (VhasEnded())
            return;
        ::kill (pid, SIGKILL);
        ::waitpid (pid, &status, 0);
        ended = true;
    }

    /** How the process ended. */
    std::string VdescribeEnd() const
    {
        if (! ended)
            return "running";
        if (WIFSIGNALED (status))
            return "ended by signal " + std::to_string (WTERMSIG (status));
        return "exit code " + std::to_string (WEXITSTATUS (status));
    }

    pid_t pid = -1;
    int out = -1;
    std::string pending;
    bool ended = false;
    int status = 0;
};

/** What /proc says of a process at one moment. */
struct VBenchSample
{
    double seconds = 0;   ///< since the devices started
    int threads = 0;
    double residentMB = 0;
    double cpuSeconds = 0;
    int listed = 0;       ///< the devices the network view listed at its last report
};

std::string benchReadText (const std::string& path)
{
    std::string text;
    if (auto* file = std::fopen (path.c_str(), "r"))
    {
        char buffer[4096];
        for (size_t n; (n = std::fread (buffer, 1, sizeof (buffer), file)) > 0;)
            text.append (buffer, n);
        std::fclose (file);
    }
    return text;
}

/** The value after `key` on its line of a /proc text, or -1. */
double benchProcValue (const std::string& text, const std::string& key)
{
    const auto at = text.find (key);
    return at == std::string::npos ? -1 : std::atof (text.c_str() + at + key.size());
}

bool benchSampleProcess (pid_t pid, VBenchSample& sample)
{
    const auto base = "/proc/" + std::to_string (pid);
    const auto status = benchReadText (base + "/status");
    const auto stat = benchReadText (base + "/stat");
    const auto afterName = stat.rfind (')');
    if (status.empty() || afterName == std::string::npos)
        return false;
    sample.threads = (int) benchProcValue (status, "\nThreads:");
    sample.residentMB = benchProcValue (status, "\nVmRSS:") / 1024.0;
    // After the name: the state, then fields 4 on; user and system time are 14 and 15.
    const auto fields = juce::StringArray::fromTokens (juce::String (stat.substr (afterName + 2)), " ", {});
    if (fields.size() < 13)
        return false;
    static const double ticks = (double) ::sysconf (_SC_CLK_TCK);
    sample.cpuSeconds = (fields[11].getLargeIntValue() + fields[12].getLargeIntValue()) / ticks;
    return sample.threads > 0;
}

/** The soft and hard limits of open files of a process, as its /proc entry shows them. */
std::string benchOpenFileLimits (pid_t pid, double& soft, double& hard)
{
    const auto limits = benchReadText ("/proc/" + std::to_string (pid) + "/limits");
    const auto at = limits.find ("Max open files");
    if (at == std::string::npos)
        return "unknown";
    auto words = juce::StringArray::fromTokens (juce::String (limits.substr (at + 14, 60)), " ", {});
    words.removeEmptyStrings();
    if (words.size() < 2)
        return "unknown";
    soft = words[0].getDoubleValue();
    hard = words[1].getDoubleValue();
    return (words[0] + " (hard " + words[1] + ")").toStdString();
}

/** A TCP port free on every address right now. */
int benchFreeTcpPort()
{
    const int fd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local {};
    local.sin_family = AF_INET;
    socklen_t size = sizeof (local);
    int port = 0;
    if (fd >= 0 && ::bind (fd, reinterpret_cast<const sockaddr*> (&local), sizeof (local)) == 0
        && ::getsockname (fd, reinterpret_cast<sockaddr*> (&local), &size) == 0)
        port = ntohs (local.sin_port);
    if (fd >= 0)
        ::close (fd);
    return port;
}

int benchFromEnvironment (const char* name, int fallback)
{
    const auto value = juce::SystemStats::getEnvironmentVariable (name, {}).getIntValue();
    return value > 0 ? value : fallback;
}

/** The entries and the size of "Devices.xml" in a data folder below `root`; -1 each
    when there is none. */
void benchDeviceList (const juce::File& root, double& bytes, double& entries)
{
    bytes = entries = -1;
    const auto found = root.findChildFiles (juce::File::findFiles, true, "Devices.xml");
    if (found.isEmpty())
        return;
    bytes = (double) found[0].getSize();
    entries = 0;
    if (const auto document = juce::XmlDocument::parse (found[0]))
        if (const auto* list = document->getChildByName ("DEVICES"))
            for (const auto* entry : list->getChildIterator())
                entries += entry->getTagName().startsWith ("DEVICE") ? 1 : 0;
}

/** One application case: the application started and idle, then the devices for
    `seconds` (PELORA_BENCH_APP_SECONDS), then SIGTERM while they still announce.
    Shorter trials: PELORA_BENCH_APP_SECONDS and PELORA_BENCH_APP_DEVICES (for the
    hostile case the heartbeats a second); PELORA_BENCH_APP_QUIT_WAIT is how long the
    end is waited for before the application is killed (30 s). */
void benchApplicationCase (benchmark::State& state, const char* kind, int defaultDevices)
{
    if (std::getenv ("DISPLAY") == nullptr)
        return state.SkipWithError ("no display (run under xvfb-run)");
    const int devices = benchFromEnvironment ("PELORA_BENCH_APP_DEVICES", defaultDevices);
    const int seconds = benchFromEnvironment ("PELORA_BENCH_APP_SECONDS", 120);
    const int quitWait = benchFromEnvironment ("PELORA_BENCH_APP_QUIT_WAIT", 30);
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
    const auto say = [kind] (const std::string& text) { std::printf ("application %s: %s\n", kind, text.c_str()); std::fflush (stdout); };

    for (auto _ : state)
    {
        // The application's data folder, removed once both children are gone (they are
        // made after it, and so end before it goes).
        const struct VBenchScratchFolder
        {
            VBenchScratchFolder() { folder.createDirectory(); }
            ~VBenchScratchFolder() { folder.deleteRecursively(); }
            juce::File folder = juce::File::createTempFile ("pelora_bench_application");
        } scratch;
        const auto& root = scratch.folder;
        const int controlPort = benchFreeTcpPort();
        int updatePort = benchFreeTcpPort();
        while (updatePort == controlPort)
            updatePort = benchFreeTcpPort();
        VBenchChild application;
        if (! application.Vstart ({ self, VBenchApplication::applicationArgument, root.getFullPathName().toStdString(),
                                    std::to_string (controlPort) }, root.getChildFile ("application-stderr.txt")))
        {
            state.SkipWithError ("the application did not start");
            break;
        }

        // Its reports: the service's port, then the devices listed.
        int servicePort = 0, listed = 0, alerts = 0;
        const auto readReports = [&]
        {
            for (const auto& line : application.VreadLines())
            {
                const auto words = juce::StringArray::fromTokens (juce::String (line), " ", {});
                if (words.size() >= 7 && words[0] == VBenchApplication::reportPrefix)
                {
                    servicePort = words[2].getIntValue();
                    listed = words[4].getIntValue();
                    alerts = words[6].getIntValue();
                }
            }
        };
        const auto started = BenchClock::now();
        while (servicePort == 0 && ! application.VhasEnded() && benchSecondsSince (started) < 120)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
            readReports();
        }
        if (servicePort == 0)
        {
            say ("the application never reported its port (" + application.VdescribeEnd() + "); its errors: "
                 + root.getChildFile ("application-stderr.txt").loadFileAsString().getLastCharacters (2000).toStdString());
            state.SkipWithError ("the application did not start its first-line service");
            break;
        }
        // Settled, with no device: the threads a start leaves running.
        std::this_thread::sleep_for (std::chrono::seconds (3));
        readReports();
        VBenchSample idle;
        benchSampleProcess (application.pid, idle);
        double softLimit = -1, hardLimit = -1;
        say ("started in " + juce::String (benchSecondsSince (started), 1).toStdString() + " s, with no device "
             + std::to_string (idle.threads) + " threads and " + juce::String (idle.residentMB, 1).toStdString()
             + " MB; open-file limit of the application " + benchOpenFileLimits (application.pid, softLimit, hardLimit));

        VBenchChild peers;
        if (! peers.Vstart ({ self, VBenchApplication::peersArgument, kind, std::to_string (servicePort),
                              std::to_string (devices), std::to_string (controlPort), std::to_string (updatePort),
                              std::to_string (seconds + quitWait + 120) },
                            root.getChildFile ("peers-stderr.txt")))
        {
            state.SkipWithError ("the devices did not start");
            break;
        }
        bool ready = false;
        for (const auto waitStart = BenchClock::now(); ! ready && ! peers.VhasEnded() && benchSecondsSince (waitStart) < 120;)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
            for (const auto& line : peers.VreadLines())
            {
                std::printf ("%s\n", line.c_str());
                ready = ready || line.find (VBenchApplication::peersReadyWord) != std::string::npos;
            }
        }
        if (! ready)
        {
            for (const auto& line : peers.VreadLines())
                std::printf ("%s\n", line.c_str());
            state.SkipWithError ("the devices could not open their sockets");
            break;
        }

        // Once a second until the SIGTERM: the application as /proc shows it.
        const auto flood = BenchClock::now();
        std::vector<VBenchSample> samples;
        bool endedEarly = false;
        for (int second = 1; second <= seconds; ++second)
        {
            const auto next = flood + std::chrono::seconds (second);
            std::this_thread::sleep_until (next);
            readReports();
            for (const auto& line : peers.VreadLines())
                std::printf ("%s\n", line.c_str());
            VBenchSample sample;
            if (application.VhasEnded() || ! benchSampleProcess (application.pid, sample))
            {
                endedEarly = true;
                say ("the application ended by itself " + std::to_string (second) + " s into the flood ("
                     + application.VdescribeEnd() + ")");
                break;
            }
            sample.seconds = benchSecondsSince (flood);
            sample.listed = listed;
            samples.push_back (sample);
            if (second % 10 == 0 && samples.size() >= 11)
            {
                const auto& before = samples[samples.size() - 11];
                say (std::to_string (second) + " s: " + std::to_string (sample.threads) + " threads, "
                     + juce::String (sample.residentMB, 1).toStdString() + " MB, "
                     + juce::String ((sample.cpuSeconds - before.cpuSeconds) / (sample.seconds - before.seconds) * 100, 1).toStdString()
                     + " % of a core over the last 10 s, " + std::to_string (listed) + " devices listed");
            }
        }

        // The figures of the last 60 s before the SIGTERM (or of the whole flood when it
        // was shorter), then the SIGTERM during the flood and the end timed.
        double quitMs = -1;
        int threadsWhenKilled = -1;
        if (! endedEarly && ! samples.empty())
        {
            const auto& last = samples.back();
            const auto from = std::find_if (samples.begin(), samples.end(),
                                            [&last] (const VBenchSample& s) { return s.seconds >= last.seconds - 60.5; });
            const auto span = last.seconds - from->seconds;
            state.counters["window_s"] = span;
            state.counters["cpu_percent"] = span > 0 ? (last.cpuSeconds - from->cpuSeconds) / span * 100.0 : -1;
            state.counters["rss_growth_percent"] = from->residentMB > 0 ? (last.residentMB - from->residentMB) / from->residentMB * 100.0 : -1;
            state.counters["rss_mb"] = last.residentMB;
            state.counters["devices_listed"] = last.listed;

            const auto term = BenchClock::now();
            application.Vsignal (SIGTERM);
            if (application.VwaitForEnd (quitWait))
                quitMs = benchSecondsSince (term) * 1000.0;
            else
            {
                VBenchSample stuck;
                if (benchSampleProcess (application.pid, stuck))
                    threadsWhenKilled = stuck.threads;
                application.Vkill();
                say ("not ended " + std::to_string (quitWait) + " s after SIGTERM, with " + std::to_string (threadsWhenKilled)
                     + " threads: killed");
            }
        }
        application.Vkill();
        peers.Vsignal (SIGTERM);
        if (! peers.VwaitForEnd (10))
            peers.Vkill();
        for (const auto& line : peers.VreadLines())
            std::printf ("%s\n", line.c_str());

        int mostThreads = idle.threads, mostListed = 0;
        double mostResident = idle.residentMB;
        for (const auto& s : samples)
        {
            mostThreads = std::max (mostThreads, s.threads);
            mostListed = std::max (mostListed, s.listed);
            mostResident = std::max (mostResident, s.residentMB);
        }
        double listBytes = -1, listEntries = -1;
        benchDeviceList (root, listBytes, listEntries);
        state.counters["devices"] = devices;
        state.counters["flood_s"] = samples.empty() ? 0 : samples.back().seconds;
        state.counters["ended_early"] = endedEarly ? 1 : 0;
        state.counters["threads_idle"] = idle.threads;
        state.counters["threads_max"] = mostThreads;
        state.counters["threads_when_killed"] = threadsWhenKilled;
        state.counters["rss_idle_mb"] = idle.residentMB;
        state.counters["rss_max_mb"] = mostResident;
        state.counters["devices_listed_max"] = mostListed;
        state.counters["quit_ms"] = quitMs;
        state.counters["quit_wait_s"] = quitWait;
        state.counters["devices_xml_bytes"] = listBytes;
        state.counters["devices_xml_entries"] = listEntries;
        state.counters["open_files_soft"] = softLimit;
        state.counters["open_files_hard"] = hardLimit;
        state.counters["alerts"] = alerts;
    }
}

void BM_ApplicationSilent (benchmark::State& state)    { benchApplicationCase (state, "silent", 5000); }
void BM_ApplicationHostile (benchmark::State& state)   { benchApplicationCase (state, "hostile", 5000); }
void BM_ApplicationAnswering (benchmark::State& state) { benchApplicationCase (state, "answering", 1000); }

BENCHMARK (BM_ApplicationSilent)->Unit (benchmark::kSecond)->UseRealTime()->Iterations (1);
BENCHMARK (BM_ApplicationHostile)->Unit (benchmark::kSecond)->UseRealTime()->Iterations (1);
BENCHMARK (BM_ApplicationAnswering)->Unit (benchmark::kSecond)->UseRealTime()->Iterations (1);
} // namespace
