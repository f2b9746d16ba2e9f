#pragma once

#include "ui/views/wiring/VGUILink.h"

/**
    The colours the concrete link kinds of the DSP and control-logic schematics
    share: dark blue (0xff00008b) 1 pixel wide; orange (0xffffa500) 4 pixels wide
    while selected as a whole (every bend selected); red (0xffff0000) 4 pixels wide
    while highlighted on a signal loop. A selection that takes only some bends
    keeps the normal style. The style changes only when the selected mark really
    changed, and each of colour and thickness is set only when it differs.

    `Base` is the intermediate link class of the family (`VGUIDSPLink` or
    `VGUICTLLink`), which keeps every `VGUILink` behaviour. Message thread only.
*/
template <class Base>
class VGUISchematicLinkStyle : public Base
{
public:
    static constexpr juce::uint32 normalColour = 0xff00008bu;
    static constexpr juce::uint32 selectedColour = 0xffffa500u;
    static constexpr juce::uint32 highlightColour = 0xffff0000u;

    explicit VGUISchematicLinkStyle (VComponent* model) : Base (model)
    {
        vapplyStyle (juce::Colour (normalColour), 1.0f);
    }

    /** The link initialisation resets the drawable's stroke; the kind's normal
        style is put back. */
    void VobjectInitialize() override
    {
        Base::VobjectInitialize();
        vapplyStyle (juce::Colour (normalColour), 1.0f);
    }

    void vsetThumbVisible (bool visible) override
    {
        const bool before = this->VisThumbVisible();
        Base::vsetThumbVisible (visible);
        if (this->VisThumbVisible() == before)
            return;
        const bool whole = this->VisWholeLinkSelected();
        vapplyStyle (juce::Colour (whole ? selectedColour : normalColour), whole ? 4.0f : 1.0f);
    }

    void VsetHighlighted (bool on) override
    {
        this->highlighted = on;
        vapplyStyle (juce::Colour (on ? highlightColour : normalColour), on ? 4.0f : 1.0f);
    }

private:
    void vapplyStyle (juce::Colour colour, float thickness)
    {
        bool changed = false;
        if (this->getStrokeFill().colour != colour)
        {
            this->setStrokeFill (juce::FillType (colour));
            changed = true;
        }
        if (this->getStrokeType().getStrokeThickness() != thickness)
        {
            this->setStrokeThickness (thickness);
            changed = true;
        }
        if (changed)
            this->repaint();
    }
};

/**
    The links of the DSP schematic. `VGUIDSPLink` (500201) is the family's base and
    keeps every `VGUILink` behaviour; the audio (500202), logic (500203) and control
    (500204) links are drawn in the schematic link style (`VGUISchematicLinkStyle`).
    Message thread only.
*/
class VGUIDSPLink : public VGUILink
{
public:
    explicit VGUIDSPLink (VComponent* model) : VGUILink (model) {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUIDSPLink)
};

class VGUIDSPLocalAudioLink : public VGUISchematicLinkStyle<VGUIDSPLink>
{
public:
    explicit VGUIDSPLocalAudioLink (VComponent* model) : VGUISchematicLinkStyle (model) {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUIDSPLocalAudioLink)
};

class VGUIDSPLocalLogicLink : public VGUISchematicLinkStyle<VGUIDSPLink>
{
public:
    explicit VGUIDSPLocalLogicLink (VComponent* model) : VGUISchematicLinkStyle (model) {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUIDSPLocalLogicLink)
};

class VGUIDSPLocalControlLink : public VGUISchematicLinkStyle<VGUIDSPLink>
{
public:
    explicit VGUIDSPLocalControlLink (VComponent* model) : VGUISchematicLinkStyle (model) {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUIDSPLocalControlLink)
};
