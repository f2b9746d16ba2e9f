/*
 * Moves values between the debug controls and the shared VSystemSettings. VrefreshFromSettings
 * copies the settings into the controls, while comboBoxChanged and buttonClicked carry the user's
 * changes the other way; of these two, buttonClicked alone marks the settings as changed. The
 * release notes are a label inside a scroll window, measured again on refresh and on resize. The
 * constructor sets no log level, path or toggle state, so a refresh has to come before the screen
 * is shown.
 */
#include "ui/dialogs/VConsolePreferenceDebugScreen.h"

#include "core/VSystemSettings.h"
#include "texts/VEditionTable.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VConsolePreferenceLook.h"
#include "ui/dialogs/VUserInfoDisplayDialog.h"
#include "ui/widgets/VScrollWindow.h"

VConsolePreferenceDebugScreen::VConsolePreferenceDebugScreen()
    : releaseNotesWindow (std::make_unique<VScrollWindow>())
{
    for (auto [label, caption] : { std::pair<juce::Label*, int> { &levelLabel, 384 }, { &fileLabel, 385 },
                                   { &logToFileLabel, 664 }, { &dspDebugLabel, 712 } })
    {
        label->setText (VUtility::VgetCaptionText (caption), juce::dontSendNotification);
        label->setJustificationType (juce::Justification::centredRight);
        addAndMakeVisible (*label);
    }

    // Ids are level + 1 because JUCE keeps id 0 for "nothing selected": levels 0 to 4 get ids 1 to
    // 5 and captions 389 to 393.
    for (int level = 0; level <= maxLogLevel; ++level)
        logLevelBox.addItem (VUtility::VgetCaptionText (389 + level), level + 1);
    logLevelBox.addListener (this);
    addAndMakeVisible (logLevelBox);

    logFileText.setJustificationType (juce::Justification::centredRight);
    logFileText.setFont (juce::Font (15.0f));
    addAndMakeVisible (logFileText);

    for (auto* toggle : { &logToFileToggle, &dspDebugToggle })
    {
        toggle->addListener (this);
        addAndMakeVisible (*toggle);
    }

    warningText.setText (VUtility::VgetCaptionText (713), juce::dontSendNotification);
    warningText.setColour (juce::Label::textColourId, juce::Colours::red);
    warningText.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (warningText);

    releaseNotes.setJustificationType (juce::Justification::topLeft);
    releaseNotes.setFont (juce::Font (15.0f));
    releaseNotes.setColour (juce::Label::textColourId, juce::Colour (0xff808080));
    releaseNotes.setColour (juce::Label::backgroundColourId, juce::Colour (0xffd3d3d3));
    releaseNotes.setInterceptsMouseClicks (false, false);
    releaseNotesWindow->setViewedComponent (&releaseNotes, false);
    addAndMakeVisible (*releaseNotesWindow);

    // Goes last: the size change calls resized() at once, which places the controls and measures
    // the release notes.
    setSize (480, debugTop + 485);
}

VConsolePreferenceDebugScreen::~VConsolePreferenceDebugScreen()
{
    logLevelBox.removeListener (this);
    for (auto* toggle : { &logToFileToggle, &dspDebugToggle })
        toggle->removeListener (this);
    // The label is a member that the window merely shows, so it is taken out before either is
    // destroyed.
    releaseNotesWindow->setViewedComponent (nullptr, false);
}

void VConsolePreferenceDebugScreen::VrefreshFromSettings()
{
    auto& settings = VSystemSettings::get();

    // The first level not below the current one; above the last level nothing.
    const int level = settings.VgetLogLevel();
    // Level 2 selects id 3; if that changes the selection, comboBoxChanged runs later and stores 3
    // - 1 = 2 again. A negative level selects id 1 and is then stored as 0.
    if (level > maxLogLevel)
        logLevelBox.setSelectedId (0, juce::dontSendNotification);
    else
        logLevelBox.setSelectedId (juce::jmax (0, level) + 1, juce::sendNotificationAsync);

    logFileText.setText (settings.VgetApplicationDataPath() + "/" + "MarwenSystem.log", juce::dontSendNotification);
    // Both toggles are set silently: a notification would reach buttonClicked and mark the
    // settings as changed although the user touched nothing.
    logToFileToggle.setToggleState (settings.VisLogToFile(), juce::dontSendNotification);
    dspDebugToggle.setToggleState (settings.logDspDebug, juce::dontSendNotification);

    // Called directly because setSize() with an unchanged size does not trigger resized(), and new
    // text would keep its old height.
    vlayOutReleaseNotes();
    setSize (getWidth(), debugTop + 485);
}

void VConsolePreferenceDebugScreen::vlayOutReleaseNotes()
{
    const auto text = VUtility::VgetReleaseNotes();
    // At the initial width of 480 the text wraps at 320, which is 20 less than the window's 340.
    // The limit of 1 keeps the width positive on a very narrow screen.
    const int width = juce::jmax (1, getWidth() - 160);

    releaseNotes.setText (text, juce::dontSendNotification);
    releaseNotes.setBounds (0, 0, width, VUserInfoDisplayDialog::VgetTextHeight (text, releaseNotes.getFont(), width) + 50);
}

void VConsolePreferenceDebugScreen::comboBoxChanged (juce::ComboBox* box)
{
    // Id 0 means no selection; without this check it would be stored as level -1.
    if (box != &logLevelBox || logLevelBox.getSelectedId() <= 0)
        return;
    // The level of this run only: never saved, never a change to save.
    VSystemSettings::get().VsetLogLevel (logLevelBox.getSelectedId() - 1);
}

void VConsolePreferenceDebugScreen::buttonClicked (juce::Button* button)
{
    // A toggle has already flipped when this runs, so its state is the new value. Another button
    // returns before the flag is set.
    auto& settings = VSystemSettings::get();
    if (button == &logToFileToggle)
        settings.VsetLogToFile (logToFileToggle.getToggleState());
    else if (button == &dspDebugToggle)
        settings.logDspDebug = dspDebugToggle.getToggleState();
    else
        return;
    settings.changed = true;
}

void VConsolePreferenceDebugScreen::resized()
{
    const int w = getWidth();
    const int y0 = debugTop;
    levelLabel.setBounds (70, y0 + 20, 120, 20);
    logLevelBox.setBounds (190, y0 + 20, w - 260, 20);
    fileLabel.setBounds (70, y0 + 45, 120, 20);
    logFileText.setBounds (190, y0 + 45, w - 260, 20);
    logToFileLabel.setBounds (70, y0 + 70, 120, 20);
    logToFileToggle.setBounds (190, y0 + 70, w - 260, 20);
    dspDebugLabel.setBounds (70, y0 + 95, 120, 20);
    dspDebugToggle.setBounds (190, y0 + 95, w - 260, 20);
    warningText.setBounds (190, y0 + 120, w - 260, 20);
    releaseNotesWindow->setBounds (70, releaseNoteTop + 20, w - 140, 250);
    vlayOutReleaseNotes();
}

void VConsolePreferenceDebugScreen::paint (juce::Graphics& g)
{
    const int w = getWidth();
    g.fillAll (VConsolePreferenceLook::panelBackground);
    // The frames must match the rows placed in resized(): the upper one spans 10 to 165 around
    // rows ending at 150, the lower one starts at 175.
    VConsolePreferenceLook::VdrawSection (g, { 50, debugTop, w - 100, 155 }, VUtility::VgetCaptionText (379));
    VConsolePreferenceLook::VdrawSection (g, { 50, releaseNoteTop, w - 100, 280 }, VUtility::VgetCaptionText (740));
}
