/*
 * Creates, finds, renumbers and deletes process devices, and reopens those whose routing open has
 * stalled. Each device is entered in two maps: the name entry stays for the device's whole life
 * and carries ownership, while the ID entry can move or be taken over by another device. The maps
 * are used under the list's lock, but the pointers handed out outlive it, so a caller must not use
 * one after VdestroyProcessDevice.
 */
#include "dante/VDanteProcessDeviceList.h"

#include "core/VLog.h"
#include "dante/VDanteInstanceSlot.h"
#include "dante/VDanteRouteProcessor.h"
#include "dante/library/dr/dr_device.h"

#include <memory>

VDanteProcessDeviceList& VDanteProcessDeviceList::VgetInstance()
{
    return VDanteInstanceSlot<VDanteProcessDeviceList>::Vget();
}

bool VDanteProcessDeviceList::VhasInstance()
{
    return VDanteInstanceSlot<VDanteProcessDeviceList>::Vfind() != nullptr;
}

void VDanteProcessDeviceList::VdeleteInstance()
{
    VDanteInstanceSlot<VDanteProcessDeviceList>::Vdelete();
}

VDanteProcessDeviceList::VDanteProcessDeviceList()
{
    idAllocator.VsetFirstID (firstTemporaryID);
}

VDanteProcessDeviceList::~VDanteProcessDeviceList()
{
    const juce::ScopedLock guard (lock);
    // Deletion goes through nameMap, which holds each device exactly once. idMap may have lost a
    // device whose ID was taken over, and that device would leak.
    for (juce::HashMap<juce::int64, VDanteProcessDevice*>::Iterator it (nameMap); it.next();)
        delete it.getValue();
    nameMap.clear();
    idMap.clear();
    idAllocator.Vclear();
}

VDanteProcessDevice* VDanteProcessDeviceList::VcreateProcessDevice (const juce::String& name)
{
    const juce::ScopedLock guard (lock);
    const uint64_t id = idAllocator.VgetNextID();

    // HashMap::set would replace an existing entry, and the device behind a replaced name would
    // lose its owner.
    if (nameMap.contains (vnameKey (name)) || idMap.contains ((juce::int64) id))
    {
        VUtility::VlogMessageString (1, "VDanteProcessDeviceList->VcreateProcessDevice: Device name " + name
                                            + " or Device ID:" + juce::String (id) + " already exists!");
        return nullptr;
    }

    VUtility::VlogMessageString (1, "**** Creating Process Device name:" + name + " ID:" + juce::String (id));
    auto* device = new VDanteProcessDevice();
    device->name = name;
    device->deviceID = id;
    nameMap.set (vnameKey (name), device);
    idMap.set ((juce::int64) id, device);
    return device;
}

void VDanteProcessDeviceList::VdestroyProcessDevice (const juce::String& name)
{
    const juce::ScopedLock guard (lock);
    const auto key = vnameKey (name);
    auto* device = nameMap.contains (key) ? nameMap[key] : nullptr;
    if (device == nullptr)
    {
        VUtility::VlogMessageString (1, "VDanteProcessDeviceList->VdestroyProcessDevice: Device Name not found :" + name);
        return;
    }

    // Another device may have taken this ID over (a changed ID replaces the entry).
    if (idMap.contains ((juce::int64) device->deviceID) && idMap[(juce::int64) device->deviceID] == device)
        idMap.remove ((juce::int64) device->deviceID);
    nameMap.remove (key);
    // Must come before the delete, as it reads the ID. 2^48 >> 32 is 65536, above 0xFFFF, so that
    // ID is temporary and goes back to the allocator; a 48-bit ID gives at most 65535 and does
    // not.
    if (VisTemporaryID (device->deviceID))
        idAllocator.VremoveID (device->deviceID);
    delete device;
}

