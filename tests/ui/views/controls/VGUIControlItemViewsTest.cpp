// The preset button views, the CAN and mini controller item views and the wall
// controller item view: drawing, online presses, menus, which drops they take and
// what a drop does to the item, and the wall item's label bitmaps.
#include "ui/protocols/V3rdPartyControlTestSupport.h"
#include "support/VTestFiles.h"
#include "support/VTestGIF.h"

#include "control/panel/VControlButtonComponent.h"
#include "control/panel/VControlCANControlComponent.h"
#include "control/panel/VControlDialComponent.h"
#include "control/panel/VControlMiniControlComponent.h"
#include "control/panel/VControlPendrelControlComponent.h"
#include "control/panel/VControlPresetButtonComponent.h"
#include "devices/values/VDSPProxy.h"
#include "model/containers/VProjectPresetContainer.h"
#include "model/params/VDSPPeloraParameterID.h"
#include "support/VRecordingViewListener.h"
#include "support/VTestEnvironment.h"
#include "support/VViewRenderHarness.h"
#include "ui/views/controls/VControlItemDrop.h"
#include "ui/views/controls/VGUIControlCANControlComponent.h"
#include "ui/views/controls/VGUIControlMiniControlComponent.h"
#include "ui/views/controls/VGUIControlPendrelComponent.h"
#include "ui/views/controls/VGUIControlPresetButtonComponent.h"
#include "ui/views/core/VViewTestDisplays.h"
#include "ui/widgets/VDragAndDropData.h"

#include <cstdlib>

/** A control view that keeps the drags it would hand the toolkit. */
class ItemDragSourceView : public VGUIControlComponent
{
public:
    using VGUIControlComponent::VGUIControlComponent;
    // Filled by vbeginToolkitDrag in place of a real drag, so dragOf can read each description
    // without any mouse loop running.
    std::vector<juce::var> drags;

protected:
    // The override does not call the base, so starting a drag leaves nothing behind but the
    // recorded description.
    void vbeginToolkitDrag (const juce::var& description) override { drags.push_back (description); }
};

/** A display stand-in that answers the selection query with its list. */
class ItemSelectionListener : public VRecordingViewListener
{
public:
    // dragOf empties and refills this list for each drag, and the views in it must still exist
    // when the drag is started.
    juce::Array<VGUIComponent*> selection;
    void VgetSelectedComponents (juce::Array<VGUIComponent*>& views) override
    {
        // The base runs first so that the query is still handled as in a plain recording listener.
        // The list is then added to whatever the base put in.
        VRecordingViewListener::VgetSelectedComponents (views);
        // The view being dragged is in this list too and may already have been collected, so
        // duplicates are filtered out.
        for (auto* v : selection)
            views.addIfNotAlreadyThere (v);
    }
};

namespace
{
::testing::AssertionResult itemColourNear (juce::uint32 actual, juce::Colour expected)
{
    // Compares each of the four channels on its own with a tolerance of 2, since blending a
    // translucent tint rounds each channel. A red of 126 against an expected 128 passes, while 125
    // fails. On failure both colours are printed as hexadecimal ARGB.
    const juce::Colour a (actual);
    if (std::abs ((int) a.getAlpha() - (int) expected.getAlpha()) <= 2 && std::abs ((int) a.getRed() - (int) expected.getRed()) <= 2
        && std::abs ((int) a.getGreen() - (int) expected.getGreen()) <= 2
        && std::abs ((int) a.getBlue() - (int) expected.getBlue()) <= 2)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << juce::String::toHexString ((juce::int64) actual) << " is not "
                                         << juce::String::toHexString ((juce::int64) expected.getARGB());
}

// Builds a single left click with no dragging, using one time and one position for both the press
// and the event itself. The target is event component and originator alike, so the position is in
// the target's own coordinates and may lie outside its bounds.
juce::MouseEvent itemMouseEvent (juce::Component& target, juce::Point<float> where)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), where,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &target, &target, now, where, now, 1, false);
}

// Reports whether the ID is in the menu. The enabled flag is written only when the item is found,
// so a caller's starting value survives a miss.
bool hasMenuItem (const juce::PopupMenu& menu, int id, bool* enabled = nullptr)
{
    // The true argument makes the iterator descend into submenus, so an item is found at whatever
    // depth it sits.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().itemID == id)
        {
            if (enabled != nullptr)
                *enabled = it.getItem().isEnabled;
            return true;
        }
    return false;
}

/** A 24-bit image of one colour written to a PNG file. */
void writePng (const juce::File& file, int width, int height, juce::Colour colour)
{
    // The pixels start out uninitialised because of the false argument, so the clear on the next
    // line has to cover the whole image.
    juce::Image image (juce::Image::RGB, width, height, false);
    image.clear (image.getBounds(), colour);
    // A JUCE file output stream opens an existing file at its end, so a leftover file would keep
    // its old bytes in front of the new picture.
    file.deleteFile();
    juce::FileOutputStream out (file);
    // A fatal assertion here leaves only this helper. The calling test is marked as failed but
    // runs on.
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}

// Ties the module definition in SetUp to the modules added from it, so both have to use the same
// number.
constexpr int32_t miniModuleType = 12;
// These are the IDs of the three DSP_PARAMETER entries defined in SetUp, and they must be changed
// together with that XML.
constexpr uint8_t dialParameter = 1, keyParameter = 2, bothParameter = 3;
} // namespace

