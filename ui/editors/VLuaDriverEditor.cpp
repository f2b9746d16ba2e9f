/*
 * Shows one Lua driver on a form and writes the user's edits straight back into the container that
 * holds it. Text edits and parameter additions or removals end in VrefreshFromDriver, which copies
 * the stored values into the controls, so the form shows what was accepted rather than what was
 * typed. Listener callbacks find their target by comparing control pointers, and the array index
 * then names the field, count or parameter. Layout, painting, sizing and enabling share rowCount,
 * so a refresh must come before the size is computed. The duplicate question runs the message
 * loop, during which the editor itself can be deleted.
 */
#include "ui/editors/VLuaDriverEditor.h"

#include "control/panel/VLuaDriverContainer.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/definitions/VLuaDeviceDriverDefinitionLibrary.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VAlertBoxes.h"

namespace
{
// JUCE reads these values as 0xAARRGGBB, so the leading FF makes each colour opaque.
const juce::Colour driverEditorBackground (0xFFEAEAEAu);
const juce::Colour driverEditorText (0xFF323232u);
const juce::Colour driverEditorFrame (0xFFDDDDDDu);
const juce::Colour driverEditorRule (0xFF555555u);
const juce::Colour driverEditorWarning (0xFFFF0000u);
const juce::Colour driverEditorButton (0xFFFFC0CBu);
const juce::Colour driverEditorEnabledField (0xFFFFFFFFu);
const juce::Colour driverEditorDisabledField (0xFFAAAAAAu);

// Caption numbers are keys for VUtility::VgetCaptionText; the visible text comes from there and
// not from this code.
constexpr int driverCaptionTitle = 909;
constexpr int driverCaptionSection = 913;
constexpr int driverCaptionAddParameter = 916;
constexpr int driverCaptionNoParameter = 924;
constexpr int driverCaptionDelete = 89;

/** The captions of the driver ID, the six text fields and the two dates, top down. */
constexpr int driverFixedCaptions[] = { 910, 188, 405, 24, 912, 911, 401, 935, 936 };
// Runs parallel to driverFixedCaptions: index 0 is the driver ID, 1 to 6 the text fields, 7 and 8
// the dates. resized() relies on these positions, so a new entry must go into both arrays and
// shift the indices used there.
constexpr int driverFixedCaptionTops[] = { 40, 65, 90, 115, 140, 165, 190, 215, 240 };
// This array and driverCountTops are indexed by the numeric value of Count, so the order here must
// stay that of the enum.
constexpr int driverCountCaptions[] = { 122, 123, 900, 926 };
constexpr int driverCountTops[] = { 290, 315, 340, 365 };
constexpr int driverColumnHeadCaptions[] = { 114, 914, 915 };
// The same offsets, 50, 210 and 370, are written out again for the row controls in resized();
// change both together or the headings no longer stand above their columns.
constexpr int driverColumnHeadOffsets[] = { 50, 210, 370 };

/** The data types a parameter may have: item text and stored code (item ID = code + 1). */
struct DriverDataType
{
    const char* text;
    // Stored in the parameter as it is. The combo box needs the shift by one because JUCE reserves
    // item ID 0 for "nothing selected".
    int code;
};
constexpr DriverDataType driverDataTypes[] = {
    { "Binary (Hex - 'ff ff')", 1 },
    { "Numeric", 10 },
    { "Boolean (0/1)", 11 },
    { "String", 12 },
};

// Five less than rowPitch, which leaves a gap of 5 pixels between neighbouring parameter rows.
constexpr int driverRowHeight = 20;

void styleDriverCaption (juce::Label& label, const juce::String& text, juce::Justification justification, float height)
{
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (justification);
    label.setFont (juce::Font (height));
    label.setColour (juce::Label::textColourId, driverEditorText);
}
} // namespace

const char* const VLuaDriverEditor::duplicateNameQuestion =
    "Detected duplicated Lua Device name.\n\nDo you want to use the following suggested name instead.\n\n    - ";