// The name entry is untouched. If newID is already listed, its entry is replaced and the former
// holder stays reachable by name alone.
void VDanteProcessDeviceList::VchangeProcessDeviceID (const juce::String& name, uint64_t newID)
{
    const juce::ScopedLock guard (lock);
    const auto key = vnameKey (name);
    auto* device = nameMap.contains (key) ? nameMap[key] : nullptr;
    if (device == nullptr)
    {
        VUtility::VlogMessageString (1, "VDanteProcessDeviceList->VchangeProcessDeviceID: Device Name not found :" + name);
        return;
    }

    const uint64_t oldID = device->deviceID;
    device->deviceID = newID;
    // The old entry goes first, so an unchanged ID is entered again below instead of being lost.
    // It is removed just when it still points here: if A held 5 and B was then given 5, moving A
    // to 9 must leave 5 with B.
    if (idMap.contains ((juce::int64) oldID) && idMap[(juce::int64) oldID] == device)
        idMap.remove ((juce::int64) oldID);
    if (VisTemporaryID (oldID))
        idAllocator.VremoveID (oldID);
    idMap.set ((juce::int64) newID, device);
}

VDanteProcessDevice* VDanteProcessDeviceList::VgetProcessDevice (const juce::String& name) const
{
    const juce::ScopedLock guard (lock);
    const auto key = vnameKey (name);
    return nameMap.contains (key) ? nameMap[key] : nullptr;
}

VDanteProcessDevice* VDanteProcessDeviceList::VgetProcessDeviceByID (uint64_t deviceID) const
{
    const juce::ScopedLock guard (lock);
    return idMap.contains ((juce::int64) deviceID) ? idMap[(juce::int64) deviceID] : nullptr;
}

int VDanteProcessDeviceList::VgetNumberOfDevices() const
{
    const juce::ScopedLock guard (lock);
    return nameMap.size();
}

std::vector<VDanteProcessDevice*> VDanteProcessDeviceList::VgetAllDevices() const
{
    const juce::ScopedLock guard (lock);
    std::vector<VDanteProcessDevice*> devices;
    for (juce::HashMap<juce::int64, VDanteProcessDevice*>::Iterator it (nameMap); it.next();)
        devices.push_back (it.getValue());
    return devices;
}

void VDanteProcessDeviceList::VsetReopenFunction (VReopenFunction function)
{
    const juce::ScopedLock guard (lock);
    reopenFunction = std::move (function);
}

void VDanteProcessDeviceList::VretryStalledRoutingDevices()
{
    juce::Array<VDanteProcessDevice*> stalled;
    VReopenFunction reopen;
    {
        const juce::ScopedLock guard (lock);
        // Copied so that it can be called after the lock is released, even if VsetReopenFunction
        // swaps it meanwhile.
        reopen = reopenFunction;
        for (juce::HashMap<juce::int64, VDanteProcessDevice*>::Iterator it (nameMap); it.next();)
        {
            auto* device = it.getValue();
            // A device without a routing handle is skipped, so after a close it is considered
            // again just when reopening has set routingDevice.
            if (device->routingDevice == nullptr || device->routingCapable != 0 || device->routingOpenPending != 1
                || device->reopenAttemptsLeft <= 0)
                continue;

            // The value before the increment is compared: six ticks see 0 to 5, the seventh sees 6
            // and resets the count.
            if (device->openWaitTicks++ >= 6)
            {
                device->openWaitTicks = 0;
                --device->reopenAttemptsLeft;
                stalled.add (device);
            }
        }
    }

    // The library and the route processor are called without the list's lock.
    for (auto* device : stalled)
    {
        // The order matters: requests are forgotten while the handle is still open, and the old
        // handle and channel records are dropped before reopening, which may store new ones.
        VDanteRouteProcessor::VgetInstance().VforgetRoutingRequests (device);
        dr_device_close (device->routingDevice);
        device->routingDevice = nullptr;
        device->VclearChannelRecords();
        if (reopen)
            reopen (*device);
        else
            VDanteRouteProcessor::VgetInstance().VopenDevice (device);
    }
}
