// The object property display: the kind tables, the rows it shows for one or several
// objects, its layout and group boxes, and edits going back to the objects as one
// undo step.
#include "support/VScriptedPromptService.h"
#include "support/VTestFiles.h"
#include "ui/editors/VEditorTestSupport.h"
#include "ui/widgets/VInputBoxTestSupport.h"

#include "core/VSystemSettings.h"
#include "texts/VTextTables.h"

#include "model/connectivity/VModuleConnectivityComponent.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/definitions/VObjectDefinition.h"
#include "ui/panels/VObjectPropertyDisplay.h"
#include "ui/panels/VPasswordInputTextBox.h"
#include "ui/views/core/VGUISizableComponent.h"
#include "ui/widgets/VBaseActionList.h"
#include "ui/widgets/VBaseComboBox.h"
#include "ui/widgets/VColorComboBox.h"
#include "ui/widgets/VFileSelectionBox.h"
#include "ui/widgets/VNumberInputTextBox.h"

#include <map>
#include <set>
#include <unistd.h>

namespace
{
using namespace VObjectPropertyKinds;
using Views = juce::Array<VGUIComponent*>;

/** A component that reports the kinds it is given and records every update. */
class PropertyTestModel : public VNamedComponent
{
public:
    // Property kinds this model reports, with their present values. A test fills it before showing
    // the model, and a kind left out gives no row.
    std::map<int, juce::var> values;
    // Choice texts paired by position with their values: { "On", "Off" } with { 1, 2 } makes "Off"
    // the value 2. An entry counts only when the same kind is also in values, because the fill
    // walks values and looks the choices up from there.
    std::map<int, std::pair<juce::StringArray, juce::Array<int32_t>>> choices;
    // Updates in order of arrival, including refused ones, so a test can tell an edit that never
    // arrived from one that was turned down.
    std::vector<std::pair<int, juce::var>> updates;
    /** When set, an update also sets this component's width (an IO point changing its module). */
    VSizableComponent* resizedOwner = nullptr;
    /** When set, an update is recorded but refused, as a row that says why itself. */
    bool refuses = false;

    // Runs once per shown object against a shared table, which is how the table learns whether
    // several objects agree on a value and which choices they have in common. The two flags are
    // ignored, so the model reports the same kinds however it is shown.
    bool VfillObjectProperties (VObjectPropertyTable& table, bool, bool) override
    {
        for (const auto& [kind, value] : values)
        {
            table.VsetPropertyValue (kind, false, value);
            if (auto it = choices.find (kind); it != choices.end())
                table.VmergeChoices (kind, it->second.first, it->second.second);
        }
        return true;
    }

    // The result says whether the object took the value. A refusal leaves values as it was, so a
    // later fill reports the old value again.
    bool VupdateObjectProperty (int kind, const juce::var& value) override
    {
        updates.emplace_back (kind, value);
        if (refuses)
            return false;
        // Stored before the owner is resized, so a refill after the edit reads the new value back.
        values[kind] = value;
        // Only the width follows the value; the height is read from the present bounds and passed
        // back unchanged.
        if (resizedOwner != nullptr)
            resizedOwner->VsetSize ((int) value, resizedOwner->VgetBounds().getHeight());
        return true;
    }
};

// Fixture that gives each test a fresh display, 200 wide and high enough that no scroll bar room
// is taken from the rows. Models are wrapped by viewOf and handed over as an array of views,
// because the display works on views rather than on the models themselves.
class ObjectPropertyDisplay : public VEditorTest
{
protected:
    void SetUp() override
    {
        VEditorTest::SetUp();
        display = std::make_unique<VObjectPropertyDisplay>();
        display->VsetPanelSize (200, 2000);
    }

    void TearDown() override
    {
        // The display goes before the views, since it was given pointers to them; the base class
        // is torn down last, in the reverse of the order in SetUp.
        display.reset();
        views.clear();
        VEditorTest::TearDown();
    }

    /** A view of the model, kept for the test's lifetime. */
    VGUIComponent* viewOf (VComponent* model)
    {
        // Each view is held through its own pointer, so a view handed out earlier stays at its
        // address when the vector grows.
        views.push_back (std::make_unique<VGUISizableComponent> (model));
        return views.back().get();
    }

