// The editor panel: hosting its editor, opening, reusing, closing and tiling child
// editor panels, and passing online state, live reading, presets and activation
// down to them; and a child panel's geometry surviving a save and a reload.
#include "app/panels/VEditorPanel.h"
#include "app/panels/VMultiPageEditorPanel.h"
#include "app/panels/VSiteManagerEditorPanel.h"

#include "compiler/VSchematicContainer.h"
#include "control/panel/VControlPanelContainer.h"
#include "control/logic/VControlSchematicContainer.h"
#include "model/connectivity/VComponentEditingAttributes.h"
#include "model/containers/VProjectPresetContainer.h"
#include "model/devices/frame/VBaseDevice.h"
#include "model/devices/VDeviceTestSupport.h"
#include "project/VProjectContainer.h"
#include "ui/editors/VControlPanelEditor.h"
#include "ui/editors/VEditorTestSupport.h"
#include "ui/editors/VPollingEditor.h"
#include "ui/editors/VSchematicEditor.h"
#include "ui/views/core/VSharedDrawingResources.h"
#include "support/VScreenInput.h"
#include "support/VSkipUnlessCI.h"
#include "support/VTestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
/** What the test editors did, in order, each line led by the editor's name. */
std::vector<std::string>& editorEvents()
{
    // A function-local static, so every editor writes to one list and the lines keep the true
    // order of calls across panels. It outlives a single test, which is why SetUp empties it.
    static std::vector<std::string> events;
    return events;
}

// Counts whole lines that match exactly, so "child poll on" does not also count "child poll off"
// or the lines of another editor.
int countEvents (const std::string& text)
{
    return (int) std::count (editorEvents().begin(), editorEvents().end(), text);
}

/** An editor that polls live values and records its online mode, preset marks
    and polling switches. */
class PanelTestEditor : public VWithTestViews<VBaseEditor>,
                        public VPollingEditor
{
public:
    // The name is fixed at construction and leads each event line. Editors meant to be told apart
    // in the event list need different names.
    PanelTestEditor (VBaseContainer* shown, std::string editorName)
        : VWithTestViews<VBaseEditor> (shown), name (std::move (editorName)) {}

    // The event is recorded first and the call then goes on to the base, so the editor really
    // changes mode and VgetOnlineMode and VgetEditable can be checked as well.
    void VsetOnlineMode (int mode) override
    {
        editorEvents().push_back (name + " online " + std::to_string (mode));
        VWithTestViews<VBaseEditor>::VsetOnlineMode (mode);
    }
    // Only records the index. The base version is not called, so no marks are drawn.
    void VshowPresetMembership (uint16_t index) override
    {
        editorEvents().push_back (name + " preset " + std::to_string (index));
    }
    void VupdatePresetIndicators() override { editorEvents().push_back (name + " indicators"); }

    std::string name;

protected:
    // Tests compare the number of these lines with the number of real switches, so a repeated
    // request for the state already in force must not arrive here.
    void vpollingActiveChanged (bool active) override
    {
        editorEvents().push_back (name + (active ? " poll on" : " poll off"));
    }
};

/** A container that makes one test editor (named after it) for a chosen panel type. */
class PanelTestContainer : public VNamedContainer
{
public:
    explicit PanelTestContainer (std::string editorName = "child") : name (std::move (editorName)) {}

    // Has three outcomes: false with type and editors untouched, true with an empty list, or true
    // with one new editor. The editor is a raw pointer handed over through the list, and the cast
    // picks the VComponent path to VBaseObject.
    bool VcreateObjectEditor (VBaseObject*, int& type, juce::Array<VBaseObject*>& editors) override
    {
        if (fails)
            return false;
        type = panelType;
        if (makesEditor)
            editors.add (static_cast<VComponent*> (new PanelTestEditor (this, name)));
        return true;
    }

    std::string name;
    // 0 opens a plain child panel, 1 a multi-page panel and 2 a site manager panel. The tests
    // expect 5 and -1 to be refused.
    int panelType = 0;
    bool fails = false, makesEditor = true;

protected:
    VBaseObject* vcreateObject (int32_t type, VBaseObject* parent) override { return VTestNamedContainer::create (type, parent); }
};

/** A device shown in a child panel through a test editor. */
class PanelTestDevice : public V3rdPartyDevice
{
public:
    explicit PanelTestDevice (VPhysicalDeviceFace* unit) : V3rdPartyDevice (unit) {}

    // Unlike PanelTestContainer this cannot fail and always asks for a plain panel. All its
    // editors are called "device" in the event list.
    bool VcreateObjectEditor (VBaseObject*, int& type, juce::Array<VBaseObject*>& editors) override
    {
        type = 0;
        editors.add (static_cast<VComponent*> (new PanelTestEditor (this, "device")));
        return true;
    }
};

/** An editor panel whose schematic names its IO card, and that lets tests hand it
    parameter and device control panels as their own classes will. */
class OpenEditorPanel : public VEditorPanel
{
public:
    using VEditorPanel::VEditorPanel;
    using VEditorPanel::vadoptDeviceControlPanel;
    using VEditorPanel::vadoptParameterPanel;

    // Copied out on each query, so a test may change a member between two button presses and the
    // next press sees the change.
    IOConfiguration configuration;

protected:
    // Ignores which schematic is asked about and always reports success. A missing part of the
    // card is therefore expressed by a null pointer inside the configuration, not by the return
    // value.
    bool vgetIOConfiguration (VSchematicContainer&, IOConfiguration& result) override
    {
        result = configuration;
        return true;
    }
};

/** Hands a panel's activation back down from the top, as the main component does. */
class MainComponentStandIn : public VPanelListener
{
public:
    // Keeps a reference, so the panel must outlive this object's use. The tests also have to
    // unregister it before it goes out of scope.
    explicit MainComponentStandIn (VEditorPanel& topPanel) : top (topPanel) {}

