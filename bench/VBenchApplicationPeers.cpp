// The devices of the application cases, in a child process of the benchmark binary:
// thousands of first-line devices on loopback addresses of their own, served by one
// thread over epoll (a device is a few sockets and a prepared heartbeat, not a thread),
// or one sender forging second-line records, or many announcing serial adapters.
#include "bench/VBenchApplication.h"
#include "bench/VBenchApplicationFrames.h"

#include "core/VOpenFileLimit.h"
#include "peers/VSimulatedBorelineDSPDevice.h"
#include "peers/VSimulatedMarwenDevice.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace
{
std::atomic<bool> peersStopRequested { false };

extern "C" void peersStopHandler (int)
{
    peersStopRequested.store (true);
}

/** Device `index`'s own loopback address: 250 devices on each of 127.0.10.x,
    127.0.11.x, ... (at most 50,000 devices); the hostile sender has one of its own. */
std::string peerAddress (int index)
{
    return "127.0." + std::to_string (10 + index / 250) + "." + std::to_string (2 + index % 250);
}
constexpr const char* hostileAddress = "127.0.9.2";
/** The one address of the "drip" devices, each on a port of its own. */
constexpr const char* dripAddress = "127.0.9.4";
/** The host of the "dripcycle" heartbeats. */
constexpr const char* dripHostAddress = "127.0.9.6";
/** The address the `index`-th "dripcycle" heartbeat names, of no other device: 127.16.1.1
    on, a new one for each of a million and more heartbeats. One listener on every
    address takes their connections. */
std::string dripCycleAddress (long long index)
{
    return "127." + std::to_string (16 + (index / 62500) % 200) + "." + std::to_string (1 + (index / 250) % 250) + "."
           + std::to_string (1 + index % 250);
}
/** A dripping device sends one byte of a reply that never ends this often. */
constexpr double dripEveryMs = 4000;
/** The address the forged second-line records name: nothing listens there, so each
    request to it is refused at once. */
constexpr const char* refusingAddress = "127.0.9.3";
/** The serial adapters' senders: 127.0.9.10 to 127.0.9.73. */
constexpr int adapterSenders = 64;
std::string adapterSenderAddress (int index)
{
    return "127.0.9." + std::to_string (10 + index);
}
constexpr int mostDevices = 50000;
/** The "answeringhosts" devices on each address. */
constexpr int devicesPerHost = 64;

/** A socket bound to the address (and port, 0: any), non-blocking; a stream socket
    listens with `backlog`. -1 when it could not be made. */
int peerSocket (int type, const std::string& address, int port, int backlog)
{
    const int fd = ::socket (AF_INET, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    const int on = 1;
    ::setsockopt (fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof (on));
    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_port = htons ((uint16_t) port);
    if (inet_pton (AF_INET, address.c_str(), &local.sin_addr) != 1
        || ::bind (fd, reinterpret_cast<const sockaddr*> (&local), sizeof (local)) != 0
        || (type == SOCK_STREAM && ::listen (fd, backlog) != 0))
    {
        ::close (fd);
        return -1;
    }
    return fd;
}

/** A MAC text of the locally administered range, "02-" and 40 bits of `value`. */
std::string peerMac (uint64_t value)
{
    char text[24];
    std::snprintf (text, sizeof (text), "02-%02X-%02X-%02X-%02X-%02X", (unsigned) (value >> 32) & 0xFF,
                   (unsigned) (value >> 24) & 0xFF, (unsigned) (value >> 16) & 0xFF, (unsigned) (value >> 8) & 0xFF,
                   (unsigned) value & 0xFF);
    return text;
}

VSimulatedMarwenDevice::Identity peerIdentity (int index, const std::string& mac, const std::string& address,
                                               int controlPort, int updatePort)
{
    VSimulatedMarwenDevice::Identity identity;
    identity.mac = mac;
    identity.ip = address;
    identity.name = "Unit " + std::to_string (index + 1);
    identity.model = "MDSP-816";   // a first-line DSP of the built-in definitions
    identity.controlPort = controlPort;
    identity.updatePort = updatePort;
    return identity;
}

/** What an epoll entry stands for. */
struct PeerSocket
{
    enum class Role { none, controlListener, updateListener, control, update };
    Role role = Role::none;
    int device = -1;
    std::string pending;   // bytes of a message not yet ended
};

/** The most a message may hold before its end byte; past it the connection goes. */
constexpr size_t mostPending = 64 * 1024;

/** The value of a string segment (path ":" value 0x00) in a message, or empty. */
std::string peerSegment (const std::string& message, const std::string& path)
{
    const auto at = message.find (path + ":");
    if (at == std::string::npos)
        return {};
    const auto start = at + path.size() + 1;
    const auto end = message.find_first_of (std::string ("\0;\r", 3), start);
    return message.substr (start, end == std::string::npos ? std::string::npos : end - start);
}
/** The target paths of a message's segments, in order. */
std::vector<std::string> peerPaths (const std::string& message)
{
    std::vector<std::string> paths;
    const auto space = message.find (' ');
    if (space == std::string::npos)
        return paths;
    for (auto at = message.find ('/', space); at != std::string::npos;)
    {
        const auto colon = message.find (':', at);
        if (colon == std::string::npos)
            break;
        paths.push_back (message.substr (at, colon - at));
        const auto next = message.find (';', colon);
        at = next == std::string::npos ? next : message.find ('/', next);
    }
    return paths;
}
/** The device IDs the second-line units were asked about over TCP (the destination
    of each request): the units the application confirmed, or tried to. */
size_t secondLineAskedUnits (const std::vector<std::unique_ptr<VSimulatedBorelineDSPDevice>>& servers, size_t& requests)
{
    std::set<uint64_t> asked;
    requests = 0;
    for (auto& server : servers)
        for (const auto& request : server->VgetTCP().VgetRequests())
        {
            ++requests;
            uint64_t id = 0;
            // The destination's six bytes follow the sender's.
            for (size_t i = 11; i < 17 && i < request.size(); ++i)
                id = (id << 8) | request[i];
            asked.insert (id);
        }
    return asked.size();
}

/** "secondanswering": second-line DSP units, 64 on each address, each sending its
    heartbeat once a second and its record at each device-information request heard on
    `hearingPort` of `secondLineHearingAddress` (the application's broadcasts go there),
    and a DSP unit on each address that answers every TCP request made on `devicePort`. */
int peersRunSecondLine (int servicePort, int devices, int devicePort, int hearingPort, int lifetimeSeconds)
{
    const int addresses = (devices + devicesPerHost - 1) / devicesPerHost;
    const int hearing = peerSocket (SOCK_DGRAM, VBenchApplication::secondLineHearingAddress, hearingPort, 0);
    if (hearing < 0)
    {
        std::printf ("application peers: the second-line units could not hear on %s:%d (%s)\n",
                     VBenchApplication::secondLineHearingAddress, hearingPort, std::strerror (errno));
        return 1;
    }
    std::vector<int> senders;
    std::vector<std::unique_ptr<VSimulatedBorelineDSPDevice>> servers;
    const auto closeAll = [&]
    {
        servers.clear();
        for (const int fd : senders)
            ::close (fd);
        ::close (hearing);
    };
    for (int a = 0; a < addresses; ++a)
    {
        const auto address = peerAddress (a);
        const int sender = peerSocket (SOCK_DGRAM, address, 0, 0);
        if (sender >= 0)
            senders.push_back (sender);
        auto server = std::make_unique<VSimulatedBorelineDSPDevice> ((lifetimeSeconds + 10) * 1000, juce::String (address));
        if (sender < 0 || ! server->Vlisten (devicePort))
        {
            std::printf ("application peers: the second-line units of %s could not open their sockets (%s)\n", address.c_str(),
                         std::strerror (errno));
            closeAll();
            return 1;
        }
        servers.push_back (std::move (server));
    }
    // Their IDs and MACs of the locally administered range that no other device uses.
    std::vector<VBorelineTestFrames::Bytes> heartbeats, records;
    for (int i = 0; i < devices; ++i)
    {
        const uint64_t id = 0x02B100000000ULL + (uint64_t) i;
        heartbeats.push_back (VBorelineTestFrames::unitHeartbeatFrame (id));
        records.push_back (VBenchApplicationFrames::secondLineRecord (id, "Fake " + std::to_string (i + 1), peerAddress (i / devicesPerHost)));
    }
    sockaddr_in service {};
    service.sin_family = AF_INET;
    service.sin_port = htons ((uint16_t) servicePort);
    inet_pton (AF_INET, "127.0.0.1", &service.sin_addr);
    const auto send = [&] (int device, const VBorelineTestFrames::Bytes& frame)
    {
        return ::sendto (senders[(size_t) device / devicesPerHost], frame.data(), frame.size(), MSG_NOSIGNAL | MSG_DONTWAIT,
                         reinterpret_cast<const sockaddr*> (&service), sizeof (service)) >= 0;
    };
    std::printf ("application peers: %s, secondanswering, %d second-line units %d on each address, each sending its heartbeat "
                 "once a second and its record at each device-information request\n", VBenchApplication::peersReadyWord, devices,
                 devicesPerHost);
    std::fflush (stdout);

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto elapsedMs = [&start] { return std::chrono::duration<double, std::milli> (Clock::now() - start).count(); };
    long long sent = 0, sendFailures = 0, broadcasts = 0, recordsSent = 0;
    // The records answering a request go out over this long, as the units' own answers
    // would, and not all at once into the application's receive buffer.
    constexpr double answerSpreadMs = 500;
    double answerStartMs = -1;
    int answered = 0;
    double nextProgressMs = 10000;
    const auto progress = [&] (const char* when)
    {
        size_t requests = 0;
        const auto asked = secondLineAskedUnits (servers, requests);
        std::printf ("%s %.0f sent %lld keepalives 0 updatekeepalives 0 closed 0 broadcasts %lld records %lld requests %zu confirmed %zu\n",
                     when, VBenchApplication::VmonotonicMs(), sent, broadcasts, recordsSent, requests, asked);
        std::fflush (stdout);
    };
    while (! peersStopRequested.load() && elapsedMs() < lifetimeSeconds * 1000.0)
    {
        // Each second's heartbeats spread over the second.
        const auto due = std::min ((long long) (elapsedMs() * devices / 1000.0), sent + devices);
        for (; sent < due; ++sent)
            if (! send ((int) (sent % devices), heartbeats[(size_t) (sent % devices)]))
                ++sendFailures;
        // Every unit answers the broadcast request; one heard while they answer starts
        // nothing new (the answers already on their way carry the same records).
        uint8_t datagram[2048];
        for (ssize_t got; (got = ::recv (hearing, datagram, sizeof (datagram), MSG_DONTWAIT)) > 0;)
            if (VBenchApplicationFrames::isSecondLineInfoRequest (datagram, (size_t) got))
            {
                ++broadcasts;
                if (answerStartMs < 0)
                {
                    answerStartMs = elapsedMs();
                    answered = 0;
                }
            }
        if (answerStartMs >= 0)
        {
            const auto owed = std::min (devices, (int) ((elapsedMs() - answerStartMs) * devices / answerSpreadMs) + 1);
            for (; answered < owed; ++answered, ++recordsSent)
                if (! send (answered, records[(size_t) answered]))
                    ++sendFailures;
            if (answered >= devices)
                answerStartMs = -1;
        }
        if (elapsedMs() >= nextProgressMs)
        {
            nextProgressMs += 10000;
            progress (VBenchApplication::peersProgressWord);
        }
        ::usleep (1000);
    }
    std::printf ("application peers: sent %lld heartbeats and %lld records in %.1f s (%lld sends failed), answering %lld requests\n",
                 sent, recordsSent, elapsedMs() / 1000.0, sendFailures, broadcasts);
    progress ("application peers: ended");
    closeAll();
    return 0;
}
} // namespace

int VBenchApplication::VrunPeers (const std::string& kind, int servicePort, int devices, int controlPort, int updatePort,
                                  int lifetimeSeconds)
{
    prctl (PR_SET_PDEATHSIG, SIGTERM);
    struct sigaction action {};
    action.sa_handler = peersStopHandler;
    sigemptyset (&action.sa_mask);
    ::sigaction (SIGTERM, &action, nullptr);   // no SA_RESTART: the wait ends at once

    // Hostile, hanging, records and adapters send `devices` datagrams a second, each of
    // a device invented for it; the others are that many devices of their own.
    const bool silent = kind == "silent", hanging = kind == "hanging", hostile = kind == "hostile" || hanging,
               hosts = kind == "answeringhosts", secondLine = kind == "secondanswering", stalling = kind == "stalling",
               answering = kind == "answering" || hosts || stalling, mute = kind == "mute",
               records = kind == "records", adapters = kind == "adapters", drip = kind == "drip", dripSpread = kind == "dripspread",
               dripCycle = kind == "dripcycle";
    const bool forging = hostile || records || adapters || dripCycle, connecting = answering || mute,
               dripping = drip || dripSpread || dripCycle;
    if (! (silent || hostile || connecting || records || adapters || dripping || secondLine) || devices < 1
        || (! forging && devices > mostDevices) || (drip && devices > 20000)
        || servicePort <= 0 || controlPort <= 0 || updatePort <= 0)
    {
        std::printf ("application peers: bad arguments\n");
        return 2;
    }

    // Sockets by the thousand: the peers raise their own open-file limit, as the
    // application does.
    rlimit files {};
    getrlimit (RLIMIT_NOFILE, &files);
    const auto before = (unsigned long long) files.rlim_cur;
    const auto limit = (unsigned long long) VUtility::VraiseOpenFileLimit();
    const auto needed = (unsigned long long) (silent ? 2 * devices : secondLine ? 4 * devices : hosts ? 4 * devices + devices / devicesPerHost + 1
                                              : connecting ? 5 * devices : dripCycle ? 4096 : dripping ? 4 * devices
                                              : adapters ? adapterSenders : 3) + 64;
    if (limit < needed)
    {
        std::printf ("application peers: open-file limit %llu, below the %llu needed\n", limit, needed);
        return 1;
    }

    if (secondLine)
        return peersRunSecondLine (servicePort, devices, controlPort, updatePort, lifetimeSeconds);

    // Each device announces from its own address (silent, answering); the hostile
    // sender invents a device with each heartbeat.
    std::vector<int> senders;
    std::vector<std::string> heartbeats;
    std::vector<int> closeLater;
    std::vector<PeerSocket> sockets;   // by descriptor
    // Each device's address and ports, as its heartbeat names them.
    std::vector<VSimulatedMarwenDevice::Identity> identities;
    // Each device's listeners ("stalling": they stop accepting after its first answer).
    std::vector<std::pair<int, int>> listenersOf;
    std::vector<bool> stalled;
    const int poller = ::epoll_create1 (EPOLL_CLOEXEC);
    const auto watch = [&] (int fd, PeerSocket::Role role, int device)
    {
        if ((size_t) fd >= sockets.size())
            sockets.resize ((size_t) fd + 1024);
        sockets[(size_t) fd] = { role, device, {} };
        epoll_event event {};
        event.events = EPOLLIN;
        event.data.fd = fd;
        return ::epoll_ctl (poller, EPOLL_CTL_ADD, fd, &event) == 0;
    };
    const auto fail = [&] (const std::string& what)
    {
        std::printf ("application peers: %s could not open its socket (%s)\n", what.c_str(), std::strerror (errno));
        return 1;
    };
    if (poller < 0)
        return fail ("the poller");

    const int addresses = hostile || records || dripCycle ? 1 : adapters ? adapterSenders : devices;
    int cyclePort = 0;
    for (int i = 0; i < addresses; ++i)
    {
        const auto address = hostile || records ? std::string (hostileAddress) : adapters ? adapterSenderAddress (i)
                             : dripCycle ? std::string (dripHostAddress)
                             : drip ? std::string (dripAddress) : hosts ? peerAddress (i / devicesPerHost) : peerAddress (i);
        // The devices of one address share its sender.
        if (! hosts || i % devicesPerHost == 0)
        {
            const int sender = peerSocket (SOCK_DGRAM, address, 0, 0);
            if (sender < 0)
                return fail ("device " + std::to_string (i + 1));
            senders.push_back (sender);
        }
        if (records || adapters)
            continue;
        if (dripCycle)
        {
            // One listener on every loopback address takes the connection of each
            // address the heartbeats name, and drips its reply.
            const int control = peerSocket (SOCK_STREAM, "0.0.0.0", 0, 4096);
            sockaddr_in bound {};
            socklen_t length = sizeof (bound);
            if (control < 0 || ::getsockname (control, reinterpret_cast<sockaddr*> (&bound), &length) != 0
                || ! watch (control, PeerSocket::Role::controlListener, 0))
                return fail ("the listener of every address");
            cyclePort = ntohs (bound.sin_port);
            continue;
        }
        if (dripping)
        {
            // A device that accepts the device-information request's connection and
            // drips its reply: on one address each takes a port of its own.
            const int control = peerSocket (SOCK_STREAM, address, drip ? 0 : controlPort, 64);
            sockaddr_in bound {};
            socklen_t length = sizeof (bound);
            if (control < 0 || ::getsockname (control, reinterpret_cast<sockaddr*> (&bound), &length) != 0
                || ! watch (control, PeerSocket::Role::controlListener, i))
                return fail ("device " + std::to_string (i + 1));
            heartbeats.push_back (VSimulatedMarwenDevice::VheartBeatFrame (
                peerIdentity (i, peerMac ((uint64_t) i), address, ntohs (bound.sin_port), updatePort)));
            continue;
        }
        if (connecting)
        {
            // Many devices on one address each take ports of their own.
            const int control = peerSocket (SOCK_STREAM, address, hosts ? 0 : controlPort, 64);
            const int update = peerSocket (SOCK_STREAM, address, hosts ? 0 : updatePort, 64);
            sockaddr_in boundControl {}, boundUpdate {};
            socklen_t length = sizeof (boundControl), updateLength = sizeof (boundUpdate);
            if (control < 0 || update < 0 || ! watch (control, PeerSocket::Role::controlListener, i)
                || ! watch (update, PeerSocket::Role::updateListener, i)
                || ::getsockname (control, reinterpret_cast<sockaddr*> (&boundControl), &length) != 0
                || ::getsockname (update, reinterpret_cast<sockaddr*> (&boundUpdate), &updateLength) != 0)
                return fail ("device " + std::to_string (i + 1));
            identities.push_back (peerIdentity (i, peerMac ((uint64_t) i), address, ntohs (boundControl.sin_port),
                                                ntohs (boundUpdate.sin_port)));
            listenersOf.emplace_back (control, update);
            stalled.push_back (false);
            heartbeats.push_back (VSimulatedMarwenDevice::VheartBeatFrame (identities.back()));
            continue;
        }
        else
        {
            // A device that answers nothing over TCP: a closed port would refuse at once
            // on loopback, where a silent unit lets the connect hang. The smallest backlog,
            // never accepted, takes one connection and lets every later one wait until
            // the client gives up.
            const int listener = peerSocket (SOCK_STREAM, address, controlPort, 0);
            if (listener < 0)
                return fail ("device " + std::to_string (i + 1));
            closeLater.push_back (listener);
            if (hanging)
            {
                // That one connection taken by the peers themselves: every connect of
                // the application's then hangs until it gives up.
                const int filler = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
                sockaddr_in to {};
                to.sin_family = AF_INET;
                to.sin_port = htons ((uint16_t) controlPort);
                inet_pton (AF_INET, address.c_str(), &to.sin_addr);
                if (filler < 0 || (::connect (filler, reinterpret_cast<const sockaddr*> (&to), sizeof (to)) != 0 && errno != EINPROGRESS))
                    return fail ("the listener's filler");
                closeLater.push_back (filler);
            }
        }
        if (! hostile)
            heartbeats.push_back (VSimulatedMarwenDevice::VheartBeatFrame (
                peerIdentity (i, peerMac ((uint64_t) i), address, controlPort, updatePort)));
    }

    sockaddr_in service {};
    service.sin_family = AF_INET;
    service.sin_port = htons ((uint16_t) servicePort);
    inet_pton (AF_INET, "127.0.0.1", &service.sin_addr);

    const char* what = hostile    ? "new devices a second from one socket"
                       : records  ? "second-line device-information records of new devices a second from one socket"
                       : adapters ? "new serial adapters a second from 64 sender addresses"
                       : drip     ? "devices on one address, each on a port of its own, dripping a reply a byte every 4 s"
                       : dripSpread ? "devices each on an address of its own, dripping a reply a byte every 4 s"
                       : dripCycle ? "heartbeats a second from one host, each naming a new address, whose connections are all taken "
                                     "and their replies dripped a byte every 4 s"
                       : hosts    ? "devices 64 on each address, each on ports of its own"
                       : stalling ? "devices each on an address of its own, whose ports stop accepting after their first answer"
                                  : "devices each on an address of its own";
    std::printf ("application peers: %s, %s, %d %s, open-file limit %llu (%s %llu)\n", peersReadyWord, kind.c_str(),
                 devices, what, limit, limit > before ? "raised from" : "was", before);
    std::fflush (stdout);

    // Each second's heartbeats spread over the second, as independent devices send them.
    // A peer held up does not make up for what it missed in one burst: beyond a
    // second behind, the missed heartbeats are skipped and counted.
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto elapsedMs = [&start] { return std::chrono::duration<double, std::milli> (Clock::now() - start).count(); };
    const double rate = (double) devices;   // heartbeats a second
    long long sent = 0, skipped = 0, sendFailures = 0;
    long long dripped = 0;
    struct Drip
    {
        double nextMs = 0;
        size_t sent = 0;
    };
    std::map<int, Drip> drips;   // a dripping connection's next byte, by descriptor
    long long accepted[2] = { 0, 0 }, closedByApplication = 0, deviceInfos = 0, keepAlives = 0, updateKeepAlives = 0, tooLong = 0;
    std::map<std::string, long long> otherControl, onUpdate;
    uint64_t nextHostileMac = 0x0A00000000ULL;
    // Forged second-line units and serial adapters: MACs of the locally administered
    // range that no other device of the bench uses.
    uint64_t nextRecordID = 0x02B000000000ULL, nextAdapterID = 0x02AD00000000ULL;
    double nextProgressMs = 10000;
    int open[2] = { 0, 0 };
    const auto ok = VSimulatedMarwenDevice::Vframe ("Ok");
    const auto error = VSimulatedMarwenDevice::Vframe ("Error", "/Int/Error:1");

    const auto closeConnection = [&] (int fd)
    {
        auto& entry = sockets[(size_t) fd];
        --open[entry.role == PeerSocket::Role::update ? 1 : 0];
        entry = {};
        drips.erase (fd);
        ::epoll_ctl (poller, EPOLL_CTL_DEL, fd, nullptr);
        ::close (fd);
    };
    const auto reply = [] (int fd, const std::string& bytes)
    { return ::send (fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL) == (ssize_t) bytes.size(); };
    // A stalling device's ports, once it answered: never accepted again, their smallest
    // backlog taken by a filler of the peers, so every later connect hangs until the
    // application gives up.
    long long stalledDevices = 0;
    const auto stall = [&] (int device)
    {
        if (! stalling || stalled[(size_t) device])
            return;
        stalled[(size_t) device] = true;
        ++stalledDevices;
        const auto& me = identities[(size_t) device];
        for (const auto& [listener, port] : { std::make_pair (listenersOf[(size_t) device].first, me.controlPort),
                                             std::make_pair (listenersOf[(size_t) device].second, me.updatePort) })
        {
            ::epoll_ctl (poller, EPOLL_CTL_DEL, listener, nullptr);
            sockets[(size_t) listener] = {};
            ::listen (listener, 0);
            const int filler = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            sockaddr_in to {};
            to.sin_family = AF_INET;
            to.sin_port = htons ((uint16_t) port);
            inet_pton (AF_INET, me.ip.c_str(), &to.sin_addr);
            if (filler >= 0)
            {
                ::connect (filler, reinterpret_cast<const sockaddr*> (&to), sizeof (to));
                closeLater.push_back (filler);
            }
            closeLater.push_back (listener);
        }
    };

    // One message on a device's connection: the control connection answers the device
    // information and the keep-alive as a unit does, the update connection only listens.
    const auto handleMessage = [&] (int fd, const PeerSocket& entry, const std::string& message)
    {
        const auto word = VSimulatedMarwenDevice::VgetWord (message);
        if (mute || dripping)
        {
            // A unit whose control service hangs: it hears, and never answers.
            ++otherControl[word];
            return true;
        }
        if (entry.role == PeerSocket::Role::update)
        {
            ++onUpdate[word];
            updateKeepAlives += word == "KeepAlive" ? 1 : 0;
            return true;
        }
        const auto& me = identities[(size_t) entry.device];
        if (word == "DevInfo")
        {
            ++deviceInfos;
            const bool sent = reply (fd, VSimulatedMarwenDevice::VdeviceInfoFrame (me, peerSegment (message, "/Int/SrcMac")));
            stall (entry.device);
            return sent;
        }
        if (word == "KeepAlive")
        {
            ++keepAlives;
            return reply (fd, VSimulatedMarwenDevice::VkeepAliveFrame (me));
        }
        // What the application goes on to ask is answered as a unit that holds no value
        // and no file answers it: each value asked for comes back empty, a file's
        // information is refused, anything else is done.
        const auto paths = peerPaths (message);
        ++otherControl[word + (paths.empty() ? std::string() : " " + paths.front().substr (0, 40))];
        if (word == "Get" || word == "GetStr")
        {
            std::string values;
            for (const auto& path : paths)
                values += (values.empty() ? "" : ";") + (word == "Get" ? path + ":" : VSimulatedMarwenDevice::Vtext (path, {}));
            return reply (fd, VSimulatedMarwenDevice::Vframe ("Ok", values));
        }
        return reply (fd, word == "GetFileInfo" ? error : ok);
    };

    std::vector<epoll_event> events (256);
    std::vector<char> buffer (64 * 1024);
    while (! peersStopRequested.load() && elapsedMs() < lifetimeSeconds * 1000.0)
    {
        const auto due = (long long) (elapsedMs() * rate / 1000.0);
        if (due - sent > (long long) rate)
        {
            skipped += due - sent - (long long) rate;
            sent = due - (long long) rate;
        }
        for (; sent < due; ++sent)
        {
            std::string invented;
            const std::string* frame = nullptr;
            if (records)
            {
                const auto record = VBenchApplicationFrames::secondLineRecord (nextRecordID++, "Forged " + std::to_string (sent + 1),
                                                                               refusingAddress);
                invented.assign (record.begin(), record.end());
                frame = &invented;
            }
            else if (adapters)
            {
                invented = VBenchApplicationFrames::adapterAnnouncement (nextAdapterID++, adapterSenderAddress ((int) (sent % adapterSenders)));
                frame = &invented;
            }
            else if (dripCycle)
            {
                invented = VSimulatedMarwenDevice::VheartBeatFrame (
                    peerIdentity ((int) (sent % 1000000), peerMac (nextHostileMac++), dripCycleAddress (sent), cyclePort, updatePort));
                frame = &invented;
            }
            else if (hostile)
            {
                invented = VSimulatedMarwenDevice::VheartBeatFrame (
                    peerIdentity ((int) (sent % 1000000), peerMac (nextHostileMac++), hostileAddress, controlPort, updatePort));
                frame = &invented;
            }
            else
                frame = &heartbeats[(size_t) (sent % devices)];
            const int sender = senders[hostile || records || dripCycle ? 0 : adapters ? (size_t) (sent % adapterSenders)
                                       : hosts ? (size_t) (sent % devices) / devicesPerHost : (size_t) (sent % devices)];
            if (::sendto (sender, frame->data(), frame->size(), MSG_NOSIGNAL | MSG_DONTWAIT,
                          reinterpret_cast<const sockaddr*> (&service), sizeof (service)) < 0)
                ++sendFailures;
        }
        if (elapsedMs() >= nextProgressMs)
        {
            nextProgressMs += 10000;
            std::printf ("%s %.0f sent %lld keepalives %lld updatekeepalives %lld closed %lld open %d\n", peersProgressWord,
                         VmonotonicMs(), sent, keepAlives, updateKeepAlives, closedByApplication, open[0]);
            std::fflush (stdout);
        }
        // The reply begins as one does and never ends.
        for (auto& [fd, state] : drips)
            if (state.nextMs <= elapsedMs())
            {
                static const char reply[] = "\x1bOk /Sys/Ip:127.0.0.";
                const auto byte = reply[std::min (state.sent, sizeof (reply) - 2)];
                if (::send (fd, &byte, 1, MSG_DONTWAIT | MSG_NOSIGNAL) == 1)
                {
                    ++dripped;
                    ++state.sent;
                }
                state.nextMs += dripEveryMs;
            }
        const auto nextDueMs = (double) (sent + 1) * 1000.0 / rate;
        const int waitMs = (int) std::clamp (nextDueMs - elapsedMs(), 0.0, 100.0);
        const int ready = ::epoll_wait (poller, events.data(), (int) events.size(), waitMs);
        for (int e = 0; e < ready; ++e)
        {
            const int fd = events[(size_t) e].data.fd;
            const auto entry = sockets[(size_t) fd];
            if (entry.role == PeerSocket::Role::controlListener || entry.role == PeerSocket::Role::updateListener)
            {
                const bool update = entry.role == PeerSocket::Role::updateListener;
                for (;;)
                {
                    const int connection = ::accept4 (fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                    if (connection < 0)
                        break;
                    if (! watch (connection, update ? PeerSocket::Role::update : PeerSocket::Role::control, entry.device))
                    {
                        ::close (connection);
                        continue;
                    }
                    ++accepted[update ? 1 : 0];
                    ++open[update ? 1 : 0];
                    if (dripping)
                        drips[connection] = { elapsedMs() + dripEveryMs, 0 };
                }
                continue;
            }
            if (entry.role == PeerSocket::Role::none)
                continue;
            const auto got = ::recv (fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            {
                ++closedByApplication;
                closeConnection (fd);
                continue;
            }
            if (got < 0)
                continue;
            auto& pending = sockets[(size_t) fd].pending;
            pending.append (buffer.data(), (size_t) got);
            bool keep = true;
            for (auto end = pending.find ('\r'); keep && end != std::string::npos; end = pending.find ('\r'))
            {
                const auto begin = pending.rfind ('\x1b', end);
                if (begin != std::string::npos)
                    keep = handleMessage (fd, entry, pending.substr (begin, end + 1 - begin));
                pending.erase (0, end + 1);
            }
            if (keep && pending.size() > mostPending)
            {
                ++tooLong;
                keep = false;
            }
            if (! keep)
                closeConnection (fd);
        }
    }

    const auto seconds = elapsedMs() / 1000.0;
    const auto words = [] (const std::map<std::string, long long>& counts)
    {
        std::string text;
        for (const auto& [word, count] : counts)
            text += (text.empty() ? "" : ", ") + (word.empty() ? std::string ("(no word)") : word) + " " + std::to_string (count);
        return text.empty() ? std::string ("none") : text;
    };
    std::printf ("application peers: sent %lld %s in %.1f s (%.0f a second; %lld skipped behind time, %lld sends "
                 "failed)\n", sent, records ? "records" : adapters ? "announcements" : "heartbeats", seconds,
                 seconds > 0 ? (double) sent / seconds : 0.0, skipped, sendFailures);
    if (dripping)
        std::printf ("application peers: accepted %lld connections, %d open at the end, %lld closed by the application; "
                     "dripped %lld bytes; requests heard: %s\n",
                     accepted[0], open[0], closedByApplication, dripped, words (otherControl).c_str());
    if (connecting)
        std::printf ("application peers: accepted %lld control and %lld update connections, %d and %d open at the end, "
                     "%lld closed by the application; answered %lld device-information requests and %lld keep-alives; "
                     "other requests (by their first target): %s; on the update connections: %s%s\n",
                     accepted[0], accepted[1], open[0], open[1], closedByApplication, deviceInfos, keepAlives,
                     words (otherControl).c_str(), words (onUpdate).c_str(),
                     tooLong > 0 ? (", " + std::to_string (tooLong) + " connections cut for a message too long").c_str() : "");
    if (stalling)
        std::printf ("application peers: %lld devices stopped accepting after their answer\n", stalledDevices);
    std::fflush (stdout);
    for (size_t fd = 0; fd < sockets.size(); ++fd)
        if (sockets[fd].role != PeerSocket::Role::none)
            ::close ((int) fd);
    for (const int fd : senders)
        ::close (fd);
    for (const int fd : closeLater)
        ::close (fd);
    ::close (poller);
    return 0;
}