    // Box is the concrete editor class the caller expects for the kind. The cast checks that
    // expectation, and the kind number in the message tells which row had another editor.
    template <class Box>
    Box& editorOf (int kind)
    {
        auto* box = dynamic_cast<Box*> (display->VgetPropertyEditor (kind));
        EXPECT_NE (box, nullptr) << "kind " << kind;
        return *box;
    }

    /** Two sizable children 100 and 120 wide in an undoable container, both selected. */
    void showTwoWidths()
    {
        // The widths differ on purpose, so the width row starts out with mixed values, and the
        // container is an undoable one so that an edit can be taken back.
        container = std::make_unique<VTestUndoableContainer>();
        container->VsetContainerSize (400, 300);
        first = makeViewChild (10, 10, 100, 40);
        second = makeViewChild (10, 100, 120, 40);
        container->VaddChild (first);
        container->VaddChild (second);
        first->VsetParentComponent (container.get());
        second->VsetParentComponent (container.get());
        // Held in the fixture and not in a local, because the display is passed the address of
        // this array and the test goes on using the display after this function returns.
        selection = { viewOf (first), viewOf (second) };
        display->VsetPropertyComponents (container.get(), &selection, true, true);
    }

    std::unique_ptr<VObjectPropertyDisplay> display;
    std::vector<std::unique_ptr<VGUISizableComponent>> views;
    std::unique_ptr<VTestUndoableContainer> container;
    VTestChild* first = nullptr;
    VTestChild* second = nullptr;
    Views selection;
};

//==============================================================================
TEST (ObjectPropertyKinds, EveryUsedEditorTypeHasExactlyOneEditorPerKind)
{
    // Tallies how many kinds name each editor type, to be compared with the pool size declared for
    // that type.
    std::map<int, int> kindsPerType;
    for (int k = 0; k < numKinds; ++k)
        ++kindsPerType[VgetKind (k).editorType];

    for (int type = 0; type < numEditorTypes; ++type)
    {
        if (type == int64Editor || type == dateEditor || type == timeEditor)
        {
            // count is used here because operator[] would insert the missing key. The three types
            // have no kind, yet their pool size is still 1.
            EXPECT_EQ (kindsPerType.count (type), 0u) << "type " << type;
            EXPECT_EQ (VgetPoolSize (type), 1) << "type " << type;
        }
        else
        {
            // A type without kinds reads as 0 here, so it passes only with a pool size of 0; a
            // pool smaller or larger than its number of kinds fails.
            EXPECT_EQ (kindsPerType[type], VgetPoolSize (type)) << "type " << type;
        }
    }
}

TEST (ObjectPropertyKinds, SuffixedCaptionsAndGroupTitlesReadAsOneText)
{
    const auto& texts = VObjectPropertyTexts::VgetShared();
    EXPECT_EQ (texts.VgetGroupCaption (25), "Resource Usage (Core 1)");
    EXPECT_EQ (texts.VgetGroupCaption (26), "Resource Usage (Core 2)");
    EXPECT_EQ (texts.VgetGroupCaption (37), "SuperUser");
    // Kinds 114 to 137 are consecutive card slots, so the slot number is the kind minus 113: 114
    // gives 1 and 137 gives 24.
    EXPECT_EQ (texts.VgetKindCaption (114), "Card Slot 1");
    EXPECT_EQ (texts.VgetKindCaption (137), "Card Slot 24");
    EXPECT_EQ (texts.VgetKindCaption (46), "Data Mem A");
    // The trailing space belongs to the expected caption; the comparison is exact.
    EXPECT_EQ (texts.VgetKindCaption (68), "External Mem ");

    // The core rows name their core (when the table has their text); the later rows
    // of a scope have no tooltip.
    for (auto [kind, core] : { std::pair { 44, "1." }, std::pair { 45, "2." } })
    {
        const auto& tooltip = texts.VgetKindTooltip (kind);
        // An empty tooltip is accepted. Otherwise it has to end in its core number and be longer
        // than the two characters of that ending, so a bare "1." without a text before it fails.
        EXPECT_TRUE (tooltip.isEmpty() || (tooltip.endsWith (core) && tooltip.length() > 2)) << tooltip;
    }
    EXPECT_TRUE (texts.VgetKindTooltip (54).isEmpty());
    EXPECT_TRUE (texts.VgetKindTooltip (65).isEmpty());

    // Value lists: the count lists start at "None" = 1; the text lists are localised captions.
    const auto& counts = texts.VgetFixedList (9);
    // The two figures fit together: counting up from "None" = 1 without gaps, the 129th entry has
    // the value 129.
    EXPECT_EQ (counts.texts.size(), 129);
    EXPECT_EQ (counts.values.getLast(), 129);
    EXPECT_EQ (texts.VgetFixedList (18).texts, juce::StringArray ({ "Disable", "Enable as Master" }));
    EXPECT_TRUE (texts.VgetFixedList (0).texts.isEmpty());
}

TEST (ObjectPropertyKinds, EveryRowWithATooltipSaysWhatItsPropertyIsFor)
{
    // A tooltip that only repeats the row's caption tells an installer nothing; each
    // row's own text differs from its caption and is no placeholder.
    const auto& texts = VObjectPropertyTexts::VgetShared();
    // Counts the rows really checked, so that the test cannot pass by skipping them all.
    int described = 0;
    for (int kind = 0; kind < VObjectPropertyKinds::numKinds; ++kind)
    {
        // A negative tooltip index marks a kind without a tooltip.
        if (VObjectPropertyKinds::VgetKind (kind).tooltip < 0)
            continue;
        const auto& tooltip = texts.VgetKindTooltip (kind);
        const auto& caption = texts.VgetKindCaption (kind);
        SCOPED_TRACE (juce::String (kind) + " " + caption);
        EXPECT_FALSE (tooltip.startsWith ("The selected object's property")) << tooltip;
        EXPECT_FALSE (tooltip.contains ("*** Unknown")) << tooltip;
        // The margin rules out a caption with a word or so added. "Card Slot 1" has 11 characters,
        // so its tooltip needs at least 22.
        EXPECT_GT (tooltip.length(), caption.length() + 10) << tooltip;
        ++described;
    }
    EXPECT_GT (described, 100);
}

//==============================================================================
TEST_F (ObjectPropertyDisplay, EditorsAreMadeOnceAndTheUnusedTypesNeverShow)
{
    for (int type : { int64Editor, dateEditor, timeEditor })
    {
        const auto pool = display->VgetEditorPool (type);
        ASSERT_EQ (pool.size(), 1u);
        // No parent means the editor was never added to the display, so it cannot appear.
        EXPECT_EQ (pool[0]->VgetComponent()->getParentComponent(), nullptr);
    }

    // A set of addresses: it reaches numKinds only if no two kinds share an editor.
    std::set<VPropertyInputBox*> owned;
    for (int k = 0; k < numKinds; ++k)
    {
        // No row has been shown yet, so asking for an editor has to produce one by itself.
        auto* editor = display->VgetPropertyEditor (k);
        ASSERT_NE (editor, nullptr) << "kind " << k;
        // The property ID ties an editor to its row; VpropertyInputBoxValueChanged takes the same
        // kind number to say which property was edited.
        EXPECT_EQ (editor->VgetPropertyID(), k);
        owned.insert (editor);
    }
    EXPECT_EQ (owned.size(), (size_t) numKinds);

    EXPECT_EQ (editorOf<VFileSelectionBox> (31).VgetFilePattern(), "*.png;*.jpg;*.jpeg;*.gif");
    EXPECT_EQ (display->VgetPropertyLabel (114)->getText(), "Card Slot 1");
    EXPECT_EQ (editorOf<VNumberComboBox> (22).VgetItemIDs().getFirst(), 7);
}

TEST_F (ObjectPropertyDisplay, EditorsAreMadeWhenTheirRowFirstShows)
{
    // Start-up made all 212 editors, each text field with a round trip to the display
    // server; a fresh display holds its row labels only.
    EXPECT_EQ (display->getNumChildComponents(), numKinds);

    PropertyTestModel model;
    model.values[1] = "Mixer";
    model.values[5] = 100;
    Views one { viewOf (&model) };
    display->VsetPropertyComponents (nullptr, &one, true, true);
    // One label for each kind was there from the start, so the two extra children are the editors
    // for kinds 1 and 5.
    EXPECT_EQ (display->getNumChildComponents(), numKinds + 2) << "the two shown rows' editors";
    EXPECT_TRUE (display->VgetPropertyEditor (5)->VisVisible());

    // Shown again, hidden, shown: the same editor each time.
    auto* first = display->VgetPropertyEditor (1);
    // A null selection empties the display. The editor is hidden and kept, so the pointer taken
    // above stays valid and the child count does not change when the row returns.
    display->VsetPropertyComponents (nullptr, nullptr, true, true);
    EXPECT_FALSE (first->VisVisible());
    display->VsetPropertyComponents (nullptr, &one, true, true);
    EXPECT_EQ (display->VgetPropertyEditor (1), first);
    EXPECT_EQ (display->getNumChildComponents(), numKinds + 2);
}

TEST_F (ObjectPropertyDisplay, RowsLayOutAtTheMinimumWidthAndTheEmptyDisplayIsZeroHigh)
{
    EXPECT_EQ (display->getHeight(), 0);

    PropertyTestModel model;
    model.values[1] = "Mixer";
    model.values[5] = 100;
    Views one { viewOf (&model) };

    // The second width is below the minimum of 200, so both passes expect the same bounds and the
    // same total width.
    for (int width : { 200, 150 })
    {
        display->VsetPanelSize (width, 2000);
        display->VsetPropertyComponents (nullptr, &one, true, true);

        auto* label = display->VgetPropertyLabel (1);
        EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (5, 20, 82, 18)) << width;
        // The editor starts where the label ends, 5 + 82 = 87, and ends at 87 + 91 = 178, which
        // leaves 22 of the 200 on the right.
        EXPECT_EQ (display->VgetPropertyEditor (1)->VgetBounds(), juce::Rectangle<int> (87, 20, 91, 18)) << width;
        EXPECT_EQ (display->getWidth(), 200);
    }

