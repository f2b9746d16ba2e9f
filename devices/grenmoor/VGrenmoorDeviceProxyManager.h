#pragma once

#include "devices/frame/VFamilyProxyManager.h"
#include "devices/grenmoor/VGrenmoorDeviceServiceListener.h"

class VGrenmoorDeviceID;
class VGrenmoorService;

/**
    The proxy manager of the processor platform: one `VGrenmoorDeviceProxy` per
    device, of the class its model definition names (`PROXY_ID`), with the definition
    handed to it. It is the platform service's device listener (the service registers
    it when first used) and answers the platform value proxies' device look-ups
    through that service. The physical device manager listens to it like to the other
    families, and hands it the remembered platform devices of "Devices.xml".

    The proxies it creates use its service (the application's unless one is set) and
    its wait clock for the online check's retry pauses (the system's unless one is
    set), so that a test's loopback service and hand-moved clock reach them.

    A singleton: `VgetInstance` creates it, `VdeleteInstance` takes it off its service
    and deletes it with every proxy.
*/
class VGrenmoorDeviceProxyManager : public VServedProxyManager<VGrenmoorDeviceProxyManager, VGrenmoorDeviceServiceListener,
                                                            VGrenmoorService>
{
public:
    VGrenmoorDeviceProxyManager();

    /** A device known before it was heard (a remembered one): its identity, offline. */
    void VaddKnownDevice (uint64_t deviceID, VGrenmoorDeviceID& identity);
    /** False when the manager has no proxy of the ID; else its online flag. */
    bool VfindDeviceOnline (uint64_t deviceID, bool& online) const;

    //==============================================================================
    // VGrenmoorDeviceServiceListener
    void VisDeviceUnknown (juce::int64 deviceID, bool& unknown) override;
    /** A platform identity of the ID, name (also its model, until the device tells
        more), addresses and DHCP flag; `VDeviceInfoReceived` offline. Nothing for an
        empty name. */
    void VDeviceFound (juce::int64 deviceID, const juce::String& name, const juce::String& ipAddress,
                       const juce::String& gateway, const juce::String& subnetMask, bool dhcp) override;
    void VDeviceStatusReceived (juce::int64 deviceID, uint32_t stateWord) override;
    void VDeviceInfoReceived (juce::int64 deviceID, VGrenmoorDeviceID& identity, bool online) override;

protected:
    VDeviceProxy* vcreateProxy (const VDeviceID& identity) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGrenmoorDeviceProxyManager)
};
