/*
 * Shows one row per project device with its name, mapped physical device, online state, check box
 * and remark, and writes the user's choices straight into lists owned by the caller.
 * VsetDeviceList() stores pointers to those lists and builds the rows; VgetRowState() derives a
 * row's look from flags and status, and VapplyRowState() puts it on the components. A click
 * changes the flags first and then refreshes the row from them. The pointers must be dropped with
 * VreleaseDeviceList() or VforgetDeviceList() before the caller frees its lists, since paint()
 * reads them too.
 */
#include "ui/dialogs/VConsoleGoOnlineScreen.h"

#include "core/VAlertHelpers.h"
#include "core/VSystemSettings.h"
#include "texts/VTextTables.h"

namespace
{
const juce::Colour goOnlineGreen (0xff008000);
const juce::Colour goOnlineGrey (0xff808080);
const juce::Colour goOnlineRed (0xffff0000);
const juce::Colour goOnlineDarkGrey (0xff555555);

// Three parallel arrays with one entry per column. Each column starts where the one before ends,
// for example 50 + 150 = 200. The rows are placed to fit, so a change here needs one in
// VbuildDeviceRows() and VgetOnlineCell() too.
constexpr int goOnlineHeaderCaptions[5] = { 730, 731, 726, 727, 728 };
constexpr int goOnlineHeaderX[5] = { 50, 200, 350, 420, 520 };
constexpr int goOnlineHeaderWidth[5] = { 150, 150, 70, 100, 330 };

void setUpGoOnlineLabel (juce::Label& label, float height, juce::Justification justification, juce::Colour colour)
{
    label.setFont (juce::Font (height, juce::Font::plain));
    label.setJustificationType (justification);
    label.setColour (juce::Label::textColourId, colour);
    // Clicks pass through the label to what lies beneath it.
    label.setInterceptsMouseClicks (false, false);
}
} // namespace

VConsoleGoOnlineScreen::VConsoleGoOnlineScreen()
{
    const auto left = juce::Justification::centredLeft;

    instructionLabel.setText (VUtility::VgetMessageText (287), juce::dontSendNotification);
    setUpGoOnlineLabel (instructionLabel, 18.0f, juce::Justification::centred, juce::Colours::black);
    instructionLabel.setBounds (50, 10, 750, 55);
    addAndMakeVisible (instructionLabel);

    danteHintLabel.setText (VUtility::VgetMessageText (410), juce::dontSendNotification);
    setUpGoOnlineLabel (danteHintLabel, 18.0f, juce::Justification::centred, goOnlineGrey);
    danteHintLabel.setBounds (50, 75, 750, 20);
    addAndMakeVisible (danteHintLabel);

    skipDanteLabel.setText (VUtility::VgetCaptionText (850), juce::dontSendNotification);
    setUpGoOnlineLabel (skipDanteLabel, 18.0f, juce::Justification::centredRight, goOnlineRed);
    skipDanteLabel.setBounds (50, 100, 720, 20);
    addAndMakeVisible (skipDanteLabel);

    skipDanteBox.setBounds (770, 100, 30, 20);
    skipDanteBox.addListener (this);
    addAndMakeVisible (skipDanteBox);

    // Shown until the first device list arrives and VsetBackupLine() replaces the text.
    backupLine.setText (VUtility::VgetMessageText (410), juce::dontSendNotification);
    setUpGoOnlineLabel (backupLine, 18.0f, left, juce::Colours::black);
    backupLine.setBounds (50, 130, 750, 20);
    addAndMakeVisible (backupLine);

    for (int i = 0; i < 5; ++i)
    {
        headers[i].setText (VUtility::VgetCaptionText (goOnlineHeaderCaptions[i]), juce::dontSendNotification);
        setUpGoOnlineLabel (headers[i], 18.0f, left, juce::Colours::black);
        headers[i].setColour (juce::Label::backgroundColourId, goOnlineGrey);
        headers[i].setBounds (goOnlineHeaderX[i], 155, goOnlineHeaderWidth[i], 60);
        addAndMakeVisible (headers[i]);
    }

    // Without devices the screen ends where the first row would begin.
    setSize (screenWidth, firstRowY);
}

