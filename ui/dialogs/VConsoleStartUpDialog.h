#pragma once

#include "ui/dialogs/VDialogShell.h"
#include "ui/dialogs/VDialogRegistry.h"

/**
    The start-up dialog: four ways to begin (new project, open project, network
    view, Dante view) and Exit, with a check box that switches the dialog off for
    later runs. Ends with 1, 2, 3, 4 or -1; every button first stores
    `DISPLAY_STARTUP` (the opposite of the check box) and saves the settings.
    One instance (`VgetInstance`); message thread only.
*/
class VConsoleStartUpDialog : public VDialogShell<>,
                              public VDialogInstance<VConsoleStartUpDialog, VDialogSlot::startUp>
{
public:
    enum Result
    {
        newProject = 1,
        openProject = 2,
        networkView = 3,
        danteView = 4,
        exitApplication = -1
    };

    VConsoleStartUpDialog();
    ~VConsoleStartUpDialog() override;

    /** Shows the embedded image `imageResourceName` as banner (none for an empty or
        unknown name) and `text` as title. */
    void VsetBanner (const juce::String& imageResourceName, const juce::String& text);

    /** The size a banner of the given size is drawn at: scaled down to 150 wide when
        wider, then to 50 high when still higher, keeping its aspect ratio. */
    static juce::Rectangle<int> VgetBannerDrawSize (int imageWidth, int imageHeight);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    //==============================================================================
    // For tests and the opener.
    juce::Button& VgetChoiceButton (Result result);
    juce::ToggleButton& VgetDoNotShowToggle() noexcept { return doNotShowToggle; }
    juce::String VgetTitleText() const                 { return titleLabel.getText(); }
    bool VhasBanner() const                            { return banner.isValid(); }

private:
    juce::Image banner;
    juce::Label titleLabel;
    juce::Label descriptionLabels[4];
    juce::TextButton choiceButtons[4];
    juce::ToggleButton doNotShowToggle;
    juce::Label doNotShowLabel;
    juce::TextButton exitButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VConsoleStartUpDialog)
};
