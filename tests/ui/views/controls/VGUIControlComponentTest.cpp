// The control view base: limits from the model, the three covers by mode, the
// editing and online menus with their actions and dialogs, the module presets
// (directly and through the editor), binding to devices, and the parameter drop.
#include "ui/protocols/V3rdPartyControlTestSupport.h"

#include "model/containers/VProjectPresetContainer.h"
#include "model/object/VObjectPropertyTable.h"
#include "model/params/VDSPParameterID.h"
#include "support/VLogCapture.h"
#include "support/VRecordingViewListener.h"
#include "support/VViewRenderHarness.h"
#include "ui/dialogs/VConsoleNewPresetDialog.h"
#include "ui/editors/VBaseEditor.h"
#include "ui/protocols/VConsole3rdPartyControlConfigDialog.h"
#include "ui/protocols/VConsoleGenericControlDialog.h"
#include "ui/protocols/VConsoleNativeControlStringDialog.h"
#include "ui/protocols/VConsoleNativeControlStringScreen.h"
#include "ui/views/controls/VGUIControlComponent.h"
#include "ui/views/core/VViewTestDisplays.h"
#include "ui/views/modules/VGUIDSPModuleComponent.h"
#include "ui/widgets/VDragAndDropData.h"

#include <cstdlib>

/** A control view that exposes the detail-dialog helpers and keeps the drags it
    would hand the toolkit. */
class TestControlView : public VGUIControlComponent
{
public:
    using VGUIControlComponent::VGUIControlComponent;
    using VGUIControlComponent::vfillDetailConfigProperty;
    using VGUIControlComponent::vopenDetailConfig;
    using VGUIControlComponent::vwaitForDialog;

    // Descriptions in the order the view offered them. The override doesn't pass them on, so no
    // real drag session starts and a test can hand them to a target itself.
    std::vector<juce::var> drags;

protected:
    void vbeginToolkitDrag (const juce::var& description) override { drags.push_back (description); }
};

/** A display stand-in that answers the selection query with its list. */
class ControlSelectionListener : public VRecordingViewListener
{
public:
    // Views to report as selected, in drag order. The listener holds plain pointers and doesn't
    // own them, so the views must outlive the queries.
    juce::Array<VGUIComponent*> selection;
    void VgetSelectedComponents (juce::Array<VGUIComponent*>& views) override
    {
        // The base class handles the query first. The own list is then merged in without
        // duplicates, so a view already in the array isn't carried twice.
        VRecordingViewListener::VgetSelectedComponents (views);
        for (auto* v : selection)
            views.addIfNotAlreadyThere (v);
    }
};

/** A plain draggable view (no control) for drags that start elsewhere. */
class PlainDragView : public VGUIDragableComponent
{
public:
    using VGUIDragableComponent::VGUIDragableComponent;
    std::vector<juce::var> drags;

protected:
    void vbeginToolkitDrag (const juce::var& description) override { drags.push_back (description); }
};

/** An editor with no container: the tests put the views in by hand. */
class ControlTestEditor : public VBaseEditor
{
public:
    // With no container there is no model from which child views could be built. Views get in
    // through show() instead.
    ControlTestEditor() : VBaseEditor (nullptr) {}

    // Makes a view of the given class by hand and brings it up in a fixed order: parent first,
    // then initialisation, then insertion as a child, and the refresh last, when the view already
    // sits in the editor. The caller gets a plain pointer and must not delete the view.
    template <class ViewClass>
    ViewClass* show (VComponent* model)
    {
        auto* view = new ViewClass (model);
        view->VsetParent (static_cast<VComponent*> (this));
        view->VobjectInitialize();
        VaddChild (view);
        view->VrefreshFromDataModel();
        return view;
    }
};

namespace
{
/** The ID of each menu entry in order, -1 for a separator (sub-menus by their items). */
std::vector<int> menuIDs (const juce::PopupMenu& menu)
{
    // The walk stays on the top level, since the iterator doesn't recurse unless told to. A
    // sub-menu therefore gives one number, that of the item that opens it, and its own entries are
    // left out.
    std::vector<int> ids;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        ids.push_back (it.getItem().isSeparator ? -1 : it.getItem().itemID);
    return ids;
}

// Searches the sub-menus too and returns the first match, or null. The result points into the
// menu, so the menu must live as long as the item is used.
const juce::PopupMenu::Item* findControlMenuItem (const juce::PopupMenu& menu, int id)
{
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().itemID == id)
            return &it.getItem();
    return nullptr;
}

// Finds the sub-menu by its caption, because the item that opens it has no ID the tests know. It
// looks on the top level alone, returns null if there is none, and the pointer dies with the menu.
const juce::PopupMenu* presetSubMenu (const juce::PopupMenu& menu)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().subMenu != nullptr && it.getItem().text == "Save Module Parameters to Preset ...")
            return it.getItem().subMenu.get();
    return nullptr;
}

::testing::AssertionResult closeColour (juce::uint32 actual, juce::uint32 expected)
{
    // Alpha must match exactly, while red, green and blue may each be off by 2. Half-transparent
    // pixels are stored premultiplied, so reading them back can round: a red of 253 passes for
    // 255, 252 does not.
    const juce::Colour a (actual), e (expected);
    if (a.getAlpha() == e.getAlpha() && std::abs ((int) a.getRed() - (int) e.getRed()) <= 2
        && std::abs ((int) a.getGreen() - (int) e.getGreen()) <= 2 && std::abs ((int) a.getBlue() - (int) e.getBlue()) <= 2)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << juce::String::toHexString ((juce::int64) actual) << " is not "
                                         << juce::String::toHexString ((juce::int64) expected);
}

const juce::ModifierKeys coverLeft (juce::ModifierKeys::leftButtonModifier);

// A single left click at (5, 5) that has not moved: press position and current position are the
// same, and so are the press time and the event time. The target is both the event component and
// the original one.
juce::MouseEvent coverEvent (juce::Component& target)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 5.0f, 5.0f }, coverLeft,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &target, &target, now, { 5.0f, 5.0f }, now, 1, false);
}

constexpr int32_t levelModuleType = 10;
// The remap tests move controls to this device. Nothing in them makes it answer, which is what
// keeps the proxies there from becoming ready.
constexpr juce::uint64 otherDevice = 0x00A0B0C0D0E0ull;
} // namespace