class ControllerItemViews : public V3rdPartyControlTest
{
protected:
    void SetUp() override
    {
        // The base fixture has to be set up first, because the lines below use its module
        // definitions and its alpha and beta devices.
        V3rdPartyControlTest::SetUp();
        // The three parameters differ in their mini control type, which is what the drop tests
        // tell apart: dial, button, or both. The key's range starts at 3, so a fixed value taken
        // from its minimum cannot be mistaken for a 0 or for the -1 of an item without a value.
        defineModule (miniModuleType, "TPMini", "<IO G_1_T_0_IN=\"1\" G_1_T_0_OUT=\"1\" IN_1_TO_64=\"TRUE\"/>"
                      "<DSP_PARAMETER ID=\"1\" NAME=\"Dial\" MODTYPE=\"3\" DUPLICATE_POLICY=\"CHANNEL\" DEFAULT=\"0\""
                      " D_MIN=\"-50\" D_MAX=\"50\" D_STEP=\"1\" MINI_CONTROL_TYPE=\"MINI_CONTROL_DIAL\"/>"
                      "<DSP_PARAMETER ID=\"2\" NAME=\"Key\" MODTYPE=\"3\" DUPLICATE_POLICY=\"CHANNEL\" DEFAULT=\"0\""
                      " D_MIN=\"3\" D_MAX=\"9\" D_STEP=\"1\" MINI_CONTROL_TYPE=\"MINI_CONTROL_BUTTON\"/>"
                      "<DSP_PARAMETER ID=\"3\" NAME=\"Both\" MODTYPE=\"3\" DUPLICATE_POLICY=\"CHANNEL\" DEFAULT=\"0\""
                      " D_MIN=\"0\" D_MAX=\"1\" D_STEP=\"1\" MINI_CONTROL_TYPE=\"MINI_CONTROL_DIAL_BUTTON\"/>");
        // Both devices get a module of the same type, name and last argument, so a drop from beta
        // differs from one of alpha by its device and not by its kind.
        alphaMini = addModule (*alpha, miniModuleType, "Mini", 2);
        betaMini = addModule (*beta, miniModuleType, "Mini", 2);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use both
        // pointers without checking them.
        ASSERT_TRUE (alphaMini != nullptr && betaMini != nullptr);
        // The drag in progress is static state shared by all dragable views, so one left by an
        // earlier test would show up in this one.
        VGUIDragableComponent::VclearDragInProgress();
    }

    void TearDown() override
    {
        // Cleared here as well, before the base fixture goes, so that a test which ended in the
        // middle of a drag does not pass it on.
        VGUIDragableComponent::VclearDragInProgress();
        V3rdPartyControlTest::TearDown();
    }

    /** A model of the class, in the project, loaded from these attributes. */
    template <class Model>
    Model* make (const juce::String& attributes = {}, const juce::String& children = {})
    {
        // The model goes into the fixture's controls list straight away and callers get a plain
        // pointer, which they must not delete.
        auto* model = new Model();
        controls.add (model);
        // The order is parent, then initialisation, then XML: attributes are loaded last so that
        // initialisation cannot put defaults over them.
        model->VsetParent (project.get());
        model->VobjectInitialize();
        // Attributes and children are pasted in unescaped, so callers must pass well-formed XML
        // with its quotes in place.
        auto element = juce::parseXML ("<COMPONENT " + attributes + ">" + children + "</COMPONENT>");
        EXPECT_NE (element, nullptr);
        // Malformed XML fails the test but still returns the model, initialised and not loaded, so
        // callers never receive null.
        if (element != nullptr)
        {
            EXPECT_TRUE (model->VloadXML (*element));
        }
        return model;
    }

    /** A model of the class bound offline to a parameter of a mini module. */
    template <class Model>
    Model* bound (VMarwenDSPDevice& device, VDSPModuleComponent& module, uint8_t parameter, uint8_t channel = 0,
                  int dspType = 0, const juce::String& attributes = {})
    {
        // The binding is written as the child element a saved control would carry: module name and
        // ID, device ID, channel and parameter. MT and A are the same for every caller. The
        // dspType argument is what later separates the controls a CAN item takes from those a mini
        // item takes.
        auto* model = make<Model> (attributes, "<DSP_CONTROL DSP_TYPE=\"" + juce::String (dspType) + "\" MN=\""
                                                   + module.VgetDefinitionName() + "\" MID=\"" + juce::String (module.VgetObjectID())
                                                   + "\" DEVICE_PERM_ID=\"" + juce::String (device.VgetObjectID())
                                                   + "\" MT=\"3\" C=\"" + juce::String (channel) + "\" A=\"0\" P=\""
                                                   + juce::String (parameter) + "\"/>");
        // The XML names the module only by its IDs, so the module object itself is handed over
        // here. Nothing goes online at this point; a test that needs proxies calls
        // VbindControlOnline on the view.
        model->VassignDSPModuleObject (&module);
        return model;
    }

    template <class View>
    View* show (VComponent* model)
    {
        // The view is created in the editor display, where the tests find it in display mode 0,
        // the editing mode. A test that wants online behaviour switches it to mode 1 itself.
        auto* view = editor.addViewOf<View> (model);
        // The pixel positions used by the tests and by basePixel assume this size, for instance
        // 50, 20 as the centre.
        view->setSize (100, 40);
        return view;
    }

    /** Views of the models in an online display; a drag from the first carries all. */
    VDragAndDropData* dragOf (const std::vector<VComponent*>& models)
    {
        // The list of models must not be empty, since the first view is used without a check.
        std::vector<ItemDragSourceView*> views;
        // Without this, views from the previous drag would be carried along, and a drag of one
        // control would look like a drag of several.
        draggedListener.selection.clear();
        for (auto* model : models)
        {
            auto* view = online.addViewOf<ItemDragSourceView> (model);
            // Mode 1 is set on each view before the drag starts, so these views are online while
            // the target views in the editor may be in editing mode.
            view->VsetDisplayMode (1, true);
            // This is how the other views get into the drag: when the first view asks for the
            // selected components, the listener answers with the whole list.
            view->VaddGUIComponentListener (&draggedListener);
            views.push_back (view);
            draggedListener.selection.add (view);
        }
        // A drag left over from the previous call is dropped so that the next line starts a new
        // one.
        VGUIDragableComponent::VclearDragInProgress();
        views.front()->VstartComponentDrag();
        EXPECT_EQ (views.front()->drags.size(), 1u);
        // The description is kept in the fixture so that it outlives this call. The next dragOf or
        // presetDrag overwrites it, so the returned data should be used before another drag is
        // made. If no drag was recorded, it becomes an empty var.
        drag = views.front()->drags.empty() ? juce::var() : views.front()->drags.back();
        return VDragAndDropData::VfromDescription (drag);
    }