const char* const VLuaDriverEditor::duplicateDescriptionQuestion =
    "Detected duplicated Lua Device description.\n\nDo you want to use the following suggested description instead.\n\n    - ";

//==============================================================================
VBaseObject* VcreateLuaDriverEditorObject (void* context)
{
    // A static_cast from void* is unchecked: the pointer must have been a VLuaDriverContainer*
    // when it became void*, not a pointer to one of its bases. Null stays null, and the editor
    // then shows its controls without driver data.
    return new VLuaDriverEditor (static_cast<VLuaDriverContainer*> (context));
}

// Creates the fixed controls first, because the calls at the end index into textFields and
// countBoxes without checking for null. Parameter rows are not made here but by
// VrefreshFromDriver.
VLuaDriverEditor::VLuaDriverEditor (VBaseContainer* shownContainer)
    : VBaseEditor (shownContainer)
{
    styleDriverCaption (titleLabel, VUtility::VgetCaptionText (driverCaptionTitle), juce::Justification::centred, 18.0f);
    addAndMakeVisible (titleLabel);

    for (auto caption : driverFixedCaptions)
        styleDriverCaption (*captionLabels.add (new juce::Label()), VUtility::VgetCaptionText (caption),
                      juce::Justification::centredRight, 15.0f);
    for (auto* label : captionLabels)
        addAndMakeVisible (label);

    // These three show values that cannot be edited, so they are labels that start empty and get
    // no listener.
    for (auto* label : { &driverIDLabel, &createDateLabel, &modifiedDateLabel })
    {
        styleDriverCaption (*label, {}, juce::Justification::centredLeft, 15.0f);
        addAndMakeVisible (label);
    }

    // Fields are told apart only by their position, which must equal the value of Field:
    // textFields[3] is deviceType.
    for (int i = 0; i < numFields; ++i)
    {
        auto* field = textFields.add (new juce::TextEditor());
        field->setMultiLine (false);
        field->setFont (juce::Font (15.0f));
        field->addListener (this);
        addAndMakeVisible (field);
    }

    for (int i = 0; i < numCounts; ++i)
    {
        styleDriverCaption (*countLabels.add (new juce::Label()), VUtility::VgetCaptionText (driverCountCaptions[i]),
                      juce::Justification::centredRight, 15.0f);
        addAndMakeVisible (countLabels.getLast());

        auto* box = countBoxes.add (new juce::ComboBox());
        // Both ends are included, so there are 32 items: count 0 has ID 1 and count 31 has ID 32.
        for (int count = 0; count <= largestCount; ++count)
            box->addItem (juce::String (count), count + 1);
        box->addListener (this);
        addAndMakeVisible (box);
    }

    styleDriverCaption (sectionLabel, VUtility::VgetCaptionText (driverCaptionSection), juce::Justification::centred, 18.0f);
    addAndMakeVisible (sectionLabel);
    for (auto caption : driverColumnHeadCaptions)
    {
        styleDriverCaption (*columnHeads.add (new juce::Label()), VUtility::VgetCaptionText (caption),
                      juce::Justification::centredLeft, 15.0f);
        addAndMakeVisible (columnHeads.getLast());
    }

    addParameterButton.setButtonText (VUtility::VgetCaptionText (driverCaptionAddParameter));
    addParameterButton.addListener (this);
    addAndMakeVisible (addParameterButton);

    VsetGridVisible (false);
    VsetBackgroundColour (driverEditorBackground);
    // rowCount is still 0 here, so this reaches the fixed controls only; rows created by the
    // refresh below get their state as they are made.
    VapplyEditableState();
    VrefreshFromDriver();
    // The refresh lays out only when the number of rows changed. A driver without parameters would
    // otherwise leave the controls without bounds until the next size change.
    resized();
}

VLuaDriverEditor::~VLuaDriverEditor()
{
    // Runs before the members are destroyed, so the row controls go while the rest of the editor
    // still exists.
    VdeleteParameterRows();
}

