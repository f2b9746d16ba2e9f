/*
 * Lets the user choose how dragged objects are simplified, and the interface font and size for the
 * current language. A simplify choice goes into the settings at once, while a font or size choice
 * only changes the preview until a button commits it. Both buttons end in VrefreshFromSettings,
 * which reloads the controls from the stored values without notifications, so comboBoxChanged does
 * not run again. Size items and size levels are numbered differently, and VgetSizeLevels
 * translates between them.
 */
#include "ui/dialogs/VConsolePreferenceEditingScreen.h"

#include "core/VSystemSettings.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VConsolePreferenceLook.h"
#include "ui/widgets/VLookAndFeel.h"
#include "ui/widgets/VLookAndFeels.h"

namespace
{
// Indexed by simplify item ID minus 1, so item 1 stands for 5, item 2 for 10 and item 3 for 0. The
// captions added in the constructor must keep this order.
const int editingSimplifyValues[] = { 5, 10, 0 };

/** The stored font and level of the current language. */
juce::String& editingStoredFont()
{
    // Returns a reference into the settings, so assigning to the result stores the font. The clamp
    // keeps the index inside the array: a language of -1 uses slot 0, and one past the end uses
    // the last slot.
    auto& settings = VSystemSettings::get();
    return settings.selectedFont[juce::jlimit (0, VSystemSettings::numLanguages - 1, settings.language)];
}

int& editingStoredLevel()
{
    // Uses the same clamp as editingStoredFont, so font and level come from the same language
    // slot.
    auto& settings = VSystemSettings::get();
    return settings.fontSizeLevel[juce::jlimit (0, VSystemSettings::numLanguages - 1, settings.language)];
}
} // namespace

const juce::Array<int>& VConsolePreferenceEditingScreen::VgetSizeLevels()
{
    // The levels run from the largest preview height to the smallest, not in numeric order: level
    // 4 is the second item, at 18.0, and level 3 the last, at 12.0. Reordering this list means
    // reordering the size captions in the constructor too.
    static const juce::Array<int> levels { 0, 4, 5, 1, 2, 3 };
    return levels;
}

float VConsolePreferenceEditingScreen::VgetPreviewHeight (int level)
{
    switch (level)
    {
        case 0:  return 19.5f;
        case 4:  return 18.0f;
        case 5:  return 16.5f;
        case 1:  return 15.0f;
        case 2:  return 13.5f;
        case 3:  return 12.0f;
        // Also reached with -1, which vgetSelectedLevel returns when no size is selected.
        default: return 13.5f;
    }
}

VConsolePreferenceEditingScreen::VConsolePreferenceEditingScreen()
{
    for (auto [label, caption] : { std::pair<juce::Label*, int> { &simplifyLabel, 383 }, { &fontLabel, 414 }, { &sizeLabel, 415 } })
    {
        label->setText (VUtility::VgetCaptionText (caption), juce::dontSendNotification);
        label->setJustificationType (juce::Justification::centredRight);
        addAndMakeVisible (*label);
    }

    simplifyBox.addItem (VUtility::VgetCaptionText (387), 1);
    simplifyBox.addItem (VUtility::VgetCaptionText (388), 2);
    simplifyBox.addItem (VUtility::VgetCaptionText (386), 3);

    // The installed fonts are read once, when the tab is built.
    if (auto* lookAndFeel = VLookAndFeels::VgetLookAndFeel())
    {
        // Item IDs are the list index plus 1, because a combo box uses ID 0 for "nothing
        // selected".
        const auto& names = lookAndFeel->VgetInstalledFonts();
        for (int i = 0; i < names.size(); ++i)
            fontBox.addItem (names[i], i + 1);
        // A stored font that is not installed gives -1 and selects no item; VrefreshFromSettings
        // can still show its name as plain text.
        const int stored = names.indexOf (editingStoredFont());
        if (stored >= 0)
            fontBox.setSelectedId (stored + 1, juce::dontSendNotification);
    }

    // IDs 1 to 6 follow the order of VgetSizeLevels, so the third caption gets ID 3 and means
    // level 5.
    int id = 1;
    for (int caption : { 865, 425, 416, 866, 417, 418 })
        sizeBox.addItem (VUtility::VgetCaptionText (caption), id++);

    for (auto* box : { &simplifyBox, &fontBox, &sizeBox })
    {
        box->addListener (this);
        addAndMakeVisible (*box);
    }

    previewLabel.setText (VUtility::VgetMessageText (127), juce::dontSendNotification);
    previewLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (previewLabel);

    applyButton.setButtonText (VUtility::VgetCaptionText (419));
    // Stays disabled until comboBoxChanged sees a font or size that differs from the stored one.
    applyButton.setEnabled (false);
    restoreButton.setButtonText (VUtility::VgetCaptionText (420));
    for (auto* button : { &applyButton, &restoreButton })
    {
        button->addListener (this);
        addAndMakeVisible (*button);
    }

    setSize (480, editingTop + 270);
}

