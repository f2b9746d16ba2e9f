// The design upload to a simulated first-line device against a plain loopback TCP
// copy of the same bytes, and the first-line service's cost of a site's heartbeats.
#include "bench/VBenchNetwork.h"

#include "core/VAddressUtil.h"
#include "core/VSystemSettings.h"
#include "devices/VMarwenBinaryMessage.h"
#include "devices/VMarwenService.h"
#include "model/identity/VMarwenDeviceID.h"
#include "peers/VSimulatedMarwenDevice.h"

#include <juce_cryptography/juce_cryptography.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <malloc.h>
#include <map>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{
constexpr uint32_t uploadSize = 20u * 1024u * 1024u;
const uint8_t benchPcMac[6] = { 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F };

/** A netlist-and-schematic sized block of varied bytes (every byte value occurs, so
    the message stuffing has its real work). */
const juce::MemoryBlock& benchUploadBlock()
{
    static const juce::MemoryBlock block = []
    {
        juce::MemoryBlock b (uploadSize);
        juce::Random random (84);
        random.fillBitsRandomly (b.getData(), b.getSize());
        return b;
    }();
    return block;
}

/** The first-line service on free loopback ports, as the application starts it. */
std::unique_ptr<VMarwenService> benchStartService (VMarwenDeviceID& pc, int destinationPort, int controlPort,
                                                   const juce::String& broadcast)
{
    pc.VsetMAC (benchPcMac);
    VSystemSettings::get().VsetLocalInterfaceAddresses ({ "127.0.0.1" });
    VMarwenService::Options options;
    options.udpServerPort = 0;
    options.udpDestinationPort = destinationPort;
    options.deviceControlPort = controlPort;
    options.broadcastOverride = broadcast;
    auto service = std::make_unique<VMarwenService> (options);
    service->VstartClients();
    juce::Array<int> failed;
    if (! service->VstartService (&pc, failed))
        return {};
    return service;
}

void benchStopService (std::unique_ptr<VMarwenService>& service)
{
    if (service == nullptr)
        return;
    service->VstopService();
    service->VstopClients();
    service.reset();
}

double benchCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_utime.tv_sec + (double) usage.ru_stime.tv_sec
         + ((double) usage.ru_utime.tv_usec + (double) usage.ru_stime.tv_usec) / 1e6;
}

/** A peer of the upload cases in a child process of this binary, so that its work is
    not counted as ours: it prints its ports on one line, then serves until it is
    killed or its lifetime ends. */
struct VBenchChildPeer
{
    VBenchChildPeer (const char* kind, const juce::String& address)
    {
        const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
        if (! process.start (juce::StringArray { self, kind, address, "600" }, juce::ChildProcess::wantStdOut))
            return;
        // The first line: "ports <port> ...".
        juce::String line;
        char c = 0;
        while (process.readProcessOutput (&c, 1) == 1 && c != '\n')
            line += c;
        const auto words = juce::StringArray::fromTokens (line, " ", {});
        if (words.size() >= 2 && words[0] == "ports")
            for (int i = 1; i < words.size(); ++i)
                ports.add (words[i].getIntValue());
    }
    ~VBenchChildPeer() { process.kill(); }

    juce::ChildProcess process;
    juce::Array<int> ports;
};

/** The processor time this process spent per MiB sent over the timed iterations. */
struct VBenchCpuPerMiB
{
    void start() { startCpu = benchCpuSeconds(); }
    void report (benchmark::State& state, size_t bytesPerIteration)
    {
        const double mib = (double) state.iterations() * (double) bytesPerIteration / (1024.0 * 1024.0);
        if (mib > 0)
            state.counters["cpu_ms_per_mib"] = (benchCpuSeconds() - startCpu) * 1000.0 / mib;
    }
    double startCpu = 0;
};

