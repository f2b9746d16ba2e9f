#pragma once

#include "devices/frame/VFamilyProxyManager.h"
#include "devices/ip232/VIP232DeviceServiceListener.h"

class VIP232DeviceID;

/**
    The proxy manager of the serial-to-Ethernet bridges: one `VIP232DeviceProxy`
    (object type 300010) per bridge, never replaced by a later answer, whose
    synchronisation state follows the online state (1 online, 0 offline). It keeps
    no name table and asks the DSP proxies nothing. Every bridge is known only from
    its announcements: the bridges held are capped (`maximumAdaptersPerSender` from
    one sender, 256 in all), and a place goes to a newcomer once its bridge has been
    quiet for `quietMs`. A singleton; it listens to the
    serial-over-IP service (`VIP232Service`) while the device services run.
*/
class VIP232DeviceProxyManager : public VFamilyProxyManager<VIP232DeviceProxyManager, VIP232DeviceServiceListener>
{
public:
    static constexpr int32_t proxyObjectType = 300010;
    /** Adapters only announce themselves, so each holds one of the places of devices
        known only from datagrams (256): at most this many from one sender address... */
    static constexpr int maximumAdaptersPerSender = 8;
    /** ...and a place changes hands once its adapter has not been heard for this long
        (three discovery rounds and a margin). */
    static constexpr int64_t quietMs = 35000;

    VIP232DeviceProxyManager();
    ~VIP232DeviceProxyManager() override;

    void VaddKnownDevice (uint64_t deviceID, VIP232DeviceID& identity);
    /** The serial-bridge service's answer of a bridge (or a remembered bridge, offline). */
    void VDeviceInfoReceived (juce::int64 deviceID, VIP232DeviceID& identity, bool online, uint32_t sender = 0) override;

protected:
    VDeviceProxy* vcreateProxy (const VDeviceID& identity) override;
    bool vclearsDSPProxies() const override { return false; }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VIP232DeviceProxyManager)
};