    /** A drag of a preset of the project from the palette. */
    VDragAndDropData* presetDrag (int number)
    {
        // The preset must have been added to the project's container beforehand. A missing one
        // fails the test here but does not stop it.
        auto* preset = project->VgetPresetContainer()->VgetProjectPreset (number);
        EXPECT_NE (preset, nullptr);
        // The preset travels as its address cast to an integer, so the receiving item has to find
        // out whether that address belongs to a preset of the project.
        drag = VDragAndDropData::VmakeDescription (VDragAndDropData::projectPresetKind, reinterpret_cast<intptr_t> (preset));
        return VDragAndDropData::VfromDescription (drag);
    }

    /** The control view base's own pixel for the model, at the given point of 100 x 40. */
    static juce::Colour basePixel (VComponent* model, int x, int y)
    {
        // Draws the same model through the plain base view, outside any display. Tests lay the
        // expected tint over this pixel and so need not know the body colour themselves.
        VGUIControlComponent plain (model);
        plain.VobjectInitialize();
        plain.setSize (100, 40);
        return VViewRenderHarness::Vrender (plain).getPixelAt (x, y);
    }

    static juce::PopupMenu menuOf (VGUIControlComponent& view)
    {
        // The items depend on the view's display mode and binding at this moment, so a test asks
        // for a new menu after each change.
        juce::PopupMenu menu;
        view.VaddPopupMenuItems (menu);
        return menu;
    }

    // Modules of the same type on the two devices, set in SetUp; the beta one serves to show that
    // a CAN item refuses controls of another device.
    VDSPCompilableComponent* alphaMini = nullptr;
    VDSPCompilableComponent* betaMini = nullptr;
    VViewTestEditor editor;
    // Holds the source views made by dragOf, apart from the editor display with the views under
    // test.
    VViewTestDisplay online;
    ItemSelectionListener draggedListener;
    juce::var drag;
};

//==============================================================================
// Preset buttons

TEST_F (ControllerItemViews, APresetButtonSendsItsPresetOnceOnTheOnlineReleaseWhereverTheMouseIs)
{
    struct Row { const char* attributes; int sent; };
    // Without a PRESET_ID attribute the button sends 1000; with one it sends that number.
    const Row rows[] = { { "", 1000 }, { "PRESET_ID=\"7\"", 7 } };
    uint8_t channel = 0;
    for (const auto& row : rows)
    {
        // A channel of its own, so that no proxy is shared with the row before.
        auto* control = bound<VControlPresetButtonComponent> (*alpha, *alphaMain, gainParameter, channel++, 0, row.attributes);
        auto* view = show<VGUIControlPresetButtonComponent> (control);
        // The view is switched to online mode before it is bound, and only the binding gives the
        // control the proxy that counts the writes.
        view->VsetDisplayMode (1, true);
        view->VbindControlOnline();
        ASSERT_FALSE (control->VgetDSPProxies().empty());
        auto* proxy = control->VgetDSPProxies().front();

        // The handler is called directly, so the press does not depend on a window or on where the
        // real mouse is.
        view->vcontrolMouseDown (itemMouseEvent (*view, { 5.0f, 5.0f }));
        EXPECT_TRUE (view->VisPressed());
        EXPECT_EQ (proxy->VgetWriteRequestCount(), 0) << "the press alone sends nothing";

        // The release lies well outside the 100 by 40 view and must still send the value exactly
        // once.
        view->vcontrolMouseUp (itemMouseEvent (*view, { 500.0f, -30.0f }));
        EXPECT_FALSE (view->VisPressed());
        EXPECT_EQ (proxy->VgetWriteRequestCount(), 1) << row.attributes;
        EXPECT_EQ ((int) proxy->VgetLastWrittenValue(), row.sent) << row.attributes;
    }
}

TEST_F (ControllerItemViews, InEditingModeAPresetButtonNeitherDarkensNorSends)
{
    auto* control = bound<VControlPresetButtonComponent> (*alpha, *alphaMain, gainParameter, 0, 0, "PRESET_ID=\"4\"");
    auto* view = show<VGUIControlPresetButtonComponent> (control);
    ASSERT_EQ (view->VgetDisplayMode(), 0);
    // In editing mode a cover lies over the control, so the mouse events are given to the cover
    // and not to the view's own handler.
    auto* cover = view->VgetEditingCover();
    ASSERT_NE (cover, nullptr);
    cover->mouseDown (itemMouseEvent (*cover, { 5.0f, 5.0f }));
    EXPECT_FALSE (view->VisPressed());
    cover->mouseUp (itemMouseEvent (*cover, { 5.0f, 5.0f }));
    EXPECT_FALSE (view->VisPressed());
    for (auto* proxy : control->VgetDSPProxies())
        EXPECT_EQ (proxy->VgetWriteRequestCount(), 0);
}

TEST_F (ControllerItemViews, APresetButtonIsOutlinedRedWhileItsPresetIsInForceAndTintedPinkWhilePressed)
{
    auto* control = bound<VControlPresetButtonComponent> (*alpha, *alphaMain, gainParameter, 0, 0, "PRESET_ID=\"7\"");
    auto* view = show<VGUIControlPresetButtonComponent> (control);
    view->VsetDisplayMode (1, true);
    view->VbindControlOnline();
    // The outline test needs a start value other than 7, otherwise the first picture would already
    // show the red edge.
    ASSERT_NE (control->VgetCurrentValue(), 7);

    const auto before = VViewRenderHarness::Vrender (*view);
    // Column 1 lies on the outline at the left edge, while column 6, used below, lies inside it
    // and shows only the body.
    EXPECT_NE (VViewRenderHarness::Vargb (before, 1, 20), 0xffff0000u);

    view->vcontrolMouseDown (itemMouseEvent (*view, { 5.0f, 5.0f }));
    const auto pressed = VViewRenderHarness::Vrender (*view);
    // The expected colour is worked out from the unpressed picture: pink at 40 percent over
    // whatever the body showed at that pixel.
    const auto expected = before.getPixelAt (6, 20).overlaidWith (juce::Colour (0xffffc0cb).withAlpha (0.4f));
    EXPECT_TRUE (itemColourNear (VViewRenderHarness::Vargb (pressed, 6, 20), expected));

    // The release sends the preset number, the control's current value becomes 7, and the next
    // drawing therefore has the red outline.
    view->vcontrolMouseUp (itemMouseEvent (*view, { 5.0f, 5.0f }));
    ASSERT_EQ (control->VgetCurrentValue(), 7);
    EXPECT_EQ (VViewRenderHarness::Vargb (VViewRenderHarness::Vrender (*view), 1, 20), 0xffff0000u);
}

