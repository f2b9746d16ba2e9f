/*
 * Shows the properties of the selected objects as rows of labels and editors, and writes an edit
 * back to those objects. The constructor makes the labels and reserves an editor slot per kind;
 * vobtainEditor makes the editor itself when something first asks for it. A setter goes through
 * vsetSelection and vfillTable, which collects the values in the table; VrebuildPropertyEditors
 * then loads the editors and VlayoutPropertyEditors places them. Loading comes before layout
 * because an action list's row height depends on its content. The layout leaves the group marks
 * and heights for paint, which repeats its arithmetic to draw the frames.
 */
#include "ui/panels/VObjectPropertyDisplay.h"

#include "core/VLog.h"
#include "core/VPictureFile.h"
#include "model/containers/VBaseContainer.h"
#include "model/containers/VUndoableContainer.h"
#include "model/object/VComponent.h"
#include "ui/panels/VPasswordInputTextBox.h"
#include "ui/views/core/VGUIComponent.h"
#include "ui/widgets/VBaseActionButton.h"
#include "ui/widgets/VBaseActionList.h"
#include "ui/widgets/VBaseComboBox.h"
#include "ui/widgets/VBaseInputTextBox.h"
#include "ui/widgets/VBasePercentageBar.h"
#include "ui/widgets/VBooleanCheckBox.h"
#include "ui/widgets/VColorComboBox.h"
#include "ui/widgets/VFileSelectionBox.h"
#include "ui/widgets/VNumberInputTextBox.h"

namespace
{
constexpr int propertyFirstRowTop = 20;
constexpr int propertyRowGap = 2;
// Must equal the 30 that paint adds after each group's height, or the frames drift away from their
// rows.
constexpr int propertyGroupGap = 30;
constexpr int propertyScrollBarRoom = 12;
constexpr int propertyActionRowHeight = 35;
// Added once per action list, not per row: a list of three rows is 3 * 35 + 18 = 123 high.
constexpr int propertyActionListExtra = 18;
constexpr double propertyWarningLevel = 0.9;
constexpr double propertyAlarmLevel = 0.999;

/** The password rows: their text boxes mask what they show. */
bool isPropertyPasswordKind (int kind)
{
    // These numbers are positions in the kind table, so moving rows there means changing them here
    // too.
    return kind == 69 || kind == 70 || kind == 173 || kind == 174;
}

// Guards the per-kind arrays: a negative kind cast to size_t would become a huge index.
bool isPropertyKind (int kind)
{
    return kind >= 0 && kind < VObjectPropertyKinds::numKinds;
}

// Makes a bare editor; vobtainEditor adds the list, the listener and the property ID. The kind
// matters for text editors alone, where it picks the masked box, so -1 gives a plain one. An
// unknown type gives null, which the caller must check.
std::unique_ptr<VPropertyInputBox> makePropertyEditor (int editorType, int kind)
{
    switch (editorType)
    {
        case VObjectPropertyKinds::textEditor:
            if (isPropertyPasswordKind (kind))
                return std::make_unique<VPasswordInputTextBox>();
            return std::make_unique<VStringInputTextBox>();
        case VObjectPropertyKinds::multiLineEditor:
        case VObjectPropertyKinds::largeTextEditor:       return std::make_unique<VMultilineInputTextBox>();
        case VObjectPropertyKinds::int32Editor:           return std::make_unique<VInt32InputTextBox>();
        case VObjectPropertyKinds::int64Editor:           return std::make_unique<VInt64InputTextBox>();
        case VObjectPropertyKinds::colourListEditor:      return std::make_unique<VColorComboBox>();
        case VObjectPropertyKinds::numberListEditor:      return std::make_unique<VNumberComboBox>();
        case VObjectPropertyKinds::textListEditor:        return std::make_unique<VStringComboBox>();
        case VObjectPropertyKinds::yesNoListEditor:       return std::make_unique<VBooleanComboBox>();
        case VObjectPropertyKinds::checkBoxEditor:        return std::make_unique<VBooleanCheckBox>();
        case VObjectPropertyKinds::dateEditor:            return std::make_unique<VDateSelectorBox>();
        case VObjectPropertyKinds::timeEditor:            return std::make_unique<VTimeSelectorBox>();
        case VObjectPropertyKinds::fileEditor:            return std::make_unique<VFileSelectionBox>();
        case VObjectPropertyKinds::buttonEditor:          return std::make_unique<VBaseActionButton>();
        case VObjectPropertyKinds::actionListEditor:      return std::make_unique<VBaseActionList>();
        case VObjectPropertyKinds::percentageBarEditor:   return std::make_unique<VBasePercentageBar>();
        default:                    return nullptr;
    }
}
} // namespace

