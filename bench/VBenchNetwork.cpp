// The design upload to a simulated first-line device against a plain loopback TCP
// copy of the same bytes, and the first-line service's cost of a site's heartbeats.
#include "bench/VBenchNetwork.h"

#include "core/VAddressUtil.h"
#include "core/VSystemSettings.h"
#include "devices/VMarwenService.h"
#include "model/identity/VMarwenDeviceID.h"
#include "peers/VSimulatedMarwenDevice.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <malloc.h>
#include <sys/resource.h>
#include <thread>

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

void BM_DesignUpload (benchmark::State& state)
{
    VSimulatedMarwenDevice device ("127.0.0.2", 600000);
    VSimulatedMarwenDevice::Identity identity;
    identity.mac = "00-11-22-33-44-55";
    device.VsetIdentity (identity);
    device.VsetResponse ("KeepAlive", { VSimulatedMarwenDevice::Action::reply, VSimulatedMarwenDevice::Vframe ("Ok"), 0, 0 });
    device.VsetRecordedMessageLimit (256);
    if (! (device.Vlisten() && device.VlistenUpdates() && device.VopenUdp()))
        return state.SkipWithError ("the simulated device could not listen");
    VMarwenDeviceID pc, target;
    auto service = benchStartService (pc, device.VgetUdpPort(), device.VgetPort(), "127.0.0.2");
    if (service == nullptr)
        return state.SkipWithError ("the service did not start");

    uint8_t mac[6] {}, ip[4] {};
    VUtility::VparseMACAddress (juce::String (identity.mac), mac);
    VUtility::VparseIPAddress ("127.0.0.2", ip);
    target.VsetMAC (mac);
    target.VsetID (0x001122334455ULL);
    target.VsetIPAddress (ip);
    target.VsetControlPort ((uint32_t) device.VgetPort());
    target.VsetUpdatePort ((uint32_t) device.VgetUpdatePort());

    const auto& block = benchUploadBlock();
    for (auto _ : state)
        if (! service->VloadDeviceFile (&target, "/CPU/File/Design.bin", block.getData(), (uint32_t) block.getSize()))
            return state.SkipWithError ("the upload failed");
    if (device.VgetFile ("/CPU/File/Design.bin").size() != block.getSize())
        state.SkipWithError ("the device holds another file than was sent");
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) block.getSize());
    benchStopService (service);
}

/** The same bytes in the same 1 MiB writes to a plain reader on loopback, which
    acknowledges the whole with one byte. */
void BM_PlainLoopbackCopy (benchmark::State& state)
{
    juce::StreamingSocket listener;
    if (! listener.createListener (0, "127.0.0.3"))
        return state.SkipWithError ("no listener");
    const auto& block = benchUploadBlock();
    std::atomic<bool> stop { false };
    std::thread reader ([&]
    {
        std::unique_ptr<juce::StreamingSocket> connection (listener.waitForNextConnection());
        if (connection == nullptr)
            return;
        std::vector<char> buffer (1 << 20);
        size_t received = 0;
        while (! stop)
        {
            if (connection->waitUntilReady (true, 100) == 0)
                continue;
            const int n = connection->read (buffer.data(), (int) buffer.size(), false);
            if (n <= 0)
                return;
            received += (size_t) n;
            if (received >= block.getSize())
            {
                received -= block.getSize();
                const char ack = 1;
                connection->write (&ack, 1);
            }
        }
    });
    juce::StreamingSocket client;
    if (! client.connect ("127.0.0.3", listener.getBoundPort(), 2000))
    {
        listener.close();
        reader.join();
        return state.SkipWithError ("no connection");
    }
    const auto* bytes = static_cast<const char*> (block.getData());
    for (auto _ : state)
    {
        for (size_t at = 0; at < block.getSize(); at += VMarwenService::pieceSize)
            client.write (bytes + at, (int) juce::jmin ((size_t) VMarwenService::pieceSize, block.getSize() - at));
        char ack = 0;
        if (client.read (&ack, 1, true) != 1)
        {
            state.SkipWithError ("no acknowledgement");
            break;
        }
    }
    stop = true;
    client.close();
    reader.join();
    listener.close();
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) block.getSize());
}

BENCHMARK (BM_PlainLoopbackCopy)->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (2.0);
BENCHMARK (BM_DesignUpload)->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (2.0);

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

double benchCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_utime.tv_sec + (double) usage.ru_stime.tv_sec
         + ((double) usage.ru_utime.tv_usec + (double) usage.ru_stime.tv_usec) / 1e6;
}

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
        // Measured from the first heartbeat for the peers' sending time less a second.
        const auto deadline = juce::Time::getMillisecondCounter() + 10000;
        while (counter.heartbeats == 0 && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep (20);
        // Memory the earlier cases freed goes back to the system first, so that the
        // resident figure is the service's and not theirs.
        malloc_trim (0);
        const auto startRss = benchResidentMB();
        const auto startCpu = benchCpuSeconds();
        const auto startTime = juce::Time::getMillisecondCounterHiRes();
        const int startCount = counter.heartbeats;
        // The peers' whole sending time, slept through in one wait so that waiting
        // costs this process nothing; their start and end stay outside the window.
        juce::Thread::sleep ((seconds - 1) * 1000);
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
    // the addresses repeat, each device keeping its own port and MAC.
    std::vector<std::unique_ptr<VSimulatedMarwenDevice>> peers;
    for (int i = 0; i < devices; ++i)
    {
        const auto address = "127.0.0." + std::to_string (2 + (i / 4) % 250);
        auto peer = std::make_unique<VSimulatedMarwenDevice> (address, (seconds + 10) * 1000);
        VSimulatedMarwenDevice::Identity identity;
        char mac[32];
        std::snprintf (mac, sizeof (mac), "02-00-00-00-%02X-%02X", (i >> 8) & 0xFF, i & 0xFF);
        identity.mac = mac;
        identity.name = "Unit " + std::to_string (i + 1);
        identity.model = "MDSP-816";
        // Announced, never connected to: the listener asks for no device information.
        identity.controlPort = 19150;
        identity.updatePort = 19151;
        peer->VsetIdentity (identity);
        if (! peer->VopenUdp())
            return 1;
        peer->VsetServicePort (servicePort);
        peers.push_back (std::move (peer));
    }
    // Each second's heartbeats spread over the second, as independent devices send them.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    for (int s = 0; s < seconds; ++s)
        for (int i = 0; i < devices; ++i)
        {
            const auto due = start + s * 1000.0 + i * 1000.0 / devices;
            const auto wait = due - juce::Time::getMillisecondCounterHiRes();
            if (wait > 1)
                juce::Thread::sleep ((int) wait);
            peers[(size_t) i]->VsendHeartBeat();
        }
    return 0;
}