VConsolePreferenceEditingScreen::~VConsolePreferenceEditingScreen()
{
    for (auto* box : { &simplifyBox, &fontBox, &sizeBox })
        box->removeListener (this);
    for (auto* button : { &applyButton, &restoreButton })
        button->removeListener (this);
}

int VConsolePreferenceEditingScreen::vgetSelectedLevel() const
{
    // With nothing selected the ID is 0, the index becomes -1 and the range check turns it into
    // the -1 result. Item 2 gives index 1 and so level 4.
    const int index = sizeBox.getSelectedId() - 1;
    return juce::isPositiveAndBelow (index, VgetSizeLevels().size()) ? VgetSizeLevels()[index] : -1;
}

void VConsolePreferenceEditingScreen::vsetPreview (const juce::String& fontName, int level)
{
    previewLabel.setFont (juce::Font (fontName, VgetPreviewHeight (level), juce::Font::plain));
}

void VConsolePreferenceEditingScreen::VrefreshFromSettings()
{
    const auto& settings = VSystemSettings::get();

    // A stored count other than 5, 10 or 0 matches no item and leaves the box as it was.
    for (int i = 0; i < 3; ++i)
        if (editingSimplifyValues[i] == settings.consoleEditingSimplifyCount)
            simplifyBox.setSelectedId (i + 1, juce::dontSendNotification);

    const auto font = editingStoredFont();
    const int level = editingStoredLevel();
    // Setting the text rather than an ID also shows a stored font that is not among the items.
    fontBox.setText (font, juce::dontSendNotification);
    // An unknown stored level leaves the size box unchanged, while the preview below falls back to
    // 13.5.
    const int sizeIndex = VgetSizeLevels().indexOf (level);
    if (sizeIndex >= 0)
        sizeBox.setSelectedId (sizeIndex + 1, juce::dontSendNotification);

    // The boxes were set without notifications, so comboBoxChanged has not updated the preview and
    // it is set directly here.
    vsetPreview (font, level);
    choiceDiffers = false; // "Apply Font" keeps its enabled state
    // Keeps the present width and sets the height back to the 280 pixels the constructor uses.
    setSize (getWidth(), editingTop + 270);
}

void VConsolePreferenceEditingScreen::comboBoxChanged (juce::ComboBox* box)
{
    if (box == &simplifyBox)
    {
        const int index = simplifyBox.getSelectedId() - 1;
        if (! juce::isPositiveAndBelow (index, 3))
            return;
        auto& settings = VSystemSettings::get();
        // Only a real difference marks the settings as changed, so choosing the stored value again
        // causes no save.
        if (editingSimplifyValues[index] != settings.consoleEditingSimplifyCount)
        {
            settings.consoleEditingSimplifyCount = editingSimplifyValues[index];
            settings.changed = true;
        }
        return;
    }

    if (box != &fontBox && box != &sizeBox)
        return;

    const auto name = fontBox.getText();
    // Without a selected size this is -1, which differs from a valid stored level and so enables
    // the button; vapplyFont then skips the size.
    const int level = vgetSelectedLevel();
    choiceDiffers = name != editingStoredFont() || level != editingStoredLevel();
    applyButton.setEnabled (choiceDiffers);
    vsetPreview (name, level);
}