VConsoleGoOnlineScreen::~VConsoleGoOnlineScreen()
{
    // The caller's lists may be gone by teardown: forget them unread.
    VforgetDeviceList();
    skipDanteBox.removeListener (this);
}

//==============================================================================
void VConsoleGoOnlineScreen::VsetDeviceList (juce::StringArray& projectDeviceNames, juce::Array<bool>& mappedFlags,
                                             juce::StringArray& physicalDeviceNames, juce::Array<bool>& onlineFlags,
                                             juce::Array<bool>& selectedFlags, juce::Array<bool>& loadFlags,
                                             juce::uint8& skipDante, juce::Array<bool>& backupTargetFlags,
                                             const juce::String& newBackupText, bool newBackupPossible,
                                             juce::Array<int>& statusCodes)
{
    // Just the addresses are kept, so clicks and repaints work on the caller's own lists, which
    // must stay alive until the references are dropped.
    names = &projectDeviceNames;
    mapped = &mappedFlags;
    physicalNames = &physicalDeviceNames;
    online = &onlineFlags;
    selected = &selectedFlags;
    load = &loadFlags;
    // The byte's incoming value is not used: it is overwritten below with the stored setting. From
    // then on the box changes the byte and leaves the setting alone.
    skipDanteByte = &skipDante;
    backupTargets = &backupTargetFlags;
    statuses = &statusCodes;
    backupText = newBackupText;
    backupPossible = newBackupPossible;

    // The project names set the row count. The other lists may be shorter, as the access helpers
    // answer a missing entry with false, an empty text or 0.
    numRows = names->size();
    // A copy, because clicks change the caller's flags and buttonClicked() needs to know what was
    // to be loaded at the start.
    initialLoadFlags = loadFlags;
    *skipDanteByte = VSystemSettings::get().skipDante ? 1 : 0;

    VbuildDeviceRows();
}

void VConsoleGoOnlineScreen::VbuildDeviceRows()
{
    // Rows of an earlier list go first, so building again does not double them.
    VclearDeviceRows();
    juce::String workingBackupText = backupText;
    juce::String rateErrors;

    const auto left = juce::Justification::centredLeft;
    for (int i = 0; i < numRows; ++i)
    {
        const int y = firstRowY + rowHeight * i;

        auto name = std::make_unique<juce::Label>();
        setUpGoOnlineLabel (*name, 15.0f, left, goOnlineDarkGrey);
        name->setText (VtextAt (names, i), juce::dontSendNotification);
        name->setBounds (50, y, 150, 20);
        addAndMakeVisible (*name);

        auto mappedLabel = std::make_unique<juce::Label>();
        const bool isMapped = VflagAt (mapped, i);
        // An unmapped device shows caption 732 in red in place of a physical name.
        setUpGoOnlineLabel (*mappedLabel, 15.0f, left, isMapped ? goOnlineDarkGrey : goOnlineRed);
        mappedLabel->setText (isMapped ? VtextAt (physicalNames, i) : VUtility::VgetCaptionText (732),
                              juce::dontSendNotification);
        mappedLabel->setBounds (200, y, 150, 20);
        addAndMakeVisible (*mappedLabel);

        auto box = std::make_unique<juce::ToggleButton>();
        box->setBounds (430, y, 100, 20);
        box->addListener (this);
        addAndMakeVisible (*box);

        auto remark = std::make_unique<juce::Label>();
        setUpGoOnlineLabel (*remark, 15.0f, left, goOnlineGreen);
        remark->setBounds (520, y, 330, 20);
        addAndMakeVisible (*remark);

        // The four vectors grow together, so one index finds a whole row. They must be filled
        // before VapplyRowState(), which looks the row up in them.
        nameLabels.push_back (std::move (name));
        mappedLabels.push_back (std::move (mappedLabel));
        checkBoxes.push_back (std::move (box));
        remarkLabels.push_back (std::move (remark));

        const auto state = VgetRowState (i);
        VapplyRowState (i, state);
        // With several checked backup targets, the name from the last such row ends up in the
        // line.
        if (state.checkedBackupTarget)
            workingBackupText = VUtility::VgetMessageText (456) + VtextAt (physicalNames, i);

        // Mismatches are gathered here so that a single box after the loop names them together.
        if (VstatusAt (i) == rateMismatch)
            rateErrors << "\"" << VtextAt (physicalNames, i) << "\"" << " : " << VUtility::VgetCaptionText (817);
    }

    // Set without notification, or the update would come back through buttonClicked() as if the
    // user had clicked.
    skipDanteBox.setToggleState (skipDanteByte != nullptr && *skipDanteByte != 0, juce::dontSendNotification);

    if (rateErrors.isNotEmpty())
        VUtility::VshowWarningOkCancel (rateErrors + VUtility::VgetMessageText (372)); // the answer changes nothing

    VsetBackupLine (workingBackupText);
    setBounds (0, 0, screenWidth, firstRowY + rowHeight * numRows);
    repaint();
}