    // Group 0 (one row), then group 2 30 below it.
    EXPECT_EQ (display->VgetRowY (5), 20 + 20 + 30);
    // Comes to 98: the last row starts at 70, its step of 20 and the group distance of 30 lead to
    // 120, and 22 are taken off because no further group follows.
    EXPECT_EQ (display->getHeight(), 20 + 20 + 30 + 20 + 30 - 22);

    // Taller than the visible area: room for the panel's scroll bar.
    display->VsetPanelSize (300, 50);
    // The content is 98 high and the visible area 50, so 12 of the 300 are given up. At a height
    // of 2000 the full width was used.
    EXPECT_EQ (display->getWidth(), 288);

    // The next selection hides the rows the last one showed.
    PropertyTestModel other;
    other.values[73] = "In 1";
    Views next { viewOf (&other) };
    display->VsetPropertyComponents (nullptr, &next, true, true);
    EXPECT_FALSE (display->VgetPropertyLabel (1)->isVisible());
    EXPECT_FALSE (display->VgetPropertyEditor (5)->VisVisible());
    // -1 is the answer for a kind that has no row at present.
    EXPECT_EQ (display->VgetRowY (5), -1);
    // The layout starts again from the top, so the first row is back at 20 with no space kept for
    // the groups that went away.
    EXPECT_EQ (display->VgetRowY (73), 20);
    EXPECT_FALSE (display->VisGroupPresent (0));

