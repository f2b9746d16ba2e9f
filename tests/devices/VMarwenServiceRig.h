#pragma once

#include "net/VNetTestSupport.h"

#include "core/VAddressUtil.h"
#include "core/VSystemSettings.h"
#include "devices/marwen/VMarwenService.h"
#include "model/identity/VMarwenDeviceID.h"
#include "peers/VSimulatedMarwenDevice.h"

#include <gtest/gtest.h>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

/**
    A first-line service on free loopback ports, talking to one simulated device that
    acts as a whole device, with one listener that records every event as a line of
    text in arrival order.
*/
namespace VMarwenServiceTesting
{
using Device = VSimulatedMarwenDevice;

/** The PC's MAC and its text. */
inline const uint8_t pcMac[6] = { 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F };
inline const std::string pcMacText = "0A-0B-0C-0D-0E-0F";
/** The simulated device's MAC, its text and its device ID. */
inline const std::string deviceMacText = "00-11-22-33-44-55";
constexpr juce::int64 deviceID = 0x001122334455LL;

/** Records every event of the three listener kinds as one text line each. */
struct Recorder : VMarwenDeviceServiceListener, VMarwenDSPServiceListener, VMarwenControlCommandListener
{
    /** A heartbeat's verdict is the one set here; what a heard-only proxy would be
        made of is recorded as "network" when one is wanted. Answers and requests pass;
        connections open unless `refuseOpen` (each look counted). */
    VAnnouncementVerdict VcheckDeviceHeartBeat (const VAnnouncement& heard) override
    {
        VAnnouncementVerdict verdict;
        if (heard.kind == VAnnouncement::Kind::open)
        {
            ++opensChecked;
            verdict.skip = refuseOpen.load();
            return verdict;
        }
        if (heard.kind != VAnnouncement::Kind::heartbeat)
            return verdict;
        const auto id = (juce::int64) heard.deviceID;
        add ("heartbeat " + juce::String::toHexString (id));
        verdict.skip = skip.load();
        verdict.askInformation = wantInfo.load();
        verdict.makeHeardOnly = ! verdict.skip && wantNetwork.load();
        if (verdict.makeHeardOnly)
        {
            const auto& carried = heard.carried;
            add ("network " + juce::String::toHexString (id) + " " + carried.model + " " + carried.ipAddress + " "
                 + carried.gateway + " " + carried.subnetMask + " " + juce::String ((int) carried.dhcp));
        }
        return verdict;
    }
    void VDeviceInfoRequestFailed (juce::int64 id, const juce::String& ip, const juce::String&, const juce::String&,
                                   bool) override
    {
        if (onFailed)
            onFailed();
        add ("failed " + juce::String::toHexString (id) + " " + ip);
    }
    void VDeviceStatusReceived (juce::int64 id, int32_t status) override
    {
        add ("status " + juce::String::toHexString (id) + " " + juce::String (status));
    }
    void VDeviceLocalProgressUpdate (juce::int64 id, bool started, bool finished, const juce::String& caption,
                                     double fraction) override
    {
        add ("progress " + juce::String::toHexString (id) + " " + juce::String ((int) started) + juce::String ((int) finished)
             + " " + caption + " " + juce::String (fraction, 2));
    }
    void VDeviceInfoReceived (juce::int64 id, VMarwenDeviceID& identity, bool online, bool queried) override
    {
        add ("info " + juce::String::toHexString (id) + " " + identity.VgetIPAddressText() + " "
             + juce::String ((int) identity.VgetControlPort()) + " " + juce::String ((int) identity.VgetUpdatePort()) + " "
             + identity.VgetModelName() + " " + juce::String ((int) online) + juce::String ((int) queried));
    }
    void VDeviceUdpTestResponseReceived (juce::int64 id) override { add ("udptest " + juce::String::toHexString (id)); }
    void VDeviceUpdateReceived (juce::int64 id) override { add ("update " + juce::String::toHexString (id)); }