class ControlViews : public V3rdPartyControlTest
{
protected:
    void SetUp() override
    {
        V3rdPartyControlTest::SetUp();
        // The type must be defined before addModule() can make a module of it. PRECISION 2 is what
        // the precision test relies on: it must show up there as "value x 100", unlike the gain
        // with its single decimal.
        defineModule (levelModuleType, "TPLevel", "<IO G_1_T_0_IN=\"1\" G_1_T_0_OUT=\"1\" IN_1_TO_64=\"TRUE\"/>"
                      "<DSP_PARAMETER ID=\"1\" NAME=\"Level\" MODTYPE=\"3\" DUPLICATE_POLICY=\"CHANNEL\" DEFAULT=\"0\""
                      " D_MIN=\"-1000\" D_MAX=\"1000\" D_STEP=\"1\" PRECISION=\"2\" THIRD_TYPE=\"3\"/>");
        alphaLevel = addModule (*alpha, levelModuleType, "Level", 1);
        ASSERT_NE (alphaLevel, nullptr);
        // The drag in progress is static state shared by all draggable views, so a drag left over
        // from another test would otherwise reach into this one.
        VGUIDragableComponent::VclearDragInProgress();
    }

    void TearDown() override
    {
        // Cleared on the way out as well, so that a test that ends in the middle of a drag leaves
        // nothing behind for whichever test runs next.
        VGUIDragableComponent::VclearDragInProgress();
        V3rdPartyControlTest::TearDown();
    }

    /** A gain control of Alpha's "Main" at the channel, in the project (not listed in it). */
    VControlBaseComponent* gain (uint8_t channel = 0, int dspType = 0, const juce::String& attributes = {})
    {
        // Module, the numbers 3, channel and 0, and the parameter are the same parts gainKey()
        // builds its key from. Change one and the other must follow, or the value checks look up a
        // key the control doesn't use.
        auto* control = bind (*alpha, *alphaMain, 3, channel, 0, gainParameter, dspType, attributes);
        control->VsetParent (project.get());
        return control;
    }

    /** A control bound to the gain of every channel of the list. */
    VControlBaseComponent* gains (std::initializer_list<int> channels)
    {
        // The first channel makes the control that is returned; each further one gets a control of
        // its own whose parameter is merged into it. So { 0, 7 } gives one control with two
        // parameters, in list order. The list must not be empty, since its first element is read
        // unchecked.
        auto* control = gain ((uint8_t) *channels.begin());
        for (auto it = channels.begin() + 1; it != channels.end(); ++it)
            EXPECT_TRUE (control->VmergeDSPParameterIDs (gain ((uint8_t) *it)));
        return control;
    }

    TestControlView* show (VComponent* model, VViewTestDisplay& where)
    {
        auto* view = where.addViewOf<TestControlView> (model);
        view->VaddGUIComponentListener (&listener);
        return view;
    }
    // Puts the view in the editor display, whose selectedCount the third-party menu items depend
    // on. Tests that want a view outside an editor pass another display.
    TestControlView* show (VComponent* model) { return show (model, editor); }

    juce::PopupMenu menuOf (VGUIControlComponent& view)
    {
        juce::PopupMenu menu;
        // The call must return true even where the menu stays empty, so tests for a missing menu
        // check the number of items and not the return value.
        EXPECT_TRUE (view.VaddPopupMenuItems (menu));
        return menu;
    }

    VProjectPresetContainer& presets() { return *project->VgetPresetContainer(); }
    // Key of the gain value in a module, built from the same numbers gain() binds with.
    uint32_t gainKey (uint8_t channel = 0) { return key (3, channel, 0, gainParameter); }

    juce::var presetValue (VDSPModuleComponent& module, int preset, uint32_t valueKey)
    {
        juce::var value;
        // A missing preset gives a void value, so the comparison fails and the test goes on. The
        // cast wraps negative numbers: -1 would ask for preset 65535.
        if (auto* p = module.VgetPreset ((uint16_t) preset))
            p->VgetValue (valueKey, value);
        return value;
    }

    VDSPCompilableComponent* alphaLevel = nullptr;
    // The default display of show(). Its selectedCount stands for the number of selected views,
    // and tests set it directly without selecting anything.
    VViewTestEditor editor;
    // Hears the target views. Its record adds up over a test, so tests clear it before the step
    // whose calls they count.
    ControlSelectionListener listener;
};

//==============================================================================
TEST_F (ControlViews, LimitsComeFromTheModelAndItsDefinitionAndTheLabelFollowsTheFont)
{
    struct Row { const char* attributes; int maximum, minimum, step; };
    // The first row shows the range without attributes: -800 to 120, step 1. The model can narrow
    // it but not widen it: MAX 100 is taken while 500 is cut to 120, and MIN -20 is taken while
    // -1000 is cut to -800. A step of 0 becomes 1.
    const Row rows[] = {
        { "", 120, -800, 1 },
        { "MAX=\"100\" MIN=\"-1000\" STEP=\"5\" VALUE=\"7\"", 100, -800, 5 },
        { "MAX=\"500\" MIN=\"-20\" STEP=\"0\"", 120, -20, 1 },
    };
    for (const auto& row : rows)
    {
        auto* control = gain (0, 0, juce::String (row.attributes) + " F_SIZE=\"12\"");
        auto* view = show (control);
        EXPECT_EQ (view->VgetMaximum(), row.maximum) << row.attributes;
        EXPECT_EQ (view->VgetMinimum(), row.minimum) << row.attributes;
        EXPECT_EQ (view->VgetStep(), row.step) << row.attributes;
        EXPECT_EQ (view->VgetMaximum(), control->VgetControlMaxValue());
        EXPECT_EQ (view->VgetStoredValue(), control->VgetFixedValue());
        EXPECT_FALSE (view->VisNonControllable());
        // A value the view has never shown is told apart from a real one by this marker.
        EXPECT_EQ (view->VgetLastShownValue(), VGUIControlComponent::noShownValue);
        // The label is one and a half times the font size: 12 gives 18.
        EXPECT_EQ (view->VgetLabelHeight(), 18);
        EXPECT_EQ (view->VgetMaximumWidth(), 1030);
        EXPECT_EQ (view->VgetMaximumHeight(), 1000);
    }

    auto* fixed = gain (1, 0, "NON_CONTROLLABLE=\"TRUE\" F_SIZE=\"15\"");
    auto* view = show (fixed);
    EXPECT_TRUE (view->VisNonControllable());
    EXPECT_EQ (view->VgetLabelHeight(), 22); // trunc (22.5)

    // A re-read takes a changed range; a resize a changed font.
    fixed->VsetControlMaxValue (50);
    // The font size is changed before the re-read, yet the label height is checked after the
    // resize, the step that picks it up.
    fixed->VsetFontSize (20);
    view->VobtainDataFromModel();
    EXPECT_EQ (view->VgetMaximum(), 50);
    // The size must really change, because the toolkit doesn't call resized() for a setSize() with
    // the same bounds. Font size 20 then gives 20 x 1.5 = 30.
    view->setSize (view->getWidth() + 10, view->getHeight());
    EXPECT_EQ (view->VgetLabelHeight(), 30);
}

