/*
 * Carries traffic both ways between the Dante layer and the device proxies. Reports come in as
 * listener calls with a device record, which is reduced to its name before the manager hears of
 * it. Requests come in by device name through VDanteConfigurationFace and go to the VDanteBase
 * that exists at that moment. The base object is looked up for each request and never stored, so
 * it may appear after this bridge or go before it. Vattach opens both directions, VlistenTo adds a
 * base object made later, and Vdetach closes both.
 */
#include "app/VDanteDeviceBridge.h"

#include "dante/VDanteBase.h"
#include "dante/VDanteProcessDevice.h"
#include "devices/dante/VDanteProxyUpdateFace.h"

namespace
{
/** The device's name: all the proxies learn of the Dante layer's record. */
juce::String bridgeDeviceName (const VDanteProcessDevice* device)
{
    // The name is returned by value, so the caller gets a string of its own. The report handlers
    // test for null themselves and drop such a report, so the empty fallback does not reach the
    // manager.
    return device != nullptr ? device->name : juce::String();
}
} // namespace

// Only stores the reference: no report or request flows before Vattach or VlistenTo. The manager
// must outlive the bridge.
VDanteDeviceBridge::VDanteDeviceBridge (VDanteProxyUpdateFace& proxyManager)
    : manager (proxyManager)
{
}

VDanteDeviceBridge::~VDanteDeviceBridge()
{
    // The base object and the installed face refer to this object by address, so both must let go
    // before it is destroyed.
    Vdetach();
}

// Works with or without a base object. Without one, requests already arrive here and take the
// fallback, and reports begin once VlistenTo is called.
void VDanteDeviceBridge::Vattach()
{
    VDanteConfigurationFace::Vinstall (this);
    // Set here and not only in VlistenTo: with no base object yet, the installed face alone must
    // still be undone by Vdetach.
    attached = true;
    if (auto* base = VDanteBase::VfindInstance())
        VlistenTo (*base);
}

// For a base object created after Vattach. It does not install the face, but it sets the flag, so
// Vdetach also removes a listener added without Vattach.
void VDanteDeviceBridge::VlistenTo (VDanteBase& base)
{
    base.VaddDanteNetworkListener (this);
    attached = true;
}

void VDanteDeviceBridge::Vdetach()
{
    // Makes a second call harmless, such as the destructor's after an explicit detach.
    if (! attached)
        return;
    // A base object that is already gone has no listener list left to clean.
    if (auto* base = VDanteBase::VfindInstance())
        base->VremoveDanteNetworkListener (this);
    // Clears the slot only while this bridge is in it, so a face installed later by someone else
    // stays.
    if (VDanteConfigurationFace::VgetInstalled() == this)
        VDanteConfigurationFace::Vinstall (nullptr);
    attached = false;
}

//==============================================================================
// Reports

void VDanteDeviceBridge::VdanteDeviceFoundHandler (VDanteProcessDevice* device, bool found)
{
    // Arrival and loss use the same call. The record must still be readable on a loss, because the
    // name is taken from it here.
    if (device != nullptr)
        manager.VdanteDeviceFoundHandler (bridgeDeviceName (device), found);
}

void VDanteDeviceBridge::VdanteDeviceInfoUpdateHandler (VDanteProcessDevice* device, const juce::String& manufacturerName,
                                                        uint64_t manufacturerID, const juce::String& productType,
                                                        uint64_t modelID, const juce::String& productVersion)
{
    // Only the first argument changes, from record to name; the others keep their values and
    // order.
    if (device != nullptr)
        manager.VdanteDeviceInfoUpdateHandler (bridgeDeviceName (device), manufacturerName, manufacturerID, productType,
                                               modelID, productVersion);
}

void VDanteDeviceBridge::VdeviceInterfaceUpdateHandler (VDanteProcessDevice* device, uint64_t deviceID,
                                                        int numberOfInterfaces, int interfaceIndex, const uint8_t* mac,
                                                        uint32_t ipAddress)
{
    // The mac pointer is handed on without a copy or a length, so its bytes must stay valid until
    // the manager returns.
    if (device != nullptr)
        manager.VdeviceInterfaceUpdateHandler (bridgeDeviceName (device), deviceID, numberOfInterfaces, interfaceIndex, mac,
                                               ipAddress);
}