    void VDSPDataUpdated (juce::int64 id, juce::int64 key, const juce::String& value) override
    {
        add ("value " + juce::String::toHexString (id) + " " + juce::String::toHexString (key) + " " + value);
    }
    void VgetDeviceSubscriptionList (juce::int64, juce::StringArray& targets) override
    {
        const juce::ScopedLock sl (lock);
        targets.addArray (subscriptions);
    }

    void VresetRequested() override { add ("reset"); }
    void VethernetSetupRequested (const uint8_t* ip, const uint8_t* gateway, const uint8_t* mask, bool dhcp,
                                  const uint8_t* dns) override
    {
        add ("ethernet " + VUtility::VgetIPAddressString (ip) + " " + VUtility::VgetIPAddressString (gateway) + " "
             + VUtility::VgetIPAddressString (mask) + " " + juce::String ((int) dhcp) + " "
             + VUtility::VgetIPAddressString (dns));
    }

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
    /** Events that begin with the prefix. */
    juce::StringArray get (const juce::String& prefix) const
    {
        juce::StringArray matching;
        for (auto& line : get())
            if (line.startsWith (prefix))
                matching.add (line);
        return matching;
    }
    void clear()
    {
        const juce::ScopedLock sl (lock);
        events.clear();
    }
    bool waitFor (const juce::String& prefix, int count = 1, int timeoutMs = 5000) const
    {
        return VwaitUntil ([&] { return get (prefix).size() >= count; }, timeoutMs);
    }

    std::atomic<bool> skip { false }, wantNetwork { false }, wantInfo { true }, refuseOpen { false };
    std::atomic<int> opensChecked { 0 };
    juce::StringArray subscriptions;
    std::function<void()> onFailed;
    mutable juce::CriticalSection lock;
    juce::StringArray events;
};

/** The device, the service and the recorder, wired together; torn down in order. */
struct Rig
{
    /** `controlPort` 0: the device listens on a free port. With `informationPort` the
        device answers address-only queries on a port of their own, as devices do.
        `adjust` changes the service's options before it is made. */
    explicit Rig (int controlPort = 0, const std::string& deviceAddress = "127.0.0.2", bool informationPort = false,
                  const std::function<void (VMarwenService::Options&)>& adjust = {})
        : device (deviceAddress)
    {
        Device::Identity identity;
        identity.mac = deviceMacText;
        device.VsetIdentity (identity);
        device.VsetClock (clock.get());
        // Keep-alive replies carry a status event; tests that want it ask for it.
        device.VsetResponse ("KeepAlive", { Device::Action::reply, Device::Vframe ("Ok"), 0, 0 });
        listening = device.Vlisten (controlPort) && device.VlistenUpdates() && device.VopenUdp()
                    && (! informationPort || device.VlistenWan());

        pc.VsetMAC (pcMac);
        VSystemSettings::get().VsetLocalInterfaceAddresses ({ "127.0.0.1" });

        VMarwenService::Options options;
        options.udpServerPort = 0;
        options.udpDestinationPort = device.VgetUdpPort();
        options.deviceControlPort = informationPort ? device.VgetWanPort() : device.VgetPort();
        options.broadcastOverride = deviceAddress;
        options.timings.clock = clock;
        options.timings.connectTimeoutMs = 1000;
        options.timings.writeWaitMs = 1000;
        options.timings.replyIdleLimitMs = replyIdleLimitMs;
        options.timings.periodicReplyIdleMs = 300;
        if (adjust)
            adjust (options);
        service = std::make_unique<VMarwenService> (options);
        service->VstartClients();
        juce::Array<int> failed;
        started = service->VstartService (&pc, failed);
        device.VsetServicePort (service->VgetUDPServerPort());
        service->VaddDeviceServiceListener (&recorder);
        service->VaddDSPServiceListener (&recorder);
        service->VaddControlCommandListener (&recorder);
    }

    ~Rig()
    {
        if (service == nullptr)
            return; // a test deleted it already
        service->VremoveDeviceServiceListener (&recorder);
        service->VremoveDSPServiceListener (&recorder);
        service->VremoveControlCommandListener (&recorder);
        service->VstopService();
        service->VstopClients();
        service.reset();
    }