//==============================================================================
VObjectPropertyDisplay::VObjectPropertyDisplay()
{
    const auto& texts = VObjectPropertyTexts::VgetShared();

    // Labels are made for all kinds, including those that get no editor below, so that a kind is
    // also its index in rowLabels. addChildComponent leaves them hidden until the layout shows
    // them.
    for (int k = 0; k < VObjectPropertyKinds::numKinds; ++k)
    {
        auto label = std::make_unique<juce::Label>();
        label->setFont (juce::Font (12.0f));
        label->setJustificationType (juce::Justification::centredRight);
        label->setColour (juce::Label::textColourId, juce::Colour (labelTextColour));
        label->setText (texts.VgetKindCaption (k), juce::dontSendNotification);
        if (const auto& tooltip = texts.VgetKindTooltip (k); tooltip.isNotEmpty())
            label->setTooltip (tooltip);
        addChildComponent (*label);
        rowLabels.push_back (std::move (label));
    }

    vclearMarks();

    // One editor per kind, in kind order, each pool filled up to its size afterwards:
    // the editor types that no kind uses keep one editor that never shows. The slots
    // are placed here and the editors made when first asked for: most rows never show
    // in a run, and each text field costs a round trip to the display server.
    std::array<int, VObjectPropertyKinds::numEditorTypes> placed {};
    // A kind's slot is the number of earlier kinds placed with the same editor type. Kinds 0, 3
    // and 4 share type 2 and get slots 0, 1 and 2 of its pool, while kinds 1 and 2 get slots 0 and
    // 1 of pool 0.
    for (int k = 0; k < VObjectPropertyKinds::numKinds; ++k)
    {
        const auto& kind = VObjectPropertyKinds::VgetKind (k);
        editorIndex[(size_t) k] = -1;
        rowY[(size_t) k] = -1;
        rowHeight[(size_t) k] = 0;

        const bool known = kind.editorType >= 0 && kind.editorType < VObjectPropertyKinds::numEditorTypes;
        // A kind with an unknown type or a full pool keeps editorIndex -1 and joins no group. The
        // layout then skips it, and VgetPropertyEditor returns null for it.
        if (! known || placed[(size_t) kind.editorType] >= VObjectPropertyKinds::VgetPoolSize (kind.editorType))
        {
            VUtility::VlogMessage (1, "VObjectPropertyDisplay::VObjectPropertyDisplay: Unknown property editor");
            continue;
        }

        // Kinds are added in ascending order, which is also the order of the rows inside a group's
        // frame, top to bottom.
        groupKinds[(size_t) kind.group].push_back (k);
        editorIndex[(size_t) k] = placed[(size_t) kind.editorType]++;
        rowHeight[(size_t) k] = VObjectPropertyKinds::VgetRowHeight (kind.editorType);
    }

    // The slots start as null pointers. The pools keep this size from here on, so slot numbers and
    // references to slots stay valid.
    for (int type = 0; type < VObjectPropertyKinds::numEditorTypes; ++type)
        editorPools[(size_t) type].resize ((size_t) VObjectPropertyKinds::VgetPoolSize (type));
}

