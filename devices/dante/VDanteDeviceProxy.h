#pragma once

#include "devices/frame/VDeviceProxy.h"

#include <array>
#include <atomic>

class VDanteDeviceID;

/**
    The application's face of one Dante device (object type 300006, its identity a
    `VDanteDeviceID`). The Dante device proxy manager creates it when the Dante layer
    first reports the device and feeds it every change the layer reports; the network
    view's physical device, the Dante views and the setup screens read the device
    through it and change the device through it.

    It caches what the device reported (per interface: link, speed, statistics and
    clock state; per channel, 128 of each: transmit name, label, rate, enable and mute,
    receive name, connection, rate and mute; the clock record and the unicast
    performance) and writes the rest into its identity. Every update compares and
    passes on only changes, as one-letter action messages (per channel or interface:
    the letter, "@" and the index). A configuration operation changes the cache at
    once, sets the channel's change bit and hands the request to the Dante layer
    (`VDanteConfigurationFace`); the device's later report of the same value clears the
    bit and sends the confirmation letter instead of the change letter.

    While online it is ticked by the network timer, and asks the device for interface
    statistics on each tick while the statistics-polling flag is set.

    Threads: the updates run on the Dante processing thread, the queries,
    configuration operations and the tick on the message thread. Caches and identity
    are guarded by the identity lock, never held while a letter is sent or the Dante
    layer is called; whole-table getters hand out copies. A bad channel or interface
    number is logged (level 1, class and operation named, the number appended) and
    changes nothing.
*/
class VDanteDeviceProxy : public VDeviceProxy
{
public:
    VDanteDeviceProxy* VasDanteProxy() noexcept override { return this; }

    static constexpr int maxChannels = 128;
    static constexpr int maxInterfaces = 2;

    /** The change bits of a channel index (shared by transmit and receive channel n). */
    enum ChangeBit : uint16_t
    {
        transmitNameChanged = 0x01,
        transmitLabelChanged = 0x02,
        transmitEnableChanged = 0x04,
        transmitMuteChanged = 0x08,
        receiveNameChanged = 0x20,
        receiveMuteChanged = 0x40,
        receiveConnectionChanged = 0x80
    };

    /** Takes ownership of the identity. */
    explicit VDanteDeviceProxy (VDeviceID* identity);
    ~VDanteDeviceProxy() override;

    /** A Dante identity: a line's model that names this class makes none with its own. */
    bool VholdsIdentityOfItsKind() const noexcept override { return VgetDanteIdentity() != nullptr; }

    /** The identity when it is a Dante identity, else null. Its fields change on the
        Dante processing thread: read them through the getters below. */
    VDanteDeviceID* VgetDanteIdentity() const;

    //==============================================================================
    // Overrides of the proxy family

    /** Stores the flag; when it changed sends "q" and joins (online) or leaves
        (offline) the network timer. */
    bool VsetProxyOnlineFlag (bool online) override;
    /** Interface 0's MAC, address and DHCP flag; none without a Dante identity. */
    uint64_t VgetDeviceMac() const override;
    uint32_t VgetDeviceIP() const override;
    juce::String VgetDeviceIPText() const override;
    bool VgetDeviceDHCP() const override;
    int32_t VgetDeviceObjectTypeID() const override     { return 410007; }
    juce::String VgetDeviceImageName() const override   { return "device_dante_png"; }
    /** Kind 2: the receive-channel count (direction 0) or transmit-channel count (1). */
    int32_t VgetDeviceIOCount (int32_t kind, int32_t direction) const override;
    /** The statistics poll: the interface-statistics query while online and polling. */
    void VnetworkTimerCallback() override;

    //==============================================================================
    // Flags

    void VsetChannelCountKnown() noexcept               { channelCountKnown = true; }
    bool VisChannelCountKnown() const noexcept          { return channelCountKnown.load(); }
    void VsetDeviceInfoKnown() noexcept                 { deviceInfoKnown = true; }
    bool VisDeviceInfoKnown() const noexcept            { return deviceInfoKnown.load(); }
    void VsetAnnounced() noexcept                       { announced = true; }
    bool VisAnnounced() const noexcept                  { return announced.load(); }
    /** The statistics-polling flag (the network setup screen sets it while it shows
        the device). */
    uint8_t VgetProxyFlag() const noexcept              { return statisticsPolling.load(); }
    void VsetProxyFlag (uint8_t flag) noexcept          { statisticsPolling = flag; }
    /** The device online status, told with "b". */
    bool VgetDanteDeviceOnlineStatus() const noexcept   { return deviceOnline.load(); }
    /** The change word of a channel index; 0 outside 0 to 127. */
    uint16_t VgetChannelChangeBits (int channel) const;