VLuaDriverContainer* VLuaDriverEditor::driver() const
{
    // Gives null both for a missing container and for one of another type. The lookup is made anew
    // on each call, so callers test the result instead of keeping it.
    return dynamic_cast<VLuaDriverContainer*> (VgetContainer());
}

// Centres the 600 pixel column in a wider page: a width of 800 gives (800 - 600) / 2 = 100. At 600
// or less the margin is a fixed 10. resized() and paint() both use it, which keeps the frames
// around the controls.
int VLuaDriverEditor::columnLeft() const noexcept
{
    const int width = getWidth();
    return width > columnWidth ? (width - columnWidth) / 2 : 10;
}

// Code 10 ("Numeric") gives item ID 11. A code missing from the table, such as 5, gives 0, which
// clears the selection of the box.
int VLuaDriverEditor::VgetDataTypeItemID (int dataType) noexcept
{
    for (const auto& type : driverDataTypes)
        if (type.code == dataType)
            return type.code + 1;
    return 0;
}

// The change is made without notification; otherwise showing a stored count would call
// comboBoxChanged and write it into the driver again.
void VLuaDriverEditor::selectCount (juce::ComboBox& box, int count)
{
    // A count the box does not offer (a hand-edited file) shows no selection.
    box.setSelectedId (count >= 0 && count <= largestCount ? count + 1 : 0, juce::dontSendNotification);
}

//==============================================================================
void VLuaDriverEditor::VrefreshFromDriver()
{
    // Updates existing row controls in place and creates only the missing ones. That matters
    // because a text editor's own callback leads here: the editor that raised it must not be
    // replaced while the callback is still running.
    auto* shown = driver();
    if (shown == nullptr)
        return;

    const auto& definition = shown->VgetDriverDefinition();
    driverIDLabel.setText (juce::String (shown->VgetDriverID()), juce::dontSendNotification);
    // Listed in the order of Field, since the loop below matches them by index; the fourth entry,
    // category 2, is what the deviceType field shows.
    const juce::String fieldTexts[numFields] = { shown->VgetDriverName(),         shown->VgetDriverDescription(),
                                                 shown->VgetDriverManufacturer(), shown->VgetDriverCategory2(),
                                                 shown->VgetDriverVersion(),      shown->VgetDriverAuthor() };
    for (int i = 0; i < numFields; ++i)
        textFields[i]->setText (fieldTexts[i], false);
    createDateLabel.setText (shown->VgetCreateDate(), juce::dontSendNotification);
    modifiedDateLabel.setText (shown->VgetModifiedDate(), juce::dontSendNotification);

    // Kept for the comparison at the end, because rowCount takes its new value before the rows are
    // built.
    const int oldRowCount = rowCount;
    rowCount = juce::jmax (0, shown->VgetNumParameters());

    selectCount (*countBoxes[(int) Count::inputs], shown->VgetNumInputs());
    selectCount (*countBoxes[(int) Count::outputs], shown->VgetNumOutputs());
    selectCount (*countBoxes[(int) Count::danteInputs], shown->VgetNumNetInputs());
    selectCount (*countBoxes[(int) Count::danteOutputs], shown->VgetNumNetOutputs());

    for (int i = 0; i < rowCount; ++i)
    {
        auto* parameter = definition.VgetParameter (i);
        if (parameter == nullptr)
            continue;

        bool created = false;
        // OwnedArray returns null for an index past its end, so this test also detects a row that
        // does not exist yet.
        if (rowNumbers[i] == nullptr)
        {
            auto* label = new juce::Label();
            styleDriverCaption (*label, juce::String (i + 1), juce::Justification::centredRight, 15.0f);
            rowNumbers.set (i, label);
            addAndMakeVisible (label);
        }
        if (rowNames[i] == nullptr)
        {
            auto* editor = new juce::TextEditor();
            editor->setFont (juce::Font (15.0f));
            editor->addListener (this);
            rowNames.set (i, editor);
            addAndMakeVisible (editor);
            created = true;
        }
        if (rowDefaults[i] == nullptr)
        {
            auto* editor = new juce::TextEditor();
            editor->setFont (juce::Font (15.0f));
            editor->addListener (this);
            rowDefaults.set (i, editor);
            addAndMakeVisible (editor);
            created = true;
        }
        if (rowTypes[i] == nullptr)
        {
            auto* box = new juce::ComboBox();
            for (const auto& type : driverDataTypes)
                box->addItem (type.text, type.code + 1);
            box->addListener (this);
            rowTypes.set (i, box);
            addAndMakeVisible (box);
            created = true;
        }
        if (rowDeletes[i] == nullptr)
        {
            auto* button = new juce::TextButton (VUtility::VgetCaptionText (driverCaptionDelete));
            button->setColour (juce::TextButton::buttonColourId, driverEditorButton);
            button->addListener (this);
            rowDeletes.set (i, button);
            addAndMakeVisible (button);
            created = true;
        }

        rowNames[i]->setText (parameter->VgetName(), false);
        rowDefaults[i]->setText (parameter->VgetDefaultValue(), false);
        rowTypes[i]->setSelectedId (VgetDataTypeItemID (parameter->VgetDataType()), juce::dontSendNotification);
        // Rows that already existed were brought up to date by VapplyEditableState when the mode
        // last changed; only new controls still have the default state.
        if (created)
            applyRowEditableState (i);
    }

    // Surplus controls are cut from the end, whichever parameter was removed. With three rows and
    // the second parameter deleted, rows 0 and 1 have just received the two remaining parameters,
    // and the controls at index 2 are deleted. The row numbers therefore stay 1, 2 without being
    // rewritten.
    for (auto* rows : { &rowNames, &rowDefaults })
        if (rows->size() > rowCount)
            rows->removeRange (rowCount, rows->size() - rowCount);
    if (rowNumbers.size() > rowCount)
        rowNumbers.removeRange (rowCount, rowNumbers.size() - rowCount);
    if (rowTypes.size() > rowCount)
        rowTypes.removeRange (rowCount, rowTypes.size() - rowCount);
    if (rowDeletes.size() > rowCount)
        rowDeletes.removeRange (rowCount, rowDeletes.size() - rowCount);

    // Row positions depend on the index alone, so new texts in the same number of rows need no
    // layout.
    if (rowCount != oldRowCount)
        resized();
}

