/*
 * Keeps the channel labels and receive subscriptions of a Dante device in step with a component's
 * network-audio points, in both directions. The arrays the collector returns have the form that
 * the push to the device and the two read-back walks take. Pushing matches a point to a channel by
 * its array position, while reading back uses the point's own Dante index. A separate check
 * answers whether a new output label is blank or a duplicate.
 */
#include "model/devices/frame/VDanteChannelSync.h"

#include "model/connectivity/VConnectivityComponent.h"
#include "model/devices/frame/VPhysicalDeviceFace.h"
#include "model/system/VSystemIO.h"
#include "texts/VTextTables.h"

namespace
{
/** Dante channel numbers beyond the channel tables are never addressed. */
int32_t syncBoundedChannelCount (int32_t reported)
{
    // A negative report becomes 0, so the surplus-channel loops bounded by it do not run.
    return juce::jlimit (0, VPhysicalDeviceFace::maxDanteChannels, reported);
}

juce::String syncTextOf (const juce::StringArray& list, int index)
{
    // juce::StringArray yields an empty string for an index past its end, so a channel without a
    // table entry counts as unlabelled and only a non-empty label is sent for it.
    return list[index];
}
} // namespace

namespace VDanteChannelSync
{
juce::Array<VSystemNetworkAudioIO*> VgetNetworkAudioPoints (const VConnectivityComponent& component, bool inputs)
{
    juce::Array<VSystemNetworkAudioIO*> points;
    // The smallest value bounds the walk: a count of 8 with a list of 6 gives 6. Null entries and
    // points of other kinds fail the cast below and are skipped, so an array position can be lower
    // than the list index.
    const int bound = inputs ? juce::jmin ((int) component.VgetInputCount(), component.VgetInputListSize(), 256)
                             : juce::jmin ((int) component.VgetOutputCount(), component.VgetOutputListSize(), 256);
    for (int i = 0; i < bound; ++i)
        if (auto* point = dynamic_cast<VSystemNetworkAudioIO*> (inputs ? component.VgetInputPoint (i)
                                                                       : component.VgetOutputPoint (i)))
            points.add (point);
    return points;
}

bool VrefuseDanteOutputLabel (const VConnectivityComponent& component, VComponent* origin,
                              const juce::String& newLabel, juce::String& refusal)
{
    constexpr int danteOutputPointType = 2;
    // A null origin fails the cast too; it and points outside this check are not refused.
    auto* changing = dynamic_cast<VIO*> (origin);
    if (changing == nullptr || changing->VgetParent() != &component || changing->VgetPointType() != danteOutputPointType
        || ! changing->VisOutput())
        return false;

    if (newLabel.trim().isEmpty())
    {
        refusal = VUtility::VgetMessageText (224);
        return true;
    }
    const int bound = juce::jmin ((int) component.VgetOutputCount(), component.VgetOutputListSize(), 256);
    for (int i = 0; i < bound; ++i)
    {
        auto* other = component.VgetOutputPoint (i);
        // The changing point is left out, and the comparison is exact, so labels that differ only
        // in case or outer spaces do not clash.
        if (other != nullptr && other != changing && other->VgetPointType() == danteOutputPointType
            && other->VgetDisplayLabel() == newLabel)
        {
            refusal = VUtility::VgetMessageText (225) + newLabel;
            return true;
        }
    }
    return false;
}

void VmuteTransmitChannels (VPhysicalDeviceFace& device, int count, bool muted)
{
    for (int k = 0; k < count; ++k)
        device.VconfigSetDeviceTransmitChannelMute (k, muted);
}

void VpushChannels (VPhysicalDeviceFace& device, const juce::Array<VSystemNetworkAudioIO*>& outputs,
                    const juce::Array<VSystemNetworkAudioIO*>& inputs)
{
    // Transmit side: labels from the points, surplus channels cleared.
    const int transmitCount = syncBoundedChannelCount (device.VgetDanteNumberOfOutputs());
    const auto transmitNames = device.VgetDanteTransmitChannelNames();
    for (int k = 0; k < outputs.size(); ++k)
    {
        const auto& text = outputs[k]->VgetDisplayLabel();
        if (text != syncTextOf (transmitNames, k))
            device.VconfigSetDeviceTransmitChannelLabel (k, text);
    }
    // With 4 points and 8 transmit channels, channels 4 to 7 get an empty label.
    for (int channel = outputs.size(); channel < transmitCount; ++channel)
        device.VconfigSetDeviceTransmitChannelLabel (channel, {});

    // Receive side: names and subscriptions from the points and their cables.
    const int receiveCount = syncBoundedChannelCount (device.VgetDanteNumberOfInputs());
    const auto receiveNames = device.VgetDanteReceiveChannelNames();
    for (int j = 0; j < inputs.size(); ++j)
    {
        auto* point = inputs[j];
        const auto& text = point->VgetDisplayLabel();
        if (text != syncTextOf (receiveNames, j))
            device.VconfigSetDeviceReceiveChannelName (j, text);

        juce::String sourceDevice, sourceChannel;
        point->VgetConnectedDanteSource (sourceDevice, sourceChannel);
        // Subscriptions are sent on every push, unlike the names; a point without a source channel
        // clears whatever its channel was subscribed to.
        if (sourceChannel.isNotEmpty())
            device.VconfigConnectDeviceReceiveChannel (j, sourceChannel, sourceDevice);
        else
            device.VconfigClearDeviceReceiveChannel (j);
    }
    for (int channel = inputs.size(); channel < receiveCount; ++channel)
        device.VconfigClearDeviceReceiveChannel (channel);
}

void VlabelInputsFromReceiveNames (VPhysicalDeviceFace& device, const juce::Array<VSystemNetworkAudioIO*>& inputs,
                                   int32_t& receiveChannels)
{
    // Set before the early return, so the caller gets the count even when no names are available.
    receiveChannels = device.VgetDanteNumberOfInputs();
    // Without a Dante proxy the table is empty and the labels stay.
    const auto names = device.VgetDanteReceiveChannelNames();
    if (names.isEmpty())
        return;
    for (auto* point : inputs)
        if (point->VgetDanteIndex() >= 0 && point->VgetDanteIndex() < receiveChannels)
            point->VsetLabel (names[point->VgetDanteIndex()]);
}

void VlabelOutputsFromTransmitChannels (VPhysicalDeviceFace& device, const juce::Array<VSystemNetworkAudioIO*>& outputs,
                                        int32_t& transmitChannels)
{
    transmitChannels = device.VgetDanteNumberOfOutputs();
    const auto names = device.VgetDanteTransmitChannelNames();
    const auto labels = device.VgetDanteTransmitChannelLabels();
    // Both tables must have entries; if either is empty, every label stays as it is.
    if (names.isEmpty() || labels.isEmpty())
        return;
    for (auto* point : outputs)
    {
        const int channel = point->VgetDanteIndex();
        if (channel < 0 || channel >= transmitChannels)
            continue;
        const auto& label = labels[channel];
        point->VsetLabel (label.isNotEmpty() ? label : names[channel]);
    }
}
} // namespace VDanteChannelSync
