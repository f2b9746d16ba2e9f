// The design upload to a simulated first-line device against a plain loopback TCP
// copy of the same bytes, and the first-line service's cost of a site's heartbeats.
#include "bench/VBenchNetwork.h"

#include "core/VAddressUtil.h"
#include "core/VSystemSettings.h"
#include "devices/marwen/VMarwenBinaryMessage.h"
#include "devices/marwen/VMarwenService.h"
#include "devices/marwen/VMarwenStringMessage.h"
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
#if defined(__SSE2__)
 #include <emmintrin.h>
#endif
#include <malloc.h>
#include <map>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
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

/** The hash the device gives for a file that holds exactly the upload block. */
juce::String benchUploadHash()
{
    return juce::MD5 (benchUploadBlock()).toHexString();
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

/** A device is a machine of its own: the upload cases' peers run on the last core and
    the sending side (this thread and the threads it starts meanwhile) on the others,
    so that the figures do not swing with where the scheduler happens to put the two
    (on one core they share, on two they overlap). Nothing changes on one core. */
bool benchPeerCore (cpu_set_t& set)
{
    const auto cores = (int) std::thread::hardware_concurrency();
    CPU_ZERO (&set);
    if (cores < 2)
        return false;
    CPU_SET (cores - 1, &set);
    return true;
}

struct VBenchSenderCores
{
    VBenchSenderCores()
    {
        const auto cores = (int) std::thread::hardware_concurrency();
        if (cores < 2 || sched_getaffinity (0, sizeof (before), &before) != 0)
            return;
        cpu_set_t senders;
        CPU_ZERO (&senders);
        for (int core = 0; core < cores - 1; ++core)
            CPU_SET (core, &senders);
        pinned = sched_setaffinity (0, sizeof (senders), &senders) == 0;
    }
    ~VBenchSenderCores()
    {
        if (pinned)
            sched_setaffinity (0, sizeof (before), &before);
    }
    cpu_set_t before {};
    bool pinned = false;
};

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
    VBenchSenderCores senderCores;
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
    if (! service->VreadDeviceFileInfo (&target, path, size, hash) || (size_t) size != block.getSize()
        || hash != benchUploadHash())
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
    VBenchSenderCores senderCores;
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
    // The device must hold exactly what was sent: its file information names the hash.
    VMarwenStringMessage query;
    query.VinitializeMessage (VMarwenMessage::commandGetFileInfo);
    query.VaddSegment (VMarwenMessage::commandGetFileInfo, path, juce::String ("0"));
    int queryLength = 0;
    const auto* queryBytes = query.VgetMessageBuffer (queryLength);
    std::string info;
    char c = 0;
    if (client.write (queryBytes, queryLength) == queryLength)
        while (info.size() < 4096 && client.read (&c, 1, true) == 1 && (info += c, c != '\x0D'))
            continue;
    if (info.find (benchUploadHash().toStdString()) == std::string::npos)
        state.SkipWithError ("the device holds another file than was sent");
    client.close();
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) block.getSize());
}

/** The same bytes in the same 1 MiB pieces to a plain reader in a process of its own,
    which acknowledges each piece with one byte, as the device acknowledges each. */