// Font and size are compared and stored separately, so changing one leaves the other alone. Each
// is written to the settings and handed to the look-and-feel together. Without a look-and-feel
// nothing is stored, and the refresh puts the controls back to the stored values.
void VConsolePreferenceEditingScreen::vapplyFont()
{
    if (auto* lookAndFeel = VLookAndFeels::VgetLookAndFeel())
    {
        auto& settings = VSystemSettings::get();

        const auto name = fontBox.getText();
        if (name.isNotEmpty() && name != editingStoredFont())
        {
            editingStoredFont() = name;
            lookAndFeel->VsetDefaultFontTypeFaceName (name); // a font not installed is kept but not applied
            settings.changed = true;
        }

        const int level = vgetSelectedLevel();
        if (level >= 0 && level != editingStoredLevel())
        {
            editingStoredLevel() = level;
            lookAndFeel->VsetFontSizeLevel (level);
            settings.changed = true;
        }
    }
    VrefreshFromSettings();
}

// Works in the opposite direction to vapplyFont: the look-and-feel picks first, and its resulting
// font and level are then copied into the settings. If the pick returns false the settings stay as
// they are, and the refresh only discards a choice that was not applied.
void VConsolePreferenceEditingScreen::vrestoreDefaultFont()
{
    auto* lookAndFeel = VLookAndFeels::VgetLookAndFeel();
    if (lookAndFeel == nullptr)
        return;

    if (lookAndFeel->vpickPerferredFonts())
    {
        editingStoredFont() = lookAndFeel->VgetDefaultFontName();
        editingStoredLevel() = lookAndFeel->VgetFontSizeLevel();
        VSystemSettings::get().changed = true;
    }
    VrefreshFromSettings();
}

void VConsolePreferenceEditingScreen::buttonClicked (juce::Button* button)
{
    if (button == &applyButton)
        vapplyFont();
    else if (button == &restoreButton)
        vrestoreDefaultFont();
}

// Rows start 20 pixels below their section's top. The font and size boxes end at w - 150, which
// leaves a 10 pixel gap before the buttons at w - 140.
void VConsolePreferenceEditingScreen::resized()
{
    const int w = getWidth();
    const int y0 = editingTop;
    const int y1 = fontTop;
    simplifyLabel.setBounds (70, y0 + 20, 120, 20);
    simplifyBox.setBounds (190, y0 + 20, w - 260, 20);
    fontLabel.setBounds (70, y1 + 20, 120, 20);
    fontBox.setBounds (190, y1 + 20, w - 340, 20);
    restoreButton.setBounds (w - 140, y1 + 20, 70, 20);
    sizeLabel.setBounds (70, y1 + 45, 120, 20);
    sizeBox.setBounds (190, y1 + 45, w - 340, 20);
    // Lies 5 pixels inside the left and right edges of the outline that paint draws, so the two
    // rectangles must be moved together.
    previewLabel.setBounds (195, y1 + 70, w - 350, 80);
    applyButton.setBounds (w - 140, y1 + 70, 70, 20);
}

void VConsolePreferenceEditingScreen::paint (juce::Graphics& g)
{
    const int w = getWidth();
    g.fillAll (VConsolePreferenceLook::panelBackground);
    VConsolePreferenceLook::VdrawSection (g, { 50, editingTop, w - 100, 55 }, VUtility::VgetCaptionText (378));
    // The frame is 165 high and the preview ends 150 below its top, leaving 15 pixels at the
    // bottom.
    VConsolePreferenceLook::VdrawSection (g, { 50, fontTop, w - 100, 165 }, VUtility::VgetCaptionText (413));
    g.setColour (juce::Colours::black);
    g.drawRoundedRectangle (juce::Rectangle<int> (190, fontTop + 70, w - 340, 80).toFloat(), 5.0f, 1.0f);
}