void VConsoleGoOnlineScreen::VrefreshDeviceRow (int row)
{
    // If the lists were forgotten while a question was open, numRows is 0 and the refresh ends
    // here, before it indexes a vector.
    if (row < 0 || row >= numRows || row >= (int) checkBoxes.size())
        return;

    nameLabels[(size_t) row]->setText (VtextAt (names, row), juce::dontSendNotification);
    mappedLabels[(size_t) row]->setText (VflagAt (mapped, row) ? VtextAt (physicalNames, row) : VUtility::VgetCaptionText (732),
                                         juce::dontSendNotification);

    const auto state = VgetRowState (row);
    VapplyRowState (row, state);
    VsetBackupLine (state.checkedBackupTarget ? VUtility::VgetMessageText (456) + VtextAt (physicalNames, row)
                                              : backupText);
    repaint();
}

void VConsoleGoOnlineScreen::VclearDeviceRows()
{
    // Listeners and parent links are undone while the components still exist; clearing the vectors
    // then destroys them. On empty vectors nothing happens, so the call may be repeated.
    for (auto& box : checkBoxes)
        box->removeListener (this);
    for (auto* list : { &nameLabels, &mappedLabels, &remarkLabels })
        for (auto& label : *list)
            removeChildComponent (label.get());
    for (auto& box : checkBoxes)
        removeChildComponent (box.get());

    nameLabels.clear();
    mappedLabels.clear();
    remarkLabels.clear();
    checkBoxes.clear();
}

void VConsoleGoOnlineScreen::VreleaseDeviceList()
{
    if (skipDanteByte != nullptr)
    {
        auto& settings = VSystemSettings::get();
        const bool skip = *skipDanteByte != 0;
        // With the setting off and the byte at 1 the setting is switched on and saved; when both
        // agree nothing is written. The byte is read through the caller's pointer, so this must
        // run while the caller's data is alive.
        if (skip != settings.skipDante)
        {
            settings.skipDante = skip;
            settings.VsaveSettings(); // a failed save is logged by the writer
        }
    }
    VforgetDeviceList();
}

// Reads nothing through the stored pointers, so it may also run after the caller's lists are gone.
void VConsoleGoOnlineScreen::VforgetDeviceList()
{
    VclearDeviceRows();
    VforgetReferences();
}

void VConsoleGoOnlineScreen::VforgetReferences()
{
    names = nullptr;
    mapped = nullptr;
    physicalNames = nullptr;
    online = nullptr;
    selected = nullptr;
    load = nullptr;
    skipDanteByte = nullptr;
    backupTargets = nullptr;
    statuses = nullptr;
    initialLoadFlags.clear();
    // With no rows left, paint() asks for no cell and a click finds no row.
    numRows = 0;
}