TEST_F (ControlViews, TheCoversFollowTheModeTheSelectionAndTheControlsState)
{
    auto* view = show (gain());
    // Position in the child order, where a higher index lies further in front. -1 stands both for
    // a cover that was never made and for one that is not a child of the view at the moment.
    auto index = [view] (VControlSelectThumb* cover) { return cover != nullptr ? view->getIndexOfChildComponent (cover) : -1; };

    // Editing: the editing cover over the whole view takes the mouse.
    auto* editing = view->VgetEditingCover();
    ASSERT_NE (editing, nullptr);
    EXPECT_EQ (editing->getBounds(), view->getLocalBounds());
    // The hit test is what counts for the mouse: with the cover in front, the control below gets
    // no press while it is being edited.
    EXPECT_EQ (view->getComponentAt (5, 5), editing);

    view->vsetThumbVisible (true);
    auto* selection = view->VgetSelectionCover();
    ASSERT_NE (selection, nullptr);
    EXPECT_GT (index (selection), index (editing));
    // Both covers must follow a resize, otherwise a strip of the control would be left open to the
    // mouse or unmarked.
    view->setSize (90, 70);
    EXPECT_EQ (selection->getBounds(), juce::Rectangle<int> (0, 0, 90, 70));
    EXPECT_EQ (editing->getBounds(), juce::Rectangle<int> (0, 0, 90, 70));

    // Unusable while editing: the online cover comes, the editing cover stays on top.
    view->VcontrolOnlineStateChanged (view->VgetControlModel(), false);
    // The report that the control is unusable is what brings this cover into being, even though
    // the view is in editing mode.
    ASSERT_NE (view->VgetOnlineCover(), nullptr);
    EXPECT_GT (index (editing), index (view->VgetOnlineCover()));
    EXPECT_GT (index (selection), index (editing));

    // Online: the editing cover leaves the view but is kept; the online cover is on top
    // of everything but the selection.
    view->VsetDisplayMode (1, true);
    // The same object is kept for the way back, so leaving the editing mode must detach the cover
    // and not delete it.
    EXPECT_EQ (view->VgetEditingCover(), editing);
    EXPECT_EQ (index (editing), -1);
    EXPECT_GT (index (selection), index (view->VgetOnlineCover()));
    view->vsetThumbVisible (false);
    EXPECT_EQ (index (selection), -1);
    // With the selection gone and the editing cover detached, the online cover is the front child
    // and takes the press meant for the control.
    EXPECT_EQ (view->getComponentAt (5, 5), view->VgetOnlineCover());

    view->VcontrolOnlineStateChanged (view->VgetControlModel(), true);
    // Usable again: the cover is out of the child list, so the next hit test falls through to the
    // view itself.
    EXPECT_EQ (index (view->VgetOnlineCover()), -1);
    EXPECT_EQ (view->getComponentAt (5, 5), view);

    view->VsetDisplayMode (0, true);
    // Back in editing mode the very same cover object returns to the front.
    EXPECT_EQ (view->VgetEditingCover(), editing);
    EXPECT_EQ (view->getComponentAt (5, 5), editing);
}

TEST_F (ControlViews, AMappedControlWithoutReadyProxiesLiesUnderTheWhiteCoverThatSwallowsPresses)
{
    auto* control = gain();
    auto* view = show (control);
    view->VsetDisplayMode (1, true);
    // Going online doesn't make the cover by itself. It is missing here, so the one found later
    // comes from the remapping.
    ASSERT_EQ (view->VgetOnlineCover(), nullptr);

    // Its proxies on the other device exist but have heard nothing from it.
    view->VremapControlToNewDevice (otherDevice, nullptr);
    // Online and usable are separate states: the control is mapped to a device, but its proxies
    // are not ready. It takes both facts to put the cover up.
    ASSERT_TRUE (control->VisOnline());
    ASSERT_FALSE (control->VisUsable());
    view->VrefreshFromDataModel();
    auto* cover = view->VgetOnlineCover();
    ASSERT_NE (cover, nullptr);
    EXPECT_EQ (view->getComponentAt (5, 5), cover);
    // White at alpha 0xb2, which is 178 of 255 or about 70 percent, so the control shines through.
    // The cover is rendered alone to keep the control's own colours out of the pixel.
    EXPECT_TRUE (closeColour (VViewRenderHarness::Vargb (VViewRenderHarness::Vrender (*cover), 5, 5), 0xb2ffffffu));

    // Showing and remapping the view may already have left calls in the record, so it is emptied
    // before the presses.
    listener.calls().clear();
    // The handlers are called directly, without the toolkit's dispatch. Press, release and double
    // click must all end in the cover; a call in the listener would mean that one got through to
    // the view.
    cover->mouseDown (coverEvent (*cover));
    cover->mouseUp (coverEvent (*cover));
    cover->mouseDoubleClick (coverEvent (*cover));
    EXPECT_TRUE (listener.calls().empty());

    // The description becomes the tooltip.
    EXPECT_EQ (view->getTooltip(), "Ch 1 Gain");
    EXPECT_EQ (view->getTooltip(), control->VgetParameterDescription());
}

TEST_F (ControlViews, BindingFollowsTheEditorsModeSwitches)
{
    auto* control = gain();
    // The value is put into the module and not into the control, so reading it back from the
    // control proves the binding.
    ASSERT_TRUE (alphaMain->VsetCurrentValue (gainKey(), juce::var (-40)));
    auto* view = show (control);
    EXPECT_EQ (control->VgetValueVar(), juce::var (-40));

    view->VunbindControlOffline();
    // Unbound means without a module, and a control without a module has a void value, not 0 or
    // the last one read.
    EXPECT_TRUE (control->VgetValueVar().isVoid());
    EXPECT_EQ (control->VgetDSPModule(), nullptr);

    view->VbindControlOnline();
    EXPECT_TRUE (control->VisOnline());
    EXPECT_NE (view->VgetOnlineCover(), nullptr); // told unusable: nothing heard yet
    // The description counts channels from 1, so channel 0 reads "Ch 1".
    EXPECT_EQ (view->getTooltip(), "Ch 1 Gain");

    view->VunmapControlFromDevice();
    EXPECT_FALSE (control->VisOnline());
    // Unmapping doesn't leave the control unbound: it goes back to the offline module it was made
    // for.
    EXPECT_EQ (control->VgetDSPModule(), alphaMain);
    EXPECT_EQ (view->getComponentAt (5, 5), view->VgetEditingCover()); // usable again: no online cover
}

