/*
 * Runs a project's title bar: image buttons, a preset list, a mode label and, unless offline, an
 * online button. Button clicks and preset choices are passed on through the base's report calls,
 * while VsetOnlineMode and VsetPresetList bring the resulting state back in. activePresetIndex is
 * zero-based and combo box item IDs are one higher; comboBoxChanged compares the two to tell a
 * real change from an echo of the bar's own selection. Selections are sent asynchronously, so
 * their effects arrive after the calling method has returned. Layout depends on which buttons are
 * shown, so showing or hiding one must be followed by resized().
 */
#include "ui/widgets/VProjectTitleBar.h"

#include "core/VSystemSettings.h"
#include "texts/VTextTables.h"
#include "ui/widgets/VLookAndFeel.h"

namespace
{
const juce::Colour designGrey (0xff555555);
const juce::Colour onlineRed (0xffff0000);
const juce::Colour onlineBlue (0xffadd8e6);
} // namespace

//==============================================================================
VProjectTitleBar::VProjectTitleBar()
{
    closeButton = VcreateImageButton (closeButtonID, 20);
    // This and the next four buttons get no parent yet; they stay off the bar until VshowButton
    // adds them.
    saveButton = VcreateImageButton (saveButtonID, VgetButtonTooltipNumber (saveButtonID));
    muteButton = VcreateImageButton (muteButtonID, VgetButtonTooltipNumber (muteButtonID));
    unmuteButton = VcreateImageButton (unmuteButtonID, VgetButtonTooltipNumber (unmuteButtonID));
    tileButton = VcreateImageButton (tileButtonID, VgetButtonTooltipNumber (tileButtonID));
    tileResumeButton = VcreateImageButton (tileResumeButtonID, VgetButtonTooltipNumber (tileResumeButtonID));
    if (closeButton != nullptr)
        addAndMakeVisible (*closeButton);

    presetComboBox.addItem (VUtility::VgetCaptionText (316), noPresetItemID);
    presetComboBox.addListener (this);
    // Reaches comboBoxChanged later, which reports 201 once: no preset is active.
    presetComboBox.setSelectedId (noPresetItemID, juce::sendNotificationAsync);
    addAndMakeVisible (presetComboBox);

    modeLabel.setFont (juce::Font (gUIFontHeight18));
    modeLabel.setJustificationType (juce::Justification::centred);
    modeLabel.setText (VUtility::VgetCaptionText (312), juce::dontSendNotification);
    // Text and background share one grey, so the caption cannot be seen until VsetOnlineMode turns
    // the text white.
    modeLabel.setColour (juce::Label::backgroundColourId, designGrey);
    modeLabel.setColour (juce::Label::textColourId, designGrey);
    addAndMakeVisible (modeLabel);

    // Decided once at construction. The online button stays null in offline mode, and each later
    // use has to test for that.
    if (! VSystemSettings::get().offline)
    {
        onlineButton = std::make_unique<juce::TextButton>();
        onlineButton->addListener (this);
        addAndMakeVisible (*onlineButton);
    }
}

VProjectTitleBar::~VProjectTitleBar()
{
    // The combo box is a member and outlives this body, so it is detached first and cannot call
    // back into a bar that is being destroyed.
    presetComboBox.removeListener (this);
}

//==============================================================================
std::unique_ptr<juce::ImageButton>* VProjectTitleBar::vownButtonSlot (int buttonId)
{
    switch (buttonId)
    {
        case saveButtonID:       return &saveButton;
        case tileButtonID:       return &tileButton;
        case tileResumeButtonID: return &tileResumeButton;
        case muteButtonID:       return &muteButton;
        case unmuteButtonID:     return &unmuteButton;
        default:                 return nullptr;
    }
}

juce::ImageButton* VProjectTitleBar::VgetOwnButton (int buttonId) const
{
    if (buttonId == closeButtonID)
        return closeButton.get();
    // The cast only lets this const method share the lookup; nothing is modified through the slot.
    auto* slot = const_cast<VProjectTitleBar*> (this)->vownButtonSlot (buttonId);
    return slot != nullptr ? slot->get() : nullptr;
}

void VProjectTitleBar::vshowOwnButton (int buttonId, bool show)
{
    auto* slot = vownButtonSlot (buttonId);
    if (slot == nullptr || *slot == nullptr)
        return;

    if (show)
        addAndMakeVisible (**slot);
    else
        (*slot)->setVisible (false);
}

void VProjectTitleBar::VshowButton (int buttonId)
{
    if (vownButtonSlot (buttonId) == nullptr)
    {
        VTitleBar::VshowButton (buttonId);
        return;
    }

    vshowOwnButton (buttonId, true);
    // Tile and tile-resume replace each other, as do mute and unmute, so showing one hides its
    // partner. VhideButton does not do the reverse: hiding one leaves the partner as it was, and
    // both can be hidden.
    if (buttonId == tileButtonID)          vshowOwnButton (tileResumeButtonID, false);
    if (buttonId == tileResumeButtonID)    vshowOwnButton (tileButtonID, false);
    if (buttonId == muteButtonID)          vshowOwnButton (unmuteButtonID, false);
    if (buttonId == unmuteButtonID)        vshowOwnButton (muteButtonID, false);
    resized();
}

