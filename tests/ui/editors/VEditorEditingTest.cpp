// The editors' model-changing operations besides moves: deletion with locked
// components, the drawing order, copy and paste through the shared clipboard, and
// the property panel, which never keeps a view the editor deleted.
#include "VEditorTestSupport.h"

#include "compiler/modules/VCompilableTestSupport.h"
#include "compiler/modules/VDSPCompilableComponent.h"
#include "compiler/modules/VDSPModuleComponent.h"
#include "support/VScriptedPromptService.h"
#include "texts/VTextTables.h"
#include "ui/editors/VEditorClipboard.h"
#include "ui/panels/VObjectPropertyDisplay.h"
#include "ui/views/core/VSharedDrawingResources.h"
#include "ui/widgets/VPopupMenuPlacement.h"

#include <functional>
#include <vector>

namespace
{
using VPlainEditor = VWithTestViews<VBaseEditor>;

// The property kind under which the tests read and edit an object's name in the property table.
constexpr int nameProperty = 1;

/** Three children a, b, c (display orders 0, 1, 2) of a 1000 x 600 undoable
    container in an editor. */
class EditorOperations : public VEditorTest
{
protected:
    void SetUp() override
    {
        VEditorTest::SetUp();
        VbuildSharedDrawingResources();
        container = std::make_unique<VTestUndoableContainer>();
        container->VsetContainerSize (1000, 600);
        for (int i = 0; i < 3; ++i)
        {
            // The children stand at x = 100, 200 and 300. The container owns them; the vector
            // keeps plain pointers, which must not be followed once a child has been deleted.
            children.push_back (makeViewChild (100 + 100 * i, 100, 40, 30));
            children.back()->VsetName (juce::String::charToString ((juce::juce_wchar) ('a' + i)));
            container->VaddChild (children.back());
        }
        editor = std::make_unique<VPlainEditor> (container.get());
        editor->VinstantiateContainerGUIComponent();
        // The listener is a member declared after the editor and would be destroyed before it, so
        // TearDown resets the editor explicitly while the listener still exists.
        editor->VaddEditorListener (&panel);
        // Adding a child is an undo step of its own. Clearing the buffer last lets each test count
        // its steps from zero.
        container->VclearUndoBuffer();
    }

    void TearDown() override
    {
        editor.reset();
        container.reset();
        VreleaseSharedDrawingResources();
        VEditorTest::TearDown();
    }

    // Views are looked up by the model's object ID, because the editor makes them itself; the
    // result is null once the view has gone.
    VGUISizableComponent* view (const VTestChild* child) { return editor->viewOf (child->VgetObjectID()); }
    // This adds to the selection, so calling it for several children selects them in that order.
    void select (const VTestChild* child) { editor->VguiComponentMultipleSelectRequestHandler (view (child)); }

    /** The children's names in display order. */
    juce::String displayOrder() const
    {
        juce::String names;
        for (int order = 0;;)
        {
            // The call moves order on by itself, which is why the loop has no increment; it ends
            // when no further child is returned.
            auto* child = dynamic_cast<VNamedComponent*> (container->VgetNextChildByOrder (order));
            if (child == nullptr)
                return names;
            names << child->VgetName();
        }
    }

    /** The children's names in the editor's z-order, back to front. */
    juce::String viewOrder() const
    {
        juce::String names;
        // juce keeps child components from back to front, so the string can be compared directly
        // with displayOrder(). Children that are not views of a named model are passed over.
        for (auto* component : editor->getChildren())
            if (auto* shown = dynamic_cast<VGUISizableComponent*> (component))
                if (auto* named = dynamic_cast<VNamedComponent*> (shown->VgetModelObject()))
                    names << named->VgetName();
        return names;
    }

    std::unique_ptr<VTestUndoableContainer> container;
    std::vector<VTestChild*> children;
    std::unique_ptr<VPlainEditor> editor;
    VRecordingEditorListener panel;
};
} // namespace