    void VpanelSaveHandler (juce::Component*) override {}
    void VpanelCloseHandler (juce::Component*) override {}
    // A component that is not a title bar panel is ignored. For the others the activation,
    // wherever it began, enters the top panel from above, which lets it update itself and its
    // children together.
    void VpanelActivatedHandler (juce::Component* panel) override
    {
        if (auto* activated = dynamic_cast<VBaseTitleBarPanel*> (panel))
            top.VpanelActivatedHandler (activated);
    }
    void VpresetChangedHandler (int index) override { presets.add (index); }

    VEditorPanel& top;
    juce::Array<int> presets;
};

/** A top-level editor panel (plain title bar, 804 x 619: children get 800 x 600)
    showing a 2000 x 1600 container through a test editor. */
class EditorPanelTest : public VEditorTest
{
protected:
    // The shared drawing resources are built before any panel or editor exists, and the event list
    // is emptied because it survives from the test before. The root is larger than the panel, so
    // the content can scroll.
    void SetUp() override
    {
        VEditorTest::SetUp();
        VbuildSharedDrawingResources();
        editorEvents().clear();
        root = std::make_unique<PanelTestContainer> ("top");
        root->VsetContainerSize (2000, 1600);
        top = std::make_unique<OpenEditorPanel> (nullptr);
        top->setBounds (0, 0, 804, 619);
    }

    // Runs in the reverse order of use: the panel goes first because its editor shows the root,
    // and the drawing resources go after everything that may draw with them. Locals of a test body
    // are already destroyed by now, so a test that shows a local container must reset the panel
    // itself.
    void TearDown() override
    {
        top.reset();
        root.reset();
        project.reset();
        VreleaseSharedDrawingResources();
        VEditorTest::TearDown();
    }

    // The panel takes over the editor, and topEditor is only a borrowed pointer that must not be
    // used after top is reset. Tests that need views of the root's children add those children
    // before calling this.
    void showTopEditor() { top->VsetEditor (topEditor = new PanelTestEditor (root.get(), "top")); }

    /** A child container of the root at (x, y) with a container size of w x h. */
    PanelTestContainer* addContainer (const std::string& name, int x, int y, int w, int h)
    {
        // The child is fully placed and sized before it is added, so anything that reacts to the
        // addition already sees its final geometry. The root takes it over, and the returned
        // pointer is borrowed.
        auto* child = new PanelTestContainer (name);
        child->VsetParent (static_cast<VComponent*> (root.get()));
        child->VsetPosition (x, y);
        child->VsetContainerSize (w, h);
        root->VaddChild (child);
        return child;
    }

    // Sends the request an editor would send, then looks the panel up by key. The result is null
    // when the request opened nothing, which is how the failure cases are detected. The variant is
    // part of the key, so one component can have several panels.
    VEditorPanel* open (VComponent* container, uint16_t variant = 0)
    {
        const auto id = container->VgetObjectID();
        top->VeditContainerRequest (id, variant, container, 0);
        return top->VgetChildEditorPanel (VEditorPanel::VmakeChildKey (id, variant));
    }

    // Gives null when the container has no editing attributes or they are of another class, so
    // callers assert the result before reading it.
    static VContainerEditingAttributes* attributesOf (VBaseContainer& container)
    {
        return dynamic_cast<VContainerEditingAttributes*> (container.VgetEditingAttributes());
    }

    std::unique_ptr<VProjectContainer> project;
    std::unique_ptr<PanelTestContainer> root;
    std::unique_ptr<OpenEditorPanel> top;
    // Borrowed from the panel and set by showTopEditor. It stays null in tests that install
    // another kind of editor.
    PanelTestEditor* topEditor = nullptr;
};

// Accepts a null panel and also gives null for an editor of another class. Tests that use the
// result directly have asserted the panel first.
PanelTestEditor* editorOf (VEditorPanel* panel)
{
    return panel != nullptr ? dynamic_cast<PanelTestEditor*> (panel->VgetEditor()) : nullptr;
}
} // namespace

//==============================================================================
TEST_F (EditorPanelTest, AChildOpensAtItsContainersPlaceAndASecondRequestShowsItAgain)
{
    showTopEditor();
    auto* small = addContainer ("small", 50, 60, 200, 150);
    auto* large = addContainer ("large", 300, 40, 900, 700);
    small->VsetName ("Small one");

    auto* panel = open (small);
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getParentComponent(), top.get());
    EXPECT_EQ (panel->VgetPanelTitle(), "Small one");
    // (x + 30, title + (y + 30 - title)) at zoom 1; the width gains 20.
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (80, 90, 220, 150));
    // The panel works on the container's own attributes object, so its place is stored with the
    // container from the moment it opens and can outlast the panel.
    auto* attributes = attributesOf (*small);
    ASSERT_NE (attributes, nullptr);
    EXPECT_EQ (panel->VgetEditingAttributes(), attributes);
    EXPECT_EQ (juce::Rectangle<int> (attributes->x, attributes->y, attributes->width, attributes->height),
               juce::Rectangle<int> (80, 90, 220, 150));
    EXPECT_EQ (attributes->scale, 1.0);
    EXPECT_EQ (editorOf (panel)->VgetContainer(), small);

    // The container is 900 x 700, but a new panel is cut to 400 x 400. The small one stayed below
    // that limit and kept its height of 150.
    auto* big = open (large);
    ASSERT_NE (big, nullptr);
    EXPECT_EQ (big->getBounds().getWidth(), 400);
    EXPECT_EQ (big->getBounds().getHeight(), 400);

    // Closing hides the panel and lowers the open count from 2 to 1. The panel object is kept,
    // which is why the next request returns the same pointer and the child panel count is still 2.
    panel->VtitleButtonActionHandler (VTitleBar::closeButtonID);
    EXPECT_FALSE (panel->isVisible());
    EXPECT_EQ (top->VgetOpenChildCount(), 1);

    EXPECT_EQ (open (small), panel);
    EXPECT_TRUE (panel->isVisible());
    EXPECT_EQ (top->VgetChildEditorPanelCount(), 2);
    EXPECT_EQ (top->VgetOpenChildCount(), 2);
    // The panel is already visible, yet the open count rises from 2 to 3. It follows requests, not
    // distinct panels, and the tiling test depends on this.
    EXPECT_EQ (open (small), panel);
    EXPECT_EQ (top->VgetOpenChildCount(), 3);

    // A second variant of the same component is a panel of its own.
    auto* second = open (small, 1);
    ASSERT_NE (second, nullptr);
    EXPECT_NE (second, panel);
}

