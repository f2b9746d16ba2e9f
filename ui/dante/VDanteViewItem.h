#pragma once

#include "ui/views/devices/VDeviceGUIComponent.h"

class VDanteConnectionDetailDevice;
class VPhysicalDeviceFace;

/**
    The common part of the Dante connection view's items: a device block that the
    editors place and size themselves (neither position nor size follows the model)
    and that answers the view's questions about the Dante device bound to its model.
    Without a bound physical device (or for a model that is no connection-detail
    device) every answer is empty or 0. Message thread only.
*/
class VDanteViewItem : public VDeviceGUIComponent
{
public:
    /** The most interface columns a tile draws, whatever a device reports. */
    static constexpr int maxInterfaces = 16;
    /** The most channels of one direction the views take from a device. */
    static constexpr int maxChannels = 512;

    explicit VDanteViewItem (VComponent* model);

    /** The block's initialisation, then unbound from the model's bounds. */
    void VobjectInitialize() override;

    VDanteConnectionDetailDevice* VgetDanteDevice() const;
    VPhysicalDeviceFace* VgetPhysicalDevice() const;

    int VgetDanteNumberOfTransmitChannels() const;
    int VgetDanteNumberOfReceiveChannels() const;
    /** The Dante name the physical device reports. */
    juce::String VgetDanteDeviceName() const;
    /** "<transmit channel>@<device>" of a receive channel; empty when not connected. */
    juce::String VgetDanteReceiveConnectionName (int channel) const;
    /** The display text the panel gave the device object (the Dante name, for some
        devices followed by a second line with the device's own name). */
    juce::String VgetDisplayText() const;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDanteViewItem)
};
