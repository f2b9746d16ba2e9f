/*
 * Stores what a device reports and tells the caller whether anything changed. Updates by channel
 * or interface first pass a range check that logs and refuses a bad index, then go through one
 * compare-and-store helper; whole-device setters use the helper directly. These updates take no
 * lock, so they have to stay on the thread that owns the record. The pending update request at the
 * end is the exception: its four methods take the device lock.
 */
#include "dante/VDanteProcessDevice.h"

#include "core/VLog.h"

namespace
{
    // T is deduced from both arguments, so a field and its new value must have the same type or
    // the call does not compile. With 0 stored, 48000 reported twice answers true, then false.
    template <typename T>
    bool danteDeviceSetIfDifferent (T& field, const T& value)
    {
        if (field == value)
            return false;
        field = value;
        return true;
    }
}

// The first report is compared with the header's initialisers. VsetClockSyncState (6) on a new
// record therefore answers false, because 6 is already stored.
VDanteProcessDevice::VDanteProcessDevice() = default;

// The index is appended to errorText, so channel 128 fails 128 < 128 and logs the caller's text
// followed by 128. Callers must return on false before they index a table.
bool VDanteProcessDevice::vcheckChannel (int channel, const char* errorText) const
{
    if (channel >= 0 && channel < channelCount)
        return true;
    VUtility::VlogMessageString (1, juce::String (errorText) + juce::String (channel));
    return false;
}

bool VDanteProcessDevice::vcheckInterface (int interfaceIndex, const char* errorText) const
{
    if (interfaceIndex >= 0 && interfaceIndex < interfaceCount)
        return true;
    VUtility::VlogMessageString (1, juce::String (errorText) + juce::String (interfaceIndex));
    return false;
}

// ----------------------------------------------------------------------------------
// Channels

bool VDanteProcessDevice::VupdateTransmitChannelName (int channel, const juce::String& newName, const juce::String& newLabel)
{
    if (! vcheckChannel (channel, "VDanteProcessDevice->VupdateTransmitChannelName: Invalid Out Channel "))
        return false;
    // The cast comes after the check: -1 turned into size_t would be a huge index.
    const auto i = (size_t) channel;
    // Both stores run before the results are combined. Written as one || expression, a changed
    // name would skip the label store.
    const bool nameChanged = danteDeviceSetIfDifferent (transmitName[i], newName);
    const bool labelChanged = danteDeviceSetIfDifferent (transmitLabel[i], newLabel);
    return nameChanged || labelChanged;
}

bool VDanteProcessDevice::VupdateTransmitChannelInfo (int channel, int32_t sampleRate, uint8_t enabled, uint8_t muted)
{
    if (! vcheckChannel (channel, "VDanteProcessDevice->VupdateTransmitChannelInfo: Invalid Out Channel "))
        return false;
    const auto i = (size_t) channel;
    bool changed = danteDeviceSetIfDifferent (transmitSampleRate[i], sampleRate);
    // The store stands left of ||, so it runs even when changed is already true. With the operands
    // swapped, a new sample rate would keep the enabled and muted values from being stored.
    changed = danteDeviceSetIfDifferent (transmitEnabled[i], enabled) || changed;
    changed = danteDeviceSetIfDifferent (transmitMuted[i], muted) || changed;
    return changed;
}

bool VDanteProcessDevice::VupdateReceiveChannelName (int channel, const juce::String& newName)
{
    if (! vcheckChannel (channel, "VDanteProcessDevice->VupdateReceiveChannelName: Invalid Input Channel "))
        return false;
    return danteDeviceSetIfDifferent (receiveName[(size_t) channel], newName);
}

bool VDanteProcessDevice::VupdateReceiveChannelConnectionName (int channel, const juce::String& connection)
{
    if (! vcheckChannel (channel, "VDanteProcessDevice->VupdateReceiveChannelConnectionName: Invalid Input Channel "))
        return false;
    return danteDeviceSetIfDifferent (receiveConnection[(size_t) channel], connection);
}

bool VDanteProcessDevice::VudpateReceiveChannelInfo (int channel, int32_t sampleRate, uint8_t muted)
{
    if (! vcheckChannel (channel, "VDanteProcessDevice->VudpateReceiveChannelInfo: Invalid Input Channel "))
        return false;
    const auto i = (size_t) channel;
    bool changed = danteDeviceSetIfDifferent (receiveSampleRate[i], sampleRate);
    changed = danteDeviceSetIfDifferent (receiveMuted[i], muted) || changed;
    return changed;
}

// ----------------------------------------------------------------------------------
// Interfaces

bool VDanteProcessDevice::VsetDanteDeviceInterfaceMac (int interfaceIndex, const uint8_t* mac)
{
    if (! vcheckInterface (interfaceIndex, "VDanteProcessDevice->VsetDanteDeviceInterfaceMac: Invalid interface Number "))
        return false;
    // A null address is refused silently, unlike a bad index, which is logged.
    if (mac == nullptr)
        return false;
    // Copied into an array first so that == compares the six values; mac must point to at least 6
    // readable bytes.
    std::array<uint8_t, 6> value {};
    std::copy (mac, mac + 6, value.begin());
    return danteDeviceSetIfDifferent (macAddress[(size_t) interfaceIndex], value);
}

