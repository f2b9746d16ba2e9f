// The editor base and the document editor: the grid switches, the keys and the
// background popup, drops, the edit requests to the panel, the title block, the
// document data dialog and the growing document; and the grid images themselves.
#include "VEditorTestSupport.h"

#include "compiler/modules/VAWDSPModuleComponent.h"
#include "compiler/modules/VDSPModuleComponent.h"
#include "project/VProjectContainer.h"
#include "model/devices/marwen/VMarwenControlDevice.h"
#include "model/object/VObjectPropertyTable.h"
#include "support/VScriptedDialogLauncher.h"
#include "ui/dialogs/VConsoleDocumentDataDialog.h"
#include "ui/dialogs/VDialogRegistry.h"
#include "support/VViewRenderHarness.h"
#include "ui/views/core/VSharedDrawingResources.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
/** A 100 x 100 undoable container with one child at (20, 30), 40 x 30, in an editor. */
class EditorWithView : public VEditorTest
{
protected:
    void SetUp() override
    {
        VEditorTest::SetUp();
        // The shared drawing resources must exist before the editor and its views, and TearDown
        // releases them after the editor is gone.
        VbuildSharedDrawingResources();
        container = std::make_unique<VTestUndoableContainer>();
        container->VsetContainerSize (100, 100);
        child = makeViewChild (20, 30, 40, 30);
        // The container takes the child over, which is why the fixture keeps a plain pointer. The
        // child is added before the editor builds its views, so that a view for it exists from the
        // start.
        container->VaddChild (child);
        editor = std::make_unique<VTestEditor> (container.get());
        editor->VinstantiateContainerGUIComponent();
        editor->VaddEditorListener (&panel);
    }

    void TearDown() override
    {
        // The editor works on the container through a raw pointer, so it has to be destroyed
        // first.
        editor.reset();
        container.reset();
        VreleaseSharedDrawingResources();
        VEditorTest::TearDown();
    }

    // Looks the view up by object ID on each call and keeps no pointer, because removing the child
    // and undoing that replaces its view.
    VGUISizableComponent* view() { return editor->viewOf (child->VgetObjectID()); }

    /** Whether the menu's item with this ID is enabled; false when it is missing. */
    static bool itemEnabled (const juce::PopupMenu& menu, int id)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().itemID == id)
                return it.getItem().isEnabled;
        return false;
    }

    std::unique_ptr<VTestUndoableContainer> container;
    VTestChild* child = nullptr;
    std::unique_ptr<VTestEditor> editor;
    VRecordingEditorListener panel;
};

/** Whether every pixel of the image has this colour. */
bool everyPixelIs (const juce::Image& image, juce::uint32 argb)
{
    // Compares the full ARGB value and stops at the first difference. An image without pixels
    // counts as uniform.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getARGB() != argb)
                return false;
    return true;
}
} // namespace

//==============================================================================
TEST_F (EditorWithView, TheGridShowsExactlyWhenEditableAndSuperUserAndOffline)
{
    using namespace VViewRenderHarness;
    // Rendered as the fixture leaves the editor, with no switch touched. Both sampled pixels lie
    // outside the child, which starts at (20, 30): a black grid point at (10, 20) and, one pixel
    // to its right, white background.
    const auto rendered = Vrender (*editor);
    EXPECT_EQ (Vargb (rendered, 10, 20), 0xff000000u);
    EXPECT_EQ (Vargb (rendered, 11, 20), 0xffffffffu);

    struct Case { bool editable, superUser; int online; };
    // Each case breaks just one of the three conditions, so a check that skipped one of them would
    // leave the grid visible in that case.
    for (const auto& c : { Case { true, true, 1 }, Case { false, true, 0 }, Case { true, false, 0 } })
    {
        editor->VsetEditable (c.editable);
        editor->VsetSuperUserMode (c.superUser);
        editor->VsetOnlineMode (c.online);
        // The three values are streamed so that a failure tells which case it was.
        EXPECT_TRUE (everyPixelIs (Vrender (*editor), 0xffeaeaeau)) << c.editable << c.superUser << c.online;
    }
}

