/*
 * Builds 200 rows of controls once and then only switches them between a present and an absent
 * look, following the preset list. A click or a committed name is traced back to its row by
 * control address, handed to the action for that row, written to the list or the devices, and then
 * shown in the row. Successful edits finish by recomputing the copy buttons and marking the
 * project modified. Copying is split in two: VcopyPreset remembers the source and opens a dialog,
 * and the result callback later does the device copy.
 */
#include "ui/dialogs/VConsolePresetManagerScreen.h"

#include "ui/dialogs/VAlertBoxes.h"
#include "ui/dialogs/VModalDialogLauncher.h"
#include "project/VProjectContainer.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VConsoleNewPresetDialog.h"
#include "ui/dialogs/VConsolePresetDetailDialog.h"
#include "ui/dialogs/VConsolePresetDetailScreen.h"
#include "ui/widgets/VLookAndFeel.h"

namespace
{
const juce::Colour presetManagerDarkGrey (0xff555555);
const juce::Colour presetManagerPink (0xffffc0cb);
const juce::Colour presetManagerFrame (0xffff0000);

// Names ending in Message are looked up with VgetMessageText, those ending in Caption with
// VgetCaptionText, so a number must stay with its own getter.
enum PresetManagerText
{
    invalidNumberMessage = 86,
    emptyNameMessage = 87,
    duplicateNameMessage = 88,
    deleteQuestionMessage = 91,
    deleteFailedMessage = 92,
    copyFailedMessage = 93,
    copyBeyondSmallDevicesMessage = 262,
    copyDescriptionCaption = 310,
    copyDialogTitleCaption = 308,
    detailsDialogTitleCaption = 553
};

constexpr int presetManagerRowTop = 35;
constexpr int presetManagerRowPitch = 25;

void presetManagerWarning (int message)
{
    VshowWarningOkCancelBox (VUtility::VgetMessageText (message));
}

juce::String presetManagerRowTitle (int row, const juce::String& name)
{
    // Rows count from 0 but are shown from 1: row 4 named "Solo" gives "(5) - Solo".
    return "(" + juce::String (row + 1) + ") - " + name;
}
} // namespace

VConsolePresetManagerScreen::VConsolePresetManagerScreen()
{
    for (auto* header : { &nameHeader, &muteHeader })
    {
        header->setJustificationType (juce::Justification::centred);
        header->setColour (juce::Label::textColourId, presetManagerDarkGrey);
        header->setFont (juce::Font (gUIFontHeight15));
        addAndMakeVisible (*header);
    }
    nameHeader.setText (VUtility::VgetCaptionText (304), juce::dontSendNotification);
    muteHeader.setText (VUtility::VgetCaptionText (305), juce::dontSendNotification);

    for (int i = 0; i < numRows; ++i)
    {
        auto row = std::make_unique<Row>();
        row->label.setText ("Preset " + juce::String (i + 1) + " :", juce::dontSendNotification);
        row->label.setJustificationType (juce::Justification::centredRight);
        row->label.setFont (juce::Font (gUIFontHeight15));
        row->label.setColour (juce::Label::textColourId, presetManagerDarkGrey);
        addAndMakeVisible (row->label);

        row->nameField.setFont (juce::Font (gUIFontHeight15));
        row->nameField.setColour (juce::TextEditor::textColourId, juce::Colours::black);
        // Rows start out disabled; vshowPresentRow enables them once a list with a preset at that
        // number is bound.
        row->nameField.setEnabled (false);
        row->nameField.addListener (this);
        addAndMakeVisible (row->nameField);

        row->muteToggle.setEnabled (false);
        row->muteToggle.addListener (this);
        addAndMakeVisible (row->muteToggle);

        row->detailsButton.setButtonText (VUtility::VgetCaptionText (552));
        row->copyButton.setButtonText (VUtility::VgetCaptionText (306));
        row->deleteButton.setButtonText (VUtility::VgetCaptionText (89));
        row->deleteButton.setColour (juce::TextButton::buttonColourId, presetManagerPink);
        for (auto* button : { &row->detailsButton, &row->copyButton, &row->deleteButton })
        {
            button->addListener (this);
            button->setEnabled (false);
            // Added without being made visible, so a row without a preset shows no buttons until
            // vshowPresentRow reveals them.
            addChildComponent (*button);
        }
        rows[(size_t) i] = std::move (row);
    }

    // Must follow the loop: setting the size calls resized(), which dereferences all 200 row
    // pointers.
    setSize (screenWidth, screenHeight);
}

