#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/**
    How the Dante device proxies change and forget Dante devices: the configuration
    entries of the Dante layer, each naming the device by its Dante name. The layer
    finds the device, sends the routing or ConMon request and answers nothing: success
    and failure show in the log and, later, in the device's own reports.

    The Dante layer sits below the proxies, so it cannot be named here: the application
    installs its implementation with `Vinstall` at start-up and removes it at shut-down.
    While none is installed (no Dante layer in this process) every entry writes the
    level-1 line the layer writes for a device it does not know, and sends nothing;
    the clock state names are then empty.

    Message thread (the proxies' configuration operations and their once-a-second
    statistics poll). The implementation hands the work to the Dante processing thread.
*/
class VDanteConfigurationFace
{
public:
    virtual ~VDanteConfigurationFace() = default;

    /** The installed implementation, or the stand-in that only logs. Never null. */
    static VDanteConfigurationFace& Vget();
    /** Installs the implementation (null removes it). The caller keeps it alive while
        installed. */
    static void Vinstall (VDanteConfigurationFace* face);
    /** The installed implementation, or null. */
    static VDanteConfigurationFace* VgetInstalled();

    //==============================================================================
    virtual void VconfigSetDeviceName (const juce::String& deviceName, const juce::String& newName);
    virtual void VconfigSetDeviceTransmitChannelEnable (const juce::String& deviceName, int channel, bool enabled);
    virtual void VconfigSetDeviceTransmitChannelMute (const juce::String& deviceName, int channel, bool muted);
    virtual void VconfigSetDeviceReceiveChannelMute (const juce::String& deviceName, int channel, bool muted);
    /** The routing request removes the old label and adds the new one. */
    virtual void VconfigSetDeviceTransmitChannelLabel (const juce::String& deviceName, int channel,
                                                       const juce::String& newLabel, const juce::String& oldLabel);
    /** An empty name is sent as the channel's default label. */
    virtual void VconfigSetDeviceReceiveChannelName (const juce::String& deviceName, int channel, const juce::String& name);
    virtual void VconfigClearDeviceReceiveChannel (const juce::String& deviceName, int channel);
    virtual void VconfigConnectDeviceReceiveChannel (const juce::String& deviceName, int channel,
                                                     const juce::String& transmitDevice,
                                                     const juce::String& transmitChannel);
    /** Latency in microseconds and frames per packet, each a 64-bit value given as two
        32-bit halves, low half first; the layer uses the two low halves. */
    virtual void VconfigDeviceUnicastPerformance (const juce::String& deviceName, uint32_t first, uint32_t second,
                                                  uint32_t third, uint32_t fourth);
    /** Addresses with the first octet in the high byte; the device is reset afterwards. */
    virtual void VconfigDeviceInterfaceStatic (const juce::String& deviceName, int interfaceNumber, uint32_t address,
                                               uint32_t netmask, uint32_t dnsServer, uint32_t gateway);
    /** DHCP for the interface; the device is reset afterwards. */
    virtual void VconfigDeviceInterfaceDynamic (const juce::String& deviceName, int interfaceNumber);
    virtual void VconfigEncodingFormat (const juce::String& deviceName, uint32_t encoding);
    virtual void VconfigSamplingRate (const juce::String& deviceName, uint32_t rate);
    virtual void VconfigClockingSlaveOnly (const juce::String& deviceName, bool on);
    virtual void VconfigClockingPerferredMaster (const juce::String& deviceName, bool on);
    virtual void VsendDeviceIfstatClearError (const juce::String& deviceName);
    virtual void VsendDeviceIfstatQuery (const juce::String& deviceName);
    virtual void VsendDeviceIdentify (const juce::String& deviceName);
    virtual void VsendDeviceSoftReset (const juce::String& deviceName);
    /** Forgets the device in the Dante layer, so that browsing finds it again. */
    virtual void VcleanupAndDisconnectDevice (const juce::String& deviceName);

    /** The name of a clock synchronisation state (0 FAULTY ... 6 NONE). */
    virtual juce::String VgetClockSyncStateName (int32_t state);
    /** The name of a PTP port state (0 STARTUP ... 10 PASSIVE_LISTENING). */
    virtual juce::String VgetClockPortStateName (int32_t state);
};
