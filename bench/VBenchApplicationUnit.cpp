// The real unit of the application cases, in a child process of its own so that the
// flood's sender never holds up its answers: a first-line unit (the tests' simulated
// device, answering and keeping its connections), a second-line DSP unit (heartbeats,
// its record when the application asks, the tests' simulated DSP device on TCP) or a
// serial adapter (its announcement, and again at every discovery). It binds its sockets
// first and waits, so that the application can be started pointed at them; a line
// "start <port>" on its standard input sets it going. A first-line unit is switched off
// by "off" (its sockets closed, its connections gone, no heartbeat) and on again by
// "on" (its control port bound again), as a reboot does, or by "on <address>" at
// another address, as a unit given a new one while it was off; "off" prints when it was
// switched off and its last heartbeat.
#include "bench/VBenchApplication.h"
#include "bench/VBenchApplicationFrames.h"

#include "peers/VSimulatedBorelineDSPDevice.h"
#include "peers/VSimulatedMarwenDevice.h"

#include <algorithm>
#include <cctype>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
std::atomic<bool> unitStopRequested { false };

extern "C" void unitStopHandler (int)
{
    unitStopRequested.store (true);
}

/** A UDP socket bound to a free port of the address, non-blocking; -1 when it could not be made. */
int unitDatagramSocket (const std::string& address, int& port)
{
    const int fd = ::socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in local {};
    local.sin_family = AF_INET;
    socklen_t size = sizeof (local);
    if (fd < 0 || inet_pton (AF_INET, address.c_str(), &local.sin_addr) != 1
        || ::bind (fd, reinterpret_cast<const sockaddr*> (&local), sizeof (local)) != 0
        || ::getsockname (fd, reinterpret_cast<sockaddr*> (&local), &size) != 0)
    {
        if (fd >= 0)
            ::close (fd);
        return -1;
    }
    port = ntohs (local.sin_port);
    return fd;
}

bool unitSendTo (int fd, int port, const void* bytes, size_t size)
{
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons ((uint16_t) port);
    inet_pton (AF_INET, "127.0.0.1", &to.sin_addr);
    return ::sendto (fd, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT, reinterpret_cast<const sockaddr*> (&to), sizeof (to))
           == (ssize_t) size;
}

/** The 48-bit ID as a MAC text, "02-7E-...". */
std::string unitMacText (uint64_t id)
{
    char text[24];
    std::snprintf (text, sizeof (text), "%02X-%02X-%02X-%02X-%02X-%02X", (unsigned) (id >> 40) & 0xFF,
                   (unsigned) (id >> 32) & 0xFF, (unsigned) (id >> 24) & 0xFF, (unsigned) (id >> 16) & 0xFF,
                   (unsigned) (id >> 8) & 0xFF, (unsigned) id & 0xFF);
    return text;
}

/** A first-line unit's serial number of its own, from its name: "Real unit" answers
    "REAL0001", "Impostor" "IMPO0001", as a unit of another make would. */
std::string unitSerialNumber (const std::string& name)
{
    std::string serial;
    for (const char c : name)
        if (std::isalpha ((unsigned char) c) && serial.size() < 4)
            serial += (char) std::toupper ((unsigned char) c);
    return serial + "0001";
}

/** The lines the bench writes on standard input, read without waiting. */
struct UnitInput
{
    std::string pending;
    bool ended = false;

    /** The whole lines that came; `ended` once the bench closed its end. */
    std::vector<std::string> read()
    {
        char buffer[256];
        for (ssize_t got; ! ended;)
        {
            got = ::read (0, buffer, sizeof (buffer));
            if (got > 0)
                pending.append (buffer, (size_t) got);
            else if (got == 0)
                ended = true;
            else if (errno != EINTR)
                break;
        }
        std::vector<std::string> lines;
        for (auto end = pending.find ('\n'); end != std::string::npos; end = pending.find ('\n'))
        {
            lines.push_back (pending.substr (0, end));
            pending.erase (0, end + 1);
        }
        return lines;
    }
};

/** Waits for "start <port>" on standard input; 0 when it never came (the bench ended). */
int unitWaitForStart (UnitInput& input)
{
    while (! unitStopRequested.load() && ! input.ended)
    {
        pollfd wait { 0, POLLIN, 0 };
        ::poll (&wait, 1, 100);
        for (const auto& line : input.read())
            if (line.rfind ("start ", 0) == 0)
                return std::atoi (line.c_str() + 6);
    }
    return 0;
}
} // namespace