    /** One channel index's cached values: transmit channel n and receive channel n. */
    struct ChannelValues
    {
        juce::String transmitName, transmitLabel;
        uint32_t transmitRate = 0;
        bool transmitEnabled = false, transmitMuted = true;
        juce::String receiveName, receiveConnection;
        uint32_t receiveRate = 0;
        bool receiveMuted = true;
    };
    /** A copy of a channel index's values, not checked against the channel counts (the
        letters of a channel may come before the counts); false outside 0 to 127. */
    bool VgetChannelValues (int channel, ChannelValues& values) const;

    //==============================================================================
    // Updates (Dante processing thread; each sends its letters after storing)

    /** The identity's name, then the online flag, then the device online status. */
    void VdeviceFoundUpdate (const juce::String& deviceName, bool online);
    void VdeviceInfoUpdate (const juce::String& deviceName, const juce::String& manufacturerName, uint64_t manufacturerID,
                            const juce::String& productType, uint64_t modelID, const juce::String& productVersion);
    void VdeviceNumberOfDanteIOUpdate (int receiveChannels, int transmitChannels);
    void VdeviceUnicastPerformanceUpdate (int64_t unicastLatency, int64_t framesPerPacket, int64_t networkLatency);
    void VdeviceVersionsUpdate (const juce::String& modelName, const juce::String& softwareVersion,
                                const juce::String& firmwareVersion, uint32_t capabilities);
    /** The list is always replaced; "t" follows a changed current rate only. */
    void VdeviceSampleRateUpdate (int64_t currentRate, const juce::Array<int64_t>& availableRates);
    void VdeviceEncodingUpdate (int64_t currentEncoding, const juce::Array<int64_t>& availableEncodings);
    void VdeviceClockSyncStateUpdate (int32_t syncState, uint8_t preferredMaster, int32_t clockFlags,
                                      int32_t clockExtValue, uint16_t clockExtState);
    void VdeviceClockingStateUpdate (int interfaceIndex, int32_t portState);
    void VdeviceIfstatUpdate (int interfaceIndex, int32_t transmitErrors, int32_t transmitUtilisation,
                              int32_t receiveErrors, int32_t receiveUtilisation, uint16_t flags);
    /** A count above 2 is logged and taken as 2. ipAddress: the octets in memory order. */
    void VdeviceInterfaceUpdateHandler (int numberOfInterfaces, int interfaceIndex, const uint8_t* mac, uint32_t ipAddress);
    void VdeviceInterfaceDetailUpdate (int interfaceIndex, uint32_t subnetMask, uint32_t gateway, uint32_t dnsServer,
                                       uint8_t dhcp);
    /** Link and speed ("s"); then online while any interface within the count has link. */
    void VdeviceInterfaceOnlineStatusUpdateHandler (int interfaceIndex, uint8_t linkUp, uint32_t linkSpeed);
    void VdeviceDanteTransmitChannelNameChanged (int channel, const juce::String& name, const juce::String& label);
    void VdeviceDanteTransmitChannelInfoChanged (int channel, int32_t sampleRate, uint8_t enabled, uint8_t muted);
    void VdeviceDanteReceiveChannelNameChanged (int channel, const juce::String& name);
    void VdeviceDanteReceiveChannelConnectionChanged (int channel, const juce::String& connection);
    void VdeviceDanteReceiveChannelInfoChanged (int channel, int32_t sampleRate, uint8_t muted);

    //==============================================================================
    // Configuration (message thread). Without a Dante identity each writes
    // "VDanteDeviceProxy-><operation>: Error getting Dante Device name." and does
    // nothing. A channel outside 0 to 127 is refused with the matching query's line.