TEST_F (EditorPanelTest, ChildrenOpenInsideAZoomedPanelAtTheScaledPlace)
{
    // The zoom is set before the child opens because the child's place is worked out from the
    // parent's zoom at that moment.
    showTopEditor();
    top->VsetZoomFactor (0.5f);
    // With the offset of 30 these give the 200 and 245 used below. Only the part under the title
    // bar, 245 - 15 = 230, is scaled, so y is 15 + 115 = 130.
    auto* shown = addContainer ("zoomed", 170, 215, 200, 150);
    auto* panel = open (shown);
    ASSERT_NE (panel, nullptr);
    // x = 200 * 0.5; y = 15 + (245 - 15) * 0.5.
    EXPECT_EQ (panel->VgetNormalBounds().getPosition(), juce::Point<int> (100, 130));
    // The content is the container's 2000 x 1600 at zoom 0.5.
    EXPECT_EQ (top->VgetContent()->getWidth(), 1000);
    EXPECT_EQ (top->VgetContent()->getHeight(), 800);
}

TEST_F (EditorPanelTest, RequestsThatCannotOpenAPanelCreateNothing)
{
    showTopEditor();
    auto* shown = addContainer ("odd", 10, 10, 100, 100);
    struct Case { int type; bool fails, makesEditor; const char* logged; };
    // Only a panel type outside the known range is logged. A container that refuses, or one that
    // agrees but supplies no editor, is turned away silently, which the null text stands for.
    const Case cases[] = {
        { 5, false, true, "VEditorPanel::VcreateChildEditorPanel: Invalid panelType" },
        { -1, false, true, "VEditorPanel::VcreateChildEditorPanel: Invalid panelType" },
        { 0, true, true, nullptr },
        { 0, false, false, nullptr },
    };
    for (const auto& c : cases)
    {
        shown->panelType = c.type;
        shown->fails = c.fails;
        shown->makesEditor = c.makesEditor;
        // Two cases log the same text and the log keeps growing, so each case compares with the
        // count taken just before it.
        const int before = c.logged != nullptr ? log().count (c.logged) : 0;
        EXPECT_EQ (open (shown), nullptr) << c.type;
        if (c.logged != nullptr)
            EXPECT_EQ (log().count (c.logged), before + 1) << c.type;
    }
    // A failed request must leave both counts alone. A raised open count with no panel behind it
    // would later select the wrong tile layout.
    EXPECT_EQ (top->VgetChildEditorPanelCount(), 0);
    EXPECT_EQ (top->VgetOpenChildCount(), 0);

    // A null component and a component that is not a container are both refused with the same
    // message, hence the count of two.
    top->VeditContainerRequest (9, 0, nullptr, 0);
    VTestChild notAContainer;
    top->VeditContainerRequest (9, 0, &notAContainer, 0);
    EXPECT_EQ (log().count ("VEditorPanel::VeditContainerRequest: Cannot edit child container component."), 2);

    // Without an editor the panel opens nothing.
    VEditorPanel bare (nullptr);
    bare.VeditContainerRequest (shown->VgetObjectID(), 0, shown, 0);
    EXPECT_EQ (bare.VgetChildEditorPanelCount(), 0);
}

TEST_F (EditorPanelTest, PagedContainersOpenAMultiPagePanelAndOnlyASiteMasterDeviceFillsTheSiteManagerPanel)
{
    showTopEditor();
    auto* paged = addContainer ("pages", 10, 10, 100, 100);
    // Type 1 puts the supplied editor on a page, so the panel starts with one page and still
    // reports that page's editor as its own.
    paged->panelType = 1;
    auto* multi = dynamic_cast<VMultiPageEditorPanel*> (open (paged));
    ASSERT_NE (multi, nullptr);
    EXPECT_EQ (multi->VgetPageCount(), 1);
    EXPECT_EQ (multi->VgetPageContainer(), paged);
    EXPECT_EQ (editorOf (multi)->name, "pages");

    auto* odd = addContainer ("odd", 10, 10, 100, 100);
    // An ordinary container can ask for type 2, and the panel is created. It then finds that the
    // container is not what it needs, logs that and stays without pages.
    odd->panelType = 2;
    auto* siteManager = dynamic_cast<VSiteManagerEditorPanel*> (open (odd));
    ASSERT_NE (siteManager, nullptr);
    EXPECT_EQ (siteManager->VgetPageCount(), 0);
    EXPECT_EQ (log().count ("VSiteManagerEditorPanel::VsetSiteManagerEditors. Invalid container object! Abort."), 1);
}

