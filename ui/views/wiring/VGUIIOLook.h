#pragma once

#include "ui/views/core/VSharedDrawingResources.h"

#include <juce_gui_basics/juce_gui_basics.h>

class VGUIIO;

/**
    How a kind of IO point view looks: the three shared shapes it fills for an input,
    an output and an in/out point, and its colours while the model point has links
    (connected) and while it has none.

    Every concrete point kind colours itself by the same precedence: a drop mark
    (the point is a partner of a wire being dragged) is red, then a selected point
    is 0xffc6802f, then the kind's connected or unconnected colour by the model's
    connected flag. The look reads the point view and its model only; it holds no
    state, so one constant look serves every view of a kind. Message thread only.
*/
struct VGUIIOLook
{
    VSharedDrawingResources::Shape inputShape, outputShape, inOutShape;
    juce::Colour connectedColour, unconnectedColour;

    static constexpr juce::uint32 dropMarkColour = 0xffff0000u;
    static constexpr juce::uint32 selectedColour = 0xffc6802fu;

    /** The colour of the point's state (see the class comment); the unconnected
        colour without a model. */
    juce::Colour VstateColour (const VGUIIO& point) const;

    /** The shape for a behaviour (0 input, 1 output, 2 in/out); none for any other
        behaviour or before the shared shapes are built. */
    const juce::Path* VshapeFor (int behaviour) const;

    /** Fills the shape of the model point's behaviour in the state colour. False,
        with nothing painted, without a model point, for another behaviour or before
        the shared shapes exist: the caller paints its fall-back. */
    bool VfillShape (juce::Graphics& g, const VGUIIO& point) const;
};