// Returns the slot's editor, making it on the first call. Setup happens in that call alone, so the
// first caller must already pass the kind that owns the slot; a later call with another kind
// changes nothing.
VPropertyInputBox* VObjectPropertyDisplay::vobtainEditor (int type, int slot, int k)
{
    auto& made = editorPools[(size_t) type][(size_t) slot];
    if (made != nullptr)
        return made.get();

    auto editor = makePropertyEditor (type, k);
    if (editor == nullptr)
        return nullptr;
    // An editor for a slot without a kind is kept in the pool but gets no listener, no property ID
    // and no parent, so it can't show up or report an edit through this display.
    if (k >= 0)
    {
        const auto& kind = VObjectPropertyKinds::VgetKind (k);
        const auto& texts = VObjectPropertyTexts::VgetShared();
        if (kind.editorType == VObjectPropertyKinds::numberListEditor || kind.editorType == VObjectPropertyKinds::textListEditor)
        {
            // Fixed lists are loaded once, here. Kinds whose choices come from the objects are
            // filled in VshowPropertyEditor each time they are shown.
            if (kind.list > 0)
            {
                // Texts and values run in parallel and need not match: in list 13 the text "None"
                // has value 1 and "1" has value 2.
                const auto& list = texts.VgetFixedList (kind.list);
                static_cast<VBaseComboBox*> (editor.get())->VsetItemList (list.texts, list.values);
            }
        }
        else if (kind.editorType == VObjectPropertyKinds::actionListEditor)
            static_cast<VBaseActionList*> (editor.get())->VsetKeepOneRow();
        else if (kind.editorType == VObjectPropertyKinds::percentageBarEditor)
            static_cast<VBasePercentageBar*> (editor.get())->VsetThresholds (propertyWarningLevel, propertyAlarmLevel);

        // The ID set here is what lets VpropertyInputBoxValueChanged tell which kind was edited,
        // since one listener serves all the editors.
        editor->VaddListener (this);
        editor->VsetPropertyID (k);
        addChildComponent (editor->VgetComponent());
        editor->VsetVisible (false);
    }
    made = std::move (editor);
    return made.get();
}

// Detaches the labels and editors before the members that own them are destroyed; a
// juce::Component does not delete its children.
VObjectPropertyDisplay::~VObjectPropertyDisplay()
{
    removeAllChildren();
}

//==============================================================================
void VObjectPropertyDisplay::VsetPanelSize (int newWidth, int newVisibleHeight)
{
    // A resize moves the rows but does not ask the objects again: the table, the marks and the
    // editors' values stay as they are.
    visibleHeight = newVisibleHeight;
    width = juce::jmax (minimumWidth, newWidth);
    VlayoutPropertyEditors();
}

// The caller's array is copied, so it need not outlive the call; the views it points to must.
void VObjectPropertyDisplay::VsetPropertyComponents (VUndoableContainer* undo, const juce::Array<VGUIComponent*>* views,
                                                     bool isEditable, bool isSuperUser)
{
    vsetSelection (undo, views, SelectionKind::components, isEditable, isSuperUser);
    vfillTable();
}

// Differs from the components setter in the list it fills, which later decides where an edit goes.
void VObjectPropertyDisplay::VsetPropertyLinks (VUndoableContainer* undo, const juce::Array<VGUIComponent*>* views,
                                                bool isEditable, bool isSuperUser)
{
    vsetSelection (undo, views, SelectionKind::links, isEditable, isSuperUser);
    vfillTable();
}

// The list filled here also changes what undo records: the owner of each point instead of the
// point itself.
void VObjectPropertyDisplay::VsetPropertyIOPoints (VUndoableContainer* undo, const juce::Array<VGUIComponent*>* views,
                                                   bool isEditable, bool isSuperUser)
{
    vsetSelection (undo, views, SelectionKind::ioPoints, isEditable, isSuperUser);
    vfillTable();
}

void VObjectPropertyDisplay::VsetPropertyContainer (VUndoableContainer* undo, VBaseContainer* shownContainer,
                                                    bool isEditable, bool isSuperUser)
{
    vsetSelection (undo, nullptr, SelectionKind::components, isEditable, isSuperUser);
    // Has to follow vsetSelection, which resets container to null. With null views all three lists
    // are empty, so an edit falls through to the container.
    container = dynamic_cast<VComponent*> (shownContainer);
    vfillTable();
}

// Empties all three lists and then fills at most one, so the display has a single source at a
// time. The rest of the code relies on this when it picks the first list that is not empty.
void VObjectPropertyDisplay::vsetSelection (VUndoableContainer* undo, const juce::Array<VGUIComponent*>* views,
                                            SelectionKind kind, bool isEditable, bool isSuperUser)
{
    undoContainer = undo;
    selectedComponents.clearQuick();
    selectedLinks.clearQuick();
    selectedIOPoints.clearQuick();
    if (views != nullptr)
    {
        auto& target = kind == SelectionKind::components ? selectedComponents
                     : kind == SelectionKind::links      ? selectedLinks
                                                         : selectedIOPoints;
        target.addArray (*views);
        // Null entries are dropped here because the fill and edit loops call each view without a
        // check.
        target.removeAllInstancesOf (nullptr);
    }
    container = nullptr;
    editable = isEditable;
    superUser = isSuperUser;
}

