#pragma once

#include "model/ids/VUnique64BitID.h"
#include "dante/VDanteProcessDevice.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

/**
    Every process device of the Dante layer, by 64-bit device ID and by the 64-bit
    hash of its name (JUCE's string hash; two names with one hash count as one
    name). Owns its devices. A single instance, created on first use.

    New devices get a temporary ID from 2^48 up, above the 48-bit range of the IDs
    taken from a device's MAC address later (`VchangeProcessDeviceID`); temporary
    IDs are given back when they are left.

    Devices are created and destroyed on the Dante processing thread while the
    message thread looks them up by name, so the maps are guarded by a lock of the
    list's own.
*/
class VDanteProcessDeviceList
{
public:
    /** The first temporary ID; IDs at or above it are temporary. */
    static constexpr uint64_t firstTemporaryID = (uint64_t) 1 << 48;

    static VDanteProcessDeviceList& VgetInstance();
    /** True when the instance exists (without creating it). */
    static bool VhasInstance();
    /** Deletes every process device and the list; a later access creates a new one. */
    static void VdeleteInstance();

    VDanteProcessDeviceList();
    ~VDanteProcessDeviceList();

    /** A new device of that name, or null (logged) when the name or the new ID is
        listed already; the ID then stays taken. */
    VDanteProcessDevice* VcreateProcessDevice (const juce::String& name);
    void VdestroyProcessDevice (const juce::String& name);
    void VchangeProcessDeviceID (const juce::String& name, uint64_t newID);
    VDanteProcessDevice* VgetProcessDevice (const juce::String& name) const;
    VDanteProcessDevice* VgetProcessDeviceByID (uint64_t deviceID) const;
    int VgetNumberOfDevices() const;
    /** Every device, in no particular order (a snapshot taken under the lock). */
    std::vector<VDanteProcessDevice*> VgetAllDevices() const;

    /** Run on every tick of the processing thread's sweep: a device whose routing open
        has not given its capabilities is closed and opened again on the seventh tick
        after the open, at most five times. */
    void VretryStalledRoutingDevices();

    /** How a stalled device is opened again; without one (the usual case) it is the
        route processor's `VopenDevice`. Tests hand in their own. */
    using VReopenFunction = std::function<void (VDanteProcessDevice&)>;
    void VsetReopenFunction (VReopenFunction function);

    static bool VisTemporaryID (uint64_t deviceID) noexcept { return (deviceID >> 32) > 0xFFFF; }

private:
    mutable juce::CriticalSection lock;
    juce::HashMap<juce::int64, VDanteProcessDevice*> idMap { 101 };
    juce::HashMap<juce::int64, VDanteProcessDevice*> nameMap { 101 };
    VUnique64BitID idAllocator;
    VReopenFunction reopenFunction;

    static juce::int64 vnameKey (const juce::String& name) { return name.hashCode64(); }

    JUCE_DECLARE_NON_COPYABLE (VDanteProcessDeviceList)
};
