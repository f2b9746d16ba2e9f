/*
 * Adds close, save and testing buttons and a mode label to the base title bar. A click reaches
 * buttonClicked, which turns the pressed button into an ID and hands it to VreportButton; the
 * click itself changes no mode here. testingMode changes through VsetTestingMode, and the button,
 * the label and the background drawn in paint all take their look from it. Image buttons may be
 * null, so the code tests them before use, and requests for IDs the bar does not handle go on to
 * VTitleBar.
 */
#include "ui/widgets/VLuaEditorTitleBar.h"

#include "core/VSystemSettings.h"
#include "texts/VTextTables.h"
#include "ui/widgets/VLookAndFeel.h"

namespace
{
const juce::Colour luaEditorGrey (0xff555555);
const juce::Colour testingRed (0xffff0000);
const juce::Colour testingBlue (0xffadd8e6);
} // namespace

//==============================================================================
VLuaEditorTitleBar::VLuaEditorTitleBar()
{
    closeButton = VcreateImageButton (closeButtonID, 20);
    // Created without a parent, so it stays off the bar until VshowButton (saveButtonID) adds it.
    saveButton = VcreateImageButton (saveButtonID, VgetButtonTooltipNumber (saveButtonID));
    if (closeButton != nullptr)
        addAndMakeVisible (*closeButton);

    modeLabel.setFont (juce::Font (gUIFontHeight18));
    modeLabel.setJustificationType (juce::Justification::centred);
    modeLabel.setColour (juce::Label::backgroundColourId, luaEditorGrey);
    modeLabel.setColour (juce::Label::textColourId, luaEditorGrey);
    addAndMakeVisible (modeLabel);

    // The offline setting is read only here, so a later change neither adds nor removes the
    // button, and other methods must allow for a null testingButton.
    if (! VSystemSettings::get().offline)
    {
        testingButton = std::make_unique<juce::TextButton>();
        testingButton->addListener (this);
        addAndMakeVisible (*testingButton);
    }

    // Must come after the children exist: it gives the testing button its first caption and turns
    // the label text white, which until here has the same grey as its background.
    VsetTestingMode (false);
}

VLuaEditorTitleBar::~VLuaEditorTitleBar() = default;

juce::ImageButton* VLuaEditorTitleBar::VgetOwnButton (int buttonId) const
{
    switch (buttonId)
    {
        case closeButtonID: return closeButton.get();
        case saveButtonID:  return saveButton.get();
        default:            return nullptr;
    }
}

void VLuaEditorTitleBar::VshowButton (int buttonId)
{
    if (buttonId != saveButtonID)
    {
        VTitleBar::VshowButton (buttonId);
        return;
    }
    // Adding a button that is already a child is harmless. The layout must follow, because
    // resized() skips the save button while it is hidden or has no parent.
    if (saveButton != nullptr)
        addAndMakeVisible (*saveButton);
    resized();
}

void VLuaEditorTitleBar::VhideButton (int buttonId)
{
    if (buttonId != saveButtonID)
    {
        VTitleBar::VhideButton (buttonId);
        return;
    }
    if (saveButton != nullptr)
        saveButton->setVisible (false);
    resized();
}

void VLuaEditorTitleBar::VshowZoomSlider()
{
    VTitleBar::VshowZoomSlider();
    // The zoom caption is painted by the bar in paint(), not by a child component, so the bar
    // itself has to be redrawn.
    repaint();
}

void VLuaEditorTitleBar::VhideZoomSlider()
{
    VTitleBar::VhideZoomSlider();
    repaint();
}

void VLuaEditorTitleBar::VsetTestingMode (bool testing)
{
    testingMode = testing;

    if (testingButton != nullptr)
    {
        testingButton->setColour (juce::TextButton::buttonColourId, testing ? testingBlue : testingRed);
        testingButton->setButtonText (VUtility::VgetCaptionText (testing ? 921 : 920));
        testingButton->setTooltip (VUtility::VgetTooltipText (testing ? 215 : 216));
    }

    modeLabel.setText (VUtility::VgetCaptionText (testing ? 922 : 923), juce::dontSendNotification);
    modeLabel.setColour (juce::Label::backgroundColourId, testing ? testingRed : luaEditorGrey);
    modeLabel.setColour (juce::Label::textColourId, juce::Colour (0xffffffff));
    repaint();
}

void VLuaEditorTitleBar::buttonClicked (juce::Button* button)
{
    if (button == nullptr)
        return;

    // The null test above matters here: a button that was never created is a null pointer, and a
    // null argument would otherwise match it.
    if (button == closeButton.get())         VreportButton (closeButtonID);
    else if (button == saveButton.get())     VreportButton (saveButtonID);
    else if (button == testingButton.get())  VreportButton (onlineButtonID);
    else                                     VTitleBar::buttonClicked (button);
}

//==============================================================================
void VLuaEditorTitleBar::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const int f = VgetSideMargin();

    // In a bar 600 wide, close covers x 583 to 598 and save 556 to 581, which leaves a gap of 2
    // between them.
    if (closeButton != nullptr)
        closeButton->setBounds (w - 17, 2, 15, 15);
    if (saveButton != nullptr && saveButton->isVisible() && saveButton->getParentComponent() == this)
        saveButton->setBounds (w - 44, 2, 25, 25);

    if (testingButton != nullptr)
        testingButton->setBounds ((w - 120) / 2, (h - 20) / 2, 120, 20);
    modeLabel.setBounds (10, 5, juce::jmax (0, f - 20), juce::jmax (0, h - 10));

    VlayoutWideZoomSlider();
}

void VLuaEditorTitleBar::paint (juce::Graphics& g)
{
    VpaintWideBackground (g, testingMode);
    VpaintWideZoomCaption (g);
}