TEST_F (EditorWithView, AViewSelectedInTheEditorPutsItsFourThumbsOnTheEditor)
{
    // Calls the handler directly, standing in for the request a view makes when it is clicked.
    editor->VguiComponentSelectRequestHandler (view());
    for (int corner = 0; corner < 4; ++corner)
    {
        ASSERT_NE (view()->VgetThumb (corner), nullptr);
        // The thumbs are children of the editor, not of the view, since JUCE clips a component to
        // its parent's bounds.
        EXPECT_EQ (view()->VgetThumb (corner)->getParentComponent(), editor.get());
    }
    editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (view()->VgetThumb (0), nullptr);
}

TEST_F (EditorWithView, KeysActOnlyInAnEditableEditorExceptEscape)
{
    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier);
    // The upper-case V checks that shortcuts ignore letter case. The last key, Ctrl+Shift+C, is
    // reported as handled yet must do nothing.
    const juce::KeyPress keys[] = { juce::KeyPress ('c', ctrl, 'c'), juce::KeyPress ('V', ctrl, 'V'),
                                    juce::KeyPress ('x', ctrl, 'x'), juce::KeyPress (juce::KeyPress::deleteKey),
                                    juce::KeyPress (juce::KeyPress::backspaceKey), juce::KeyPress (juce::KeyPress::leftKey),
                                    juce::KeyPress (juce::KeyPress::upKey), juce::KeyPress (juce::KeyPress::rightKey),
                                    juce::KeyPress (juce::KeyPress::downKey),
                                    juce::KeyPress ('c', juce::ModifierKeys (juce::ModifierKeys::ctrlModifier
                                                                             | juce::ModifierKeys::shiftModifier), 'C') };

    for (const auto& key : keys)
        EXPECT_TRUE (editor->keyPressed (key));
    // Ten keys give ten operations only by coincidence: Ctrl+X records two, copy and delete, while
    // Ctrl+Shift+C records none. An arrow key moves by 10 pixels.
    EXPECT_EQ (editor->operations, (std::vector<std::string> { "copy", "paste", "copy", "delete", "delete", "delete",
                                                                "move -10,0", "move 0,-10", "move 10,0", "move 0,10" }));

    editor->operations.clear();
    editor->VsetEditable (false);
    // Something is selected so that the keys would have a target. They are still consumed when the
    // editor is not editable, but neither record an operation nor touch the selection.
    editor->VguiComponentSelectRequestHandler (view());
    for (const auto& key : keys)
        EXPECT_TRUE (editor->keyPressed (key));
    EXPECT_TRUE (editor->operations.empty());
    EXPECT_EQ (editor->VgetSelectedComponentList().size(), 1);

    // Escape is the exception: it drops the selection in a locked editor too.
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (editor->VgetSelectedComponentList().isEmpty());
}

TEST_F (EditorWithView, ThePopupHasPasteAndUndoOnlyWhenEditableAndALoneMarkerIsNoUndo)
{
    container->VclearUndoBuffer();
    // Leaves the buffer with a start marker and nothing after it, the state in which an undo would
    // have no effect.
    container->VpushUndoStart();
    ASSERT_EQ (container->VgetUndoEntryCount(), 1);

    juce::PopupMenu menu;
    EXPECT_TRUE (editor->VaddDisplayPopupMenuItems (menu));
    EXPECT_FALSE (itemEnabled (menu, VBaseEditor::pasteItemID));
    EXPECT_FALSE (itemEnabled (menu, VBaseEditor::undoItemID));
    // Building the menu throws the lone marker away, so asking for the popup changes the undo
    // buffer.
    EXPECT_EQ (container->VgetUndoEntryCount(), 0);

    // A real change gives the undo something to restore, so the item becomes enabled.
    container->VremoveChild (child);
    juce::PopupMenu withUndo;
    editor->VaddDisplayPopupMenuItems (withUndo);
    EXPECT_TRUE (itemEnabled (withUndo, VBaseEditor::undoItemID));
    editor->VperformDisplayPopupAction (VBaseEditor::undoItemID);
    EXPECT_EQ (container->VgetChildCount(), 1);
    // The undo must bring back the view along with the child, not just the model object.
    EXPECT_NE (view(), nullptr);

    editor->VsetEditable (false);
    juce::PopupMenu none;
    EXPECT_TRUE (editor->VaddDisplayPopupMenuItems (none));
    // The call still returns true when the editor is not editable; it simply adds no items.
    EXPECT_EQ (none.getNumItems(), 0);
}