    display->VsetPropertyComponents (nullptr, nullptr, true, true);
    EXPECT_EQ (display->getHeight(), 0);
    for (int g = 0; g < numGroups; ++g)
        EXPECT_FALSE (display->VisGroupPresent (g));
}

TEST_F (ObjectPropertyDisplay, AGroupBoxIsAnOutlineOverThePanelColour)
{
    PropertyTestModel model;
    model.values[44] = 12.5;
    Views one { viewOf (&model) };
    display->VsetPropertyComponents (nullptr, &one, true, true);
    // Kind 44 lies in group 25, so reporting this one kind is enough to bring up its box.
    ASSERT_TRUE (display->VisGroupPresent (25));

    const auto image = display->createComponentSnapshot (display->getLocalBounds());
    // Above the first row (which starts at 20), below the rounded corner.
    const int middle = 12;
    // The outline's left side runs at x = 5. The other two samples, x = 190 in a display 200 wide
    // and x = 2 to the left of the line, have to show the panel colour, which they would not if
    // the group's colour were painted across the row.
    EXPECT_EQ (image.getPixelAt (5, middle).getARGB(), VObjectPropertyDisplay::groupOutlineColour);
    EXPECT_EQ (image.getPixelAt (display->getWidth() - 10, 12).getARGB(), VObjectPropertyDisplay::backgroundColour);
    EXPECT_EQ (image.getPixelAt (2, middle).getARGB(), VObjectPropertyDisplay::backgroundColour);
}