TEST_F (ControllerItemViews, ThePresetUpdateItemDrawsTheControlBodyInItsComponentColour)
{
    auto* control = make<VControlPresetUpdateComponent> ("COMP_COLOR=\"steelblue\" WIDTH=\"100\" HEIGHT=\"40\"");
    auto* view = show<VGUIControlPresetUpdateComponent> (control);
    // The colour comes from the COMP_COLOR attribute by name, and the centre pixel is read to stay
    // clear of the edges.
    const auto image = VViewRenderHarness::Vrender (*view);
    EXPECT_TRUE (itemColourNear (VViewRenderHarness::Vargb (image, 50, 20), juce::Colours::steelblue));
}

//==============================================================================
// CAN and mini items

TEST_F (ControllerItemViews, ItemsAreTintedPinkUnboundAndGreenBoundOverTheBasePixel)
{
    auto* unbound = make<VControlMiniDialComponent>();
    auto* boundItem = bound<VControlMiniDialComponent> (*alpha, *alphaMini, dialParameter);
    // The casts give both pointers one common type, which the braced list needs.
    for (auto* model : { (VControlBaseComponent*) unbound, (VControlBaseComponent*) boundItem })
    {
        auto* view = show<VGUIControlMiniDialComponent> (model);
        const auto base = basePixel (model, 50, 20);
        // The expected tint follows the binding: green at 50 percent with parameters, pink at 30
        // percent without. Over a white base pixel the green would come out near 127, 191, 127.
        const auto fill = model->VhasParameters() ? juce::Colour (0xff008000).withAlpha (0.5f)
                                                  : juce::Colour (0xffffc0cb).withAlpha (0.3f);
        EXPECT_TRUE (itemColourNear (VViewRenderHarness::Vargb (VViewRenderHarness::Vrender (*view), 50, 20),
                                     base.overlaidWith (fill)));
    }
}

TEST_F (ControllerItemViews, ClearControlIsAnEditingItemEnabledOnlyOnABoundItem)
{
    auto* unboundView = show<VGUIControlCANDialComponent> (make<VControlCANDialComponent>());
    auto* item = bound<VControlMiniButtonComponent> (*alpha, *alphaMini, keyParameter);
    auto* boundView = show<VGUIControlMiniButtonComponent> (item);

    // It starts as true so that the false expected for the unbound item must have come from the
    // menu.
    bool enabled = true;
    ASSERT_TRUE (hasMenuItem (menuOf (*unboundView), VControlItemDrop::clearControlItem, &enabled));
    EXPECT_FALSE (enabled);
    ASSERT_TRUE (hasMenuItem (menuOf (*boundView), VControlItemDrop::clearControlItem, &enabled));
    EXPECT_TRUE (enabled);

    boundView->VsetDisplayMode (1, true);
    // Online the entry is missing altogether and not merely disabled, even though this item is
    // bound.
    EXPECT_FALSE (hasMenuItem (menuOf (*boundView), VControlItemDrop::clearControlItem));
    // Back to editing mode before the action is performed, since the entry is offered only there.
    boundView->VsetDisplayMode (0, true);

    boundView->VperformPopupAction (VControlItemDrop::clearControlItem);
    EXPECT_FALSE (item->VhasParameters());
}

TEST_F (ControllerItemViews, CANAndMiniItemsTakeOnlyControlsOfTheirKindDeviceAndParameter)
{
    auto* canDial = make<VControlCANDialComponent>();
    // The parent component gives the CAN dial its owner device, against which dropped controls are
    // checked. The next line confirms this on the low 16 bits of the two IDs.
    canDial->VsetParentComponent (alpha);
    ASSERT_EQ ((uint16_t) canDial->VgetOwnerDeviceID(), (uint16_t) alpha->VgetObjectID());
    auto* canDialView = show<VGUIControlCANDialComponent> (canDial);
    auto* miniDialView = show<VGUIControlMiniDialComponent> (make<VControlMiniDialComponent>());
    auto* miniButtonView = show<VGUIControlMiniButtonComponent> (make<VControlMiniButtonComponent>());

    // DSP type 1 is the kind a CAN item accepts. The device can be chosen so that a foreign one
    // can be tried.
    auto dspOne = [this] (VMarwenDSPDevice& device, VDSPModuleComponent& module, uint8_t parameter, uint8_t channel = 0) {
        return bound<VControlDialComponent> (device, module, parameter, channel, 1);
    };
    // DSP type 0 is the kind the mini items accept, always on alpha's module.
    auto dspZero = [this] (uint8_t parameter, uint8_t channel = 0) {
        return bound<VControlDialComponent> (*alpha, *alphaMini, parameter, channel, 0);
    };

    // Each row gives a target item, the controls dragged onto it and whether they are taken.
    // Several dragged controls count as one when they share parameter and channel, as in the row
    // with the same dial twice. Two different parameters are refused even though both come from
    // the same module.
    struct Row { const char* what; VGUIControlComponent* item; std::vector<VComponent*> dragged; bool taken; };
    const std::vector<Row> rows = {
        { "CAN dial, a dial of its device", canDialView, { dspOne (*alpha, *alphaMini, dialParameter) }, true },
        { "CAN dial, a dial-or-button", canDialView, { dspOne (*alpha, *alphaMini, bothParameter) }, true },
        { "CAN dial, another device", canDialView, { dspOne (*beta, *betaMini, dialParameter) }, false },
        { "CAN dial, a button parameter", canDialView, { dspOne (*alpha, *alphaMini, keyParameter) }, false },
        { "CAN dial, DSP type 0", canDialView, { dspZero (dialParameter) }, false },
        { "mini dial, DSP type 1", miniDialView, { dspOne (*alpha, *alphaMini, dialParameter) }, false },
        { "mini dial, two parameters", miniDialView, { dspZero (dialParameter), dspZero (bothParameter) }, false },
        { "mini dial, one parameter twice", miniDialView, { dspZero (dialParameter, 1), dspZero (dialParameter, 1) }, true },
        { "mini button, a key", miniButtonView, { dspZero (keyParameter) }, true },
        { "mini button, a dial", miniButtonView, { dspZero (dialParameter) }, false },
        { "mini button, an unbound control", miniButtonView, { make<VControlButtonComponent>() }, false },
    };
    // The drag is made inside the loop because every call to dragOf replaces the one before.
    for (const auto& row : rows)
    {
        EXPECT_EQ (row.item->VisInterestedInParameterDrop (dragOf (row.dragged)), row.taken) << row.what;
    }

    // A bound item takes only its own parameter.
    auto* boundDial = bound<VControlMiniDialComponent> (*alpha, *alphaMini, dialParameter, 2);
    auto* boundView = show<VGUIControlMiniDialComponent> (boundDial);
    EXPECT_TRUE (boundView->VisInterestedInParameterDrop (dragOf ({ dspZero (dialParameter, 2) })));
    // Only the parameter differs from the accepted drop above, since device, module and channel 2
    // are the same.
    EXPECT_FALSE (boundView->VisInterestedInParameterDrop (dragOf ({ dspZero (bothParameter, 2) })));
    // Other drags and forged view-list IDs are refused.
    EXPECT_FALSE (boundView->VisInterestedInParameterDrop (nullptr));
    // The number 0x1234 stands for no view list, so the item must refuse the drag without using it
    // as one.
    drag = VDragAndDropData::VmakeDescription (VDragAndDropData::viewListKind, 0x1234);
    EXPECT_FALSE (boundView->VisInterestedInParameterDrop (VDragAndDropData::VfromDescription (drag)));
}

