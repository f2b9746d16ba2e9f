// The local ConMon server's owner check while the machine holds many other UDP sockets
// and Connects it must refuse arrive: this user's keepalive round trip and the
// keepalives answered a second, beside the same with no other socket; and the same
// server under a flood of refused Connects sent as fast as one process can, from 16
// and from 256 sockets, with this user's Connect time. The other sockets live in a
// child process; the owner policy counts every sender but the bench's own clients as
// another user's, so that the refusals take the road another user's Connects take (the
// kernel's look-ups are real).
#include "bench/VBenchLocalServices.h"

#include "dante/services/VConMonLocalServer.h"
#include "dante/services/VDanteInterfaceChoice.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <sstream>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int benchMeasureSeconds = 10;

/** A ConMon local request as a client sends it: little-endian version, length,
    sequence, opcode; status 0 (a request); zeros after the header. */
std::vector<uint8_t> benchConMonRequest (uint16_t opcode, uint16_t sequence, size_t size)
{
    std::vector<uint8_t> m (size, 0);
    const uint16_t words[4] = { 0x1503, (uint16_t) size, sequence, opcode };
    for (int i = 0; i < 4; ++i)
    {
        m[(size_t) i * 2] = (uint8_t) words[i];
        m[(size_t) i * 2 + 1] = (uint8_t) (words[i] >> 8);
    }
    return m;
}

uint16_t benchLe16 (const uint8_t* at) { return (uint16_t) (at[0] | (at[1] << 8)); }

/** The answer to the request with that sequence number within a second; its status,
    or -1. */
int benchAnswer (int fd, uint16_t sequence)
{
    for (;;)
    {
        pollfd wait { fd, POLLIN, 0 };
        if (::poll (&wait, 1, 1000) != 1)
            return -1;
        uint8_t answer[2048];
        const ssize_t got = ::recv (fd, answer, sizeof (answer), 0);
        if (got >= 10 && benchLe16 (answer + 4) == sequence)
            return benchLe16 (answer + 8);
    }
}

void BM_LocalServicesOwnerCheck (benchmark::State& state)
{
    const int otherSockets = (int) state.range (0);
    const int refusedPerSecond = (int) state.range (1);
    std::atomic<uint16_t> ownPort { 0 };
    VDanteInterfaceChoice choice;
    VConMonLocalServer::Options options;
    options.port = 0;
    options.deviceName = "bench";
    options.dnsDomain = "local";
    options.ownerLookup = [&ownPort] (const sockaddr_in& from, const sockaddr_in& to, VLocalSocketOwner::Reach reach) {
        auto owner = VLocalSocketOwner::VlookUp (from, to, reach);
        if (ntohs (from.sin_port) != ownPort.load())
        {
            owner.uid = ::geteuid() + 1;
            for (auto& socket : owner.sockets)
                socket.uid = owner.uid;
        }
        return owner;
    };
    VConMonLocalServer server (choice, options);
    if (! server.Vstart())
        return state.SkipWithError ("the server did not start");

    // This user's client: connected, never silent for long enough to be forgotten.
    const int client = ::socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    address.sin_port = htons (server.Vport());
    sockaddr_in own {};
    socklen_t length = sizeof (own);
    if (::connect (client, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0
        || ::getsockname (client, reinterpret_cast<sockaddr*> (&own), &length) != 0)
        return state.SkipWithError ("the client socket did not open");
    ownPort = ntohs (own.sin_port);
    uint16_t sequence = 1;
    const auto connect = benchConMonRequest (0x100, sequence, 44);
    ::send (client, connect.data(), connect.size(), MSG_NOSIGNAL);
    if (benchAnswer (client, sequence) != 1)
    {
        ::close (client);
        return state.SkipWithError ("the server did not take this user's Connect");
    }

    for (auto _ : state)
    {
        juce::ChildProcess holders;
        if (otherSockets > 0)
        {
            const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
            if (! holders.start (juce::StringArray { self, VBenchLocalServices::holdersArgument, juce::String (otherSockets),
                                                     juce::String (server.Vport()), juce::String (refusedPerSecond),
                                                     juce::String (benchMeasureSeconds + 2) },
                                 juce::ChildProcess::wantStdOut))
            {
                state.SkipWithError ("the other sockets' process did not start");
                break;
            }
            juce::String line;
            char c = 0;
            while (holders.readProcessOutput (&c, 1) == 1 && c != '\n')
                line += c;
            if (! line.startsWith ("ready"))
            {
                state.SkipWithError (("the other sockets did not open: " + line).toRawUTF8());
                break;
            }
            // The Connects have been arriving for a second when the measurement starts.
            std::this_thread::sleep_for (std::chrono::seconds (1));
        }

        // Keepalives one after the other, each waiting for its answer.
        std::vector<double> roundTripsMs;
        int unanswered = 0;
        const auto start = std::chrono::steady_clock::now();
        const auto end = start + std::chrono::seconds (benchMeasureSeconds);
        while (std::chrono::steady_clock::now() < end)
        {
            ++sequence;
            const auto keepalive = benchConMonRequest (0, sequence, 10);
            const auto sent = std::chrono::steady_clock::now();
            ::send (client, keepalive.data(), keepalive.size(), MSG_NOSIGNAL);
            if (benchAnswer (client, sequence) != 1)
            {
                ++unanswered;
                continue;
            }
            roundTripsMs.push_back (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - sent).count());
        }
        const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        std::sort (roundTripsMs.begin(), roundTripsMs.end());
        const auto at = [&roundTripsMs] (double share) {
            return roundTripsMs.empty() ? -1.0 : roundTripsMs[std::min (roundTripsMs.size() - 1, (size_t) (share * (double) roundTripsMs.size()))];
        };
        state.counters["p50_ms"] = at (0.5);
        state.counters["p99_ms"] = at (0.99);
        state.counters["max_ms"] = roundTripsMs.empty() ? -1.0 : roundTripsMs.back();
        state.counters["keepalives_per_s"] = (double) roundTripsMs.size() / seconds;
        state.counters["unanswered"] = unanswered;

        if (otherSockets > 0)
        {
            // "sent <n> refused <m>" once its time is up.
            const auto said = holders.readAllProcessOutput().trim();
            int sent = -1, refused = -1;
            std::sscanf (said.toRawUTF8(), "sent %d refused %d", &sent, &refused);
            const double holderSeconds = benchMeasureSeconds + 2;
            state.counters["connects_per_s"] = sent / holderSeconds;
            state.counters["refusals_seen_per_s"] = refused / holderSeconds;
        }
    }
    ::close (client);
    server.Vstop();
}