int VBenchApplication::VrunUnit (const std::string& family, const std::string& address, uint64_t deviceID,
                                 int controlPort, int lifetimeSeconds, const std::string& name)
{
    prctl (PR_SET_PDEATHSIG, SIGTERM);
    struct sigaction action {};
    action.sa_handler = unitStopHandler;
    sigemptyset (&action.sa_mask);
    ::sigaction (SIGTERM, &action, nullptr);   // no SA_RESTART: a wait ends at once

    const bool first = family == "first", second = family == "second", serial = family == "serial";
    if (! (first || second || serial) || deviceID == 0 || controlPort <= 0 || lifetimeSeconds <= 0)
    {
        std::printf ("application unit: bad arguments\n");
        return 2;
    }
    const int lifetimeMs = lifetimeSeconds * 1000;

    // Its sockets, bound before the application starts.
    int datagramPort = 0, requestPort = 0;
    int datagrams = -1;
    std::unique_ptr<VSimulatedMarwenDevice> firstLine;
    std::unique_ptr<VSimulatedBorelineDSPDevice> dsp;
    // The first-line unit, made again when it is switched on (at `at`).
    const auto openFirstLine = [&] (const std::string& at)
    {
        firstLine = std::make_unique<VSimulatedMarwenDevice> (at, lifetimeMs);
        VSimulatedMarwenDevice::Identity identity;
        identity.mac = unitMacText (deviceID);
        identity.ip = at;
        identity.name = name;
        identity.serial = unitSerialNumber (name);
        identity.model = "MDSP-816";
        identity.controlPort = controlPort;
        firstLine->VsetIdentity (identity);
        firstLine->VsetRecordedMessageLimit (64);
        if (firstLine->Vlisten (controlPort) && firstLine->VlistenUpdates() && firstLine->VopenUdp())
            return true;
        std::printf ("application unit: the first-line unit could not open its sockets on %s\n", at.c_str());
        firstLine.reset();
        return false;
    };
    if (first)
    {
        if (! openFirstLine (address))
            return 1;
        datagramPort = firstLine->VgetUdpPort();
        requestPort = firstLine->VgetPort();
    }
    else
    {
        datagrams = unitDatagramSocket (address, datagramPort);
        if (datagrams < 0)
        {
            std::printf ("application unit: no datagram socket on %s (%s)\n", address.c_str(), std::strerror (errno));
            return 1;
        }
        if (second)
        {
            // The unit's requests are served on 127.0.0.1, where the tests' DSP device
            // listens; its record names that address.
            dsp = std::make_unique<VSimulatedBorelineDSPDevice> (lifetimeMs);
            if (! dsp->Vlisten())
            {
                std::printf ("application unit: the second-line unit could not listen\n");
                return 1;
            }
            requestPort = dsp->VgetPort();
        }
    }
    std::printf ("%s, %s, udp %d tcp %d\n", unitReadyWord, family.c_str(), datagramPort, requestPort);
    std::fflush (stdout);

    ::fcntl (0, F_SETFL, O_NONBLOCK);
    UnitInput input;
    const int servicePort = unitWaitForStart (input);
    if (servicePort <= 0)
        return 0;

    // Announcing: the first line and the second line once a second; an adapter once,
    // then at each discovery.
    const double startMs = VmonotonicMs();
    double announcedMs = 0, askedMs = 0, nextBeatMs = startMs, nextProgressMs = startMs + 10000, lastBeatMs = 0;
    long long announcements = 0, requests = 0, discoveries = 0;
    const auto heartbeat = VBorelineTestFrames::unitHeartbeatFrame (deviceID);
    const auto record = VBenchApplicationFrames::secondLineRecord (deviceID, "Real unit", "127.0.0.1");
    const auto announcement = VBenchApplicationFrames::adapterAnnouncement (deviceID, address);
    if (first)
        firstLine->VsetServicePort (servicePort);
    // What came before the start was meant for no unit yet.
    if (datagrams >= 0)
    {
        uint8_t stale[2048];
        while (::recv (datagrams, stale, sizeof (stale), MSG_DONTWAIT) > 0) {}
    }
    const auto note = [] (const char* what, double ms)
    {
        std::printf ("application unit: %s %.0f\n", what, ms);
        std::fflush (stdout);
    };
    const auto firstLineState = [&]
    {
        if (firstLine == nullptr)
            return std::string ("off");
        return "accepted " + std::to_string (firstLine->VgetAcceptedCount()) + " open "
               + std::to_string (firstLine->VgetOpenConnectionCount()) + " requests "
               + std::to_string (firstLine->VcountReceived ("DevInfo")) + " keepalives "
               + std::to_string (firstLine->VcountReceived ("KeepAlive"));
    };
    const auto progress = [&] (const char* when)
    {
        std::string state;
        if (first)
            state = firstLineState();
        else if (second)
            state = "broadcast requests " + std::to_string (requests) + " tcp requests " + std::to_string (dsp->VgetTCP().VgetRequests().size());
        else
            state = "discoveries " + std::to_string (discoveries);
        std::printf ("application unit: %s %.0f announcements %lld %s\n", when, VmonotonicMs(), announcements, state.c_str());
        std::fflush (stdout);
    };

    if (serial)
    {
        if (unitSendTo (datagrams, servicePort, announcement.data(), announcement.size()))
            ++announcements;
        note ("announced", announcedMs = VmonotonicMs());
    }
    // "connected": the first keep-alive on a control connection since the unit was
    // (switched) on, which only a device the application holds is sent.
    bool connectedNoted = false;
    while (! unitStopRequested.load() && VmonotonicMs() - startMs < lifetimeMs)
    {
        const double now = VmonotonicMs();
        if (first && firstLine == nullptr)
            nextBeatMs = now + 1000;
        else if ((first || second) && now >= nextBeatMs)
        {
            nextBeatMs += 1000;
            const bool sent = first ? firstLine->VsendHeartBeat()
                                    : unitSendTo (datagrams, servicePort, heartbeat.data(), heartbeat.size());
            if (sent)
                lastBeatMs = now;
            if (sent && announcements++ == 0)
                note ("announced", announcedMs = now);
        }
        if (first && firstLine != nullptr && askedMs == 0 && firstLine->VcountReceived ("DevInfo") > 0)
            note ("asked", askedMs = VmonotonicMs());
        if (first && firstLine != nullptr && ! connectedNoted && firstLine->VcountReceived ("KeepAlive") > 0)
        {
            connectedNoted = true;
            note ("connected", VmonotonicMs());
        }
        if (now >= nextProgressMs)
        {
            nextProgressMs += 10000;
            progress ("at");
        }
        // The bench asks for the state at moments of its own.
        for (const auto& line : input.read())
        {
            if (line == "state")
                progress ("state");
            else if (first && line == "off" && firstLine != nullptr)
            {
                firstLine.reset();
                std::printf ("application unit: off %.0f last %.0f\n", VmonotonicMs(), lastBeatMs);
                std::fflush (stdout);
            }
            else if (first && (line == "on" || line.rfind ("on ", 0) == 0) && firstLine == nullptr)
            {
                if (! openFirstLine (line == "on" ? address : line.substr (3)))
                    break;
                firstLine->VsetServicePort (servicePort);
                connectedNoted = false;
                note ("on", VmonotonicMs());
                nextBeatMs = VmonotonicMs();
            }
        }

        pollfd waits[2] = { { 0, input.ended ? (short) 0 : (short) POLLIN, 0 }, { datagrams, POLLIN, 0 } };
        const int waitMs = first ? 10 : serial ? 100 : (int) std::max (1.0, std::min (nextBeatMs, nextProgressMs) - VmonotonicMs());
        if (::poll (waits, datagrams >= 0 ? 2 : 1, waitMs) <= 0 || datagrams < 0 || (waits[1].revents & POLLIN) == 0)
            continue;
        uint8_t datagram[2048];
        for (ssize_t got; (got = ::recv (datagrams, datagram, sizeof (datagram), MSG_DONTWAIT)) > 0;)
        {
            if (second && VBenchApplicationFrames::isSecondLineInfoRequest (datagram, (size_t) got))
            {
                ++requests;
                if (askedMs == 0)
                    note ("asked", askedMs = VmonotonicMs());
                unitSendTo (datagrams, servicePort, record.data(), record.size());
            }
            else if (serial && VBenchApplicationFrames::isAdapterDiscovery (reinterpret_cast<const char*> (datagram), (size_t) got))
            {
                ++discoveries;
                if (unitSendTo (datagrams, servicePort, announcement.data(), announcement.size()))
                    ++announcements;
            }
        }
    }
    progress ("ended");
    firstLine.reset();
    dsp.reset();
    if (datagrams >= 0)
        ::close (datagrams);
    return 0;
}