//==============================================================================
TEST_F (ControlViews, TheEditingMenuNeedsSuperUserRightsAndAnEditableModel)
{
    auto* control = gain();
    auto* view = show (control);
    const auto menu = menuOf (*view);
    // (The toolkit drops the separator that would open the menu.)
    EXPECT_EQ (menuIDs (menu), (std::vector<int> { 41, 40, -1, 42, 43 }));
    EXPECT_EQ (findControlMenuItem (menu, 41)->text, "Copy");
    EXPECT_EQ (findControlMenuItem (menu, 40)->text, "Delete");

    // The rights go with the mode unchanged: the menu goes with them.
    view->VsetDisplayMode (0, false);
    EXPECT_EQ (menuOf (*view).getNumItems(), 0);
    // The rights are given back first, so that the locked model alone accounts for the empty menu
    // that follows.
    view->VsetDisplayMode (0, true);
    control->VsetNonEditable (true);
    EXPECT_EQ (menuOf (*view).getNumItems(), 0);

    struct Row { int item; int slot; };
    // The control is still locked here, yet each action makes exactly one call. The check sits in
    // the building of the menu, and whoever calls the action directly goes past it.
    for (const auto& row : { Row { 40, 34 }, Row { 41, 35 }, Row { 42, 37 }, Row { 43, 38 } })
    {
        listener.calls().clear();
        view->VperformPopupAction (row.item);
        EXPECT_EQ (listener.callsOf (row.slot).size(), 1u) << row.item;
    }
}

TEST_F (ControlViews, ThePresetSubMenuListsTheNamedSlotsOfTheParametersDSPType)
{
    auto* control = gain();
    // The three presets straddle the limit for DSP type 0. Menu items are numbered 200 plus the
    // preset index, so index 2 is item 202, index 69 is item 269, the last one listed, and index
    // 70 would be 270, which must be missing.
    ASSERT_TRUE (presets().VaddProjectPresetData (2, "Evening", false));
    ASSERT_TRUE (presets().VaddProjectPresetData (69, "Last", false));
    ASSERT_TRUE (presets().VaddProjectPresetData (70, "Beyond", false));
    auto* view = show (control);
    view->VsetDisplayMode (1, true);
    // Stores the control's value in preset 2. That is what ticks item 202, while 269 stays
    // unticked because its preset has a name but no value of this control.
    ASSERT_TRUE (view->VcopyValueToPreset (2));

    auto menu = menuOf (*view);
    const auto* sub = presetSubMenu (menu);
    ASSERT_NE (sub, nullptr);
    ASSERT_NE (findControlMenuItem (*sub, 202), nullptr);
    // The index counts from 0 and the caption from 1, so preset 2 is shown as "(3)".
    EXPECT_EQ (findControlMenuItem (*sub, 202)->text, "(3) - Evening");
    EXPECT_TRUE (findControlMenuItem (*sub, 202)->isTicked);
    ASSERT_NE (findControlMenuItem (*sub, 269), nullptr);
    EXPECT_FALSE (findControlMenuItem (*sub, 269)->isTicked);
    EXPECT_EQ (findControlMenuItem (*sub, 270), nullptr);
    ASSERT_NE (findControlMenuItem (*sub, 401), nullptr);
    EXPECT_EQ (findControlMenuItem (*sub, 401)->text, "Create New Preset ...");

    // A DSP type 1 parameter reaches all 200 slots; with every one named there is
    // nothing left to create.
    auto* typeOne = show (gain (1, 1));
    typeOne->VsetDisplayMode (1, true);
    menu = menuOf (*typeOne);
    EXPECT_NE (findControlMenuItem (*presetSubMenu (menu), 270), nullptr);
    // Names the free slots alone; 2, 69 and 70 already have names. The list then runs up to item
    // 399, which is 200 + 199, and item 401 must go because no slot is left for a new preset.
    for (int i = 0; i < 200; ++i)
    {
        if (presets().VgetProjectPreset (i) == nullptr)
        {
            ASSERT_TRUE (presets().VaddProjectPresetData (i, "P" + juce::String (i), false));
        }
    }
    // The menu is a snapshot taken when it was built, so it has to be built again to see the new
    // names.
    menu = menuOf (*typeOne);
    EXPECT_NE (findControlMenuItem (*presetSubMenu (menu), 399), nullptr);
    EXPECT_EQ (findControlMenuItem (*presetSubMenu (menu), 401), nullptr);

    // No sub-menu for a value the device only reports, or one kept out of presets.
    auto* meter = bind (*alpha, *alphaMain, 1, 0, 0, meterParameter);
    auto* meterView = show (meter);
    meterView->VsetDisplayMode (1, true);
    EXPECT_EQ (presetSubMenu (menuOf (*meterView)), nullptr);
}

TEST_F (ControlViews, RemoveFromCurrentPresetNeedsACurrentPresetHoldingTheControlsValue)
{
    auto* view = show (gain());
    view->VsetDisplayMode (1, true);
    // The item is always there; only its state changes.
    auto removeEnabled = [this, view] {
        // A new menu for each check, since the item's state is worked out when the menu is built.
        // It is kept in a local because the item pointer leads into it.
        const auto menu = menuOf (*view);
        const auto* item = findControlMenuItem (menu, 95);
        EXPECT_NE (item, nullptr);
        return item != nullptr && item->isEnabled;
    };
    EXPECT_FALSE (removeEnabled()); // current preset 1000

    // Makes 4 the current preset. That alone isn't enough: the item stays disabled until the
    // control's value is stored there.
    presets().VsetLastOfflinePreset (4);
    EXPECT_FALSE (removeEnabled());
    ASSERT_TRUE (view->VcopyValueToPreset (4));
    EXPECT_TRUE (removeEnabled());

    // Storing the value may have marked the project, so the flag is reset to make sure it is the
    // removal that sets it.
    project->VsetModified (false);
    view->VperformPopupAction (95);
    ASSERT_EQ (listener.callsOf (40).size(), 1u);
    // The action carries no preset number of its own; the 4 in the call is the current preset.
    EXPECT_EQ (listener.callsOf (40)[0].numbers, std::vector<int> { 4 });
    EXPECT_TRUE (project->VisModified());
}

