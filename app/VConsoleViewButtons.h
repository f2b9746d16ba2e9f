#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

/**
    What the main component puts on the menu bar in start-up step 2: the "Network View",
    "Project View" and "Dante View" buttons, the status label and the capture stop
    button; their colours and visibility follow the view shown, and they are laid out
    right to left from the menu bar's end (the capture stop button in the middle).

    The main component listens to every button. Message thread only.
*/
class VConsoleViewButtons
{
public:
    /** Makes the buttons and the label on `menuBar` (may be null: then they are made
        but shown nowhere), in the order the menu bar holds them. */
    VConsoleViewButtons (juce::Component* menuBar, juce::Button::Listener& listener);
    ~VConsoleViewButtons();

    /** The button of a view mode of the main component (network, Dante, project), else null. */
    juce::Button* VgetViewButton (int viewMode) const noexcept;
    /** The view mode a button shows, or -1 when it is not a view button. */
    int VgetViewModeOf (const juce::Button* button) const noexcept;
    juce::Label* VgetStatusLabel() const noexcept            { return statusLabel.get(); }
    juce::TextButton* VgetCaptureStopButton() const noexcept { return captureStopButton.get(); }

    /** The shown view's button is darker; the Lua driver view hides the network and Dante
        buttons; the project button and the status label show only with a project. */
    void VshowViewMode (int viewMode, bool hasProject);
    /** Places the buttons for a menu bar `width` pixels wide. */
    void VlayOut (int width);

private:
    std::unique_ptr<juce::TextButton> vmakeButton (const juce::String& text, const juce::String& tooltip, bool visible);

    juce::Component* menuBar;
    juce::Button::Listener& listener;
    std::unique_ptr<juce::TextButton> networkViewButton;
    std::unique_ptr<juce::TextButton> projectViewButton;
    std::unique_ptr<juce::TextButton> danteViewButton;
    std::unique_ptr<juce::TextButton> captureStopButton;
    std::unique_ptr<juce::Label> statusLabel;

    JUCE_DECLARE_NON_COPYABLE (VConsoleViewButtons)
};
