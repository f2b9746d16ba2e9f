#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

class VDanteProcessDevice;

/**
    How the Dante processors (processing thread, route processor, ConMon processor)
    report to the base object. Called on the Dante processing thread; "device" is
    the process device concerned, valid for the duration of the call. Operations
    in slot order.
*/
class VDanteProcessorListener
{
public:
    virtual ~VDanteProcessorListener() = default;

    virtual void VdanteConMonInitConnectionFailedHandler (const juce::String& errorText) = 0;
    virtual void VdanteConMonKeepAliveRegistrationStatusHandler (VDanteProcessDevice* device, bool accepted) = 0;
    /** change: 0 added, 1 modified, 2 removed. */
    virtual void VdanteDeviceNodeChangedHandler (const juce::String& deviceName, int change) = 0;
    /** Two slots nobody calls; kept so that the slot order stays as documented. */
    virtual void VdanteUnusedHandler4() {}
    virtual void VdanteUnusedHandler5() {}
    virtual void VdanteDeviceKeepAliveMessageDetectedHandler (VDanteProcessDevice* device, uint16_t receiveStatus) = 0;
    virtual void VdanteDevicePingRequestHandler (VDanteProcessDevice* device, bool capabilitiesRead) = 0;
    virtual void VdanteDevicePingResultHandler (VDanteProcessDevice* device, bool succeeded) = 0;
    /** requestKind: one of VDanteRequestKind (1 to 8). */
    virtual void VdanteDeviceRequestTimeOutHandler (VDanteProcessDevice* device, int requestKind) = 0;
    virtual void VdanteReceiveChannelChangedHandler (VDanteProcessDevice* device) = 0;
    virtual void VdanteReceiveFlowChangedHandler (VDanteProcessDevice* device) = 0;
    virtual void VdanteTransmitChannelChangedHandler (VDanteProcessDevice* device) = 0;
    virtual void VdanteTransmitLabelChangedHandler (VDanteProcessDevice* device) = 0;
    virtual void VdantePropertyChangedHandler (VDanteProcessDevice* device) = 0;
    virtual void VdanteDeviceInfoUpdateHandler (VDanteProcessDevice* device) = 0;
    virtual void VdeviceInterfaceUpdateHandler (VDanteProcessDevice* device, int interfaceIndex) = 0;
    virtual void VdeviceInterfaceOnlineStatusUpdateHandler (VDanteProcessDevice* device, int interfaceIndex,
                                                            uint8_t linkUp, uint32_t linkSpeed) = 0;
    virtual void VdeviceInterfaceDetailUpdateHandler (VDanteProcessDevice* device, int interfaceIndex) = 0;
    virtual void VdeviceVersionsUpdateHandler (VDanteProcessDevice* device) = 0;
    virtual void VdeviceSampleRateUpdateHandler (VDanteProcessDevice* device) = 0;
    virtual void VdeviceEncodingUpdateHandler (VDanteProcessDevice* device) = 0;
    virtual void VdeviceClockSyncStateUpdateHandler (VDanteProcessDevice* device) = 0;
    virtual void VdeviceClockingStateUpdateHandler (VDanteProcessDevice* device, int interfaceIndex) = 0;
    virtual void VdeviceIfstatUpdateHandler (VDanteProcessDevice* device, int interfaceIndex) = 0;
    virtual void VdeviceUnicastPerformanceUpdateHandler (VDanteProcessDevice* device) = 0;
    virtual void VdeviceNumberOfDanteIOUpdateHandler (VDanteProcessDevice* device, int receiveChannels, int transmitChannels) = 0;
    virtual void VdeviceDanteTransmitChannelNameChangedHandler (VDanteProcessDevice* device, int channelIndex) = 0;
    virtual void VdeviceDanteTransmitChannelInfoChangedHandler (VDanteProcessDevice* device, int channelIndex) = 0;
    virtual void VdeviceDanteReceiveChannelNameChangedHandler (VDanteProcessDevice* device, int channelIndex) = 0;
    virtual void VdeviceDanteReceiveChannelConnectionChangedHandler (VDanteProcessDevice* device, int channelIndex) = 0;
    virtual void VdeviceDanteReceiveChannelInfoChangedHandler (VDanteProcessDevice* device, int channelIndex) = 0;
    virtual void VdanteCMMActiveInterfaceChangedHandler (const juce::String& activeInterface) = 0;
    virtual void VdanteCMMInterfaceListChangedHandler (const juce::StringArray& interfaceNames) = 0;
};

/**
    How the Dante layer reports device events to the application (the Dante device
    proxy manager). Called on the Dante processing thread, except a device's
    removal asked for by the application, which reports on the message thread.
    Values come from the process device at the moment of the call.
*/
class VDanteNetworkListener
{
public:
    virtual ~VDanteNetworkListener() = default;

