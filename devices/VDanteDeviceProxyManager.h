#pragma once

#include "devices/VDeviceProxyManager.h"

class VDanteDeviceID;

/**
    Keeps one `VDanteDeviceProxy` per Dante device ID and tells the physical-device
    manager of them, like the other proxy managers. This manager only takes the Dante
    identities it is handed (remembered devices from the device list, or a caller
    that learnt of a device) and creates the proxies offline or online as told; the
    Dante integration, which discovers the devices and renames or re-identifies them,
    replaces it under the same names. A singleton.
*/
class VDanteDeviceProxyManager : public VDeviceProxyManager
{
public:
    VDanteDeviceProxyManager();
    ~VDanteDeviceProxyManager() override;

    static VDanteDeviceProxyManager* VgetInstance();
    static VDanteDeviceProxyManager* VfindInstance();
    static void VdeleteInstance();

    /** A stored Dante identity, as if the device had been discovered (offline). */
    void VaddDeviceFromDeviceID (uint64_t deviceID, VDanteDeviceID& identity);
    /** A Dante device's identity with its online state. */
    void VDeviceInfoReceived (juce::int64 deviceID, VDanteDeviceID& identity, bool online);

protected:
    VDeviceProxy* vcreateProxy (const VDeviceID& identity) override;
    bool vclearsDSPProxies() const override { return false; }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDanteDeviceProxyManager)
};