void VLuaDriverEditor::VdeleteParameterRows()
{
    // Deletes the controls but leaves rowCount as it is, so code that walks the rows by rowCount
    // has to accept null controls, as resized() and applyRowEditableState do.
    rowNumbers.clear();
    rowNames.clear();
    rowDefaults.clear();
    rowTypes.clear();
    rowDeletes.clear();
}

//==============================================================================
void VLuaDriverEditor::VapplyTextEditorChange (juce::TextEditor* editor)
{
    if (busy || editor == nullptr)
        return;

    // A question box takes the keyboard focus away and so raises a second change
    // while the first is still being answered; the flag keeps that one out.
    busy = true;
    // Becomes null when the editor is deleted, which a plain this pointer could not reveal after
    // the question box returns.
    juce::Component::SafePointer<VLuaDriverEditor> self (this);

    if (auto* shown = driver())
    {
        const auto text = editor->getText();
        // Only a text that differs from the stored one goes through the duplicate check, so merely
        // leaving the field never raises a question.
        if (editor == textFields[(int) Field::name])
        {
            if (text != shown->VgetDriverName())
                applyUniqueText (text, false);
        }
        else if (editor == textFields[(int) Field::description])
        {
            if (text != shown->VgetDriverDescription())
                applyUniqueText (text, true);
        }
        else if (editor == textFields[(int) Field::manufacturer])
        {
            // The first category follows the manufacturer.
            shown->VsetDriverManufacturer (text);
            shown->VsetDriverCategory1 (text);
        }
        else if (editor == textFields[(int) Field::version])
            shown->VsetDriverVersion (text);
        else if (editor == textFields[(int) Field::deviceType])
            shown->VsetDriverCategory2 (text);
        else if (editor == textFields[(int) Field::author])
            shown->VsetDriverAuthor (text);
        else
            applyTextOfRow (editor);

        // The question box runs the message loop: the editor may be gone by now.
        if (self == nullptr)
            return;
        // Also needed after a refusal: nothing was stored then, and this replaces the typed text
        // with the previous name or description. It runs with busy still set, so focus changes it
        // causes cannot start another edit.
        VrefreshFromDriver();
    }
    busy = false;
}