void BM_DesignUpload (benchmark::State& state)
{
    // The simulated device runs in a process of its own: its parse and store are the
    // device's cost, not the send path's.
    VBenchChildPeer device (VBenchNetwork::uploadPeerArgument, "127.0.0.2");
    if (device.ports.size() < 3)
        return state.SkipWithError ("the simulated device did not start");
    VMarwenDeviceID pc, target;
    auto service = benchStartService (pc, device.ports[2], device.ports[0], "127.0.0.2");
    if (service == nullptr)
        return state.SkipWithError ("the service did not start");

    uint8_t mac[6] {}, ip[4] {};
    VUtility::VparseMACAddress (VBenchNetwork::uploadPeerMac, mac);
    VUtility::VparseIPAddress ("127.0.0.2", ip);
    target.VsetMAC (mac);
    target.VsetID (0x001122334455ULL);
    target.VsetIPAddress (ip);
    target.VsetControlPort ((uint32_t) device.ports[0]);
    target.VsetUpdatePort ((uint32_t) device.ports[1]);

    const auto& block = benchUploadBlock();
    const juce::String path ("/CPU/File/Design.bin");
    // The first upload opens the connection; the timed ones find it open.
    if (! service->VloadDeviceFile (&target, path, block.getData(), (uint32_t) block.getSize()))
        return state.SkipWithError ("the upload failed");
    VBenchCpuPerMiB cpu;
    cpu.start();
    for (auto _ : state)
        if (! service->VloadDeviceFile (&target, path, block.getData(), (uint32_t) block.getSize()))
            return state.SkipWithError ("the upload failed");
    cpu.report (state, block.getSize());
    int32_t size = 0;
    juce::String hash;
    if (! service->VreadDeviceFileInfo (&target, path, size, hash) || (size_t) size != block.getSize())
        state.SkipWithError ("the device holds another file than was sent");
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) block.getSize());
    benchStopService (service);
}

/** The floor of any send path with this device: the same pieces stuffed before the
    clock starts and written whole, each with a blocking write, to the same simulated
    device, which unstuffs and stores each before it acknowledges it. What the upload
    takes beyond this is the send path's; what this takes beyond the plain copy is the
    device's. */
void BM_PrestuffedUpload (benchmark::State& state)
{
    VBenchChildPeer device (VBenchNetwork::uploadPeerArgument, "127.0.0.2");
    if (device.ports.size() < 3)
        return state.SkipWithError ("the simulated device did not start");
    juce::StreamingSocket client;
    if (! client.connect ("127.0.0.2", device.ports[0], 2000))
        return state.SkipWithError ("no connection");
    const auto& block = benchUploadBlock();
    const juce::String path ("/CPU/File/Design.bin");
    std::vector<juce::MemoryBlock> pieces;
    for (size_t at = 0; at < block.getSize(); at += VMarwenService::pieceSize)
    {
        const auto end = juce::jmin (block.getSize(), at + (size_t) VMarwenService::pieceSize);
        VMarwenBinaryMessage message;
        message.VinitializeMessage (VMarwenMessage::commandUploadFile);
        message.VaddSegment (VMarwenMessage::commandUploadFile,
                             path + "[" + juce::String ((juce::int64) at) + " " + juce::String ((juce::int64) end) + " "
                                 + juce::String ((juce::int64) block.getSize()) + "]",
                             static_cast<const uint8_t*> (block.getData()) + at, (int) (end - at));
        int length = 0;
        const auto* bytes = message.VgetMessageBuffer (length);
        pieces.emplace_back (bytes, (size_t) length);
    }
    const auto ok = VSimulatedMarwenDevice::Vframe ("Ok");
    VBenchCpuPerMiB cpu;
    cpu.start();
    for (auto _ : state)
    {
        for (const auto& piece : pieces)
        {
            std::string reply (ok.size(), '\0');
            if (client.write (piece.getData(), (int) piece.getSize()) != (int) piece.getSize()
                || client.read (reply.data(), (int) reply.size(), true) != (int) reply.size() || reply != ok)
                return state.SkipWithError ("no acknowledgement");
        }
    }
    cpu.report (state, block.getSize());
    client.close();
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) block.getSize());
}

/** The same bytes in the same 1 MiB pieces to a plain reader in a process of its own,
    which acknowledges each piece with one byte, as the device acknowledges each. */
void BM_PlainLoopbackCopy (benchmark::State& state)
{
    VBenchChildPeer reader (VBenchNetwork::plainReaderArgument, "127.0.0.3");
    if (reader.ports.isEmpty())
        return state.SkipWithError ("the plain reader did not start");
    juce::StreamingSocket client;
    if (! client.connect ("127.0.0.3", reader.ports[0], 2000))
        return state.SkipWithError ("no connection");
    const auto& block = benchUploadBlock();
    const auto* bytes = static_cast<const char*> (block.getData());
    VBenchCpuPerMiB cpu;
    cpu.start();
    for (auto _ : state)
    {
        for (size_t at = 0; at < block.getSize(); at += VMarwenService::pieceSize)
        {
            const int length = (int) juce::jmin ((size_t) VMarwenService::pieceSize, block.getSize() - at);
            char ack = 0;
            if (client.write (bytes + at, length) != length || client.read (&ack, 1, true) != 1)
                return state.SkipWithError ("no acknowledgement");
        }
    }
    cpu.report (state, block.getSize());
    client.close();
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) block.getSize());
}

