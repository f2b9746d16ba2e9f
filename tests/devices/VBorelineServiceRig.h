#pragma once

#include "net/VNetTestSupport.h"

#include "VBorelineTestFrames.h"
#include "devices/boreline/VBorelineMessage.h"
#include "devices/boreline/VBorelineService.h"
#include "model/identity/VBorelineDeviceID.h"
#include "peers/VSimulatedBorelineDevice.h"

#include <functional>
#include <memory>

/** A second-line service on free loopback ports, a simulated device that hears its
    datagrams, and a listener that records every device event as a line of text. */
namespace VBorelineServiceRigs
{
namespace F = VBorelineTestFrames;

inline const uint8_t pcMac[6] = { 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F };
inline constexpr uint64_t simulatedDeviceID = 0x0050C2A1B2C3ULL; // the MAC inside deviceInfoPayload

/** Records every device event as a line of text. */
struct Recorder : VBorelineDeviceServiceListener
{
    void VDeviceHeartBeatReceived (juce::int64 id, uint16_t status, uint32_t) override
    {
        add ("heartbeat " + juce::String::toHexString (id) + " " + juce::String::toHexString ((int) status));
    }
    void VDeviceLocalProgressUpdate (juce::int64 id, bool first, bool last, const juce::String& caption, double) override
    {
        add ("progress " + juce::String::toHexString (id) + " " + juce::String ((int) first) + juce::String ((int) last)
             + " " + caption);
    }
    void VDeviceInfoReceived (juce::int64 id, VBorelineDeviceID& identity, bool flag, uint32_t) override
    {
        add ("info " + juce::String::toHexString (id) + " " + identity.VgetIPAddressText() + " " + juce::String ((int) flag));
    }
    bool VDeviceNotification8002 (juce::int64 id) override { add ("8002 " + juce::String::toHexString (id)); return true; }
    void VDeviceNotification8035 (juce::int64 id) override { add ("8035 " + juce::String::toHexString (id)); }
    void VPCPanelDataReceived() override { add ("panel"); }
    void VPCFirmwareReceived() override { add ("firmware"); }
    void VidentifyRequestReceived (bool on) override { add ("identify " + juce::String ((int) on)); }
    void VDeviceUDPTestResponseReceived (juce::int64 id) override { add ("udptest " + juce::String::toHexString (id)); }

    void add (const juce::String& line)
    {
        const juce::ScopedLock sl (lock);
        events.add (line);
    }
    juce::StringArray get() const
    {
        const juce::ScopedLock sl (lock);
        return events;
    }
    bool waitForCount (int count) const
    {
        return VwaitUntil ([&] { return get().size() >= count; }, 3000);
    }
    juce::CriticalSection lock;
    juce::StringArray events;
};

inline F::Bytes cpuFrame (uint16_t command, uint16_t sequence = 0, uint64_t source = simulatedDeviceID, uint8_t resultCode = 0)
{
    F::Header h;
    h.source = source;
    h.resultCode = resultCode;
    h.linkType = 2;
    return F::standard (h, F::Payload().cpu (command, 0, sequence));
}

inline F::Bytes deviceInfoFrame (uint64_t source)
{
    F::Header h;
    h.source = source;
    h.linkType = 2;
    return F::standard (h, F::deviceInfoPayload (1, 1, 0));
}

/** A service on free loopback ports whose broadcasts reach the simulated device. */
struct BorelineServiceRig
{
    /** The bound of the TCP client's connect and write waits, which only end a hang. */
    static constexpr int hangLimitMs = 60000;

    explicit BorelineServiceRig (int valuePort = 0, int devicePort = 10001, std::shared_ptr<VNetworkClock> clock = nullptr,
                                 const std::function<void (VBorelineService::Options&)>& adjust = {})
    {
        VBorelineService::Options options;
        options.announcePort = 0;
        options.valuePort = valuePort;
        options.auxiliaryPort = 0;
        options.destinationPort = device.VgetPort();
        options.broadcastOverride = "127.0.0.1";
        options.useInterfaces = false;
        options.heartbeatIntervalMs = 20;
        options.devicePort = devicePort;
        options.clock = std::move (clock);
        // The simulated device answers every request it takes (a silent one is only
        // left by the stop), so these waits only end a hang: a device thread that a
        // busy machine leaves waiting for the processor must not fail a request. The
        // reply limit is read on a clock of the rig's own that nothing moves, so a
        // reply wait ends with the reply or the end of the stream, never with the
        // machine's speed; no test waits for a limit to run out.
        options.tcpTimings.connectTimeoutMs = hangLimitMs;
        options.tcpTimings.writeWaitMs = hangLimitMs;
        options.tcpTimings.clock = replyClock;
        if (adjust)
            adjust (options);
        own.VsetMAC (pcMac);
        service = std::make_unique<VBorelineService> (options);
        service->VstartClients();
        started = service->VstartService (&own, 0, 0, failedPorts);
        service->VaddDeviceServiceListener (&recorder);
    }

    ~BorelineServiceRig()
    {
        service->VremoveDeviceServiceListener (&recorder);
        service->VstopService();
        service->stopThread (10000);
        service->VstopClients();
        VBorelineMessage::VsetLocalDevice (nullptr);
    }

    uint8_t handle (const F::Bytes& frame)
    {
        juce::MemoryBlock block (frame.data(), frame.size());
        uint8_t result = 0xEE;
        service->VudpMessageHandler (block, (int) frame.size(), result, 0);
        return result;
    }

    VSimulatedBorelineDevice device;
    /** The TCP client's reply limit runs on it; no test moves it. */
    std::shared_ptr<VManualClock> replyClock = std::make_shared<VManualClock>();
    VBorelineDeviceID own;
    Recorder recorder;
    std::unique_ptr<VBorelineService> service;
    juce::Array<int> failedPorts;
    bool started = false;
};
} // namespace VBorelineServiceRigs