TEST_F (ControlViews, ThirdPartyItemsNeedOneSelectedViewOfOneNamedOrNameableParameter)
{
    auto* control = gain();
    auto* view = show (control);
    view->VsetDisplayMode (1, true);
    // One selected view is the precondition for the third-party items; the last part of the test
    // sets this to 2 to show them go.
    editor.selectedCount = 1;

    auto menu = menuOf (*view);
    // For an unnamed parameter, item 96 offers to create a name and the removal, 98, is there but
    // disabled. Once a name exists, 97 takes the place of 96 and 98 becomes enabled.
    ASSERT_NE (findControlMenuItem (menu, 96), nullptr);
    EXPECT_EQ (findControlMenuItem (menu, 96)->text, "Create 3rd Party Control Object Name");
    ASSERT_NE (findControlMenuItem (menu, 98), nullptr);
    EXPECT_FALSE (findControlMenuItem (menu, 98)->isEnabled);
    EXPECT_EQ (findControlMenuItem (menu, 97), nullptr);
    EXPECT_EQ (findControlMenuItem (menu, 100), nullptr); // DSP type 0

    configure (*alpha, *alphaMain, gainKey(), "MainGain");
    menu = menuOf (*view);
    ASSERT_NE (findControlMenuItem (menu, 97), nullptr);
    EXPECT_EQ (findControlMenuItem (menu, 97)->text, "Change 3rd Party Control Object Name : \"MainGain\"");
    EXPECT_TRUE (findControlMenuItem (menu, 98)->isEnabled);
    EXPECT_EQ (findControlMenuItem (menu, 96), nullptr);

    // Two views selected, two parameters, or no editor: none of 96 to 101.
    auto noThirdParty = [] (const juce::PopupMenu& m) {
        for (int id = 96; id <= 101; ++id)
            if (findControlMenuItem (m, id) != nullptr)
                return false;
        return true;
    };
    editor.selectedCount = 2;
    EXPECT_TRUE (noThirdParty (menuOf (*view)));
    editor.selectedCount = 1;
    // One view is selected again, so it is the second parameter that removes the items.
    auto* pair = show (gains ({ 0, 1 }));
    pair->VsetDisplayMode (1, true);
    EXPECT_TRUE (noThirdParty (menuOf (*pair)));
    // A display that is not an editor can't answer how many views are selected, and the items stay
    // away although the control itself would qualify.
    VViewTestDisplay plain;
    auto* loose = show (gain(), plain);
    loose->VsetDisplayMode (1, true);
    EXPECT_TRUE (noThirdParty (menuOf (*loose)));
}

TEST_F (ControlViews, ADSPTypeOneParameterShowsItsTargetAndItsPrecision)
{
    editor.selectedCount = 1;
    struct Row { VDSPModuleComponent* module; uint8_t parameter; const char* precision; };
    // Two precisions side by side: one decimal means the value is sent times 10, two decimals
    // times 100. The second row uses the Level parameter defined in SetUp().
    const Row rows[] = { { alphaMain, gainParameter, "1 decimal place (value x 10)" },
                         { alphaLevel, 1, "2 decimal places (value x 100)" } };
    for (const auto& row : rows)
    {
        // Bound with DSP type 1, the last argument. A type 0 control has no item 100, as the test
        // before this one shows.
        auto* control = bind (*alpha, *row.module, 3, 0, 0, row.parameter, 1);
        auto* view = show (control);
        view->VsetDisplayMode (1, true);
        const auto menu = menuOf (*view);
        ASSERT_NE (findControlMenuItem (menu, 100), nullptr) << row.precision;
        // An empty path would let the comparison below pass with nothing behind the caption.
        ASSERT_TRUE (control->VgetParameterPath().isNotEmpty());
        EXPECT_EQ (findControlMenuItem (menu, 100)->text, "Marwen 3rd Party Control Target String : " + control->VgetParameterPath());
        ASSERT_NE (findControlMenuItem (menu, 101), nullptr);
        EXPECT_EQ (findControlMenuItem (menu, 101)->text, juce::String ("Marwen 3rd Party Control Value Precision : ") + row.precision);

        // They only inform.
        listener.calls().clear();
        view->VperformPopupAction (100);
        view->VperformPopupAction (101);
        EXPECT_TRUE (listener.calls().empty());
        EXPECT_EQ (launcher.launcher.launches.size(), 0u);
    }
}

TEST_F (ControlViews, AMappedControlOffersOnlyItsNativeControlString)
{
    auto* control = gain();
    auto* view = show (control);
    view->VsetDisplayMode (1, true);
    // Once the control is mapped, the preset and name items are gone and 99 is left as the whole
    // menu.
    view->VremapControlToNewDevice (otherDevice, nullptr);

    editor.selectedCount = 1;
    EXPECT_EQ (menuIDs (menuOf (*view)), std::vector<int> { 99 });
    EXPECT_EQ (findControlMenuItem (menuOf (*view), 99)->text, "Display Native Control String ...");
    editor.selectedCount = 2;
    EXPECT_EQ (menuOf (*view).getNumItems(), 0);

    // The action runs although two views count as selected and the menu is empty: the selection
    // decides what is offered, not what can be carried out.
    view->VperformPopupAction (99);
    ASSERT_EQ (launcher.launcher.launches.size(), 1u);
    const auto& launch = launcher.launcher.launches[0];
    EXPECT_EQ (launch.dialogID, 6);
    EXPECT_EQ (launch.title, "Control Object Native Control String");
    EXPECT_TRUE (launch.resizable);
    EXPECT_FALSE (launch.escapeKeyCloses);
    auto* dialog = VConsoleNativeControlStringDialog::VgetInstance();
    EXPECT_EQ (launch.content, dialog);
    EXPECT_EQ (dialog->VgetScreen()->VgetControl(), control);
    // The dialog only displays something, so the view doesn't register for a result. Compare the
    // preset dialog, where it does.
    EXPECT_FALSE (VisModalDialogResultListener (view));
}

//==============================================================================
TEST_F (ControlViews, PresetCopyAndRemovalStoreAndTakeTheControlsValuesInItsModule)
{
    auto* control = gain();
    // A negative value that stands out, so that finding it in the preset shows it was copied from
    // the module.
    ASSERT_TRUE (alphaMain->VsetCurrentValue (gainKey(), juce::var (-123)));
    auto* view = show (control);

    EXPECT_TRUE (view->VcopyValueToPreset (5));
    EXPECT_TRUE (alphaMain->VhasPreset (5));
    EXPECT_EQ (presetValue (*alphaMain, 5, gainKey()), juce::var (-123));

    EXPECT_TRUE (view->VremovePreset (5));
    EXPECT_FALSE (alphaMain->VhasPreset (5)); // left empty: deleted
    EXPECT_FALSE (view->VremovePreset (5));   // nothing there any more

    // A parameter the module holds no value for makes the copy false; the others are stored.
    auto* pair = gains ({ 0, 7 });
    auto* pairView = show (pair);
    // Channel 7 has no current value and turns the result false, but the copy doesn't stop or roll
    // back: channel 0 is in preset 6 all the same. False therefore doesn't mean that nothing was
    // stored.
    EXPECT_FALSE (pairView->VcopyValueToPreset (6));
    EXPECT_EQ (presetValue (*alphaMain, 6, gainKey()), juce::var (-123));

    // Beyond the 200 presets nothing is stored.
    EXPECT_FALSE (view->VcopyValueToPreset (200));
    // Valid presets run from 0 to 199. The two calls test the first number outside the range on
    // each side.
    EXPECT_FALSE (view->VcopyValueToPreset (-1));

    // A model that is no control: a debug line, false.
    VLogCapture log (4);
    auto plain = VmakeNamedModel (0, 0, 60, 40);
    auto* plainView = editor.addViewOf<TestControlView> (plain.get());
    EXPECT_FALSE (plainView->VcopyValueToPreset (5));
    EXPECT_FALSE (plainView->VremovePreset (5));
    EXPECT_TRUE (log.lines().contains ("VGUIControlComponent->VcopyValueToPreset: Invalid data model"));
    EXPECT_TRUE (log.lines().contains ("VGUIControlComponent->VremovePreset: Invalid data model"));
    // The view adds no items for such a model, but still returns true, as menuOf() expects.
    EXPECT_EQ (menuOf (*plainView).getNumItems(), 0);
}

