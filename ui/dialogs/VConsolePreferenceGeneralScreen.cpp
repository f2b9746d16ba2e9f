/*
 * Shows the general and network preferences and writes each user change straight into
 * VSystemSettings. The region and language boxes encode the setting itself in the item ID, while
 * the offline and polling boxes use the ID as a position in a value list. VrefreshFromSettings
 * carries data from the settings to the controls without notifications, and comboBoxChanged and
 * buttonClicked carry it back. Item captions and value lists are kept separately, so their orders
 * must match.
 */
#include "ui/dialogs/VConsolePreferenceGeneralScreen.h"

#include "core/VSystemSettings.h"
#include "texts/VEditionTable.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VConsolePreferenceLook.h"

namespace
{
/** Selects the first item whose value is at least `setting`; leaves the box alone
    when every value is smaller. */
void selectFirstValueNotBelow (juce::ComboBox& box, const juce::Array<int>& values, int setting)
{
    // The values must be in ascending order for the first match to be the nearest one above. With
    // 3, 6, 12 a setting of 4 selects item 2, shown as 6, and a setting of 20 changes nothing.
    for (int i = 0; i < values.size(); ++i)
    {
        if (values[i] >= setting)
        {
            box.setSelectedId (i + 1, juce::dontSendNotification);
            return;
        }
    }
}

/** The value of the selected item, or `fallback` when nothing is selected. */
int selectedValueOf (const juce::ComboBox& box, const juce::Array<int>& values, int fallback)
{
    // ID 0, meaning no selection, becomes -1 and yields the fallback. comboBoxChanged passes the
    // current setting as fallback, so nothing is stored in that case.
    const int index = box.getSelectedId() - 1;
    return juce::isPositiveAndBelow (index, values.size()) ? values[index] : fallback;
}
} // namespace

const juce::Array<int>& VConsolePreferenceGeneralScreen::VgetOfflineValues()
{
    // Must stay ascending for selectFirstValueNotBelow, and in step with the three offline
    // captions in the constructor.
    static const juce::Array<int> values { 3, 6, 12 };
    return values;
}

const juce::Array<int>& VConsolePreferenceGeneralScreen::VgetPollingValues()
{
    // Must stay ascending, with one entry for each of the seven polling captions, in the same
    // order.
    static const juce::Array<int> values { 0, 5, 10, 30, 60, 120, 300 };
    return values;
}

VConsolePreferenceGeneralScreen::VConsolePreferenceGeneralScreen()
{
    vaddLabel (regionLabel, VUtility::VgetCaptionText (380));
    vaddLabel (languageLabel, VUtility::VgetCaptionText (209));
    vaddLabel (versionLabel, VUtility::VgetCaptionText (381));
    vaddLabel (dataFolderLabel, VUtility::VgetCaptionText (382));
    vaddLabel (skipDanteLabel, VUtility::VgetCaptionText (850));
    vaddLabel (displayStartupLabel, VUtility::VgetCaptionText (514));
    vaddLabel (advancedLabel, "Advance Management");
    vaddLabel (newVersionLabel, VUtility::VgetCaptionText (746));
    vaddLabel (offlineLabel, VUtility::VgetCaptionText (265));
    vaddLabel (pollingLabel, VUtility::VgetCaptionText (534));

    // The ID comes from the region number, not from a running count, so skipped regions leave
    // gaps: if region 1 is not allowed, region 2 still has ID 3. comboBoxChanged relies on this
    // when it subtracts 1.
    for (int region = 0; region < VEditionTable::numRegions; ++region)
        if (VUtility::VisRegionAllowed (region))
            regionBox.addItem (VUtility::VgetRegionName (region), region + 1);
    // Numbered like the regions, so a language keeps its ID whichever others are left out.
    for (int language = 0; language < VEditionTable::numLanguages; ++language)
        if (VUtility::VisLanguageAllowed (language))
            languageBox.addItem (VUtility::VgetLanguageName (language), language + 1);

    // These IDs are running positions, unlike the region and language IDs, and point into
    // VgetOfflineValues and VgetPollingValues.
    int id = 1;
    for (int caption : { 266, 267, 268 })
        offlineBox.addItem (VUtility::VgetCaptionText (caption), id++);
    id = 1;
    for (int caption : { 269, 508, 507, 479, 270, 271, 272 })
        pollingBox.addItem (VUtility::VgetCaptionText (caption), id++);

    for (auto* box : { &regionBox, &languageBox, &offlineBox, &pollingBox })
    {
        box->addListener (this);
        addAndMakeVisible (*box);
    }

    for (auto* label : { &versionText, &dataFolderText })
        addAndMakeVisible (*label);

    for (auto* toggle : { &skipDanteToggle, &displayStartupToggle, &advancedToggle, &newVersionToggle })
    {
        toggle->addListener (this);
        addAndMakeVisible (*toggle);
    }

    skipDanteNote.setText (VUtility::VgetMessageText (409), juce::dontSendNotification);
    // Added hidden; VrefreshFromSettings and buttonClicked show it while the skipDante setting is
    // on.
    addChildComponent (skipDanteNote);

    restartNote.setText (VUtility::VgetMessageText (25), juce::dontSendNotification);
    restartNote.setJustificationType (juce::Justification::centred);
    // The note is only text, so mouse clicks pass through it.
    restartNote.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (restartNote);

    // Comes last because changing the size runs resized, which then lays out children that are
    // already set up.
    setSize (480, networkTop + 130);
}

VConsolePreferenceGeneralScreen::~VConsolePreferenceGeneralScreen()
{
    for (auto* box : { &regionBox, &languageBox, &offlineBox, &pollingBox })
        box->removeListener (this);
    for (auto* toggle : { &skipDanteToggle, &displayStartupToggle, &advancedToggle, &newVersionToggle })
        toggle->removeListener (this);
}

