/*
 * Wires a JUCE text button into the property-box interface: the box listens to its own button, and
 * enabling or disabling it also swaps the background colour.
 */
#include "ui/widgets/VBaseActionButton.h"

VBaseActionButton::VBaseActionButton()
{
    button.addListener (this);
}

VBaseActionButton::~VBaseActionButton()
{
    button.removeListener (this);
}

void VBaseActionButton::VsetEnabled (bool enabled)
{
    button.setEnabled (enabled);
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (enabled ? enabledColour : disabledColour));
}

void VBaseActionButton::VsetText (const juce::String& text)
{
    buttonText = text;
    button.setButtonText (text);
}
