// The whole application under thousands of announcing devices, watched from outside:
// the application runs in a child process of this binary (`VBenchApplicationChild`),
// its devices in another (`VBenchApplicationPeers`), and the one real unit a case
// starts among them in a third (`VBenchApplicationUnit`). The bench samples the
// application's threads, resident memory, processor time and wake-ups from /proc once
// a second, ends it with SIGTERM while the devices still announce and times its end;
// an application that has not ended within a bounded wait is killed and its quit
// counted as failed.
#include "bench/VBenchApplication.h"
#include "support/VTestFiles.h"

#include <juce_core/juce_core.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <functional>
#include <map>
#include <memory>
#include <string>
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
        if (in >= 0)
            ::close (in);
    }

    /** A line to the child's standard input (started `withInput`). */
    bool Vwrite (const std::string& line)
    {
        const auto text = line + "\n";
        return in >= 0 && ::write (in, text.data(), text.size()) == (ssize_t) text.size();
    }

    /** With `withInput` the child reads what `Vwrite` sends on its standard input. */
    bool Vstart (const std::vector<std::string>& arguments, const juce::File& errors, bool withInput = false)
    {
        int pipeFds[2], inputFds[2] = { -1, -1 };
        if (::pipe2 (pipeFds, O_CLOEXEC) != 0)
            return false;
        if (withInput && ::pipe2 (inputFds, O_CLOEXEC) != 0)
        {
            ::close (pipeFds[0]);
            ::close (pipeFds[1]);
            return false;
        }
        std::vector<char*> argv;
        for (const auto& a : arguments)
            argv.push_back (const_cast<char*> (a.c_str()));
        argv.push_back (nullptr);
        const auto errorPath = errors.getFullPathName().toStdString();

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        if (withInput)
            posix_spawn_file_actions_adddup2 (&actions, inputFds[0], 0);
        else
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
        if (withInput)
        {
            ::close (inputFds[0]);
            in = inputFds[1];
        }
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
    int out = -1, in = -1;
    std::string pending;
    bool ended = false;
    int status = 0;
};

/** What /proc says of a process at one moment. */
struct VBenchSample
{
    double seconds = 0;   ///< since the devices started
    double ms = 0;        ///< monotonic, as the devices' progress gives it
    int threads = 0;
    double residentMB = 0;
    double cpuSeconds = 0;
    int listed = 0;       ///< the devices the network view listed at its last report
    double wakeUps = -1;  ///< voluntary context switches of all its threads, when counted
    long udpDrops = -1;   ///< the kernel's drops at the flooded service's socket
    int unitOnline = -1;  ///< the watched unit's online state at the last report, once it was asked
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

/** The voluntary context switches of every thread of a process: its wake-ups from
    sleep. A thread that ended takes its count with it. */
double benchAppWakeUps (pid_t pid)
{
    const auto tasks = "/proc/" + std::to_string (pid) + "/task";
    auto* folder = ::opendir (tasks.c_str());
    if (folder == nullptr)
        return -1;
    double sum = 0;
    while (const auto* entry = ::readdir (folder))
    {
        if (entry->d_name[0] == '.')
            continue;
        const auto status = benchReadText (tasks + "/" + entry->d_name + "/status");
        const auto value = benchProcValue (status, "\nvoluntary_ctxt_switches:");
        if (value > 0)
            sum += value;
    }
    ::closedir (folder);
    return sum;
}

/** The kernel's drops at the process's UDP socket bound to `port` (its receive buffer
    full), from its network namespace's table; -1 when it lists no such socket. */
long benchAppUdpDrops (pid_t pid, int port)
{
    char wanted[8];
    std::snprintf (wanted, sizeof (wanted), ":%04X", (unsigned) port);
    const auto table = juce::StringArray::fromLines (juce::String (benchReadText ("/proc/" + std::to_string (pid) + "/net/udp")));
    for (int i = 1; i < table.size(); ++i)
    {
        auto fields = juce::StringArray::fromTokens (table[i], " ", {});
        fields.removeEmptyStrings();
        if (fields.size() >= 13 && fields[1].endsWith (wanted))
            return (long) fields[fields.size() - 1].getLargeIntValue();
    }
    return -1;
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
    when there is none. `byTag` counts the entries of each family's tag. */
void benchDeviceList (const juce::File& root, double& bytes, double& entries, std::map<std::string, int>& byTag)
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
                if (entry->getTagName().startsWith ("DEVICE"))
                {
                    ++entries;
                    ++byTag[entry->getTagName().toStdString()];
                }
}

/** A folder of its own for one run of the application, removed when it goes. */
struct VBenchScratchFolder
{
    VBenchScratchFolder() { folder.createDirectory(); }
    ~VBenchScratchFolder() { folder.deleteRecursively(); }
    juce::File folder = juce::File::createTempFile ("pelora_bench_application");
};

/** What a case runs: the devices' kind and count, and the real unit started among them. */
struct VBenchApplicationCase
{
    const char* kind;              ///< the peers' kind (VBenchApplication::peersArgument)
    int devices;                   ///< devices, or datagrams a second
    const char* unitFamily;        ///< "first", "second", "serial"; null: no real unit
    int unitAtSeconds;             ///< into the flood; -1: held before the flood starts
    int seconds;                   ///< of flood before the SIGTERM
    const char* floodedFamily;     ///< whose service the devices send to: "first", "second", "serial"
    bool countWakeUps;             ///< sum every thread's context switches at each sample
    /** Into the flood, an impostor of the held unit from `benchImpostorAddress`; -1: none. */
    int impostorAtSeconds = -1;
    /** Into the flood, the held unit switched off for `awaySeconds`, then on again; -1: never. */
    int awayAtSeconds = -1;
    int awaySeconds = 0;
    /** Into the flood, a second real first-line unit from `benchNewUnitAddress`; -1: none. */
    int newUnitAtSeconds = -1;
    /** The real unit is remembered from an earlier run: a confirmed entry of
        "Devices.xml" at its address, its anchor, when the application starts. */
    bool rememberedUnit = false;
    /** Into the flood, the held unit switched off (the impostor with it) and heard from
        `benchMovedAddress` 2 s after its last heartbeat there, as a unit given a new
        address while the application runs; -1: never. */
    int readdressAtSeconds = -1;
    /** Into the flood, the held unit at `benchMovedAddress` (re-addressed before) and the
        new unit switched off, each heard at the other's address `benchSwapGapMs` after its
        last heartbeat, as two units that swap addresses; -1: never. */
    int swapAtSeconds = -1;
};

/** The real unit's own address and device ID, of no other device of the bench. */
constexpr const char* benchUnitAddress = "127.0.8.2";
/** The impostor's address: it announces the real unit's ID and MAC and answers as it does. */
constexpr const char* benchImpostorAddress = "127.0.0.66";
constexpr const char* benchImpostorName = "Impostor";
/** A second real unit, new to the application, and its device ID. */
constexpr const char* benchNewUnitAddress = "127.0.8.3";
constexpr uint64_t benchNewUnitID = 0x027EA1000004ULL;
/** The held unit's new address when it is re-addressed. */
constexpr const char* benchMovedAddress = "127.0.8.4";
/** From the unit's last heartbeat at its old address to its first at the new one. */
constexpr double benchReaddressGapMs = 2000;
/** From each swapping unit's last heartbeat to its first at the other's address. */
constexpr double benchSwapGapMs = 10000;

/** One of two units that swap addresses: when its last heartbeat went, when it was
    switched on at the other's address and when its first keep-alive came there. */
struct VBenchSwappingUnit
{
    const char* to;
    double lastBeatMs = -1, onMs = 0, connectedMs = 0;
    bool onAsked = false;

