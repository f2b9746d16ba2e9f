#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

class VPhysicalDeviceStatusListener;
class VPhysicalDanteDeviceStatusListener;

/**
    What a project device asks of the physical device it is bound to: a device that
    the network services found (or that the device list remembers), as the network
    view shows it.

    The physical devices themselves live with the device proxies, above the model;
    they implement this face, so that the model binds to them without knowing their
    classes. Every query answers from the device's proxy and its Dante proxy and
    gives the neutral value documented here when there is no proxy, no Dante proxy or
    no Dante identity. Dante commands are handed to the Dante proxy, which passes
    them to the Dante layer; without a Dante proxy they do nothing.

    Addresses are 32-bit values with the first octet in the high byte, MAC addresses
    48-bit values with the first byte highest. Dante interface numbers are 0
    (primary) and 1 (secondary); channel numbers count from 0.

    The object factory hands a device class its optional physical device as its
    context: callers pass a `VPhysicalDeviceFace*` (converted to this face before it
    becomes a `void*`), never a pointer to the implementing class.

    Message thread only. A physical device tells its status listeners with
    `VphysicalDeviceDeleted` before anything of it is freed; a listener must not
    keep the pointer after that call.
*/
class VPhysicalDeviceFace
{
public:
    /** Entries of each Dante channel table. */
    static constexpr int maxDanteChannels = 128;

    virtual ~VPhysicalDeviceFace() = default;

    //==============================================================================
    // The device and its proxy

    /** The 64-bit ID of the proxy's identity; 0 without a proxy. */
    virtual uint64_t VgetDeviceID() const = 0;
    /** `NAME` of the proxy's identity; empty without a proxy or identity. */
    virtual juce::String VgetDeviceName() const = 0;
    /** The model text of the proxy's identity; empty without a proxy. */
    virtual juce::String VgetDeviceModelName() const = 0;
    /** True when the physical device has a proxy. */
    virtual bool VhasDeviceProxy() const = 0;
    /** The proxy's online flag; false without a proxy. */
    virtual bool VisProxyOnline() const = 0;
    /** The proxy's online flag; without a proxy the physical device's own copy. */
    virtual bool VisDeviceOnline() const = 0;
    /** The proxy's image resource name; "device_default_png" without one. */
    virtual juce::String VgetDeviceImageName() const = 0;
    /** The proxy's IO count of a point type and direction; 0 without a proxy. */
    virtual int32_t VgetDeviceIOCount (int32_t pointType, int32_t direction) const = 0;
    /** The proxy's IP address; 0 without a proxy. */
    virtual uint32_t VgetDeviceIP() const = 0;
    /** The proxy's MAC address; 0 without a proxy. */
    virtual uint64_t VgetDeviceMac() const = 0;

    //==============================================================================
    // Kinds

    /** True for the stand-alone Dante physical device. */
    virtual bool VisDantePhysicalDevice() const = 0;
    /** True when a Dante proxy is attached (a device fitted with a Dante card). */
    virtual bool VhasDanteProxy() const = 0;
    /** True when the device's proxy is a first-line device proxy. */
    virtual bool VhasFirstLineProxy() const = 0;
    /** The run state 0, 1 or 2 of a second-line physical device (the first line's
        included); -1 for every other kind. */
    virtual int32_t VgetDeviceRunState() const = 0;
    /** True for a second-line physical device whose second-line proxy's identity
        carries a device password; false for every other device. */
    virtual bool VhasDevicePassword() const = 0;
    /** For such a device: true when its identity has no password or the locally
        stored one equals it; false for every other device. */
    virtual bool VisDevicePasswordKnown() const = 0;

    /** For a first-line DSP processor: the scheduler and controller roles and
        their digests as its proxy's identity reports them (false and empty without
        one), and true. False, with the outputs untouched, for every other device. */
    virtual bool VgetProjectRoleDigests (bool& scheduler, juce::String& schedulerDigest, bool& controller,
                                         juce::String& controllerDigest) const
    {
        juce::ignoreUnused (scheduler, schedulerDigest, controller, controllerDigest);
        return false;
    }

    /** Whether Dante operations reach this device: it is the Dante physical device,
        or it carries a Dante proxy of its own. */
    bool VisDanteCapable() const { return VisDantePhysicalDevice() || VhasDanteProxy(); }