// Stores the text directly when it is free, and otherwise only the suggested variant, after the
// user agrees. On "No" it returns with nothing stored and leaves it to the caller to show the old
// value again.
void VLuaDriverEditor::applyUniqueText (const juce::String& text, bool isDescription)
{
    auto& library = VDefinitionLibraryManager::VgetInstance().VgetLuaDriverLibrary();
    const bool used = isDescription ? library.VisDescriptionUsed (text) : library.VisNameUsed (text);
    juce::String accepted = text;
    if (used)
    {
        const auto suggestion = isDescription ? library.VmakeUniqueDescription (text) : library.VmakeUniqueName (text);
        juce::Component::SafePointer<VLuaDriverEditor> self (this);
        const bool take = VshowYesNoQuestionBox ((isDescription ? duplicateDescriptionQuestion : duplicateNameQuestion)
                                                 + suggestion);
        // The deleted case comes first and returns at once, because no member may be used after
        // it.
        if (self == nullptr || ! take)
            return;
        accepted = suggestion;
    }

    // Looked up only after the question, since the message loop has run in between and an earlier
    // pointer might be out of date.
    if (auto* shown = driver())
    {
        if (isDescription)
            shown->VsetDriverDescription (accepted);
        else
            shown->VsetDriverName (accepted);
    }
}

void VLuaDriverEditor::applyTextOfRow (juce::TextEditor* editor)
{
    // Not tested for null: the caller has already found a driver and must keep doing so before
    // calling this.
    auto* shown = driver();
    for (int i = 0; i < rowCount; ++i)
    {
        auto* parameter = shown->VgetParameter (i);
        if (parameter == nullptr)
            continue;
        if (editor == rowNames[i])
        {
            if (editor->getText() != parameter->VgetName())
            {
                parameter->VsetName (editor->getText());
                // The parameter is changed directly and not through a setter of the container, so
                // the driver has to be marked as modified here. The comparison above keeps an
                // unchanged text from marking it.
                shown->VsetModifiedFlag (true);
            }
            return;
        }
        if (editor == rowDefaults[i])
        {
            if (editor->getText() != parameter->VgetDefaultValue())
            {
                parameter->VsetDefaultValue (editor->getText());
                shown->VsetModifiedFlag (true);
            }
            return;
        }
    }
}

//==============================================================================
void VLuaDriverEditor::buttonClicked (juce::Button* button)
{
    auto* shown = driver();
    if (shown == nullptr || button == nullptr)
        return;

    bool changed = false;
    if (button == &addParameterButton)
    {
        int index = -1;
        // Only success matters here; the index is not read afterwards, as the refresh builds the
        // new row from the driver.
        changed = shown->VaddParameter (index) != nullptr;
    }
    else
    {
        for (int i = 0; i < rowDeletes.size(); ++i)
        {
            if (rowDeletes[i] != button)
                continue;
            // The position of the button in rowDeletes is also the parameter index, which holds
            // because the refresh after each change lines both up again.
            changed = shown->VremoveParameter (i);
            break;
        }
    }

    if (! changed)
        return;
    // The order counts: the refresh sets rowCount, from which VupdateEditorSize computes the
    // height. The repaint then draws or removes the text for an empty parameter list.
    VrefreshFromDriver();
    VupdateEditorSize();
    repaint();
}