void BM_PlainLoopbackCopy (benchmark::State& state)
{
    VBenchSenderCores senderCores;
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
    VAnnouncementVerdict VcheckDeviceHeartBeat (const VAnnouncement& heard) override
    {
        if (heard.kind == VAnnouncement::Kind::heartbeat)
            ++heartbeats;
        return {};
    }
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

/** Unstuffs a value as its bytes arrive, straight into its place in the file, as a
    unit does: each received chunk is decoded once, while the rest is still on its way,
    so that at the frame's end only the last chunk is left to do. Groups, and the zero
    between two of them, may fall across chunks. */
struct VBenchStreamUnstuffer
{
    void start (uint8_t* place, size_t size)
    {
        out = place;
        capacity = size;
        count = groupLeft = 0;
        zeroPending = failed = false;
    }

    /** Decodes the next bytes of the value; none is the frame's end byte (0x0D), which
        no stuffed byte equals. */
    void add (const uint8_t* in, size_t length)
    {
        const auto* end = in + length;
        while (in < end && ! failed)
        {
            if (groupLeft == 0)
            {
                // A group below 255 ends in a zero, written once the next group shows
                // that it was not the last.
                if (zeroPending)
                {
                    if (count == capacity)
                        return fail();
                    out[count++] = 0;
                }
                const size_t code = (size_t) (*in++ ^ 0x0D);
                groupLeft = code - 1;
                zeroPending = code < 255;
                continue;
            }
            const size_t run = std::min (groupLeft, (size_t) (end - in));
            if (run > capacity - count)
                return fail();
            unmaskRun (in, run, (size_t) (end - in));
            count += run;
            in += run;
            groupLeft -= run;
        }
    }

    /** At the frame's end: whether the value filled exactly its place, its last group
        whole (that group's zero is no data). */
    bool finish() const { return ! failed && groupLeft == 0 && count == capacity; }

    void fail() { failed = true; }

    /** A group's bytes 16 at a time, as a unit's decoder does, without a byte-wise tail:
        a run's last step ends at its end and overlaps the step before it; a run below 16
        bytes takes one step whose lanes past it are rewritten by the groups that follow,
        where both the input (`available` bytes) and the place have room for it. */
    void unmaskRun (const uint8_t* in, size_t run, size_t available)
    {
        auto* to = out + count;
#if defined(__SSE2__)
        const __m128i mask = _mm_set1_epi8 (0x0D);
        const auto step = [&] (size_t at)
        {
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (to + at),
                              _mm_xor_si128 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (in + at)), mask));
        };
        if (run >= 16)
        {
            for (size_t at = 0; at + 16 <= run; at += 16)
                step (at);
            if (run % 16 != 0)
                step (run - 16);
            return;
        }
        if (run > 0 && available >= 16 && capacity - count >= 16)
            return step (0);
#endif
        (void) available;
        benchUnmask (to, in, run);
    }

    uint8_t* out = nullptr;
    size_t capacity = 0, count = 0, groupLeft = 0;
    bool zeroPending = false, failed = false;
};

/** One connection of the upload peer and where it is in the frame that is arriving. */
struct VBenchUploadConnection
{
    enum class Stage
    {
        seek,    // before a frame's start byte (0x1B)
        head,    // the start byte, the command word and the path, up to ':' or the end
        frame,   // the rest of a small frame of another command, kept whole
        value,   // an upload's value, unstuffed as it comes
        skip     // the rest of a frame that is answered with an error at its end
    };

    int fd = -1;
    Stage stage = Stage::seek;
    std::string kept;   // the frame so far, in the head and frame stages
    VBenchStreamUnstuffer value;
};

/** The most a frame's head or a small frame may hold; beyond it the frame is refused. */
constexpr size_t benchMostKept = 64 * 1024;
} // namespace

