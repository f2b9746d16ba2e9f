#pragma once

#include "ui/views/devices/VDanteDeviceGUIComponent.h"

class VBaseDevice;
class VPhysicalDeviceFace;

/**
    The common part of the Dante connection view's items, on the connection-detail
    block: it answers the view's questions about the Dante device bound to its
    model with the counts a view can draw (bounded, never negative) and the device's
    Dante name, by which connection texts name their partner. Without a bound
    physical device (or for a model that is no connection-detail device) every
    answer is empty or 0. Message thread only.
*/
class VDanteViewItem : public VDanteConnectionDetailDeviceGUIComponent
{
public:
    /** The most interface columns a tile draws, whatever a device reports. */
    static constexpr int maxInterfaces = 16;
    /** The most channels of one direction the views take from a device. */
    static constexpr int maxChannels = 512;

    explicit VDanteViewItem (VComponent* model);

    /** The model when it is a device of the connection view; else null. */
    VBaseDevice* VgetDanteDevice() const;
    VPhysicalDeviceFace* VgetPhysicalDevice() const;

    int VgetDanteNumberOfTransmitChannels() const;
    int VgetDanteNumberOfReceiveChannels() const;
    /** The Dante name the physical device reports (not its own name: connection
        texts name devices by their Dante names). */
    juce::String VgetDanteDeviceName() const;
    /** "<transmit channel>@<device>" of a receive channel; empty when not connected. */
    juce::String VgetDanteReceiveConnectionName (int channel) const;
    /** The display text the panel gave the device object (the Dante name, for some
        devices followed by a second line with the device's own name). */
    juce::String VgetDisplayText() const;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDanteViewItem)
};
