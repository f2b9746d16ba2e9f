/*
 * Draws a project preset as a clickable face and sends its number to the control model. The two
 * mouse slots flip one flag, pressed, and ask for a repaint; paint() then reads that flag and the
 * model's current value afresh. The model is cast at each use, so with a missing model or one of
 * another type only the body is drawn and nothing is sent. The update view shares just the body
 * drawing.
 */
#include "ui/views/controls/VGUIControlPresetButtonComponent.h"

#include "control/panel/VControlPresetButtonComponent.h"
#include "model/containers/VProjectPresetContainer.h"

VBaseObject* VcreateGUIControlPresetButtonComponentObject (void* context)
{
    // The context must have been made from a VComponent pointer: a static_cast from void* adjusts
    // nothing, so the address of another base class would be misread.
    return new VGUIControlPresetButtonComponent (static_cast<VComponent*> (context));
}

VBaseObject* VcreateGUIControlPresetUpdateComponentObject (void* context)
{
    return new VGUIControlPresetUpdateComponent (static_cast<VComponent*> (context));
}

//==============================================================================
void VGUIControlPresetButtonComponent::VobjectInitialize()
{
    pressed = false;
    VGUIControlComponent::VobjectInitialize();
}

void VGUIControlPresetButtonComponent::vcontrolMouseDown (const juce::MouseEvent&)
{
    pressed = true;
    repaint();
}

void VGUIControlPresetButtonComponent::vcontrolMouseUp (const juce::MouseEvent&)
{
    pressed = false;
    if (auto* button = dynamic_cast<VControlPresetButtonComponent*> (VgetControlModel()))
        button->VupdateNetworkDSPValue ((int32_t) button->VgetPresetID());
    repaint();
}

void VGUIControlPresetButtonComponent::paint (juce::Graphics& g)
{
    VsetBodyFillColour (VgetComponentColour());
    VGUIControlComponent::paint (g);

    auto* button = dynamic_cast<VControlPresetButtonComponent*> (VgetControlModel());
    if (button == nullptr)
        return;

    const int w = getWidth();
    const int h = getHeight();
    const auto area = juce::Rectangle<int> (0, 0, w, h).toFloat();

    g.setColour (VgetTextColour());
    g.setFont ((float) button->VgetFontSize());
    // The text area starts 12 pixels in but runs to the right edge, so the name is centred 6
    // pixels right of the middle; a name too long for it ends in an ellipsis.
    g.drawText (VProjectPresetContainer::VgetShownPresetName (button->VgetPresetName()), juce::Rectangle<int> (12, 0, w - 12, h), juce::Justification::centred, true);

    if (button->VgetCurrentValue() == (int32_t) button->VgetPresetID())
    {
        g.setColour (juce::Colours::red);
        g.drawRoundedRectangle (area, 5.0f, 5.0f);
    }
    if (pressed)
    {
        // Drawn last, so the tint lies over the name and the outline.
        g.setColour (juce::Colour (0xffffc0cb).withAlpha (0.4f));
        g.fillRoundedRectangle (area, 5.0f);
    }
}

//==============================================================================
void VGUIControlPresetUpdateComponent::paint (juce::Graphics& g)
{
    VsetBodyFillColour (VgetComponentColour());
    VGUIControlComponent::paint (g);
}
