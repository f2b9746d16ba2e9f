/*
 * Each answer runs down the same chain: model to connection-detail device, device to its bound
 * physical device, and from there to the number or text wanted. The getters look the chain up on
 * each call and keep nothing themselves. A missing link ends the chain early with null, 0 or an
 * empty string.
 */
#include "ui/dante/VDanteViewItem.h"

#include "model/devices/frame/VBaseDevice.h"
#include "model/devices/frame/VPhysicalDeviceFace.h"

VDanteViewItem::VDanteViewItem (VComponent* model) : VDanteConnectionDetailDeviceGUIComponent (model) {}

VBaseDevice* VDanteViewItem::VgetDanteDevice() const
{
    return vgetDetailDevice();
}

VPhysicalDeviceFace* VDanteViewItem::VgetPhysicalDevice() const
{
    auto* device = VgetDanteDevice();
    return device != nullptr ? device->VgetBoundPhysicalDevice() : nullptr;
}

int VDanteViewItem::VgetDanteNumberOfTransmitChannels() const
{
    auto* physical = VgetPhysicalDevice();
    // Here a report of 600 channels gives 512 and a negative one gives 0.
    return physical != nullptr ? juce::jlimit (0, maxChannels, (int) physical->VgetDanteNumberOfOutputs()) : 0;
}

int VDanteViewItem::VgetDanteNumberOfReceiveChannels() const
{
    auto* physical = VgetPhysicalDevice();
    return physical != nullptr ? juce::jlimit (0, maxChannels, (int) physical->VgetDanteNumberOfInputs()) : 0;
}

juce::String VDanteViewItem::VgetDanteDeviceName() const
{
    auto* physical = VgetPhysicalDevice();
    return physical != nullptr ? physical->VgetDanteDeviceName() : juce::String();
}

juce::String VDanteViewItem::VgetDanteReceiveConnectionName (int channel) const
{
    auto* physical = VgetPhysicalDevice();
    // Channels count from 0 and are checked against the bounded count, so 512 is refused even when
    // the device reports more.
    if (physical == nullptr || channel < 0 || channel >= VgetDanteNumberOfReceiveChannels())
        return {};
    return physical->VgetDanteReceiveConnectionName (channel);
}

juce::String VDanteViewItem::VgetDisplayText() const
{
    auto* device = VgetDanteDevice();
    return device != nullptr ? device->VgetDanteDisplayText() : juce::String();
}
