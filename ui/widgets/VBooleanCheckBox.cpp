/*
 * Keeps the value, the toggle state and the caption in step, silently for changes from code and
 * with a notification for clicks.
 */
#include "ui/widgets/VBooleanCheckBox.h"

VBooleanCheckBox::VBooleanCheckBox()
{
    toggle.setButtonText (offText);
    toggle.addListener (this);
}

VBooleanCheckBox::~VBooleanCheckBox()
{
    toggle.removeListener (this);
}

void VBooleanCheckBox::VsetValue (bool newValue)
{
    // Mixed values may have replaced the caption with "<-->", so an equal value must still pass to
    // restore "ON" or "OFF".
    if (newValue == value && ! VhasMixedValues())
        return;

    value = newValue;
    toggle.setToggleState (newValue, juce::dontSendNotification);
    toggle.setButtonText (newValue ? onText : offText);
}

void VBooleanCheckBox::VtoggleClicked (juce::Button*)
{
    const bool state = toggle.getToggleState();
    if (state == value)
        return;

    value = state;
    toggle.setButtonText (value ? onText : offText);
    VnotifyListeners (value);
}