//==============================================================================
TEST_F (EditorOperations, DeleteRemovesAllButLockedComponentsInOneUndoStepAndTellsThePanel)
{
    auto* a = children[0];
    // Child a is selected like the others but locked, so it has to survive the deletion and still
    // drop out of the selection.
    a->VsetNonEditable (true);
    for (auto* child : children)
        select (child);
    // The IDs are read now because b and c may no longer be followed after the deletion.
    const auto b = children[1]->VgetObjectID(), c = children[2]->VgetObjectID();

    editor->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey));
    ASSERT_EQ (container->VgetChildCount(), 1);
    EXPECT_EQ (container->VgetChild (0), a);
    // Each removal is told first, then the container's removal closes whatever the
    // panel still shows of the component.
    std::vector<std::string> told;
    // Four requests are expected for b and then four for c, eight in all; the order between the
    // two components counts as well.
    for (const auto id : { b, c })
        for (const char* request : { "removed ", "close container ", "close parameters ", "close device control " })
            told.push_back (request + std::to_string (id));
    EXPECT_EQ (panel.requests, told);
    EXPECT_TRUE (editor->VgetSelectedComponentList().isEmpty());
    EXPECT_EQ (editor->VgetChildCount(), 1);

    // The count goes from 1 to 3 in one step, so both removals were recorded together.
    container->VperformUndoAction();
    EXPECT_EQ (container->VgetChildCount(), 3) << "one undo brings both back";
}

TEST_F (EditorOperations, NothingIsDeletedWithoutEditingRights)
{
    select (children[0]);
    // Two separate locks are tried: first the super user mode alone, through a direct call, then
    // the editable flag alone, through the Delete key. Super user mode is given back in between,
    // so the second attempt is stopped by the editable flag.
    editor->VsetSuperUserMode (false);
    editor->VdeleteSelection();
    editor->VsetSuperUserMode (true);
    editor->VsetEditable (false);
    editor->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey));
    EXPECT_EQ (container->VgetChildCount(), 3);
    EXPECT_TRUE (panel.requests.empty());
}

TEST_F (EditorOperations, SendToBackAndBringToFrontKeepTheSelectionOrder)
{
    select (children[0]);
    select (children[1]);
    // The flags are cleared so that a modified container further down can be put down to the
    // reordering.
    children[0]->VsetModifiedFlag (false);
    container->VsetModifiedFlag (false);

    // The selection is worked through in order: sending a to the back leaves "abc", then b gives
    // "bac".
    editor->VsendSelectionToBack();
    EXPECT_EQ (displayOrder(), "bac") << "the last selected ends up at the very back";
    EXPECT_EQ (viewOrder(), "bac");
    EXPECT_TRUE (container->VisModified());

    // Starting from "bac", a moves to the front for "bca", then b for "cab". Both the model's
    // order and the z-order of the views must agree after each call.
    editor->VbringSelectionToFront();
    EXPECT_EQ (displayOrder(), "cab") << "brought to the front in selection order";
    EXPECT_EQ (viewOrder(), "cab");
    EXPECT_TRUE (container->VisUndoBufferEmpty()) << "the order is no undo step";
}

//==============================================================================
namespace
{
constexpr int32_t pasteModuleType = 5;   ///< a row of the factory that builds plain DSP modules

/** A container that takes DSP modules, as a schematic does; on an undoable container
    without a schematic's fitting of its size, on a document with it. */
template <class ContainerClass>
class ModuleAreaOf : public ContainerClass
{
public:
    ModuleAreaOf()
    {
        // The base class depends on the template parameter, so its members are found only through
        // this->.
        this->VsetObjectTypeID (130002);
        this->VobjectInitialize();
        this->VsetContainerSize (1000, 600);
    }

    // Without this override the container would decide by its own kind, and the paste tests need
    // one that accepts DSP modules. A plain VTestUndoableContainer serves as the one that refuses
    // them.
    bool VisContainerKindInMask (uint32_t mask) const override
    {
        return (mask & VDSPModuleComponent::dspModuleFlag) != 0;
    }
};
using ModuleArea = ModuleAreaOf<VUndoableContainer>;
using ModuleDocument = ModuleAreaOf<VDocumentContainer>;

/** Real DSP modules built by the factory in a module area shown by an editor. */
class EditorClipboard : public VCompilableTest
{
protected:
    void SetUp() override
    {
        VCompilableTest::SetUp();
        VbuildSharedDrawingResources();
        // The type has to be defined before addModule asks the factory for it.
        define (pasteModuleType, "Gain", "<IO G_1_T_0_IN=\"1\" G_1_T_0_OUT=\"1\"/>");
        openArea();
    }

    void TearDown() override
    {
        editor.reset();
        area.reset();
        // The clipboard outlives the editor and holds real modules, so it is emptied while the
        // rest of the fixture still stands.
        VEditorClipboard::VgetInstance().Vclear();
        VreleaseSharedDrawingResources();
        VCompilableTest::TearDown();
    }

    // A fresh area and editor replace the old ones, the editor first because it points into the
    // area. The clipboard is left alone on purpose: one test pastes into the new editor what it
    // copied in the old one.
    void openArea (bool document = false)
    {
        editor.reset();
        area.reset();
        if (document)
            area = std::make_unique<ModuleDocument>();
        else
            area = std::make_unique<ModuleArea>();
        editor = std::make_unique<VPlainEditor> (area.get());
        editor->VinstantiateContainerGUIComponent();
    }