TEST_F (ControllerItemViews, AProjectPresetBindsAnUnboundMiniButtonAsAnActionToAllDevices)
{
    // The preset has to be in the project before presetDrag looks it up by its number.
    ASSERT_TRUE (project->VgetPresetContainer()->VaddProjectPresetData (5, "Evening", false));
    auto* item = make<VControlMiniButtonComponent>();
    auto* view = show<VGUIControlMiniButtonComponent> (item);
    ASSERT_TRUE (view->VisInterestedInParameterDrop (presetDrag (5)));
    ASSERT_TRUE (view->VparameterDropped (presetDrag (5)));

    ASSERT_EQ (item->VgetNumParameterIDs(), 1);
    // The cast gives null for any other kind of parameter ID, and the assertion after it protects
    // the field checks.
    auto* parameter = dynamic_cast<VDSPPeloraParameterID*> (item->VgetFirstParameterID());
    ASSERT_NE (parameter, nullptr);
    // A device ID of 0 names no single device; that the action goes to all of them is held by the
    // item and checked further down.
    EXPECT_EQ (parameter->VgetDevicePermID(), 0);
    EXPECT_EQ (parameter->VgetModuleID(), 1);
    EXPECT_EQ (parameter->VgetModuleDefinitionName(), "CPU____0");
    EXPECT_EQ (parameter->VgetModuleType(), 7);
    EXPECT_EQ (parameter->VgetChannelID(), 255);
    EXPECT_EQ (parameter->VgetAuxID(), 0);
    EXPECT_EQ (parameter->VgetParamID(), 0);
    EXPECT_TRUE (item->VisToAllDevices());
    // The preset number is stored as the item's fixed value, not in the parameter ID, whose
    // parameter number is 0.
    EXPECT_EQ (item->VgetFixedValue(), 5);
    EXPECT_TRUE (item->VisAsAction());
    EXPECT_TRUE (itemColourNear (VViewRenderHarness::Vargb (VViewRenderHarness::Vrender (*view), 50, 20),
                                 basePixel (item, 50, 20).overlaidWith (juce::Colour (0xff008000).withAlpha (0.5f))));

    // Bound now: a second preset is refused, and so is a preset of no project.
    EXPECT_FALSE (view->VisInterestedInParameterDrop (presetDrag (5)));
    // The drop itself refuses too, so a caller that skips the interest query still cannot add a
    // second parameter.
    EXPECT_FALSE (view->VparameterDropped (presetDrag (5)));
    EXPECT_EQ (item->VgetNumParameterIDs(), 1);
    // A new unbound item is used here, so the refusal can only come from the preset and not from
    // an existing binding.
    auto* other = show<VGUIControlMiniButtonComponent> (make<VControlMiniButtonComponent>());
    VProjectPreset stray;
    drag = VDragAndDropData::VmakeDescription (VDragAndDropData::projectPresetKind, reinterpret_cast<intptr_t> (&stray));
    EXPECT_FALSE (other->VisInterestedInParameterDrop (VDragAndDropData::VfromDescription (drag)));
}

TEST_F (ControllerItemViews, ADroppedControlSetsTheMiniButtonsModeFromItsKind)
{
    struct Row { int buttonType; bool asAction; bool valueIsMinimum; };
    // Types 4, 11 and 13 leave the item without action mode and without a fixed value, shown as
    // -1. Types 1 and 9 turn it into an action that sends the dropped control's minimum.
    const Row rows[] = { { 4, false, false }, { 11, false, false }, { 13, false, false }, { 1, true, true }, { 9, true, true } };
    for (const auto& row : rows)
    {
        auto* dropped = bound<VControlButtonComponent> (*alpha, *alphaMini, keyParameter, 0, 0,
                                                        "BUTTON_TYPE=\"" + juce::String (row.buttonType) + "\"");
        // Every row needs a new item, since a drop binds it and a bound item would no longer be a
        // test of the unbound case.
        auto* item = make<VControlMiniButtonComponent>();
        auto* view = show<VGUIControlMiniButtonComponent> (item);
        auto* data = dragOf ({ dropped });
        ASSERT_TRUE (view->VisInterestedInParameterDrop (data)) << row.buttonType;
        view->VparameterDropped (data);
        EXPECT_EQ (item->VisAsAction(), row.asAction) << row.buttonType;
        // For button type 1 on the key parameter, with its range of 3 to 9, the fixed value
        // becomes 3.
        EXPECT_EQ (item->VgetFixedValue(), row.valueIsMinimum ? dropped->VgetControlMinValue() : -1) << row.buttonType;
        EXPECT_EQ (item->VgetNumParameterIDs(), 1) << row.buttonType;
    }
    // Pins the minimum to the D_MIN of the key parameter. Without this the loop could pass with a
    // minimum that happened to be -1.
    EXPECT_EQ (bound<VControlButtonComponent> (*alpha, *alphaMini, keyParameter)->VgetControlMinValue(), 3);
}