void VDanteDeviceBridge::VdeviceInterfaceOnlineStatusUpdateHandler (VDanteProcessDevice* device, uint64_t deviceID,
                                                                    int interfaceIndex, uint8_t linkUp, uint32_t linkSpeed)
{
    // linkUp stays a byte and is not turned into a bool on the way.
    if (device != nullptr)
        manager.VdeviceInterfaceOnlineStatusUpdateHandler (bridgeDeviceName (device), deviceID, interfaceIndex, linkUp,
                                                           linkSpeed);
}

void VDanteDeviceBridge::VdeviceInterfaceDetailUpdateHandler (VDanteProcessDevice* device, int interfaceIndex,
                                                              uint32_t subnetMask, uint32_t gateway, uint32_t dnsServer,
                                                              uint8_t dhcp)
{
    // No device ID comes with this report: the name and interface index are all that identify the
    // interface. The addresses pass as plain 32-bit numbers, with no change of byte order here.
    if (device != nullptr)
        manager.VdeviceInterfaceDetailUpdateHandler (bridgeDeviceName (device), interfaceIndex, subnetMask, gateway,
                                                     dnsServer, dhcp);
}

void VDanteDeviceBridge::VdeviceVersionsUpdateHandler (VDanteProcessDevice* device, const juce::String& modelName,
                                                       const juce::String& softwareVersion,
                                                       const juce::String& firmwareVersion, uint32_t capabilities)
{
    // The capabilities word is not decoded here.
    if (device != nullptr)
        manager.VdeviceVersionsUpdateHandler (bridgeDeviceName (device), modelName, softwareVersion, firmwareVersion,
                                              capabilities);
}

void VDanteDeviceBridge::VdeviceSampleRateUpdateHandler (VDanteProcessDevice* device, int64_t currentRate,
                                                         const juce::Array<int64_t>& availableRates)
{
    // The list is passed by reference and the bridge keeps no copy of it.
    if (device != nullptr)
        manager.VdeviceSampleRateUpdateHandler (bridgeDeviceName (device), currentRate, availableRates);
}

void VDanteDeviceBridge::VdeviceEncodingUpdateHandler (VDanteProcessDevice* device, int64_t currentEncoding,
                                                       const juce::Array<int64_t>& availableEncodings)
{
    // Values are 64 bits wide here, but VconfigEncodingFormat takes 32, so a value sent back as a
    // request has to be converted by the caller.
    if (device != nullptr)
        manager.VdeviceEncodingUpdateHandler (bridgeDeviceName (device), currentEncoding, availableEncodings);
}

void VDanteDeviceBridge::VdeviceClockSyncStateUpdateHandler (VDanteProcessDevice* device, int32_t syncState,
                                                             uint8_t preferredMaster, int32_t clockFlags,
                                                             int32_t clockExtValue, uint16_t clockExtState)
{
    // syncState travels as a number; VgetClockSyncStateName turns such a state into text.
    if (device != nullptr)
        manager.VdeviceClockSyncStateUpdateHandler (bridgeDeviceName (device), syncState, preferredMaster, clockFlags,
                                                    clockExtValue, clockExtState);
}

void VDanteDeviceBridge::VdeviceClockingStateUpdateHandler (VDanteProcessDevice* device, int interfaceIndex,
                                                            int32_t clockState)
{
    // This state belongs to one interface, while the sync state above is for the device as a
    // whole.
    if (device != nullptr)
        manager.VdeviceClockingStateUpdateHandler (bridgeDeviceName (device), interfaceIndex, clockState);
}

void VDanteDeviceBridge::VdeviceIfstatUpdateHandler (VDanteProcessDevice* device, int interfaceIndex,
                                                     int32_t transmitErrors, int32_t transmitUtilisation,
                                                     int32_t receiveErrors, int32_t receiveUtilisation, uint16_t flags)
{
    // The figures go on as they arrive. The bridge adds nothing up and remembers no earlier
    // values.
    if (device != nullptr)
        manager.VdeviceIfstatUpdateHandler (bridgeDeviceName (device), interfaceIndex, transmitErrors, transmitUtilisation,
                                            receiveErrors, receiveUtilisation, flags);
}

