#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

class VPhysicalDeviceFace;

/**
    Told by a physical device what changed about its Dante interface. A physical
    device keeps two lists of these listeners: the Dante status list receives every
    operation but `VdanteDeviceRefresh`, the refresh list only that one.

    "flag" is 0 when the device reported a new value and 1 when it confirmed a
    change this application asked for; channel numbers count from 0. Addresses are
    32-bit values with the first octet highest, MAC addresses 48-bit values.

    Every operation is empty here. Called on the message thread, the most recently
    added listener first; a listener may remove itself during the call.
*/
class VPhysicalDanteDeviceStatusListener
{
public:
    virtual ~VPhysicalDanteDeviceStatusListener() = default;

    virtual void VdanteDeviceInfoChanged (const juce::String& /*danteName*/, const juce::String& /*vendorName*/,
                                          const juce::String& /*modelName*/) {}
    virtual void VdanteInterfaceAddressChanged (int32_t /*numberOfInterfaces*/, int32_t /*interfaceIndex*/,
                                                uint64_t /*mac*/, uint32_t /*address*/) {}
    virtual void VdanteOnlineChanged (VPhysicalDeviceFace*, bool /*online*/) {}
    virtual void VdanteInterfaceSpeedChanged (int32_t /*interfaceIndex*/, bool, int32_t /*linkSpeed*/) {}
    /** Called on the refresh list only. */
    virtual void VdanteDeviceRefresh() {}
    virtual void VdanteChannelCountChanged (int32_t /*receiveChannels*/, int32_t /*transmitChannels*/) {}
    virtual void VdanteTransmitChannelNameChanged (int32_t /*flag*/, int32_t /*channel*/, const juce::String&) {}
    virtual void VdanteTransmitChannelLabelChanged (int32_t /*flag*/, int32_t /*channel*/, const juce::String&) {}
    virtual void VdanteTransmitChannelEnableChanged (int32_t /*flag*/, int32_t /*channel*/, bool /*enabled*/) {}
    virtual void VdanteTransmitChannelMuteChanged (int32_t /*flag*/, int32_t /*channel*/, bool /*muted*/) {}
    virtual void VdanteTransmitChannelSampleRateChanged (int32_t /*channel*/, uint32_t /*rate*/) {}
    virtual void VdanteReceiveChannelConnectionChanged (int32_t /*flag*/, int32_t /*channel*/, const juce::String&) {}
    virtual void VdanteReceiveChannelMuteChanged (int32_t /*flag*/, int32_t /*channel*/, bool /*muted*/) {}
    virtual void VdanteReceiveChannelSubscriptionChanged (int32_t /*flag*/, int32_t /*channel*/, const juce::String&) {}
    virtual void VdanteReceiveChannelSampleRateChanged (int32_t /*channel*/, uint32_t /*rate*/) {}
    /** Never called by the physical devices. */
    virtual void VdanteListenerReserved16() {}
    virtual void VdanteListenerReserved17() {}
    virtual void VdanteListenerReserved18 (int32_t) {}
};