void VConsolePreferenceGeneralScreen::vaddLabel (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (label);
}

// Overwrites what the controls show but changes no setting, so it can be called repeatedly without
// marking the settings as changed.
void VConsolePreferenceGeneralScreen::VrefreshFromSettings()
{
    const auto& settings = VSystemSettings::get();

    // An ID that is not among the items leaves the box without a selection.
    regionBox.setSelectedId (settings.region + 1, juce::dontSendNotification);
    languageBox.setSelectedId (settings.language + 1, juce::dontSendNotification);

    versionText.setText (settings.versionText, juce::dontSendNotification);
    dataFolderText.setText (settings.VgetApplicationDataPath(), juce::dontSendNotification);

    skipDanteToggle.setToggleState (settings.skipDante, juce::dontSendNotification);
    displayStartupToggle.setToggleState (settings.displayStartup, juce::dontSendNotification);
    advancedToggle.setToggleState (settings.advancedManagement, juce::dontSendNotification);
    newVersionToggle.setToggleState (settings.displayNewVersionMsg, juce::dontSendNotification);
    // The toggle was set without a notification, so buttonClicked does not run and the note has to
    // follow here.
    skipDanteNote.setVisible (settings.skipDante);

    // The box may show a higher value than the one stored: a polling setting of 45 selects the
    // item for 60, but the setting stays 45 because nothing is notified.
    selectFirstValueNotBelow (offlineBox, VgetOfflineValues(), settings.offlineTolerance);
    selectFirstValueNotBelow (pollingBox, VgetPollingValues(), settings.dsp3rdPartyPeriodicRead);

    setSize (getWidth(), networkTop + 130);
}

void VConsolePreferenceGeneralScreen::comboBoxChanged (juce::ComboBox* box)
{
    auto& settings = VSystemSettings::get();
    // Marks the settings as changed only when the value differs, so reselecting the current choice
    // causes no save.
    auto store = [&settings] (int& setting, int value)
    {
        if (value != setting)
        {
            setting = value;
            settings.changed = true;
        }
    };

    // The ID check matters because an empty selection has ID 0, which would otherwise be stored as
    // region -1. The language branch is guarded in the same way.
    if (box == &regionBox && regionBox.getSelectedId() > 0)
        store (settings.region, regionBox.getSelectedId() - 1);
    else if (box == &languageBox && languageBox.getSelectedId() > 0)
        store (settings.language, languageBox.getSelectedId() - 1);
    else if (box == &offlineBox)
        store (settings.offlineTolerance, selectedValueOf (offlineBox, VgetOfflineValues(), settings.offlineTolerance));
    else if (box == &pollingBox)
        store (settings.dsp3rdPartyPeriodicRead,
               selectedValueOf (pollingBox, VgetPollingValues(), settings.dsp3rdPartyPeriodicRead));
}

void VConsolePreferenceGeneralScreen::buttonClicked (juce::Button* button)
{
    auto& settings = VSystemSettings::get();
    // A toggle button flips its state before it calls its listeners, so this is already the new
    // value.
    const bool on = button->getToggleState();

    if (button == &skipDanteToggle)
    {
        settings.skipDante = on;
        skipDanteNote.setVisible (on);
    }
    else if (button == &displayStartupToggle)
        settings.displayStartup = on;
    else if (button == &advancedToggle)
        settings.advancedManagement = on;
    else if (button == &newVersionToggle)
        settings.displayNewVersionMsg = on;
    else
        return;

    // Reached only for the four toggles, since any other button returns above. No comparison is
    // needed because a click has just flipped the value.
    settings.changed = true;
}

void VConsolePreferenceGeneralScreen::resized()
{
    const int w = getWidth();
    const int y0 = generalTop;
    const int y1 = networkTop;

    // Places a label and its control on one line: the label ends at x = 190, where the control
    // starts.
    auto row = [] (juce::Label& label, juce::Component& control, int y, int width)
    {
        label.setBounds (70, y, 120, 20);
        control.setBounds (190, y, width, 20);
    };

    row (regionLabel, regionBox, y0 + 20, w - 260);
    row (languageLabel, languageBox, y0 + 45, w - 260);
    row (versionLabel, versionText, y0 + 70, w - 260);
    row (dataFolderLabel, dataFolderText, y0 + 95, w - 260);
    row (skipDanteLabel, skipDanteToggle, y0 + 120, 30);
    // Starts 10 pixels after the 30 pixel wide toggle and ends at w - 70, level with the boxes.
    skipDanteNote.setBounds (230, y0 + 120, w - 300, 20);
    row (displayStartupLabel, displayStartupToggle, y0 + 145, 30);
    row (advancedLabel, advancedToggle, y0 + 170, 30);
    row (newVersionLabel, newVersionToggle, y0 + 195, 30);
    restartNote.setBounds (70, y0 + 220, w - 140, 20);
    row (offlineLabel, offlineBox, y1 + 20, w - 260);
    row (pollingLabel, pollingBox, y1 + 45, w - 260);
}

void VConsolePreferenceGeneralScreen::paint (juce::Graphics& g)
{
    const int w = getWidth();
    g.fillAll (VConsolePreferenceLook::panelBackground);
    // The frame covers 255 pixels from generalTop, so it ends at 265, 10 pixels above networkTop.
    // Adding a row in resized means changing this height and networkTop together.
    VConsolePreferenceLook::VdrawSection (g, { 50, generalTop, w - 100, 255 }, VUtility::VgetCaptionText (214));
    VConsolePreferenceLook::VdrawSection (g, { 50, networkTop, w - 100, 80 }, VUtility::VgetCaptionText (215));
}