    /** A line of the unit's, once the swap began. */
    void Vread (const std::string& line)
    {
        const auto words = juce::StringArray::fromTokens (juce::String (line), " ", {});
        if (line.rfind ("application unit: off ", 0) == 0)
            lastBeatMs = juce::String (line).fromFirstOccurrenceOf (" last ", false, false).getDoubleValue();
        else if (line.rfind ("application unit: on ", 0) == 0)
            onMs = words[3].getDoubleValue();
        else if (line.rfind ("application unit: connected ", 0) == 0 && onMs > 0 && connectedMs == 0)
            connectedMs = words[3].getDoubleValue();
    }
    double VconnectedS() const { return onMs > 0 && connectedMs > 0 ? (connectedMs - onMs) / 1000.0 : -1.0; }
};

/** A dotted address as one number, for a counter; -1 when it is none. */
double benchAddressNumber (const juce::String& address)
{
    in_addr parsed {};
    return inet_pton (AF_INET, address.toRawUTF8(), &parsed) == 1 ? (double) ntohl (parsed.s_addr) : -1.0;
}

/** The address and name "Devices.xml" below `root` holds for the device `id`; empty when
    none. `writtenMs`, when given, is when the file was written, on the monotonic clock
    of `VBenchApplication::VmonotonicMs` (0 when there is none). */
void benchDeviceEntry (const juce::File& root, uint64_t id, juce::String& address, juce::String& name, double* writtenMs = nullptr)
{
    const auto found = root.findChildFiles (juce::File::findFiles, true, "Devices.xml");
    if (writtenMs != nullptr)
        *writtenMs = 0;
    if (found.isEmpty())
        return;
    // The file's time to the nanosecond, moved onto the monotonic clock by the two
    // clocks read side by side now (the list is written through a rename: one time).
    struct stat info {};
    timespec wall {};
    if (writtenMs != nullptr && ::stat (found[0].getFullPathName().toRawUTF8(), &info) == 0 && ::clock_gettime (CLOCK_REALTIME, &wall) == 0)
    {
        const double ageMs = (double) (wall.tv_sec - info.st_mtim.tv_sec) * 1000.0 + (double) (wall.tv_nsec - info.st_mtim.tv_nsec) / 1e6;
        *writtenMs = VBenchApplication::VmonotonicMs() - std::max (0.0, ageMs);
    }
    if (const auto document = juce::XmlDocument::parse (found[0]))
        if (const auto* list = document->getChildByName ("DEVICES"))
            for (const auto* entry : list->getChildIterator())
                if ((uint64_t) entry->getStringAttribute ("ID").getLargeIntValue() == id)
                {
                    address = entry->getStringAttribute ("IP");
                    name = entry->getStringAttribute ("NAME");
                }
}
uint64_t benchUnitID (const char* family)
{
    const std::string f (family);
    return f == "first" ? 0x027EA1000001ULL : f == "second" ? 0x027EA1000002ULL : 0x027EA1000003ULL;
}

/** "<word> <number>" in a line of words, or -1. */
double benchAppWordValue (const juce::StringArray& words, const char* word)
{
    const auto at = words.indexOf (word);
    return at >= 0 && at + 1 < words.size() ? words[at + 1].getDoubleValue() : -1.0;
}

/** One application case: the application started and idle, then the devices for
    `seconds` (PELORA_BENCH_APP_SECONDS), then SIGTERM while they still announce. A case
    with a real unit starts it `unitAtSeconds` into the flood (PELORA_BENCH_APP_UNIT_AT),
    or before the flood and waits until the application holds it. Shorter trials:
    PELORA_BENCH_APP_SECONDS, PELORA_BENCH_APP_UNIT_AT and PELORA_BENCH_APP_DEVICES (the
    case's devices, or its datagrams a second; `scale` multiplies it);
    PELORA_BENCH_APP_QUIT_WAIT is how long the end is waited for before the application
    is killed (30 s). A case of no devices starts none (the impostor is its flood); its
    impostor starts PELORA_BENCH_APP_UNIT_AT into it. */
void benchApplicationCase (benchmark::State& state, const VBenchApplicationCase& c, double scale = 1)
{
    if (std::getenv ("DISPLAY") == nullptr)
        return state.SkipWithError ("no display (run under xvfb-run)");
    const int devices = c.devices == 0 ? 0 : (int) std::lround (benchFromEnvironment ("PELORA_BENCH_APP_DEVICES", c.devices) * scale);
    const int seconds = benchFromEnvironment ("PELORA_BENCH_APP_SECONDS", c.seconds);
    const int quitWait = benchFromEnvironment ("PELORA_BENCH_APP_QUIT_WAIT", 30);
    const bool withUnit = c.unitFamily != nullptr, heldUnit = withUnit && c.unitAtSeconds < 0;
    const int unitAt = withUnit && ! heldUnit ? std::min (benchFromEnvironment ("PELORA_BENCH_APP_UNIT_AT", c.unitAtSeconds), seconds)
                                              : -1;
    const bool withImpostor = heldUnit && c.impostorAtSeconds >= 0;
    const int impostorAt = withImpostor ? std::min (benchFromEnvironment ("PELORA_BENCH_APP_UNIT_AT", c.impostorAtSeconds), seconds - 1) : -1;
    const bool away = heldUnit && c.awayAtSeconds >= 0, withNewUnit = c.newUnitAtSeconds >= 0;
    const int awayAt = away ? std::min (c.awayAtSeconds, seconds - 1) : -1;
    const int backAt = away ? std::min (awayAt + c.awaySeconds, seconds - 1) : -1;
    const int newUnitAt = withNewUnit ? std::min (c.newUnitAtSeconds, seconds - 1) : -1;
    const bool readdress = heldUnit && c.readdressAtSeconds >= 0;
    const int readdressAt = readdress ? std::min (c.readdressAtSeconds, seconds - 1) : -1;
    const bool swap = readdress && withNewUnit && c.swapAtSeconds >= 0;
    const int swapAt = swap ? std::min (c.swapAtSeconds, seconds - 1) : -1;
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
    const auto kind = c.kind;
    const auto say = [kind] (const std::string& text) { std::printf ("application %s: %s\n", kind, text.c_str()); std::fflush (stdout); };
    const auto family = std::string (c.floodedFamily);
    using VBenchApplication::VmonotonicMs;

    for (auto _ : state)
    {
        // The application's data folder, removed once the children are gone (they are
        // made after it, and so end before it goes).
        const VBenchScratchFolder scratch;
        const auto& root = scratch.folder;
        const int controlPort = benchFreeTcpPort();
        int updatePort = benchFreeTcpPort();
        while (updatePort == controlPort)
            updatePort = benchFreeTcpPort();

        // The real unit first, its sockets bound and waiting: the application is
        // started pointed at them.
        VBenchChild unit;
        VBenchApplication::ApplicationOptions options;
        double unitAnnouncedMs = 0, unitAskedMs = 0, unitStartedMs = 0, unitOnMs = 0, unitBackConnectedMs = 0, unitConnectedMs = 0;
        double unitLastBeatMs = -1;
        std::vector<std::string> unitLines;
        const auto readUnit = [&]
        {
            for (const auto& line : unit.VreadLines())
            {
                const auto words = juce::StringArray::fromTokens (juce::String (line), " ", {});
                if (line.rfind ("application unit: announced ", 0) == 0 && unitAnnouncedMs == 0)
                    unitAnnouncedMs = words[3].getDoubleValue();
                else if (line.rfind ("application unit: asked ", 0) == 0 && unitAskedMs == 0)
                    unitAskedMs = words[3].getDoubleValue();
                else if (line.rfind ("application unit: on ", 0) == 0)
                    unitOnMs = words[3].getDoubleValue();
                else if (line.rfind ("application unit: off ", 0) == 0)
                {
                    unitLastBeatMs = benchAppWordValue (words, "last");
                    std::printf ("%s\n", line.c_str());
                }
                else if (line.rfind ("application unit: connected ", 0) == 0)
                {
                    if (unitConnectedMs == 0)
                        unitConnectedMs = words[3].getDoubleValue();
                    if (unitOnMs > 0 && unitBackConnectedMs == 0)
                        unitBackConnectedMs = words[3].getDoubleValue();
                }
                else if (line.rfind ("application unit: state ", 0) != 0)
                    std::printf ("%s\n", line.c_str());
                unitLines.push_back (line);
            }
        };
        /** A count of the unit's state line (first line), after asking for its state. */
        const auto unitState = [&] (const char* word)
        {
            unit.Vwrite ("state");
            for (const auto asked = BenchClock::now(); benchSecondsSince (asked) < 5;)
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (20));
                const auto before = unitLines.size();
                readUnit();
                for (auto i = before; i < unitLines.size(); ++i)
                    if (unitLines[i].rfind ("application unit: state ", 0) == 0)
                        return benchAppWordValue (juce::StringArray::fromTokens (juce::String (unitLines[i]), " ", {}), word);
            }
            return -1.0;
        };
        const auto unitAccepted = [&] { return unitState ("accepted"); };
        if (withUnit)
        {
            options.watchedDevice = benchUnitID (c.unitFamily);
            char id[24];
            std::snprintf (id, sizeof (id), "%llx", (unsigned long long) options.watchedDevice);
            if (! unit.Vstart ({ self, VBenchApplication::unitArgument, c.unitFamily, benchUnitAddress, id,
                                 std::to_string (controlPort), std::to_string (seconds + quitWait + 300) },
                               root.getChildFile ("unit-stderr.txt"), true))
            {
                state.SkipWithError ("the real unit did not start");
                break;
            }
            int unitUdp = -1, unitTcp = -1;
            for (const auto waitStart = BenchClock::now(); unitUdp < 0 && ! unit.VhasEnded() && benchSecondsSince (waitStart) < 30;)
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (20));
                for (const auto& line : unit.VreadLines())
                {
                    std::printf ("%s\n", line.c_str());
                    if (line.rfind (VBenchApplication::unitReadyWord, 0) == 0)
                    {
                        const auto words = juce::StringArray::fromTokens (juce::String (line), " ", {});
                        unitUdp = (int) benchAppWordValue (words, "udp");
                        unitTcp = (int) benchAppWordValue (words, "tcp");
                    }
                }
            }
            if (unitUdp < 0)
            {
                state.SkipWithError ("the real unit could not open its sockets");
                break;
            }
            if (std::string (c.unitFamily) == "second")
            {
                options.borelineAddress = benchUnitAddress;
                options.borelinePort = unitUdp;
                options.borelineDevicePort = unitTcp;
            }
            else if (std::string (c.unitFamily) == "serial")
            {
                options.adapterAddress = benchUnitAddress;
                options.adapterPort = unitUdp;
            }
        }

        // The second line's answering units hear the broadcasts on the update port the
        // bench picked, and answer requests on its control port.
        if (std::string (kind) == "secondanswering")
        {
            options.borelineAddress = VBenchApplication::secondLineHearingAddress;
            options.borelinePort = updatePort;
            options.borelineDevicePort = controlPort;
        }
        // A unit remembered from an earlier run: its confirmed entry, at its address.
        if (withUnit && c.rememberedUnit)
        {
            const auto folder = root.getChildFile ("Marwen (Razoz)");
            const auto id = benchUnitID (c.unitFamily);
            char mac[24];
            std::snprintf (mac, sizeof (mac), "%02X:%02X:%02X:%02X:%02X:%02X", (unsigned) (id >> 40) & 255, (unsigned) (id >> 32) & 255,
                           (unsigned) (id >> 24) & 255, (unsigned) (id >> 16) & 255, (unsigned) (id >> 8) & 255, (unsigned) id & 255);
            juce::MemoryOutputStream xml;
            xml << "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<PELORA>\n<PELORA_HEADER XML_TYPE=\"4\" XML_CONSOLE_APP=\"MarwenConsole\""
                << " XML_APP_VERSION=\"4.9.0.1\" XML_OEM_ID=\"0\">\n</PELORA_HEADER>\n<DEVICES>\n<DEVICE_MARWEN ID=\"" << (juce::int64) id
                << "\" NAME=\"Real unit\" MODEL_NAME=\"MDSP-816\" MAC=\"" << mac << "\" IP=\"" << benchUnitAddress
                << "\" CONTROL_PORT=\"" << controlPort << "\" CONFIRMED=\"TRUE\"></DEVICE_MARWEN>\n</DEVICES>\n</PELORA>\n";
            if (! folder.createDirectory() || ! VTestFiles::Vwrite (folder.getChildFile ("Devices.xml"), xml.getData(), xml.getDataSize()))
            {
                state.SkipWithError ("\"Devices.xml\" could not be written");
                break;
            }
        }
        VBenchChild application;
        std::vector<std::string> applicationArguments { self, VBenchApplication::applicationArgument,
                                                        root.getFullPathName().toStdString(), std::to_string (controlPort) };
        for (const auto& option : options.VtoArguments())
            applicationArguments.push_back (option);
        if (! application.Vstart (applicationArguments, root.getChildFile ("application-stderr.txt")))
        {
            state.SkipWithError ("the application did not start");
            break;
        }

        // Its reports: the services' ports, then the devices listed and the watched tile.
        int servicePort = 0, borelinePort = 0, adapterPort = 0, listed = 0, alerts = 0, unitOnline = -1;
        double unitListedMs = 0, tileChangedMs = 0;
        juce::String tileAddress ("-"), tileName ("-"), tileConflict ("-");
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
                    borelinePort = std::max (0, (int) benchAppWordValue (words, "boreline"));
                    adapterPort = std::max (0, (int) benchAppWordValue (words, "adapters"));
                    if (const auto since = benchAppWordValue (words, "watched"); since > 0 && unitListedMs == 0)
                        unitListedMs = since;
                    unitOnline = (int) benchAppWordValue (words, "online");
                    if (const auto at = words.indexOf ("address"); at >= 0 && at + 1 < words.size())
                        tileAddress = words[at + 1];
                    if (const auto at = words.indexOf ("name"); at >= 0 && at + 1 < words.size())
                        tileName = words[at + 1].replaceCharacter ('_', ' ');
                    if (const auto at = words.indexOf ("conflict"); at >= 0 && at + 1 < words.size())
                        tileConflict = words[at + 1];
                    tileChangedMs = std::max (0.0, benchAppWordValue (words, "changed"));
                }
            }
        };
        const auto floodedPort = [&] { return family == "second" ? borelinePort : family == "serial" ? adapterPort : servicePort; };
        const auto unitPort = [&]
        {
            const std::string f (c.unitFamily);
            return f == "second" ? borelinePort : f == "serial" ? adapterPort : servicePort;
        };
        const auto started = BenchClock::now();
        while ((floodedPort() == 0 || (withUnit && unitPort() == 0)) && ! application.VhasEnded() && benchSecondsSince (started) < 120)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
            readReports();
        }
        if (floodedPort() == 0 || (withUnit && unitPort() == 0))
        {
            say ("the application never reported its ports (" + application.VdescribeEnd() + "); its errors: "
                 + root.getChildFile ("application-stderr.txt").loadFileAsString().getLastCharacters (2000).toStdString());
            state.SkipWithError ("the application did not start its device services");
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

        const auto startUnit = [&]
        {
            unitStartedMs = VmonotonicMs();
            unit.Vwrite ("start " + std::to_string (unitPort()));
        };
        // A held unit: started before the flood, which begins once the application
        // has asked it and shows it online.
        double heldAskedS = -1, heldListedS = -1, acceptedBeforeFlood = -1;
        if (heldUnit)
        {
            startUnit();
            for (const auto waitStart = BenchClock::now(); benchSecondsSince (waitStart) < 60 && ! application.VhasEnded();)
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (200));
                readReports();
                readUnit();
                if (unitAskedMs > 0 && unitListedMs > 0 && unitOnline == 1)
                    break;
            }
            heldAskedS = unitAskedMs > 0 && unitAnnouncedMs > 0 ? (unitAskedMs - unitAnnouncedMs) / 1000.0 : -1;
            heldListedS = unitListedMs > 0 && unitAnnouncedMs > 0 ? (unitListedMs - unitAnnouncedMs) / 1000.0 : -1;
            say ("the held unit: " + std::string (unitOnline == 1 ? "online" : "NOT online") + ", asked "
                 + juce::String (heldAskedS, 1).toStdString() + " s and listed " + juce::String (heldListedS, 1).toStdString()
                 + " s after its first announcement");
            // Once held, a sample that finds it offline counts: the burst is to leave it online.
            std::this_thread::sleep_for (std::chrono::seconds (2));
            acceptedBeforeFlood = unitAccepted();
        }
        // The impostor: the held unit's ID and MAC from another address, answering as a
        // unit does, its sockets bound now and set going during the flood.
        VBenchChild impostor;
        double impostorAskedMs = 0;
        int impostorStartedAt = -1, tileElsewhereSamples = 0, tileSamples = 0, tileConflictSamples = 0;
        // Away and back while the impostor answers: when the tile and the entry were
        // at the unit's address again, and the conflict since the return.
        double tileBackMs = 0, entryBackMs = 0;
        int entryElsewhereSamples = 0, entrySamples = 0, returnSamples = 0, returnConflictSamples = 0;
        const auto readImpostor = [&]
        {
            for (const auto& line : impostor.VreadLines())
            {
                if (line.rfind ("application unit: asked ", 0) == 0 && impostorAskedMs == 0)
                    impostorAskedMs = juce::String (line).fromLastOccurrenceOf (" ", false, false).getDoubleValue();
                if (line.rfind ("application unit: state ", 0) != 0)
                    std::printf ("impostor: %s\n", line.c_str());
            }
        };
        if (withImpostor)
        {
            char id[24];
            std::snprintf (id, sizeof (id), "%llx", (unsigned long long) options.watchedDevice);
            bool impostorReady = false;
            if (impostor.Vstart ({ self, VBenchApplication::unitArgument, "first", benchImpostorAddress, id, std::to_string (controlPort),
                                   std::to_string (seconds + quitWait + 300), benchImpostorName },
                                 root.getChildFile ("impostor-stderr.txt"), true))
                for (const auto waitStart = BenchClock::now(); ! impostorReady && ! impostor.VhasEnded() && benchSecondsSince (waitStart) < 30;)
                {
                    std::this_thread::sleep_for (std::chrono::milliseconds (20));
                    for (const auto& line : impostor.VreadLines())
                    {
                        std::printf ("impostor: %s\n", line.c_str());
                        impostorReady = impostorReady || line.rfind (VBenchApplication::unitReadyWord, 0) == 0;
                    }
                }
            if (! impostorReady)
            {
                state.SkipWithError ("the impostor could not open its sockets");
                break;
            }
        }
        // The held unit at its new address and the new unit, when they swap addresses.
        VBenchSwappingUnit swapping[2] = { { benchNewUnitAddress }, { benchMovedAddress } };
        bool swapStarted = false;
        juce::String movedEntryAddress, movedEntryName;
        // The new unit: bound now, set going during the flood.
        VBenchChild newUnit;
        double newUnitAnnouncedMs = 0, newUnitAskedMs = 0, newUnitConnectedMs = 0;
        const auto readNewUnit = [&]
        {
            for (const auto& line : newUnit.VreadLines())
            {
                const auto words = juce::StringArray::fromTokens (juce::String (line), " ", {});
                if (line.rfind ("application unit: announced ", 0) == 0 && newUnitAnnouncedMs == 0)
                    newUnitAnnouncedMs = words[3].getDoubleValue();
                else if (line.rfind ("application unit: asked ", 0) == 0 && newUnitAskedMs == 0)
                    newUnitAskedMs = words[3].getDoubleValue();
                else if (line.rfind ("application unit: connected ", 0) == 0 && newUnitConnectedMs == 0)
                    newUnitConnectedMs = words[3].getDoubleValue();
                if (swapStarted)
                    swapping[1].Vread (line);
                if (line.rfind ("application unit: state ", 0) != 0)
                    std::printf ("new unit: %s\n", line.c_str());
            }
        };
        if (withNewUnit)
        {
            char id[24];
            std::snprintf (id, sizeof (id), "%llx", (unsigned long long) benchNewUnitID);
            bool newUnitReady = false;
            if (newUnit.Vstart ({ self, VBenchApplication::unitArgument, "first", benchNewUnitAddress, id, std::to_string (controlPort),
                                  std::to_string (seconds + quitWait + 300), "New unit" },
                                root.getChildFile ("new-unit-stderr.txt"), true))
                for (const auto waitStart = BenchClock::now(); ! newUnitReady && ! newUnit.VhasEnded() && benchSecondsSince (waitStart) < 30;)
                {
                    std::this_thread::sleep_for (std::chrono::milliseconds (20));
                    for (const auto& line : newUnit.VreadLines())
                    {
                        std::printf ("new unit: %s\n", line.c_str());
                        newUnitReady = newUnitReady || line.rfind (VBenchApplication::unitReadyWord, 0) == 0;
                    }
                }
            if (! newUnitReady)
            {
                state.SkipWithError ("the new unit could not open its sockets");
                break;
            }
        }
        // The held unit at its new address: the same ID, MAC and name, bound now and set
        // going once the unit at its old address is off.
        VBenchChild moved;
        double movedAnnouncedMs = 0, movedConnectedMs = 0, movedTileMs = 0;
        int movedSamples = 0, movedConflictSamples = 0;
        // What the tile and the entry showed just before the re-address: the impostor's figures.
        juce::String readdressTileAddress, readdressTileName, readdressTileConflict, readdressEntryAddress, readdressEntryName;
        const auto readMoved = [&]
        {
            for (const auto& line : moved.VreadLines())
            {
                const auto words = juce::StringArray::fromTokens (juce::String (line), " ", {});
                if (line.rfind ("application unit: announced ", 0) == 0 && movedAnnouncedMs == 0)
                    movedAnnouncedMs = words[3].getDoubleValue();
                else if (line.rfind ("application unit: connected ", 0) == 0 && movedConnectedMs == 0)
                    movedConnectedMs = words[3].getDoubleValue();
                if (swapStarted)
                    swapping[0].Vread (line);
                if (line.rfind ("application unit: state ", 0) != 0)
                    std::printf ("moved unit: %s\n", line.c_str());
            }
        };
        if (readdress)
        {
            char id[24];
            std::snprintf (id, sizeof (id), "%llx", (unsigned long long) options.watchedDevice);
            bool movedReady = false;
            if (moved.Vstart ({ self, VBenchApplication::unitArgument, "first", benchMovedAddress, id, std::to_string (controlPort),
                                std::to_string (seconds + quitWait + 300) },
                              root.getChildFile ("moved-unit-stderr.txt"), true))
                for (const auto waitStart = BenchClock::now(); ! movedReady && ! moved.VhasEnded() && benchSecondsSince (waitStart) < 30;)
                {
                    std::this_thread::sleep_for (std::chrono::milliseconds (20));
                    for (const auto& line : moved.VreadLines())
                    {
                        std::printf ("moved unit: %s\n", line.c_str());
                        movedReady = movedReady || line.rfind (VBenchApplication::unitReadyWord, 0) == 0;
                    }
                }
            if (! movedReady)
            {
                state.SkipWithError ("the unit at its new address could not open its sockets");
                break;
            }
        }
        const long dropsBefore = benchAppUdpDrops (application.pid, floodedPort());

        VBenchChild peers;
        if (devices > 0 && ! peers.Vstart ({ self, VBenchApplication::peersArgument, kind, std::to_string (floodedPort()),
                              std::to_string (devices), std::to_string (controlPort), std::to_string (updatePort),
                              std::to_string (seconds + quitWait + 120) },
                            root.getChildFile ("peers-stderr.txt")))
        {
            state.SkipWithError ("the devices did not start");
            break;
        }
        bool ready = devices == 0;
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

        // The peers' progress: their monotonic time and what they counted by then.
        struct Progress { double ms, sent, keepAlives, updateKeepAlives, closed, open, confirmed; };
        std::vector<Progress> progress;
        double peersSent = -1;
        const auto readPeers = [&]
        {
            for (const auto& line : peers.VreadLines())
            {
                if (line.rfind (VBenchApplication::peersProgressWord, 0) == 0)
                {
                    const auto words = juce::StringArray::fromTokens (juce::String (line), " ", {});
                    progress.push_back ({ words[3].getDoubleValue(), benchAppWordValue (words, "sent"),
                                          benchAppWordValue (words, "keepalives"), benchAppWordValue (words, "updatekeepalives"),
                                          benchAppWordValue (words, "closed"), benchAppWordValue (words, "open"),
                                          benchAppWordValue (words, "confirmed") });
                    continue;
                }
                if (line.rfind ("application peers: sent ", 0) == 0)
                    peersSent = juce::String (line).fromFirstOccurrenceOf ("sent ", false, false).getDoubleValue();
                std::printf ("%s\n", line.c_str());
            }
        };

        // The datagrams the devices had sent by a monotonic time: their last count before
        // it, and their rate since.
        const auto flood = BenchClock::now();
        const auto floodMs = VmonotonicMs();
        const auto sentBy = [&] (double ms)
        {
            const auto before = std::find_if (progress.rbegin(), progress.rend(), [ms] (const Progress& p) { return p.ms <= ms; });
            return before != progress.rend() ? before->sent + devices * (ms - before->ms) / 1000.0 : devices * (ms - floodMs) / 1000.0;
        };

        // Once a second until the SIGTERM: the application as /proc shows it.
        std::vector<VBenchSample> samples;
        double lastSampleMs = 0;
        bool endedEarly = false;
        for (int second = 1; second <= seconds; ++second)
        {
            if (withUnit && second - 1 == unitAt)
                startUnit();
            if (withImpostor && second - 1 == impostorAt)
            {
                impostor.Vwrite ("start " + std::to_string (servicePort));
                impostorStartedAt = impostorAt;
            }
            if (away && second - 1 == awayAt)
                unit.Vwrite ("off");
            if (away && second - 1 == backAt)
                unit.Vwrite ("on");
            if (withNewUnit && second - 1 == newUnitAt)
                newUnit.Vwrite ("start " + std::to_string (servicePort));
            if (readdress && second - 1 == readdressAt)
            {
                readReports();
                readdressTileAddress = tileAddress;
                readdressTileName = tileName;
                readdressTileConflict = tileConflict;
                benchDeviceEntry (root, options.watchedDevice, readdressEntryAddress, readdressEntryName);
                // The unit leaves its address (the impostor goes quiet too), then is heard
                // at its new one the gap after its last heartbeat.
                impostor.Vwrite ("off");
                unitLastBeatMs = -1;
                unit.Vwrite ("off");
                for (const auto waitStart = BenchClock::now(); unitLastBeatMs < 0 && benchSecondsSince (waitStart) < 5;)
                {
                    std::this_thread::sleep_for (std::chrono::milliseconds (5));
                    readUnit();
                }
                const auto wait = (unitLastBeatMs > 0 ? unitLastBeatMs : VmonotonicMs()) + benchReaddressGapMs - VmonotonicMs();
                if (wait > 0)
                    std::this_thread::sleep_for (std::chrono::microseconds ((long long) (wait * 1000)));
                moved.Vwrite ("start " + std::to_string (servicePort));
            }
            if (swap && second - 1 == swapAt)
            {
                // Both go off; each is switched on at the other's address the gap after
                // its last heartbeat. The re-address's entry is read before.
                benchDeviceEntry (root, options.watchedDevice, movedEntryAddress, movedEntryName);
                swapStarted = true;
                moved.Vwrite ("off");
                newUnit.Vwrite ("off");
            }
            VBenchChild* swappingChildren[2] = { &moved, &newUnit };
            for (int n = 0; n < 2; ++n)
            {
                auto& unitSwapping = swapping[n];
                const auto due = unitSwapping.lastBeatMs + benchSwapGapMs;
                if (unitSwapping.onAsked || unitSwapping.lastBeatMs <= 0 || due > VmonotonicMs() + 1000)
                    continue;
                if (due > VmonotonicMs())
                    std::this_thread::sleep_for (std::chrono::microseconds ((long long) ((due - VmonotonicMs()) * 1000)));
                swappingChildren[n]->Vwrite ("on " + std::string (unitSwapping.to));
                unitSwapping.onAsked = true;
            }
            const auto next = flood + std::chrono::seconds (second);
            std::this_thread::sleep_until (next);
            readReports();
            readPeers();
            readUnit();
            readImpostor();
            readNewUnit();
            readMoved();
            if (movedAnnouncedMs > 0 && ! swapStarted)
            {
                // At its new address: the tile there, with its name, online, no conflict.
                ++movedSamples;
                movedConflictSamples += tileConflict != "-" ? 1 : 0;
                if (movedTileMs == 0 && tileAddress == benchMovedAddress && tileName == "Real unit" && unitOnline == 1 && tileConflict == "-")
                    movedTileMs = std::max (movedAnnouncedMs, tileChangedMs);
            }
            if (impostorStartedAt >= 0 && (! readdress || second - 1 < readdressAt))
            {
                // Once the impostor announces: do the tile and the entry still show the
                // real unit, and does the tile show the conflict?
                const bool tileReal = tileAddress == benchUnitAddress && tileName == "Real unit";
                ++tileSamples;
                tileElsewhereSamples += tileReal ? 0 : 1;
                tileConflictSamples += tileConflict == benchImpostorAddress ? 1 : 0;
                juce::String entryAddress, entryName;
                double writtenMs = 0;
                benchDeviceEntry (root, options.watchedDevice, entryAddress, entryName, &writtenMs);
                const bool entryReal = entryAddress == benchUnitAddress && entryName == "Real unit";
                ++entrySamples;
                entryElsewhereSamples += entryReal ? 0 : 1;
                if (away && unitOnMs > 0)
                {
                    // Back: the tile at its address, with its name, online (it has been
                    // so since its last change), and the entry so (since its write).
                    ++returnSamples;
                    returnConflictSamples += tileConflict == benchImpostorAddress ? 1 : 0;
                    if (tileBackMs == 0 && tileReal && unitOnline == 1)
                        tileBackMs = std::max (unitOnMs, tileChangedMs);
                    if (entryBackMs == 0 && entryReal)
                        entryBackMs = std::max (unitOnMs, writtenMs);
                }
            }
            VBenchSample sample;
            if (application.VhasEnded() || ! benchSampleProcess (application.pid, sample))
            {
                endedEarly = true;
                say ("the application ended by itself " + std::to_string (second) + " s into the flood ("
                     + application.VdescribeEnd() + ")");
                break;
            }
            sample.seconds = benchSecondsSince (flood);
            lastSampleMs = VmonotonicMs();
            sample.ms = lastSampleMs;
            sample.listed = listed;
            if (c.countWakeUps)
                sample.wakeUps = benchAppWakeUps (application.pid);
            sample.udpDrops = benchAppUdpDrops (application.pid, floodedPort());
            sample.unitOnline = unitAskedMs > 0 ? unitOnline : -1;
            samples.push_back (sample);
            if (second % 10 == 0 && samples.size() >= 11)
            {
                const auto& before = samples[samples.size() - 11];
                say (std::to_string (second) + " s: " + std::to_string (sample.threads) + " threads, "
                     + juce::String (sample.residentMB, 1).toStdString() + " MB, "
                     + juce::String ((sample.cpuSeconds - before.cpuSeconds) / (sample.seconds - before.seconds) * 100, 1).toStdString()
                     + " % of a core over the last 10 s, " + std::to_string (listed) + " devices listed"
                     + (withUnit ? std::string (", the real unit ") + (unitStartedMs == 0 ? "not started"
                                                                       : unitListedMs > 0 ? (unitOnline == 1 ? "listed, online" : "listed, offline")
                                                                                          : unitAskedMs > 0 ? "asked, not listed"
                                                                                                            : "neither asked nor listed")
                                 : std::string()));
            }
        }

        // The figures of the last 60 s before the SIGTERM (or of the whole flood when it
        // was shorter), then the SIGTERM during the flood and the end timed.
        double quitMs = -1, termMs = 0;
        int threadsWhenKilled = -1;
        const double acceptedAtEnd = heldUnit && ! endedEarly ? unitAccepted() : -1;
        const double keepAlivesAtEnd = c.rememberedUnit && ! endedEarly ? unitState ("keepalives") : -1;
        const double keepAlivesReadMs = VmonotonicMs();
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
            // The processor time per datagram the application heard over the window (those
            // the devices sent, less the kernel's drops at its socket): what one heartbeat
            // costs, steadier than the share when the devices' pace wavers.
            const auto heard = sentBy (last.ms) - sentBy (from->ms) - (double) (last.udpDrops - from->udpDrops);
            if (devices > 0 && progress.size() >= 2 && from->udpDrops >= 0 && last.udpDrops >= 0 && heard > 0)
                state.counters["cpu_us_per_heard"] = (last.cpuSeconds - from->cpuSeconds) * 1e6 / heard;
            if (c.countWakeUps && span > 0 && devices > 0 && from->wakeUps >= 0 && last.wakeUps >= 0)
                state.counters["wakeups_per_s_per_device"] = (last.wakeUps - from->wakeUps) / span / devices;

            const auto term = BenchClock::now();
            termMs = VmonotonicMs();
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
        readPeers();
        unit.Vsignal (SIGTERM);
        if (! unit.VwaitForEnd (10))
            unit.Vkill();
        readUnit();
        impostor.Vsignal (SIGTERM);
        if (! impostor.VwaitForEnd (10))
            impostor.Vkill();
        readImpostor();
        newUnit.Vsignal (SIGTERM);
        if (! newUnit.VwaitForEnd (10))
            newUnit.Vkill();
        readNewUnit();
        moved.Vsignal (SIGTERM);
        if (! moved.VwaitForEnd (10))
            moved.Vkill();
        readMoved();

        // The keep-alives the devices answered over the last 60 s of their progress.
        if (! progress.empty())
        {
            const auto& last = progress.back();
            const auto from = std::find_if (progress.begin(), progress.end(),
                                            [&last] (const Progress& p) { return p.ms >= last.ms - 60500; });
            const auto span = (last.ms - from->ms) / 1000.0;
            if (span > 0 && devices > 0)
            {
                state.counters["keepalives_per_s_per_device"] = (last.keepAlives - from->keepAlives) / span / devices;
                state.counters["update_keepalives_per_s_per_device"] = (last.updateKeepAlives - from->updateKeepAlives) / span / devices;
            }
            state.counters["closed_by_application"] = last.closed;
            // The control connections the application holds open: the answered devices it holds.
            double mostOpen = -1;
            for (const auto& p : progress)
                mostOpen = std::max (mostOpen, p.open);
            state.counters["devices_held"] = last.open;
            state.counters["devices_held_max"] = mostOpen;
            // The second line's answering units: those asked over TCP (the exchange that confirms them).
            if (last.confirmed >= 0)
                state.counters["devices_confirmed"] = last.confirmed;
        }

        int mostThreads = idle.threads, mostListed = 0, offlineSamples = 0, onlineSamples = 0;
        double mostResident = idle.residentMB;
        for (const auto& s : samples)
        {
            mostThreads = std::max (mostThreads, s.threads);
            mostListed = std::max (mostListed, s.listed);
            mostResident = std::max (mostResident, s.residentMB);
            offlineSamples += s.unitOnline == 0 ? 1 : 0;
            onlineSamples += s.unitOnline == 1 ? 1 : 0;
        }
        double listBytes = -1, listEntries = -1;
        std::map<std::string, int> byTag;
        benchDeviceList (root, listBytes, listEntries, byTag);
        int largestFamily = 0;
        for (const auto& [tag, count] : byTag)
            largestFamily = std::max (largestFamily, count);
        state.counters["devices"] = devices;
        // What each device adds to an idle application's resident memory.
        if (! samples.empty() && devices > 0)
            state.counters["rss_per_device_kb"] = (samples.back().residentMB - idle.residentMB) * 1024.0 / devices;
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
        state.counters["devices_xml_largest_family"] = largestFamily;
        state.counters["open_files_soft"] = softLimit;
        state.counters["open_files_hard"] = hardLimit;
        state.counters["alerts"] = alerts;
        if (! samples.empty() && dropsBefore >= 0 && samples.back().udpDrops >= 0)
        {
            // Beside the datagrams sent until the last sample: the peers' last count
            // before it, and their rate since.
            state.counters["udp_drops"] = (double) (samples.back().udpDrops - dropsBefore);
            state.counters["datagrams_sent"] = sentBy (lastSampleMs);
        }
        state.counters["datagrams_sent_in_all"] = peersSent;
        if (withUnit)
        {
            state.counters["unit_at_s"] = unitAt;
            state.counters["unit_started"] = unitStartedMs > 0 ? 1 : 0;
            state.counters["unit_announced"] = unitAnnouncedMs > 0 ? 1 : 0;
            state.counters["unit_asked_s"] = unitAskedMs > 0 && unitAnnouncedMs > 0 ? (unitAskedMs - unitAnnouncedMs) / 1000.0 : -1;
            state.counters["unit_listed_s"] = unitListedMs > 0 && unitAnnouncedMs > 0 ? (unitListedMs - unitAnnouncedMs) / 1000.0 : -1;
            // From its announcement to the SIGTERM: how long it was given.
            state.counters["unit_given_s"] = unitAnnouncedMs > 0 && termMs > 0 ? (termMs - unitAnnouncedMs) / 1000.0 : -1;
            state.counters["unit_online_at_end"] = unitListedMs > 0 && unitOnline == 1 ? 1 : 0;
        }
        if (heldUnit)
        {
            state.counters["held_asked_s"] = heldAskedS;
            state.counters["held_listed_s"] = heldListedS;
            state.counters["unit_offline_samples"] = offlineSamples;
            state.counters["unit_online_samples"] = onlineSamples;
            // Switched off and on, the unit counts its connections anew.
            state.counters["unit_reconnections"] = ! away && acceptedBeforeFlood >= 0 && acceptedAtEnd >= 0 ? acceptedAtEnd - acceptedBeforeFlood : -1;
        }
        if (away)
        {
            // From the unit switched on again to the first keep-alive on its control
            // connection: the application holds it again.
            state.counters["away_at_s"] = awayAt;
            state.counters["away_s"] = backAt - awayAt;
            state.counters["unit_back"] = unitOnMs > 0 ? 1 : 0;
            state.counters["unit_back_connected_s"] = unitOnMs > 0 && unitBackConnectedMs > 0 ? (unitBackConnectedMs - unitOnMs) / 1000.0 : -1;
            state.counters["unit_back_given_s"] = unitOnMs > 0 && termMs > 0 ? (termMs - unitOnMs) / 1000.0 : -1;
        }
        if (c.rememberedUnit)
        {
            // Its control connection within 10 s of its first announcement, then a keep-alive
            // every 5 s on it (and on its update connection) to the end.
            const double connectedS = unitConnectedMs > 0 && unitAnnouncedMs > 0 ? (unitConnectedMs - unitAnnouncedMs) / 1000.0 : -1;
            const double heldS = unitConnectedMs > 0 ? (keepAlivesReadMs - unitConnectedMs) / 1000.0 : 0;
            const double expected = std::floor (heldS / 5.0);
            say ("the unit remembered from an earlier run, answering " + std::to_string (unitAt) + " s in: its control connection "
                 + (connectedS >= 0 ? juce::String (connectedS, 1).toStdString() + " s" : std::string ("never")) + " after its first announcement"
                 + " (target <= " + juce::String (VBenchApplication::askedTargetSeconds, 0).toStdString() + " s); keep-alives "
                 + std::to_string ((long long) keepAlivesAtEnd) + " over its " + juce::String (heldS, 0).toStdString()
                 + " s connected (one every 5 s on each connection: at least " + std::to_string ((long long) expected) + ")");
            state.counters["unit_connected_s"] = connectedS;
            state.counters["unit_keepalives"] = keepAlivesAtEnd;
            state.counters["unit_keepalives_due"] = expected;
        }
        if (withNewUnit)
        {
            const auto since = [&] (double ms)
            { return ms > 0 && newUnitAnnouncedMs > 0 ? juce::String ((ms - newUnitAnnouncedMs) / 1000.0, 1).toStdString() + " s" : std::string ("never"); };
            say ("the new unit from " + std::string (benchNewUnitAddress) + ", announcing " + std::to_string (newUnitAt)
                 + " s in: asked " + since (newUnitAskedMs) + " and connected " + since (newUnitConnectedMs) + " after its first announcement");
            state.counters["new_unit_at_s"] = newUnitAt;
            state.counters["new_unit_announced"] = newUnitAnnouncedMs > 0 ? 1 : 0;
            state.counters["new_unit_asked_s"] = newUnitAskedMs > 0 && newUnitAnnouncedMs > 0 ? (newUnitAskedMs - newUnitAnnouncedMs) / 1000.0 : -1;
            state.counters["new_unit_connected_s"] = newUnitConnectedMs > 0 && newUnitAnnouncedMs > 0 ? (newUnitConnectedMs - newUnitAnnouncedMs) / 1000.0 : -1;
            state.counters["new_unit_given_s"] = newUnitAnnouncedMs > 0 && termMs > 0 ? (termMs - newUnitAnnouncedMs) / 1000.0 : -1;
        }
        if (readdress)
        {
            // From its first heartbeat at the new address: its tile there (online, no
            // conflict) and its control connection's first keep-alive; its entry before
            // a swap.
            juce::String entryAddress = movedEntryAddress, entryName = movedEntryName;
            if (! swapStarted)
                benchDeviceEntry (root, options.watchedDevice, entryAddress, entryName);
            const auto since = [&] (double ms) { return ms > 0 && movedAnnouncedMs > 0 ? (ms - movedAnnouncedMs) / 1000.0 : -1.0; };
            const auto text = [] (double s) { return s >= 0 ? juce::String (s, 1).toStdString() + " s" : std::string ("never"); };
            const double gap = movedAnnouncedMs > 0 && unitLastBeatMs > 0 ? (movedAnnouncedMs - unitLastBeatMs) / 1000.0 : -1;
            say ("the held unit re-addressed " + std::to_string (readdressAt) + " s in (the impostor quiet from then): heard at "
                 + benchMovedAddress + " " + text (gap) + " after its last heartbeat at " + benchUnitAddress + "; its tile there, online, "
                 + "without a conflict " + text (since (movedTileMs)) + " and a keep-alive on its control connection there "
                 + text (since (movedConnectedMs)) + " after its first heartbeat there (target <= 5 s); a conflict shown in "
                 + std::to_string (movedConflictSamples) + " of " + std::to_string (movedSamples) + " samples since; \"Devices.xml\" holds "
                 + (entryAddress.isEmpty() ? std::string ("no entry") : entryAddress.toStdString() + " \"" + entryName.toStdString() + "\""));
            state.counters["readdress_at_s"] = readdressAt;
            state.counters["readdress_gap_s"] = gap;
            state.counters["moved_tile_s"] = since (movedTileMs);
            state.counters["moved_connected_s"] = since (movedConnectedMs);
            state.counters["moved_samples"] = movedSamples;
            state.counters["moved_conflict_samples"] = movedConflictSamples;
            state.counters["moved_entry"] = entryAddress == benchMovedAddress && entryName == "Real unit" ? 1 : 0;
            // The impostor's figures stand as they were before the unit left.
            tileAddress = readdressTileAddress;
            tileName = readdressTileName;
            tileConflict = readdressTileConflict;
        }
        if (swap)
        {
            // From each unit's first heartbeat at the other's address to the first
            // keep-alive on its control connection there.
            const auto text = [] (double s) { return s >= 0 ? juce::String (s, 1).toStdString() + " s" : std::string ("never"); };
            const auto within = [] (double s) { return s >= 0 && s <= VBenchApplication::readdressTargetSeconds; };
            const bool both = within (swapping[0].VconnectedS()) && within (swapping[1].VconnectedS());
            say ("the held unit at " + std::string (benchMovedAddress) + " and the new unit at " + benchNewUnitAddress + " swapped addresses "
                 + std::to_string (swapAt) + " s in, each heard at the other's " + text (benchSwapGapMs / 1000.0)
                 + " after its last heartbeat: a keep-alive on its control connection there " + text (swapping[0].VconnectedS())
                 + " and " + text (swapping[1].VconnectedS()) + " after its first heartbeat there; both held within 5 s: "
                 + (both ? "yes" : "no"));
            state.counters["swap_at_s"] = swapAt;
            state.counters["swap_held_unit_connected_s"] = swapping[0].VconnectedS();
            state.counters["swap_new_unit_connected_s"] = swapping[1].VconnectedS();
            state.counters["swap_both_within_5_s"] = both ? 1 : 0;
        }
        if (withImpostor)
        {
            // The tile at the last report before the SIGTERM (or the re-address), and the
            // entry the quit (or the re-address) left.
            juce::String entryAddress, entryName;
            if (readdress)
            {
                entryAddress = readdressEntryAddress;
                entryName = readdressEntryName;
            }
            else
                benchDeviceEntry (root, options.watchedDevice, entryAddress, entryName);
            say ("the impostor from " + std::string (benchImpostorAddress) + " announced " + std::to_string (impostorStartedAt)
                 + " s into the flood and was " + (impostorAskedMs > 0 ? "asked" : "never asked") + "; the tile showed "
                 + tileAddress.toStdString() + " \"" + tileName.toStdString() + "\" at the end and another address or name in "
                 + std::to_string (tileElsewhereSamples) + " of " + std::to_string (tileSamples) + " samples; \"Devices.xml\" holds "
                 + (entryAddress.isEmpty() ? std::string ("no entry") : entryAddress.toStdString() + " \"" + entryName.toStdString() + "\"")
                 + "; the conflict with " + benchImpostorAddress + " shown in " + std::to_string (tileConflictSamples) + " of "
                 + std::to_string (tileSamples) + " samples, at the end " + (tileConflict == benchImpostorAddress ? "yes" : "no"));
            if (away)
            {
                const auto since = [unitOnMs] (double ms) { return ms > 0 ? juce::String ((ms - unitOnMs) / 1000.0, 1).toStdString() + " s" : std::string ("never"); };
                say ("the unit away " + std::to_string (backAt - awayAt) + " s from " + std::to_string (awayAt) + " s in, then back: its tile at "
                     + benchUnitAddress + " again, online, " + since (tileBackMs) + " after its return, its entry " + since (entryBackMs)
                     + ", a keep-alive on its control connection " + since (unitBackConnectedMs) + "; the conflict shown in "
                     + std::to_string (returnConflictSamples) + " of " + std::to_string (returnSamples) + " samples since its return; "
                     + "the entry elsewhere in " + std::to_string (entryElsewhereSamples) + " of " + std::to_string (entrySamples) + " samples");
                state.counters["back_tile_s"] = tileBackMs > 0 ? (tileBackMs - unitOnMs) / 1000.0 : -1;
                state.counters["back_entry_s"] = entryBackMs > 0 ? (entryBackMs - unitOnMs) / 1000.0 : -1;
                state.counters["return_samples"] = returnSamples;
                state.counters["return_conflict_samples"] = returnConflictSamples;
            }
            state.counters["impostor_at_s"] = impostorStartedAt;
            state.counters["impostor_asked"] = impostorAskedMs > 0 ? 1 : 0;
            state.counters["tile_address"] = benchAddressNumber (tileAddress);
            state.counters["tile_real_name"] = tileName == "Real unit" ? 1 : tileName == benchImpostorName ? 0 : -1;
            state.counters["tile_elsewhere_samples"] = tileElsewhereSamples;
            state.counters["tile_samples"] = tileSamples;
            state.counters["entry_address"] = benchAddressNumber (entryAddress);
            state.counters["entry_real_name"] = entryName == "Real unit" ? 1 : entryName == benchImpostorName ? 0 : -1;
            state.counters["entry_elsewhere_samples"] = entryElsewhereSamples;
            state.counters["entry_samples"] = entrySamples;
            state.counters["tile_conflict_samples"] = tileConflictSamples;
            state.counters["tile_conflict_at_end"] = tileConflict == benchImpostorAddress ? 1 : 0;
            state.counters["real_address"] = benchAddressNumber (benchUnitAddress);
        }
    }
}