//==============================================================================
VConsoleGoOnlineScreen::RowState VConsoleGoOnlineScreen::VgetRowState (int row) const
{
    RowState state;
    const bool isMapped = VflagAt (mapped, row);
    const bool isOnline = VflagAt (online, row);
    const bool isSelected = VflagAt (selected, row);
    const bool isLoad = VflagAt (load, row);
    // Three of the statuses offer a box just for a device that is both mapped and online. A box
    // hidden this way is also unchecked, whatever the selected and load flags say.
    const bool reachable = isMapped && isOnline;

    switch (VstatusAt (row))
    {
        case notCompared:
            state.checked = reachable && (isSelected || isLoad);
            state.boxShown = reachable;
            state.remark = VUtility::VgetCaptionText (736);
            state.remarkColour = goOnlineGreen;
            state.remarkShown = state.checked;
            break;
        case sameDesign:
            // Selection alone does not check the box here: selected but not to load gives an
            // unchecked box with caption 734, while to load gives a checked one with 733.
            state.checked = reachable && isLoad;
            state.boxShown = reachable;
            state.remark = VUtility::VgetCaptionText (state.checked ? 733 : 734);
            state.remarkColour = goOnlineGreen;
            state.remarkShown = true;
            break;
        case otherDesign:
            // Either flag is enough here. When unchecked, the remark is empty, so the label is
            // visible but shows nothing.
            state.checked = reachable && (isSelected || isLoad);
            state.boxShown = reachable;
            state.remark = state.checked ? VUtility::VgetCaptionText (733) : juce::String();
            state.remarkColour = goOnlineGreen;
            state.remarkShown = true;
            break;
        case connectOnly:
            // The online flag plays no part: a mapped and selected device is checked even when it
            // is offline.
            state.checked = isMapped && isSelected;
            state.boxShown = isMapped;
            state.remark = VUtility::VgetCaptionText (735);
            state.remarkColour = goOnlineGrey;
            state.remarkShown = state.checked;
            return state; // never a backup target: no design is loaded
        case rateMismatch:
            // The flags are not consulted, so the box fields stay as RowState initialises them.
            state.remark = VUtility::VgetCaptionText (817);
            state.remarkColour = goOnlineRed;
            state.remarkShown = true;
            return state;
        default:
            // A code this screen does not know: offer nothing.
            state.remarkColour = goOnlineRed;
            return state;
    }

    // Statuses that returned above do not get here. A checked backup target has caption 934 added
    // to its remark, and checkedBackupTarget lets the callers name the device in the backup line.
    if (state.checked && VflagAt (backupTargets, row))
    {
        state.checkedBackupTarget = true;
        state.remark += VUtility::VgetCaptionText (934);
    }
    return state;
}

void VConsoleGoOnlineScreen::VapplyRowState (int row, const RowState& state)
{
    auto& box = *checkBoxes[(size_t) row];
    // A silent update, so that refreshing a row does not count as a click.
    box.setToggleState (state.checked, juce::dontSendNotification);
    box.setEnabled (state.boxShown);
    box.setVisible (state.boxShown);

    auto& remark = *remarkLabels[(size_t) row];
    remark.setText (state.remark, juce::dontSendNotification);
    remark.setColour (juce::Label::textColourId, state.remarkColour);
    remark.setVisible (state.remarkShown);
}

void VConsoleGoOnlineScreen::VsetBackupLine (const juce::String& workingText)
{
    // Targets {false, true} with selected {true, false} give anyTarget true and anySelectedTarget
    // false, so with a backup possible message 458 appears in red. The working text is kept when a
    // flagged target is also selected, or when no backup is possible; in the latter case it is
    // red.
    bool anyTarget = false, anySelectedTarget = false;
    for (int i = 0; i < numRows; ++i)
    {
        if (VflagAt (backupTargets, i))
        {
            anyTarget = true;
            anySelectedTarget = anySelectedTarget || VflagAt (selected, i);
        }
    }

    juce::String text = workingText;
    if (backupPossible && ! anyTarget)
        text = VUtility::VgetMessageText (457);
    else if (backupPossible && ! anySelectedTarget)
        text = VUtility::VgetMessageText (458);

    backupLine.setText (text, juce::dontSendNotification);
    backupLine.setColour (juce::Label::textColourId, backupPossible && anySelectedTarget ? goOnlineGrey : goOnlineRed);
}

