// The local ConMon server's owner check while the machine holds many other UDP sockets
// and Connects it must refuse arrive: this user's keepalive round trip and the
// keepalives answered a second, beside the same with no other socket. The other
// sockets live in a child process; the owner policy counts every sender but the bench's
// own client as another user's, so that the refusals take the road another user's
// Connects take (the kernel's look-ups are real).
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
#include <netinet/in.h>
#include <poll.h>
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
} // namespace

int VBenchLocalServices::VrunUdpHolders (int sockets, int serverPort, int connectsPerSecond, int seconds)
{
    prctl (PR_SET_PDEATHSIG, SIGTERM);
    rlimit files {};
    if (getrlimit (RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < (rlim_t) sockets + 64)
    {
        files.rlim_cur = files.rlim_max == RLIM_INFINITY ? (rlim_t) sockets + 64 : std::min ((rlim_t) sockets + 64, files.rlim_max);
        setrlimit (RLIMIT_NOFILE, &files);
    }
    std::vector<int> fds;
    for (int i = 0; i < sockets; ++i)
    {
        const int fd = ::socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in local {};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        if (fd < 0 || ::bind (fd, reinterpret_cast<const sockaddr*> (&local), sizeof (local)) != 0)
        {
            std::printf ("failed after %d sockets\n", i);
            std::fflush (stdout);
            return 1;
        }
        fds.push_back (fd);
    }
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
