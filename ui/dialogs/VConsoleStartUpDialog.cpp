/*
 * Offers four ways to start, plus an exit, and ends the dialog with the matching result. Three
 * tables and two member arrays share one index per row, so captions, buttons and results have to
 * keep the same order. The opener can set a banner image and a title, which paint and the title
 * label show above the rows. Leaving by one of these buttons also stores whether the dialog is to
 * appear again.
 */
#include "ui/dialogs/VConsoleStartUpDialog.h"

#include "core/VEmbeddedResources.h"
#include "core/VSystemSettings.h"
#include "texts/VTextTables.h"

namespace
{
constexpr int descriptionCaptions[4] = { 520, 521, 522, 523 };
constexpr int buttonCaptions[4] = { 515, 516, 517, 518 };
constexpr int buttonResults[4] = { VConsoleStartUpDialog::newProject, VConsoleStartUpDialog::openProject,
                                   VConsoleStartUpDialog::networkView, VConsoleStartUpDialog::danteView };
} // namespace

VConsoleStartUpDialog::VConsoleStartUpDialog()
{
    auto setUpLabel = [this] (juce::Label& label, float height)
    {
        label.setFont (juce::Font (height, juce::Font::plain));
        // Lets clicks pass through to what lies behind. The label beside the toggle starts at x =
        // 30 while the toggle reaches to 40, so without this it would take clicks meant for the
        // toggle.
        label.setInterceptsMouseClicks (false, false);
        addAndMakeVisible (label);
    };

    setUpLabel (titleLabel, 30.0f);

    for (int i = 0; i < 4; ++i)
    {
        descriptionLabels[i].setText (VUtility::VgetCaptionText (descriptionCaptions[i]), juce::dontSendNotification);
        setUpLabel (descriptionLabels[i], 18.0f);

        choiceButtons[i].setButtonText (VUtility::VgetCaptionText (buttonCaptions[i]));
        choiceButtons[i].addListener (this);
        addAndMakeVisible (choiceButtons[i]);
    }

    doNotShowToggle.setToggleState (false, juce::dontSendNotification);
    doNotShowToggle.addListener (this);
    addAndMakeVisible (doNotShowToggle);

    doNotShowLabel.setText (VUtility::VgetCaptionText (519), juce::dontSendNotification);
    setUpLabel (doNotShowLabel, 15.0f);

    vaddButton (exitButton, 14);

    setSize (650, 430);
}

VConsoleStartUpDialog::~VConsoleStartUpDialog()
{
    for (auto& button : choiceButtons)
        button.removeListener (this);
    doNotShowToggle.removeListener (this);
}

void VConsoleStartUpDialog::VsetBanner (const juce::String& imageResourceName, const juce::String& text)
{
    // Cleared first, so an empty name or a resource that is not found leaves no old image behind,
    // and paint then draws none.
    banner = {};
    if (imageResourceName.isNotEmpty())
    {
        int size = 0;
        if (const void* data = VUtility::VgetEmbeddedResource (imageResourceName.toRawUTF8(), size))
            banner = juce::ImageFileFormat::loadFrom (data, (size_t) size);
    }

    titleLabel.setText (text, juce::dontSendNotification);
    repaint();
}

// Fits the image into 150 x 50 with its proportions kept, and never enlarges it. The width is
// limited first and the height after that: 600 x 300 becomes 150 x 75 and then 100 x 50.
juce::Rectangle<int> VConsoleStartUpDialog::VgetBannerDrawSize (int imageWidth, int imageHeight)
{
    if (imageWidth <= 0 || imageHeight <= 0)
        return {};

    double width = imageWidth;
    double height = imageHeight;

    if (width > 150.0)
    {
        height = height * 150.0 / width;
        width = 150.0;
    }
    if (height > 50.0)
    {
        width = width * 50.0 / height;
        height = 50.0;
    }
    return { 0, 0, juce::roundToInt (width), juce::roundToInt (height) };
}

juce::Button& VConsoleStartUpDialog::VgetChoiceButton (Result result)
{
    for (int i = 0; i < 4; ++i)
        if (buttonResults[i] == result)
            return choiceButtons[i];
    // Reached for exitApplication, which is not in the table.
    return exitButton;
}

void VConsoleStartUpDialog::paint (juce::Graphics& g)
{
    const int w = getWidth();

    if (banner.isValid())
    {
        const auto size = VgetBannerDrawSize (banner.getWidth(), banner.getHeight());
        g.drawImage (banner, 50, 20, size.getWidth(), size.getHeight(),
                     0, 0, banner.getWidth(), banner.getHeight());
    }

    g.setColour (juce::Colours::black);
    g.drawLine (10.0f, 80.0f, (float) (w - 10), 80.0f);
    g.drawLine (10.0f, 385.0f, (float) (w - 10), 385.0f);

    g.setColour (juce::Colour (0xff808080));
    // The rows start 75 apart and are 30 high, so the first ends at 125; its line at 145 lies
    // between it and the second row at 170.
    for (int y : { 145, 220, 295 })
        g.drawLine (50.0f, (float) y, (float) (w - 50), (float) y);
}

void VConsoleStartUpDialog::resized()
{
    const int w = getWidth();
    titleLabel.setBounds (220, 20, w - 270, 50);

    for (int i = 0; i < 4; ++i)
    {
        descriptionLabels[i].setBounds (220, 95 + 75 * i, w - 270, 30);
        choiceButtons[i].setBounds (50, 95 + 75 * i, 150, 30);
    }

    doNotShowToggle.setBounds (10, 395, 30, 30);
    doNotShowLabel.setBounds (30, 395, w - 270, 30);
    exitButton.setBounds (w - 90, 395, 80, 25);
}

void VConsoleStartUpDialog::buttonClicked (juce::Button* button)
{
    if (button == &doNotShowToggle)
        return;

    // Zero stands for a button that is not handled here, so the results in the table must not be
    // 0.
    int result = 0;
    if (button == &exitButton)
        result = exitApplication;
    else
    {
        for (int i = 0; i < 4; ++i)
            if (button == &choiceButtons[i])
                result = buttonResults[i];
    }
    if (result == 0)
        return;

    auto& settings = VSystemSettings::get();
    // The toggle says "do not show" and the setting says "show", hence the negation. This runs for
    // the exit button too, and before the dialog ends, while the toggle can still be read.
    settings.displayStartup = ! doNotShowToggle.getToggleState();
    settings.changed = true;
    settings.VsaveSettings();

    VendDialog (*this, result);
}
