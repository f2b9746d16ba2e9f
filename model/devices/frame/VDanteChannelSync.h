#pragma once

#include <juce_core/juce_core.h>

class VComponent;
class VConnectivityComponent;
class VPhysicalDeviceFace;
class VSystemNetworkAudioIO;

/**
    The Dante channel work that card-based and module-based devices share: the k-th
    network-audio point of a direction stands for Dante channel k of that direction.
    The device passes its Dante-capable physical device; nothing here checks the
    kind. Message thread only.
*/
namespace VDanteChannelSync
{
    /** The network-audio points of the component's input or output list, in list order. */
    juce::Array<VSystemNetworkAudioIO*> VgetNetworkAudioPoints (const VConnectivityComponent& component, bool inputs);

    /** True, with message 224 or 225 (and the label) as the refusal, when the origin
        of a label change is a Dante output point of the component and the new label
        is blank or shown by another of its Dante output points. The point whose label
        changes is the origin of the call (links pass the point they feed as origin). */
    bool VrefuseDanteOutputLabel (const VConnectivityComponent& component, VComponent* origin,
                                  const juce::String& newLabel, juce::String& refusal);

    /** Mutes or unmutes transmit channels 0 to count - 1. */
    void VmuteTransmitChannels (VPhysicalDeviceFace& device, int count, bool muted);

    /** Transmit labels from the output points (surplus channels cleared), then receive
        names and subscriptions from the input points and their cables (surplus
        channels cleared). A label the device already shows is not sent again. */
    void VpushChannels (VPhysicalDeviceFace& device, const juce::Array<VSystemNetworkAudioIO*>& outputs,
                        const juce::Array<VSystemNetworkAudioIO*>& inputs);

    /** Input points whose channel exists take that receive channel's name; the count
        is the device's receive-channel count. */
    void VlabelInputsFromReceiveNames (VPhysicalDeviceFace& device, const juce::Array<VSystemNetworkAudioIO*>& inputs,
                                       int32_t& receiveChannels);
    /** Output points whose channel exists take that transmit channel's label, or its
        name when the label is empty; the count is the device's transmit-channel count. */
    void VlabelOutputsFromTransmitChannels (VPhysicalDeviceFace& device,
                                            const juce::Array<VSystemNetworkAudioIO*>& outputs,
                                            int32_t& transmitChannels);
}