// The third case tells the other sockets' share (the walk of the port's sockets each
// keepalive of this user costs) from the refusals'.
BENCHMARK (BM_LocalServicesOwnerCheck)->Args ({ 0, 0 })->Args ({ 15000, 1000 })->Args ({ 15000, 0 })->Unit (benchmark::kSecond)->UseRealTime()->Iterations (1);

//==============================================================================
constexpr int benchFloodIdleSockets = 15000;
constexpr int benchFloodConnects = 5;
constexpr int benchConnectGiveUpMs = 6000;

/** The ports of the bench's own sockets; every other sender counts as another user's. */
struct BenchOwnPorts
{
    std::mutex lock;
    std::set<uint16_t> ports;

    void add (uint16_t port)
    {
        std::lock_guard<std::mutex> guard (lock);
        ports.insert (port);
    }

    bool has (uint16_t port)
    {
        std::lock_guard<std::mutex> guard (lock);
        return ports.count (port) != 0;
    }
};

/** A socket of this user connected to the server on loopback; its port goes to `own`. */
int benchOwnClient (uint16_t serverPort, BenchOwnPorts& own)
{
    const int fd = ::socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    address.sin_port = htons (serverPort);
    sockaddr_in bound {};
    socklen_t length = sizeof (bound);
    if (fd < 0 || ::connect (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0
        || ::getsockname (fd, reinterpret_cast<sockaddr*> (&bound), &length) != 0)
    {
        if (fd >= 0)
            ::close (fd);
        return -1;
    }
    own.add (ntohs (bound.sin_port));
    return fd;
}

/** The status of the answer to the request with that sequence number that comes within
    `milliseconds`; -1 when none does. */
int benchAnswerWithin (int fd, uint16_t sequence, int milliseconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
    for (;;)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (until - std::chrono::steady_clock::now()).count();
        pollfd wait { fd, POLLIN, 0 };
        if (left <= 0 || ::poll (&wait, 1, (int) left) != 1)
            return -1;
        uint8_t answer[2048];
        const ssize_t got = ::recv (fd, answer, sizeof (answer), 0);
        if (got >= 10 && benchLe16 (answer + 4) == sequence)
            return benchLe16 (answer + 8);
    }
}

/** This user's Connect from a new socket, sent as the library's client sends it (again
    every 2 s until answered): the milliseconds until it was taken, or -1 when it was not
    within `benchConnectGiveUpMs`. */
