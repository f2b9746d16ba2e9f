#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>

class VPhysicalDeviceFace;

/**
    Told by a physical device what changed about it. Project devices, network-view
    tiles, setup screens and the project editor register with the device they show.

    Every operation is empty here. The physical device calls its status listeners on
    the message thread, the most recently added first; a listener may remove itself
    (or others) during the call.
*/
class VPhysicalDeviceStatusListener
{
public:
    virtual ~VPhysicalDeviceStatusListener() = default;

    /** The proxy's online flag changed. */
    virtual void VphysicalDeviceOnlineChanged (VPhysicalDeviceFace*, bool /*online*/) {}
    /** The proxy's synchronisation state changed (0 new, 1 in step, 2 recheck due, 3 differs). */
    virtual void VphysicalDeviceSyncStateChanged (VPhysicalDeviceFace*, int32_t /*state*/) {}
    /** Never called by the physical devices. */
    virtual void VphysicalDeviceStatusReserved (VPhysicalDeviceFace*, int32_t) {}
    /** A Dante proxy was attached to the device (or taken away). */
    virtual void VphysicalDeviceDanteProxyChanged (VPhysicalDeviceFace*) {}
    /** The identity's status value changed. */
    virtual void VphysicalDeviceStatusValueChanged (VPhysicalDeviceFace*) {}
    /** The identity's flag bits or the progress value changed. */
    virtual void VphysicalDeviceFlagsChanged (VPhysicalDeviceFace*) {}
    /** A network test finished or its results were cleared. */
    virtual void VphysicalDeviceTestResultsChanged (VPhysicalDeviceFace*) {}
    /** Firmware progress (false, false), success (true, false) or failure (false, true). */
    virtual void VphysicalDeviceFirmwareStatus (VPhysicalDeviceFace*, bool /*finished*/, bool /*failed*/) {}
    /** The device is being destroyed: forget it and leave its lists during this call. */
    virtual void VphysicalDeviceDeleted (VPhysicalDeviceFace*) {}

    /** The name the listener shows in its project when it is a project device mapped
        to `device`; empty for any other listener. */
    virtual juce::String VgetMappingName (const VPhysicalDeviceFace*) const { return {}; }
};
