#pragma once

#include <juce_core/juce_core.h>

/**
    The 212 property kinds that the object property table, every object's
    `VfillObjectProperties` / `VupdateObjectProperty` and the property display share,
    and the 43 groups that hold them: constant data, the same for every display.

    Per kind: the caption number of its row (with a literal suffix for the numbered
    rows such as "Card Slot " + "1"), its group, its editor type, its option list (a
    fixed list L1 to L19, the objects' own choices, or none), whether it may be edited
    while several objects report it, and the tooltip number of its row caption.

    The texts (`VObjectPropertyTexts`) are looked up once, in the language current
    when the first property display is made, and kept for the run. Message thread
    only.
*/
namespace VObjectPropertyKinds
{
    constexpr int numKinds = 212;
    constexpr int numGroups = 43;
    constexpr int numEditorTypes = 16;
    constexpr int numFixedLists = 19;

    /** Editor types (the classes are the property input boxes). */
    enum EditorType
    {
        textEditor = 0,         // VStringInputTextBox
        multiLineEditor,        // VMultilineInputTextBox, 36 high
        int32Editor,            // VInt32InputTextBox
        int64Editor,            // VInt64InputTextBox (no kind)
        colourListEditor,       // VColorComboBox, 20 high
        numberListEditor,       // VNumberComboBox: reports the item's value
        textListEditor,         // VStringComboBox: reports the item's text
        yesNoListEditor,        // VBooleanComboBox
        checkBoxEditor,         // VBooleanCheckBox
        dateEditor,             // VDateSelectorBox (no kind)
        timeEditor,             // VTimeSelectorBox (no kind)
        fileEditor,             // VFileSelectionBox, 36 high: a picture file
        buttonEditor,           // VBaseActionButton
        actionListEditor,       // VBaseActionList, 136 high until shown
        percentageBarEditor,    // VBasePercentageBar
        largeTextEditor         // VMultilineInputTextBox, 500 high
    };

    /** `Kind::list` values besides the fixed lists 1 to 19. */
    constexpr int noList = 0;
    constexpr int choiceList = -1;

    /** `Kind::tooltip` values besides tooltip numbers. */
    constexpr int noTooltip = -1;
    constexpr int resourceTooltip = -2;

    struct Kind
    {
        int caption;            // caption number
        const char* suffix;     // literal text after the caption, or null
        int group;              // 0..42
        int editorType;         // EditorType
        int list;               // 1..19 a fixed list, choiceList, or noList
        bool severalObjects;    // may be edited while several objects report it
        int tooltip;            // tooltip number, noTooltip or resourceTooltip
    };

    struct Group
    {
        int caption;            // caption number, or -1 for a literal title
        const char* text;       // the suffix after the caption, or the literal title
    };

    /** The kind 0..211 (a kind outside clamps to 0, asserted in debug builds). */
    const Kind& VgetKind (int kind);
    /** The group 0..42 (clamped like `VgetKind`). */
    const Group& VgetGroup (int group);

    /** How many editors of a type a display holds (one per kind of that type; one for
        the types no kind uses); 0 outside 0..15. */
    int VgetPoolSize (int editorType);
    /** The row height of an editor type; 0 outside 0..15. */
    int VgetRowHeight (int editorType);
}

//==============================================================================
/**
    The texts of the kind and group tables in one language: the row captions (with
    their suffixes), the row tooltips (empty for none; the resource rows take the
    resource texts, for a DSP core followed by "1." or "2."), the group titles and
    the fixed option lists with their values.

    `VgetShared` builds one copy on its first call, in the current language, and
    keeps it: the property display calls it from its constructor.
*/
class VObjectPropertyTexts
{
public:
    struct OptionList
    {
        juce::StringArray texts;
        juce::Array<int> values;
    };

    /** Builds the texts in the current language. */
    VObjectPropertyTexts();

    /** The copy shared by every display, built on the first call. */
    static const VObjectPropertyTexts& VgetShared();

    const juce::String& VgetKindCaption (int kind) const;
    const juce::String& VgetKindTooltip (int kind) const;
    const juce::String& VgetGroupCaption (int group) const;
    /** The fixed list 1..19; an empty list for any other number. */
    const OptionList& VgetFixedList (int list) const;

private:
    juce::StringArray kindCaptions, kindTooltips, groupCaptions;
    std::vector<OptionList> fixedLists;   // index 0 is the empty list

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VObjectPropertyTexts)
};
