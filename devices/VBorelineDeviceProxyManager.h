#pragma once

#include "devices/VDeviceProxyManager.h"

class VBorelineDeviceID;

/**
    The proxy manager of the second product line. It creates the proxies from the
    model definitions, keeps their online state from heartbeats and asks the
    second-line service to broadcast a device-information request when an unknown
    or offline device keeps sending heartbeats (at the 1st, 2nd, 4th ... 128th, then
    every 128th).

    The second-line service calls the operations below on its own thread; until that
    service exists they are its listener face, and `VsetDeviceInfoRequester` is how
    it lends its broadcast. A singleton like the other managers.
*/
class VBorelineDeviceProxyManager : public VDeviceProxyManager
{
public:
    VBorelineDeviceProxyManager();
    ~VBorelineDeviceProxyManager() override;

    static VBorelineDeviceProxyManager* VgetInstance();
    static VBorelineDeviceProxyManager* VfindInstance();
    static void VdeleteInstance();

    /** The second-line service's device-information broadcast. */
    void VsetDeviceInfoRequester (std::function<void()> requester);

    void VaddKnownDevice (uint64_t deviceID, VBorelineDeviceID& identity);

    void VDeviceHeartBeatReceived (juce::int64 deviceID, uint16_t stateWord);
    void VDeviceLocalProgressUpdate (juce::int64 deviceID, bool started, bool finished, const juce::String& caption,
                                     double fraction);
    void VDeviceInfoReceived (juce::int64 deviceID, VBorelineDeviceID& identity, bool online);
    void VDeviceUDPTestResponse (juce::int64 deviceID);

protected:
    VDeviceProxy* vcreateProxy (const VDeviceID& identity) override;
    const char* vmissingProxyText() const override;

private:
    std::function<void()> deviceInfoRequester;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VBorelineDeviceProxyManager)
};