void VObjectPropertyDisplay::vclearMarks()
{
    // Clears the marks but not the row positions or heights, which the next layout brings up to
    // date.
    groupPresent.fill (false);
    kindShown.fill (false);
}

void VObjectPropertyDisplay::vfillTable()
{
    // Elements add to the table one after another, so it must start empty; entries of the previous
    // selection would otherwise stay present. The marks are cleared with it because the rebuild
    // does not reset the group marks.
    table.VclearAll();
    vclearMarks();

    for (auto* list : { &selectedComponents, &selectedLinks, &selectedIOPoints })
        for (auto* view : *list)
            view->VfillObjectProperties (table, editable, superUser);
    if (container != nullptr)
        container->VfillObjectProperties (table, editable, superUser);

    VrebuildPropertyEditors();
}

//==============================================================================
void VObjectPropertyDisplay::VrebuildPropertyEditors()
{
    // The group marks are set here but not taken back, so a caller that has changed the table must
    // run vclearMarks first. Otherwise a group that lost its last row would keep its frame.
    for (int k = 0; k < VObjectPropertyKinds::numKinds; ++k)
    {
        const auto& entry = table.VgetEntry (k);
        if (entry.VisPresent())
        {
            kindShown[(size_t) k] = true;
            groupPresent[(size_t) VObjectPropertyKinds::VgetKind (k).group] = true;
            VshowPropertyEditor (k, entry);
        }
        else
        {
            kindShown[(size_t) k] = false;
        }
    }

    VlayoutPropertyEditors();
    // Needed even after the layout: the groups can change while the bounds stay the same, and
    // setBounds alone would then not redraw the frames and titles.
    repaint();
}

// Loads one editor without placing it. For an action list it also updates rowHeight, so a layout
// has to follow.
void VObjectPropertyDisplay::VshowPropertyEditor (int kind, const VObjectPropertyEntry& entry)
{
    auto* box = VgetPropertyEditor (kind);
    if (box == nullptr)
    {
        VUtility::VlogMessage (1, "VObjectPropertyDisplay::VObjectPropertyDisplay: Unknown property type");
        return;
    }

    const auto& info = VObjectPropertyKinds::VgetKind (kind);
    const bool several = entry.VisMultiple();
    // A row accepts edits if it is not read-only and its kind allows several objects or just one
    // is shown. With two objects selected, kind 1 stays editable, while kind 19 is disabled
    // because its severalObjects flag is false.
    const bool enabled = ! entry.VisReadOnly() && (! several || info.severalObjects);
    box->VsetEnabled (enabled);
    box->VsetMultipleValues (several, entry.VisEqual());
    // Asked after VsetMultipleValues, which gives the box the facts this answer depends on.
    const bool mixed = box->VhasMixedValues();

    const auto& value = entry.VgetValue();
    switch (info.editorType)
    {
        case VObjectPropertyKinds::textEditor:
        case VObjectPropertyKinds::multiLineEditor:
        case VObjectPropertyKinds::largeTextEditor:
        case VObjectPropertyKinds::dateEditor:
        case VObjectPropertyKinds::timeEditor:
            // static_cast checks nothing, so whatever makePropertyEditor creates for these five
            // types must derive from VStringInputTextBox.
            static_cast<VStringInputTextBox*> (box)->VsetValue (value.toString());
            break;

        case VObjectPropertyKinds::int32Editor:
            static_cast<VInt32InputTextBox*> (box)->VsetValue ((int) value);
            break;

        case VObjectPropertyKinds::int64Editor:
            static_cast<VInt64InputTextBox*> (box)->VsetValue ((juce::int64) value);
            break;

        case VObjectPropertyKinds::colourListEditor:
            static_cast<VColorComboBox*> (box)->VsetValue (value.toString());
            break;

        case VObjectPropertyKinds::numberListEditor:
        case VObjectPropertyKinds::textListEditor:
        {
            auto* combo = static_cast<VBaseComboBox*> (box);
            // The choices can differ between selections, so they are replaced on every show, and
            // before the value is set so that it has an item to match.
            if (info.list == VObjectPropertyKinds::choiceList)
            {
                juce::Array<int> ids;
                for (auto id : entry.VgetChoiceValues())
                    ids.add ((int) id);
                combo->VsetItemList (entry.VgetChoiceTexts(), ids);
            }
            // Number lists are set by item value, text lists by the text itself.
            if (info.editorType == VObjectPropertyKinds::numberListEditor)
                static_cast<VNumberComboBox*> (box)->VsetValue ((int) value);
            else
                static_cast<VStringComboBox*> (box)->VsetText (value.toString());
            break;
        }

        case VObjectPropertyKinds::yesNoListEditor:
            static_cast<VBooleanComboBox*> (box)->VsetValue ((bool) value);
            break;

        case VObjectPropertyKinds::checkBoxEditor:
            static_cast<VBooleanCheckBox*> (box)->VsetValue ((bool) value);
            // Comes after VsetValue so that the mixed look is the last thing applied; the button
            // and the percentage bar below keep the same order.
            if (mixed)
                box->VshowMixedValues();
            break;

        case VObjectPropertyKinds::fileEditor:
            static_cast<VFileSelectionBox*> (box)->VsetValue (value.toString());
            break;

        case VObjectPropertyKinds::buttonEditor:
            static_cast<VBaseActionButton*> (box)->VsetText (value.toString());
            if (mixed)
                box->VshowMixedValues();
            break;

        case VObjectPropertyKinds::actionListEditor:
        {
            auto* list = static_cast<VBaseActionList*> (box);
            if (mixed)
                list->VshowMixedValues();
            else
                list->VsetRows (value.getArray());
            // New rows come with usable buttons: a disabled row keeps them disabled.
            if (! enabled)
                list->VsetEnabled (false);
            // Replaces the height that the constructor took from the type table. Two rows give 35
            // * 2 + 18 = 88. A mixed list is sized by whatever row count it reports.
            rowHeight[(size_t) kind] = propertyActionRowHeight * list->VgetRowCount() + propertyActionListExtra;
            break;
        }

        case VObjectPropertyKinds::percentageBarEditor:
            static_cast<VBasePercentageBar*> (box)->VsetValue ((double) value);
            if (mixed)
                box->VshowMixedValues();
            break;

        default:
            VUtility::VlogMessage (1, "VObjectPropertyDisplay::VObjectPropertyDisplay: Unknown property type");
            break;
    }
}