BENCHMARK (BM_PlainLoopbackCopy)->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (2.0);
BENCHMARK (BM_DesignUpload)->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (2.0);
BENCHMARK (BM_PrestuffedUpload)->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (2.0);

//==============================================================================
/** Counts heartbeats and, as a proxy manager does for devices it already holds,
    asks for nothing more. */
struct VBenchHeartbeatCounter : VMarwenDeviceServiceListener
{
    void VDeviceHeartBeatReceived (juce::int64, bool&, bool&, bool&) override { ++heartbeats; }
    void VDeviceNetworkInfoReceived (juce::int64, const juce::String&, const juce::String&, const juce::String&,
                                     const juce::String&, bool) override {}
    void VDeviceInfoRequestFailed (juce::int64, const juce::String&, const juce::String&, const juce::String&, bool) override {}
    void VDeviceStatusReceived (juce::int64, int32_t) override {}
    void VDeviceLocalProgressUpdate (juce::int64, bool, bool, const juce::String&, double) override {}
    void VDeviceInfoReceived (juce::int64, VMarwenDeviceID&, bool, bool) override {}
    void VDeviceUdpTestResponseReceived (juce::int64) override {}
    void VDeviceUpdateReceived (juce::int64) override {}

    std::atomic<int> heartbeats { 0 };
};