void VProjectTitleBar::VhideButton (int buttonId)
{
    if (vownButtonSlot (buttonId) == nullptr)
    {
        VTitleBar::VhideButton (buttonId);
        return;
    }

    vshowOwnButton (buttonId, false);
    resized();
}

//==============================================================================
void VProjectTitleBar::VsetOnlineMode (bool online)
{
    // Also read by paint() for the background, hence the repaint at the end.
    onlineMode = online;

    if (onlineButton != nullptr)
    {
        onlineButton->setColour (juce::TextButton::buttonColourId, online ? onlineBlue : onlineRed);
        onlineButton->setButtonText (VUtility::VgetCaptionText (online ? 175 : 174));
        onlineButton->setTooltip (VUtility::VgetTooltipText (online ? 12 : 11));
    }

    modeLabel.setText (VUtility::VgetCaptionText (online ? 313 : 312), juce::dontSendNotification);
    modeLabel.setColour (juce::Label::backgroundColourId, online ? onlineRed : designGrey);
    modeLabel.setColour (juce::Label::textColourId, juce::Colour (0xffffffff));
    repaint();
}

// Takes an array of numPresets pointers, in which single entries may be null or empty; a null
// array counts as having no names. activeIndex is zero-based.
void VProjectTitleBar::VsetPresetList (const juce::String* const* presetNames, int activeIndex)
{
    // Quiet while refilling; the selection below reaches this bar once it listens again.
    presetComboBox.removeListener (this);
    presetComboBox.clear (juce::dontSendNotification);

    bool anyNamed = false;
    // The null test on the array is what protects the second loop: with a null array anyNamed
    // stays false and that loop is never reached.
    for (int k = 1; presetNames != nullptr && k <= numPresets && ! anyNamed; ++k)
        anyNamed = presetNames[k - 1] != nullptr && presetNames[k - 1]->isNotEmpty();

    if (anyNamed)
    {
        presetComboBox.addItem (VUtility::VgetCaptionText (317), noPresetItemID);
        // An item's ID is its position in the array plus one, even when there are gaps. Names at
        // indexes 0 and 2 give the items 1 and 3, the latter shown as "(3) - " and its name.
        for (int k = 1; k <= numPresets; ++k)
            if (const auto* name = presetNames[k - 1]; name != nullptr && name->isNotEmpty())
                presetComboBox.addItem ("(" + juce::String (k) + ") - " + *name, k);

        presetComboBox.setSelectedId (activeIndex + 1, juce::sendNotificationAsync);
        // Set before the asynchronous notification arrives, so comboBoxChanged sees no change and
        // reports nothing. For activeIndex 2 the item ID is 3, which equals 2 + 1.
        activePresetIndex = (juce::int16) activeIndex;
    }
    else
    {
        presetComboBox.addItem (VUtility::VgetCaptionText (316), noPresetItemID);
        presetComboBox.setSelectedId (noPresetItemID, juce::sendNotificationAsync);
        // Differs on purpose from the index of the no-preset item, so the pending notification
        // passes the equality test in comboBoxChanged and is reported.
        activePresetIndex = 1000;
    }

    presetComboBox.addListener (this);
    repaint();
}

void VProjectTitleBar::VselectNoPreset()
{
    // Only the selection changes here; activePresetIndex and the report follow when the
    // notification reaches comboBoxChanged. If the item is already selected, the combo box sends
    // nothing.
    presetComboBox.setSelectedId (noPresetItemID, juce::sendNotificationAsync);
}

void VProjectTitleBar::comboBoxChanged (juce::ComboBox* box)
{
    if (box != &presetComboBox)
        return;

    const int itemId = presetComboBox.getSelectedId();
    // Stops the echo of a selection that VsetPresetList has already recorded, which would
    // otherwise be reported as if the user had chosen it.
    if (itemId == activePresetIndex + 1)
        return;

    activePresetIndex = (juce::int16) (itemId - 1);
    repaint();
    VreportComboBoxItem (itemId);
}

//==============================================================================
void VProjectTitleBar::buttonClicked (juce::Button* button)
{
    if (button == nullptr)
        return;

    // In offline mode onlineButton is null, so the early return for a null argument keeps it from
    // matching here.
    if (button == closeButton.get())           VreportButton (closeButtonID);
    else if (button == saveButton.get())       VreportButton (saveButtonID);
    else if (button == tileButton.get())       VreportButton (tileButtonID);
    else if (button == tileResumeButton.get()) VreportButton (tileResumeButtonID);
    else if (button == muteButton.get())       VreportButton (muteButtonID);
    else if (button == unmuteButton.get())     VreportButton (unmuteButtonID);
    else if (button == onlineButton.get())     VreportButton (onlineButtonID);
    else                                       VTitleBar::buttonClicked (button);
}