void VObjectPropertyDisplay::VlayoutPropertyEditors()
{
    const int W = juce::jmax (minimumWidth, width);
    // A third of the width goes to the label, kept between 40 and 100. A width of 200 gives (200 -
    // 12) / 3 = 62.
    const int labelPart = juce::jlimit (40, 100, (W - 12) / 3);
    int top = propertyFirstRowTop;

    for (int g = 0; g < VObjectPropertyKinds::numGroups; ++g)
    {
        groupHeight[(size_t) g] = 0;
        const auto& kinds = groupKinds[(size_t) g];

        for (size_t i = 0; i < kinds.size(); ++i)
        {
            const int k = kinds[i];
            auto& label = *rowLabels[(size_t) k];

            // groupKinds holds just the kinds that were given a slot, so editorIndex is a valid
            // index in this branch.
            if (! groupPresent[(size_t) g] || ! kindShown[(size_t) k])
            {
                rowY[(size_t) k] = -1;
                // An editor not made yet was never shown.
                const auto type = VObjectPropertyKinds::VgetKind (k).editorType;
                // Reads the pool directly instead of calling VgetPropertyEditor, which would make
                // an editor merely to hide it.
                if (auto& made = editorPools[(size_t) type][(size_t) editorIndex[(size_t) k]]; made != nullptr)
                    made->VsetVisible (false);
                label.setVisible (false);
                continue;
            }

            auto* editor = VgetPropertyEditor (k);
            if (editor == nullptr)
                continue;

            // Both branches end at x = W - 22. With W = 200 and labelPart = 62, the label covers 5
            // to 87 and a normal editor 87 to 178, while an action list has no room kept for its
            // label and covers 10 to 178.
            const int height = rowHeight[(size_t) k];
            if (VObjectPropertyKinds::VgetKind (k).editorType == VObjectPropertyKinds::actionListEditor)
                editor->VsetBounds (10, top, W - 32, height);
            else
                editor->VsetBounds (labelPart + 25, top, W - 12 - labelPart - 35, height);
            editor->VsetVisible (true);
            label.setBounds (5, top, labelPart + 20, labelHeight);
            label.setVisible (true);
            rowY[(size_t) k] = top;

            // top and groupHeight grow by the same amount, which is what lets paint find the
            // frames from the group heights alone.
            top += height + propertyRowGap;
            groupHeight[(size_t) g] += height + propertyRowGap;
        }

        if (groupPresent[(size_t) g])
            top += propertyGroupGap;
    }

    // One group with one row of 18 has a height of 20, so top ends at 20 + 20 + 30 = 70 and the
    // display is 48 high, just below the frame that paint ends at 47. With no group, top stays 20,
    // the result is -2, and the height becomes 0.
    int height = top - 22;
    if (height < 20)
        height = 0;
    // The rows are not laid out again for the narrower width: they end at W - 22, which still fits
    // inside W - 12.
    setBounds (0, 0, height > visibleHeight ? W - propertyScrollBarRoom : W, height);
}