    VDSPCompilableComponent* addModule (juce::Rectangle<int> bounds)
    {
        auto* module = dynamic_cast<VDSPCompilableComponent*> (VBaseObject::VcreateObject (pasteModuleType, area.get(), nullptr));
        EXPECT_NE (module, nullptr);
        // The group counts are set before the connection points are rebuilt, so that they are in
        // place when the points are made.
        module->VsetInputGroupCount (1);
        module->VsetOutputGroupCount (1);
        module->VreConstructIOPointsFromDefinition();
        // Bounds are set before the module is added, so the area and the editor never see it at a
        // default place. From VaddChild on the area owns it.
        module->VsetPosition (bounds.getX(), bounds.getY());
        module->VsetSize (bounds.getWidth(), bounds.getHeight());
        area->VaddChild (module);
        return module;
    }

    void selectAllAndCopy()
    {
        // Selecting in child order makes the copies, and later the pasted objects, line up with
        // the order in which a test added its modules.
        for (int i = 0; i < area->VgetChildCount(); ++i)
            editor->VguiComponentMultipleSelectRequestHandler (editor->viewOf (area->VgetChild (i)->VgetObjectID()));
        editor->VcopySelection();
    }

    /** The positions of what the last paste selected, in selection order. */
    std::vector<juce::Point<int>> pastedPositions() const
    {
        // A paste leaves the pasted objects selected, so the selection is where they are found;
        // models without bounds are skipped.
        std::vector<juce::Point<int>> positions;
        for (auto* view : editor->VgetSelectedComponentList())
            if (auto* model = dynamic_cast<VSizableComponent*> (view->VgetModelObject()))
                positions.push_back (model->VgetBounds().getPosition());
        return positions;
    }

    std::unique_ptr<VUndoableContainer> area;
    std::unique_ptr<VPlainEditor> editor;
};
} // namespace

