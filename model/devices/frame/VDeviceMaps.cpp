/*
 * Fills and empties the lookup maps keyed by device object ID, computing the address value once so
 * that both address maps agree.
 */
#include "model/devices/frame/VDeviceMaps.h"

#include "model/devices/frame/VBaseDevice.h"
#include "model/devices/frame/VDSPBaseDevice.h"

void VDeviceMaps::VaddDevice (VBaseDevice& device)
{
    const auto id = device.VgetDeviceObjectID();
    const uint64_t value = device.VhasControlMap() ? device.VgetDeviceAddressValue() : device.VgetMappedDeviceID();

    // Assigning by key means a later device with the same ID replaces the earlier entry.
    deviceAddresses[id] = value;
    keyAttributes[id] = device.VgetDeviceID();

    if (dynamic_cast<VDSPBaseDevice*> (&device) != nullptr && device.VisDSPDevice())
    {
        dspDeviceAddresses[id] = value;
        dspTypes[id] = device.VgetDSPType();
    }
}

void VDeviceMaps::Vclear()
{
    deviceAddresses.clear();
    dspDeviceAddresses.clear();
    keyAttributes.clear();
    dspTypes.clear();
}
