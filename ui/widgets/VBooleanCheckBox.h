#pragma once

#include "ui/widgets/VPropertyInputBox.h"

/**
    An on/off box: a toggle button whose text follows the value ("ON" or "OFF"). A
    click that leaves the toggle in a state different from the value commits it as a
    `bool`; a click that finds the toggle already equal to the value sends nothing.
    Message thread only.
*/
class VBooleanCheckBox : public VPropertyInputBox,
                         public juce::Button::Listener
{
public:
    VBooleanCheckBox();
    ~VBooleanCheckBox() override;

    void VsetEnabled (bool enabled) override                { toggle.setEnabled (enabled); }
    juce::Component* VgetComponent() override               { return &toggle; }
    /** Shows "<-->" as the toggle's text. */
    void VshowMixedValues() override                        { toggle.setButtonText (mixedValuesText); }

    /** The click handler. */
    virtual void VtoggleClicked (juce::Button* button);

    /** Sets the toggle (without notification) and its text, when the value differs or
        the values are mixed. */
    void VsetValue (bool newValue);
    bool VgetValue() const noexcept                         { return value; }

    juce::ToggleButton& VgetToggle() noexcept               { return toggle; }

    void buttonClicked (juce::Button* button) override      { VtoggleClicked (button); }

private:
    juce::ToggleButton toggle;
    juce::String onText { "ON" };
    juce::String offText { "OFF" };
    bool value = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VBooleanCheckBox)
};