TEST_F (EditorPanelTest, RemovingAComponentClosesItsEditorsThenItsParameterPanelThenItsControlPanel)
{
    // Resetting first ends the fixture's capture before the new one is built. Plain assignment
    // would construct the new one while the old one still existed.
    capture.reset();
    capture = std::make_unique<VLogCapture> (4);
    showTopEditor();
    auto* both = addContainer ("both", 10, 10, 100, 100);
    const auto id = both->VgetObjectID();
    // Two variants of one component give two panels under different keys. A single remove request
    // carries only the object ID and has to close both.
    ASSERT_NE (open (both, 0), nullptr);
    ASSERT_NE (open (both, 1), nullptr);

    // sharedID is used for both a parameter panel and a control panel, so the order in which they
    // are removed can be seen.
    const uint16_t moduleID = 77, deviceID = 78, sharedID = 79;
    top->vadoptParameterPanel (moduleID, std::make_unique<VBaseTitleBarPanel> (top.get()), nullptr, nullptr);
    top->vadoptParameterPanel (sharedID, std::make_unique<VBaseTitleBarPanel> (top.get()), nullptr, nullptr);
    top->vadoptDeviceControlPanel (deviceID, std::make_unique<VBaseTitleBarPanel> (top.get()), nullptr);
    top->vadoptDeviceControlPanel (sharedID, std::make_unique<VBaseTitleBarPanel> (top.get()), nullptr);

    top->VeditComponentRemoveRequest (id);
    EXPECT_EQ (top->VgetChildEditorPanelCount(), 0);
    // Two components belong to the panel itself and four are the adopted panels. The two child
    // editor panels are gone from the component tree, not just hidden.
    EXPECT_EQ (top->getNumChildComponents(), 2 + 4);

    // The parameter panel goes first; the control panel under the same ID stays.
    top->VeditComponentRemoveRequest (sharedID);
    EXPECT_EQ (top->VgetParameterPanel (sharedID), nullptr);
    EXPECT_NE (top->VgetDeviceControlPanel (sharedID), nullptr);
    top->VeditComponentRemoveRequest (sharedID);
    EXPECT_EQ (top->VgetDeviceControlPanel (sharedID), nullptr);

    top->VeditComponentRemoveRequest (moduleID);
    top->VeditComponentRemoveRequest (deviceID);
    EXPECT_EQ (top->VgetParameterPanel (moduleID), nullptr);
    EXPECT_EQ (top->VgetDeviceControlPanel (deviceID), nullptr);
    EXPECT_EQ (top->getNumChildComponents(), 2);
    // Each request so far found something to close, so the message has not appeared. The next
    // request repeats an ID whose panels are gone and must log it once.
    EXPECT_EQ (log().count ("component editing panel not found"), 0) << log().text();

    top->VeditComponentRemoveRequest (id);
    EXPECT_EQ (log().count ("VEditorPanel::VeditComponentRemoveRequest: component editing panel not found. ID:"
                            + juce::String (id)), 1);
}

TEST_F (EditorPanelTest, DeletingAComponentInTheEditorClosesItsPanelWhileItStillExists)
{
    auto* shown = addContainer ("doomed", 10, 10, 100, 100);
    // The editor makes a view only for a type it knows, and the deletion below goes through a
    // selected view.
    shown->VsetGUIObjectTypeID (editorTestViewType);
    // The views of the root's children are made when the editor is set.
    showTopEditor();
    auto* panel = open (shown);
    ASSERT_NE (panel, nullptr);
    auto* view = topEditor->viewOf (shown->VgetObjectID());
    ASSERT_NE (view, nullptr);

    // Deletion acts on the selection, so the view is selected first. The child panel's editor
    // shows the container being deleted, so the panel has to close while that container still
    // exists.
    topEditor->VguiComponentSelectRequestHandler (view);
    topEditor->VdeleteSelection();
    EXPECT_EQ (top->VgetChildEditorPanelCount(), 0);
    EXPECT_EQ (root->VgetChildCount(), 0);
}

TEST_F (EditorPanelTest, AComponentRemovedOutsideTheEditorClosesItsPanelsWhileItStillExists)
{
    auto* shown = addContainer ("removed", 10, 10, 100, 100);
    auto* module = addContainer ("module", 200, 10, 100, 100);
    auto* kept = addContainer ("kept", 400, 10, 100, 100);
    showTopEditor();
    ASSERT_NE (open (shown), nullptr);
    // Both variants must close when the one component they show is removed.
    ASSERT_NE (open (shown, 1), nullptr);
    ASSERT_NE (open (kept), nullptr);
    // Kept as a value because the module is gone by the time its parameter panel is looked up at
    // the end.
    const auto moduleID = module->VgetObjectID();
    top->vadoptParameterPanel (moduleID, std::make_unique<VBaseTitleBarPanel> (top.get()), nullptr, nullptr);

    // As an undo or another editor would: straight through the container.
    root->VremoveChildByCompID (shown->VgetObjectID());
    root->VremoveChildByCompID (moduleID);
    // Of the three child panels only the one for "kept" is left, so the clean-up follows the
    // removed ID and does not sweep everything.
    EXPECT_EQ (top->VgetChildEditorPanelCount(), 1);
    EXPECT_NE (top->VgetChildEditorPanel (VEditorPanel::VmakeChildKey (kept->VgetObjectID(), 0)), nullptr);
    EXPECT_EQ (top->VgetParameterPanel (moduleID), nullptr);
}

TEST_F (EditorPanelTest, TilingFollowsTheOpenChildCountAndThePanelsOrder)
{
    showTopEditor();
    // The containers are placed so that the order by position, c, b, a, is the reverse of the
    // order of opening. Tiling by opening order would fail here.
    auto* ca = addContainer ("a", 400, 300, 100, 100);
    auto* cb = addContainer ("b", 100, 300, 100, 100);
    auto* a = open (ca);
    auto* b = open (cb);
    auto* c = open (addContainer ("c", 100, 40, 100, 100));
    ASSERT_TRUE (a != nullptr && b != nullptr && c != nullptr);

    // Three open children share the width of 800 as columns of 800 / 3 = 266. The third starts at
    // 2 + 2 * 266 = 534, so a has the bounds checked below.
    top->VtileChildPanels();
    EXPECT_TRUE (a->VisTiled() && b->VisTiled() && c->VisTiled());
    // Top to bottom, then left to right: c, b, a.
    EXPECT_EQ (c->VgetTilePosition(), 1);
    EXPECT_EQ (b->VgetTilePosition(), 2);
    EXPECT_EQ (a->VgetTilePosition(), 3);
    EXPECT_EQ (a->getBounds(), juce::Rectangle<int> (534, 17, 266, 600));

    // Untiling brings back the earlier bounds: a returns to 400 + 30 and 300 + 30.
    top->VuntileChildPanels();
    EXPECT_FALSE (a->VisTiled() || b->VisTiled() || c->VisTiled());
    EXPECT_EQ (a->getBounds().getPosition(), juce::Point<int> (430, 330));

    // Five requests, two of them repeats: layout 5 tiles nothing.
    open (ca);
    open (cb);
    ASSERT_EQ (top->VgetOpenChildCount(), 5);
    // With b hidden only a and c are asked to tile. Each refuses the position once, which gives
    // the two log lines expected below.
    b->VhidePanel();
    top->VtileChildPanels();
    EXPECT_FALSE (a->VisTiled() || b->VisTiled() || c->VisTiled());
    EXPECT_EQ (log().count ("VBaseTitleBarPanel::VtilePanel: Invalid tile position"), 2);
}