// Each figure is followed by a flag that is left unnamed and not passed on, so six values come in
// and three go out: 250, true, 16, true, 0, false reaches the manager as 250, 16, 0.
void VDanteDeviceBridge::VdeviceUnicastPerformanceUpdateHandler (VDanteProcessDevice* device, int64_t unicastLatency,
                                                                 bool, int64_t framesPerPacket, bool,
                                                                 int64_t networkLatency, bool)
{
    // A value not read yet is still 0: the proxy shows it as such.
    if (device != nullptr)
        manager.VdeviceUnicastPerformanceUpdateHandler (bridgeDeviceName (device), unicastLatency, framesPerPacket,
                                                        networkLatency);
}

void VDanteDeviceBridge::VdeviceNumberOfDanteIOUpdateHandler (VDanteProcessDevice* device, int receiveChannels,
                                                              int transmitChannels)
{
    // Receive comes before transmit in both calls. Both are plain ints, so the compiler would not
    // notice a swap.
    if (device != nullptr)
        manager.VdeviceNumberOfDanteIOUpdateHandler (bridgeDeviceName (device), receiveChannels, transmitChannels);
}

void VDanteDeviceBridge::VdeviceDanteTransmitChannelNameChangedHandler (VDanteProcessDevice* device, int channelIndex,
                                                                        const juce::String& name, const juce::String& label)
{
    // Name and label are both strings: their order is all that tells them apart.
    if (device != nullptr)
        manager.VdeviceDanteTransmitChannelNameChangedHandler (bridgeDeviceName (device), channelIndex, name, label);
}

void VDanteDeviceBridge::VdeviceDanteTransmitChannelInfoChangedHandler (VDanteProcessDevice* device, int channelIndex,
                                                                        int32_t sampleRate, uint8_t enabled, uint8_t muted)
{
    // The enabled and muted bytes are passed unchanged, although the matching requests take bools.
    if (device != nullptr)
        manager.VdeviceDanteTransmitChannelInfoChangedHandler (bridgeDeviceName (device), channelIndex, sampleRate, enabled,
                                                               muted);
}

void VDanteDeviceBridge::VdeviceDanteReceiveChannelNameChangedHandler (VDanteProcessDevice* device, int channelIndex,
                                                                       const juce::String& name)
{
    // A receive channel has just a name here; there is no second label as on the transmit side.
    if (device != nullptr)
        manager.VdeviceDanteReceiveChannelNameChangedHandler (bridgeDeviceName (device), channelIndex, name);
}

void VDanteDeviceBridge::VdeviceDanteReceiveChannelConnectionChangedHandler (VDanteProcessDevice* device, int channelIndex,
                                                                             const juce::String& connection)
{
    // The connection arrives as one string and is not split, while
    // VconfigConnectDeviceReceiveChannel takes the transmit device and channel separately.
    if (device != nullptr)
        manager.VdeviceDanteReceiveChannelConnectionChangedHandler (bridgeDeviceName (device), channelIndex, connection);
}

void VDanteDeviceBridge::VdeviceDanteReceiveChannelInfoChangedHandler (VDanteProcessDevice* device, int channelIndex,
                                                                       int32_t sampleRate, uint8_t muted)
{
    // No enabled byte here, which matches the requests: enabling exists for transmit channels
    // only, muting for both kinds.
    if (device != nullptr)
        manager.VdeviceDanteReceiveChannelInfoChangedHandler (bridgeDeviceName (device), channelIndex, sampleRate, muted);
}

//==============================================================================
// Requests: to the base object's entries, or the face's own "Cannot obtain" line
// when the base object is gone

#define VDANTE_BRIDGE_REQUEST(call, fallback)                 \
    if (auto* base = VDanteBase::VfindInstance())             \
        base->call;                                           \
    else                                                      \
        VDanteConfigurationFace::fallback;

// The first macro argument runs on the base object, the second on this object when there is none.
// The second is qualified with VDanteConfigurationFace, because an unqualified call would choose
// this same method again and never end.
void VDanteDeviceBridge::VconfigSetDeviceName (const juce::String& deviceName, const juce::String& newName)
{
    // The macro supplies the semicolons, so its uses end without one. Commas inside the inner
    // parentheses do not split its arguments.
    VDANTE_BRIDGE_REQUEST (VconfigSetDeviceName (deviceName, newName), VconfigSetDeviceName (deviceName, newName))
}