VConsolePresetManagerScreen::~VConsolePresetManagerScreen()
{
    // A copy or details dialog may still be pending, and its result must not be delivered to a
    // destroyed screen.
    VremoveModalDialogResultListener (this);
    // The fields stop reporting first: emptying and disabling a focused field must not
    // commit its empty text.
    for (auto& row : rows)
        row->nameField.removeListener (this);
    project = nullptr;
    presets = nullptr;
    copySource = -1;
    VclearRows();
}

//==============================================================================
bool VConsolePresetManagerScreen::vhasPreset (int row) const
{
    // The range test stands before the list access, so callers may pass an unchecked row; without
    // a list no row has a preset.
    return presets != nullptr && row >= 0 && row < numRows && presets->VgetProjectPreset (row) != nullptr;
}

void VConsolePresetManagerScreen::vshowPresentRow (int row)
{
    auto* preset = presets != nullptr ? presets->VgetProjectPreset (row) : nullptr;
    if (preset == nullptr)
        return;
    auto& r = VgetRow (row);
    r.label.setFont (juce::Font (gUIFontHeight15));
    r.label.setColour (juce::Label::textColourId, juce::Colours::black);
    // This sends a text-change message, but the screen handles only Return and focus loss, so
    // filling a field does not commit it as a typed name.
    r.nameField.setText (preset->VgetPresetName(), true);
    r.nameField.setEnabled (true);
    // On stands for VisNoMute() being true; vsetMute writes the state back the same way, without
    // inverting it.
    r.muteToggle.setToggleState (preset->VisNoMute(), juce::dontSendNotification);
    r.muteToggle.setEnabled (true);
    for (auto* button : { &r.deleteButton, &r.copyButton, &r.detailsButton })
    {
        button->setVisible (true);
        button->setEnabled (true);
    }
}

// Puts a row back to its empty look. Binding a list hides the three buttons, while a delete passes
// false and leaves them visible but disabled.
void VConsolePresetManagerScreen::vshowAbsentRow (int row, bool hideButtons)
{
    auto& r = VgetRow (row);
    r.label.setFont (juce::Font (gUIFontHeight15));
    r.label.setColour (juce::Label::textColourId, presetManagerDarkGrey);
    r.nameField.setText ({}, true);
    r.nameField.setEnabled (false);
    r.muteToggle.setToggleState (false, juce::dontSendNotification);
    r.muteToggle.setEnabled (false);
    for (auto* button : { &r.deleteButton, &r.copyButton, &r.detailsButton })
    {
        if (hideButtons)
            button->setVisible (false);
        button->setEnabled (false);
    }
}

void VConsolePresetManagerScreen::vmarkProjectModified()
{
    if (project != nullptr)
        project->VsetModified (true);
}

void VConsolePresetManagerScreen::VsetProject (VProjectContainer* newProject, VProjectPresetContainer* newPresets)
{
    project = newProject;
    presets = newPresets;
    if (presets == nullptr)
        return;

    for (int i = 0; i < numRows; ++i)
    {
        if (vhasPreset (i))
            vshowPresentRow (i);
        else
            vshowAbsentRow (i, true);
    }
    // Has to run after the loop, because vshowPresentRow enables the copy button of each present
    // row without asking whether a free number is left.
    VupdateCopyButtons();
}

void VConsolePresetManagerScreen::VupdateCopyButtons()
{
    // The search stops at the first row without a preset. With all 200 numbers taken no copy
    // button is enabled; after one delete the other 199 are.
    bool freeNumber = false;
    for (int i = 0; i < numRows && ! freeNumber; ++i)
        freeNumber = ! vhasPreset (i);

    for (int i = 0; i < numRows; ++i)
        VgetRow (i).copyButton.setEnabled (freeNumber && vhasPreset (i));
}

// Leaves the toggle states and the three buttons as they are; vshowAbsentRow is the fuller reset
// for a single row.
void VConsolePresetManagerScreen::VclearRows()
{
    for (auto& row : rows)
    {
        row->label.setColour (juce::Label::textColourId, presetManagerDarkGrey);
        row->nameField.setText ({}, false);
        row->nameField.setEnabled (false);
        row->muteToggle.setEnabled (false);
    }
}