TEST_F (EditorClipboard, EachPasteLandsFurtherBesideBelowOrDiagonallyAndInsideTheContainer)
{
    using Rects = std::vector<juce::Rectangle<int>>;
    using Offsets = std::vector<juce::Point<int>>;
    struct Case
    {
        const char* what;
        Rects copied;
        bool growable;
        // Offsets count from the copied originals, not from the paste before.
        Offsets offsets;   // of each paste in turn
        int widthAfter;
    };
    // A single object moves by 20 each time, so the third paste is 60 away. A column 100 wide
    // steps 170 to the right and a row 50 high steps 60 down. At the edge of the 1000 wide area an
    // object at 890 would end at 1010, so its offset is cut from 20 to 10. One at 950 already ends
    // at 1050 and stays in its column.
    const Case cases[] = {
        { "one object", { { 100, 100, 100, 50 } }, false, { { 20, 20 }, { 40, 40 }, { 60, 60 } }, 1000 },
        { "a column of width 100", { { 100, 100, 100, 50 }, { 100, 200, 100, 50 }, { 100, 300, 100, 50 } }, false,
          { { 170, 0 }, { 340, 0 } }, 1000 },
        { "a row, its tallest 50 high", { { 100, 100, 100, 50 }, { 300, 100, 60, 40 } }, false, { { 0, 60 }, { 0, 120 } }, 1000 },
        { "neither a column nor a row", { { 100, 100, 100, 50 }, { 300, 200, 60, 40 } }, false, { { 20, 20 } }, 1000 },
        { "past the right edge: it ends at the edge", { { 890, 100, 100, 50 } }, false, { { 10, 20 } }, 1000 },
        { "still not inside: no offset", { { 950, 100, 100, 50 } }, false, { { 0, 20 } }, 1000 },
        { "still not inside: a container that may grow widens", { { 950, 100, 100, 50 } }, true, { { 0, 20 } }, 1050 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        openArea();
        // Growth is set for each case: only the growable area may widen, here to 950 + 100 = 1050,
        // while the others must still be 1000 wide at the end.
        area->VsetGrowToFit (c.growable);
        for (const auto& bounds : c.copied)
            addModule (bounds);
        // The new copy replaces the clipboard's content and starts the offsets over, so a case
        // does not depend on how often the one before it pasted.
        selectAllAndCopy();

        for (const auto& offset : c.offsets)
        {
            editor->VpasteClipboard();
            const auto positions = pastedPositions();
            // The loop below uses one index for both lists, so the sizes must agree first.
            ASSERT_EQ (positions.size(), c.copied.size());
            for (size_t i = 0; i < positions.size(); ++i)
                EXPECT_EQ (positions[i], c.copied[i].getPosition() + offset) << i;
        }
        EXPECT_EQ (area->VgetContainerWidth(), c.widthAfter);
    }
}

TEST_F (EditorClipboard, APasteIsOneUndoStepOfNewObjectsOnTop)
{
    auto* first = addModule ({ 100, 100, 100, 50 });
    addModule ({ 100, 200, 100, 50 });
    selectAllAndCopy();
    // Adding the two modules left undo steps, which would spoil the check for an empty buffer
    // after one undo.
    area->VclearUndoBuffer();

    editor->VpasteClipboard();
    ASSERT_EQ (area->VgetChildCount(), 4);
    // Two children were there before, so indexes 2 and 3 are the pasted ones, and their display
    // order has to equal their index.
    for (int i = 2; i < 4; ++i)
    {
        auto* pasted = area->VgetChild (i);
        EXPECT_NE (pasted->VgetObjectID(), first->VgetObjectID());
        EXPECT_EQ (pasted->VgetDisplayOrder(), i) << "above the objects that were there";
    }
    EXPECT_EQ (editor->VgetSelectedComponentList().size(), 2) << "the pasted objects are the selection";
    EXPECT_FALSE (editor->VisAutoSelectOn());

    area->VperformUndoAction();
    EXPECT_EQ (area->VgetChildCount(), 2);
    // An empty buffer after a single undo proves that the whole paste, both objects, was one step.
    EXPECT_TRUE (area->VisUndoBufferEmpty());
}

TEST_F (EditorClipboard, DeletingAndPastingManyObjectsFitADocumentOnce)
{
    // Each object a delete removed from a document, or a paste added, fitted the
    // drawing area anew over every object. The objects are removed largest first and
    // pasted smallest first, so that a fit per object would report three sizes each time.
    openArea (true);
    std::vector<VDSPCompilableComponent*> modules;
    for (int i = 1; i <= 4; ++i)
        modules.push_back (addModule ({ 200 * i, 200 * i, 100, 50 }));
    // The fourth module ends at 900 across and 850 down, and the document reports 1200 x 1050,
    // which is 300 and 200 more. With no modules it falls back to 700 x 700.
    ASSERT_EQ (juce::Point<int> (area->VgetContainerWidth(), area->VgetContainerHeight()), juce::Point<int> (1200, 1050));
    const auto select = [this] (VComponent* model) { editor->VguiComponentMultipleSelectRequestHandler (editor->viewOf (model->VgetObjectID())); };
    for (auto* module : modules)
        select (module);
    editor->VcopySelection();
    // Copy and delete both follow the selection order, so the selection is built twice: from small
    // to large for the copy, then in reverse for the delete.
    editor->VresetSelectionLists();
    for (auto it = modules.rbegin(); it != modules.rend(); ++it)
        select (*it);

    VRecordingListener listener;
    // The listener joins after the modules were added, so its log starts with the deletion.
    area->VaddContainerListener (&listener);
    // The lambda picks the size lines out of the log and then empties it, so each check sees what
    // happened since the last one. A second fit would show up as another entry after a comma.
    const auto sizesTold = [&listener]
    {
        juce::StringArray sizes;
        for (const auto& line : listener.ownLog)
            if (line.startsWith ("size "))
                sizes.add (line);
        listener.ownLog.clear();
        return sizes.joinIntoString (", ");
    };

    editor->VdeleteSelection();
    EXPECT_EQ (area->VgetChildCount(), 0);
    EXPECT_EQ (sizesTold(), "size 700x700");

    // Too large for the shrunk area, the copies land where the originals were.
    editor->VpasteClipboard();
    EXPECT_EQ (area->VgetChildCount(), 4);
    EXPECT_EQ (sizesTold(), "size 1200x1050");

    area->VperformUndoAction();
    EXPECT_EQ (area->VgetChildCount(), 0);
    EXPECT_EQ (sizesTold(), "size 700x700") << "undoing the paste";
    // The listener is a local object and the area lives on until TearDown, so it has to be taken
    // off before the test returns.
    area->VremoveContainerListener (&listener);
}

TEST_F (EditorClipboard, ObjectsThatCannotGoInAreLeftOutAndTheUserIsWarned)
{
    // Prompts are answered from a queue while the guard lives, so no real window opens and the
    // test can read the title and text of each warning.
    VScriptedPromptService::Guard prompts;
    auto* locked = addModule ({ 100, 100, 100, 50 });
    addModule ({ 300, 100, 100, 50 });
    locked->VsetNonEditable (true);
    selectAllAndCopy();
    ASSERT_EQ (VEditorClipboard::VgetInstance().VgetObjectCount(), 2) << "a locked object is copied";

    // The answer has to be waiting before the paste, because the warning is raised during the
    // call.
    prompts.service.VqueueAlertAnswer (0);
    editor->VpasteClipboard();
    // Two originals and one pasted copy make three; the locked object does not stop the other from
    // being pasted.
    EXPECT_EQ (area->VgetChildCount(), 3) << "the locked copy is not pasted";
    ASSERT_EQ (prompts.service.prompts.size(), 1u);
    EXPECT_EQ (prompts.service.prompts[0].title, VUtility::VgetCaptionText (341));
    EXPECT_EQ (prompts.service.prompts[0].text, VUtility::VgetMessageText (159));

    // A container that takes no DSP modules takes nothing of the clipboard.
    VTestUndoableContainer elsewhere;
    VPlainEditor other (&elsewhere);
    prompts.service.VqueueAlertAnswer (0);
    other.VpasteClipboard();
    EXPECT_EQ (elsewhere.VgetChildCount(), 0);
    // Both copies are refused here, yet only one more prompt appears: the user is warned once per
    // paste, not once per object.
    EXPECT_EQ (prompts.service.prompts.size(), 2u);
}

TEST_F (EditorClipboard, CopyingReplacesTheClipboardWithCopiesThatOutliveTheirOriginals)
{
    auto* module = addModule ({ 100, 100, 100, 50 });
    module->VsetName ("Original");
    selectAllAndCopy();
    auto& clipboard = VEditorClipboard::VgetInstance();
    ASSERT_EQ (clipboard.VgetObjectCount(), 1);
    auto* copy = clipboard.VgetObject (0);
    EXPECT_NE (copy, module);
    // A copy on the clipboard has no parent and still carries the original's object ID. It gets a
    // new ID on the way into a container, as the undo test checks.
    EXPECT_EQ (copy->VgetParent(), nullptr);
    EXPECT_EQ (copy->VgetObjectID(), module->VgetObjectID());

    // The original goes; the copy stays and can be pasted into another editor.
    openArea();
    // Reopening the area destroyed the original, so module must not be used from here on, whereas
    // the clipboard still holds its own object.
    EXPECT_EQ (clipboard.VgetObjectCount(), 1);
    editor->VpasteClipboard();
    ASSERT_EQ (area->VgetChildCount(), 1);
    EXPECT_EQ (dynamic_cast<VNamedComponent*> (area->VgetChild (0))->VgetName(), "Original");

    editor->VresetSelectionLists();
    editor->VcopySelection();
    EXPECT_EQ (clipboard.VgetObjectCount(), 0) << "copying nothing empties the clipboard";
    // The counter starts at 1 after each copy, even an empty one, although the clipboard had been
    // pasted before.
    EXPECT_EQ (clipboard.VgetPasteCounter(), 1);
}

//==============================================================================
namespace
{
/** The property panel as the application shows it: a real property display fed
    with what the displays hand over. */
class PropertyDisplayPanels : public VEditorSidePanels
{
public:
    // Constructing the object makes it the side panels of the whole application, and the
    // destructor puts the previous ones back. It therefore belongs in a local scope, and nested
    // ones must end in reverse order.
    PropertyDisplayPanels()  { previous = VEditorSidePanels::Vinstall (this); }
    ~PropertyDisplayPanels() override { VEditorSidePanels::Vinstall (previous); }

    void VshowObjectProperties (VUndoableContainer* undo, const juce::Array<VBaseObject*>& objects,
                                VObjectPropertyTable&, bool editable, bool superUser) override
    {
        juce::Array<VGUIComponent*> views;
        for (auto* object : objects)
        {
            // A display among the objects means that nothing is selected and the container's own
            // properties are to be shown, which ends the search. Otherwise the views are collected
            // and anything else is passed over.
            if (auto* shownDisplay = dynamic_cast<VSelectableDisplay*> (object))
            {
                display.VsetPropertyContainer (undo, shownDisplay->VgetContainer(), editable, superUser);
                return;
            }
            if (auto* view = dynamic_cast<VGUIComponent*> (object))
                views.add (view);
        }
        display.VsetPropertyComponents (undo, &views, editable, superUser);
    }

    // Passing no views empties the panel and makes it forget the ones it had.
    void VclearObjectProperties() override      { display.VsetPropertyComponents (nullptr, nullptr, false, false); }
    void VsetLibraryType (int) override         {}

    VObjectPropertyDisplay display;
    VEditorSidePanels* previous = nullptr;
};
} // namespace

TEST_F (EditorOperations, ThePropertyPanelNeverKeepsAViewTheEditorDeleted)
{
    struct Case
    {
        const char* what;
        std::function<void()> removeWhatIsShown;
    };
    // These are three ways to lose the shown view: two go through the editor's selection, and the
    // third takes the model away underneath it by undoing its addition.
    const Case cases[] = {
        { "deleted", [this] { editor->VdeleteSelection(); } },
        { "cut", [this] { editor->keyPressed (juce::KeyPress ('x', juce::ModifierKeys::ctrlModifier, 'x')); } },
        { "its addition undone", [this] { container->VperformUndoAction(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PropertyDisplayPanels panels;
        auto* added = makeViewChild (500, 300, 40, 30);
        added->VsetName ("shown");
        // With the buffer cleared first, the addition is the newest step, so the undo case removes
        // exactly this child.
        container->VclearUndoBuffer();
        container->VaddChild (added);   // its own undo step
        // The ID is kept because added may be gone after the removal, and the check on the view
        // needs something to look for.
        const auto addedID = added->VgetObjectID();
        editor->VresetSelectionLists();
        editor->VguiComponentSelectRequestHandler (view (added));
        editor->VupdatePropertyPanel (true);
        // The panel must really show the object at this point, or the edit sent later would prove
        // nothing.
        ASSERT_TRUE (panels.display.VisKindShown (nameProperty));

        c.removeWhatIsShown();
        ASSERT_EQ (editor->viewOf (addedID), nullptr);
        // Under the sanitizers an edit that reached the deleted view fails here.
        panels.display.VpropertyInputBoxValueChanged (nameProperty, juce::var ("renamed"));
        // The late edit must not land on one of the remaining children either.
        for (auto* child : children)
            EXPECT_NE (dynamic_cast<VNamedComponent*> (child)->VgetName(), "renamed");
        // The cut case leaves a copy on the shared clipboard, which this fixture's TearDown does
        // not empty.
        VEditorClipboard::VgetInstance().Vclear();
    }
}

TEST_F (EditorOperations, ADestroyedEditorEmptiesThePropertyPanelOnlyWhenItShowedItsObjects)
{
    PropertyDisplayPanels panels;
    VTestUndoableContainer otherContainer;
    auto other = std::make_unique<VPlainEditor> (&otherContainer);

    editor->VguiComponentSelectRequestHandler (view (children[0]));
    editor->VupdatePropertyPanel (true);
    // The second editor never filled the panel, so its destruction must not clear what the first
    // one shows.
    other.reset();   // showed nothing: the panel keeps the selection
    EXPECT_TRUE (panels.display.VisKindShown (nameProperty));
    EXPECT_TRUE (editor->VisShowingProperties());

    editor.reset();
    EXPECT_FALSE (panels.display.VisKindShown (nameProperty));
    // The editor is gone but the container still owns the children, so the name can be read to see
    // that the edit went nowhere.
    panels.display.VpropertyInputBoxValueChanged (nameProperty, juce::var ("renamed"));
    EXPECT_EQ (children[0]->VgetName(), "a");
}

TEST_F (EditorOperations, AnUndoneRenameGivesTheNewNameBackAndKeepsTheOldOne)
{
    VScriptedPromptService::Guard prompts;   // a name refused would warn: no warning may come
    PropertyDisplayPanels panels;
    // The registry is made after the children were added, so their names have to be entered by
    // hand in the loop.
    container->VcreateUniqueRegistries (true, false);
    auto* names = container->VgetNameRegistry();
    for (auto* child : children)
    {
        child->VsetParent (container.get());   // as the factory makes them
        names->VaddName (child->VgetName());
    }
    auto* a = children[0];

    editor->VguiComponentSelectRequestHandler (view (a));
    editor->VupdatePropertyPanel (true);
    panels.display.VpropertyInputBoxValueChanged (nameProperty, juce::var ("MainEQ"));
    ASSERT_EQ (a->VgetName(), "MainEQ");

    // The undo has to put back two things together, the name on the object and the entry in the
    // registry. If the registry kept "MainEQ", the later rename to it would be refused.
    container->VperformUndoAction();
    ASSERT_EQ (a->VgetName(), "a");
    EXPECT_TRUE (names->VhasName ("a"));
    EXPECT_FALSE (names->VhasName ("MainEQ"));

    // The user selects the module again and goes on renaming: the undone name is
    // free, the old one is not.
    editor->VguiComponentSelectRequestHandler (view (a));
    editor->VupdatePropertyPanel (true);
    panels.display.VpropertyInputBoxValueChanged (nameProperty, juce::var ("Other"));
    EXPECT_EQ (a->VgetName(), "Other");
    // The undone name is taken a second time, which also has to release "Other".
    panels.display.VpropertyInputBoxValueChanged (nameProperty, juce::var ("MainEQ"));
    EXPECT_EQ (a->VgetName(), "MainEQ");
    EXPECT_TRUE (prompts.service.prompts.empty());
    EXPECT_FALSE (names->VhasName ("Other"));

    editor->VguiComponentSelectRequestHandler (view (children[1]));
    editor->VupdatePropertyPanel (true);
    // This time a warning is expected, so an answer is queued; the earlier renames had none
    // because they must not ask.
    prompts.service.VqueueAlertAnswer (0);
    panels.display.VpropertyInputBoxValueChanged (nameProperty, juce::var ("MainEQ"));
    EXPECT_EQ (children[1]->VgetName(), "b") << "a name in use is still refused";
    EXPECT_EQ (prompts.service.prompts.size(), 1u);
    // Three objects hold three names, "MainEQ", "b" and "c", so neither the undone, the replaced
    // nor the refused rename left an entry behind.
    EXPECT_EQ (names->VgetNameCount(), 3);
}

TEST_F (EditorOperations, ThePropertyPanelFollowsTheSelectionWhateverChangedIt)
{
    PropertyDisplayPanels panels;
    // The name is read from the panel's table at each call, so the lambda follows whatever the
    // panel shows at that moment.
    auto shownName = [&panels] { return panels.display.VgetPropertyTable().VgetEntry (nameProperty).VgetValue().toString(); };
    auto* a = children[0];
    auto* b = children[1];

    // A left click: the editor's mouse-up refreshes the panel.
    editor->VguiComponentSelectRequestHandler (view (a));
    editor->VupdatePropertyPanel (true);
    ASSERT_EQ (shownName(), "a");

    struct Case
    {
        const char* what;
        std::function<void()> change;
        juce::String shown;   // empty: the container's own properties
    };
    // The cases build on one another and must keep their order: Escape clears the selection of b,
    // so the toggle that follows starts from nothing and selects a.
    const Case cases[] = {
        // A right click selects the view, then its menu takes the mouse-up.
        { "a right click on b", [&] { view (b)->VrequestSelect(); }, "b" },
        { "Escape", [&] { editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); }, {} },
        { "a toggle of a", [&] { editor->VguiComponentToggleSelectRequestHandler (view (a)); }, "a" },
        { "a lasso over b and c", [&] {
              editor->VresetSelectionLists();
              editor->VguiComponentMultipleSelectRequestHandler (view (b));
              editor->VguiComponentMultipleSelectRequestHandler (view (children[2])); }, "<several>" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.change();
        // None of these changes calls VupdatePropertyPanel itself, so the message loop has to run
        // before the panel can be expected to have caught up.
        VTestEnvironment::VrunMessageLoop (20);
        // With several objects selected the entry is flagged as multiple and its value says
        // little, so that case checks the flag instead of the name.
        const auto& entry = panels.display.VgetPropertyTable().VgetEntry (nameProperty);
        if (c.shown.isEmpty())
            EXPECT_FALSE (juce::StringArray ({ "a", "b", "c" }).contains (shownName())) << "the container is shown";
        else if (c.shown == "<several>")
            EXPECT_TRUE (entry.VisMultiple());
        else
            EXPECT_EQ (shownName(), c.shown);
    }
}

TEST_F (EditorOperations, ContextMenusOpenAtThePointerOfAScrolledZoomedView)
{
    std::vector<juce::Rectangle<int>> shownAt;
    // The installed function records where the menu would open and shows nothing. It refers to a
    // local vector, so the previous one is put back before the test ends.
    const auto previous = VPopupMenuPlacement::Vinstall (
        [&shownAt] (const juce::PopupMenu&, const juce::PopupMenu::Options& options, std::function<void (int)>)
        { shownAt.push_back (options.getTargetScreenArea()); });

    // The window at (100, 50), the editor panel's viewport at (20, 30) in it, the
    // editor zoomed to 150 % and scrolled by (300, 120).
    juce::Component window;
    window.setBounds (100, 50, 700, 500);
    juce::Viewport viewport;
    viewport.setBounds (20, 30, 600, 400);
    window.addAndMakeVisible (viewport);
    // The false tells the viewport not to delete the editor, which the fixture's unique_ptr owns.
    viewport.setViewedComponent (editor.get(), false);
    editor->VsetZoomFactor (1.5f);
    viewport.setViewPosition (300, 120);
    // Where the zoomed editor's corner lies in the viewport, as the viewport placed it.
    const auto corner = editor->getBoundsInParent().getTopLeft();
    // A negative corner shows that the scrolling took effect; at zero the test would miss errors
    // in the offset.
    ASSERT_LT (corner.x, 0);
    ASSERT_LT (corner.y, 0);
    auto onScreen = [&] (juce::Point<float> inEditor)
    {
        // The window and viewport offsets add up to (120, 80), then come the scrolled corner and
        // the point times 1.5. The point (150, 90) gives (225, 135), so the menu belongs at (345,
        // 215) plus the corner.
        return juce::Point<int> (100 + 20, 50 + 30) + corner + (inEditor * 1.5f).roundToInt();
    };

    auto* shownView = dynamic_cast<VEventLoggingView*> (view (children[1]));
    ASSERT_NE (shownView, nullptr);
    shownView->withMenu = true;
    const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);

    struct Case
    {
        const char* what;
        juce::Component* pressed;
        juce::Point<float> at;          // in the pressed component
        juce::Point<float> inEditor;    // the same point in the editor
    };
    // A press on a block is given in the block's own coordinates, so the block's position is added
    // to get the same point in the editor.
    const auto viewAt = shownView->getPosition().toFloat();
    const Case cases[] = {
        // Points whose zoomed place is a whole pixel, so that no rounding blurs the check.
        { "background near the top left", editor.get(), { 150, 90 }, { 150, 90 } },
        { "background low and right", editor.get(), { 560, 380 }, { 560, 380 } },
        { "background far down", editor.get(), { 900, 590 }, { 900, 590 } },
        { "a block near its top", shownView, { 6, 2 }, viewAt + juce::Point<float> (6, 2) },
        { "a block near its bottom", shownView, { 36, 28 }, viewAt + juce::Point<float> (36, 28) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Clearing the record lets the check below prove that this one press opened one menu.
        shownAt.clear();
        c.pressed->mouseDown (VeditorMouseEvent (*c.pressed, c.at, c.at, right));
        ASSERT_EQ (shownAt.size(), 1u);
        EXPECT_EQ (shownAt[0], juce::Rectangle<int> (onScreen (c.inEditor).x, onScreen (c.inEditor).y, 1, 1));
    }

    // The viewport dies with this function while the editor lives on, so the two are parted first.
    viewport.setViewedComponent (nullptr, false);
    VPopupMenuPlacement::Vinstall (previous);
}

TEST_F (EditorOperations, EachPropertyEditIsOneUndoStep)
{
    PropertyDisplayPanels panels;
    // The property kind of the component colour, used here as a second kind of edit on the same
    // object.
    constexpr int colourProperty = 7;
    for (auto* child : children)
        child->VsetParent (container.get());   // a rename asks the container for the name
    auto* a = children[0];
    auto* b = children[1];
    editor->VguiComponentSelectRequestHandler (view (a));
    editor->VupdatePropertyPanel (true);

    // Two different edits on a and one on b follow each other with a change of selection in
    // between; neither the shared object nor the shared property kind may join them into one step.
    panels.display.VpropertyInputBoxValueChanged (nameProperty, juce::var ("first"));
    panels.display.VpropertyInputBoxValueChanged (colourProperty, juce::var ("Red"));
    editor->VguiComponentSelectRequestHandler (view (b));
    editor->VupdatePropertyPanel (true);
    panels.display.VpropertyInputBoxValueChanged (nameProperty, juce::var ("second"));
    ASSERT_EQ (a->VgetComponentColour(), "Red");
    ASSERT_EQ (b->VgetName(), "second");

    // Undo runs from the newest edit back: b's name, then a's colour, then a's name. After each
    // step the older edits are checked to be still in place.
    container->VperformUndoAction();
    EXPECT_EQ (b->VgetName(), "b");
    EXPECT_EQ (a->VgetComponentColour(), "Red");
    EXPECT_EQ (a->VgetName(), "first");
    container->VperformUndoAction();
    EXPECT_EQ (a->VgetComponentColour(), "black");
    EXPECT_EQ (a->VgetName(), "first");
    container->VperformUndoAction();
    EXPECT_EQ (a->VgetName(), "a");
    // Three undos empty the buffer, so selecting objects and refreshing the panel added no steps
    // of their own.
    EXPECT_TRUE (container->VisUndoBufferEmpty());
}