//==============================================================================
// Wall controller items

class WallItemViews : public ControllerItemViews
{
protected:
    VControlPendrelControlComponent* wallItem (const juce::String& attributes = {})
    {
        return make<VControlPendrelControlComponent> (attributes);
    }

    static juce::MemoryBlock bitmapOf (const juce::String& text)
    {
        // Uses the same renderer as the view, so comparing with it shows that the right text was
        // stored, not how the letters are shaped.
        juce::MemoryBlock block;
        EXPECT_TRUE (VGUIControlPendrelComponent::VrenderPendrelLabelBitmap (text, block));
        return block;
    }
};

TEST_F (WallItemViews, ClearControlUnbindsAndRenamesTheItemAndShowsTheGreySketch)
{
    // Every attribute is given a value different from the one expected after clearing, so each
    // check below proves a reset.
    auto* item = bound<VControlPendrelControlComponent> (*alpha, *alphaMini, keyParameter, 0, 0,
                                                          "ACTION_TYPE=\"2\" PENDREL_LABEL=\"Go\" MAX=\"9\" MIN=\"3\" STEP=\"1\" VALUE=\"4\"");
    auto* view = show<VGUIControlPendrelComponent> (item);
    // Pixel 50, 4 lies in the upper part of the item, which is pale green when bound and light
    // grey when not.
    EXPECT_TRUE (itemColourNear (VViewRenderHarness::Vargb (VViewRenderHarness::Vrender (*view), 50, 4), juce::Colour (0xff98fb98)));

    view->VperformPopupAction (VControlItemDrop::clearControlItem);
    EXPECT_FALSE (item->VhasParameters());
    EXPECT_EQ (item->VgetPendrelLabel(), "Item 1");
    EXPECT_EQ (item->VgetActionType(), 0);
    EXPECT_EQ (item->VgetFixedValue(), -1);
    // Maximum and step are reset to the largest 32-bit integer. The minimum becomes its negative,
    // which is one above the smallest 32-bit integer.
    EXPECT_EQ (item->VgetMaxValue(), 2147483647);
    EXPECT_EQ (item->VgetStepValue(), 2147483647);
    EXPECT_EQ (item->VgetMinValue(), -2147483647);
    const auto image = VViewRenderHarness::Vrender (*view);
    EXPECT_TRUE (itemColourNear (VViewRenderHarness::Vargb (image, 50, 4), juce::Colour (0xffd3d3d3)));
    // Column 1 is on the left edge, where the cleared item shows a grey line.
    EXPECT_TRUE (itemColourNear (VViewRenderHarness::Vargb (image, 1, 20), juce::Colours::grey));
}

TEST_F (WallItemViews, DroppedControlsAndPresetsChooseTheItemsAction)
{
    ASSERT_TRUE (project->VgetPresetContainer()->VaddProjectPresetData (9, "Late", false));
    struct Row { const char* what; VControlBaseComponent* dropped; int actionType; int value; };
    // Each row pairs a kind of control with the action type it leads to: momentary button 1,
    // action button 2, option box 4, other dial 3. Only the action button brings a value along,
    // the 6 from its VALUE attribute; the others leave -1.
    const Row rows[] = {
        { "momentary button", bound<VControlButtonComponent> (*alpha, *alphaMini, keyParameter, 0, 0, "BUTTON_TYPE=\"12\""), 1, -1 },
        { "action button", bound<VControlButtonComponent> (*alpha, *alphaMini, keyParameter, 0, 0, "BUTTON_TYPE=\"2\" VALUE=\"6\""), 2, 6 },
        { "option box", bound<VControlDialComponent> (*alpha, *alphaMini, dialParameter, 0, 0, "DIAL_TYPE=\"7\""), 4, -1 },
        { "dial", bound<VControlDialComponent> (*alpha, *alphaMini, dialParameter), 3, -1 },
    };
    for (const auto& row : rows)
    {
        // A new item for each row, because a drop binds the item and decides its action type.
        auto* item = wallItem();
        auto* view = show<VGUIControlPendrelComponent> (item);
        auto* data = dragOf ({ row.dropped });
        ASSERT_TRUE (view->VisInterestedInParameterDrop (data)) << row.what;
        view->VparameterDropped (data);
        EXPECT_EQ (item->VgetActionType(), row.actionType) << row.what;
        EXPECT_EQ (item->VgetFixedValue(), row.value) << row.what;
        EXPECT_TRUE (item->VhasParameters()) << row.what;
        EXPECT_TRUE (itemColourNear (VViewRenderHarness::Vargb (VViewRenderHarness::Vrender (*view), 50, 4),
                                     juce::Colour (0xff98fb98))) << row.what;
    }

    auto* item = wallItem();
    auto* view = show<VGUIControlPendrelComponent> (item);
    ASSERT_TRUE (view->VisInterestedInParameterDrop (presetDrag (9)));
    ASSERT_TRUE (view->VparameterDropped (presetDrag (9)));
    // A preset gives the same action type as an action button, with the preset number 9 as the
    // value to send.
    EXPECT_EQ (item->VgetActionType(), 2);
    EXPECT_EQ (item->VgetFixedValue(), 9);
    EXPECT_TRUE (item->VisToAllDevices());
    EXPECT_FALSE (view->VisInterestedInParameterDrop (presetDrag (9)));
}

