#pragma once

#include "devices/VDeviceProxy.h"

class VDanteDeviceID;

/**
    The proxy of one Dante device (identity `VDanteDeviceID`), as the physical devices
    and the device list need it: the Dante identity, its MAC, address and DHCP of the
    first interface, per-interface link values, the channel tables (128 entries of
    each kind) and the routing and clocking values, with the configuration operations
    that store a new value.

    This class holds the values only; the Dante integration (the Dante processing
    thread, the routing requests sent for each configuration operation and the
    manager that fills the values from the network) replaces it under the same names.
    Values are set and read on the message thread.
*/
class VDanteDeviceProxy : public VDeviceProxy
{
public:
    static constexpr int maxChannels = 128;
    static constexpr int maxInterfaces = 2;

    explicit VDanteDeviceProxy (VDeviceID* identity);
    ~VDanteDeviceProxy() override;

    /** The identity when it is a Dante identity, else null. */
    VDanteDeviceID* VgetDanteIdentity() const;

    /** Stores the flag; "q" when it changed (the Dante side's online state). */
    bool VsetProxyOnlineFlag (bool online) override;
    uint64_t VgetDeviceMac() const override;
    uint32_t VgetDeviceIP() const override;
    bool VgetDeviceDHCP() const override;
    int32_t VgetDeviceObjectTypeID() const override     { return 410007; }
    juce::String VgetDeviceImageName() const override   { return "device_dante_png"; }
    int32_t VgetDeviceIOCount (int32_t kind, int32_t direction) const override;

    //==============================================================================
    /** Interface values (0 or 1); other numbers log "VDanteDeviceProxy-><operation>:
        Invalid interface Number <n>" and give the neutral value. */
    bool VgetInterfaceOnline (int interfaceNumber) const;
    int32_t VgetInterfaceSpeed (int interfaceNumber) const;
    void VsetInterfaceLink (int interfaceNumber, bool online, int32_t speed);

    struct TransmitChannel { juce::String name, label; bool muted = true, enabled = false; uint32_t rate = 0; };
    struct ReceiveChannel { juce::String name, connection; bool muted = true; uint32_t rate = 0; };

    /** Channel n, or null (logged) outside the channel count. */
    const TransmitChannel* VgetTransmitChannel (int channel) const;
    const ReceiveChannel* VgetReceiveChannel (int channel) const;
    TransmitChannel* VeditTransmitChannel (int channel);
    ReceiveChannel* VeditReceiveChannel (int channel);
    /** The tables as text lists (128 entries each). */
    const juce::StringArray& VgetTransmitChannelNames() const noexcept     { return transmitNames; }
    const juce::StringArray& VgetTransmitChannelLabels() const noexcept    { return transmitLabels; }
    const juce::StringArray& VgetReceiveChannelNames() const noexcept      { return receiveNames; }
    const juce::StringArray& VgetReceiveConnectionNames() const noexcept   { return receiveConnections; }

    int32_t VgetClockSyncState() const noexcept         { return clockSyncState; }
    void VsetClockSyncState (int32_t state) noexcept    { clockSyncState = state; }
    uint64_t VgetUnicastLatency() const noexcept        { return unicastLatency; }
    uint64_t VgetUnicastFramesPerPacket() const noexcept { return unicastFramesPerPacket; }
    uint64_t VgetNetworkLatency() const noexcept        { return networkLatency; }
    uint8_t VgetProxyFlag() const noexcept              { return proxyFlag; }
    void VsetProxyFlag (uint8_t flag) noexcept          { proxyFlag = flag; }

    //==============================================================================
    // Configuration: each stores the value

    void VconfigSetDeviceTransmitChannelLabel (int channel, const juce::String& label);
    void VconfigSetDeviceTransmitChannelMute (int channel, bool muted);
    void VconfigSetDeviceReceiveChannelName (int channel, const juce::String& name);
    void VconfigConnectDeviceReceiveChannel (int channel, const juce::String& transmitChannel, const juce::String& device);
    void VconfigClearDeviceReceiveChannel (int channel);
    void VconfigDeviceUnicastPerformance (uint64_t latency, uint64_t framesPerPacket);

private:
    void vlogInvalid (const char* operation, const char* what, int number) const;
    void vsyncTables();

    bool interfaceOnline[maxInterfaces] {};
    int32_t interfaceSpeed[maxInterfaces] {};
    TransmitChannel transmit[maxChannels];
    ReceiveChannel receive[maxChannels];
    juce::StringArray transmitNames, transmitLabels, receiveNames, receiveConnections;
    int32_t clockSyncState = 6;
    uint64_t unicastLatency = 0, unicastFramesPerPacket = 0, networkLatency = 0;
    uint8_t proxyFlag = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDanteDeviceProxy)
};