//==============================================================================
void VObjectPropertyDisplay::VpropertyInputBoxValueChanged (int kind, const juce::var& value)
{
    // The kind is used as a table index further down, so a box with a foreign ID is ignored here.
    if (! isPropertyKind (kind))
        return;

    // The selection as it is now: an object's update may open a dialog that runs the
    // message loop, and a selection change there must not pull the list from under us.
    const juce::Array<VGUIComponent*>* source = ! selectedComponents.isEmpty() ? &selectedComponents
                                              : ! selectedLinks.isEmpty()      ? &selectedLinks
                                              : ! selectedIOPoints.isEmpty()   ? &selectedIOPoints
                                                                               : nullptr;
    if (source == nullptr && container == nullptr)
        return;

    // Compares addresses, not contents, so it must be worked out from source and not from the copy
    // made next.
    const bool ioPoints = source == &selectedIOPoints;
    const auto elements = source != nullptr ? *source : juce::Array<VGUIComponent*>();
    // Kept in locals, like undo below, so that the group is closed on the container that opened it
    // even if a setter runs in the meantime.
    auto* const shownContainer = container;
    // An edit of the container itself is not undone: only the elements are recorded.
    auto* const undo = source != nullptr ? undoContainer : nullptr;

    if (undo != nullptr)
        undo->VbeginUndoGroup();

    // The table is rebuilt during the edit, since one change can alter which other properties an
    // object reports, and with what values.
    table.VclearAll();
    vclearMarks();

    bool taken = false;
    for (auto* view : elements)
    {
        if (undo != nullptr)
        {
            VComponent* recorded = view->VgetModelObject();
            // An IO point's change is recorded on the object that owns it. If the parent is no
            // VComponent there is no undo entry, but the point is still updated. Two points of one
            // object push that object twice within the group.
            if (ioPoints && recorded != nullptr)
                recorded = dynamic_cast<VComponent*> (recorded->VgetParent());
            // The model is handed over before VupdateObjectProperty changes it; the other way
            // round, the entry would be made from the edited state.
            if (recorded != nullptr)
                undo->VpushUndoBuffer (VUndoableContainer::undoModified, recorded);
        }
        // The call stands to the left of || on purpose: with taken first, the elements after the
        // first success would be skipped.
        taken = view->VupdateObjectProperty (kind, value) || taken;
        view->VfillObjectProperties (table, editable, superUser);
    }

    // Reached with a container alone, because the earlier return has ruled out that both are null.
    if (source == nullptr)
    {
        taken = shownContainer->VupdateObjectProperty (kind, value) || taken;
        shownContainer->VfillObjectProperties (table, editable, superUser);
    }

    if (undo != nullptr)
        undo->VendUndoGroup();

    VrebuildPropertyEditors();

    // A picture the objects took by its name is loaded when it is shown, which keeps
    // the previous picture when the new one cannot be read: the user is told why now,
    // once for the whole selection. A row that refuses a picture has said why itself.
    // The box runs the message loop, so nothing of the display is used after it.
    if (taken && VObjectPropertyKinds::VgetKind (kind).editorType == VObjectPropertyKinds::fileEditor)
        VUtility::VwarnIfPictureUnreadable (value.toString());
}