//==============================================================================
juce::String VProjectTitleBar::VgetActivePresetCaption() const
{
    return VUtility::VgetCaptionText (activePresetIndex == noActivePresetIndex ? 315 : 314);
}

juce::String VProjectTitleBar::VgetDisplayedProjectName() const
{
    // The suffix is added for display only; the stored title stays unchanged.
    return VgetTitle() + (VSystemSettings::get().superUser ? " (Super User Mode)" : "");
}

juce::Rectangle<int> VProjectTitleBar::VgetProjectCaptionBounds() const
{
    const auto width = juce::Font (gUIFontHeight15).getStringWidthFloat (VUtility::VgetCaptionText (298));
    // Rounds the measured width up and adds one pixel so that the caption is not cut: 61.3 becomes
    // 63. The width never falls below 50, however short the translated caption is.
    return { VgetSideMargin() + 10, 2, juce::jmax (50, (int) std::ceil (width) + 1), 25 };
}

juce::Rectangle<int> VProjectTitleBar::VgetProjectNameBounds() const
{
    const auto caption = VgetProjectCaptionBounds();
    const int half = (getWidth() - VgetSideMargin() - 130) / 2;
    // Gives zero instead of a negative width when the bar is too narrow. With a caption 63 wide, a
    // half of 60 leaves 0 and a half of 100 leaves 37.
    const int nameWidth = half < caption.getWidth() + 1 ? 0 : half - caption.getWidth();
    return { caption.getRight(), 2, nameWidth, 25 };
}

void VProjectTitleBar::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const int f = VgetSideMargin();

    // Running left edge for the buttons beside close, moved left as shown ones are placed. In a
    // bar 800 wide, save takes x 756 and tile 731; without save, tile moves up to 781 - 25 = 756,
    // so no gap is left.
    int c = w - 19;
    if (closeButton != nullptr)
        closeButton->setBounds (w - 17, 2, 15, 15);

    auto isShownChild = [this] (const std::unique_ptr<juce::ImageButton>& b)
    {
        return b != nullptr && b->isVisible() && b->getParentComponent() == this;
    };

    if (isShownChild (saveButton))
    {
        c = w - 44;
        saveButton->setBounds (c, 2, 25, 25);
    }
    if (isShownChild (tileButton))
    {
        c -= 25;
        tileButton->setBounds (c, 2, 25, 25);
    }
    // As the tile pair is shown one at a time, resume lands where tile would be. It is the last in
    // the row, so the running edge need not be moved again.
    if (isShownChild (tileResumeButton))
        tileResumeButton->setBounds (c - 25, 2, 25, 25);

    // Both mute buttons share one place, 5 pixels right of the centred online button, so swapping
    // them moves nothing. At width 800 that button ends at 460 and they start at 465.
    const int muteX = (w + 120) / 2 + 5;
    if (muteButton != nullptr)
        muteButton->setBounds (muteX, 5, 20, 20);
    if (unmuteButton != nullptr)
        unmuteButton->setBounds (muteX, 5, 20, 20);

    if (onlineButton != nullptr)
        onlineButton->setBounds ((w - 120) / 2, (h - 20) / 2, 120, 20);
    // Ends 10 pixels before the right side margin: at width 800 with a margin of 100 it covers 540
    // to 690.
    presetComboBox.setBounds (w - f - 160, (h - 20) / 2, 150, 20);
    modeLabel.setBounds (10, 5, juce::jmax (0, f - 20), juce::jmax (0, h - 10));

    VlayoutWideZoomSlider();
}

void VProjectTitleBar::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    const int f = VgetSideMargin();

    // Has to be drawn first, because the captions below are painted over it.
    VpaintWideBackground (g, onlineMode);

    g.setFont (juce::Font (gUIFontHeight15));
    g.setColour (juce::Colour (0xff808080));
    g.drawText (VUtility::VgetCaptionText (298), VgetProjectCaptionBounds(), juce::Justification::centredRight, true);

    g.setColour (juce::Colour (0xff555555));
    g.drawText (VgetDisplayedProjectName(), VgetProjectNameBounds(), juce::Justification::centredLeft, true);

    // The caption ends 10 pixels before the preset list. At width 800 with a margin of 100 it
    // starts at 460 and is 340 - 100 - 170 = 70 wide, ending at 530 while the list begins at 540.
    // A narrow bar gives width 0.
    g.drawText (VgetActivePresetCaption(),
                juce::Rectangle<int> ((w + 120) / 2, (h - 20) / 2, juce::jmax (0, (w - 120) / 2 - f - 170), 20),
                juce::Justification::centredRight, true);

    VpaintWideZoomCaption (g);
}