TEST_F (EditorPanelTest, ADragNearTheViewsEdgeScrollsItByTwentyWithinTheContent)
{
    showTopEditor();
    auto* scroll = top->VgetScrollWindow();
    ASSERT_EQ (top->VgetContent()->getWidth(), 2000);
    // The sizes are read from the scroll window because scroll bars and borders reduce them. The
    // cases for the right and bottom edges are built from them.
    const int viewWidth = scroll->getViewWidth();
    const int viewHeight = scroll->getViewHeight();

    struct Case { juce::Point<int> view, drag, expected; };
    // View and drag are both in content coordinates. With the view at 100, a drag at 119 is 19
    // from the edge and scrolls to 80, while 120 is 20 away and does nothing. From 10 the step of
    // 20 stops at 0, and at the far right the view is already at its limit and stays.
    const Case cases[] = {
        { { 100, 100 }, { 119, 300 }, { 80, 100 } },
        { { 100, 100 }, { 120, 300 }, { 100, 100 } },
        { { 0, 100 }, { 5, 300 }, { 0, 100 } },
        { { 10, 100 }, { 12, 300 }, { 0, 100 } },
        { { 100, 100 }, { 100 + viewWidth - 19, 300 }, { 120, 100 } },
        { { 100, 100 }, { 300, 100 + viewHeight - 10 }, { 100, 120 } },
        { { 2000 - viewWidth, 100 }, { 1990, 300 }, { 2000 - viewWidth, 100 } },
    };
    for (const auto& c : cases)
    {
        // Set anew for each case, so no case depends on where the one before it left the view.
        scroll->setViewPosition (c.view);
        top->VdragMoved (c.drag.x, c.drag.y);
        EXPECT_EQ (scroll->getViewPosition(), c.expected) << c.view.toString() << " " << c.drag.toString();
    }
}

TEST_F (EditorPanelTest, OnlineASchematicPanelShowsTheResourceButtonAndItsEditorIsNotEditable)
{
    auto* schematicEditor = new VSchematicEditor (root.get());
    top->VsetEditor (schematicEditor);
    auto* bar = top->VgetTitleBar();
    // The button can only be shown when it has an image, so the online check depends on this. The
    // offline check does not, because the button is hidden either way.
    const bool hasImage = VTitleBar::VgetButtonImageName (VTitleBar::deviceResourceButtonID) != nullptr;

    top->VsetOnlineState (1, 0x42, nullptr);
    EXPECT_FALSE (schematicEditor->VgetEditable());
    EXPECT_EQ (schematicEditor->VgetOnlineMode(), 1);
    EXPECT_EQ (bar->VgetBackgroundColour(), juce::Colour (VBaseTitleBarPanel::onlineTitleColour));
    if (hasImage)
    {
        EXPECT_TRUE (bar->VisButtonShown (VTitleBar::deviceResourceButtonID));
    }

    top->VsetOnlineState (0, 0, nullptr);
    EXPECT_TRUE (schematicEditor->VgetEditable());
    EXPECT_FALSE (bar->VisButtonShown (VTitleBar::deviceResourceButtonID));
}

TEST_F (EditorPanelTest, TheResourceButtonAndTheMicPrePageAskTheEditorsListenersForTheCardsPanels)
{
    auto* schematic = new VSchematicContainer();
    root->VaddChild (schematic);
    // The editor shows a real VSchematicContainer here, which the panel needs in order to ask for
    // the IO card configuration.
    auto* schematicEditor = new VSchematicEditor (schematic);
    top->VsetEditor (schematicEditor);
    VRecordingEditorListener listener;
    schematicEditor->VaddEditorListener (&listener);

    VTestChild first, second, third, resource;
    first.VsetObjectID (11);
    second.VsetObjectID (12);
    third.VsetObjectID (13);
    top->configuration = { "Pelora_MicPre_xml", &first, &first, &second, &third, &resource };

    // The button asks for the resource panel of the second component, ID 12, and the mic pre page
    // asks for that of the third, ID 13. A page with another name asks for nothing.
    top->VtitleButtonActionHandler (VTitleBar::deviceResourceButtonID);
    top->VcontrolPanelPageChangeRequest ("Another page");
    top->VcontrolPanelPageChangeRequest (VEditorPanel::micPrePanelPageName);
    EXPECT_EQ (listener.requests, (std::vector<std::string> { "resource 12", "micpre 13" }));

    // With the needed component missing no request is sent, so the listener still holds the two
    // from before.
    top->configuration.third = nullptr;
    top->VcontrolPanelPageChangeRequest (VEditorPanel::micPrePanelPageName);
    top->configuration.second = nullptr;
    top->VtitleButtonActionHandler (VTitleBar::deviceResourceButtonID);
    EXPECT_EQ (listener.requests.size(), 2u);
    // The listener is a local and the editor lives until TearDown, so it has to be removed before
    // it goes out of scope.
    schematicEditor->VremoveEditorListener (&listener);
}