TEST_F (WallItemViews, LabelsOfOneToTenCharactersAreTaken)
{
    auto* item = wallItem ("LABEL_IMAGE=\"TRUE\"");
    auto* view = show<VGUIControlPendrelComponent> (item);
    // One answer is queued for each of the two refused labels below, before the alerts come up.
    prompts.service.VqueueAlertAnswer (0);
    prompts.service.VqueueAlertAnswer (0);

    // Ten characters is the longest label accepted. Entering it stores the text and also renders
    // the item's bitmap.
    EXPECT_TRUE (view->VupdateObjectProperty (VGUIControlPendrelComponent::bitmapLabelRow, "ABCDEFGHIJ"));
    EXPECT_EQ (item->VgetPendrelLabel(), "ABCDEFGHIJ");
    EXPECT_EQ (item->VgetImageData(), bitmapOf ("ABCDEFGHIJ"));

    // Eleven characters and an empty text are both refused, each with its own alert, and label
    // ABCDEFGHIJ stays as it was.
    EXPECT_FALSE (view->VupdateObjectProperty (VGUIControlPendrelComponent::bitmapLabelRow, "ABCDEFGHIJK"));
    EXPECT_FALSE (view->VupdateObjectProperty (VGUIControlPendrelComponent::bitmapLabelRow, ""));
    EXPECT_EQ (item->VgetPendrelLabel(), "ABCDEFGHIJ");
    juce::StringArray expected;
    // The alerts are compared in order: first the one for the long label, which ends with the
    // limit of 10, then the one for the empty label.
    expected.add (message (473) + "10");
    expected.add (message (474));
    EXPECT_EQ (alertTexts(), expected);
}

TEST_F (WallItemViews, ImageFilesBecomeCentredBitmapsAndOversizedOnesAreRefused)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("wall-item-images");
    folder.createDirectory();
    juce::MemoryBlock block;
    juce::String error;

    writePng (folder.getChildFile ("small.png"), 100, 20, juce::Colours::black);
    ASSERT_TRUE (VGUIControlPendrelComponent::VconvertPendrelImageFile (folder.getChildFile ("small.png").getFullPathName(), block, error));
    // The bitmap has a fixed size of 128 by 24 pixels at one bit each: 16 bytes a row times 24
    // rows is 384 bytes.
    ASSERT_EQ (block.getSize(), 384u);
    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    // A width of 100 centred in 128 leaves 14 clear pixels on each side, so pixels 14 to 113 are
    // set. With the highest bit leftmost, byte 1 keeps only pixels 14 and 15, which is 0x03.
    uint8_t row[16] = { 0x00, 0x03 };
    for (int i = 2; i < 14; ++i)
        row[i] = 0xff;
    // Byte 14 covers pixels 112 to 119, of which only 112 and 113 belong to the picture, giving
    // 0xc0.
    row[14] = 0xc0;
    row[15] = 0x00;
    // A height of 20 centred in 24 leaves two empty rows above and below, so only rows 2 to 21
    // carry the pattern.
    for (int r = 0; r < 24; ++r)
        for (int c = 0; c < 16; ++c)
            ASSERT_EQ (bytes[r * 16 + c], (r >= 2 && r <= 21) ? row[c] : 0) << r << " " << c;

    // The same picture as a GIF gives the same bitmap.
    const auto fromPng = block;
    VTestGIF::Picture gif;
    gif.width = 100;
    gif.height = 20;
    gif.colours = { 0x000000, 0xffffff };
    VTestGIF::Frame frame;
    frame.width = 100;
    frame.height = 20;
    // One palette index for each of the 100 by 20 pixels, all 0, which is black in the palette
    // above.
    frame.indices.assign (2000, 0);
    gif.frames.push_back (frame);
    const auto gifBytes = VTestGIF::encode (gif);
    ASSERT_TRUE (VTestFiles::Vwrite (folder.getChildFile ("small.gif"), gifBytes.data(), gifBytes.size()));
    // Emptied so that the comparison cannot succeed on the bytes left from the PNG.
    block.reset();
    ASSERT_TRUE (VGUIControlPendrelComponent::VconvertPendrelImageFile (folder.getChildFile ("small.gif").getFullPathName(), block, error));
    EXPECT_EQ (block, fromPng);

    // Exactly the largest size allowed: there is no margin, so every bit of the bitmap is set.
    writePng (folder.getChildFile ("full.png"), 128, 24, juce::Colours::black);
    ASSERT_TRUE (VGUIControlPendrelComponent::VconvertPendrelImageFile (folder.getChildFile ("full.png").getFullPathName(), block, error));
    for (size_t i = 0; i < block.getSize(); ++i)
        ASSERT_EQ (static_cast<const uint8_t*> (block.getData())[i], 0xff) << i;

    // Kept to show that a refused file leaves the caller's block untouched.
    const auto kept = block;
    // One pixel too wide with a height well within the limit, so the width alone causes the
    // refusal.
    writePng (folder.getChildFile ("wide.png"), 129, 10, juce::Colours::black);
    EXPECT_FALSE (VGUIControlPendrelComponent::VconvertPendrelImageFile (folder.getChildFile ("wide.png").getFullPathName(), block, error));
    EXPECT_EQ (error, message (476) + "128" + " X " + "24");
    EXPECT_EQ (block, kept);

    const auto big = folder.getChildFile ("big.png");
    {
        // Deleted first because the stream would append to an existing file, and the size in the
        // expected message must be exact. The enclosing braces close the stream, so all bytes are
        // on disk before the file is converted.
        big.deleteFile();
        juce::FileOutputStream out (big);
        juce::MemoryBlock zeros (3 * 1024 * 1024, true);
        out.write (zeros.getData(), zeros.getSize());
    }
    EXPECT_FALSE (VGUIControlPendrelComponent::VconvertPendrelImageFile (big.getFullPathName(), block, error));
    // The message ends with the file's size in bytes, 3145728. The content is only zeros, so the
    // error is about the size and not about an unreadable picture.
    EXPECT_EQ (error, message (81) + juce::String (3 * 1024 * 1024));

    // An empty path has a message of its own, different from the ones for files that are too big.
    EXPECT_FALSE (VGUIControlPendrelComponent::VconvertPendrelImageFile ("", block, error));
    EXPECT_EQ (error, message (80));
    folder.deleteRecursively();
}