TEST_F (VEditorTest, ADropNeedsAContainer)
{
    VTestEditor orphan (nullptr);
    // Held in a unique_ptr because a refused drop leaves the component with the caller.
    auto dropped = std::unique_ptr<VTestChild> (makeViewChild (0, 0, 20, 20));
    EXPECT_FALSE (orphan.VdropOrPasteComponentToContainer (dropped.get()));
    EXPECT_FALSE (orphan.VinstantiateContainerGUIComponent());
    // Compares the whole error list, so building views without a container must add no error of
    // its own. The text has to match letter for letter, so the editor's message and this line
    // change together.
    EXPECT_EQ (log().errors(), juce::StringArray ("VBaseEditor::VdropOrPasteComponentToContainer: Errro data Model Container is NULL"));

    VTestUndoableContainer container;
    VTestEditor editor (&container);
    editor.VinstantiateContainerGUIComponent();
    EXPECT_TRUE (editor.VdropOrPasteComponentToContainer (dropped.get()));
    // After a successful drop the container owns the component; without the release it would be
    // deleted twice.
    auto* added = dropped.release();
    EXPECT_EQ (container.VgetChild (0), added);
    EXPECT_NE (editor.viewOf (added->VgetObjectID()), nullptr);
}

//==============================================================================
TEST_F (EditorWithView, ModuleViewsAskForTheirParameterEditors)
{
    VDSPModuleComponent module;
    module.VobjectInitialize();
    module.VsetObjectID (42);
    VGUINamedComponent moduleView (&module);
    // The cast selects the VComponent base of the editor as the parent, and the parent is set
    // before the view is initialised.
    moduleView.VsetParent (static_cast<VComponent*> (editor.get()));
    moduleView.VobjectInitialize();

    VAWDSPModuleComponent awModule;
    awModule.VobjectInitialize();
    awModule.VsetObjectID (43);
    VGUINamedComponent awView (&awModule);
    awView.VobjectInitialize();

    editor->VguiComponentEditRequestHandler (&moduleView);
    editor->VguiComponentEditRequestHandler (&awView);
    editor->VguiComponentCloseEditorRequestHandler (&moduleView);
    // Starts as true, so the false after the second query shows that the handler overwrites the
    // value and does not leave it alone.
    bool open = true;
    panel.openAnswer = true;
    editor->VguiComponentEditorOpenQueryHandler (&moduleView, open);
    EXPECT_TRUE (open);
    // The panel would answer yes, but it is not asked about this kind of module: "open? 43" is
    // missing from the requests below.
    editor->VguiComponentEditorOpenQueryHandler (&awView, open);
    EXPECT_FALSE (open);
    editor->VguiComponentEditRequestHandler (view());   // a plain component: nothing to open

    EXPECT_EQ (panel.requests, (std::vector<std::string> { "dsp 42", "aw 43", "close parameters 42", "open? 42" }));
    // The requests carry IDs as text, so the pointers are compared as well to make sure the module
    // itself is passed on.
    EXPECT_EQ (panel.objects[0], &module);
    EXPECT_EQ (panel.objects[1], &awModule);
}

TEST_F (EditorWithView, PartRequestsOpenTheProjectsScheduleAndControlSchematic)
{
    std::unique_ptr<VBaseObject> made (VBaseObject::VcreateObject (130001, nullptr, nullptr));
    auto* project = dynamic_cast<VProjectContainer*> (made.get());
    ASSERT_NE (project, nullptr);
    // The parts asked for below, such as the scheduler, are subcontainers that have to be created
    // first.
    project->VcreateMissingSubContainers();
    ASSERT_NE (project->VgetScheduler(), nullptr);

    // The child has the project as parent but belongs to this test. Declared after the project, it
    // is destroyed before it.
    std::unique_ptr<VTestChild> inProject (makeChild ("device", project));
    VGUINamedComponent partView (inProject.get());
    partView.VobjectInitialize();

    // Part 1 leads to the scheduler and part 2 to the control schematic, both found through the
    // project above the viewed object.
    editor->VguiComponentEditPartRequestHandler (&partView, 1);
    editor->VguiComponentEditPartRequestHandler (&partView, 2);
    editor->VguiComponentEditPartRequestHandler (&partView, 5);   // no DSP device: nothing
    editor->VguiComponentEditPartRequestHandler (view(), 1);      // no project: nothing

    // The control schematic may be missing from the project; its request is then left out, so the
    // expected count follows from what exists.
    ASSERT_EQ (panel.requests.size(), project->VgetControlSchematic() != nullptr ? 2u : 1u);
    EXPECT_EQ (panel.requests[0], "container 65535 0 0");
    EXPECT_EQ (panel.objects[0], static_cast<VComponent*> (project->VgetScheduler()));
    if (project->VgetControlSchematic() != nullptr)
    {
        EXPECT_EQ (panel.requests[1], "container 65534 0 1");
        EXPECT_EQ (panel.objects[1], static_cast<VComponent*> (project->VgetControlSchematic()));
    }
}

