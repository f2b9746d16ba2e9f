#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/**
    The Dante layer's device reports, by Dante device name, as the Dante device proxy
    manager takes them: one operation for each change the layer reports of a device
    (found or lost, manufacturer data, interfaces, versions, rates, clocking,
    statistics, unicast performance, channel counts and channels).

    The Dante layer sits below the proxies, so it cannot name them: the application
    installs an adapter that listens to the layer and passes each report on here with
    the device's name. Called on the Dante processing thread (a stored device fed in
    from the device list comes on the message thread). Values arrive as the device
    reported them; the operations themselves decide what changed.

    IPv4 values (address, mask, gateway, DNS server) are 32-bit values whose four bytes,
    in memory order, are the octets in network order, as the device's status carries
    them. MAC addresses are 6 bytes. Rates in Hz, utilisation in kbit/s, latencies in ms.
*/
class VDanteProxyUpdateFace
{
public:
    virtual ~VDanteProxyUpdateFace() = default;

    /** online: the device answered its first ping (true) or was forgotten (false). */
    virtual void VdanteDeviceFoundHandler (const juce::String& deviceName, bool online) = 0;
    virtual void VdanteDeviceInfoUpdateHandler (const juce::String& deviceName, const juce::String& manufacturerName,
                                                uint64_t manufacturerID, const juce::String& productType,
                                                uint64_t modelID, const juce::String& productVersion) = 0;
    /** deviceID: the MAC-derived 48-bit ID of the device (interface 0's MAC). */
    virtual void VdeviceInterfaceUpdateHandler (const juce::String& deviceName, uint64_t deviceID, int numberOfInterfaces,
                                                int interfaceIndex, const uint8_t* mac, uint32_t ipAddress) = 0;
    virtual void VdeviceInterfaceOnlineStatusUpdateHandler (const juce::String& deviceName, uint64_t deviceID,
                                                            int interfaceIndex, uint8_t linkUp, uint32_t linkSpeed) = 0;
    virtual void VdeviceInterfaceDetailUpdateHandler (const juce::String& deviceName, int interfaceIndex,
                                                      uint32_t subnetMask, uint32_t gateway, uint32_t dnsServer,
                                                      uint8_t dhcp) = 0;
    virtual void VdeviceVersionsUpdateHandler (const juce::String& deviceName, const juce::String& modelName,
                                               const juce::String& softwareVersion, const juce::String& firmwareVersion,
                                               uint32_t capabilities) = 0;
    virtual void VdeviceSampleRateUpdateHandler (const juce::String& deviceName, int64_t currentRate,
                                                 const juce::Array<int64_t>& availableRates) = 0;
    virtual void VdeviceEncodingUpdateHandler (const juce::String& deviceName, int64_t currentEncoding,
                                               const juce::Array<int64_t>& availableEncodings) = 0;
    virtual void VdeviceClockSyncStateUpdateHandler (const juce::String& deviceName, int32_t syncState,
                                                     uint8_t preferredMaster, int32_t clockFlags, int32_t clockExtValue,
                                                     uint16_t clockExtState) = 0;
    virtual void VdeviceClockingStateUpdateHandler (const juce::String& deviceName, int interfaceIndex, int32_t portState) = 0;
    virtual void VdeviceIfstatUpdateHandler (const juce::String& deviceName, int interfaceIndex, int32_t transmitErrors,
                                             int32_t transmitUtilisation, int32_t receiveErrors,
                                             int32_t receiveUtilisation, uint16_t flags) = 0;
    virtual void VdeviceUnicastPerformanceUpdateHandler (const juce::String& deviceName, int64_t unicastLatency,
                                                         int64_t framesPerPacket, int64_t networkLatency) = 0;
    virtual void VdeviceNumberOfDanteIOUpdateHandler (const juce::String& deviceName, int receiveChannels,
                                                      int transmitChannels) = 0;
    virtual void VdeviceDanteTransmitChannelNameChangedHandler (const juce::String& deviceName, int channel,
                                                                const juce::String& name, const juce::String& label) = 0;
    virtual void VdeviceDanteTransmitChannelInfoChangedHandler (const juce::String& deviceName, int channel,
                                                                int32_t sampleRate, uint8_t enabled, uint8_t muted) = 0;
    virtual void VdeviceDanteReceiveChannelNameChangedHandler (const juce::String& deviceName, int channel,
                                                               const juce::String& name) = 0;
    /** connection: transmit channel name, "@", transmit device name; empty when not
        subscribed. */
    virtual void VdeviceDanteReceiveChannelConnectionChangedHandler (const juce::String& deviceName, int channel,
                                                                     const juce::String& connection) = 0;
    virtual void VdeviceDanteReceiveChannelInfoChangedHandler (const juce::String& deviceName, int channel,
                                                               int32_t sampleRate, uint8_t muted) = 0;
};
