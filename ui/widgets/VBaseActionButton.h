#pragma once

#include "ui/widgets/VPropertyInputBox.h"

/**
    A button that sends its own text as a string to the listeners on every click.
    Coloured 0xffededed when enabled and 0xff9a9a9a when disabled; several objects
    with different values disable it. Message thread only.
*/
class VBaseActionButton : public VPropertyInputBox,
                          public juce::Button::Listener
{
public:
    VBaseActionButton();
    ~VBaseActionButton() override;

    void VsetEnabled (bool enabled) override;
    juce::Component* VgetComponent() override               { return &button; }
    void VshowMixedValues() override                        { button.setEnabled (false); }

    void VsetText (const juce::String& text);
    const juce::String& VgetText() const noexcept           { return buttonText; }

    juce::TextButton& VgetButton() noexcept                 { return button; }

    void buttonClicked (juce::Button*) override             { VnotifyListeners (buttonText); }

private:
    juce::TextButton button;
    juce::String buttonText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VBaseActionButton)
};