TEST_F (EditorWithView, AControlDeviceOpensItsOwnPagesAndOnlyUnderADSPDeviceAsItsPart)
{
    VMarwenControlDevice controller;
    controller.VsetObjectID (9);
    VGUINamedComponent controllerView (&controller);
    controllerView.VobjectInitialize();

    // Part 3 opens the controller itself and needs no parent. Part 4 depends on a DSP device above
    // it, and this controller stands alone, so a single request is recorded.
    editor->VguiComponentEditPartRequestHandler (&controllerView, 3);
    editor->VguiComponentEditPartRequestHandler (&controllerView, 4);   // no DSP device above it

    EXPECT_EQ (panel.requests, (std::vector<std::string> { "container 9 0 0" }));
    EXPECT_EQ (panel.objects[0], static_cast<VComponent*> (&controller));
}

TEST_F (EditorWithView, AContainerViewAsksForTheContainersEditorAndResizesAreTold)
{
    std::unique_ptr<VBaseObject> inner (VTestNamedContainer::create (testContainerType, nullptr));
    auto* innerContainer = dynamic_cast<VTestNamedContainer*> (inner.get());
    // The ID is what identifies the container in the open and close requests below.
    innerContainer->VsetObjectID (7);
    VGUINamedComponent containerView (innerContainer);
    containerView.VobjectInitialize();

    editor->VguiComponentEditRequestHandler (&containerView);
    editor->VguiComponentCloseEditorRequestHandler (&containerView);
    // Resizing the model is enough: the editor takes the new size and tells the panel, with no
    // call to the editor here.
    container->VsetContainerSize (300, 200);

    EXPECT_EQ (panel.requests, (std::vector<std::string> { "container 7 0 0", "close container 7", "resized 300x200" }));
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 300, 200));
}

//==============================================================================
namespace
{
/** A 1000 x 800 project whose document editor shows it; dialogs are scripted. */
class DocumentEditor : public VEditorTest
{
protected:
    void SetUp() override
    {
        VEditorTest::SetUp();
        // made owns the object, while project is the same object seen through its real type; no
        // second owner may be created from it.
        made.reset (VBaseObject::VcreateObject (130001, nullptr, nullptr));
        project = dynamic_cast<VProjectContainer*> (made.get());
        ASSERT_NE (project, nullptr);
        moved = makeViewChild (100, 100, 100, 100);
        project->VaddChild (moved);
        project->VsetContainerSize (1000, 800);
        editor = std::make_unique<VTestDocumentEditor> (project);
        editor->VinstantiateContainerGUIComponent();
        // As the console does at start-up.
        VDocumentDataDialogFace::Vinstall (VConsoleDocumentDataDialog::VgetInstance());
    }

    void TearDown() override
    {
        // The document editor points at the project, so it goes before the project does.
        editor.reset();
        made.reset();
        VdeleteAllDialogs();   // as the console does at shut-down
        VEditorTest::TearDown();
    }

    void doubleClickAt (int x, int y)
    {
        const juce::Point<float> at ((float) x, (float) y);
        // Passes one point as both positions and a click count of 2, so the event is a double
        // click without a drag.
        editor->mouseDoubleClick (VeditorMouseEvent (*editor, at, at, editorLeftButton, 2));
    }

    VScriptedDialogLauncher::Guard dialogs;
    std::unique_ptr<VBaseObject> made;
    VProjectContainer* project = nullptr;
    VTestChild* moved = nullptr;
    std::unique_ptr<VTestDocumentEditor> editor;
};
} // namespace

