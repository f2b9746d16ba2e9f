#pragma once

#include <juce_core/juce_core.h>

class VDeviceID;

/**
    What the processor-platform value proxies need of the platform: the service's
    value read and write by control path, and the platform device proxy manager's
    look-up of a device's identity and online state by its 64-bit device ID. The
    platform service and its proxy manager implement it; tests hand in a fake.

    Called from proxy worker threads (read, write) and from the DSP proxy manager
    (look-ups), with no lock of the caller held.
*/
class VGrenmoorDSPServiceInterface
{
public:
    virtual ~VGrenmoorDSPServiceInterface() = default;

    /** The value text of the control, false when the device did not answer. */
    virtual bool VreadDSPValue (VDeviceID* device, const juce::String& controlPath, juce::String& value) = 0;
    virtual bool VwriteDSPValue (VDeviceID* device, const juce::String& controlPath, int32_t value) = 0;

    /** The identity of the platform device proxy with that ID, not owned; null when
        there is none. It stays valid until the proxy manager tells the DSP proxy
        manager that the device goes (`VclearProxyTargetDevice`). */
    virtual VDeviceID* VgetDeviceIdentity (uint64_t deviceKey) = 0;
    /** False when there is no device proxy with that ID; else its online flag. */
    virtual bool VfindDeviceOnline (uint64_t deviceKey, bool& online) = 0;
};