TEST_F (EditorPanelTest, ChildrenTakeTheOnlineStateWithTheIdentityOfWhatTheyShow)
{
    showTopEditor();
    VTestPhysicalDevice unit (0x5001);
    auto* device = new PanelTestDevice (&unit);
    root->VaddChild (static_cast<VComponent*> (device));
    auto* plain = addContainer ("plain", 10, 10, 100, 100);

    // Going online before opening anything shows that a new child takes on the state its parent
    // already has.
    top->VsetOnlineState (1, 0x99, nullptr);
    auto* devicePanel = open (static_cast<VComponent*> (device));
    auto* plainPanel = open (plain);
    ASSERT_TRUE (devicePanel != nullptr && plainPanel != nullptr);
    EXPECT_EQ (devicePanel->VgetOnlineState(), 1);
    // A child showing a device uses that device's key, while a child showing a plain container
    // inherits the parent's 0x99.
    EXPECT_EQ (devicePanel->VgetDeviceKey(), 0x5001u);
    EXPECT_EQ (devicePanel->VgetDeviceRecord(), device->VgetDeviceID());
    EXPECT_EQ (plainPanel->VgetDeviceKey(), 0x99u);
    EXPECT_FALSE (editorOf (devicePanel)->VgetEditable());

    top->VsetOnlineState (0, 0, nullptr);
    EXPECT_EQ (devicePanel->VgetOnlineState(), 0);
    EXPECT_TRUE (editorOf (devicePanel)->VgetEditable());
    // Returning online with a different identity changes only the child that inherits it: the
    // plain panel moves to 0x98 and the device panel keeps 0x5001.
    top->VsetOnlineState (1, 0x98, nullptr);
    EXPECT_EQ (devicePanel->VgetDeviceKey(), 0x5001u);
    EXPECT_EQ (plainPanel->VgetDeviceKey(), 0x98u);

    // Parameter panels: their device's, else this panel's identity; control
    // panels: their device's address.
    auto* parameters = new VBaseTitleBarPanel (top.get());
    auto* unbound = new VBaseTitleBarPanel (top.get());
    auto* controls = new VBaseTitleBarPanel (top.get());
    // Ownership passes to the top panel, and the raw pointers stay usable for the checks as long
    // as it keeps the panels.
    top->vadoptParameterPanel (1, std::unique_ptr<VBaseTitleBarPanel> (parameters), nullptr, device);
    top->vadoptParameterPanel (2, std::unique_ptr<VBaseTitleBarPanel> (unbound), nullptr, nullptr);
    top->vadoptDeviceControlPanel (3, std::unique_ptr<VBaseTitleBarPanel> (controls), device);
    // A value not used before, so the key found on the unbound panel can only come from this call.
    top->VsetOnlineState (1, 0x97, nullptr);
    EXPECT_EQ (parameters->VgetDeviceKey(), 0x5001u);
    EXPECT_EQ (unbound->VgetDeviceKey(), 0x97u);
    EXPECT_EQ (controls->VgetDeviceKey(), device->VgetDeviceAddressValue());
    EXPECT_EQ (controls->VgetDeviceRecord(), device->VgetDeviceID());
    EXPECT_EQ (controls->VgetOnlineState(), 1);
}

TEST_F (EditorPanelTest, ASelectionInAChildActivatesItAndClearsTheParentsSelection)
{
    auto* inTop = makeViewChild (20, 20, 40, 30);
    // Both view children are added before the editor over their container is created, so that
    // viewOf finds them.
    root->VaddChild (inTop);
    auto* shown = addContainer ("child", 100, 100, 300, 200);
    auto* inChild = makeViewChild (10, 10, 40, 30);
    shown->VaddChild (inChild);
    showTopEditor();
    MainComponentStandIn main (*top);
    top->VaddPanelListener (&main);

    auto* child = open (shown);
    ASSERT_NE (child, nullptr);
    // Selecting in the top editor makes the top panel the active one, which is the starting state
    // the child has to take over.
    topEditor->VguiComponentSelectRequestHandler (topEditor->viewOf (inTop->VgetObjectID()));
    EXPECT_TRUE (top->VisActive());
    EXPECT_FALSE (child->VisActive());
    EXPECT_EQ (topEditor->VgetSelectedComponentList().size(), 1);

    auto* childEditor = editorOf (child);
    // The child's selection activates the child panel. The listener hands this back to the top
    // panel, which gives up its own active state and clears its selection, so only one panel holds
    // a selection.
    childEditor->VguiComponentSelectRequestHandler (childEditor->viewOf (inChild->VgetObjectID()));
    EXPECT_TRUE (child->VisActive());
    EXPECT_FALSE (top->VisActive());
    EXPECT_TRUE (topEditor->VgetSelectedComponentList().isEmpty());
    EXPECT_EQ (childEditor->VgetSelectedComponentList().size(), 1);

    // A preset change in the child reaches the main component through the parent.
    child->VpresetChanged (4);
    EXPECT_EQ (main.presets, juce::Array<int> (4));
    top->VremovePanelListener (&main);
}

TEST_F (EditorPanelTest, LiveReadingFollowsVisibilityAndOnlineStateAndStopsBeforeRunModeEnds)
{
    showTopEditor();
    top->VsetOnlineState (1, 0, nullptr);
    // On the way up the mode is set first and polling starts after it, so the editor is already
    // online when it begins to read.
    EXPECT_EQ (editorEvents(), (std::vector<std::string> { "top online 1", "top poll on" }));

    auto* panel = open (addContainer ("child", 10, 10, 100, 100));
    ASSERT_NE (panel, nullptr);
    // Opening a child while online starts its polling exactly once, without an off and on in
    // between.
    EXPECT_EQ (countEvents ("child poll on"), 1);
    EXPECT_EQ (countEvents ("child poll off"), 0);

    // The numbers are running totals since the child opened, not the change made by the step.
    struct Step { std::function<void()> act; int on, off; };
    // Hiding twice stops polling once, and switching on what is already on adds nothing. Hiding
    // the parent stops the child too, and applying the rule to the child while its parent is
    // hidden must not start it again.
    const Step steps[] = {
        { [&] { panel->VhidePanel(); }, 1, 1 },
        { [&] { panel->VhidePanel(); }, 1, 1 },
        { [&] { panel->VshowPanel(); }, 2, 1 },
        { [&] { editorOf (panel)->VsetPollingActive (true, true); }, 2, 1 },
        { [&] { top->VhidePanel(); }, 2, 2 },
        { [&] { panel->VapplyLiveUpdateRule(); }, 2, 2 },
        { [&] { top->VshowPanel(); }, 3, 2 },
        // Closing with the title bar only hides the child.
        { [&] { panel->VtitleButtonActionHandler (VTitleBar::closeButtonID); }, 3, 3 },
        { [&] { panel->VshowPanel(); }, 4, 3 },
    };
    int index = 0;
    for (const auto& step : steps)
    {
        step.act();
        EXPECT_EQ (countEvents ("child poll on"), step.on) << "step " << index;
        EXPECT_EQ (countEvents ("child poll off"), step.off) << "step " << index;
        ++index;
    }

    editorEvents().clear();
    // Going offline runs the other way round: each editor stops reading before its mode becomes 0,
    // and the panel's own editor is finished before the child's.
    top->VsetOnlineState (0, 0, nullptr);
    EXPECT_EQ (editorEvents(), (std::vector<std::string> { "top poll off", "top online 0", "child poll off", "child online 0" }));
}