    /** found: true when the device answered its first ping, false when it is removed. */
    virtual void VdanteDeviceFoundHandler (VDanteProcessDevice* device, bool found) = 0;
    /** The manufacturer record of MANF_VERSIONS_STATUS (the product type, not the
        model name of VERSIONS_STATUS). */
    virtual void VdanteDeviceInfoUpdateHandler (VDanteProcessDevice* device, const juce::String& manufacturerName,
                                                uint64_t manufacturerID, const juce::String& productType,
                                                uint64_t modelID, const juce::String& productVersion) = 0;
    /** mac: the interface's 6 bytes; ipAddress as the ConMon body carries it. */
    virtual void VdeviceInterfaceUpdateHandler (VDanteProcessDevice* device, uint64_t deviceID, int numberOfInterfaces,
                                                int interfaceIndex, const uint8_t* mac, uint32_t ipAddress) = 0;
    virtual void VdeviceInterfaceOnlineStatusUpdateHandler (VDanteProcessDevice* device, uint64_t deviceID,
                                                            int interfaceIndex, uint8_t linkUp, uint32_t linkSpeed) = 0;
    virtual void VdeviceInterfaceDetailUpdateHandler (VDanteProcessDevice* device, int interfaceIndex, uint32_t subnetMask,
                                                      uint32_t gateway, uint32_t dnsServer, uint8_t dhcp) = 0;
    virtual void VdeviceVersionsUpdateHandler (VDanteProcessDevice* device, const juce::String& modelName,
                                               const juce::String& softwareVersion, const juce::String& firmwareVersion,
                                               uint32_t capabilities) = 0;
    virtual void VdeviceSampleRateUpdateHandler (VDanteProcessDevice* device, int64_t currentRate,
                                                 const juce::Array<int64_t>& availableRates) = 0;
    virtual void VdeviceEncodingUpdateHandler (VDanteProcessDevice* device, int64_t currentEncoding,
                                               const juce::Array<int64_t>& availableEncodings) = 0;
    virtual void VdeviceClockSyncStateUpdateHandler (VDanteProcessDevice* device, int32_t syncState, uint8_t preferredMaster,
                                                     int32_t clockFlags, int32_t clockExtValue, uint16_t clockExtState) = 0;
    virtual void VdeviceClockingStateUpdateHandler (VDanteProcessDevice* device, int interfaceIndex, int32_t clockState) = 0;
    /** Utilisation in kbit/s; error counts as the device reports them. */
    virtual void VdeviceIfstatUpdateHandler (VDanteProcessDevice* device, int interfaceIndex, int32_t transmitErrors,
                                             int32_t transmitUtilisation, int32_t receiveErrors,
                                             int32_t receiveUtilisation, uint16_t flags) = 0;
    virtual void VdeviceUnicastPerformanceUpdateHandler (VDanteProcessDevice* device, int64_t unicastLatency, bool latencyUnread,
                                                         int64_t framesPerPacket, bool framesUnread,
                                                         int64_t networkLatency, bool networkLatencyUnread) = 0;
    virtual void VdeviceNumberOfDanteIOUpdateHandler (VDanteProcessDevice* device, int receiveChannels, int transmitChannels) = 0;
    virtual void VdeviceDanteTransmitChannelNameChangedHandler (VDanteProcessDevice* device, int channelIndex,
                                                                const juce::String& name, const juce::String& label) = 0;
    virtual void VdeviceDanteTransmitChannelInfoChangedHandler (VDanteProcessDevice* device, int channelIndex,
                                                                int32_t sampleRate, uint8_t enabled, uint8_t muted) = 0;
    virtual void VdeviceDanteReceiveChannelNameChangedHandler (VDanteProcessDevice* device, int channelIndex,
                                                               const juce::String& name) = 0;
    /** connection: transmit channel "@" transmit device, empty when not subscribed. */
    virtual void VdeviceDanteReceiveChannelConnectionChangedHandler (VDanteProcessDevice* device, int channelIndex,
                                                                     const juce::String& connection) = 0;
    virtual void VdeviceDanteReceiveChannelInfoChangedHandler (VDanteProcessDevice* device, int channelIndex,
                                                               int32_t sampleRate, uint8_t muted) = 0;
};

/** ConMon-manager interface events (the Dante connection view panel). */
class VDanteCMMNetworkListener
{
public:
    virtual ~VDanteCMMNetworkListener() = default;

    virtual void VdanteCMMActiveInterfaceChangedHandler (const juce::String& activeInterface) = 0;
    virtual void VdanteCMMInterfaceListChangedHandler (const juce::StringArray& interfaceNames) = 0;
};

/** Fatal set-up errors of the Dante layer (the application's main component). */
class VDanteSystemErrorListener
{
public:
    virtual ~VDanteSystemErrorListener() = default;

    /** The layer only ever reports code 1 (fatal set-up error). */
    virtual void VdanteSystemErrorHandler (int32_t errorCode, const juce::String& text) = 0;
};