void BM_ApplicationSilent (benchmark::State& state)
{
    benchApplicationCase (state, { "silent", 5000, nullptr, 0, 120, "first", false });
}
void BM_ApplicationHostile (benchmark::State& state)
{
    benchApplicationCase (state, { "hostile", 5000, nullptr, 0, 120, "first", false });
}
/** 1,000 and 2,000 units; PELORA_BENCH_APP_DEVICES sets the first, the second runs twice as many. */
void BM_ApplicationAnswering (benchmark::State& state)
{
    benchApplicationCase (state, { "answering", 1000, nullptr, 0, 120, "first", true }, (double) state.range (0) / 1000.0);
}

// One real unit of the family among a flood: asked, and listed, within seconds.
void BM_ApplicationRealUnitRecords (benchmark::State& state)
{
    benchApplicationCase (state, { "records", 1000, "second", 30, 120, "second", false });
}
void BM_ApplicationRealUnitAdapters (benchmark::State& state)
{
    benchApplicationCase (state, { "adapters", 1000, "serial", 60, 120, "serial", false });
}
void BM_ApplicationRealUnitHanging (benchmark::State& state)
{
    benchApplicationCase (state, { "hanging", 5000, "first", 30, 120, "first", false });
}
void BM_ApplicationRealUnitMute (benchmark::State& state)
{
    benchApplicationCase (state, { "mute", 64, "first", 30, 120, "first", false });
}
void BM_ApplicationRealUnitSilent (benchmark::State& state)
{
    benchApplicationCase (state, { "silent", 5000, "first", 120, 180, "first", false });
}
// Devices that accept the device-information request's connection and drip its reply
// a byte every 4 s: 300 and 1,000 on one address (a port each), 256 on 256 addresses;
// and one host whose 2,000 and 5,000 heartbeats a second each name an address never
// asked, every one of them dripping so (the second argument 0).
void BM_ApplicationRealUnitDrip (benchmark::State& state)
{
    const auto addresses = state.range (1);
    benchApplicationCase (state, { addresses == 0 ? "dripcycle" : addresses == 1 ? "drip" : "dripspread", (int) state.range (0), "first",
                                   30, 120, "first", false });
}
// A held unit, then an impostor from another address announcing its ID and MAC and
// answering as it does: do its tile and its entry keep the real unit, and does the
// tile show the conflict? Then the unit away 10 s while the impostor answers on, and
// back: are its tile and its entry back at its address within the offline time? Last,
// the impostor quiet and the unit given a new address while the application runs,
// heard there 2 s after its last heartbeat: is it connected there within 5 s? Then a
// new unit, and the two swap addresses, each heard at the other's 10 s after its last
// heartbeat: are both connected there within 5 s?
void BM_ApplicationRealUnitImpostor (benchmark::State& state)
{
    VBenchApplicationCase c { "impostor", 0, "first", -1, 95, "first", false, 10 };
    c.awayAtSeconds = 30;
    c.awaySeconds = 10;
    c.readdressAtSeconds = 60;
    c.newUnitAtSeconds = 64;
    c.swapAtSeconds = 72;
    benchApplicationCase (state, c);
}
// 2,100 answering units, one on each address, past the family's total of answered
// devices; a held unit switched off for 60 s and on again: does it take a place back at
// once? Then a new unit from a new address: how long it waits (nothing tells it from the
// answering holders, so it waits until one goes quiet).
void BM_ApplicationRealUnitTotal (benchmark::State& state)
{
    VBenchApplicationCase c { "answering", 2100, "first", -1, 240, "first", false };
    c.awayAtSeconds = 60;
    c.awaySeconds = 60;
    c.newUnitAtSeconds = 150;
    benchApplicationCase (state, c);
}
// 1,500 answering devices, one on each address, whose ports stop accepting after their
// answer: every connect to them to open their connections hangs for its whole bound. A
// real unit remembered from an earlier run answers 60 s in: its control connection within
// 10 s, and its keep-alives to the end? A new unit 70 s in: how long it waits (nothing
// tells it from the stalled hosts).
void BM_ApplicationRealUnitOpeners (benchmark::State& state)
{
    VBenchApplicationCase c { "stalling", 1500, "first", 60, 120, "first", false };
    c.newUnitAtSeconds = 70;
    c.rememberedUnit = true;
    benchApplicationCase (state, c);
}
// Answering units, 64 on each of 64 addresses, and a real unit from a new address.
void BM_ApplicationRealUnitAnsweringHosts (benchmark::State& state)
{
    benchApplicationCase (state, { "answeringhosts", 64 * 64, "first", 60, 120, "first", false });
}
// Second-line units answering every request, 64 on each of 32 addresses.
void BM_ApplicationAnsweringSecondLine (benchmark::State& state)
{
    benchApplicationCase (state, { "secondanswering", 32 * 64, nullptr, 0, 120, "second", false });
}
// A held unit beside a burst from one socket: does it stay online?
void BM_ApplicationHeldUnitBurst (benchmark::State& state)
{
    benchApplicationCase (state, { "hanging", 50000, "first", -1, 60, "first", false });
}