double benchConnectMs (uint16_t serverPort, BenchOwnPorts& own, uint16_t sequence)
{
    const int fd = benchOwnClient (serverPort, own);
    if (fd < 0)
        return -1.0;
    const auto connect = benchConMonRequest (0x100, sequence, 44);
    const auto start = std::chrono::steady_clock::now();
    double taken = -1.0;
    for (int waited = 0; waited < benchConnectGiveUpMs && taken < 0; waited += 2000)
    {
        ::send (fd, connect.data(), connect.size(), MSG_NOSIGNAL);
        if (benchAnswerWithin (fd, sequence, 2000) == 1)
            taken = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    }
    // A Disconnect gives the place back, so that the next one finds room.
    const auto disconnect = benchConMonRequest (0x101, (uint16_t) (sequence + 1), 10);
    ::send (fd, disconnect.data(), disconnect.size(), MSG_NOSIGNAL);
    benchAnswerWithin (fd, (uint16_t) (sequence + 1), 500);
    ::close (fd);
    return taken;
}

/** The datagrams the kernel dropped at the socket bound to 127.0.0.1:`port` (its receive
    buffer full), as /proc/net/udp lists them; -1 when it does not list the socket. */
long benchKernelDrops (uint16_t port)
{
    char wanted[32];
    std::snprintf (wanted, sizeof (wanted), "0100007F:%04X", (unsigned) port);
    std::ifstream table ("/proc/net/udp");
    std::string line;
    std::getline (table, line);
    while (std::getline (table, line))
    {
        std::istringstream fields (line);
        std::vector<std::string> f;
        for (std::string field; fields >> field;)
            f.push_back (field);
        if (f.size() >= 13 && f[1] == wanted)
            return std::atol (f.back().c_str());
    }
    return -1;
}

double benchProcessCpuSeconds()
{
    rusage usage {};
    ::getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_utime.tv_sec + (double) usage.ru_stime.tv_sec
           + ((double) usage.ru_utime.tv_usec + (double) usage.ru_stime.tv_usec) / 1e6;
}

double benchShare (std::vector<double> sorted, double share)
{
    std::sort (sorted.begin(), sorted.end());
    return sorted.empty() ? -1.0 : sorted[std::min (sorted.size() - 1, (size_t) (share * (double) sorted.size()))];
}

/** A flood of refused Connects sent as fast as one process can, from `state.range (0)`
    sockets, while the machine holds 15,000 other UDP sockets: this user's Connect time
    (a new socket each time), its connected client's keepalive round trips, the refusals
    the flood reads back, the datagrams the kernel dropped at the server's socket and the
    benchmark process's processor time for each datagram the server's socket took. */