TEST_F (ControlViews, PresetMarksShowOnlyOnline)
{
    auto* view = show (gain());
    // Setting the mark while editing has no effect: it reads false straight away.
    view->VsetPresetMemberMark (true);
    EXPECT_FALSE (view->VgetPresetMemberMark());
    view->VsetPresetDataMark (true);
    auto image = VViewRenderHarness::Vrender (*view);
    EXPECT_NE (VViewRenderHarness::Vargb (image, 6, 6), 0xffff0000u);

    view->VsetDisplayMode (1, true);
    // The mark has to be set again, because the request made while editing left it false.
    view->VsetPresetMemberMark (true);
    EXPECT_TRUE (view->VgetPresetMemberMark());
    image = VViewRenderHarness::Vrender (*view);
    // Both marks are on now, and the pixel is the opaque red that it must not be while editing.
    EXPECT_EQ (VViewRenderHarness::Vargb (image, 6, 6), 0xffff0000u);

    // Selected online: an orange tint over the view.
    view->VsetPresetDataMark (false);
    view->vsetThumbVisible (true);
    image = VViewRenderHarness::Vrender (*view);
    // Orange at alpha 0x80, about half. The pixel is taken from the middle of the view, well away
    // from the corner where the preset marks are drawn.
    EXPECT_TRUE (closeColour (VViewRenderHarness::Vargb (image, view->getWidth() / 2, view->getHeight() / 2), 0x80ffa500u));
}

TEST_F (ControlViews, TheEditorsPresetRequestsReachBothAControlViewAndAModuleView)
{
    // A real editor takes the place of the recording listener, so the request goes the whole way
    // from the editor to the modules.
    ControlTestEditor real;
    auto* control = gain();
    ASSERT_TRUE (alphaMain->VsetCurrentValue (gainKey(), juce::var (-77)));
    auto* controlView = real.show<VGUIControlComponent> (control);
    auto* moduleView = real.show<VGUIDSPModuleComponent> (alphaMix);
    // The first request selects the control view, the second adds the module view to the
    // selection; the preset calls then have to deal with two kinds of view at once.
    real.VguiComponentSelectRequestHandler (controlView);
    real.VguiComponentMultipleSelectRequestHandler (moduleView);
    ASSERT_EQ (real.VgetSelectedComponentCount(), 2);

    real.VcopyValueToPreset (5);
    EXPECT_EQ (presetValue (*alphaMain, 5, gainKey()), juce::var (-77));
    // A control view stores the values of its own parameters and no others: one key for one gain,
    // although the module belongs to Alpha's "Main" as a whole.
    EXPECT_EQ (alphaMain->VgetPreset (5)->VgetKeys().size(), 1);
    EXPECT_TRUE (alphaMix->VhasPreset (5));

    real.VremovePreset (5);
    // Removing the one stored value leaves the preset empty, and an empty preset is deleted from
    // its module.
    EXPECT_FALSE (alphaMain->VhasPreset (5));
    EXPECT_FALSE (alphaMix->VhasPreset (5));
}

TEST_F (ControlViews, PresetItemTwoHundredFiveLeavesPresetFiveInTheSavedProject)
{
    ControlTestEditor real;
    auto* control = gain();
    ASSERT_TRUE (alphaMain->VsetCurrentValue (gainKey(), juce::var (-55)));
    auto* view = real.show<VGUIControlComponent> (control);
    real.VguiComponentSelectRequestHandler (view);
    // The mode is switched through the editor, which passes it on to its views, and not on the
    // view as in the other tests.
    real.VsetOnlineMode (1);
    // The setup may have changed the project, so the flag is cleared to tie it to the menu action.
    project->VsetModified (false);

    // Item 205 is 200 + 5, the copy to preset 5. The view asks for it and the editor carries it
    // out on its selection, which is why the view had to be selected first.
    view->VperformPopupAction (205);
    EXPECT_TRUE (project->VisModified());
    EXPECT_EQ (presetValue (*alphaMain, 5, gainKey()), juce::var (-55));

    const auto file = configRoot().getChildFile ("controls.pjxml");
    ASSERT_TRUE (project->VsaveProjectXML (file));
    // Loads the file into a fresh container, so the value found at the end can't come from the
    // project in memory. The unique_ptr owns the container; the cast pointer beside it is just a
    // view of it.
    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (VProjectContainer::objectTypeID, nullptr, nullptr));
    auto* reloaded = dynamic_cast<VProjectContainer*> (object.get());
    ASSERT_NE (reloaded, nullptr);
    juce::String message;
    ASSERT_TRUE (reloaded->VloadProjectXML (file, message)) << message;

    // The reloaded modules are new objects, so "Main" is looked up by name below the device
    // "Alpha". The null check ends the walk over the devices once it is found.
    VDSPModuleComponent* main = nullptr;
    for (int i = 0; i < reloaded->VgetChildCount() && main == nullptr; ++i)
        if (auto* device = dynamic_cast<VMarwenDSPDevice*> (reloaded->VgetChild (i)); device != nullptr && device->VgetName() == "Alpha")
            if (auto* schematic = device->VgetSchematic())
                for (int j = 0; j < schematic->VgetChildCount(); ++j)
                    if (auto* module = dynamic_cast<VDSPModuleComponent*> (schematic->VgetChild (j)); module != nullptr && module->VgetName() == "Main")
                        main = module;
    ASSERT_NE (main, nullptr);
    // The key is built from numbers, not from object addresses, so the same key fits the reloaded
    // module.
    EXPECT_EQ (presetValue (*main, 5, gainKey()), juce::var (-55));
}