    void VconfigSetDeviceName (const juce::String& newName);
    void VconfigSetDeviceTransmitChannelEnable (int channel, bool enabled);
    void VconfigSetDeviceTransmitChannelMute (int channel, bool muted);
    void VconfigSetDeviceReceiveChannelMute (int channel, bool muted);
    void VconfigSetDeviceTransmitChannelLabel (int channel, const juce::String& label);
    /** An empty name is stored as it is and sent as the channel's default label. */
    void VconfigSetDeviceReceiveChannelName (int channel, const juce::String& name);
    /** Sends only when the channel is connected. */
    void VconfigClearDeviceReceiveChannel (int channel);
    /** Sends only when "<transmit channel>@<device>" differs from the connection. */
    void VconfigConnectDeviceReceiveChannel (int channel, const juce::String& transmitChannel,
                                             const juce::String& transmitDevice);
    /** Latency (us) and frames per packet, each as two 32-bit halves, low half first. */
    void VconfigDeviceUnicastPerformance (uint32_t latencyLow, uint32_t latencyHigh, uint32_t framesLow,
                                          uint32_t framesHigh);
    /** Addresses with the first octet in the high byte. */
    void VconfigDeviceInterfaceStatic (int interfaceNumber, uint32_t address, uint32_t netmask, uint32_t dnsServer,
                                       uint32_t gateway);
    void VconfigDeviceInterfaceDynamic (int interfaceNumber);
    void VconfigDeviceEncodingFormat (uint32_t encoding);
    void VconfigDeviceSamplingRate (uint32_t rate);
    void VconfigDeviceClockingSlaveOnly (bool on);
    void VconfigDeviceClockingPerferredMaster (bool on);
    void VsendDeviceIfstatClearError();
    void VsendDeviceIfstatQuery();
    void VsendDeviceIdentify();
    void VsendDeviceSoftReset();
    void VcleanupAndDisconnectDevice();

    //==============================================================================
    // Channel queries: n must be below the identity's channel count (and within the
    // tables); otherwise the line is logged and the neutral value given (mute: true).

    juce::String VgetDanteTransmitChannelName (int channel) const;
    juce::String VgetDanteTransmitChannelLabel (int channel) const;
    uint32_t VgetDanteTransmitChannelSamplingRate (int channel) const;
    bool VgetDanteTransmitChannelEnableState (int channel) const;
    bool VgetDanteTransmitChannelMuteState (int channel) const;
    juce::String VgetDanteReceiveChannelName (int channel) const;
    juce::String VgetDanteReceiveConnectionName (int channel) const;
    uint32_t VgetDanteReceiveChannelSamplingRate (int channel) const;
    bool VgetDanteReceiveChannelMuteState (int channel) const;

    // Interface queries (0 or 1; others logged, neutral value)

    /** The 48-bit MAC value; 0 (no address) for a bad interface or without identity. */
    uint64_t VgetDanteDeviceMac (int interfaceNumber) const;
    /** Addresses with the first octet in the high byte. */
    uint32_t VgetDanteDeviceIp (int interfaceNumber) const;
    uint32_t VgetDanteDeviceSubnetMask (int interfaceNumber) const;
    uint32_t VgetDanteDeviceGateway (int interfaceNumber) const;
    uint32_t VgetDanteDeviceDNS (int interfaceNumber) const;
    bool VgetDanteDeviceDHCP (int interfaceNumber) const;
    bool VgetDanteInterfaceOnline (int interfaceNumber) const;
    int32_t VgetDanteInterfaceSpeed (int interfaceNumber) const;
    uint16_t VgetDanteIfstatFlags (int interfaceNumber) const;
    int32_t VgetDanteIfstatTxUtilitization (int interfaceNumber) const;
    int32_t VgetDanteIfstatRxUtilitization (int interfaceNumber) const;
    int32_t VgetDanteIfstatTxErrorCount (int interfaceNumber) const;
    int32_t VgetDanteIfstatRxErrorCount (int interfaceNumber) const;
    int32_t VgetDanteDeviceClockState (int interfaceNumber) const;
    juce::String VgetDanteDeviceClockStateName (int interfaceNumber) const;

    // Counts (0 without a Dante identity)

    int32_t VgetDanteNumberOfTransmitChannels() const;
    int32_t VgetDanteNumberOfReceiveChannels() const;
    int32_t VgetDanteNumberOfInterfaces() const;

    // Whole tables (copies of the 128 entries) and the clock and unicast records