// The same rule with the real control panel editor: its controls read live values
// only while the panel is online and shown, and reading stops before run mode ends.
TEST_F (EditorPanelTest, TheControlPanelEditorReadsLiveValuesOnlyWhileOnlineAndShown)
{
    std::unique_ptr<VBaseObject> pageObject (VBaseObject::VcreateObject (130003, nullptr, nullptr));
    auto* page = dynamic_cast<VControlPanelContainer*> (pageObject.get());
    ASSERT_NE (page, nullptr);
    std::unique_ptr<VBaseObject> editorObject (VBaseObject::VcreateObject (VControlPanelContainer::editorTypeID, nullptr,
                                                                           static_cast<VBaseContainer*> (page)));
    auto* editor = dynamic_cast<VControlPanelEditor*> (editorObject.get());
    ASSERT_NE (editor, nullptr);
    // The editor belongs to editorObject, so the panel must be told not to delete it. Otherwise it
    // would be deleted twice.
    top->VsetOwnsEditor (false);
    top->VsetEditor (editor);
    EXPECT_FALSE (editor->VisMeterReading());

    top->VsetOnlineState (1, 0, nullptr);
    EXPECT_EQ (editor->VgetOnlineMode(), 1);
    EXPECT_TRUE (editor->VisMeterReading());
    top->VhidePanel();
    EXPECT_FALSE (editor->VisMeterReading());
    top->VshowPanel();
    EXPECT_TRUE (editor->VisMeterReading());

    top->VsetOnlineState (0, 0, nullptr);
    EXPECT_FALSE (editor->VisMeterReading());
    EXPECT_EQ (editor->VgetOnlineMode(), 0);
    // The page and the editor are locals and die at the end of this body, before TearDown, so the
    // panel that points to the editor has to go now.
    top.reset();
}

TEST_F (EditorPanelTest, PresetMarksReachTheEditorFirstAndNewChildrenGetTheCurrentPreset)
{
    project.reset (dynamic_cast<VProjectContainer*> (VBaseObject::VcreateObject (VProjectContainer::objectTypeID, nullptr, nullptr)));
    ASSERT_NE (project, nullptr);
    ASSERT_NE (project->VgetPresetContainer(), nullptr);
    // Places the root below the project, so that the panel can reach the project's preset
    // container through the container it shows.
    root->VsetParent (static_cast<VComponent*> (project.get()));
    // The two presets differ, so the index a child receives shows whether the online or the
    // offline one was taken.
    project->VgetPresetContainer()->VsetLastOnlinePreset (3);
    project->VgetPresetContainer()->VsetLastOfflinePreset (5);
    showTopEditor();

    auto* offline = open (addContainer ("offline", 10, 10, 100, 100));
    ASSERT_NE (offline, nullptr);
    // The child is told its mode, then the current preset, then to refresh its indicators. Offline
    // this is preset 5, and the child opened after going online gets 3.
    EXPECT_EQ (editorEvents(), (std::vector<std::string> { "offline online 0", "offline preset 5", "offline indicators" }));

    top->VsetOnlineState (1, 0, nullptr);
    editorEvents().clear();
    auto* online = open (addContainer ("online", 10, 10, 100, 100));
    ASSERT_NE (online, nullptr);
    EXPECT_EQ (countEvents ("online preset 3"), 1);
    EXPECT_EQ (countEvents ("online indicators"), 1);

    editorEvents().clear();
    // Both calls reach the panel's own editor before the children, and one call is passed to every
    // panel before the next begins.
    top->VshowPresetMembership (7);
    top->VupdatePresetIndicators();
    EXPECT_EQ (editorEvents(), (std::vector<std::string> { "top preset 7", "offline preset 7", "online preset 7",
                                                           "top indicators", "offline indicators", "online indicators" }));
    // The panel goes while the root is still below the project. The link is then cut because
    // TearDown destroys the two separately.
    top.reset();
    root->VsetParent (nullptr);
}

TEST_F (EditorPanelTest, SavingMarksTheEditorsContainerUnmodifiedAndMuteButtonsAreForeignToChildren)
{
    showTopEditor();
    // Set by hand, so that the cleared flag afterwards can only come from the save button.
    static_cast<VComponent*> (topEditor)->VsetModifiedFlag (true);
    top->VtitleButtonActionHandler (VTitleBar::saveButtonID);
    EXPECT_FALSE (static_cast<VComponent*> (topEditor)->VisModified());

    auto* panel = open (addContainer ("child", 10, 10, 100, 100));
    ASSERT_NE (panel, nullptr);
    // The top panel accepts the mute button without a message. The child accepts neither, so each
    // of the two IDs is logged once although mute was pressed twice.
    top->VtitleButtonActionHandler (VTitleBar::muteButtonID);
    panel->VtitleButtonActionHandler (VTitleBar::muteButtonID);
    panel->VtitleButtonActionHandler (VTitleBar::unmuteButtonID);
    EXPECT_EQ (log().count ("VEditorPanel::VtitleButtonActionHandler: Unexpected title bar button ID:6"), 1);
    EXPECT_EQ (log().count ("VEditorPanel::VtitleButtonActionHandler: Unexpected title bar button ID:7"), 1);

    // A layout change of the child marks its container (and the root above it) modified.
    root->VsetModifiedFlag (false);
    panel->VsetZoomFactor (0.5f);
    EXPECT_TRUE (root->VisModified());
}