int VBenchNetwork::VrunUploadPeer (const char* address, int seconds)
{
    // A unit as far as an upload goes, and no further: it takes each frame, unstuffs a
    // file piece into its place as the bytes arrive and acknowledges it at its end; it
    // answers the file information (so that the bench can check what it holds) and
    // "Ok" to anything else.
    prctl (PR_SET_PDEATHSIG, SIGTERM);
    if (cpu_set_t peerCore; benchPeerCore (peerCore))
        sched_setaffinity (0, sizeof (peerCore), &peerCore);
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
    const std::string uploadHead ("\x1BUploadFile ");

    // The answer to a whole small frame of a command other than an upload.
    const auto answer = [&] (const std::string& frame) -> std::string
    {
        const auto space = frame.find (' ');
        if (space == std::string::npos)
            return error;
        const auto word = frame.substr (1, space - 1);
        if (word == "UploadFile")
            return error;   // one without its path and value
        if (word == "GetFileInfo")
        {
            // A string segment: the path up to its ':' (the value, empty, follows).
            const auto colon = frame.find (':', space + 1);
            const auto path = frame.substr (space + 1, (colon != std::string::npos ? colon : frame.size() - 1) - space - 1);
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

    // An upload's head "path[first end total]" gives the value its place in the file.
    const auto startValue = [&] (VBenchUploadConnection& c)
    {
        const auto target = c.kept.substr (uploadHead.size(), c.kept.size() - uploadHead.size() - 1);
        const auto open = target.rfind ('[');
        long long first = 0, end = 0, total = 0;
        if (open == std::string::npos
            || std::sscanf (target.c_str() + open, "[%lld %lld %lld]", &first, &end, &total) != 3
            || first < 0 || first > end || end > total || total > (1LL << 30))
            return false;
        auto& file = files[target.substr (0, open)];
        file.resize ((size_t) total);
        c.value.start (file.data() + first, (size_t) (end - first));
        return true;
    };
    const auto reply = [] (const VBenchUploadConnection& c, const std::string& bytes)
    { ::send (c.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); };

    // Takes what one read brought, frame by frame: nothing is kept of an upload's value
    // beyond its place in the file.
    const auto take = [&] (VBenchUploadConnection& c, const uint8_t* in, size_t length)
    {
        const auto* end = in + length;
        while (in < end)
        {
            using Stage = VBenchUploadConnection::Stage;
            const auto find = [&] (uint8_t byte) { return static_cast<const uint8_t*> (std::memchr (in, byte, (size_t) (end - in))); };
            switch (c.stage)
            {
                case Stage::seek:
                {
                    const auto* start = find (0x1B);
                    if (start == nullptr)
                        return;
                    c.kept.assign (1, '\x1B');
                    c.stage = Stage::head;
                    in = start + 1;
                    break;
                }
                case Stage::head:
                case Stage::frame:
                {
                    // The end byte is looked for only before the head's ':', so that an
                    // upload's value is searched once, in its own stage.
                    const auto* colon = c.stage == Stage::head ? find (':') : nullptr;
                    const auto* stop = static_cast<const uint8_t*> (
                        std::memchr (in, 0x0D, (size_t) ((colon != nullptr ? colon : end) - in)));
                    const auto* to = stop != nullptr ? stop : colon;
                    const auto* taken = to != nullptr ? to + 1 : end;
                    if (c.kept.size() + (size_t) (taken - in) > benchMostKept)
                    {
                        c.stage = Stage::skip;
                        break;
                    }
                    c.kept.append ((const char*) in, (size_t) (taken - in));
                    in = taken;
                    if (to == nullptr)
                        return;
                    if (to == stop)
                    {
                        reply (c, answer (c.kept));
                        c.stage = Stage::seek;
                    }
                    else if (c.kept.compare (0, uploadHead.size(), uploadHead) != 0)
                        c.stage = Stage::frame;
                    else
                        c.stage = startValue (c) ? Stage::value : Stage::skip;
                    break;
                }
                case Stage::value:
                {
                    const auto* stop = find (0x0D);
                    c.value.add (in, (size_t) ((stop != nullptr ? stop : end) - in));
                    if (stop == nullptr)
                        return;
                    reply (c, c.value.finish() ? ok : error);
                    c.stage = Stage::seek;
                    in = stop + 1;
                    break;
                }
                case Stage::skip:
                {
                    const auto* stop = find (0x0D);
                    if (stop == nullptr)
                        return;
                    reply (c, error);
                    c.stage = Stage::seek;
                    in = stop + 1;
                    break;
                }
            }
        }
    };

    // Read as the plain reader reads: its socket options (those its socket library
    // sets on an accepted connection) and up to 1 MiB a read, one read each time the
    // connection is ready.
    std::vector<uint8_t> buffer (1u << 20);
    std::vector<pollfd> fds;
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) seconds * 1000;
    while (juce::Time::getMillisecondCounter() < end)
    {
        fds.assign (1, { listener, POLLIN, 0 });
        for (auto& connection : connections)
            fds.push_back ({ connection.fd, POLLIN, 0 });
        if (::poll (fds.data(), (nfds_t) fds.size(), 100) <= 0)
            continue;
        if ((fds[0].revents & POLLIN) != 0)
        {
            const int fd = ::accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0)
            {
                const int bufferSize = 65536, noDelay = 1;
                ::setsockopt (fd, SOL_SOCKET, SO_RCVBUF, &bufferSize, sizeof (bufferSize));
                ::setsockopt (fd, SOL_SOCKET, SO_SNDBUF, &bufferSize, sizeof (bufferSize));
                ::setsockopt (fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof (noDelay));
                connections.emplace_back();
                connections.back().fd = fd;
            }
        }
        for (size_t i = 1; i < fds.size(); ++i)
        {
            auto& c = connections[i - 1];
            if (fds[i].revents == 0)
                continue;
            const auto got = ::recv (c.fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (got <= 0)
            {
                if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                {
                    ::close (c.fd);
                    c.fd = -1;
                }
                continue;
            }
            take (c, buffer.data(), (size_t) got);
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
    if (cpu_set_t peerCore; benchPeerCore (peerCore))
        sched_setaffinity (0, sizeof (peerCore), &peerCore);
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