//==============================================================================
bool VConsolePresetManagerScreen::VsetPresetName (int row, const juce::String& text)
{
    // Tested first because the duplicate search below dereferences the list.
    if (presets == nullptr || row < 0 || row >= numRows)
    {
        presetManagerWarning (invalidNumberMessage);
        return false;
    }
    if (text.isEmpty())
    {
        presetManagerWarning (emptyNameMessage);
        return false;
    }
    for (int i = 0; i < numRows; ++i)
    {
        // The row's own preset is skipped, so committing an unchanged name is not taken for a
        // duplicate and goes on to the rename.
        if (i == row)
            continue;
        if (auto* other = presets->VgetProjectPreset (i))
        {
            // The comparison is case-sensitive: "Bass" and "bass" count as two different names.
            if (other->VgetPresetName() == text)
            {
                presetManagerWarning (duplicateNameMessage);
                return false;
            }
        }
    }

    // vcommitNameField turns away disabled fields, and absent rows are disabled, so typing leads
    // to the rename further down; this branch serves direct callers of the method.
    if (presets->VgetProjectPreset (row) == nullptr)
    {
        // The screen shows the row as present whatever the list answers.
        presets->VaddProjectPresetData (row, text, true);
        auto& r = VgetRow (row);
        r.label.setFont (juce::Font (gUIFontHeight15));
        r.label.setColour (juce::Label::textColourId, juce::Colours::black);
        r.nameField.setText (text, true);
        r.nameField.setEnabled (true);
        r.muteToggle.setToggleState (true, juce::dontSendNotification);
        r.muteToggle.setEnabled (true);
        for (auto* button : { &r.deleteButton, &r.copyButton, &r.detailsButton })
        {
            button->setVisible (true);
            button->setEnabled (true);
        }
        // The new preset may have taken the last free number, in which case this switches off all
        // copy buttons, including the one just enabled.
        VupdateCopyButtons();
        vmarkProjectModified();
        return true;
    }

    if (! presets->VmodifyProjectPresetName (row, text))
    {
        presetManagerWarning (invalidNumberMessage);
        return false;
    }
    VupdateCopyButtons();
    vmarkProjectModified();
    return true;
}

bool VConsolePresetManagerScreen::VdeletePreset (int row)
{
    if (! vhasPreset (row))
    {
        presetManagerWarning (invalidNumberMessage);
        return false;
    }

    // The question is put together before the removal, while the preset can still supply its name.
    const auto question = VUtility::VgetMessageText (deleteQuestionMessage)
                        + presetManagerRowTitle (row, presets->VgetProjectPreset (row)->VgetPresetName());
    // Answering No counts as handled and returns true, so a true result alone does not tell a
    // caller that the preset is gone.
    if (! VshowYesNoQuestionBox (question))
        return true;

    if (! presets->VremoveProjectPresetData (row))
    {
        presetManagerWarning (deleteFailedMessage);
        return false;
    }
    if (project == nullptr || ! project->VremovePresetFromDevices (row))
    {
        presetManagerWarning (deleteFailedMessage);
        return false;
    }

    vshowAbsentRow (row, false);
    // The number just freed can make copying possible again for the rows that still hold presets.
    VupdateCopyButtons();
    vmarkProjectModified();
    return true;
}

void VConsolePresetManagerScreen::VcopyPreset (int row)
{
    if (! vhasPreset (row))
        return;

    // Stored before the launch, since the callback knows only the dialog ID and the result and
    // needs the source row from here.
    copySource = row;
    VaddModalDialogResultListener (this);
    const auto description = VUtility::VgetCaptionText (copyDescriptionCaption)
                           + presetManagerRowTitle (row, presets->VgetProjectPreset (row)->VgetPresetName());
    auto* dialog = VConsoleNewPresetDialog::VgetInstance();
    // Passes numRows as the limit, matching the range that vcopyResult accepts for the target.
    dialog->VsetTarget (presets, (unsigned int) numRows, description);
    VlaunchModalDialog (dialog, VUtility::VgetCaptionText (copyDialogTitleCaption), true, true, copyDialogID);
}

void VConsolePresetManagerScreen::VshowPresetDetails (int row)
{
    if (project == nullptr)
        return;

    // Registered as for a copy; when the details dialog reports back, the callback only
    // unregisters the screen and forgets any copy source.
    VaddModalDialogResultListener (this);
    auto* dialog = VConsolePresetDetailDialog::VgetInstance();
    dialog->VgetScreen().VshowPresetValues (project, row);
    VlaunchModalDialog (dialog, VUtility::VgetCaptionText (detailsDialogTitleCaption), true, true, detailsDialogID);
}

//==============================================================================
void VConsolePresetManagerScreen::VmodalDialogResultCallback (int dialogID, int result)
{
    // Each registration covers one result, so it is taken back before the result is looked at; the
    // next request registers again.
    VremoveModalDialogResultListener (this);
    if (dialogID != copyDialogID)
    {
        copySource = -1;
        return;
    }
    vcopyResult (result);
}

