#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class VProjectContainer;

/**
    Shows whether the bound project has a password and lets the user add, change or
    clear it. The project keeps only the hash text of the password in `KEY`
    (`VgetPasswordHashText`); every check compares hash texts. Each action first asks
    for the current password when there is one. An empty new password is refused: it
    would store a hash that no entry can ever match again, locking the project.

    The project is not owned and must outlive its binding. Message thread only; the
    prompts run modal loops inside the button handler.
*/
class VConsoleProjectPasswordScreen : public juce::Component,
                                      public juce::Button::Listener
{
public:
    VConsoleProjectPasswordScreen();
    ~VConsoleProjectPasswordScreen() override;

    /** The stored form of `password`: its 64-bit string hash (h x 101 + code point,
        wrapping) as signed decimal text. */
    static juce::String VgetPasswordHashText (const juce::String& password);

    /** Binds the screen to `project` (null unbinds it) and takes the project's state. */
    void VsetProjectContainer (VProjectContainer* project);

    /** The two actions; both do nothing without a bound project. */
    void VclearPassword();
    void VchangePassword();

    VProjectContainer* VgetProject() const noexcept    { return project; }
    bool VhasPassword() const noexcept                 { return hasPassword; }
    int VgetGroupTop() const noexcept                  { return groupTop; }
    juce::TextButton& VgetClearButton() noexcept       { return clearButton; }
    juce::TextButton& VgetChangeButton() noexcept      { return changeButton; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

private:
    /** Asks for the current password when the project has one; false ends the action. */
    bool vverifyCurrentPassword();

    juce::TextButton clearButton;
    VProjectContainer* project = nullptr;
    bool bound = false;
    int groupTop = 0;
    juce::TextButton changeButton;
    bool hasPassword = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VConsoleProjectPasswordScreen)
};