    //==============================================================================
    // Listener lists. Adding a listener already in the list, or null, does nothing;
    // removing takes out its first occurrence.

    virtual void VaddDeviceStatusListener (VPhysicalDeviceStatusListener* listener) = 0;
    virtual void VremoveDeviceStatusListener (VPhysicalDeviceStatusListener* listener) = 0;
    virtual void VaddDanteDeviceStatusListener (VPhysicalDanteDeviceStatusListener* listener) = 0;
    virtual void VremoveDanteDeviceStatusListener (VPhysicalDanteDeviceStatusListener* listener) = 0;
    virtual void VaddDanteDeviceRefreshListener (VPhysicalDanteDeviceStatusListener* listener) = 0;
    virtual void VremoveDanteDeviceRefreshListener (VPhysicalDanteDeviceStatusListener* listener) = 0;

    //==============================================================================
    // Dante queries (interface numbers 2 or more: logged, neutral value)

    virtual uint32_t VgetDanteDeviceIp (int32_t interfaceNumber) const = 0;
    virtual uint32_t VgetDanteDeviceSubnetMask (int32_t interfaceNumber) const = 0;
    virtual uint32_t VgetDanteDeviceGateway (int32_t interfaceNumber) const = 0;
    virtual bool VgetDanteDeviceDHCP (int32_t interfaceNumber) const = 0;
    virtual uint64_t VgetDanteDeviceMac (int32_t interfaceNumber) const = 0;
    virtual int32_t VgetDanteInterfaceSpeed (int32_t interfaceNumber) const = 0;
    virtual bool VgetDanteInterfaceOnline (int32_t interfaceNumber) const = 0;

    virtual juce::String VgetDanteTransmitChannelName (int32_t channel) const = 0;
    virtual juce::String VgetDanteTransmitChannelLabel (int32_t channel) const = 0;
    /** True (muted) without a Dante proxy. */
    virtual bool VgetDanteTransmitChannelMuteState (int32_t channel) const = 0;
    virtual juce::String VgetDanteReceiveChannelName (int32_t channel) const = 0;

    /** `DANTE_NUM_IN`: the number of receive channels. */
    virtual int32_t VgetDanteNumberOfInputs() const = 0;
    /** `DANTE_NUM_OUT`: the number of transmit channels. */
    virtual int32_t VgetDanteNumberOfOutputs() const = 0;
    /** Copies of the Dante proxy's channel tables (128 entries each), taken at the
        call; empty without a Dante proxy. */
    virtual juce::StringArray VgetDanteTransmitChannelNames() const = 0;
    virtual juce::StringArray VgetDanteTransmitChannelLabels() const = 0;
    virtual juce::StringArray VgetDanteReceiveChannelNames() const = 0;
    virtual juce::Array<bool> VgetDanteTransmitChannelMuteStates() const = 0;

    // Channel values (channel numbers below the device's counts; others logged)
    virtual bool VgetDanteTransmitChannelEnableState (int32_t channel) const = 0;
    virtual uint32_t VgetDanteTransmitChannelSamplingRate (int32_t channel) const = 0;
    /** "<transmit channel>@<transmit device>", empty when not connected. */
    virtual juce::String VgetDanteReceiveConnectionName (int32_t channel) const = 0;
    /** True (muted) without a Dante proxy. */
    virtual bool VgetDanteReceiveChannelMuteState (int32_t channel) const = 0;
    virtual uint32_t VgetDanteReceiveChannelSamplingRate (int32_t channel) const = 0;

    virtual uint64_t VgetDanteSamplingRate() const = 0;
    virtual juce::Array<uint64_t> VgetDanteAvailableSampleRates() const = 0;
    virtual uint64_t VgetDanteEncoding() const = 0;
    virtual juce::Array<uint64_t> VgetDanteAvailableEncodings() const = 0;
    /** `NAME` of the Dante proxy's identity. */
    virtual juce::String VgetDanteDeviceName() const = 0;
    virtual int32_t VgetDanteNumberOfInterfaces() const = 0;
    /** 0 to 6; 6 ("NONE") when unknown. */
    virtual int32_t VgetDanteClockSyncState() const = 0;
    virtual juce::String VgetDanteClockSyncStateName() const = 0;
    virtual bool VisDantePreferredMaster() const = 0;
    /** Bit 0x02 offers the soft reset. */
    virtual uint32_t VgetDanteCapabilityMask() const = 0;
    virtual uint64_t VgetDanteUnicastLatency() const = 0;
    virtual uint64_t VgetDanteUnicastFramesPerPacket() const = 0;
    virtual uint64_t VgetDanteNetworkLatency() const = 0;