void VLuaDriverEditor::comboBoxChanged (juce::ComboBox* box)
{
    auto* shown = driver();
    if (shown == nullptr || box == nullptr)
        return;

    for (int i = 0; i < numCounts; ++i)
    {
        if (box != countBoxes[i])
            continue;
        // Reverses the ID shift: choosing "8" gives ID 9 and count 8. No selection has ID 0 and
        // gives -1, which is ignored so that it never reaches the unsigned conversion below.
        const int count = box->getSelectedId() - 1;
        if (count < 0)
            return;
        const auto value = (juce::uint16) count;
        switch ((Count) i)
        {
            case Count::inputs:       shown->VsetNumInputs (value); break;
            case Count::outputs:      shown->VsetNumOutputs (value); break;
            case Count::danteInputs:  shown->VsetNumNetInputs (value); break;
            case Count::danteOutputs: shown->VsetNumNetOutputs (value); break;
        }
        return;
    }

    for (int i = 0; i < rowTypes.size(); ++i)
    {
        if (box != rowTypes[i])
            continue;
        auto* parameter = shown->VgetParameter (i);
        const int dataType = box->getSelectedId() - 1;
        // Skips an empty selection (-1) and a type that is already stored, so choosing the same
        // item again does not mark the driver as modified.
        if (parameter != nullptr && dataType >= 0 && dataType != parameter->VgetDataType())
        {
            parameter->VsetDataType (dataType);
            shown->VsetModifiedFlag (true);
        }
        return;
    }
}

//==============================================================================
void VLuaDriverEditor::VapplyEditableState()
{
    // The background is set along with the enabled state, so that a locked text field is also
    // recognisable by its grey colour.
    for (auto* field : textFields)
    {
        field->setEnabled (designMode);
        field->setColour (juce::TextEditor::backgroundColourId,
                          designMode ? driverEditorEnabledField : driverEditorDisabledField);
    }
    for (auto* box : countBoxes)
        box->setEnabled (designMode);
    addParameterButton.setEnabled (designMode);
    for (int i = 0; i < rowCount; ++i)
        applyRowEditableState (i);
}

void VLuaDriverEditor::applyRowEditableState (int row)
{
    // Each control is tested on its own, because a row index without a control yields null from
    // the arrays.
    for (auto* editor : { rowNames[row], rowDefaults[row] })
    {
        if (editor == nullptr)
            continue;
        editor->setEnabled (designMode);
        editor->setColour (juce::TextEditor::backgroundColourId,
                           designMode ? driverEditorEnabledField : driverEditorDisabledField);
    }
    if (auto* box = rowTypes[row])
        box->setEnabled (designMode);
    if (auto* button = rowDeletes[row])
        button->setEnabled (designMode);
}

void VLuaDriverEditor::VsetOnlineMode (int mode)
{
    // The base class handles the mode first. Only mode 0 counts as design mode; any other value
    // locks the inputs.
    VBaseEditor::VsetOnlineMode (mode);
    designMode = mode == 0;
    VapplyEditableState();
}

//==============================================================================
void VLuaDriverEditor::VsetAvailableSize (int width, int height)
{
    if (driver() == nullptr)
        return;
    // Takes a fixed margin off the offered space: 1000 x 900 becomes 980 x 840. The result may
    // fall below the minimum size, which VupdateEditorSize makes up for.
    availableSize = { width - 20, height - 60 };
    VupdateEditorSize();
}

void VLuaDriverEditor::VupdateEditorSize()
{
    auto* shown = driver();
    if (shown == nullptr)
        return;
    computedSize = { juce::jmax (availableSize.x, minimumWidth),
                     juce::jmax (availableSize.y, minimumHeight, heightBesideRows + rowPitch * rowCount) };
    // computedSize is stored before this call, so a layout triggered by the container's new size
    // already reads the new value.
    shown->VsetContainerSize (computedSize.x, computedSize.y);
    // The headings span the computed width: laid out again also where the page's
    // bounds, which follow the container, already had this size.
    resized();
}

