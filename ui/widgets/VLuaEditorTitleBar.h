#pragma once

#include "ui/widgets/VTitleBar.h"

/**
    The title bar of the Lua driver panel: the mode label, the driver testing button
    and its own close and save buttons (only close is shown at first).

    It reports close 0, save 1 and the testing button 12 as button clicks. In
    offline editing mode (at construction) it has no testing button. Message thread
    only.
*/
class VLuaEditorTitleBar : public VTitleBar
{
public:
    VLuaEditorTitleBar();
    ~VLuaEditorTitleBar() override;

    /** Shows or hides its own save button (ID 1) and lays the bar out; other IDs go
        to the base. */
    void VshowButton (int buttonId) override;
    void VhideButton (int buttonId) override;
    void VshowZoomSlider() override;
    void VhideZoomSlider() override;

    /** Driver testing or design: the testing button, the mode label and the centre
        field change colour and text. */
    void VsetTestingMode (bool testing);
    bool VisTestingMode() const noexcept                { return testingMode; }

    // For the panel's layout checks and tests.
    juce::Label& VgetModeLabel() noexcept               { return modeLabel; }
    juce::TextButton* VgetTestingButton() noexcept      { return testingButton.get(); }
    juce::ImageButton* VgetOwnButton (int buttonId) const;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

private:
    std::unique_ptr<juce::ImageButton> closeButton, saveButton;
    std::unique_ptr<juce::TextButton> testingButton;
    juce::Label modeLabel;
    bool testingMode = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VLuaEditorTitleBar)
};