void VObjectPropertyDisplay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));

    const auto& texts = VObjectPropertyTexts::VgetShared();
    const int w = getWidth();
    // Frames start 17 above the first row of their group, which the layout puts at 20. Both move
    // on by the group's height plus 30, so the distance stays 17 for later groups.
    int y = 3;
    g.setFont (juce::Font (11.0f));
    for (int group = 0; group < VObjectPropertyKinds::numGroups; ++group)
    {
        // Absent groups take no space, just as in the layout.
        if (! groupPresent[(size_t) group])
            continue;

        const int h = groupHeight[(size_t) group];
        g.setColour (juce::Colour (groupOutlineColour));
        // The extra 24 covers the title strip above the rows and a small margin below them. For a
        // group height of 20 the frame runs from 3 to 47.
        g.drawRoundedRectangle (5.0f, (float) y, (float) (w - 10), (float) (h + 24), 5.0f, 2.0f);
        g.setColour (juce::Colour (groupTitleColour));
        g.drawText (texts.VgetGroupCaption (group), 10, y + 3, w - 20, 15, juce::Justification::centredLeft, true);
        y += h + 30;
    }
}

//==============================================================================
VPropertyInputBox* VObjectPropertyDisplay::VgetPropertyEditor (int kind) const
{
    // Also returns null for a kind inside the range that got no slot in the constructor.
    if (! isPropertyKind (kind) || editorIndex[(size_t) kind] < 0)
        return nullptr;
    // Made on first use: the display's look does not change by it.
    return const_cast<VObjectPropertyDisplay*> (this)->vobtainEditor (VObjectPropertyKinds::VgetKind (kind).editorType,
                                                                      editorIndex[(size_t) kind], kind);
}

juce::Label* VObjectPropertyDisplay::VgetPropertyLabel (int kind) const
{
    return isPropertyKind (kind) ? rowLabels[(size_t) kind].get() : nullptr;
}

bool VObjectPropertyDisplay::VisKindShown (int kind) const
{
    return isPropertyKind (kind) && kindShown[(size_t) kind];
}

bool VObjectPropertyDisplay::VisGroupPresent (int group) const
{
    return group >= 0 && group < VObjectPropertyKinds::numGroups && groupPresent[(size_t) group];
}

int VObjectPropertyDisplay::VgetRowY (int kind) const
{
    return isPropertyKind (kind) ? rowY[(size_t) kind] : -1;
}

// The height can be non-zero for a hidden row: it is the type's default, or for an action list the
// height from when it was last loaded. VgetRowY or VisKindShown tells whether the row is visible.
int VObjectPropertyDisplay::VgetRowHeight (int kind) const
{
    return isPropertyKind (kind) ? rowHeight[(size_t) kind] : 0;
}

// Sums the shown rows with their gaps, without title or frame: two rows of 18 give 2 * (18 + 2) =
// 40. An absent group gives 0.
int VObjectPropertyDisplay::VgetGroupHeight (int group) const
{
    return group >= 0 && group < VObjectPropertyKinds::numGroups ? groupHeight[(size_t) group] : 0;
}

// Makes every missing editor of the type, so calling this gives up the saving of making them on
// demand. A type outside the range gives an empty list.
std::vector<VPropertyInputBox*> VObjectPropertyDisplay::VgetEditorPool (int editorType) const
{
    std::vector<VPropertyInputBox*> pool;
    if (editorType >= 0 && editorType < VObjectPropertyKinds::numEditorTypes)
    {
        // A slot no kind uses gets the plain editor it always had; the others their kind's.
        std::vector<int> kindOfSlot (editorPools[(size_t) editorType].size(), -1);
        // Turns editorIndex around, from kind to slot into slot to kind, because vobtainEditor
        // needs the owning kind when it makes an editor.
        for (int k = 0; k < VObjectPropertyKinds::numKinds; ++k)
            if (editorIndex[(size_t) k] >= 0 && VObjectPropertyKinds::VgetKind (k).editorType == editorType)
                kindOfSlot[(size_t) editorIndex[(size_t) k]] = k;
        auto* self = const_cast<VObjectPropertyDisplay*> (this);
        for (size_t slot = 0; slot < kindOfSlot.size(); ++slot)
            pool.push_back (self->vobtainEditor (editorType, (int) slot, kindOfSlot[slot]));
    }
    return pool;
}