//==============================================================================
TEST_F (ObjectPropertyDisplay, AWidthTypedForTwoComponentsSetsBothAndOneUndoRestoresThem)
{
    showTwoWidths();
    // Taken after the children are added, so that only entries made by the edit are counted.
    const int entriesBefore = container->VgetUndoEntryCount();
    auto& width = editorOf<VInt32InputTextBox> (5);
    // 100 and 120 differ, so the row shows the mixed mark instead of either width, and it stays
    // open for editing.
    EXPECT_EQ (width.VgetEditor().getText(), VPropertyInputBox::mixedValuesText);
    EXPECT_TRUE (width.VgetEditor().isEnabled());

    // Selecting everything first makes the typed text replace the mark; otherwise the digits would
    // be added to it.
    VInputBoxTest::selectAll (width.VgetEditor());
    VInputBoxTest::type (width.VgetEditor(), "150");
    VInputBoxTest::pressReturn (width.VgetEditor());

    EXPECT_EQ (first->VgetBounds().getWidth(), 150);
    EXPECT_EQ (second->VgetBounds().getWidth(), 150);
    EXPECT_EQ (width.VgetEditor().getText(), "150");
    // The table has to be up to date after the edit: both objects now report 150, so the entry
    // counts as equal.
    EXPECT_TRUE (display->VgetPropertyTable().VgetEntry (5).VisEqual());
    // One step: its start marker and the state of each component before it.
    EXPECT_EQ (container->VgetUndoEntryCount(), entriesBefore + 3);

    // A single call takes back all three entries, and each child returns to its own earlier width,
    // not to a common one.
    container->VperformUndoAction();
    EXPECT_EQ (first->VgetBounds().getWidth(), 100);
    EXPECT_EQ (second->VgetBounds().getWidth(), 120);
    EXPECT_TRUE (log().errors().isEmpty()) << log().text();
}

TEST_F (ObjectPropertyDisplay, SeveralObjectsShowMarksChoicesAndSingleObjectRows)
{
    PropertyTestModel a, b;
    a.values[19] = juce::var (juce::Array<juce::var> { "one" });
    b.values[19] = juce::var (juce::Array<juce::var> { "one" });
    // A row reported by one object still shows that object's value. It is not treated as mixed
    // with the object that lacks it.
    a.values[73] = "only in a";                      // reported by one object only
    a.values[114] = "Analog In";
    b.values[114] = "Analog In";
    a.choices[114] = { { "None", "Analog In", "Dante" }, { 1, 2, 3 } };
    // The lists differ in their last entry, so the merge keeps what both offer: values 1 and 2
    // remain, while 3 ("Dante") and 4 ("AES") drop out.
    b.choices[114] = { { "None", "Analog In", "AES" }, { 1, 2, 4 } };
    Views both { viewOf (&a), viewOf (&b) };
    display->VsetPropertyComponents (nullptr, &both, true, true);

    // Not editable for several objects.
    auto& controls = editorOf<VBaseActionList> (19);
    ASSERT_EQ (controls.VgetRowCount(), 1);
    EXPECT_FALSE (controls.VgetDeleteButton (0).isEnabled());

    auto& single = editorOf<VStringInputTextBox> (73);
    EXPECT_EQ (single.VgetEditor().getText(), "only in a");
    EXPECT_FALSE (single.VhasMixedValues());
    EXPECT_FALSE (display->VgetPropertyTable().VgetEntry (73).VisMultiple());

    auto& slot = editorOf<VStringComboBox> (114);
    EXPECT_EQ (slot.VgetItemTexts(), juce::StringArray ({ "None", "Analog In" }));
    // Both objects hold "Analog In" and it survives the merge, so the box can show it and remain
    // editable.
    EXPECT_EQ (slot.VgetValue(), "Analog In");
    EXPECT_TRUE (slot.VgetComponent()->isEnabled());
}