void VDanteDeviceBridge::VconfigSetDeviceTransmitChannelEnable (const juce::String& deviceName, int channel, bool enabled)
{
    // The false case is a request of its own and is sent on like the true one.
    VDANTE_BRIDGE_REQUEST (VconfigSetDeviceTransmitChannelEnable (deviceName, channel, enabled),
                           VconfigSetDeviceTransmitChannelEnable (deviceName, channel, enabled))
}

void VDanteDeviceBridge::VconfigSetDeviceTransmitChannelMute (const juce::String& deviceName, int channel, bool muted)
{
    // The call is written out twice, and both copies must stay the same, or the fallback would
    // receive other values than the base object.
    VDANTE_BRIDGE_REQUEST (VconfigSetDeviceTransmitChannelMute (deviceName, channel, muted),
                           VconfigSetDeviceTransmitChannelMute (deviceName, channel, muted))
}

void VDanteDeviceBridge::VconfigSetDeviceReceiveChannelMute (const juce::String& deviceName, int channel, bool muted)
{
    // Transmit and receive channels have separate entries with the same parameters, so the number
    // alone does not say which side is meant.
    VDANTE_BRIDGE_REQUEST (VconfigSetDeviceReceiveChannelMute (deviceName, channel, muted),
                           VconfigSetDeviceReceiveChannelMute (deviceName, channel, muted))
}

void VDanteDeviceBridge::VconfigSetDeviceTransmitChannelLabel (const juce::String& deviceName, int channel,
                                                               const juce::String& newLabel, const juce::String& oldLabel)
{
    // The new label comes before the old one. They are not compared here, so equal labels are sent
    // on too.
    VDANTE_BRIDGE_REQUEST (VconfigSetDeviceTransmitChannelLabel (deviceName, channel, newLabel, oldLabel),
                           VconfigSetDeviceTransmitChannelLabel (deviceName, channel, newLabel, oldLabel))
}

void VDanteDeviceBridge::VconfigSetDeviceReceiveChannelName (const juce::String& deviceName, int channel,
                                                             const juce::String& name)
{
    // Only the new name is needed here, unlike the transmit label above, which also takes the old
    // one.
    VDANTE_BRIDGE_REQUEST (VconfigSetDeviceReceiveChannelName (deviceName, channel, name),
                           VconfigSetDeviceReceiveChannelName (deviceName, channel, name))
}

void VDanteDeviceBridge::VconfigClearDeviceReceiveChannel (const juce::String& deviceName, int channel)
{
    // Names the receive side only: the caller need not know which transmitter is connected.
    VDANTE_BRIDGE_REQUEST (VconfigClearDeviceReceiveChannel (deviceName, channel),
                           VconfigClearDeviceReceiveChannel (deviceName, channel))
}

// The receiver comes first and its source second, with the receive channel given by number and the
// transmit channel by name. For example "B", 2, "A", "Left" asks for channel 2 of B to take Left
// from A.
void VDanteDeviceBridge::VconfigConnectDeviceReceiveChannel (const juce::String& deviceName, int channel,
                                                             const juce::String& transmitDevice,
                                                             const juce::String& transmitChannel)
{
    VDANTE_BRIDGE_REQUEST (VconfigConnectDeviceReceiveChannel (deviceName, channel, transmitDevice, transmitChannel),
                           VconfigConnectDeviceReceiveChannel (deviceName, channel, transmitDevice, transmitChannel))
}

void VDanteDeviceBridge::VconfigDeviceUnicastPerformance (const juce::String& deviceName, uint32_t first, uint32_t second,
                                                          uint32_t third, uint32_t fourth)
{
    // The four numbers are neither checked nor interpreted here; their order is the whole
    // agreement with the base object.
    VDANTE_BRIDGE_REQUEST (VconfigDeviceUnicastPerformance (deviceName, first, second, third, fourth),
                           VconfigDeviceUnicastPerformance (deviceName, first, second, third, fourth))
}

// Here the DNS server comes before the gateway, while VdeviceInterfaceDetailUpdateHandler reports
// the gateway first. All are 32-bit numbers, so values copied across in the wrong order would
// still compile.
void VDanteDeviceBridge::VconfigDeviceInterfaceStatic (const juce::String& deviceName, int interfaceNumber,
                                                       uint32_t address, uint32_t netmask, uint32_t dnsServer,
                                                       uint32_t gateway)
{
    VDANTE_BRIDGE_REQUEST (VconfigDeviceInterfaceStatic (deviceName, interfaceNumber, address, netmask, dnsServer, gateway),
                           VconfigDeviceInterfaceStatic (deviceName, interfaceNumber, address, netmask, dnsServer, gateway))
}