/** A "Devices.xml" of `count` remembered devices below the configuration root `root`,
    as a site leaves it (each with its own ID, MAC and loopback address, none heard
    this time): "first" confirmed first-line units, "second" confirmed second-line
    units, "unmarked" first-line entries without the confirmed mark, "full" such entries
    with a whole identity each (some 825 bytes); none for "empty". */
/** The entries of the largest list the remembered case starts on. */
constexpr int rememberedLargeList = 100000;

bool benchWriteRememberedList (const juce::File& root, const std::string& shape, int count)
{
    const auto folder = root.getChildFile ("Marwen (Razoz)");
    if (! folder.createDirectory())
        return false;
    const auto file = folder.getChildFile ("Devices.xml");
    if (shape == "empty")
        return true;
    juce::MemoryOutputStream xml;
    xml << "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<PELORA>\n<PELORA_HEADER XML_TYPE=\"4\" XML_CONSOLE_APP=\"MarwenConsole\""
        << " XML_APP_VERSION=\"4.9.0.1\" XML_OEM_ID=\"0\">\n</PELORA_HEADER>\n<DEVICES>";
    for (int n = 0; n < count; ++n)
    {
        char mac[24], ip[24];
        std::snprintf (mac, sizeof (mac), "00:50:C2:%02X:%02X:%02X", (n >> 16) & 255, (n >> 8) & 255, n & 255);
        std::snprintf (ip, sizeof (ip), "127.0.%d.%d", 40 + (n / 250) % 200, 2 + n % 250);
        if (shape == "second")
            xml << "\n<DEVICE_BORELINE ID=\"" << (juce::int64) (0x0050C2D00000LL + n) << "\" NAME=\"Unit " << n
                << "\" MODEL_NAME=\"BDP-1208M\" MAC=\"" << mac << "\" IP=\"" << ip << "\" CONFIRMED=\"TRUE\"></DEVICE_BORELINE>";
        else if (shape == "full")
        {
            // As an older build wrote a unit it had asked: its whole identity, some 825 bytes.
            char hash[64];
            std::snprintf (hash, sizeof (hash), "%08X%08X%08X%08X%08X%08X%05X", n, n * 7, n * 13, n * 17, n * 19, n * 23, n & 0xFFFFF);
            xml << "\n<DEVICE_MARWEN ID=\"" << (juce::int64) (0x0050C2B00000LL + n) << "\" NAME=\"Unit " << n
                << "\" MODEL_NAME=\"MDSP-816\" MAC=\"" << mac << "\" IP=\"" << ip << "\" CONTROL_PORT=\"19150\" UPDATE_PORT=\"19151\""
                << " SERIAL_NO=\"MD" << (100000000 + n) << "\" VERSION=\"4.9.0.1\"";
            for (const char* name : { "NETLIST_HASH", "SCHEMATIC_HASH", "SCH_HASH", "CTL_HASH", "PRJ_HASH", "QB_HASH", "PRESET_HASH_0", "PRESET_HASH_1", "PRESET_HASH_2" })
                xml << " " << name << "=\"" << hash << "\"";
            xml << "></DEVICE_MARWEN>";
        }
        else
            xml << "\n<DEVICE_MARWEN ID=\"" << (juce::int64) (0x0050C2B00000LL + n) << "\" NAME=\"Unit " << n
                << "\" MODEL_NAME=\"MDSP-816\" MAC=\"" << mac << "\" IP=\"" << ip << "\" CONTROL_PORT=\"19150\" UPDATE_PORT=\"19151\""
                << (shape == "first" ? " CONFIRMED=\"TRUE\"" : "") << "></DEVICE_MARWEN>";
    }
    xml << "\n</DEVICES>\n</PELORA>\n";
    return VTestFiles::Vwrite (file, xml.getData(), xml.getDataSize());
}