TEST_F (ObjectPropertyDisplay, ANumberListKeepsItsSelectionForAValueItDoesNotList)
{
    PropertyTestModel model;
    model.values[22] = 14;
    Views one { viewOf (&model) };
    display->VsetPropertyComponents (nullptr, &one, true, true);
    auto& fontSize = editorOf<VNumberComboBox> (22);
    const int shown = fontSize.VgetSelectedIndex();
    // The selected index counts from 1, the text array from 0.
    EXPECT_EQ (fontSize.VgetItemTexts()[shown - 1], "14");

    // 13 is not in the list. Showing the model again leaves the entry for 14 selected, so the box
    // then differs from the model's value.
    model.values[22] = 13;
    display->VsetPropertyComponents (nullptr, &one, true, true);
    EXPECT_EQ (fontSize.VgetSelectedIndex(), shown);
}

TEST_F (ObjectPropertyDisplay, PairedKindsAreTwoRowsAndTheActionListGrowsWithItsElements)
{
    // Kinds 26 and 27 belong together but are edited apart, the first as plain text and the second
    // from choices, so both need a row and an editor of their own.
    PropertyTestModel model;
    model.values[26] = "5";
    model.values[27] = "Off";
    model.choices[27] = { { "On", "Off" }, { 1, 2 } };
    model.values[19] = juce::var (juce::Array<juce::var> { "a", "b", "c" });
    Views one { viewOf (&model) };
    display->VsetPropertyComponents (nullptr, &one, true, true);

    EXPECT_TRUE (display->VisKindShown (26));
    EXPECT_TRUE (display->VisKindShown (27));
    EXPECT_NE (display->VgetRowY (26), display->VgetRowY (27));
    EXPECT_NE (display->VgetPropertyEditor (26), display->VgetPropertyEditor (27));

    // The height for three elements, compared with 18 for a plain editor.
    EXPECT_EQ (display->VgetRowHeight (19), 123);
    // The list starts at x = 10 and covers the label column too. Its right edge, 10 + 168 = 178,
    // lines up with that of the ordinary editors.
    EXPECT_EQ (display->VgetPropertyEditor (19)->VgetBounds(), juce::Rectangle<int> (10, display->VgetRowY (19), 168, 123));
}

//==============================================================================
// Passwords were shown in plain text boxes.
TEST_F (ObjectPropertyDisplay, PasswordRowsShowEchoCharactersAndStillCommitTheirValue)
{
    PropertyTestModel model;
    for (int kind : { 69, 70, 173, 174 })
        model.values[kind] = "secret";
    model.values[1] = "Panel";
    Views one { viewOf (&model) };
    display->VsetPropertyComponents (nullptr, &one, true, true);

    for (int kind : { 69, 70, 173, 174 })
    {
        auto& box = editorOf<VPasswordInputTextBox> (kind);
        EXPECT_EQ (box.VgetEditor().getPasswordCharacter(), VPasswordInputTextBox::echoCharacter) << kind;
        // The echo character changes only what is drawn; the text read from the editor is still
        // the real value, and that is what gets committed.
        EXPECT_EQ (box.VgetEditor().getText(), "secret") << kind;
    }
    // 0 means no echo character, so an ordinary text row in the same display stays readable.
    EXPECT_EQ (editorOf<VStringInputTextBox> (1).VgetEditor().getPasswordCharacter(), 0);

    auto& password = editorOf<VPasswordInputTextBox> (69);
    VInputBoxTest::selectAll (password.VgetEditor());
    VInputBoxTest::type (password.VgetEditor(), "n3w");
    VInputBoxTest::pressReturn (password.VgetEditor());
    // Exactly one update: Return commits the text once, and the three other password rows send
    // nothing.
    ASSERT_EQ (model.updates.size(), 1u);
    EXPECT_EQ (model.updates[0].first, 69);
    EXPECT_EQ (model.updates[0].second.toString(), "n3w");
}

TEST_F (ObjectPropertyDisplay, AnEditOfTheContainerItselfReachesItWithoutAnUndoEntry)
{
    VWithTestFactory<VUndoableContainer> shown;
    shown.VsetContainerSize (400, 300);
    // The container is passed both as the container and as the object shown, which is the case
    // where the edited object is not one of the container's children.
    display->VsetPropertyContainer (&shown, &shown, true, true);
    ASSERT_TRUE (display->VisKindShown (7));

    // Calls the display's handler directly, without going through the colour box, so the last
    // check also shows that the box is brought up to date by the edit.
    display->VpropertyInputBoxValueChanged (7, "Red");
    juce::String component, border, text;
    shown.VgetColours (component, border, text);
    EXPECT_EQ (component, "Red");
    // Unlike an edit of child components, which records a marker and the earlier state of each
    // child.
    EXPECT_EQ (shown.VgetUndoEntryCount(), 0);
    EXPECT_EQ (editorOf<VColorComboBox> (7).VgetValue(), "Red");
}