void BM_LocalServicesRefusedFlood (benchmark::State& state)
{
    const int senders = (int) state.range (0);
    BenchOwnPorts own;
    VDanteInterfaceChoice choice;
    VConMonLocalServer::Options options;
    options.port = 0;
    options.deviceName = "bench";
    options.dnsDomain = "local";
    options.ownerLookup = [&own] (const sockaddr_in& from, const sockaddr_in& to, VLocalSocketOwner::Reach reach) {
        auto owner = VLocalSocketOwner::VlookUp (from, to, reach);
        if (! own.has (ntohs (from.sin_port)))
        {
            owner.uid = ::geteuid() + 1;
            for (auto& socket : owner.sockets)
                socket.uid = owner.uid;
        }
        return owner;
    };
    VConMonLocalServer server (choice, options);
    if (! server.Vstart())
        return state.SkipWithError ("the server did not start");
    const uint16_t port = server.Vport();

    const int client = benchOwnClient (port, own);
    uint16_t sequence = 1;
    const auto connect = benchConMonRequest (0x100, sequence, 44);
    ::send (client, connect.data(), connect.size(), MSG_NOSIGNAL);
    if (client < 0 || benchAnswerWithin (client, sequence, 2000) != 1)
    {
        if (client >= 0)
            ::close (client);
        return state.SkipWithError ("the server did not take this user's Connect");
    }

    for (auto _ : state)
    {
        juce::ChildProcess flood;
        const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
        if (! flood.start (juce::StringArray { self, VBenchLocalServices::floodArgument, juce::String (benchFloodIdleSockets),
                                               juce::String (senders), juce::String (port) },
                           juce::ChildProcess::wantStdOut))
        {
            state.SkipWithError ("the flood's process did not start");
            break;
        }
        juce::String line;
        char c = 0;
        while (flood.readProcessOutput (&c, 1) == 1 && c != '\n')
            line += c;
        if (! line.startsWith ("ready"))
        {
            state.SkipWithError (("the flood's sockets did not open: " + line).toRawUTF8());
            break;
        }
        const pid_t floodPid = (pid_t) line.fromFirstOccurrenceOf (" ", false, false).getIntValue();
        // The flood has run for a second when the measurement starts.
        std::this_thread::sleep_for (std::chrono::seconds (1));
        const long dropsBefore = benchKernelDrops (port);
        const double cpuBefore = benchProcessCpuSeconds();
        const auto start = std::chrono::steady_clock::now();

        std::vector<double> connectMs;
        int connectsLost = 0;
        for (int i = 0; i < benchFloodConnects; ++i)
        {
            sequence = (uint16_t) (sequence + 2);
            const double ms = benchConnectMs (port, own, sequence);
            if (ms < 0)
                ++connectsLost;
            else
                connectMs.push_back (ms);
        }

        std::vector<double> roundTripsMs;
        int unanswered = 0;
        const auto keepalivesStart = std::chrono::steady_clock::now();
        const auto end = keepalivesStart + std::chrono::seconds (benchMeasureSeconds);
        while (std::chrono::steady_clock::now() < end)
        {
            ++sequence;
            const auto keepalive = benchConMonRequest (0, sequence, 10);
            const auto sent = std::chrono::steady_clock::now();
            ::send (client, keepalive.data(), keepalive.size(), MSG_NOSIGNAL);
            if (benchAnswer (client, sequence) != 1)
            {
                ++unanswered;
                continue;
            }
            roundTripsMs.push_back (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - sent).count());
        }
        const auto now = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double> (now - start).count();
        const double keepaliveSeconds = std::chrono::duration<double> (now - keepalivesStart).count();
        const double cpu = benchProcessCpuSeconds() - cpuBefore;
        const long dropsAfter = benchKernelDrops (port);

        ::kill (floodPid, SIGTERM);
        const auto said = flood.readAllProcessOutput().trim();
        long sent = -1, refused = -1;
        double floodSeconds = 0;
        std::sscanf (said.toRawUTF8(), "sent %ld refused %ld seconds %lf", &sent, &refused, &floodSeconds);
        const double sentPerSecond = floodSeconds > 0 ? (double) sent / floodSeconds : -1.0;
        const double dropsPerSecond = dropsBefore >= 0 && dropsAfter >= 0 ? (double) (dropsAfter - dropsBefore) / seconds : -1.0;
        const double takenPerSecond = sentPerSecond - std::max (0.0, dropsPerSecond);

        state.counters["connect_p50_ms"] = benchShare (connectMs, 0.5);
        state.counters["connect_max_ms"] = connectMs.empty() ? -1.0 : *std::max_element (connectMs.begin(), connectMs.end());
        state.counters["connects_lost"] = connectsLost;
        state.counters["connects_tried"] = benchFloodConnects;
        state.counters["connect_give_up_s"] = benchConnectGiveUpMs / 1000.0;
        state.counters["p50_ms"] = benchShare (roundTripsMs, 0.5);
        state.counters["p99_ms"] = benchShare (roundTripsMs, 0.99);
        state.counters["max_ms"] = roundTripsMs.empty() ? -1.0 : *std::max_element (roundTripsMs.begin(), roundTripsMs.end());
        state.counters["keepalives_per_s"] = (double) roundTripsMs.size() / keepaliveSeconds;
        state.counters["unanswered"] = unanswered;
        state.counters["connects_per_s"] = sentPerSecond;
        state.counters["refusals_seen_per_s"] = floodSeconds > 0 ? (double) refused / floodSeconds : -1.0;
        state.counters["kernel_drops_per_s"] = dropsPerSecond;
        state.counters["cpu_share"] = cpu / seconds;
        state.counters["cpu_us_per_datagram"] = takenPerSecond > 0 ? cpu / seconds / takenPerSecond * 1e6 : -1.0;
    }
    ::close (client);
    server.Vstop();
}

BENCHMARK (BM_LocalServicesRefusedFlood)->Arg (16)->Arg (256)->Unit (benchmark::kSecond)->UseRealTime()->Iterations (1);
} // namespace

