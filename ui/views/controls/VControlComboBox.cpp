/*
 * Puts every press, drag and release through one helper, which checks the control key afresh for
 * each event and picks the owner view or the standard combo box.
 */
#include "ui/views/controls/VControlComboBox.h"

#include "ui/views/core/VGUISizableComponent.h"

VControlComboBox::VControlComboBox (VGUISizableComponent* ownerView) : juce::ComboBox(), owner (ownerView) {}

VControlComboBox::~VControlComboBox() = default;

bool VControlComboBox::vforwardControlKey (int kind, const juce::MouseEvent& event)
{
    if (! event.mods.isCtrlDown())
        return false;
    if (owner != nullptr)
        owner->VhandleChildMouseEvent (kind, event.getEventRelativeTo (owner));
    // True even without an owner, so a control gesture is swallowed and never opens the list.
    return true;
}

void VControlComboBox::mouseDown (const juce::MouseEvent& event)
{
    if (! vforwardControlKey (1, event))
        juce::ComboBox::mouseDown (event);
}

void VControlComboBox::mouseDrag (const juce::MouseEvent& event)
{
    if (! vforwardControlKey (3, event))
        juce::ComboBox::mouseDrag (event);
}

void VControlComboBox::mouseUp (const juce::MouseEvent& event)
{
    if (! vforwardControlKey (0, event))
        juce::ComboBox::mouseUp (event);
}