TEST_F (DocumentEditor, ADoubleClickOpensTheDocumentDataDialogOnlyInsideTheTitleBlock)
{
    const int w = editor->getWidth(), h = editor->getHeight();
    ASSERT_EQ (w, 1000);
    // The title block takes up the last 300 x 200 pixels. In the 1000 x 800 editor this click is
    // at (700, 600), exactly on its corner, and still counts as outside.
    doubleClickAt (w - 300, h - 200);
    EXPECT_TRUE (dialogs.launcher.launches.empty());

    // One pixel further in, at (701, 601), is the first point that opens the dialog.
    doubleClickAt (w - 299, h - 199);
    ASSERT_EQ (dialogs.launcher.launches.size(), 1u);
    const auto& launch = dialogs.launcher.launches[0];
    EXPECT_EQ (launch.title, "Project Information");
    EXPECT_EQ (launch.dialogID, 1);
    EXPECT_EQ (launch.content, VConsoleDocumentDataDialog::VgetExistingInstance());
    EXPECT_TRUE (launch.resizable);
    EXPECT_FALSE (launch.escapeKeyCloses);
    // The editor listens for the dialog's result just while it is open; closing it must remove the
    // registration again.
    EXPECT_TRUE (VisModalDialogResultListener (editor.get()));

    dialogs.launcher.VcloseDialog (0);
    EXPECT_FALSE (VisModalDialogResultListener (editor.get()));

    editor->VsetEditable (false);
    // This point, (990, 790), is well inside the block, so the unchanged launch count comes from
    // the editor being locked.
    doubleClickAt (w - 10, h - 10);
    EXPECT_EQ (dialogs.launcher.launches.size(), 1u);
}

TEST_F (DocumentEditor, TheDocumentDetailsPropertyIsAButtonThatOpensTheDialog)
{
    VObjectPropertyTable table;
    EXPECT_TRUE (editor->VfillObjectProperties (table, true, true));
    EXPECT_TRUE (table.VgetEntry (VDocumentEditor::documentDetailsProperty).VisPresent());

    // The property acts as a button: setting it opens the dialog and returns false. The second
    // call must open it again, so no pressed state may be remembered.
    EXPECT_FALSE (editor->VupdateObjectProperty (VDocumentEditor::documentDetailsProperty, {}));
    EXPECT_EQ (dialogs.launcher.launches.size(), 1u);
    EXPECT_FALSE (editor->VupdateObjectProperty (VDocumentEditor::documentDetailsProperty, {}));
    EXPECT_EQ (dialogs.launcher.launches.size(), 2u);
    dialogs.launcher.VcloseDialog (0);
    EXPECT_FALSE (VisModalDialogResultListener (editor.get()));
}

TEST_F (DocumentEditor, AMoveTowardsTheEdgeGrowsTheProjectDocumentButNeverShrinksIt)
{
    moved->VsetPosition (800, 400);   // ends at (900, 500)
    // The size is checked when a move ends, not on each change of position. The right edge at 900
    // is close to the width of 1000, which grows to 1200; the bottom at 500 is far from 800, so
    // the height stays.
    editor->VendMoveSelection();
    EXPECT_EQ (project->VgetContainerWidth(), 1200);
    EXPECT_EQ (project->VgetContainerHeight(), 800);
    EXPECT_EQ (editor->getWidth(), 1200);

    // Back near the origin the object needs far less room, yet the document keeps the width it has
    // gained.
    moved->VsetPosition (10, 10);
    editor->VendMoveSelection();
    EXPECT_EQ (project->VgetContainerWidth(), 1200);
    EXPECT_EQ (project->VgetContainerHeight(), 800);
}

TEST_F (DocumentEditor, TheTitleBlockSitsInTheEditorsBottomRightCorner)
{
    // Resizes the editor and not the project, so the block has to follow the editor's own size:
    // its corner is at 1400 - 300 = 1100 and 900 - 200 = 700, the base of the sample points below.
    editor->setSize (1400, 900);
    const auto image = VViewRenderHarness::Vrender (*editor);
    EXPECT_EQ (VViewRenderHarness::Vargb (image, 1100 + 2, 700 + 100), 0xff808080u);   // the frame
    EXPECT_EQ (VViewRenderHarness::Vargb (image, 1100 + 150, 700 + 60), 0xffffffffu);  // the body
    EXPECT_EQ (VViewRenderHarness::Vargb (image, 1100 - 5, 700 + 60), 0xffeaeaeau);   // left of it

    editor->VsetDocumentBlock (false);
    // Samples the same spot that was white in the block's body; with the block switched off, the
    // editor's plain background shows there.
    EXPECT_EQ (VViewRenderHarness::Vargb (VViewRenderHarness::Vrender (*editor), 1100 + 150, 700 + 60), 0xffeaeaeau);
}