void VDanteDeviceBridge::VconfigDeviceInterfaceDynamic (const juce::String& deviceName, int interfaceNumber)
{
    // The counterpart of the static request: it carries no addresses.
    VDANTE_BRIDGE_REQUEST (VconfigDeviceInterfaceDynamic (deviceName, interfaceNumber),
                           VconfigDeviceInterfaceDynamic (deviceName, interfaceNumber))
}

void VDanteDeviceBridge::VconfigEncodingFormat (const juce::String& deviceName, uint32_t encoding)
{
    // The encoding is not checked against the list the device reported.
    VDANTE_BRIDGE_REQUEST (VconfigEncodingFormat (deviceName, encoding), VconfigEncodingFormat (deviceName, encoding))
}

void VDanteDeviceBridge::VconfigSamplingRate (const juce::String& deviceName, uint32_t rate)
{
    // As with the encoding, the rate goes on unchecked.
    VDANTE_BRIDGE_REQUEST (VconfigSamplingRate (deviceName, rate), VconfigSamplingRate (deviceName, rate))
}

void VDanteDeviceBridge::VconfigClockingSlaveOnly (const juce::String& deviceName, bool on)
{
    // Passing false is also sent on, to switch the setting off.
    VDANTE_BRIDGE_REQUEST (VconfigClockingSlaveOnly (deviceName, on), VconfigClockingSlaveOnly (deviceName, on))
}

void VDanteDeviceBridge::VconfigClockingPerferredMaster (const juce::String& deviceName, bool on)
{
    // Independent of the request above: sending one neither changes nor checks the other here.
    VDANTE_BRIDGE_REQUEST (VconfigClockingPerferredMaster (deviceName, on), VconfigClockingPerferredMaster (deviceName, on))
}

void VDanteDeviceBridge::VsendDeviceIfstatClearError (const juce::String& deviceName)
{
    // There is nothing to reset in the bridge itself, as it keeps no error counts.
    VDANTE_BRIDGE_REQUEST (VsendDeviceIfstatClearError (deviceName), VsendDeviceIfstatClearError (deviceName))
}

void VDanteDeviceBridge::VsendDeviceIfstatQuery (const juce::String& deviceName)
{
    // Returns no figures: interface statistics reach the manager through
    // VdeviceIfstatUpdateHandler.
    VDANTE_BRIDGE_REQUEST (VsendDeviceIfstatQuery (deviceName), VsendDeviceIfstatQuery (deviceName))
}

void VDanteDeviceBridge::VsendDeviceIdentify (const juce::String& deviceName)
{
    // Nothing is remembered here, so each call is passed on, repeated ones included.
    VDANTE_BRIDGE_REQUEST (VsendDeviceIdentify (deviceName), VsendDeviceIdentify (deviceName))
}

void VDanteDeviceBridge::VsendDeviceSoftReset (const juce::String& deviceName)
{
    // Gives no result, so the caller cannot tell from this call whether the device has reset.
    VDANTE_BRIDGE_REQUEST (VsendDeviceSoftReset (deviceName), VsendDeviceSoftReset (deviceName))
}

void VDanteDeviceBridge::VcleanupAndDisconnectDevice (const juce::String& deviceName)
{
    // The bridge holds no data per device, so it has nothing of its own to tidy.
    VDANTE_BRIDGE_REQUEST (VcleanupAndDisconnectDevice (deviceName), VcleanupAndDisconnectDevice (deviceName))
}

#undef VDANTE_BRIDGE_REQUEST

juce::String VDanteDeviceBridge::VgetClockSyncStateName (int32_t state)
{
    // Needs no base object, so names are available even when requests take the fallback. The cast
    // keeps the low 16 bits: 3 stays 3, while -1 becomes 65535.
    return VDanteBase::VgetClockSyncStateName ((uint16_t) state);
}

juce::String VDanteDeviceBridge::VgetClockPortStateName (int32_t state)
{
    // The same narrowing to 16 bits applies, but the text comes from a separate lookup, so a port
    // state must not be given to the sync version.
    return VDanteBase::VgetClockPortStateName ((uint16_t) state);
}