TEST_F (WallItemViews, AHeaderDeclaringAHugeImageIsRefusedBeforeDecoding)
{
    // A PNG signature and header claiming 60000 x 60000 pixels, nothing after it.
    const uint8_t header[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                               0, 0, 0xea, 0x60, 0, 0, 0xea, 0x60, 8, 6, 0, 0, 0 };
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("wall-item-huge.png");
    // Only the 29 bytes of the array are written: the 8-byte signature, length and type of the
    // first chunk, and its 13 bytes of data. The bytes 0xea60 are 60000.
    VTestFiles::Vwrite (file, header, sizeof (header));
    juce::MemoryBlock block;
    juce::String error;
    EXPECT_FALSE (VGUIControlPendrelComponent::VconvertPendrelImageFile (file.getFullPathName(), block, error));
    // The error is the one for too many pixels, so the size was taken from the header; there is no
    // image data that could have been decoded.
    EXPECT_EQ (error, message (476) + "128" + " X " + "24");
    file.deleteFile();

    int w = 0, h = 0;
    // Ten bytes reach only two bytes past the signature, so neither width nor height can be read
    // and the function must report failure.
    EXPECT_FALSE (VGUIControlPendrelComponent::VpeekImageSize (header, 10, w, h)) << "a cut header";
}

TEST_F (WallItemViews, TheLabelPictureIsDrawnOnlyWhenPresentAndNeverPastItsEnd)
{
    auto* item = wallItem ("ACTION_TYPE=\"1\" LABEL_IMAGE=\"TRUE\" PENDREL_LABEL=\"Hall\"");
    auto* view = show<VGUIControlPendrelComponent> (item);
    // Larger than the 128 by 24 picture, so all of the picture fits inside the view.
    view->setSize (200, 60);

    // No picture: the label text is drawn (black pixels near the left of the top half).
    auto countDark = [] (const juce::Image& image, juce::Rectangle<int> area) {
        // Counts pixels of brightness below 0.3, which takes in black text and bits but not the
        // pale green body.
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getBrightness() < 0.3f)
                    ++n;
        return n;
    };
    EXPECT_GT (countDark (VViewRenderHarness::Vrender (*view), { 5, 3, 60, 24 }), 0);

    // Ten bytes (the first 80 pixels of row 0): drawn as far as they reach, no text.
    juce::MemoryBlock shortBlock (10, false);
    // All bits are set, so each pixel the data covers is drawn black.
    shortBlock.fillWith (0xff);
    item->VsetImageData (shortBlock);
    // The area starts at row 3, below the single picture row that has data. A dark pixel in it
    // would mean that the text was drawn or that bytes past the end were read.
    EXPECT_EQ (countDark (VViewRenderHarness::Vrender (*view), { 3, 3, 120, 27 }), 0);

    // Fifty bytes: rows 0 to 2 whole and the first 16 pixels of row 3.
    juce::MemoryBlock block (50, false);
    block.fillWith (0xff);
    item->VsetImageData (block);
    const auto image = VViewRenderHarness::Vrender (*view);
    // Rows 0 to 2 use 48 of the 50 bytes, and the last two cover pixels 0 to 15 of row 3. Pixel 10
    // is therefore black, while pixel 20 of that row and all of row 4 show the body.
    EXPECT_EQ (image.getPixelAt (10, 3).getARGB(), 0xff000000u);
    EXPECT_TRUE (itemColourNear (image.getPixelAt (20, 3).getARGB(), juce::Colour (0xff98fb98)));
    EXPECT_TRUE (itemColourNear (image.getPixelAt (10, 4).getARGB(), juce::Colour (0xff98fb98)));
}

TEST_F (WallItemViews, ALabelEnteredSurvivesTheProjectFileAndIsDrawnFromItsBits)
{
    auto* item = wallItem ("LABEL_IMAGE=\"TRUE\" ACTION_TYPE=\"2\"");
    auto* view = show<VGUIControlPendrelComponent> (item);
    // Entering the label also creates the bitmap, which the save below has to carry along with the
    // text.
    ASSERT_TRUE (view->VupdateObjectProperty (VGUIControlPendrelComponent::bitmapLabelRow, "Vol"));

    juce::MemoryOutputStream out;
    ASSERT_TRUE (item->VsaveXML (out, 0, nullptr, nullptr));
    auto element = juce::parseXML (out.toString());
    ASSERT_NE (element, nullptr);
    // Starts as an empty item, so the label and bits checked below can only come from the saved
    // element.
    auto* copy = make<VControlPendrelControlComponent>();
    ASSERT_TRUE (copy->VloadXML (*element));

    EXPECT_EQ (copy->VgetPendrelLabel(), "Vol");
    const auto expected = bitmapOf ("Vol");
    // Checked first as a fatal assertion, because a wrong size would make the comparison of
    // contents pointless.
    ASSERT_EQ (copy->VgetImageData().getSize(), 384u);
    EXPECT_EQ (copy->VgetImageData(), expected);
    const auto* bits = static_cast<const uint8_t*> (expected.getData());
    // Guards the pixel loop at the end, which would pass without checking anything if no bit were
    // set.
    int setBits = 0;
    for (size_t i = 0; i < expected.getSize(); ++i)
        setBits += juce::countNumberOfBits ((uint32_t) bits[i]);
    EXPECT_GT (setBits, 0);

    auto* copyView = show<VGUIControlPendrelComponent> (copy);
    // Made larger than the picture so that every bit has a pixel of its own in the view.
    copyView->setSize (200, 60);
    const auto image = VViewRenderHarness::Vrender (*copyView);
    for (int r = 0; r < 24; ++r)
        for (int c = 0; c < 128; ++c)
        {
            // Rows are 16 bytes long and the highest bit is the leftmost pixel. Pixel 10 of row 1
            // is in byte 17 under the mask 0x20.
            const bool set = (bits[r * 16 + c / 8] & (0x80 >> (c % 8))) != 0;
            // Only set bits are compared, as the picture is drawn unscaled from the view's top
            // left corner and clear bits leave the item's own drawing visible.
            if (set)
            {
                ASSERT_EQ (image.getPixelAt (c, r).getARGB(), 0xff000000u) << c << " " << r;
            }
        }
}
