#pragma once

#include "dante/VDanteListeners.h"
#include "devices/dante/VDanteConfigurationFace.h"

class VDanteBase;
class VDanteProxyUpdateFace;

/**
    Joins the Dante layer and the Dante device proxies, which do not know each other:
    as a `VDanteNetworkListener` of `VDanteBase` it passes every device report on to the
    proxy manager's face by the device's name (the only thing it reads of the Dante
    layer's device record), and as the installed `VDanteConfigurationFace` it hands the
    proxies' configuration requests to `VDanteBase`'s entries.

    The main component makes one in start-up step 2 and installs it (`Vattach`), also
    with Dante processing skipped; it listens to the base object once Dante processing
    is started (`VlistenTo`), so that a skipped start makes no base object. It takes
    the bridge out again (`Vdetach`) after the Dante processing thread has stopped and
    before the base object goes. Reports come on the Dante processing thread, requests
    on the message thread. Without a base object a request writes its "Cannot obtain"
    line.
*/
class VDanteDeviceBridge : public VDanteNetworkListener,
                           public VDanteConfigurationFace
{
public:
    /** `manager` receives the reports; it must outlive the attachment. */
    explicit VDanteDeviceBridge (VDanteProxyUpdateFace& manager);
    ~VDanteDeviceBridge() override;

    /** Installs the configuration face; listens to the base object when it exists. */
    void Vattach();
    /** Listens to the base object's device reports. */
    void VlistenTo (VDanteBase& base);
    /** Leaves the base object's listeners (when it exists) and the installed face. */
    void Vdetach();

    //==============================================================================
    // VDanteNetworkListener (Dante processing thread)

    void VdanteDeviceFoundHandler (VDanteProcessDevice* device, bool found) override;
    void VdanteDeviceInfoUpdateHandler (VDanteProcessDevice* device, const juce::String& manufacturerName,
                                        uint64_t manufacturerID, const juce::String& productType, uint64_t modelID,
                                        const juce::String& productVersion) override;
    void VdeviceInterfaceUpdateHandler (VDanteProcessDevice* device, uint64_t deviceID, int numberOfInterfaces,
                                        int interfaceIndex, const uint8_t* mac, uint32_t ipAddress) override;
    void VdeviceInterfaceOnlineStatusUpdateHandler (VDanteProcessDevice* device, uint64_t deviceID, int interfaceIndex,
                                                    uint8_t linkUp, uint32_t linkSpeed) override;
    void VdeviceInterfaceDetailUpdateHandler (VDanteProcessDevice* device, int interfaceIndex, uint32_t subnetMask,
                                              uint32_t gateway, uint32_t dnsServer, uint8_t dhcp) override;
    void VdeviceVersionsUpdateHandler (VDanteProcessDevice* device, const juce::String& modelName,
                                       const juce::String& softwareVersion, const juce::String& firmwareVersion,
                                       uint32_t capabilities) override;
    void VdeviceSampleRateUpdateHandler (VDanteProcessDevice* device, int64_t currentRate,
                                         const juce::Array<int64_t>& availableRates) override;
    void VdeviceEncodingUpdateHandler (VDanteProcessDevice* device, int64_t currentEncoding,
                                       const juce::Array<int64_t>& availableEncodings) override;
    void VdeviceClockSyncStateUpdateHandler (VDanteProcessDevice* device, int32_t syncState, uint8_t preferredMaster,
                                             int32_t clockFlags, int32_t clockExtValue, uint16_t clockExtState) override;
    void VdeviceClockingStateUpdateHandler (VDanteProcessDevice* device, int interfaceIndex, int32_t clockState) override;
    void VdeviceIfstatUpdateHandler (VDanteProcessDevice* device, int interfaceIndex, int32_t transmitErrors,
                                     int32_t transmitUtilisation, int32_t receiveErrors, int32_t receiveUtilisation,
                                     uint16_t flags) override;
    void VdeviceUnicastPerformanceUpdateHandler (VDanteProcessDevice* device, int64_t unicastLatency, bool latencyUnread,
                                                 int64_t framesPerPacket, bool framesUnread, int64_t networkLatency,
                                                 bool networkLatencyUnread) override;
    void VdeviceNumberOfDanteIOUpdateHandler (VDanteProcessDevice* device, int receiveChannels,
                                              int transmitChannels) override;
    void VdeviceDanteTransmitChannelNameChangedHandler (VDanteProcessDevice* device, int channelIndex,
                                                        const juce::String& name, const juce::String& label) override;
    void VdeviceDanteTransmitChannelInfoChangedHandler (VDanteProcessDevice* device, int channelIndex, int32_t sampleRate,
                                                        uint8_t enabled, uint8_t muted) override;
    void VdeviceDanteReceiveChannelNameChangedHandler (VDanteProcessDevice* device, int channelIndex,
                                                       const juce::String& name) override;
    void VdeviceDanteReceiveChannelConnectionChangedHandler (VDanteProcessDevice* device, int channelIndex,
                                                             const juce::String& connection) override;
    void VdeviceDanteReceiveChannelInfoChangedHandler (VDanteProcessDevice* device, int channelIndex, int32_t sampleRate,
                                                       uint8_t muted) override;

    //==============================================================================
    // VDanteConfigurationFace (message thread)

    void VconfigSetDeviceName (const juce::String& deviceName, const juce::String& newName) override;
    void VconfigSetDeviceTransmitChannelEnable (const juce::String& deviceName, int channel, bool enabled) override;
    void VconfigSetDeviceTransmitChannelMute (const juce::String& deviceName, int channel, bool muted) override;
    void VconfigSetDeviceReceiveChannelMute (const juce::String& deviceName, int channel, bool muted) override;
    void VconfigSetDeviceTransmitChannelLabel (const juce::String& deviceName, int channel, const juce::String& newLabel,
                                               const juce::String& oldLabel) override;
    void VconfigSetDeviceReceiveChannelName (const juce::String& deviceName, int channel, const juce::String& name) override;
    void VconfigClearDeviceReceiveChannel (const juce::String& deviceName, int channel) override;
    void VconfigConnectDeviceReceiveChannel (const juce::String& deviceName, int channel, const juce::String& transmitDevice,
                                             const juce::String& transmitChannel) override;
    void VconfigDeviceUnicastPerformance (const juce::String& deviceName, uint32_t first, uint32_t second, uint32_t third,
                                          uint32_t fourth) override;
    void VconfigDeviceInterfaceStatic (const juce::String& deviceName, int interfaceNumber, uint32_t address,
                                       uint32_t netmask, uint32_t dnsServer, uint32_t gateway) override;
    void VconfigDeviceInterfaceDynamic (const juce::String& deviceName, int interfaceNumber) override;
    void VconfigEncodingFormat (const juce::String& deviceName, uint32_t encoding) override;
    void VconfigSamplingRate (const juce::String& deviceName, uint32_t rate) override;
    void VconfigClockingSlaveOnly (const juce::String& deviceName, bool on) override;
    void VconfigClockingPerferredMaster (const juce::String& deviceName, bool on) override;
    void VsendDeviceIfstatClearError (const juce::String& deviceName) override;
    void VsendDeviceIfstatQuery (const juce::String& deviceName) override;
    void VsendDeviceIdentify (const juce::String& deviceName) override;
    void VsendDeviceSoftReset (const juce::String& deviceName) override;
    void VcleanupAndDisconnectDevice (const juce::String& deviceName) override;
    juce::String VgetClockSyncStateName (int32_t state) override;
    juce::String VgetClockPortStateName (int32_t state) override;

private:
    VDanteProxyUpdateFace& manager;
    bool attached = false;

    JUCE_DECLARE_NON_COPYABLE (VDanteDeviceBridge)
};