//==============================================================================
void VLuaDriverEditor::resized()
{
    const int width = getWidth();
    const int left = columnLeft();
    const int valueLeft = left + 205;
    // Leaves 5 pixels between caption and value and 5 at the right edge of the column. For a width
    // of 800, left is 100, so values start at 305 and are 390 wide, ending at 695 inside a column
    // that ends at 700.
    const int valueWidth = width - 2 * left - 210;

    titleLabel.setBounds (10, 10, computedSize.x - 20, driverRowHeight);
    for (int i = 0; i < captionLabels.size(); ++i)
        captionLabels[i]->setBounds (left, driverFixedCaptionTops[i], 200, driverRowHeight);
    driverIDLabel.setBounds (valueLeft, driverFixedCaptionTops[0], valueWidth, driverRowHeight);
    // Shifted by one because the first caption line belongs to the driver ID.
    for (int i = 0; i < numFields; ++i)
        textFields[i]->setBounds (valueLeft, driverFixedCaptionTops[i + 1], valueWidth, driverRowHeight);
    createDateLabel.setBounds (valueLeft, driverFixedCaptionTops[7], valueWidth, driverRowHeight);
    modifiedDateLabel.setBounds (valueLeft, driverFixedCaptionTops[8], valueWidth, driverRowHeight);

    for (int i = 0; i < numCounts; ++i)
    {
        countLabels[i]->setBounds (left, driverCountTops[i], 200, driverRowHeight);
        countBoxes[i]->setBounds (valueLeft, driverCountTops[i], valueWidth, driverRowHeight);
    }

    sectionLabel.setBounds (10, 410, computedSize.x - 20, driverRowHeight);
    for (int i = 0; i < columnHeads.size(); ++i)
        columnHeads[i]->setBounds (left + driverColumnHeadOffsets[i], 435, 150, driverRowHeight);
    // Ends 20 pixels before the right edge of the column. At a width of 800 that is 680, the same
    // x at which the delete buttons below end.
    addParameterButton.setBounds (width - left - 90, 435, 70, driverRowHeight);

    for (int i = 0; i < rowCount; ++i)
    {
        // Row 0 starts at 460 and row 3 at 460 + 3 * 25 = 535.
        const int y = rowsTop + rowPitch * i;
        if (auto* label = rowNumbers[i])
            label->setBounds (left + 10, y, 30, driverRowHeight);
        if (auto* editor = rowNames[i])
            editor->setBounds (left + 50, y, 150, driverRowHeight);
        if (auto* editor = rowDefaults[i])
            editor->setBounds (left + 210, y, 150, driverRowHeight);
        if (auto* box = rowTypes[i])
            box->setBounds (left + 370, y, 150, driverRowHeight);
        if (auto* button = rowDeletes[i])
            button->setBounds (left + 530, y, 50, driverRowHeight);
    }
}

void VLuaDriverEditor::paint (juce::Graphics& g)
{
    // The base class paints first, so that the frames and texts drawn below end up on top.
    VBaseEditor::paint (g);

    const int left = columnLeft();
    const float frameWidth = (float) (getWidth() - 2 * left);
    g.setColour (driverEditorFrame);
    // Spans y 40 to 270 around the fixed lines, the last of which ends at 260. The second frame
    // spans 285 to 395 around the count boxes, which end at 385. Both are fixed numbers and must
    // follow any change to the caption tops.
    g.drawRoundedRectangle ((float) left, 40.0f, frameWidth, 230.0f, 5.0f, 2.0f);
    g.drawRoundedRectangle ((float) left, 285.0f, frameWidth, 110.0f, 5.0f, 2.0f);

    g.setColour (driverEditorRule);
    g.drawLine ((float) left, 430.0f, (float) (getWidth() - left), 430.0f, 2.0f);

    if (rowCount == 0)
    {
        g.setColour (driverEditorWarning);
        g.setFont (juce::Font (15.0f));
        // Uses the place of the first parameter row, which is free exactly when this text is
        // drawn.
        g.drawText (VUtility::VgetCaptionText (driverCaptionNoParameter), left, rowsTop, getWidth() - 2 * left, driverRowHeight,
                    juce::Justification::centred, false);
    }
}