namespace
{
volatile std::sig_atomic_t benchFloodStop = 0;

/** `count` non-blocking UDP sockets bound on 127.0.0.1, appended to `fds`; false when
    one does not open. */
bool benchOpenSockets (int count, std::vector<int>& fds)
{
    for (int i = 0; i < count; ++i)
    {
        const int fd = ::socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in local {};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        if (fd < 0 || ::bind (fd, reinterpret_cast<const sockaddr*> (&local), sizeof (local)) != 0)
        {
            std::printf ("failed after %d sockets\n", i);
            std::fflush (stdout);
            return false;
        }
        fds.push_back (fd);
    }
    return true;
}

void benchRaiseFileLimit (int sockets)
{
    rlimit files {};
    if (getrlimit (RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < (rlim_t) sockets + 64)
    {
        files.rlim_cur = files.rlim_max == RLIM_INFINITY ? (rlim_t) sockets + 64 : std::min ((rlim_t) sockets + 64, files.rlim_max);
        setrlimit (RLIMIT_NOFILE, &files);
    }
}
} // namespace

int VBenchLocalServices::VrunUdpHolders (int sockets, int serverPort, int connectsPerSecond, int seconds)
{
    prctl (PR_SET_PDEATHSIG, SIGTERM);
    benchRaiseFileLimit (sockets);
    std::vector<int> fds;
    if (! benchOpenSockets (sockets, fds))
        return 1;
    std::printf ("ready %d\n", sockets);
    std::fflush (stdout);

    sockaddr_in server {};
    server.sin_family = AF_INET;
    server.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    server.sin_port = htons ((uint16_t) serverPort);
    const auto connect = benchConMonRequest (0x100, 7, 44);
    long sent = 0, refused = 0;
    const long intervalNs = connectsPerSecond > 0 ? 1000000000L / connectsPerSecond : 1000000000L;
    timespec next {};
    clock_gettime (CLOCK_MONOTONIC, &next);
    const long total = (long) connectsPerSecond * seconds;
    if (total == 0)
        std::this_thread::sleep_for (std::chrono::seconds (seconds));
    for (long i = 0; i < total; ++i)
    {
        next.tv_nsec += intervalNs;
        while (next.tv_nsec >= 1000000000L)
        {
            next.tv_nsec -= 1000000000L;
            ++next.tv_sec;
        }
        clock_nanosleep (CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        const int fd = fds[(size_t) (i % (long) fds.size())];
        if (::sendto (fd, connect.data(), connect.size(), MSG_DONTWAIT, reinterpret_cast<const sockaddr*> (&server),
                      sizeof (server)) == (ssize_t) connect.size())
            ++sent;
        // The answer to a Connect sent a little earlier, from a socket that sent once.
        if (i >= 50)
        {
            uint8_t answer[2048];
            const ssize_t got = ::recv (fds[(size_t) ((i - 50) % (long) fds.size())], answer, sizeof (answer), MSG_DONTWAIT);
            if (got >= 10 && benchLe16 (answer + 8) == 11)
                ++refused;
        }
    }
    std::printf ("sent %ld refused %ld\n", sent, refused);
    std::fflush (stdout);
    for (const int fd : fds)
        ::close (fd);
    return 0;
}

int VBenchLocalServices::VrunUdpFlood (int idleSockets, int senders, int serverPort)
{
    prctl (PR_SET_PDEATHSIG, SIGTERM);
    std::signal (SIGTERM, [] (int) { benchFloodStop = 1; });
    benchRaiseFileLimit (idleSockets + senders);
    std::vector<int> idle, fds;
    if (senders <= 0 || ! benchOpenSockets (idleSockets, idle) || ! benchOpenSockets (senders, fds))
        return 1;
    std::printf ("ready %d\n", (int) ::getpid());
    std::fflush (stdout);

    sockaddr_in server {};
    server.sin_family = AF_INET;
    server.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    server.sin_port = htons ((uint16_t) serverPort);
    const auto connect = benchConMonRequest (0x100, 7, 44);
    long sent = 0, refused = 0;
    const auto start = std::chrono::steady_clock::now();
    const auto limit = start + std::chrono::minutes (2);
    for (long i = 0; benchFloodStop == 0; ++i)
    {
        const int fd = fds[(size_t) (i % (long) fds.size())];
        if (::sendto (fd, connect.data(), connect.size(), MSG_DONTWAIT, reinterpret_cast<const sockaddr*> (&server),
                      sizeof (server)) == (ssize_t) connect.size())
            ++sent;
        if (i % 16 != 0)
            continue;
        // Now and then one sender's answers, all that wait.
        const int reader = fds[(size_t) ((i / 16) % (long) fds.size())];
        uint8_t answer[2048];
        for (ssize_t got; (got = ::recv (reader, answer, sizeof (answer), MSG_DONTWAIT)) >= 0;)
            if (got >= 10 && benchLe16 (answer + 8) == 11)
                ++refused;
        if (i % 4096 == 0 && std::chrono::steady_clock::now() > limit)
            break;
    }
    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    std::printf ("sent %ld refused %ld seconds %.3f\n", sent, refused, seconds);
    std::fflush (stdout);
    for (const auto* list : { &idle, &fds })
        for (const int fd : *list)
            ::close (fd);
    return 0;
}