//==============================================================================
TEST_F (ControlViews, DialogResultsReachOnlyTheViewThatLaunchedThem)
{
    auto* control = gain();
    auto* view = show (control);
    view->VsetDisplayMode (1, true);

    // A new preset: dialog 1 over the project's presets; its result fills that preset.
    view->VperformPopupAction (401);
    ASSERT_EQ (launcher.launcher.launches.size(), 1u);
    EXPECT_EQ (launcher.launcher.launches[0].dialogID, 1);
    EXPECT_EQ (launcher.launcher.launches[0].title, "Create New Preset");
    EXPECT_TRUE (launcher.launcher.launches[0].escapeKeyCloses);
    EXPECT_EQ (launcher.launcher.launches[0].content, VConsoleNewPresetDialog::VgetInstance());
    // Opening the dialog puts the view in the list of result listeners, and the result takes it
    // out again: one registration serves one result.
    EXPECT_TRUE (VisModalDialogResultListener (view));
    // The dialog closes with the number of the new preset, here 7, and the view passes it on as
    // the preset to fill.
    ASSERT_TRUE (launcher.launcher.VcloseDialog (7));
    EXPECT_FALSE (VisModalDialogResultListener (view));
    ASSERT_EQ (listener.callsOf (39).size(), 1u);
    EXPECT_EQ (listener.callsOf (39)[0].numbers, std::vector<int> { 7 });

    // A result of a dialog the view did not launch: it leaves the list, nothing else.
    listener.calls().clear();
    view->VperformPopupAction (401);
    control->VsetModified (false);
    // The view is waiting for dialog 1 and hears the result of dialog 5, a 0 that would mark the
    // control modified if 5 were its own.
    VbroadcastModalDialogResult (5, 0);
    EXPECT_FALSE (VisModalDialogResultListener (view));
    EXPECT_FALSE (control->VisModified());
    // The right result, but too late: the first broadcast has already ended the registration, so
    // no preset is filled.
    VbroadcastModalDialogResult (1, 3);
    EXPECT_TRUE (listener.callsOf (39).empty());

    // Dialogs 4 and 5 closing with 0 mark the control modified, with 1 they do not.
    struct Row { int dialog; int result; bool modified; };
    for (const auto& row : { Row { 4, 0, true }, Row { 5, 0, true }, Row { 5, 1, false }, Row { 4, 2, false } })
    {
        control->VsetModified (false);
        // Registers for the result without opening a dialog, so the broadcast stands for the
        // closing. The row { 4, 2, false } shows that it takes a 0, and not just something other
        // than 1.
        view->vwaitForDialog (row.dialog);
        VbroadcastModalDialogResult (row.dialog, row.result);
        EXPECT_EQ (control->VisModified(), row.modified) << row.dialog << " " << row.result;
        EXPECT_FALSE (VisModalDialogResultListener (view));
    }
}

TEST_F (ControlViews, ThirdPartyNameItemsOpenTheConfigurationDialogAndReportAFailedRemoval)
{
    auto* control = gain();
    auto* view = show (control);
    view->VsetDisplayMode (1, true);

    view->VperformPopupAction (96);
    ASSERT_EQ (launcher.launcher.launches.size(), 1u);
    EXPECT_EQ (launcher.launcher.launches[0].dialogID, 2);
    EXPECT_EQ (launcher.launcher.launches[0].title, "3rd Party Control Configuration");
    EXPECT_EQ (launcher.launcher.launches[0].content, VConsole3rdPartyControlConfigDialog::VgetInstance());
    EXPECT_EQ (view->VgetPendingDialogID(), 2);
    // Closing the dialog ends the registration before the next one is opened.
    ASSERT_TRUE (launcher.launcher.VcloseDialog (0));
    EXPECT_FALSE (VisModalDialogResultListener (view));

    configure (*alpha, *alphaMain, gainKey(), "MainGain");
    view->VperformPopupAction (97);
    ASSERT_EQ (launcher.launcher.launches.size(), 2u);
    // Creating and changing a name open dialogs under different IDs, 2 and 3, though the view
    // waits for either in the same way.
    EXPECT_EQ (launcher.launcher.launches[1].dialogID, 3);
    EXPECT_EQ (view->VgetPendingDialogID(), 3);
    ASSERT_TRUE (launcher.launcher.VcloseDialog (0));

    view->VperformPopupAction (98);
    // The first removal succeeds: the name is empty and no alert appears.
    EXPECT_EQ (nameOf (*alphaMain, gainKey()), "");
    EXPECT_TRUE (alertTexts().isEmpty());

    // The answer has to be queued before the action, because the alert is asked for during it.
    // There is no name left now, so this second removal fails and is reported.
    prompts.service.VqueueAlertAnswer (0);
    view->VperformPopupAction (98);
    EXPECT_EQ (alertTexts(), juce::StringArray (message (153)));
}

TEST_F (ControlViews, TheDetailDialogOfAGenericControlIsTheGenericControlEditor)
{
    // Built by hand, since bind() makes controls for DSP parameters. The generic parameter is
    // created after the initialisation, and it makes the control report the generic type.
    auto* control = controls.add (new VControlBaseComponent());
    control->VobjectInitialize();
    control->VcreateGenericParameter();
    ASSERT_EQ (control->VgetControlType(), VControlBaseComponent::genericControl);
    auto* view = show (control);

    VObjectPropertyTable table;
    view->vfillDetailConfigProperty (table);
    EXPECT_FALSE (table.VgetEntry (146).VisPresent()); // only for super users
    // The right is read each time the table is filled, so the same view and the same table show
    // the entry on the second call.
    VSystemSettings::get().superUser = true;
    view->vfillDetailConfigProperty (table);
    ASSERT_TRUE (table.VgetEntry (146).VisPresent());
    EXPECT_EQ (table.VgetEntry (146).VgetValue().toString(), "Detail Config");

    ASSERT_TRUE (view->vopenDetailConfig());
    ASSERT_EQ (launcher.launcher.launches.size(), 1u);
    EXPECT_EQ (launcher.launcher.launches[0].dialogID, 5);
    EXPECT_EQ (launcher.launcher.launches[0].title, "3rd Party Control Device Config");
    EXPECT_FALSE (launcher.launcher.launches[0].escapeKeyCloses);
    auto* dialog = VConsoleGenericControlDialog::VgetInstance();
    EXPECT_EQ (dialog->VgetControl(), control);

    control->VsetModified (false);
    ASSERT_TRUE (launcher.launcher.VpressCloseButton()); // the editor's close answers "Cancel"
    EXPECT_FALSE (control->VisModified());

    // The dialog must be opened again, because the view stopped listening when the first result
    // came in.
    ASSERT_TRUE (view->vopenDetailConfig());
    ASSERT_TRUE (launcher.launcher.VcloseDialog (VConsoleGenericControlDialog::okResult));
    EXPECT_TRUE (control->VisModified());

    // A DSP parameter has no detail dialog.
    auto* dspView = show (gain());
    VObjectPropertyTable dspTable;
    dspView->vfillDetailConfigProperty (dspTable);
    EXPECT_FALSE (dspTable.VgetEntry (146).VisPresent());
    EXPECT_FALSE (dspView->vopenDetailConfig());
}