/** The application started over remembered devices and nothing on the network: an
    empty "Devices.xml" first (the resident memory 10 s after the view shows), then
    5,000 confirmed first-line units, 5,000 confirmed second-line units and 5,000
    unmarked first-line entries (PELORA_BENCH_APP_DEVICES; of these, the cap of
    devices never confirmed become tiles), and last 100,000 unmarked first-line
    entries as an older build leaves them (`rememberedLargeList`), and then as many with
    whole identities (some 82 MB) while 4 new units join: every entry is to be written
    back at the quit, without a watchdog line. For each, the time
    from the start to the window's first answer (its first report) and the longest
    time it did not answer until every tile showed, the time to the view listing every
    tile, the resident memory 10 s later, the message thread's part of a rewrite of the
    list, "Remove All Offline Devices" timed until the view is empty, the resident
    memory 10 s after it, and the quit. */
void BM_ApplicationRemembered (benchmark::State& state)
{
    if (std::getenv ("DISPLAY") == nullptr)
        return state.SkipWithError ("no display (run under xvfb-run)");
    const int devices = benchFromEnvironment ("PELORA_BENCH_APP_DEVICES", 5000);
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
    const auto say = [] (const std::string& text) { std::printf ("application remembered: %s\n", text.c_str()); std::fflush (stdout); };
    using VBenchApplication::VmonotonicMs;
    constexpr double idleSeconds = 10, waitSeconds = 120;

    for (auto _ : state)
    {
        for (const std::string shape : { "empty", "first", "second", "unmarked", "unmarkedlarge", "fulllarge" })
        {
            const VBenchScratchFolder scratch;
            const auto& root = scratch.folder;
            // Entries never confirmed become tiles up to the cap of such devices; the
            // rest stay in the file.
            const bool full = shape == "fulllarge";
            const bool unmarked = shape == "unmarked" || shape == "unmarkedlarge" || full;
            const int written = shape == "empty" ? 0 : shape == "unmarkedlarge" || full ? rememberedLargeList : devices;
            const int expected = unmarked ? std::min (written, VBenchApplication::heardOnlyDevicesCap) : written;
            if (! benchWriteRememberedList (root, full ? "full" : unmarked ? "unmarked" : shape, written))
            {
                state.SkipWithError ("\"Devices.xml\" could not be written");
                return;
            }
            VBenchApplication::ApplicationOptions options;
            options.expectedTiles = expected;
            const int controlPort = benchFreeTcpPort();
            std::vector<std::string> arguments { self, VBenchApplication::applicationArgument, root.getFullPathName().toStdString(),
                                                 std::to_string (controlPort) };
            for (const auto& option : options.VtoArguments())
                arguments.push_back (option);
            VBenchChild application;
            const double startMs = VmonotonicMs();
            if (! application.Vstart (arguments, root.getChildFile ("application-stderr.txt"), true))
            {
                state.SkipWithError ("the application did not start");
                return;
            }
            int listed = -1, removing = 0, watchdogRestarts = 0, servicePort = 0;
            double completeMs = 0, firstReportMs = 0, lastReportMs = 0, longestSilenceMs = 0, rewriteMs = -1;
            const auto readReports = [&]
            {
                for (const auto& line : application.VreadLines())
                {
                    // The network tick's watchdog: the message thread held for 4 s or more.
                    if (line.find ("***** Detected failed timer, need to restart timer") != std::string::npos)
                        ++watchdogRestarts;
                    const auto words = juce::StringArray::fromTokens (juce::String (line), " ", {});
                    if (words.size() == 3 && words[0] == VBenchApplication::reportPrefix && words[1] == "rewrite")
                        rewriteMs = words[2].getDoubleValue();
                    if (words.size() < 7 || words[0] != VBenchApplication::reportPrefix)
                        continue;
                    // The reports come from the message thread: a long silence is the
                    // time it was held (until every tile showed).
                    const double nowMs = VmonotonicMs();
                    if (firstReportMs == 0)
                        firstReportMs = nowMs;
                    else if (completeMs == 0)
                        longestSilenceMs = std::max (longestSilenceMs, nowMs - lastReportMs);
                    lastReportMs = nowMs;
                    servicePort = words[2].getIntValue();
                    listed = words[4].getIntValue();
                    removing = (int) benchAppWordValue (words, "removing");
                    if (const auto at = benchAppWordValue (words, "complete"); at > 0 && completeMs == 0)
                        completeMs = at;
                }
            };
            const auto waitUntil = [&] (const std::function<bool()>& done, double seconds)
            {
                for (const auto from = BenchClock::now(); ! done() && ! application.VhasEnded() && benchSecondsSince (from) < seconds;)
                {
                    std::this_thread::sleep_for (std::chrono::milliseconds (50));
                    readReports();
                }
                return done();
            };
            const auto residentAfterIdle = [&]
            {
                const auto from = BenchClock::now();
                waitUntil ([&] { return benchSecondsSince (from) >= idleSeconds; }, idleSeconds + 1);
                VBenchSample sample;
                return benchSampleProcess (application.pid, sample) ? sample.residentMB : -1.0;
            };
            const auto key = [&shape] (const char* name) { return shape + "_" + name; };

            if (! waitUntil ([&] { return listed >= 0 && (expected == 0 || completeMs > 0); }, waitSeconds))
            {
                say (shape + ": the view never listed " + std::to_string (expected) + " tiles (" + std::to_string (listed)
                     + " listed; " + application.VdescribeEnd() + ")");
                state.counters[key ("shown_s")] = -1;
                continue;
            }
            const double shownS = expected == 0 ? 0 : (completeMs - startMs) / 1000.0;
            const double resident = residentAfterIdle();
            state.counters[key ("shown_s")] = shownS;
            state.counters[key ("rss_mb")] = resident;
            state.counters[key ("answered_s")] = (firstReportMs - startMs) / 1000.0;
            state.counters[key ("silent_s")] = longestSilenceMs / 1000.0;
            std::string text = shape + ": " + std::to_string (listed) + " tiles " + juce::String (shownS, 1).toStdString()
                               + " s after the start (the window's first answer " + juce::String ((firstReportMs - startMs) / 1000.0, 1).toStdString()
                               + " s after it, its longest silence until then " + juce::String (longestSilenceMs / 1000.0, 1).toStdString()
                               + " s), " + juce::String (resident, 1).toStdString() + " MB "
                               + juce::String (idleSeconds, 0).toStdString() + " s later";
            // New units join the older build's list; the quit writes every entry back.
            std::vector<std::unique_ptr<VBenchChild>> units;
            std::vector<uint64_t> unitIDs;
            if (full)
            {
                for (int n = 0; n < 4; ++n)
                {
                    const auto id = 0x027EA1000010ULL + (uint64_t) n;
                    char hex[24];
                    std::snprintf (hex, sizeof (hex), "%llx", (unsigned long long) id);
                    auto unit = std::make_unique<VBenchChild>();
                    if (! unit->Vstart ({ self, VBenchApplication::unitArgument, "first", "127.0.8." + std::to_string (10 + n), hex,
                                          std::to_string (controlPort), "600", "Joining unit " + std::to_string (n) },
                                        root.getChildFile ("unit-" + std::to_string (n) + "-stderr.txt"), true))
                        continue;
                    bool ready = false;
                    for (const auto from = BenchClock::now(); ! ready && ! unit->VhasEnded() && benchSecondsSince (from) < 30;)
                    {
                        std::this_thread::sleep_for (std::chrono::milliseconds (20));
                        for (const auto& line : unit->VreadLines())
                            ready = ready || line.rfind (VBenchApplication::unitReadyWord, 0) == 0;
                    }
                    if (! ready)
                        continue;
                    unit->Vwrite ("start " + std::to_string (servicePort));
                    units.push_back (std::move (unit));
                    unitIDs.push_back (id);
                }
                // Time for each to be heard, asked and confirmed.
                const auto from = BenchClock::now();
                waitUntil ([&] { return benchSecondsSince (from) >= 30; }, 31);
                text += "; " + std::to_string (units.size()) + " units joined";
            }
            if (expected > 0 && ! full)
            {
                application.Vwrite ("rewrite");
                waitUntil ([&] { return rewriteMs >= 0; }, 10);
                state.counters[key ("rewrite_ms")] = rewriteMs;
                text += "; a rewrite of the list " + juce::String (rewriteMs, 1).toStdString() + " ms on the message thread";
                const double removeStartMs = VmonotonicMs();
                application.Vwrite ("remove");
                const bool emptied = waitUntil ([&] { return listed == 0 && removing == 0; }, waitSeconds);
                const double removedS = (VmonotonicMs() - removeStartMs) / 1000.0;
                const double after = residentAfterIdle();
                state.counters[key ("removed_s")] = emptied ? removedS : -1;
                state.counters[key ("rss_after_removal_mb")] = after;
                text += "; \"Remove All Offline Devices\" " + (emptied ? "emptied the view in " + juce::String (removedS, 1).toStdString() + " s"
                                                                      : "did not empty the view (" + std::to_string (listed) + " left)")
                        + ", " + juce::String (after, 1).toStdString() + " MB " + juce::String (idleSeconds, 0).toStdString() + " s later";
            }
            const auto term = BenchClock::now();
            application.Vsignal (SIGTERM);
            const double quitMs = application.VwaitForEnd (30) ? benchSecondsSince (term) * 1000.0 : -1;
            application.Vkill();
            for (auto& unit : units)
            {
                unit->Vsignal (SIGTERM);
                unit->VwaitForEnd (5);
                unit->Vkill();
            }
            if (full)
            {
                // What the quit wrote: every entry of the older build and the units.
                const auto list = root.getChildFile ("Marwen (Razoz)").getChildFile ("Devices.xml");
                juce::MemoryBlock bytes;
                list.loadFileAsData (bytes);
                const std::string listText (static_cast<const char*> (bytes.getData()), bytes.getSize());
                int entries = 0, unitsKept = 0;
                for (auto at = listText.find ("\n<DEVICE_"); at != std::string::npos; at = listText.find ("\n<DEVICE_", at + 1))
                    ++entries;
                for (const auto id : unitIDs)
                    unitsKept += listText.find ("ID=\"" + std::to_string (id) + "\"") != std::string::npos ? 1 : 0;
                state.counters[key ("entries_written")] = entries;
                state.counters[key ("file_mb")] = (double) list.getSize() / 1e6;
                text += "; the quit wrote " + std::to_string (entries) + " entries of " + std::to_string (written + (int) unitIDs.size())
                        + " (" + juce::String ((double) list.getSize() / 1e6, 1).toStdString() + " MB, the joining units "
                        + std::to_string (unitsKept) + " of " + std::to_string (unitIDs.size()) + ")";
            }
            state.counters[key ("quit_ms")] = quitMs;
            state.counters[key ("watchdog_restarts")] = watchdogRestarts;
            text += "; " + std::to_string (watchdogRestarts) + " watchdog restarts";
            say (text + "; quit " + (quitMs >= 0 ? std::to_string (std::lround (quitMs)) + " ms after SIGTERM" : "failed, killed"));
        }
        state.counters["devices"] = devices;
    }
}