void VConsolePresetManagerScreen::vcopyResult (int result)
{
    // Only the low 16 bits carry the target number: 0x10005 gives 5, and -1 gives 65535, which the
    // range test below turns into the copy warning.
    const int target = result & 0xffff;
    if (target >= numRows || copySource < 0 || presets == nullptr || target == copySource)
    {
        presetManagerWarning (copyFailedMessage);
        copySource = -1;
        return;
    }
    // The device values are copied only onto a preset that is already in the list; if the target
    // has none, the copy ends without a message.
    if (presets->VgetProjectPreset (target) == nullptr)
    {
        copySource = -1;
        return;
    }
    if (project == nullptr || ! project->VcopyPresetOnDevices (copySource, target))
    {
        // The source stays remembered until the next result.
        presetManagerWarning (copyFailedMessage);
        return;
    }

    // Reads name and toggle state from the list again, so the target row shows the preset as it is
    // stored there.
    vshowPresentRow (target);
    VupdateCopyButtons();
    vmarkProjectModified();
    // The copy is already complete here and the box only informs. Target 69 passes silently, while
    // target 70, shown as "Preset 71", brings the message.
    if (target >= smallDeviceLimit)
        presetManagerWarning (copyBeyondSmallDevicesMessage);
    copySource = -1;
}

//==============================================================================
int VConsolePresetManagerScreen::vfindRow (const juce::Component* control) const
{
    // Compares addresses with the five interactive controls of each row. Anything else gives -1,
    // which the callers treat as nothing to do.
    for (int i = 0; i < numRows; ++i)
    {
        const auto& r = *rows[(size_t) i];
        if (control == &r.nameField || control == &r.muteToggle || control == &r.detailsButton
            || control == &r.copyButton || control == &r.deleteButton)
            return i;
    }
    return -1;
}

void VConsolePresetManagerScreen::vsetMute (int row)
{
    auto& toggle = VgetRow (row).muteToggle;
    // JUCE flips a toggle button before it reports the click, so this is already the new state and
    // is stored as it stands.
    const bool state = toggle.getToggleState();
    auto* preset = presets != nullptr ? presets->VgetProjectPreset (row) : nullptr;
    if (preset == nullptr)
    {
        presetManagerWarning (invalidNumberMessage);
        return;
    }
    preset->VsetNoMute (state);
    toggle.setToggleState (state, juce::dontSendNotification);
    VupdateCopyButtons();
    vmarkProjectModified();
}

void VConsolePresetManagerScreen::buttonClicked (juce::Button* button)
{
    const int row = vfindRow (button);
    if (row < 0)
        return;
    auto& r = VgetRow (row);
    if (button == &r.muteToggle)
        vsetMute (row);
    else if (button == &r.deleteButton)
        VdeletePreset (row);
    else if (button == &r.copyButton)
        VcopyPreset (row);
    else if (button == &r.detailsButton)
        VshowPresetDetails (row);
}

void VConsolePresetManagerScreen::vcommitNameField (juce::TextEditor& editor)
{
    const int row = vfindRow (&editor);
    // A field emptied and disabled by a delete loses the focus on the way: nothing to commit.
    if (row < 0 || committingName || ! editor.isEnabled())
        return;
    // The setter restores the flag on whichever path VsetPresetName returns, so a refused name
    // does not block later commits.
    const juce::ScopedValueSetter<bool> committing (committingName, true);
    VsetPresetName (row, editor.getText());
}

void VConsolePresetManagerScreen::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    // Return commits while the field may keep the focus; losing it later commits the same text
    // again, which the duplicate search lets through for its own row.
    vcommitNameField (editor);
}

void VConsolePresetManagerScreen::textEditorFocusLost (juce::TextEditor& editor)
{
    vcommitNameField (editor);
}

//==============================================================================
void VConsolePresetManagerScreen::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    g.setColour (presetManagerFrame);
    g.drawRect (10, 32, getWidth() - 20, 202, 1);
}

void VConsolePresetManagerScreen::resized()
{
    nameHeader.setBounds (125, 10, 300, 20);
    muteHeader.setBounds (430, 10, 80, 20);
    for (int i = 0; i < numRows; ++i)
    {
        auto& r = VgetRow (i);
        // Row 0 sits at y 35 and row 199 at 35 + 25 * 199 = 5010, ending at 5030 within the screen
        // height of 5050.
        const int y = presetManagerRowTop + presetManagerRowPitch * i;
        r.label.setBounds (50, y, 70, 20);
        r.nameField.setBounds (125, y, 300, 20);
        r.muteToggle.setBounds (460, y, 30, 20);
        r.detailsButton.setBounds (495, y, 40, 17);
        r.copyButton.setBounds (538, y, 40, 17);
        r.deleteButton.setBounds (581, y, 40, 17);
    }
}