bool VConsoleGoOnlineScreen::VflagAt (const juce::Array<bool>* list, int row) const
{
    // A null list, a negative row or a row past the end reads as false, which keeps the unchecked
    // access within bounds.
    return list != nullptr && juce::isPositiveAndBelow (row, list->size()) && list->getUnchecked (row);
}

void VConsoleGoOnlineScreen::VsetFlagAt (juce::Array<bool>* list, int row, bool value)
{
    if (list == nullptr || row < 0)
        return;
    // For row 3 and a list of one entry, three false values are added to make four, and then entry
    // 3 is set.
    while (list->size() <= row)
        list->add (false); // a short list reads as false: grow it so the choice is kept
    list->set (row, value);
}

juce::String VConsoleGoOnlineScreen::VtextAt (const juce::StringArray* list, int row) const
{
    // StringArray answers an index out of range with an empty string, so a short list needs no
    // test here.
    return list != nullptr ? (*list)[row] : juce::String();
}

int VConsoleGoOnlineScreen::VstatusAt (int row) const
{
    return statuses != nullptr && juce::isPositiveAndBelow (row, statuses->size()) ? statuses->getUnchecked (row) : 0;
}

//==============================================================================
VConsoleGoOnlineScreen::OnlineCell VConsoleGoOnlineScreen::VgetOnlineCell (int row) const
{
    const int y = 227 + rowHeight * row;
    // Tested before the online flag, so a connect-only device shows caption 60 whether or not it
    // is online.
    if (VstatusAt (row) == connectOnly)
        return { VUtility::VgetCaptionText (60), juce::Colours::black, { 355, y, 70, 20 }, juce::Justification::centredLeft };
    if (VflagAt (online, row))
        return { VUtility::VgetCaptionText (25), goOnlineGreen, { 362, y, 26, 13 }, juce::Justification::centred };
    return { VUtility::VgetCaptionText (26), goOnlineRed, { 362, y, 26, 13 }, juce::Justification::centred };
}

void VConsoleGoOnlineScreen::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));

    g.setFont (juce::Font (15.0f, juce::Font::plain));
    for (int i = 0; i < numRows; ++i)
    {
        const auto cell = VgetOnlineCell (i);
        g.setColour (cell.colour);
        g.drawText (cell.text, cell.box, cell.justification, false);
    }
}

// Nothing to do: the constructor and VbuildDeviceRows() place the children at fixed positions that
// do not depend on the size.
void VConsoleGoOnlineScreen::resized()
{
}

void VConsoleGoOnlineScreen::buttonClicked (juce::Button* button)
{
    if (button == &skipDanteBox)
    {
        // The box has already toggled when this runs, so its state is the new choice.
        // VreleaseDeviceList() later carries the byte into the settings.
        if (skipDanteByte != nullptr)
            *skipDanteByte = skipDanteBox.getToggleState() ? 1 : 0;
        return;
    }

    int row = -1;
    for (size_t i = 0; i < checkBoxes.size(); ++i)
        if (checkBoxes[i].get() == button)
            row = (int) i;
    if (row < 0 || row >= numRows)
        return;

    // Checking sets both flags, so the row counts as chosen whichever of them its status looks at.
    if (button->getToggleState())
    {
        VsetFlagAt (selected, row, true);
        VsetFlagAt (load, row, true);
    }
    else
    {
        // The question is asked just for a device that was to be loaded from the start; one the
        // user checked here is unchecked without it. If the answer is No, both flags stay as they
        // were.
        const bool wasToLoad = juce::isPositiveAndBelow (row, initialLoadFlags.size()) && initialLoadFlags.getUnchecked (row);
        if (! wasToLoad || VUtility::VaskYesNo (VUtility::VgetMessageText (336)))
        {
            VsetFlagAt (selected, row, false);
            VsetFlagAt (load, row, false);
        }
    }

    // After "No" this checks the box again.
    VrefreshDeviceRow (row);
}