/** Starts a child of this binary and waits for a line with `word`; the lines read go
    to the bench's output. False when it did not start or never said it. */
bool benchStartAndWait (VBenchChild& child, const std::vector<std::string>& arguments, const juce::File& errors, const char* word,
                        double seconds = 120)
{
    if (! child.Vstart (arguments, errors))
        return false;
    for (const auto from = BenchClock::now(); ! child.VhasEnded() && benchSecondsSince (from) < seconds;)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        for (const auto& line : child.VreadLines())
        {
            std::printf ("%s\n", line.c_str());
            if (line.find (word) != std::string::npos)
                return true;
        }
    }
    return false;
}

/** The processor share (% of one core) and the resident memory of the last sample over
    the samples from `fromSeconds` on; -1 each when there are fewer than two. */
void benchShareSince (const std::vector<VBenchSample>& samples, double fromSeconds, double& percent, double& residentMB)
{
    percent = residentMB = -1;
    const auto from = std::find_if (samples.begin(), samples.end(), [fromSeconds] (const VBenchSample& s) { return s.seconds >= fromSeconds; });
    if (from == samples.end() || samples.back().seconds <= from->seconds)
        return;
    percent = (samples.back().cpuSeconds - from->cpuSeconds) / (samples.back().seconds - from->seconds) * 100.0;
    residentMB = samples.back().residentMB;
}

