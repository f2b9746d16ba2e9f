#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <vector>

struct dr_device;
struct dr_txchannel;
struct dr_rxchannel;

/**
    The Dante layer's record of one Dante device: its routing connection, the
    route processor's bookkeeping and the last values the device reported over
    ConMon and routing.

    Every update stores a new value only when it differs from the stored one and
    answers true exactly then, so callers pass only changes on. Channel tables
    hold 128 entries (index 0 to 127) and interface values 2 (0 primary, 1
    secondary); an index outside them writes an error line naming the operation
    and changes nothing.

    Created, changed and destroyed on the Dante processing thread (through
    `VDanteProcessDeviceList`); only the pending update request is shared with
    other threads and is guarded by the device lock.
*/
class VDanteProcessDevice
{
public:
    static constexpr int channelCount = 128;
    static constexpr int interfaceCount = 2;

    template <typename T> using PerChannel = std::array<T, channelCount>;
    template <typename T> using PerInterface = std::array<T, interfaceCount>;

    VDanteProcessDevice();

    // ------------------------------------------------------------------------------
    // Fields, in the order of the record

    juce::String name;
    uint64_t deviceID = ~(uint64_t) 0;
    dr_device* routingDevice = nullptr;
    uint8_t online = 0;
    uint8_t keepAliveRegistered = 0;
    uint8_t manufacturerInfoReceived = 0;
    int64_t manufacturerQueryTime = 0;
    uint8_t routingOpenPending = 0;
    uint8_t routingCapable = 0;
    int32_t openWaitTicks = 0;
    int32_t reopenAttemptsLeft = 5;
    uint8_t pingPending = 0;
    int32_t pingRetriesLeft = -1;
    /** The interface-statistics query in flight (its request id, 0 none), and whether
        the ConMon server answered one with "Not Supported": the poll then stops, as
        every later query would be refused the same way. Dante processing thread. */
    uintptr_t statisticsRequestId = 0;
    uint8_t statisticsUnsupported = 0;

    uint64_t manufacturerID = 0;
    uint64_t modelID = 0;
    juce::String manufacturerName, productType, productVersion;
    juce::String modelName, softwareVersion, firmwareVersion;
    int64_t currentSampleRate = 0;
    juce::Array<int64_t> availableSampleRates;
    int64_t currentEncoding = 0;
    juce::Array<int64_t> availableEncodings;
    int64_t unicastLatency = 0, unicastFramesPerPacket = 0, networkLatency = 0;
    // Set until the route processor first read the value from the device.
    bool unicastLatencyUnread = true, unicastFramesPerPacketUnread = true, networkLatencyUnread = true;
    PerInterface<int32_t> clockState {};
    int32_t clockSyncState = 6;
    uint8_t preferredMaster = 0;
    int32_t clockFlags = 0, clockExtValue = 0;
    uint16_t clockExtState = 0;
    PerInterface<int32_t> ifTxUtil {}, ifRxUtil {};
    PerInterface<int32_t> ifTxErrors {}, ifRxErrors {};
    PerInterface<uint16_t> ifFlags {};
    int32_t capabilities = 0;
    int32_t numberOfInterfaces = 0;
    uint16_t txChannelCount = 0, rxChannelCount = 0;
    PerInterface<std::array<uint8_t, 6>> macAddress {};
    // IPv4 values exactly as the ConMon body carries them (network byte order in memory).
    PerInterface<uint32_t> ipAddress {}, subnetMask {}, gateway {}, dnsServer {};
    PerInterface<uint8_t> dhcp {};
    // The library's channel records, valid while the routing device is open and
    // ACTIVE: the library frees them when it closes the device or reads its
    // capabilities again, so they are dropped (`VclearChannelRecords`) whenever
    // that can happen and taken afresh when the device is ACTIVE again.
    std::vector<dr_txchannel*> txChannels;
    std::vector<dr_rxchannel*> rxChannels;
    PerChannel<juce::String> transmitName, transmitLabel;
    PerChannel<int32_t> transmitSampleRate {};
    PerChannel<uint8_t> transmitEnabled {}, transmitMuted {};
    PerChannel<juce::String> receiveName, receiveConnection;
    PerChannel<int32_t> receiveSampleRate {};
    PerChannel<uint8_t> receiveMuted {};

