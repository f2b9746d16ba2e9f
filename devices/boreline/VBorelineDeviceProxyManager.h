#pragma once

#include "devices/boreline/VBorelineDeviceServiceListener.h"
#include "core/VRepeatedLogLine.h"
#include "devices/frame/VFamilyProxyManager.h"

#include <memory>

class VBorelineDeviceID;
class VBorelineService;
class VNetworkClock;

/**
    The proxy manager of the second product line. It creates the proxies from the
    model definitions, keeps their online state from heartbeats and asks the
    second-line service to broadcast a device-information request when an unknown
    or offline device keeps sending heartbeats (at the 1st, 2nd, 4th ... 128th, then
    every 128th). The broadcast reaches every unit on the LAN, so one serves every
    device that wants it: it goes out at most once per `deviceInfoRequestGapMs` of
    the manager's clock, whatever the number of devices heard. A want that finds the
    last broadcast too recent waits and goes out with the first heartbeat (of any
    device) after the gap. Its log line is written once per 10 s with a count.

    A device known only from its device-information record holds one of the capped
    places of devices known only from datagrams until an exchange with it confirms
    it: its proxy's online check, or (for the kinds whose online command checks
    nothing) a read of its extended information.

    It is the second-line service's device listener: the service calls the
    operations below on its receiving or requesting thread. `VsetDeviceInfoRequester`
    is how the service lends its broadcast. A singleton like the other managers.
*/
class VBorelineDeviceProxyManager : public VFamilyProxyManager<VBorelineDeviceProxyManager, VBorelineDeviceServiceListener>
{
public:
    VBorelineDeviceProxyManager();
    ~VBorelineDeviceProxyManager() override;

    /** The second-line service's device-information broadcast. */
    void VsetDeviceInfoRequester (std::function<void()> requester);
    /** The service new proxies send through (null: the application's) and the clock
        they pause on between online-check attempts (null: the system's); set before
        the manager hears devices (tests). */
    void VsetProxyService (VBorelineService* service, std::shared_ptr<VNetworkClock> waitClock);
    /** The service of the family the manager joins: new proxies send through it, the
        wait clock kept. Leaving (`service` the one joined) goes back to the
        application's. */
    void VjoinProxyService (VBorelineService* service);
    void VleaveProxyService (VBorelineService* service);

    /** The least time between two broadcasts asked for missed heartbeats. */
    static constexpr int64_t deviceInfoRequestGapMs = 1000;
    /** Broadcasts asked of the requester for missed heartbeats so far (tests). */
    int VgetDeviceInfoRequestCount() const;

    void VaddKnownDevice (uint64_t deviceID, VBorelineDeviceID& identity);

    void VDeviceHeartBeatReceived (juce::int64 deviceID, uint16_t stateWord, uint32_t sender = 0) override;
    void VDeviceLocalProgressUpdate (juce::int64 deviceID, bool started, bool finished, const juce::String& caption,
                                     double fraction) override;
    void VDeviceInfoReceived (juce::int64 deviceID, VBorelineDeviceID& identity, bool online, uint32_t sender = 0) override;
    /** Reads the device's current values now, on the calling thread (its DSP proxy's
        work); false when no proxy of the device can. */
    bool VDeviceNotification8002 (juce::int64 deviceID) override;
    /** The device asks for an online check: command 8 of its DSP proxy on a worker. */
    void VDeviceNotification8035 (juce::int64 deviceID) override;
    void VPCPanelDataReceived() override {}
    void VPCFirmwareReceived() override {}
    void VidentifyRequestReceived (bool) override {}
    void VDeviceUDPTestResponseReceived (juce::int64 deviceID) override;

protected:
    VDeviceProxy* vcreateProxy (const VDeviceID& identity) override;

private:
    /** Asks for the broadcast when one is wanted (now, or waiting) and the gap since
        the last has passed. */
    void vrequestDeviceInfo (int64_t now, bool wanted);

    std::function<void()> deviceInfoRequester;
    int64_t lastDeviceInfoRequestAt = std::numeric_limits<int64_t>::min() / 2;   ///< under `lock`
    bool deviceInfoRequestWaiting = false;                                        ///< under `lock`
    int deviceInfoRequests = 0;                                                   ///< under `lock`
    VRepeatedLogLine missedRequestLine { 1, [this] { return vnow(); } };
    VBorelineService* proxyService = nullptr;
    std::shared_ptr<VNetworkClock> proxyWaitClock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VBorelineDeviceProxyManager)
};