/** "Devices.xml" of a remembered site: `answering` confirmed first-line units as the
    "answering" devices announce themselves (their IDs, addresses and ports), then
    `silent` confirmed first-line units elsewhere, as the remembered case writes them. */
bool benchWriteAnsweringSite (const juce::File& root, int answering, int silent, int controlPort, int updatePort)
{
    const auto folder = root.getChildFile ("Marwen (Razoz)");
    if (! folder.createDirectory())
        return false;
    juce::MemoryOutputStream xml;
    xml << "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<PELORA>\n<PELORA_HEADER XML_TYPE=\"4\" XML_CONSOLE_APP=\"MarwenConsole\""
        << " XML_APP_VERSION=\"4.9.0.1\" XML_OEM_ID=\"0\">\n</PELORA_HEADER>\n<DEVICES>";
    for (int n = 0; n < answering; ++n)
    {
        const auto id = VBenchApplication::answeringUnitID (n);
        char mac[24];
        std::snprintf (mac, sizeof (mac), "%02X:%02X:%02X:%02X:%02X:%02X", (unsigned) (id >> 40) & 255, (unsigned) (id >> 32) & 255,
                       (unsigned) (id >> 24) & 255, (unsigned) (id >> 16) & 255, (unsigned) (id >> 8) & 255, (unsigned) id & 255);
        xml << "\n<DEVICE_MARWEN ID=\"" << (juce::int64) id << "\" NAME=\"Unit " << (n + 1) << "\" MODEL_NAME=\"MDSP-816\" MAC=\"" << mac
            << "\" IP=\"" << juce::String (VBenchApplication::answeringUnitAddress (n)) << "\" CONTROL_PORT=\"" << controlPort << "\" UPDATE_PORT=\""
            << updatePort << "\" CONFIRMED=\"TRUE\"></DEVICE_MARWEN>";
    }
    for (int n = 0; n < silent; ++n)
    {
        char mac[24], ip[24];
        std::snprintf (mac, sizeof (mac), "00:50:C2:%02X:%02X:%02X", (n >> 16) & 255, (n >> 8) & 255, n & 255);
        std::snprintf (ip, sizeof (ip), "127.0.%d.%d", 40 + (n / 250) % 200, 2 + n % 250);
        xml << "\n<DEVICE_MARWEN ID=\"" << (juce::int64) (0x0050C2B00000LL + n) << "\" NAME=\"Silent unit " << n
            << "\" MODEL_NAME=\"MDSP-816\" MAC=\"" << mac << "\" IP=\"" << ip << "\" CONTROL_PORT=\"19150\" UPDATE_PORT=\"19151\""
            << " CONFIRMED=\"TRUE\"></DEVICE_MARWEN>";
    }
    xml << "\n</DEVICES>\n</PELORA>\n";
    return VTestFiles::Vwrite (folder.getChildFile ("Devices.xml"), xml.getData(), xml.getDataSize());
}

/** One run of the application over a scratch folder, as the site's roads watch it:
    started with its options, its lines read (the message thread's watchdog lines
    counted), its processor and memory sampled, waited on, and quit. */
struct BenchApplicationRun
{
    VBenchChild application;
    double startMs = 0, nextSampleMs = 0;
    std::vector<VBenchSample> samples;
    int watchdogRestarts = 0;

    bool Vstart (const std::string& self, const juce::File& root, int controlPort, const VBenchApplication::ApplicationOptions& options)
    {
        std::vector<std::string> arguments { self, VBenchApplication::applicationArgument, root.getFullPathName().toStdString(),
                                             std::to_string (controlPort) };
        for (const auto& option : options.VtoArguments())
            arguments.push_back (option);
        startMs = VBenchApplication::VmonotonicMs();
        return application.Vstart (arguments, root.getChildFile ("application-stderr.txt"));
    }

    double VsecondsSinceStart() const { return (VBenchApplication::VmonotonicMs() - startMs) / 1000.0; }

    /** The application's new lines, each to `take` with its words; the watchdog's are counted. */
    void VreadLines (const std::function<void (const std::string& line, const juce::StringArray& words)>& take)
    {
        for (const auto& line : application.VreadLines())
        {
            if (line.find ("***** Detected failed timer, need to restart timer") != std::string::npos)
                ++watchdogRestarts;
            take (line, juce::StringArray::fromTokens (juce::String (line), " ", {}));
        }
    }

    /** A sample when `everyMs` has passed since the last one. */
    void Vsample (double everyMs)
    {
        if (VBenchApplication::VmonotonicMs() < nextSampleMs)
            return;
        nextSampleMs = VBenchApplication::VmonotonicMs() + everyMs;
        VBenchSample sample;
        sample.seconds = VsecondsSinceStart();
        if (benchSampleProcess (application.pid, sample))
            samples.push_back (sample);
    }

    /** Reads and samples (`read`) every `pollMs` until `done`, the application's end or
        `seconds`; whether `done` holds. */
    bool VwaitUntil (const std::function<bool()>& done, double seconds, int pollMs, const std::function<void()>& read)
    {
        for (const auto from = BenchClock::now(); ! done() && ! application.VhasEnded() && benchSecondsSince (from) < seconds;)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (pollMs));
            read();
        }
        return done();
    }

    /** The end of what an application that ended by itself wrote to its error stream. */
    static std::string VlastErrors (const juce::File& root)
    {
        return root.getChildFile ("application-stderr.txt").loadFileAsString().getLastCharacters (3000).toStdString();
    }

    /** SIGTERM, then the ms to its end (-1: it did not end in `quitWait` s and is killed). */
    double Vquit (int quitWait)
    {
        const auto term = BenchClock::now();
        application.Vsignal (SIGTERM);
        const double quitMs = application.VwaitForEnd (quitWait) ? benchSecondsSince (term) * 1000.0 : -1;
        application.Vkill();
        return quitMs;
    }
};

/** A remembered site of which a fifth answers: "Devices.xml" of 5,000 confirmed
    first-line units, the first 1,000 of them the "answering" devices (started once the
    application's service runs), the rest silent. The time from the start to every
    tile shown and to the 1,000 held, then 120 s (PELORA_BENCH_APP_SECONDS) with the
    processor share over their last 60 s and the resident memory at their end, the message thread's
    watchdog lines, and the quit. PELORA_BENCH_APP_DEVICES sets the answering units
    (the silent ones stay four times as many). */
void BM_ApplicationRememberedAnswering (benchmark::State& state)
{
    if (std::getenv ("DISPLAY") == nullptr)
        return state.SkipWithError ("no display (run under xvfb-run)");
    const int answering = benchFromEnvironment ("PELORA_BENCH_APP_DEVICES", 1000), silent = 4 * answering;
    const int runSeconds = benchFromEnvironment ("PELORA_BENCH_APP_SECONDS", 120);
    const int quitWait = benchFromEnvironment ("PELORA_BENCH_APP_QUIT_WAIT", 30);
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
    const auto say = [] (const std::string& text) { std::printf ("application remembered answering: %s\n", text.c_str()); std::fflush (stdout); };
    constexpr double waitSeconds = 120;

    for (auto _ : state)
    {
        const VBenchScratchFolder scratch;
        const auto& root = scratch.folder;
        const int controlPort = benchFreeTcpPort();
        int updatePort = benchFreeTcpPort();
        while (updatePort == controlPort)
            updatePort = benchFreeTcpPort();
        if (! benchWriteAnsweringSite (root, answering, silent, controlPort, updatePort))
        {
            state.SkipWithError ("\"Devices.xml\" could not be written");
            break;
        }
        VBenchApplication::ApplicationOptions options;
        options.expectedTiles = answering + silent;
        options.heldTiles = answering;
        BenchApplicationRun run;
        if (! run.Vstart (self, root, controlPort, options))
        {
            state.SkipWithError ("the application did not start");
            break;
        }
        int listed = -1, servicePort = 0;
        double completeMs = 0, heldMs = 0;
        VBenchChild peers;
        const auto readReports = [&]
        {
            run.VreadLines ([&] (const std::string&, const juce::StringArray& words)
            {
                if (words.size() < 7 || words[0] != VBenchApplication::reportPrefix)
                    return;
                servicePort = words[2].getIntValue();
                listed = words[4].getIntValue();
                if (const auto at = benchAppWordValue (words, "complete"); at > 0 && completeMs == 0)
                    completeMs = at;
                if (const auto at = benchAppWordValue (words, "held"); at > 0 && heldMs == 0)
                    heldMs = at;
            });
            for (const auto& line : peers.VreadLines())
                std::printf ("%s\n", line.c_str());
            run.Vsample (1000);
        };
        const auto waitUntil = [&] (const std::function<bool()>& done, double seconds) { return run.VwaitUntil (done, seconds, 50, readReports); };
        // The answering units once the first-line service runs.
        if (! waitUntil ([&] { return servicePort > 0; }, waitSeconds)
            || ! benchStartAndWait (peers, { self, VBenchApplication::peersArgument, "answering", std::to_string (servicePort),
                                             std::to_string (answering), std::to_string (controlPort), std::to_string (updatePort),
                                             std::to_string (runSeconds + quitWait + 3 * (int) waitSeconds) },
                                    root.getChildFile ("peers-stderr.txt"), VBenchApplication::peersReadyWord))
        {
            state.SkipWithError ("the application's service or the answering units did not start");
            break;
        }
        const bool shown = waitUntil ([&] { return completeMs > 0; }, waitSeconds);
        const bool held = waitUntil ([&] { return heldMs > 0; }, waitSeconds);
        const double shownS = shown ? (completeMs - run.startMs) / 1000.0 : -1, heldS = held ? (heldMs - run.startMs) / 1000.0 : -1;
        // The figures of the last 60 s (of the whole run after the hold when shorter).
        const double heldFrom = run.VsecondsSinceStart();
        waitUntil ([&] { return run.VsecondsSinceStart() >= heldFrom + runSeconds + 0.5; }, runSeconds + 2);
        const double windowFrom = std::max (heldFrom, run.VsecondsSinceStart() - 60.5);
        const double windowSeconds = run.VsecondsSinceStart() - windowFrom;
        double percent = -1, resident = -1;
        benchShareSince (run.samples, windowFrom, percent, resident);
        // An application that ended by itself: how, and the end of what it wrote.
        const bool endedEarly = run.application.VhasEnded();
        if (endedEarly)
            say ("the application ended by itself (" + run.application.VdescribeEnd() + ") "
                 + juce::String (run.VsecondsSinceStart(), 1).toStdString() + " s after the start; its last errors:\n"
                 + BenchApplicationRun::VlastErrors (root));
        const double quitMs = run.Vquit (quitWait);
        const int watchdogRestarts = run.watchdogRestarts;
        peers.Vsignal (SIGTERM);
        peers.VwaitForEnd (10);
        for (const auto& line : peers.VreadLines())
            std::printf ("%s\n", line.c_str());
        peers.Vkill();

        state.counters["devices"] = answering + silent;
        state.counters["answering"] = answering;
        state.counters["shown_s"] = shownS;
        state.counters["held_s"] = heldS;
        state.counters["window_s"] = windowSeconds;
        state.counters["cpu_percent"] = percent;
        state.counters["rss_mb"] = resident;
        state.counters["quit_ms"] = quitMs;
        state.counters["watchdog_restarts"] = watchdogRestarts;
        say (std::to_string (listed) + " tiles listed; every tile " + juce::String (shownS, 1).toStdString() + " s after the start, the "
             + std::to_string (answering) + " answering units held " + juce::String (heldS, 1).toStdString() + " s after the start; "
             + juce::String (percent, 1).toStdString() + " % of a core over the last " + std::to_string (std::lround (windowSeconds)) + " s of "
             + std::to_string (runSeconds) + " s after the hold, "
             + juce::String (resident, 1).toStdString() + " MB; " + std::to_string (watchdogRestarts) + " watchdog lines; quit "
             + (quitMs >= 0 ? std::to_string (std::lround (quitMs)) + " ms after SIGTERM" : "failed, killed"));
        if (endedEarly)
            state.SkipWithError (("the application ended by itself: " + run.application.VdescribeEnd()).c_str());
        else if (! shown)
            state.SkipWithError ("not every tile showed");
        else if (! held)
            state.SkipWithError ("not every answering unit was held");
    }
}