TEST_F (ObjectPropertyDisplay, AnIOPointEditRecordsTheObjectThatOwnsThePoint)
{
    container = std::make_unique<VTestUndoableContainer>();
    container->VsetContainerSize (400, 300);
    auto* module = makeViewChild (10, 10, 100, 40);
    container->VaddChild (module);

    PropertyTestModel point;          // not a child of the container: only its owner is
    // The parent link is how the display gets from the point to the module, whose state has to be
    // recorded before the edit.
    point.VsetParent (module);
    point.values[73] = 100;
    point.resizedOwner = module;
    Views points { viewOf (&point) };
    display->VsetPropertyIOPoints (container.get(), &points, true, true);

    // The value goes to the point, which sets the module's width through resizedOwner. The undo
    // below can restore 100 only if the module was recorded.
    display->VpropertyInputBoxValueChanged (73, 200);
    EXPECT_EQ (module->VgetBounds().getWidth(), 200);

    container->VperformUndoAction();
    EXPECT_EQ (module->VgetBounds().getWidth(), 100);
    EXPECT_TRUE (log().errors().isEmpty()) << log().text();
}

// A picture named in a picture row is read only when it is shown, and one that cannot
// be read left the previous picture on show: nothing told the user why.
TEST_F (ObjectPropertyDisplay, APictureTheObjectsTookButCannotReadIsToldOnceForTheSelection)
{
    // Answers the prompts from a script and keeps their texts, so the alerts can be compared
    // without anyone closing them.
    VScriptedPromptService::Guard prompts;
    const auto folder = configRoot().getChildFile ("pictures");
    ASSERT_TRUE (folder.createDirectory());
    const auto readable = folder.getChildFile ("logo.gif");
    // The signature alone is enough here: the case that uses this file expects no alert.
    ASSERT_TRUE (VTestFiles::VwriteText (readable, "GIF89a"));
    const auto large = folder.getChildFile ("photo.jpg");
    ASSERT_TRUE (VTestFiles::VwriteText (large, ""));
    // Stretches the empty file to 2097153 bytes, one more than 2 MiB (2 * 1024 * 1024 = 2097152),
    // without writing the contents.
    ASSERT_EQ (::truncate (large.getFullPathName().toRawUTF8(), 2097153), 0);
    const auto missing = folder.getChildFile ("gone.png");
    const auto tooLarge = VUtility::VgetMessageText (81) + "2097153";
    // The whole name is put after the data folder and a slash even though it is already a full
    // path, so the expected text contains both.
    const auto notFound = VUtility::VgetMessageText (80) + VSystemSettings::get().VgetApplicationDataFolder().getFullPathName()
                        + "/" + missing.getFullPathName();

    PropertyTestModel a, b, refusing;
    refusing.refuses = true;
    for (auto* model : { &a, &b, &refusing })
        model->values[31] = "";
    Views both { viewOf (&a), viewOf (&b) }, alone { viewOf (&refusing) };
    struct Case
    {
        const char* what;
        Views* selection;
        juce::String name;
        juce::StringArray told;
    };
    const Case cases[] = {
        { "a file over 2 MiB for two elements", &both, large.getFullPathName(), { tooLarge } },
        { "a file that is not there", &both, missing.getFullPathName(), { notFound } },
        { "a picture that reads", &both, readable.getFullPathName(), {} },
        { "the name cleared", &both, "", {} },
        { "a row that refuses the file itself", &alone, large.getFullPathName(), {} },
    };
    // The cases share their models and run in order, so each starts from the name the one before
    // left behind. Clearing the name follows the readable picture and is therefore a real change.
    for (const auto& c : cases)
    {
        display->VsetPropertyComponents (nullptr, c.selection, true, true);
        // The answers have to be queued before the edit, because the alert is raised while the
        // edit is being handled.
        for (int i = 0; i < c.told.size(); ++i)
            prompts.service.VqueueAlertAnswer (0);
        display->VpropertyInputBoxValueChanged (31, c.name);
        // Two objects take the unreadable name, yet one text is expected. Taking the texts also
        // empties the record, so an alert cannot carry over into the next case.
        EXPECT_EQ (prompts.service.VtakeAlertTexts(), c.told) << c.what;
        // The objects keep the name the user chose, and the row shows it.
        if (c.selection == &both)
        {
            EXPECT_EQ (a.values[31].toString(), c.name) << c.what;
            EXPECT_EQ (b.values[31].toString(), c.name) << c.what;
            EXPECT_EQ (editorOf<VFileSelectionBox> (31).VgetValue(), c.name) << c.what;
        }
    }
    // The refused edit did reach the object, so the missing alert comes from the refusal and not
    // from an edit that got lost.
    EXPECT_EQ (refusing.updates.size(), 1u);
}