double benchResidentMB()
{
    const auto status = juce::File ("/proc/self/status").loadFileAsString();
    for (const auto& line : juce::StringArray::fromLines (status))
        if (line.startsWith ("VmRSS:"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getDoubleValue() / 1024.0;
    return -1;
}

/** 1,000 and 5,000 devices, one heartbeat each a second, for 30 s; the peers run in
    a child process of this binary so that their own work is not counted. */
void BM_Announcements (benchmark::State& state)
{
    // PELORA_BENCH_PEERS and PELORA_BENCH_PEER_SECONDS make a shorter trial run.
    const auto fromEnvironment = [] (const char* name, int fallback)
    {
        const auto value = juce::SystemStats::getEnvironmentVariable (name, {}).getIntValue();
        return value > 0 ? value : fallback;
    };
    const int devices = fromEnvironment ("PELORA_BENCH_PEERS", (int) state.range (0));
    const int seconds = fromEnvironment ("PELORA_BENCH_PEER_SECONDS", (int) state.range (1));
    VMarwenDeviceID pc;
    auto service = benchStartService (pc, 0, 0, "127.0.0.1");
    if (service == nullptr)
        return state.SkipWithError ("the service did not start");
    VBenchHeartbeatCounter counter;
    service->VaddDeviceServiceListener (&counter);

    for (auto _ : state)
    {
        juce::ChildProcess peers;
        const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
        if (! peers.start (juce::StringArray { self, VBenchNetwork::peersArgument, juce::String (service->VgetUDPServerPort()),
                                               juce::String (devices), juce::String (seconds) }, juce::ChildProcess::wantStdOut))
        {
            state.SkipWithError ("the peers did not start");
            break;
        }
        // Measured from a second after the first heartbeat, when every device has
        // been heard once, for the peers' sending time less two seconds.
        const auto deadline = juce::Time::getMillisecondCounter() + 10000;
        while (counter.heartbeats == 0 && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep (20);
        juce::Thread::sleep (1000);
        // Memory the earlier cases freed goes back to the system first, so that the
        // resident figure is the service's and not theirs.
        malloc_trim (0);
        const auto startRss = benchResidentMB();
        const auto startCpu = benchCpuSeconds();
        const auto startTime = juce::Time::getMillisecondCounterHiRes();
        const int startCount = counter.heartbeats;
        // The peers' whole sending time, slept through in one wait so that waiting
        // costs this process nothing; their start and end stay outside the window.
        juce::Thread::sleep ((seconds - 2) * 1000);
        const auto wall = (juce::Time::getMillisecondCounterHiRes() - startTime) / 1000.0;
        state.counters["cpu_percent"] = (benchCpuSeconds() - startCpu) / wall * 100.0;
        state.counters["rss_mb"] = benchResidentMB();
        state.counters["rss_growth_mb"] = benchResidentMB() - startRss;
        state.counters["heartbeats_per_s"] = (counter.heartbeats - startCount) / wall;
        for (int waited = 0; peers.isRunning() && waited < 60; ++waited)
            juce::Thread::sleep (1000);
        if (peers.isRunning())
            peers.kill();
        // What the peers said (their open-file limit, when they had to raise it).
        const auto said = peers.readAllProcessOutput().trim();
        if (said.isNotEmpty())
            std::printf ("%s\n", said.toRawUTF8());
    }
    service->VremoveDeviceServiceListener (&counter);
    benchStopService (service);
}

BENCHMARK (BM_Announcements)->Args ({ 1000, 30 })->Args ({ 5000, 30 })->Unit (benchmark::kSecond)->UseRealTime()->Iterations (1);
} // namespace

int VBenchNetwork::VrunHeartbeatPeers (int servicePort, int devices, int seconds)
{
    // A socket per device: thousands of devices need more open files than the usual
    // soft limit of 1,024.
    rlimit files {};
    if (getrlimit (RLIMIT_NOFILE, &files) == 0)
    {
        const rlim_t needed = (rlim_t) devices + 64;
        const bool raise = files.rlim_cur < needed;
        if (raise)
        {
            files.rlim_cur = files.rlim_max == RLIM_INFINITY ? needed : std::min (needed, files.rlim_max);
            setrlimit (RLIMIT_NOFILE, &files);
            getrlimit (RLIMIT_NOFILE, &files);
        }
        std::printf ("heartbeat peers: %d devices, open-file limit %llu%s\n", devices,
                     (unsigned long long) files.rlim_cur, raise ? " (raised)" : "");
        std::fflush (stdout);
    }
    // Four devices on each loopback address from 127.0.0.2 on; beyond 1,000 devices
    // the addresses repeat, each device keeping its own port and MAC. A device here is
    // its socket and its heartbeat, built once: the peers need no thread each, so that
    // thousands of them send on time.
    struct Peer
    {
        int fd = -1;
        std::string heartbeat;
    };
    std::vector<Peer> peers;
    const auto closeAll = [&peers]
    {
        for (auto& peer : peers)
            ::close (peer.fd);
    };
    for (int i = 0; i < devices; ++i)
    {
        const auto address = "127.0.0." + std::to_string (2 + (i / 4) % 250);
        Peer peer;
        peer.fd = ::socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in local {};
        local.sin_family = AF_INET;
        inet_pton (AF_INET, address.c_str(), &local.sin_addr);
        if (peer.fd < 0 || ::bind (peer.fd, reinterpret_cast<const sockaddr*> (&local), sizeof (local)) != 0)
        {
            std::printf ("heartbeat peers: device %d could not open its socket\n", i + 1);
            if (peer.fd >= 0)
                ::close (peer.fd);
            closeAll();
            return 1;
        }
        VSimulatedMarwenDevice::Identity identity;
        char mac[32];
        std::snprintf (mac, sizeof (mac), "02-00-00-00-%02X-%02X", (i >> 8) & 0xFF, i & 0xFF);
        identity.mac = mac;
        identity.ip = address;
        identity.name = "Unit " + std::to_string (i + 1);
        identity.model = "MDSP-816";
        // Announced, never connected to: the listener asks for no device information.
        identity.controlPort = 19150;
        identity.updatePort = 19151;
        peer.heartbeat = VSimulatedMarwenDevice::VheartBeatFrame (identity);
        peers.push_back (std::move (peer));
    }
    sockaddr_in service {};
    service.sin_family = AF_INET;
    service.sin_port = htons ((uint16_t) servicePort);
    inet_pton (AF_INET, "127.0.0.1", &service.sin_addr);
    // Each second's heartbeats spread over the second, as independent devices send them.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    for (int s = 0; s < seconds; ++s)
        for (int i = 0; i < devices; ++i)
        {
            const auto due = start + s * 1000.0 + i * 1000.0 / devices;
            const auto wait = due - juce::Time::getMillisecondCounterHiRes();
            if (wait > 1)
                juce::Thread::sleep ((int) wait);
            const auto& peer = peers[(size_t) i];
            ::sendto (peer.fd, peer.heartbeat.data(), peer.heartbeat.size(), MSG_NOSIGNAL,
                      reinterpret_cast<const sockaddr*> (&service), sizeof (service));
        }
    closeAll();
    return 0;
}

namespace
{
/** Copies bytes with the stuffing mask taken off; a plain loop the compiler vectorises. */
inline void benchUnmask (uint8_t* __restrict out, const uint8_t* __restrict in, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        out[i] = (uint8_t) (in[i] ^ 0x0D);
}

/** Unstuffs a piece straight into its place in the file: false when it does not fill
    exactly `capacity` bytes or is malformed. */
bool benchUnstuffInto (const uint8_t* in, size_t length, uint8_t* out, size_t capacity)
{
    size_t position = 0, count = 0;
    while (position < length)
    {
        const size_t code = (size_t) (in[position] ^ 0x0D);
        if (code == 0 || position + code > length || count + code - 1 > capacity)
            return false;
        benchUnmask (out + count, in + position + 1, code - 1);
        count += code - 1;
        position += code;
        // A group below 255 ends in a zero, except the last, whose zero is no data.
        if (code < 255 && position < length)
        {
            if (count == capacity)
                return false;
            out[count++] = 0;
        }
    }
    return count == capacity;
}

/** One connection of the upload peer: what came and how far it was searched. */
struct VBenchUploadConnection
{
    int fd = -1;
    std::vector<uint8_t> held;
    size_t fill = 0, searched = 0;
};
} // namespace

int VBenchNetwork::VrunUploadPeer (const char* address, int seconds)
{
    // A unit as far as an upload goes, and no further: it takes each frame, unstuffs a
    // file piece into its place and acknowledges it; it answers the file information
    // (so that the bench can check what it holds) and "Ok" to anything else.
    prctl (PR_SET_PDEATHSIG, SIGTERM);
    const auto open = [address] (int type)
    {
        const int fd = ::socket (AF_INET, type | SOCK_CLOEXEC, 0);
        sockaddr_in local {};
        local.sin_family = AF_INET;
        inet_pton (AF_INET, address, &local.sin_addr);
        socklen_t size = sizeof (local);
        if (fd < 0 || ::bind (fd, reinterpret_cast<const sockaddr*> (&local), sizeof (local)) != 0
            || (type == SOCK_STREAM && ::listen (fd, 8) != 0)
            || ::getsockname (fd, reinterpret_cast<sockaddr*> (&local), &size) != 0)
            return std::make_pair (-1, 0);
        return std::make_pair (fd, (int) ntohs (local.sin_port));
    };
    const auto [listener, port] = open (SOCK_STREAM);
    const auto [udp, udpPort] = open (SOCK_DGRAM);
    if (listener < 0 || udp < 0)
        return 1;
    std::printf ("ports %d %d %d\n", port, port, udpPort);
    std::fflush (stdout);

    std::map<std::string, std::vector<uint8_t>> files;
    std::vector<VBenchUploadConnection> connections;
    const auto ok = VSimulatedMarwenDevice::Vframe ("Ok");
    const auto error = VSimulatedMarwenDevice::Vframe ("Error", "/Int/Error:1");
    const auto answer = [&] (const uint8_t* frame, size_t length) -> std::string
    {
        const auto* space = static_cast<const uint8_t*> (std::memchr (frame, ' ', length));
        if (space == nullptr)
            return error;
        const std::string word ((const char*) frame + 1, (size_t) (space - frame - 1));
        const auto* body = space + 1;
        const auto* last = frame + length - 1;   // the 0x0D
        if (word == "UploadFile")
        {
            const auto* colon = static_cast<const uint8_t*> (std::memchr (body, ':', (size_t) (last - body)));
            if (colon == nullptr)
                return error;
            const std::string target ((const char*) body, (size_t) (colon - body));
            const auto open = target.rfind ('[');
            long long first = 0, end = 0, total = 0;
            if (open == std::string::npos
                || std::sscanf (target.c_str() + open, "[%lld %lld %lld]", &first, &end, &total) != 3
                || first < 0 || first > end || end > total || total > (1LL << 30))
                return error;
            auto& file = files[target.substr (0, open)];
            file.resize ((size_t) total);
            return benchUnstuffInto (colon + 1, (size_t) (last - colon - 1), file.data() + first, (size_t) (end - first))
                       ? ok : error;
        }
        if (word == "GetFileInfo")
        {
            // A string segment: the path up to its ':' (the value, empty, follows).
            const auto* colon = static_cast<const uint8_t*> (std::memchr (body, ':', (size_t) (last - body)));
            const std::string path ((const char*) body, (size_t) ((colon != nullptr ? colon : last) - body));
            const auto found = files.find (path);
            if (found == files.end())
                return error;
            const auto hash = juce::MD5 (found->second.data(), found->second.size()).toHexString().toStdString();
            return VSimulatedMarwenDevice::Vframe ("Ok", VSimulatedMarwenDevice::Vtext ("/CPU/File/Info/size",
                                                                                        std::to_string (found->second.size()))
                                                             + ";" + VSimulatedMarwenDevice::Vtext ("/CPU/File/Info/hash", hash));
        }
        return ok;
    };

    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) seconds * 1000;
    while (juce::Time::getMillisecondCounter() < end)
    {
        std::vector<pollfd> fds { { listener, POLLIN, 0 } };
        for (auto& connection : connections)
            fds.push_back ({ connection.fd, POLLIN, 0 });
        if (::poll (fds.data(), (nfds_t) fds.size(), 100) <= 0)
            continue;
        if ((fds[0].revents & POLLIN) != 0)
        {
            const int fd = ::accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0)
                connections.push_back ({ fd, std::vector<uint8_t> (4u << 20), 0, 0 });
        }
        for (size_t i = 1; i < fds.size(); ++i)
        {
            auto& c = connections[i - 1];
            if (fds[i].revents == 0)
                continue;
            if (c.fill == c.held.size())
                c.held.resize (c.held.size() * 2);
            const auto got = ::recv (c.fd, c.held.data() + c.fill, c.held.size() - c.fill, MSG_DONTWAIT);
            if (got <= 0)
            {
                if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                {
                    ::close (c.fd);
                    c.fd = -1;
                }
                continue;
            }
            c.fill += (size_t) got;
            for (;;)
            {
                const auto* stop = static_cast<const uint8_t*> (std::memchr (c.held.data() + c.searched, 0x0D, c.fill - c.searched));
                if (stop == nullptr)
                {
                    c.searched = c.fill;
                    break;
                }
                const auto* start = static_cast<const uint8_t*> (std::memchr (c.held.data(), 0x1B, (size_t) (stop - c.held.data())));
                const size_t used = (size_t) (stop - c.held.data()) + 1;
                if (start != nullptr)
                {
                    const auto reply = answer (start, (size_t) (stop - start) + 1);
                    ::send (c.fd, reply.data(), reply.size(), MSG_NOSIGNAL);
                }
                std::memmove (c.held.data(), c.held.data() + used, c.fill - used);
                c.fill -= used;
                c.searched = 0;
            }
        }
        connections.erase (std::remove_if (connections.begin(), connections.end(),
                                           [] (const VBenchUploadConnection& c) { return c.fd < 0; }),
                           connections.end());
    }
    return 0;
}

int VBenchNetwork::VrunPlainReader (const char* address, int seconds)
{
    prctl (PR_SET_PDEATHSIG, SIGTERM);
    juce::StreamingSocket listener;
    if (! listener.createListener (0, address))
        return 1;
    std::printf ("ports %d\n", listener.getBoundPort());
    std::fflush (stdout);
    std::unique_ptr<juce::StreamingSocket> connection (listener.waitForNextConnection());
    if (connection == nullptr)
        return 1;
    std::vector<char> buffer (1 << 20);
    size_t received = 0;
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) seconds * 1000;
    while (juce::Time::getMillisecondCounter() < end)
    {
        if (connection->waitUntilReady (true, 100) == 0)
            continue;
        const int n = connection->read (buffer.data(), (int) buffer.size(), false);
        if (n <= 0)
            return 0;
        received += (size_t) n;
        // One byte for each whole piece, as the device answers each.
        for (; received >= (size_t) VMarwenService::pieceSize; received -= (size_t) VMarwenService::pieceSize)
        {
            const char ack = 1;
            connection->write (&ack, 1);
        }
    }
    return 0;
}
