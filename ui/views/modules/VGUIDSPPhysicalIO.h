#pragma once

#include "ui/views/wiring/VGUIIO.h"

/**
    The shared part of the views of a physical channel (types 501113 to 501115): the
    point of a hardware channel on an option card, and its counterpart on the
    device's IO module.

    Drawing: the physical point shape (a 15 x 8 rectangle) in green (0xff009000,
    translucent while the point has no link, red as a drop partner, 0xffc6802f while
    selected), outlined in black, with the kind's letter in light grey; a point
    without a model is a red square. The tooltip names the kind.

    Wiring: a physical channel carries one wire at most, so a point with a link
    takes no other, an input takes only an output or in/out point of its signal
    kind, an output only an input or in/out point, and an in/out point nothing at
    all. Two points of one module, or of two option cards, are never wired: a card
    channel goes to a module that is not a card.

    Message thread only.
*/
class VGUIDSPPhysicalIO : public VGUIIO,
                          public juce::SettableTooltipClient
{
public:
    static constexpr juce::uint32 connectedColour = 0xff009000u;
    static constexpr juce::uint32 outlineColour = 0xff000000u;
    static constexpr juce::uint32 letterColour = 0xffd3d3d3u;
    static constexpr float outlineThickness = 0.5f;
    static constexpr float letterHeight = 10.0f;

    /** The letter drawn on every point of the kind. */
    const juce::String& VgetLetter() const noexcept         { return letter; }

    /** 39: one wire per channel (see the class comment). */
    bool VisCompatibleIO (const VIOTypeDescriptor& other) override;
    /** 40: false for one component or for two option cards. */
    bool VcanLinkComponents (VComponent* first, VComponent* second) override;

    void paint (juce::Graphics& g) override;

protected:
    /** Sets the kind's tooltip; the letter is a constant of the kind. */
    VGUIDSPPhysicalIO (VComponent* model, const juce::String& tooltip, const juce::String& kindLetter);

private:
    const juce::String letter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUIDSPPhysicalIO)
};

/** A physical audio channel (501113): "A", "Physical Audio I/O". */
class VGUIDSPPhysicalAudioIO : public VGUIDSPPhysicalIO
{
public:
    explicit VGUIDSPPhysicalAudioIO (VComponent* model);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUIDSPPhysicalAudioIO)
};

/** A physical logic (GPIO) channel (501114): "G", "Physical GPIO I/O". */
class VGUIDSPPhysicalLogicIO : public VGUIDSPPhysicalIO
{
public:
    explicit VGUIDSPPhysicalLogicIO (VComponent* model);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUIDSPPhysicalLogicIO)
};

/** A physical control (GPIO voltage) channel (501115): "GC", "Physical GPIO Voltage I/O". */
class VGUIDSPPhysicalControlIO : public VGUIDSPPhysicalIO
{
public:
    explicit VGUIDSPPhysicalControlIO (VComponent* model);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUIDSPPhysicalControlIO)
};