// #Operation turns the method name into text and adjacent literals join, so
// VsetDanteDeviceInterfaceIP with index 2 logs "VDanteProcessDevice->VsetDanteDeviceInterfaceIP:
// Invalid interface Number 2".
#define VDANTE_INTERFACE_SETTER(Operation, Field, Type) \
    bool VDanteProcessDevice::Operation (int interfaceIndex, Type value) \
    { \
        if (! vcheckInterface (interfaceIndex, "VDanteProcessDevice->" #Operation ": Invalid interface Number ")) \
            return false; \
        return danteDeviceSetIfDifferent (Field[(size_t) interfaceIndex], value); \
    }

// Type has to match the field's element type in the header, or T cannot be deduced. Addresses are
// stored as handed in, without a byte-order change.
VDANTE_INTERFACE_SETTER (VsetDanteDeviceInterfaceIP, ipAddress, uint32_t)
VDANTE_INTERFACE_SETTER (VsetDanteDeviceInterfaceSubnet, subnetMask, uint32_t)
VDANTE_INTERFACE_SETTER (VsetDanteDeviceInterfaceGateway, gateway, uint32_t)
VDANTE_INTERFACE_SETTER (VsetDanteDeviceInterfaceDNS, dnsServer, uint32_t)
VDANTE_INTERFACE_SETTER (VsetDanteDeviceInterfaceDHCP, dhcp, uint8_t)
VDANTE_INTERFACE_SETTER (VsetDanteDevieIfTxUtil, ifTxUtil, int32_t)
VDANTE_INTERFACE_SETTER (VsetDanteDevieIfRxUtil, ifRxUtil, int32_t)
VDANTE_INTERFACE_SETTER (VsetDanteDevieIfTxError, ifTxErrors, int32_t)
VDANTE_INTERFACE_SETTER (VsetDanteDevieIfRxError, ifRxErrors, int32_t)
VDANTE_INTERFACE_SETTER (VsetDanteDevieIfFlags, ifFlags, uint16_t)
VDANTE_INTERFACE_SETTER (VsetDanteDeviceClockState, clockState, int32_t)

#undef VDANTE_INTERFACE_SETTER

// ----------------------------------------------------------------------------------
// Whole device

#define VDANTE_DEVICE_SETTER(Operation, Field, Type) \
    bool VDanteProcessDevice::Operation (Type value) { return danteDeviceSetIfDifferent (Field, value); }

VDANTE_DEVICE_SETTER (VsetNumberOfInterfaces, numberOfInterfaces, int32_t)
VDANTE_DEVICE_SETTER (VsetCapabilities, capabilities, int32_t)
VDANTE_DEVICE_SETTER (VsetClockSyncState, clockSyncState, int32_t)
VDANTE_DEVICE_SETTER (VsetPreferredMaster, preferredMaster, uint8_t)
VDANTE_DEVICE_SETTER (VsetClockFlags, clockFlags, int32_t)
VDANTE_DEVICE_SETTER (VsetClockExtValue, clockExtValue, int32_t)
VDANTE_DEVICE_SETTER (VsetClockExtState, clockExtState, uint16_t)
VDANTE_DEVICE_SETTER (VsetUnicastLatency, unicastLatency, int64_t)
VDANTE_DEVICE_SETTER (VsetUnicastFramesPerPacket, unicastFramesPerPacket, int64_t)
VDANTE_DEVICE_SETTER (VsetNetworkLatency, networkLatency, int64_t)
VDANTE_DEVICE_SETTER (VsetCurrentSampleRate, currentSampleRate, int64_t)
VDANTE_DEVICE_SETTER (VsetCurrentEncoding, currentEncoding, int64_t)
VDANTE_DEVICE_SETTER (VsetManufacturerName, manufacturerName, const juce::String&)
VDANTE_DEVICE_SETTER (VsetProductType, productType, const juce::String&)
VDANTE_DEVICE_SETTER (VsetProductVersion, productVersion, const juce::String&)
VDANTE_DEVICE_SETTER (VsetModelName, modelName, const juce::String&)
VDANTE_DEVICE_SETTER (VsetSoftwareVersion, softwareVersion, const juce::String&)
VDANTE_DEVICE_SETTER (VsetFirmwareVersion, firmwareVersion, const juce::String&)
VDANTE_DEVICE_SETTER (VsetManufacturerID, manufacturerID, uint64_t)
VDANTE_DEVICE_SETTER (VsetModelID, modelID, uint64_t)
VDANTE_DEVICE_SETTER (VsetAvailableSampleRates, availableSampleRates, const juce::Array<int64_t>&)
VDANTE_DEVICE_SETTER (VsetAvailableEncodings, availableEncodings, const juce::Array<int64_t>&)

#undef VDANTE_DEVICE_SETTER

// ----------------------------------------------------------------------------------
// Pending update request

void VDanteProcessDevice::VsetPendingUpdateRequest (uintptr_t requestId)
{
    const juce::ScopedLock guard (deviceLock);
    pendingUpdateRequestId = requestId;
}

void VDanteProcessDevice::VclearPendingUpdateRequest (uintptr_t requestId)
{
    const juce::ScopedLock guard (deviceLock);
    // Compare and clear happen under one lock. If request 10 was replaced by 11, a late answer to
    // 10 finds 11 and leaves it pending.
    if (pendingUpdateRequestId == requestId)
        pendingUpdateRequestId = 0;
}

// The answer can be out of date once the lock is released. A caller that needs it to agree with
// VgetPendingUpdateRequest must hold VgetDeviceLock() around both calls; JUCE's CriticalSection is
// re-entrant, so the inner locking does not block that thread.
bool VDanteProcessDevice::VhasPendingUpdateRequest() const
{
    const juce::ScopedLock guard (deviceLock);
    return pendingUpdateRequestId != 0;
}

uintptr_t VDanteProcessDevice::VgetPendingUpdateRequest() const
{
    const juce::ScopedLock guard (deviceLock);
    return pendingUpdateRequestId;
}