    /** Forgets the library's channel records (the counts stay). */
    void VclearChannelRecords()
    {
        txChannels.clear();
        rxChannels.clear();
    }

    // ------------------------------------------------------------------------------
    // Per-channel updates

    bool VupdateTransmitChannelName (int channel, const juce::String& newName, const juce::String& newLabel);
    bool VupdateTransmitChannelInfo (int channel, int32_t sampleRate, uint8_t enabled, uint8_t muted);
    bool VupdateReceiveChannelName (int channel, const juce::String& newName);
    bool VupdateReceiveChannelConnectionName (int channel, const juce::String& connection);
    bool VudpateReceiveChannelInfo (int channel, int32_t sampleRate, uint8_t muted);

    // ------------------------------------------------------------------------------
    // Per-interface updates

    /** mac: 6 bytes, compared byte by byte. */
    bool VsetDanteDeviceInterfaceMac (int interfaceIndex, const uint8_t* mac);
    bool VsetDanteDeviceInterfaceIP (int interfaceIndex, uint32_t value);
    bool VsetDanteDeviceInterfaceSubnet (int interfaceIndex, uint32_t value);
    bool VsetDanteDeviceInterfaceGateway (int interfaceIndex, uint32_t value);
    bool VsetDanteDeviceInterfaceDNS (int interfaceIndex, uint32_t value);
    bool VsetDanteDeviceInterfaceDHCP (int interfaceIndex, uint8_t value);
    bool VsetDanteDevieIfTxUtil (int interfaceIndex, int32_t value);
    bool VsetDanteDevieIfRxUtil (int interfaceIndex, int32_t value);
    bool VsetDanteDevieIfTxError (int interfaceIndex, int32_t value);
    bool VsetDanteDevieIfRxError (int interfaceIndex, int32_t value);
    bool VsetDanteDevieIfFlags (int interfaceIndex, uint16_t value);
    bool VsetDanteDeviceClockState (int interfaceIndex, int32_t value);

    // ------------------------------------------------------------------------------
    // Whole-device updates

    bool VsetNumberOfInterfaces (int32_t value);
    bool VsetCapabilities (int32_t value);
    bool VsetClockSyncState (int32_t value);
    bool VsetPreferredMaster (uint8_t value);
    bool VsetClockFlags (int32_t value);
    bool VsetClockExtValue (int32_t value);
    bool VsetClockExtState (uint16_t value);
    bool VsetUnicastLatency (int64_t value);
    bool VsetUnicastFramesPerPacket (int64_t value);
    bool VsetNetworkLatency (int64_t value);
    bool VsetCurrentSampleRate (int64_t value);
    bool VsetCurrentEncoding (int64_t value);
    bool VsetManufacturerName (const juce::String& value);
    bool VsetProductType (const juce::String& value);
    bool VsetProductVersion (const juce::String& value);
    bool VsetModelName (const juce::String& value);
    bool VsetSoftwareVersion (const juce::String& value);
    bool VsetFirmwareVersion (const juce::String& value);
    bool VsetManufacturerID (uint64_t value);
    bool VsetModelID (uint64_t value);
    /** Compared in length and element by element; a difference replaces the whole array. */
    bool VsetAvailableSampleRates (const juce::Array<int64_t>& values);
    bool VsetAvailableEncodings (const juce::Array<int64_t>& values);

    // ------------------------------------------------------------------------------
    // The routing component-update request in flight (0 = none), under the device
    // lock: the route processor's time-out sweep and its result handlers both touch it.
    // Request ids are the library's request handles, so they are pointer-sized.

    void VsetPendingUpdateRequest (uintptr_t requestId);
    /** Clears the pending request only when it still equals requestId. */
    void VclearPendingUpdateRequest (uintptr_t requestId);
    bool VhasPendingUpdateRequest() const;
    uintptr_t VgetPendingUpdateRequest() const;

    /** The device lock (the route processor takes it inside its table lock). */
    juce::CriticalSection& VgetDeviceLock() const noexcept { return deviceLock; }

private:
    mutable juce::CriticalSection deviceLock;
    uintptr_t pendingUpdateRequestId = 0;

    bool vcheckChannel (int channel, const char* errorText) const;
    bool vcheckInterface (int interfaceIndex, const char* errorText) const;

    JUCE_DECLARE_NON_COPYABLE (VDanteProcessDevice)
};