    /** The device's identity as a proxy would hold it after its announcement. */
    VMarwenDeviceID& target()
    {
        const auto announced = device.VgetIdentity();
        uint8_t mac[6] {};
        VUtility::VparseMACAddress (juce::String (announced.mac), mac);
        identity.VsetMAC (mac);
        identity.VsetID ((uint64_t) deviceID);
        uint8_t ip[4] {};
        VUtility::VparseIPAddress (juce::String (announced.ip), ip);
        identity.VsetIPAddress (ip);
        identity.VsetControlPort ((uint32_t) announced.controlPort);
        identity.VsetUpdatePort ((uint32_t) announced.updatePort);
        return identity;
    }

    /** Received messages of one command word, in order. */
    std::vector<Device::Received> received (const std::string& word) const
    {
        std::vector<Device::Received> matching;
        for (auto& message : device.VgetReceived())
            if (Device::VgetWord (message.bytes) == word)
                matching.push_back (message);
        return matching;
    }

    /** For a wait on an answer the device never gives: once the device has left
        `unanswered` more messages (counted from `unansweredBefore`) without an answer,
        moves the clock past the reply idle limit, again and again, until `done` holds.
        Until then the clock stands still, so every answer the device does give is taken
        however slowly the machine runs. False when `done` never came. */
    bool moveClockUntil (const std::function<bool()>& done, int unansweredBefore, int unanswered = 1)
    {
        VwaitUntil ([&] { return done() || device.VgetUnansweredCount() >= unansweredBefore + unanswered; }, 60000);
        for (int moves = 0; moves < 30000; ++moves)
        {
            if (done())
                return true;
            clock->Vadvance (replyIdleLimitMs);
            juce::Thread::sleep (2);
        }
        return done();
    }

    /** Runs a call that waits for an answer the device never gives, moving the clock
        (as `moveClockUntil` does) on another thread until the call returns. */
    template <typename Call>
    auto untilIdledOut (Call&& call, int unanswered = 1)
    {
        std::atomic<bool> done { false };
        const int before = device.VgetUnansweredCount();
        std::thread mover ([&] { moveClockUntil ([&] { return done.load(); }, before, unanswered); });
        struct Join
        {
            ~Join() { done = true; thread.join(); }
            std::atomic<bool>& done;
            std::thread& thread;
        } join { done, mover };
        return call();
    }

    /** Hands bytes to the UDP handler as the server's processor would, as a datagram
        from `sender` (by default the loopback address its simulated units use). */
    void udp (const std::string& bytes, uint32_t sender = 0x7f000001)
    {
        juce::MemoryBlock block (bytes.data(), bytes.size());
        uint8_t result = 0;
        service->VudpMessageHandler (block, (int) bytes.size(), result, sender);
    }

    static constexpr int replyIdleLimitMs = 1000;
    std::shared_ptr<VManualClock> clock = std::make_shared<VManualClock>();
    Device device;
    VMarwenDeviceID pc, identity;
    Recorder recorder;
    std::unique_ptr<VMarwenService> service;
    bool listening = false;
    bool started = false;
};

/** Expected event lines. */
inline juce::StringArray lines (std::initializer_list<juce::String> texts)
{
    juce::StringArray result;
    for (auto& text : texts)
        result.add (text);
    return result;
}

/** Segments joined as a string-kind message carries them. */
inline std::string texts (const std::vector<std::pair<std::string, std::string>>& segments)
{
    std::string joined;
    for (auto& segment : segments)
        joined += (joined.empty() ? "" : ";") + Device::Vtext (segment.first, segment.second);
    return joined;
}

/** The key of a target path, as the listeners get it. */
inline juce::String keyOf (const juce::String& path)
{
    return juce::String::toHexString ((juce::int64) VMarwenMessage::VgetTargetKey (path));
}
} // namespace VMarwenServiceTesting