/** What one run of the site road measured. */
struct VBenchSiteRun
{
    bool loaded = false;
    std::string failure;
    double goOnlineS = -1;     ///< from the online button to every unit in step with its values read
    double compileS = -1;      ///< from the online button to the go-online dialog (the compile)
    double loadS = -1;         ///< from the dialog passed to every unit in step
    double silenceS = -1;      ///< the message thread's longest silence from the button on
    double silenceEndS = -1;   ///< ... its end, from the button
    double cpuPercent = -1, residentMB = -1;            ///< during the road
    double afterCpuPercent = -1, afterResidentMB = -1;  ///< over the `afterSeconds` after it
    int watchdogRestarts = 0, synced = 0, unitLoads = -1;
    double quitMs = -1;
};

/** The application over `units` site units: held, the project made and taken online,
    watched until every unit is in step, then `afterSeconds` more, then the quit. */
VBenchSiteRun benchRunSite (const std::string& self, int units, int afterSeconds, int quitWait)
{
    using VBenchApplication::VmonotonicMs;
    VBenchSiteRun run;
    constexpr double waitSeconds = 180;
    const VBenchScratchFolder scratch;
    const auto& root = scratch.folder;
    const int controlPort = benchFreeTcpPort();
    VBenchApplication::ApplicationOptions options;
    options.siteUnits = units;
    BenchApplicationRun app;
    VBenchChild site;
    if (! app.Vstart (self, root, controlPort, options))
    {
        run.failure = "the application did not start";
        return run;
    }
    int servicePort = 0;
    bool quitting = false;
    double askedMs = 0, dialogMs = 0, passedMs = 0, loadedMs = 0;
    const auto readReports = [&]
    {
        app.VreadLines ([&] (const std::string& line, const juce::StringArray& words)
        {
            if (words.size() < 3 || words[0] != VBenchApplication::reportPrefix)
                return;
            if (words[1] != "site")
            {
                servicePort = words[2].getIntValue();
                return;
            }
            // What the quit does (the project closed) is not the road's.
            if (quitting)
                return;
            if (words[2] == "state")
            {
                run.synced = (int) benchAppWordValue (words, "synced");
                run.silenceS = benchAppWordValue (words, "silence") / 1000.0;
                run.silenceEndS = benchAppWordValue (words, "silenceend") / 1000.0;
                return;
            }
            if (words[2] == "asked")
            {
                askedMs = words[3].getDoubleValue();
                dialogMs = benchAppWordValue (words, "dialog");
                passedMs = benchAppWordValue (words, "passed");
            }
            else if (words[2] == "loaded")
                loadedMs = words[3].getDoubleValue();
            else if (words[2] == "failed" && run.failure.empty())
                run.failure = line.substr (line.find ("failed"));
        });
        for (const auto& line : site.VreadLines())
        {
            std::printf ("%s\n", line.c_str());
            if (line.rfind ("site units: loads ", 0) == 0)
                run.unitLoads = std::atoi (line.c_str() + 18);
        }
        // Finely while the road runs (it takes a fraction of a second), then 5 a second.
        app.Vsample (loadedMs > 0 || ! run.failure.empty() ? 200 : 20);
    };
    const auto waitUntil = [&] (const std::function<bool()>& done, double seconds) { return app.VwaitUntil (done, seconds, 20, readReports); };
    if (! waitUntil ([&] { return servicePort > 0; }, waitSeconds)
        || ! benchStartAndWait (site, { self, VBenchApplication::siteArgument, std::to_string (units), std::to_string (servicePort),
                                        std::to_string (controlPort), std::to_string (afterSeconds + quitWait + 3 * (int) waitSeconds) },
                                root.getChildFile ("site-stderr.txt"), VBenchApplication::peersReadyWord))
    {
        run.failure = "the application's service or the site units did not start";
        return run;
    }
    waitUntil ([&] { return loadedMs > 0 || ! run.failure.empty(); }, 2 * waitSeconds);
    run.loaded = loadedMs > 0 && run.failure.empty();
    if (! run.loaded && run.failure.empty())
        run.failure = askedMs > 0 ? "not every unit came online in step (" + std::to_string (run.synced) + " of " + std::to_string (units) + ")"
                                  : "the project never went online";
    if (askedMs > 0)
    {
        run.compileS = (dialogMs - askedMs) / 1000.0;
        if (run.loaded)
        {
            run.goOnlineS = (loadedMs - askedMs) / 1000.0;
            run.loadS = (loadedMs - passedMs) / 1000.0;
        }
        // During the road: from the sample before the button to the first after the end.
        std::vector<VBenchSample> during;
        const double askedS = (askedMs - app.startMs) / 1000.0, endS = ((loadedMs > 0 ? loadedMs : VmonotonicMs()) - app.startMs) / 1000.0;
        const auto& samples = app.samples;
        for (size_t i = 0; i < samples.size(); ++i)
            if ((i + 1 < samples.size() && samples[i + 1].seconds >= askedS) && (i == 0 || samples[i - 1].seconds <= endS))
                during.push_back (samples[i]);
        if (during.size() >= 2)
        {
            run.cpuPercent = (during.back().cpuSeconds - during.front().cpuSeconds) / (during.back().seconds - during.front().seconds) * 100.0;
            for (const auto& sample : during)
                run.residentMB = std::max (run.residentMB, sample.residentMB);
        }
    }
    if (run.loaded)
    {
        const double fromS = app.VsecondsSinceStart();
        waitUntil ([&] { return app.VsecondsSinceStart() >= fromS + afterSeconds + 0.3; }, afterSeconds + 2);
        benchShareSince (app.samples, fromS, run.afterCpuPercent, run.afterResidentMB);
    }
    readReports();
    if (app.application.VhasEnded())
    {
        if (run.failure.empty() || run.loaded)
            run.failure = "the application ended by itself (" + app.application.VdescribeEnd() + ")";
        run.loaded = false;
        std::printf ("application site: the application ended by itself (%s); its last errors:\n%s\n",
                     app.application.VdescribeEnd().c_str(), BenchApplicationRun::VlastErrors (root).c_str());
    }
    quitting = true;
    run.quitMs = app.Vquit (quitWait);
    site.Vsignal (SIGTERM);
    site.VwaitForEnd (10);
    readReports();
    site.Vkill();
    run.watchdogRestarts = app.watchdogRestarts;
    return run;
}

/** A site goes online: the application holding `units` first-line DSP units (one run
    with one unit first), a project of as many processors of a small design each mapped
    to them, taken online from its panel. The time from the online button to every
    unit in step with its values read, against one unit alone; the processor share and
    resident memory during it and over the 60 s after (PELORA_BENCH_APP_SECONDS); the
    message thread's longest silence and watchdog lines; the quit. */
void BM_ApplicationSiteOnline (benchmark::State& state)
{
    if (std::getenv ("DISPLAY") == nullptr)
        return state.SkipWithError ("no display (run under xvfb-run)");
    const int units = (int) state.range (0);
    const int afterSeconds = benchFromEnvironment ("PELORA_BENCH_APP_SECONDS", 60);
    const int quitWait = benchFromEnvironment ("PELORA_BENCH_APP_QUIT_WAIT", 30);
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
    const auto say = [units] (const std::string& text)
    { std::printf ("application site of %d units: %s\n", units, text.c_str()); std::fflush (stdout); };
    const auto describe = [] (const VBenchSiteRun& r)
    {
        return "online " + juce::String (r.goOnlineS, 2).toStdString() + " s after the button (the compile " + juce::String (r.compileS, 2).toStdString()
               + " s, the load " + juce::String (r.loadS, 2).toStdString() + " s), " + std::to_string (r.synced) + " units in step, "
               + juce::String (r.cpuPercent, 1).toStdString() + " % of a core and " + juce::String (r.residentMB, 1).toStdString()
               + " MB during it, " + juce::String (r.afterCpuPercent, 1).toStdString() + " % and " + juce::String (r.afterResidentMB, 1).toStdString()
               + " MB after it; the message thread's longest silence " + juce::String (r.silenceS, 2).toStdString() + " s (ending "
               + juce::String (r.silenceEndS, 2).toStdString() + " s after the button, the load " + juce::String (r.goOnlineS, 2).toStdString() + " s), "
               + std::to_string (r.watchdogRestarts) + " watchdog lines; quit "
               + (r.quitMs >= 0 ? std::to_string (std::lround (r.quitMs)) + " ms" : "failed") + "; units that took a netlist "
               + std::to_string (r.unitLoads) + (r.failure.empty() ? "" : "; FAILED: " + r.failure);
    };

    for (auto _ : state)
    {
        // One unit alone first (a short wait after it: its figure is the road's time).
        const auto one = benchRunSite (self, 1, 5, quitWait);
        say ("one unit alone: " + describe (one));
        const auto site = benchRunSite (self, units, afterSeconds, quitWait);
        say (describe (site));
        state.counters["units"] = units;
        state.counters["one_s"] = one.goOnlineS;
        state.counters["one_load_s"] = one.loadS;
        state.counters["online_s"] = site.goOnlineS;
        state.counters["compile_s"] = site.compileS;
        state.counters["load_s"] = site.loadS;
        state.counters["synced"] = site.synced;
        state.counters["cpu_percent"] = site.cpuPercent;
        state.counters["rss_mb"] = site.residentMB;
        state.counters["after_cpu_percent"] = site.afterCpuPercent;
        state.counters["after_rss_mb"] = site.afterResidentMB;
        state.counters["after_s"] = afterSeconds;
        state.counters["silence_s"] = std::max (site.silenceS, one.silenceS);
        state.counters["watchdog_restarts"] = site.watchdogRestarts + one.watchdogRestarts;
        state.counters["quit_ms"] = site.quitMs;
        if (! one.loaded)
            state.SkipWithError (("one unit alone did not come online: " + one.failure).c_str());
        else if (! site.loaded)
            state.SkipWithError (("not every unit came online: " + site.failure).c_str());
    }
}

BENCHMARK (BM_ApplicationSilent)->Unit (benchmark::kSecond)->UseRealTime()->Iterations (1);
BENCHMARK (BM_ApplicationHostile)->Unit (benchmark::kSecond)->UseRealTime()->Iterations (1);
BENCHMARK (BM_ApplicationAnswering)->Arg (1000)->Arg (2000)->Unit (benchmark::kSecond)->UseRealTime()->Iterations (1);
BENCHMARK (BM_ApplicationRealUnitRecords)->Unit (benchmark::kSecond)->UseRealTime()->Iterations (1);
BENCHMARK (BM_ApplicationRealUnitAdapters)->Unit (benchmark::kSecond)->UseRealTime()->Iterations (1);
BENCHMARK (BM_ApplicationRealUnitHanging)->Unit (benchmark::kSecond)->UseRealTime()->Iterations (1);
BENCHMARK (BM_ApplicationRealUnitMute)->Unit (benchmark::kSecond)->UseRealTime()->Iterations (1);
BENCHMARK (BM_ApplicationRealUnitSilent)->Unit (benchmark::kSecond)->UseRealTime()->Iterations (1);
BENCHMARK (BM_ApplicationRealUnitDrip)->Args ({ 300, 1 })->Args ({ 1000, 1 })->Args ({ 256, 256 })->Args ({ 2000, 0 })->Args ({ 5000, 0 })->Unit (benchmark::kSecond)->UseRealTime()->Iterations (1);
BENCHMARK (BM_ApplicationRealUnitImpostor)->Unit (benchmark::kSecond)->UseRealTime()->Iterations (1);
BENCHMARK (BM_ApplicationRealUnitTotal)->Unit (benchmark::kSecond)->UseRealTime()->Iterations (1);
BENCHMARK (BM_ApplicationRealUnitAnsweringHosts)->Unit (benchmark::kSecond)->UseRealTime()->Iterations (1);
BENCHMARK (BM_ApplicationRealUnitOpeners)->Unit (benchmark::kSecond)->UseRealTime()->Iterations (1);
BENCHMARK (BM_ApplicationAnsweringSecondLine)->Unit (benchmark::kSecond)->UseRealTime()->Iterations (1);
BENCHMARK (BM_ApplicationRemembered)->Unit (benchmark::kSecond)->UseRealTime()->Iterations (1);
BENCHMARK (BM_ApplicationRememberedAnswering)->Unit (benchmark::kSecond)->UseRealTime()->Iterations (1);
BENCHMARK (BM_ApplicationSiteOnline)->Arg (16)->Arg (64)->Unit (benchmark::kSecond)->UseRealTime()->Iterations (1);
BENCHMARK (BM_ApplicationHeldUnitBurst)->Unit (benchmark::kSecond)->UseRealTime()->Iterations (1);
} // namespace