TEST_F (EditorPanelTest, AChildMovedAndZoomedOutReopensWhereItWasLeftAfterASaveAndReload)
{
    // Held by the test and never added to the root, so it outlives the first panel and can be
    // saved after that panel is gone.
    std::unique_ptr<VControlSchematicContainer> controller (dynamic_cast<VControlSchematicContainer*> (
        VBaseObject::VcreateObject (VControlSchematicContainer::objectTypeID, nullptr, nullptr)));
    ASSERT_NE (controller, nullptr);
    controller->VsetContainerSize (600, 300);
    showTopEditor();

    juce::String saved;
    {
        top->VeditContainerRequest (500, 0, controller.get(), 0);
        // For variant 0 the key is the object ID itself, so 500 can be used directly.
        auto* panel = top->VgetChildEditorPanel (500);
        ASSERT_NE (panel, nullptr);
        EXPECT_EQ (panel->VgetPanelTitle(), VEditorPanel::controllerEditorTitle);
        // The width of 600 is cut to 400, while the height of 300 is below the limit and stays.
        // The container is at the origin, so the offset of 30 gives the position.
        EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (30, 30, 400, 300));
        panel->VtitleDragStarted();
        // The offsets are added to the start at (30, 30), which gives (177, 122). The position is
        // kept on a grid of 10, rounded down, hence the (170, 120) expected after the reload.
        panel->VtitleDragged (147, 92);
        panel->VtitleDragEnded();
        panel->VsetZoomFactor (0.7f);
        // The panel is destroyed before the save, so whatever reaches the XML must already be held
        // by the container's attributes.
        top.reset();

        juce::MemoryOutputStream out;
        ASSERT_TRUE (controller->VsaveXML (out, 0, nullptr, nullptr));
        saved = out.toString();
    }
    EXPECT_TRUE (saved.contains ("<EDIT_ATTR")) << saved;

    // A new run: a fresh panel over a container read back from the saved text.
    auto element = juce::parseXML (saved);
    ASSERT_NE (element, nullptr) << saved;
    std::unique_ptr<VControlSchematicContainer> reloaded (dynamic_cast<VControlSchematicContainer*> (
        VBaseObject::VcreateObject (VControlSchematicContainer::objectTypeID, nullptr, nullptr)));
    ASSERT_TRUE (reloaded->VloadXML (*element)) << saved;
    auto* attributes = attributesOf (*reloaded);
    ASSERT_NE (attributes, nullptr);
    EXPECT_EQ (attributes->x, 170);
    EXPECT_EQ (attributes->y, 120);
    EXPECT_LT (attributes->scale, 1.0);

    // Nothing of the first panel is left, so place and zoom can only come from the attributes that
    // were read back.
    top = std::make_unique<OpenEditorPanel> (nullptr);
    top->setBounds (0, 0, 804, 619);
    showTopEditor();
    top->VeditContainerRequest (500, 0, reloaded.get(), 0);
    auto* panel = top->VgetChildEditorPanel (500);
    ASSERT_NE (panel, nullptr);
    // The saved place wins over the default of (30, 30), and zooming out has not changed the
    // panel's size.
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (170, 120, 400, 300));
    // The zoom has been through text and a change of number type, so it is compared with a
    // tolerance.
    EXPECT_NEAR (panel->VgetZoomFactor(), 0.7f, 1e-6);
    // The reloaded container is a local and is destroyed before TearDown, so the panel showing it
    // must go first.
    top.reset();
}

namespace
{
/** An undoable schematic that opens in a test editor. */
class UndoableTestSchematic : public VTestUndoableContainer
{
public:
    // Always offers one editor for a plain panel, so the undo test goes through the same request
    // path as the other children.
    bool VcreateObjectEditor (VBaseObject*, int& type, juce::Array<VBaseObject*>& editors) override
    {
        type = 0;
        editors.add (static_cast<VComponent*> (new PanelTestEditor (this, "schematic")));
        return true;
    }
};
} // namespace

TEST_F (EditorPanelTest, TheFirstCtrlZInAnOpenedSchematicUndoesTheLastEdit)
{
    // Keyboard focus and key delivery need a native window, which cannot be had without a display.
    if (! VTestEnvironment::VopenTestDisplay())
        VSKIP_UNLESS_CI ("puts the panel in a window: run under xvfb-run");

    auto* schematic = new UndoableTestSchematic();
    schematic->VsetParent (static_cast<VComponent*> (root.get()));
    schematic->VsetPosition (40, 40);
    schematic->VsetContainerSize (600, 400);
    auto* module = makeViewChild (100, 100, 40, 30);
    schematic->VaddChild (module);
    // Drops the step that added the first module. The only edit left to undo is the one made after
    // the panel opens.
    schematic->VclearUndoBuffer();
    root->VaddChild (static_cast<VComponent*> (schematic));

    showTopEditor();
    // Gives the panel a native window of its own. The peer used for the focus below exists only
    // after this.
    top->addToDesktop (0);
    top->setVisible (true);
    top->toFront (true);
    ASSERT_NE (top->getPeer(), nullptr);
    top->getPeer()->grabFocus();
    // Lets the pending window and focus events be handled before the schematic is opened.
    VScreenInput::Vpump (100);

    auto* panel = open (schematic);
    ASSERT_NE (panel, nullptr);
    VScreenInput::Vpump (100);
    auto* editor = editorOf (panel);
    ASSERT_NE (editor, nullptr);
    // The argument false means that the editor itself must have the focus, and a focused component
    // inside it does not count.
    EXPECT_TRUE (editor->hasKeyboardFocus (false)) << "the opened schematic's editor takes the keys";

    // An edit that no click in the editor went with: a module added to the schematic.
    schematic->VaddChild (makeViewChild (300, 100, 40, 30));
    ASSERT_EQ (schematic->VgetChildCount(), 2);

    // Ctrl+Z as the window delivers it: to the focused component, then up its parents.
    VScreenInput input;
    // One key press must take back exactly the last addition, so the count goes from 2 to 1 and
    // the first module stays.
    input.Vkey (juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 0));
    EXPECT_EQ (schematic->VgetChildCount(), 1);
    // Takes the native window away before TearDown destroys the panel.
    top->removeFromDesktop();
}
