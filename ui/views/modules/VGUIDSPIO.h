#pragma once

#include "ui/views/core/VSharedDrawingResources.h"
#include "ui/views/wiring/VGUIIO.h"

/**
    The IO point views of the DSP schematic's modules (the local points, as opposed
    to the physical channels of option cards).

    `VGUIDSPIO` (type 500101) is the base of the local kinds and keeps every
    `VGUIIO` behaviour, its red square included. The three concrete kinds draw the
    shared shape of their signal family for the model point's behaviour (input,
    output, in/out), pink while the point has a link and translucent pink while it
    has none, red while it is offered as a drop partner and 0xffc6802f while
    selected (`VGUIIOLook`). A point without a model, or with a behaviour that is
    none of the three, is painted as a `VGUIIO`. Only the paint differs from
    `VGUIIO`; placement, wiring and link bookkeeping are the base's.
    Message thread only.
*/
class VGUIDSPIO : public VGUIIO
{
public:
    static constexpr juce::uint32 connectedColour = 0xffffc0cbu;

    explicit VGUIDSPIO (VComponent* model) : VGUIIO (model) {}

    /** The paint of every local point kind, DSP and control-logic: the family's
        shape for the model's behaviour in the state colour, or the `VGUIIO` red
        square without a model or for an unknown behaviour. */
    static void VpaintLocalPoint (juce::Graphics& g, VGUIIO& point, VSharedDrawingResources::Shape input,
                                  VSharedDrawingResources::Shape output, VSharedDrawingResources::Shape inOut);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUIDSPIO)
};

/** A DSP audio point (500102): the audio shapes. */
class VGUIDSPLocalAudioIO : public VGUIDSPIO
{
public:
    explicit VGUIDSPLocalAudioIO (VComponent* model) : VGUIDSPIO (model) {}
    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUIDSPLocalAudioIO)
};

/** A DSP logic point (500103): the logic shapes (triangles, a diamond for in/out). */
class VGUIDSPLocalLogicIO : public VGUIDSPIO
{
public:
    explicit VGUIDSPLocalLogicIO (VComponent* model) : VGUIDSPIO (model) {}
    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUIDSPLocalLogicIO)
};

/** A DSP control (voltage) point (500104): the control shapes. */
class VGUIDSPLocalControlIO : public VGUIDSPIO
{
public:
    explicit VGUIDSPLocalControlIO (VComponent* model) : VGUIDSPIO (model) {}
    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUIDSPLocalControlIO)
};