    // Identity texts of the Dante device (empty without a Dante proxy)
    virtual juce::String VgetDanteVendorName() const = 0;
    virtual juce::String VgetDanteProductType() const = 0;
    virtual juce::String VgetDanteProductVersion() const = 0;
    virtual juce::String VgetDanteModelName() const = 0;
    virtual juce::String VgetDanteSoftwareVersion() const = 0;
    virtual juce::String VgetDanteFirmwareVersion() const = 0;
    /** The Dante manufacturer and model identifiers (0 without a Dante proxy): what
        picks the Dante devices a project device of the same kind may map to. */
    virtual uint64_t VgetDanteManufacturerID() const = 0;
    virtual uint64_t VgetDanteModelID() const = 0;

    // Interface statistics and clock state (interface 0 or 1)
    virtual uint32_t VgetDanteDeviceDNS (int32_t interfaceNumber) const = 0;
    /** Utilisation in kbit/s. */
    virtual int32_t VgetDanteIfstatTxUtilitization (int32_t interfaceNumber) const = 0;
    virtual int32_t VgetDanteIfstatRxUtilitization (int32_t interfaceNumber) const = 0;
    virtual int32_t VgetDanteIfstatTxErrorCount (int32_t interfaceNumber) const = 0;
    virtual int32_t VgetDanteIfstatRxErrorCount (int32_t interfaceNumber) const = 0;
    virtual int32_t VgetDanteDeviceClockState (int32_t interfaceNumber) const = 0;
    virtual juce::String VgetDanteDeviceClockStateName (int32_t interfaceNumber) const = 0;

    //==============================================================================
    // Dante commands

    virtual void VconfigSetDeviceTransmitChannelLabel (int32_t channel, const juce::String& label) = 0;
    virtual void VconfigSetDeviceTransmitChannelMute (int32_t channel, bool muted) = 0;
    virtual void VconfigSetDeviceReceiveChannelName (int32_t channel, const juce::String& name) = 0;
    /** Subscribes the receive channel to "<transmit channel>@<device>". */
    virtual void VconfigConnectDeviceReceiveChannel (int32_t channel, const juce::String& transmitChannelName,
                                                     const juce::String& deviceName) = 0;
    virtual void VconfigClearDeviceReceiveChannel (int32_t channel) = 0;
    virtual void VconfigDeviceInterfaceStatic (int32_t interfaceNumber, uint32_t address, uint32_t netmask,
                                               uint32_t dns, uint32_t gateway) = 0;
    virtual void VconfigDeviceInterfaceDynamic (int32_t interfaceNumber) = 0;
    virtual void VconfigDeviceEncodingFormat (uint64_t encoding) = 0;
    virtual void VconfigDeviceSamplingRate (uint64_t rate) = 0;
    virtual void VconfigDeviceClockingPerferredMaster (bool preferred) = 0;
    virtual void VconfigDeviceUnicastPerformance (uint64_t latency, uint64_t framesPerPacket) = 0;
    virtual void VconfigSetDeviceTransmitChannelEnable (int32_t channel, bool enabled) = 0;
    virtual void VconfigSetDeviceReceiveChannelMute (int32_t channel, bool muted) = 0;
    virtual void VconfigDeviceClockingSlaveOnly (bool on) = 0;
    virtual void VsendDeviceIfstatClearError() = 0;
    virtual void VsendDeviceIfstatQuery() = 0;
    virtual void VsendDeviceIdentify() = 0;
    virtual void VsendDeviceSoftReset() = 0;
    virtual void VconfigSetDeviceName (const juce::String& newName) = 0;
    /** Makes the Dante layer forget the device, so that browsing finds it again. */
    virtual void VcleanupAndDisconnectDevice() = 0;
    /** The Dante proxy's statistics-polling flag (1 while a screen shows the device's
        interface statistics, 0 when it lets go). */
    virtual void VsetDanteProxyFlag (uint8_t flag) = 0;
};