//==============================================================================
class ControlDrops : public ControlViews
{
protected:
    /** Views of the controls in an online display; a drag from the first carries all. */
    juce::var dragOf (std::initializer_list<VComponent*> models)
    {
        // The views are all made and switched online first, and only then listed as the selection,
        // so the first view finds the complete list when its drag starts.
        std::vector<TestControlView*> views;
        for (auto* model : models)
        {
            auto* view = online.addViewOf<TestControlView> (model);
            view->VsetDisplayMode (1, true);
            view->VaddGUIComponentListener (&draggedListener);
            views.push_back (view);
        }
        for (auto* view : views)
            draggedListener.selection.add (view);
        // Drops what an earlier call of this helper may have left in the shared drag state, so
        // that the new drag starts from a clear one.
        VGUIDragableComponent::VclearDragInProgress();
        // One drag for the whole selection: the first view speaks for the others, and exactly one
        // description is expected however many views there are.
        views.front()->VstartComponentDrag();
        EXPECT_EQ (views.front()->drags.size(), 1u);
        // If no drag came, the failure is already reported, and the void value keeps the caller
        // from reading an empty list.
        return views.front()->drags.empty() ? juce::var() : views.front()->drags.back();
    }

    juce::DragAndDropTarget::SourceDetails details (const juce::var& description)
    {
        // No source component and position (0, 0), so the target has the description alone to go
        // by.
        return juce::DragAndDropTarget::SourceDetails (description, nullptr, {});
    }

    // A display of its own for the dragged views, which can be online while the target in the
    // editor is still being edited.
    VViewTestDisplay online;
    // Kept apart from the target's listener, so that the calls caused by the two sides of a drop
    // can be counted separately.
    ControlSelectionListener draggedListener;
};

TEST_F (ControlDrops, TwoControlsDroppedOnThirtyOneParametersMergeTheFirstAndWarnAtTheSecond)
{
    std::initializer_list<int> channels = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
                                            16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30 };
    auto* target = gains (channels);
    // One below the limit of 32, so that one more parameter fits and the second has to be refused.
    ASSERT_EQ (target->VgetNumParameterIDs(), 31);
    auto* view = show (target);
    auto* cover = view->VgetEditingCover();
    ASSERT_NE (cover, nullptr);

    const auto drag = dragOf ({ gain (31), gain (32) });
    // Asking for interest has a side effect: an accepted drag lights up the cover, and the drop
    // puts the light out again.
    EXPECT_TRUE (cover->isInterestedInDragSource (details (drag)));
    EXPECT_TRUE (cover->VisDropHighlighted());

    prompts.service.VqueueAlertAnswer (0);
    cover->itemDropped (details (drag));
    EXPECT_FALSE (cover->VisDropHighlighted());
    // 31 + 1 = 32: channel 31 is taken and channel 32 is refused with the message. What was merged
    // before the limit stays merged.
    EXPECT_EQ (target->VgetNumParameterIDs(), 32);
    EXPECT_EQ (target->VgetParameterID (31)->VgetChannelID(), 31);
    EXPECT_EQ (alertTexts(), juce::StringArray (message (358)));
    EXPECT_EQ (alertTexts()[0], "The control object has reached it maximum number of 32 control parameters. "
                                "Some of the parameters are NOT added.");

    // The display hears of the change and selects the view; the dragged views ask to
    // be deselected.
    std::vector<int> slots;
    // The order of the calls matters as much as their number, so the slots are compared as one
    // sequence.
    for (const auto& call : listener.calls())
        slots.push_back (call.slot);
    EXPECT_EQ (slots, (std::vector<int> { 3, 6, 4 }));
    EXPECT_EQ (draggedListener.callsOf (5).size(), 2u);
}

TEST_F (ControlDrops, ADropNeverLeavesMoreThanThirtyTwoParameters)
{
    auto* target = gains ({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
                            16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30 });
    auto* view = show (target);
    // Here a single control carries three parameters, so the limit is reached in the middle of one
    // merge and not between two.
    const auto drag = dragOf ({ gains ({ 40, 41, 42 }) });

    prompts.service.VqueueAlertAnswer (0);
    // Called with 1, this is the drop itself; 0 merely asks for interest. False reports that not
    // everything fitted: of 31 + 3 = 34 parameters, channel 40 takes the last place and 41 and 42
    // are left out.
    EXPECT_FALSE (view->VhandleParameterDrop (1, VDragAndDropData::VfromDescription (drag)));
    EXPECT_EQ (target->VgetNumParameterIDs(), 32);
    EXPECT_EQ (target->VgetParameterID (31)->VgetChannelID(), 40);
    EXPECT_EQ (alertTexts(), juce::StringArray (message (358)));
}

TEST_F (ControlDrops, OnlyDragsOfControlViewsOfTheSameParameterAreTaken)
{
    auto* view = show (gain (0));
    // Puts the question a hovering drag would put, without dropping, so one target can serve for
    // the whole row of drags.
    auto interest = [view] (const juce::var& drag) { return view->VhandleParameterDrop (0, VDragAndDropData::VfromDescription (drag)); };

    // The channel may differ, 3 against 0, as long as the parameter is the same. This accepted
    // case shows that the refusals below are due to the drags and not to the target.
    EXPECT_TRUE (interest (dragOf ({ gain (3) })));
    EXPECT_FALSE (interest (juce::var()));
    EXPECT_FALSE (interest (VDragAndDropData::VmakeDescription (VDragAndDropData::panelControlKind, 0)));
    // A view-list drag whose ID is not the drag list is never followed.
    EXPECT_FALSE (interest (VDragAndDropData::VmakeDescription (VDragAndDropData::viewListKind, 0x1234)));
    // Another parameter of the module.
    EXPECT_FALSE (interest (dragOf ({ bind (*alpha, *alphaMain, 3, 255, 0, muteParameter) })));

    // A drag that starts on a view that is no control.
    auto plainModel = VmakeNamedModel (0, 0, 60, 40);
    auto* plain = online.addViewOf<PlainDragView> (plainModel.get());
    plain->VsetDisplayMode (1, true);
    auto* controlView = online.addViewOf<TestControlView> (gain (4));
    plain->VaddGUIComponentListener (&draggedListener);
    // The drag carries a proper control view although it starts on the plain one. The refusal must
    // therefore come from where the drag began.
    draggedListener.selection = { controlView };
    VGUIDragableComponent::VclearDragInProgress();
    plain->VstartComponentDrag();
    ASSERT_EQ (plain->drags.size(), 1u);
    EXPECT_FALSE (interest (plain->drags.back()));

    // A control that may not be changed takes nothing.
    auto* fixed = show (gain (5, 0, "NON_CONTROLLABLE=\"TRUE\""));
    // The dragged gain would be welcome on an ordinary control, so it is the target's
    // NON_CONTROLLABLE that turns it away.
    EXPECT_FALSE (fixed->VhandleParameterDrop (0, VDragAndDropData::VfromDescription (dragOf ({ gain (6) }))));
}