    juce::StringArray VgetDanteTransmitChannelNames() const;
    juce::StringArray VgetDanteTransmitChannelLabels() const;
    juce::Array<uint32_t> VgetDanteTransmitChannelSamplingRates() const;
    juce::Array<bool> VgetDanteTransmitChannelEnableStates() const;
    juce::Array<bool> VgetDanteTransmitChannelMuteStates() const;
    juce::StringArray VgetDanteReceiveChannelNames() const;
    juce::StringArray VgetDanteReceiveConnectionNames() const;
    juce::Array<uint32_t> VgetDanteReceiveChannelSamplingRates() const;
    juce::Array<bool> VgetDanteReceiveChannelMuteStates() const;

    int32_t VgetDanteClockSyncState() const;
    juce::String VgetDanteClockSyncStateName() const;
    int32_t VgetDanteClockFlags() const;
    int32_t VgetDanteClockExtValue() const;
    uint16_t VgetDanteClockExtState() const;
    /** False without a Dante identity. */
    bool VisDantePreferredMaster() const;
    uint64_t VgetUnicastLatency() const;
    uint64_t VgetUnicastFramesPerPacket() const;
    uint64_t VgetNetworkLatency() const;

    // Identity values (copies; empty or 0 without a Dante identity)

    juce::String VgetDanteManufacturerName() const;
    juce::String VgetDanteProductType() const;
    juce::String VgetDanteProductVersion() const;
    juce::String VgetDanteModelName() const;
    juce::String VgetDanteSoftwareVersion() const;
    juce::String VgetDanteFirmwareVersion() const;
    uint64_t VgetDanteManufacturerID() const;
    uint64_t VgetDanteModelID() const;
    uint32_t VgetDanteCapabilityMask() const;
    uint64_t VgetDanteSampleRate() const;
    juce::Array<uint64_t> VgetDanteAvailableSampleRates() const;
    uint64_t VgetDanteEncoding() const;
    juce::Array<uint64_t> VgetDanteAvailableEncodings() const;

private:
    struct Interface
    {
        uint8_t linkUp = 0;
        int32_t linkSpeed = 0;
        int32_t clockState = 0;
        juce::String clockStateName;
        int32_t transmitUtilisation = 0, receiveUtilisation = 0;
        int32_t transmitErrors = 0, receiveErrors = 0;
        uint16_t statisticsFlags = 0;
    };

    struct Channel
    {
        juce::String transmitName, transmitLabel;
        int32_t transmitRate = 0;
        uint8_t transmitEnabled = 0, transmitMuted = 1;
        juce::String receiveName, receiveConnection;
        int32_t receiveRate = 0;
        uint8_t receiveMuted = 1;
        uint16_t changeBits = 0;
    };

    /** Letters gathered under the lock and sent after it. */
    class Outbox;

    std::atomic<bool> channelCountKnown { false }, deviceInfoKnown { false }, announced { false };
    std::atomic<uint8_t> statisticsPolling { 0 };
    std::atomic<bool> deviceOnline { false };
    int64_t unicastLatency = 0, unicastFramesPerPacket = 0, networkLatency = 0;
    std::array<Interface, maxInterfaces> interfaces;
    int32_t clockSyncState = 6;
    juce::String clockSyncStateName;
    int32_t clockFlags = 0, clockExtValue = 0;
    uint16_t clockExtState = 0;
    std::array<Channel, maxChannels> channels;

    static void vlogError (const char* operation, const char* text, int number);
    /** Under the lock: a valid interface for an update (below 2 and the identity's
        count); logs "<operation>: trying to set non-exists interface number : n.
        Aborted!" otherwise. */
    bool vcheckUpdateInterface (int interfaceIndex, const char* operation) const;
    static bool vcheckUpdateChannel (int channel, const char* operation);
    /** For a query: interface 0 or 1, else the "Invalid interface Number" line. */
    static bool vcheckQueryInterface (int interfaceNumber, const char* operation);
    /** For a query: a channel within the tables and below the count (when there is a
        Dante identity), else the line. */
    bool vcheckQueryChannel (int channel, bool transmit, const char* operation) const;
    /** For a configuration operation: the Dante name, or empty (logged) without a Dante
        identity. */
    bool vgetConfigName (const char* operation, juce::String& name) const;
    /** For a channel setter: a channel within the tables, else the matching query's line
        under the setter's name. */
    static bool vcheckConfigChannel (int channel, bool transmit, const char* operation);
    /** Stores the device online status; "b" when it changed. */
    void vsetDeviceOnline (bool online);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDanteDeviceProxy)
};
