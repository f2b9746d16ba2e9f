#pragma once

#include "model/devices/dante/VDanteConnectionListener.h"
#include "model/devices/dante/VDanteDevice.h"

/**
    The device object of the Dante connection view (object type 702000): one per
    Dante device on the network, kept in the Dante connection detail container. Its
    points are the device's channels (one Dante-detail input per receive channel,
    one output per transmit channel), and it relays its physical device's Dante
    channel events to the views that show them: channel events as the event codes of
    `VDanteConnectionListener`, detail refreshes to the `VDanteDetailListener`s.

    Not editable. Listeners are not owned: each is held once and must remove itself
    before it is destroyed; the lists are walked from the last entry to the first on
    a copy, so a listener may remove itself (or another) during a call.
    Message thread only.
*/
class VDanteConnectionDetailDevice : public VDanteDevice
{
public:
    static constexpr int32_t objectTypeID = 702000;

    explicit VDanteConnectionDetailDevice (VPhysicalDeviceFace* physicalDevice = nullptr);
    ~VDanteConnectionDetailDevice() override;

    uint32_t VgetCapabilities() const noexcept override
    {
        return VDanteDevice::VgetCapabilities() | VDeviceCapability::danteConnectionDetail;
    }

    //==============================================================================
    /** Empties the Dante device name; the Dante device's initialisation; not editable. */
    void VobjectInitialize() override;
    /** The card device's copy, then the Dante device name into another detail device
        (another class is logged). */
    void VobjectClone (VBaseObject* target, bool deep) override;

    /** The receive channels as Dante-detail inputs and the transmit channels as
        Dante-detail outputs; the interface count is not used. */
    bool VsetDanteIOConfiguration (int32_t interfaceCount, int32_t receiveCount, int32_t transmitCount) override;

    //==============================================================================
    void VsetDanteDeviceName (const juce::String& name)             { danteDeviceName = name; }
    const juce::String& VgetStoredDanteDeviceName() const noexcept  { return danteDeviceName; }
    juce::String VgetDanteDisplayText() const override              { return danteDeviceName; }

    /** Adds a listener unless it is null or already there. */
    void VaddDanteConnectionListener (VDanteConnectionListener* listener) override;
    void VremoveDanteConnectionListener (VDanteConnectionListener* listener) override;
    void VaddDanteDetailListener (VDanteDetailListener* listener) override;
    void VremoveDanteDetailListener (VDanteDetailListener* listener) override;
    int VgetDanteConnectionListenerCount() const noexcept           { return connectionListeners.size(); }
    int VgetDanteDetailListenerCount() const noexcept               { return detailListeners.size(); }

    //==============================================================================
    // Dante status: each channel event goes to the connection listeners.

    /** The component's name becomes the Dante name; a change message follows. */
    void VdanteDeviceInfoChanged (const juce::String& danteName, const juce::String& vendorName,
                                  const juce::String& modelName) override;
    /** Every detail listener's `VdanteDetailModifiedHandler`. */
    void VdanteDeviceRefresh() override;
    void VdanteTransmitChannelNameChanged (int32_t flag, int32_t channel, const juce::String& name) override;
    void VdanteTransmitChannelLabelChanged (int32_t flag, int32_t channel, const juce::String& label) override;
    void VdanteTransmitChannelEnableChanged (int32_t flag, int32_t channel, bool enabled) override;
    void VdanteTransmitChannelMuteChanged (int32_t flag, int32_t channel, bool muted) override;
    void VdanteTransmitChannelSampleRateChanged (int32_t channel, uint32_t rate) override;
    /** The receive channel's name changed (codes 0 and 4). */
    void VdanteReceiveChannelConnectionChanged (int32_t flag, int32_t channel, const juce::String& text) override;
    void VdanteReceiveChannelMuteChanged (int32_t flag, int32_t channel, bool muted) override;
    /** The receive channel's subscription changed (codes 3 and 6). */
    void VdanteReceiveChannelSubscriptionChanged (int32_t flag, int32_t channel, const juce::String& text) override;
    void VdanteReceiveChannelSampleRateChanged (int32_t channel, uint32_t rate) override;

private:
    void vinputEvent (int32_t eventCode, int32_t channel);
    void voutputEvent (int32_t eventCode, int32_t channel);

    juce::Array<VDanteConnectionListener*> connectionListeners;
    juce::Array<VDanteDetailListener*> detailListeners;
    juce::String danteDeviceName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDanteConnectionDetailDevice)
};