TEST_F (ObjectPropertyDisplay, AnEditWithNothingShownChangesNothing)
{
    // With no selection there is no object to pass the value to; the call has to return without
    // creating a row or giving the display a height.
    display->VpropertyInputBoxValueChanged (1, "x");
    EXPECT_EQ (display->getHeight(), 0);
    EXPECT_FALSE (display->VisKindShown (1));
}
// Every built-in module definition made as the factory makes it and shown alone: each
// combo box among its rows offers at least one choice. A count row whose definition
// gives no counts (the gain module's outputs come with each input channel, so it has
// no output count of its own) showed an empty box that opened on "(no choices)".
TEST_F (ObjectPropertyDisplay, EveryComboOfEveryBuiltInModuleOffersChoices)
{
    auto& manager = VDefinitionLibraryManager::VgetInstance();
    // The manager is shared by the whole process, so the libraries are emptied before loading and
    // again at the end; other tests then do not depend on this one having run.
    manager.VclearAllLibraries();
    ASSERT_TRUE (manager.VloadAllDefinitions());
    int modules = 0, combos = 0;
    juce::StringArray empty;
    for (const auto slot : { VDefinitionLibraryManager::dspLibrary, VDefinitionLibraryManager::awdspLibrary,
                             VDefinitionLibraryManager::ctlLibrary })
        for (const int id : manager.VgetLibrary (slot).VgetDefinitionIDList())
        {
            std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (id, nullptr, nullptr));
            auto* module = dynamic_cast<VModuleConnectivityComponent*> (object.get());
            // The libraries can hold definitions whose objects are not modules; those are passed
            // over and not counted.
            if (module == nullptr)
                continue;
            // Done before the module is shown, so that its rows are filled from an initialised
            // object.
            module->VobjectInitialize();
            ++modules;
            Views shown { viewOf (module) };
            display->VsetPropertyComponents (nullptr, &shown, true, true);
            // Asks for the editor of every kind, including those without a row. The cast picks out
            // the combo boxes, and the check for a shown kind leaves out boxes that this module
            // does not use.
            for (int kind = 0; kind < numKinds; ++kind)
                if (auto* box = dynamic_cast<VBaseComboBox*> (display->VgetPropertyEditor (kind)); box != nullptr && display->VisKindShown (kind))
                {
                    ++combos;
                    // Empty boxes are collected, not reported one at a time, so a single failure
                    // lists each module and caption concerned.
                    if (box->VgetComboBox().getNumItems() == 0)
                        empty.add (juce::String (id) + " " + (module->VgetDefinition() != nullptr ? module->VgetDefinition()->VgetName() : juce::String()) + ": "
                                   + VObjectPropertyTexts::VgetShared().VgetKindCaption (kind));
                }
            // The order matters: the display lets go of the view, the view is destroyed, and the
            // module itself goes at the end of the loop body, so neither is left pointing at a
            // deleted object.
            display->VsetPropertyComponents (nullptr, nullptr, true, true);
            views.clear();
        }
    // These two lower limits keep the test from passing when the libraries load nothing or when
    // the modules show no combo boxes.
    EXPECT_GT (modules, 100);
    EXPECT_GT (combos, modules);
    EXPECT_TRUE (empty.isEmpty()) << empty.size() << " empty:\n" << empty.joinIntoString ("\n");
    manager.VclearAllLibraries();
}

} // namespace
