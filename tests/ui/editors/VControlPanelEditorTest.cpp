// The control panel editor and the run-time control display: what drops add to a
// page and where, which controls a page refuses and how it says so, the background
// picture and fill, run and edit mode, and the page buttons' requests.
#include "ui/protocols/V3rdPartyControlTestSupport.h"

#include "control/panel/VControlBaseComponent.h"
#include "control/panel/VControlComponentListener.h"
#include "control/panel/VControlPanelContainer.h"
#include "control/panel/VControlPresetButtonComponent.h"
#include "support/VScriptedLanguage.h"
#include "control/panel/VDrawingPageButtonComponent.h"
#include "model/containers/VProjectPresetContainer.h"
#include "model/definitions/VControlDefinition.h"
#include "model/devices/marwen/VMarwenControlDevice.h"
#include "model/params/VDSP3rdPartyParameterID.h"
#include "model/params/VDSPParameterID.h"
#include "model/params/VDSPPeloraParameterID.h"
#include "protocols/VDSPGenericParameterID.h"
#include "support/VRecordingViewListener.h"
#include "support/VTestGIF.h"
#include "support/VViewRenderHarness.h"
#include "ui/editors/VControlDisplay.h"
#include "ui/editors/VControlPanelEditor.h"
#include "ui/views/controls/VGUIControlComponent.h"
#include "ui/views/core/VSharedDrawingResources.h"
#include "ui/views/drawing/VGUIDrawingPageButtonComponent.h"
#include "ui/widgets/VDragAndDropData.h"

#include <zlib.h>

namespace
{
// The event carries the target as both its event component and its originator, so a view can be
// handed the press directly without a real mouse. It reports a single click that was not dragged,
// which lets the same event also stand in for the release.
juce::MouseEvent pressOn (juce::Component& target)
{
    // One time serves as both the event time and the press time, so the gesture has no duration,
    // and one point serves as both positions, so it has no travel.
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> where (2.0f, 2.0f);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), where,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &target, &target, now, where, now, 1, false);
}

/** Records whether a control was last told it is usable. */
class UsableRecorder : public VControlComponentListener
{
public:
    void VcontrolOnlineStateChanged (VControlBaseComponent*, bool usable) override { told.push_back (usable); }
    void VcontrolValueChanged (VControlBaseComponent*) override {}
    // Keeps the whole history, oldest first. Callers read back() for the latest state, so they
    // must first check that something was told: back() on an empty vector is undefined.
    std::vector<bool> told;
};

/** A page-button view that reports, as it goes, how many listeners still knew it. */
class CountingPageButtonView : public VGUIDrawingPageButtonComponent
{
public:
    CountingPageButtonView (VComponent* model, int& listenersAtDeath)
        : VGUIDrawingPageButtonComponent (model), remaining (listenersAtDeath) {}
    // The count is taken in this destructor's body because the base part, which holds the
    // listeners, is still whole here. It goes through a reference to the caller's integer, as the
    // view is gone by the time the caller looks; that integer must therefore outlive the view.
    ~CountingPageButtonView() override { remaining = VgetPageButtonListenerCount(); }
    int& remaining;
};

constexpr int32_t pcPageTypeID = 130003;
constexpr int32_t dialTypeID = 112000, buttonTypeID = 112005, ledTypeID = 112006, presetButtonTypeID = 112012;
constexpr int32_t pageButtonTypeID = 112016, pageLogoutTypeID = 112022, panelLogoutTypeID = 112023;

/** A control view whose drags stay out of the toolkit (no mouse gesture runs). */
class PanelDragView : public VGUIControlComponent
{
public:
    using VGUIControlComponent::VGUIControlComponent;

protected:
    // dragOut calls VstartComponentDrag with no mouse button down, so the step that would hand the
    // drag to the toolkit is left empty.
    void vbeginToolkitDrag (const juce::var&) override {}
};

/** The display the dragged views came from: answers the selection query. */
class DragSourceSelection : public VRecordingViewListener
{
public:
    // Borrowed pointers: the views belong to the fixture's dragViews. dragOut empties this list
    // before filling it again, so views of an earlier drag do not join a later one.
    juce::Array<VGUIComponent*> selection;
    void VgetSelectedComponents (juce::Array<VGUIComponent*>& views) override
    {
        // The list may already hold a view when it arrives here, and a view listed twice would be
        // dragged twice.
        for (auto* v : selection)
            views.addIfNotAlreadyThere (v);
    }
};

/** A panel that hosts a display and records its requests, with the listener's tag. */
class RecordingPagePanel : public VControlPanelPageChangeListener
{
public:
    // The log is shared by reference between several panels, so the order of its entries also
    // shows the order in which the panels were called. The tag tells whose entry it is.
    RecordingPagePanel (std::vector<juce::String>& sharedLog, juce::String panelTag)
        : log (sharedLog), tag (std::move (panelTag)) {}
    void VcontrolPanelPageChangeRequest (const juce::String& pageName) override { log.push_back (tag + " page " + pageName); }
    void VpageLogoutRequest() override                                         { log.push_back (tag + " page logout"); }
    void VpanelLogoutRequest() override                                        { log.push_back (tag + " panel logout"); }

    std::vector<juce::String>& log;
    juce::String tag;
};

/** A 2 x 1 picture, red then blue, as PNG bytes. */
juce::MemoryBlock redBluePicture()
{
    // Two pixels of clearly different colour are enough to check stretching: whatever the target
    // size, the left half must come out red and the right half blue.
    juce::Image image (juce::Image::ARGB, 2, 1, true);
    image.setPixelAt (0, 0, juce::Colours::red);
    image.setPixelAt (1, 0, juce::Colours::blue);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

/** A PNG whose header declares the size (a valid IHDR chunk), with no pixels. */
juce::MemoryBlock pictureDeclaring (uint32_t width, uint32_t height)
{
    // Writes the PNG by hand as signature, IHDR and IEND. The header is well formed, checksum
    // included, so a reader gets as far as the declared width and height; with no image data chunk
    // in between, a large size costs no memory here.
    juce::MemoryOutputStream out;
    const uint8_t signature[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
    out.write (signature, sizeof (signature));
    // Appends one PNG chunk in the order the format requires: big-endian body length, four-letter
    // type, body, checksum. An empty body is allowed and gives a length of 0, as for IEND.
    auto chunk = [&out] (const char* type, const juce::MemoryBlock& body) {
        out.writeIntBigEndian ((int) body.getSize());
        juce::MemoryBlock typed (type, 4);
        typed.append (body.getData(), body.getSize());
        out.write (typed.getData(), typed.getSize());
        // The checksum covers the type and the body but not the length, which is why the two were
        // joined into one block first. A wrong checksum would let a reader reject the chunk before
        // looking at the size.
        out.writeIntBigEndian ((int) crc32 (0, static_cast<const Bytef*> (typed.getData()), (uInt) typed.getSize()));
    };
    juce::MemoryOutputStream header;
    header.writeIntBigEndian ((int) width);
    header.writeIntBigEndian ((int) height);
    // With the two 4-byte sizes before them, these 5 bytes bring the IHDR body to the 13 bytes the
    // format demands.
    const uint8_t rest[] = { 8, 6, 0, 0, 0 };   // 8 bits, RGBA
    header.write (rest, sizeof (rest));
    chunk ("IHDR", header.getMemoryBlock());
    chunk ("IEND", {});
    return out.getMemoryBlock();
}

// The limits leave room for the blending that scaling causes near the colour border. An unpainted
// pixel (0) fails both this check and isBluish, so neither passes on a blank picture.
bool isReddish (juce::uint32 argb)
{
    const juce::Colour c (argb);
    return c.getRed() > 200 && c.getBlue() < 60;
}

bool isBluish (juce::uint32 argb)
{
    const juce::Colour c (argb);
    return c.getBlue() > 200 && c.getRed() < 60;
}
} // namespace

// Fixture for pages, their editors and their run-time displays. Objects come from the object
// factory and are owned by the vectors below, while tests work with raw pointers that stay valid
// until TearDown. Pages made under alpha refuse first-line controls; pages made under luaOwner
// accept them, so a test picks its rules by picking the owner.
class ControlPanelEditorTest : public V3rdPartyControlTest
{
protected:
    void SetUp() override
    {
        V3rdPartyControlTest::SetUp();
        // Built before the first view is made and released in TearDown after the last one is gone.
        VbuildSharedDrawingResources();
        // Of the definitions below, DIAL and BUTTON carry MARWEN_ONLY and LED does not. The
        // refusal tests rely on this mix: on a page under alpha the LED is added while the other
        // two are turned away.
        const juce::String common = " CAT1=\"CONTROLS\" MANUFACTURER=\"Marwen\" OEM=\"ALL\" REGION=\"All\"";
        ASSERT_TRUE (VloadLibrary (VDefinitionLibraryManager::controlLibrary,
            "<DEFINITION ID=\"112000\" NAME=\"DIAL\" DESC=\"Dial\" MARWEN_ONLY=\"TRUE\"" + common + "/>"
            "<DEFINITION ID=\"112005\" NAME=\"BUTTON\" DESC=\"Button\" MARWEN_ONLY=\"TRUE\"" + common + "/>"
            "<DEFINITION ID=\"112006\" NAME=\"LED\" DESC=\"LED\"" + common + "/>"
            "<DEFINITION ID=\"112012\" NAME=\"PRESET_BUTTON\" DESC=\"Preset Button\"" + common + "/>"
            "<DEFINITION ID=\"112016\" NAME=\"PAGE_BUTTON\" DESC=\"Page Button\"" + common + "/>"
            "<DEFINITION ID=\"112022\" NAME=\"PAGE_LOGOUT_BUTTON\" DESC=\"Page Logout Button\"" + common + "/>"
            "<DEFINITION ID=\"112023\" NAME=\"PANEL_LOGOUT_BUTTON\" DESC=\"Panel Logout Button\"" + common + "/>"));
        page = makePage (alpha);
        ASSERT_NE (page, nullptr);
        // This type is what makes pages under luaOwner accept dials, buttons and the protocol
        // controls without a warning.
        luaOwner.VsetObjectTypeID (VControlPanelContainer::luaDriverContainerTypeID);
        // The drag in progress is static state shared by all views of the process, so one left
        // over from an earlier test would leak into this one.
        VGUIDragableComponent::VclearDragInProgress();
    }

    // Destroys in order of dependence: first the drag list that points at the views, then the
    // views before their models, the displays and editors before the pages they show, and the
    // pages before the base class takes down their owner. Changing the order would leave pointers
    // to deleted objects.
    void TearDown() override
    {
        VGUIDragableComponent::VclearDragInProgress();
        dragViews.clear();
        dragModels.clear();
        displays.clear();
        editors.clear();
        pages.clear();
        VreleaseSharedDrawingResources();
        V3rdPartyControlTest::TearDown();
    }

    /** A PC page (800 x 600) under the owner, kept by the fixture. */
    VControlPanelContainer* makePage (VComponent* owner)
    {
        std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (pcPageTypeID, owner, nullptr));
        auto* made = dynamic_cast<VControlPanelContainer*> (object.get());
        if (made == nullptr)
            return nullptr;
        // Ownership is given up only after the cast succeeded. An object of another type is still
        // held by the unique_ptr and is deleted on the early return. The other builders of this
        // fixture follow the same pattern.
        object.release();
        pages.emplace_back (made);
        return made;
    }

    /** The page's editor as the factory builds it, editable, super-user, with views. */
    VControlPanelEditor* editorOf (VControlPanelContainer* shown, int32_t editorType = VControlPanelContainer::editorTypeID)
    {
        // The page goes in as the factory's third argument, cast to its VBaseContainer base,
        // because an editor is created for a container and not under a parent.
        std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (editorType, nullptr, static_cast<VBaseContainer*> (shown)));
        auto* made = dynamic_cast<VControlPanelEditor*> (object.get());
        EXPECT_NE (made, nullptr);
        if (made == nullptr)
            return nullptr;
        object.release();
        editors.emplace_back (made);
        made->VinstantiateContainerGUIComponent();
        // Drops depend on this: with super-user mode off the editor neither shows interest in a
        // drag nor adds what is dropped. A test that needs the plain view switches it off and back
        // on itself.
        made->VsetSuperUserMode (true);
        made->VsetEditable (true);
        return made;
    }

    /** The page's run-time display as the page builds it. */
    VControlDisplay* displayOf (VControlPanelContainer* shown)
    {
        // The display comes from the page rather than from a type ID, so the tests get whatever
        // display the page chooses for itself. No editable or super-user switch follows, as the
        // display is meant to stay in run mode.
        std::unique_ptr<VBaseObject> object (shown->VcreateControlDisplay (nullptr));
        auto* made = dynamic_cast<VControlDisplay*> (object.get());
        EXPECT_NE (made, nullptr);
        if (made == nullptr)
            return nullptr;
        object.release();
        displays.emplace_back (made);
        made->VinstantiateContainerGUIComponent();
        return made;
    }

    /** A model of the type, built by the factory under the parent, not in any container. */
    template <class Model = VSizableComponent>
    Model* model (int32_t typeID, VComponent* parent, juce::Rectangle<int> bounds)
    {
        std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (typeID, parent, nullptr));
        auto* made = dynamic_cast<Model*> (object.get());
        EXPECT_NE (made, nullptr) << typeID;
        if (made == nullptr)
            return nullptr;
        object.release();
        // The fixture owns the model from here. A test that hands the model to a page must release
        // this entry, or both would delete it.
        dragModels.emplace_back (made);
        made->VsetPosition (bounds.getX(), bounds.getY());
        made->VsetSize (bounds.getWidth(), bounds.getHeight());
        return made;
    }

    /** The drag of these models' views out of another display, the first one grabbed. */
    juce::DragAndDropTarget::SourceDetails dragOut (std::initializer_list<VComponent*> models, juce::Point<int> at)
    {
        // Only the selection starts afresh; views of earlier drags stay in dragViews until
        // TearDown, so pointers to them remain valid. The models are not changed, which lets a
        // test drag the same model several times.
        source.selection.clear();
        std::vector<PanelDragView*> made;
        for (auto* m : models)
        {
            dragViews.push_back (std::make_unique<PanelDragView> (m));
            dragViews.back()->VobjectInitialize();
            made.push_back (dragViews.back().get());
            source.selection.add (dragViews.back().get());
        }
        // The grabbed view asks its listeners for the selected views, and source answers with the
        // whole group. Without this listener the other models would not take part in the drag.
        made.front()->VaddGUIComponentListener (&source);
        VGUIDragableComponent::VclearDragInProgress();
        made.front()->VstartComponentDrag();
        // The description carries the address of the shared drag list, not a copy of it. The drag
        // has to be dropped before the next dragOut call, which clears and refills that list.
        return { VDragAndDropData::VmakeDescription (VDragAndDropData::viewListKind,
                                                     reinterpret_cast<intptr_t> (&VGUIDragableComponent::VgetComponentDragList())),
                 nullptr, at };
    }

    // The object travels as a plain address with no type attached, so the kind alone tells the
    // receiver what it points to: kind and object must match. The object must also live until the
    // drop is handled. Null serves only for asking about interest, not for a drop.
    static juce::DragAndDropTarget::SourceDetails drag (int kind, const void* object, juce::Point<int> at)
    {
        return { VDragAndDropData::VmakeDescription (kind, reinterpret_cast<intptr_t> (object)), nullptr, at };
    }

    // Returns null unless the ID leads to a control definition of exactly this name, so a test
    // cannot go on with a definition that came from somewhere else under the same ID.
    static VControlDefinition* definition (int32_t id, const juce::String& name)
    {
        return dynamic_cast<VControlDefinition*> (manager().VgetDefinition (id)) != nullptr
                 && manager().VgetDefinition (id)->VgetName() == name
                   ? static_cast<VControlDefinition*> (manager().VgetDefinition (id))
                   : nullptr;
    }

    // The result has one entry per child in the container's order. A child that is not a
    // VComponent gives a null entry rather than being skipped, so the size equals the child count.
    static juce::Array<VComponent*> childrenOf (VBaseContainer& container)
    {
        juce::Array<VComponent*> found;
        for (int i = 0; i < container.VgetChildCount(); ++i)
            found.add (dynamic_cast<VComponent*> (container.VgetChild (i)));
        return found;
    }

    // Borrowed: the page itself is the first entry of pages. Its owner is alpha.
    VControlPanelContainer* page = nullptr;
    // Declared before pages, so it is destroyed after them and their owner pointer stays valid to
    // the end.
    VComponent luaOwner;
    DragSourceSelection source;
    std::vector<std::unique_ptr<VControlPanelContainer>> pages;
    std::vector<std::unique_ptr<VControlPanelEditor>> editors;
    std::vector<std::unique_ptr<VControlDisplay>> displays;
    std::vector<std::unique_ptr<VComponent>> dragModels;
    std::vector<std::unique_ptr<PanelDragView>> dragViews;
};

//==============================================================================
TEST_F (ControlPanelEditorTest, TheHintShowsWhileThePageIsEmpty)
{
    auto* editor = editorOf (page);
    // Without super-user rights the grid is not drawn and the page has no fill: only
    // the hint paints.
    const auto hintPixels = [editor] {
        // Super-user mode is off just for the rendering and then on again, because the drop and
        // the deletion that follow need it.
        editor->VsetSuperUserMode (false);
        // Only the top strip, rows 0 to 59, is rendered. The LED is later dropped at y 300, well
        // below it, so its own pixels cannot be mistaken for the hint.
        const auto image = VViewRenderHarness::Vrender (*editor, { 0, 0, 400, 60 });
        editor->VsetSuperUserMode (true);
        return VViewRenderHarness::VcountPainted (image);
    };
    EXPECT_TRUE (editor->VshowsEmptyPageHint());
    EXPECT_GT (hintPixels(), 100) << "the grey hint text is painted";

    editor->itemDropped (drag (VDragAndDropData::panelControlKind, definition (ledTypeID, "LED"), { 300, 300 }));
    ASSERT_EQ (page->VgetChildCount(), 1);
    EXPECT_FALSE (editor->VshowsEmptyPageHint());
    EXPECT_EQ (hintPixels(), 0);
    EXPECT_EQ (editor->VgetSelectedComponentList().size(), 1) << "the new view ends up selected";

    // Works without selecting anything first, since the drop left the new view selected. Removing
    // the last child must bring the hint back, so the hint follows the child count and is not a
    // one-time greeting.
    editor->VdeleteSelection();
    EXPECT_EQ (page->VgetChildCount(), 0);
    EXPECT_TRUE (editor->VshowsEmptyPageHint());
    EXPECT_GT (hintPixels(), 100);
}

TEST_F (ControlPanelEditorTest, ObjectsSnapOnlyWhenDroppedOrMovedBackInside)
{
    auto* editor = editorOf (page);

    // Placed directly (as a paste places them): only an object moved back is snapped.
    struct Case { juce::Rectangle<int> bounds; juce::Point<int> expected; };
    // On the 800 x 600 page the first object ends at 795 + 100 = 895, so x becomes 800 - 100 =
    // 700. The last ends at 575 + 40 = 615, so y becomes 600 - 40 = 560, and its x of 13, though
    // inside, is snapped to 10 as well: moving one coordinate snaps both.
    const Case cases[] = {
        { { 795, 10, 100, 40 }, { 700, 10 } },     // out on the right: moved left, then snapped
        { { 7, 7, 100, 40 }, { 7, 7 } },           // fits: kept unsnapped
        { { 13, 575, 100, 40 }, { 10, 560 } },     // out at the bottom
    };
    for (const auto& c : cases)
    {
        auto* object = model (ledTypeID, page, c.bounds);
        // The page becomes the owner when the object is added, so the fixture gives it up first.
        // The empty entry left in dragModels does no harm at teardown.
        dragModels.back().release();
        ASSERT_TRUE (editor->VdropOrPasteComponentToContainer (object));
        EXPECT_EQ (object->VgetBounds().getPosition(), c.expected) << c.bounds.toString();
    }

    // A drop snaps the drop point first.
    editor->itemDropped (drag (VDragAndDropData::panelControlKind, definition (ledTypeID, "LED"), { 13, 27 }));
    auto* fits = dynamic_cast<VSizableComponent*> (childrenOf (*page).getLast());
    ASSERT_NE (fits, nullptr);
    // Snapping cuts down to the ten below and does not round: 27 becomes 20, not 30.
    EXPECT_EQ (fits->VgetBounds().getPosition(), juce::Point<int> (10, 20));

    editor->itemDropped (drag (VDragAndDropData::panelControlKind, definition (ledTypeID, "LED"), { 795, 10 }));
    auto* moved = dynamic_cast<VSizableComponent*> (childrenOf (*page).getLast());
    ASSERT_NE (moved, nullptr);
    // The integer division repeats the editor's snapping after the move to the right edge. For
    // example, a width of 75 gives 725, then 72 tens, so 720; the object may thus end up to 9
    // units short of the edge but not beyond it.
    EXPECT_EQ (moved->VgetBounds().getPosition(), juce::Point<int> ((800 - moved->VgetWidth()) / 10 * 10, 10));

    // Without an object nothing is added.
    EXPECT_FALSE (editor->VdropOrPasteComponentToContainer (nullptr));
}

TEST_F (ControlPanelEditorTest, AGroupWiderThanThePageKeepsTheDropXAndEachMemberIsPulledIn)
{
    auto* editor = editorOf (makePage (&luaOwner));
    auto* target = editor->VgetPage();
    // The group spans x 100 to 950. As no x could fit 850 units into the 800 wide page, the group
    // is not shifted as a whole and its members are handled one by one.
    auto* left = model (ledTypeID, nullptr, { 100, 50, 500, 30 });
    auto* right = model (ledTypeID, nullptr, { 550, 50, 400, 30 });   // the group is 850 wide
    editor->itemDropped (dragOut ({ left, right }, { 37, 104 }));

    const auto copies = childrenOf (*target);
    ASSERT_EQ (copies.size(), 2);
    auto* first = dynamic_cast<VSizableComponent*> (copies[0]);
    auto* second = dynamic_cast<VSizableComponent*> (copies[1]);
    EXPECT_EQ (first->VgetBounds(), juce::Rectangle<int> (30, 100, 500, 30)) << "starts at the drop x truncated";
    // The second model stood 450 to the right of the first, so from 30 it would start at 480 and
    // end at 880. Pulled in, it starts at 800 - 400 = 400, which means the members' distance is
    // lost and they overlap. The first ends at 530 and stays.
    EXPECT_EQ (second->VgetBounds(), juce::Rectangle<int> (400, 100, 400, 30)) << "moved to W - its width on its own";
    EXPECT_NE (first, left) << "the dragged models are copied, not moved";
    EXPECT_EQ (left->VgetBounds().getPosition(), juce::Point<int> (100, 50));
}

TEST_F (ControlPanelEditorTest, APageWithoutFirstLineSupportNamesEveryRefusedViewInOneWarning)
{
    auto* editor = editorOf (page);
    auto* dial = model (dialTypeID, nullptr, { 0, 0, 50, 100 });
    auto* led = model (ledTypeID, nullptr, { 60, 0, 70, 30 });
    auto* button = model (buttonTypeID, nullptr, { 140, 0, 60, 40 });
    // Two warnings are expected in this test, one per refused drop on this page, and each needs an
    // answer waiting for it. The later drop on the open page shows none.
    prompts.service.VqueueAlertAnswer (0);
    prompts.service.VqueueAlertAnswer (0);
    editor->itemDropped (dragOut ({ dial, led, button }, { 200, 200 }));

    const auto added = childrenOf (*page);
    ASSERT_EQ (added.size(), 1);
    EXPECT_EQ (added[0]->VgetObjectTypeID(), ledTypeID);
    // The warning is one text: the heading, an entry for each refused view in drag order, then the
    // closing sentence. A refused view does not stop the others, so the LED between the two is
    // still added.
    EXPECT_EQ (alertTexts(), juce::StringArray (message (226) + "\n\n    - DIAL\n" + "\n\n    - BUTTON\n" + "\n" + message (227)));
    EXPECT_TRUE (message (226).startsWith ("This control panel does not support the following object type"));

    // A control of the first line's DSP type 1 stops the whole drop with its own warning.
    auto* firstLine = model<VControlBaseComponent> (ledTypeID, nullptr, { 0, 0, 70, 30 });
    auto element = juce::parseXML ("<COMPONENT><DSP_CONTROL DSP_TYPE=\"1\" MN=\"X\" MID=\"1\" DEVICE_PERM_ID=\"1\" MT=\"3\" C=\"0\" A=\"0\" P=\"1\"/></COMPONENT>");
    ASSERT_TRUE (element != nullptr && firstLine->VloadXML (*element));
    firstLine->VsetControlType (1);
    editor->itemDropped (dragOut ({ led, firstLine }, { 300, 300 }));
    // The count stays at 1 although the accepted LED was dragged along and listed first: the group
    // is checked before anything is copied, so nothing is added by halves.
    EXPECT_EQ (childrenOf (*page).size(), 1);
    EXPECT_EQ (alertTexts()[1], message (340));

    // The same three on a page whose owner takes everything: all copied, no warning.
    auto* open = editorOf (makePage (&luaOwner));
    open->itemDropped (dragOut ({ dial, led, button }, { 200, 200 }));
    EXPECT_EQ (childrenOf (*open->VgetPage()).size(), 3);
    // alertTexts keeps the texts of the whole test, so an unchanged 2 means the open page showed
    // no warning.
    EXPECT_EQ (alertTexts().size(), 2);
}

TEST_F (ControlPanelEditorTest, APresetBecomesAPresetButtonOnAnyPageAndStaysOneInTheProjectFile)
{
    ASSERT_TRUE (project->VgetPresetContainer()->VaddProjectPresetData (7, "Evening", false));
    auto* preset = project->VgetPresetContainer()->VgetProjectPreset (7);
    ASSERT_NE (preset, nullptr);
    // A touch panel of the project: its owner takes no first-line controls.
    auto* panel = VnewDevice<VMarwenControlDevice> (VTestDSPDevices::touchPanel, project.get());
    ASSERT_NE (panel, nullptr);
    auto* touchPage = dynamic_cast<VControlPanelContainer*> (panel->VgetChild (0));
    ASSERT_NE (touchPage, nullptr);
    // A precondition of the test: were the owner's feature enabled, the drop would show nothing
    // about preset buttons being accepted on a restricted page.
    ASSERT_FALSE (touchPage->VisOwnerFeatureEnabled());
    auto* editor = editorOf (touchPage);
    editor->itemDropped (drag (VDragAndDropData::projectPresetKind, preset, { 44, 66 }));

    const auto added = childrenOf (*touchPage);
    ASSERT_EQ (added.size(), 1);
    auto* button = dynamic_cast<VControlPresetButtonComponent*> (added[0]);
    ASSERT_NE (button, nullptr);
    EXPECT_EQ (button->VgetObjectTypeID(), presetButtonTypeID);
    EXPECT_EQ (button->VgetPresetName(), "Evening");
    EXPECT_EQ (button->VgetPresetID(), 7);
    // Dropping the preset does more than copy its name and ID: the button is set to address all
    // devices and gets a single parameter with fixed values. The parameter's device ID of 0
    // belongs with that, as no particular device is meant.
    EXPECT_TRUE (button->VisToAllDevices());
    EXPECT_EQ (button->VgetBounds().getPosition(), juce::Point<int> (40, 60));
    ASSERT_EQ (button->VgetNumParameterIDs(), 1);
    auto* parameter = dynamic_cast<VDSPPeloraParameterID*> (button->VgetFirstParameterID());
    ASSERT_NE (parameter, nullptr);
    EXPECT_EQ (parameter->VgetDevicePermID(), 0);
    EXPECT_EQ (parameter->VgetModuleID(), 1);
    EXPECT_EQ (parameter->VgetModuleDefinitionName(), "CPU____0");
    EXPECT_EQ (parameter->VgetModuleType(), 7);
    EXPECT_EQ (parameter->VgetChannelID(), 255);
    EXPECT_EQ (parameter->VgetAuxID(), 0);
    EXPECT_EQ (parameter->VgetParamID(), 0);
    EXPECT_TRUE (alertTexts().isEmpty());

    // A preset that is not one of the project's adds nothing.
    VProjectPreset stranger;
    // The editor looks the preset up in the page's project instead of trusting the address it was
    // handed. The refusal is silent, so no alert answer is queued.
    editor->itemDropped (drag (VDragAndDropData::projectPresetKind, &stranger, { 44, 66 }));
    EXPECT_EQ (touchPage->VgetChildCount(), 1);

    // Saved with the project and loaded again, it is still that preset's button.
    const auto file = configRoot().getChildFile ("panel-presets.pjxml");
    ASSERT_TRUE (project->VsaveProjectXML (file));
    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (VProjectContainer::objectTypeID, nullptr, nullptr));
    std::unique_ptr<VProjectContainer> reloaded (dynamic_cast<VProjectContainer*> (object.release()));
    ASSERT_NE (reloaded, nullptr);
    // This local hides the fixture's message() helper for the rest of the test, so caption texts
    // cannot be fetched below it.
    juce::String message;
    ASSERT_TRUE (reloaded->VloadProjectXML (file, message)) << message;
    VControlPresetButtonComponent* again = nullptr;
    // The touch panel is searched for by class because its position among the reloaded project's
    // children is not assumed. The page is again the device's first child, as it was when the
    // panel was made.
    for (int i = 0; i < reloaded->VgetChildCount() && again == nullptr; ++i)
        if (auto* device = dynamic_cast<VMarwenControlDevice*> (reloaded->VgetChild (i)))
            if (auto* restoredPage = dynamic_cast<VControlPanelContainer*> (device->VgetChild (0)))
                for (auto* child : childrenOf (*restoredPage))
                    if (auto* found = dynamic_cast<VControlPresetButtonComponent*> (child))
                        again = found;
    ASSERT_NE (again, nullptr);
    EXPECT_EQ (again->VgetPresetName(), "Evening");
    EXPECT_EQ (again->VgetPresetID(), 7);
}

// A preset button whose preset went stores the caption it then shows, in English
// whatever the language: the project file is the program's, and the button shows the
// caption in the language of the window.
TEST_F (ControlPanelEditorTest, APresetButtonWhosePresetWentStoresItsCaptionInEnglish)
{
    // Stays in force until the end of the test, so the drop, the removal of the preset and the
    // saving all run under the other language.
    VScriptedLanguage chinese (1);
    auto* presets = project->VgetPresetContainer();
    ASSERT_TRUE (presets->VaddProjectPresetData (7, "Evening", false));
    auto* panel = VnewDevice<VMarwenControlDevice> (VTestDSPDevices::touchPanel, project.get());
    ASSERT_NE (panel, nullptr);
    auto* touchPage = dynamic_cast<VControlPanelContainer*> (panel->VgetChild (0));
    ASSERT_NE (touchPage, nullptr);
    editorOf (touchPage)->itemDropped (drag (VDragAndDropData::projectPresetKind, presets->VgetProjectPreset (7), { 44, 66 }));
    const auto added = childrenOf (*touchPage);
    ASSERT_EQ (added.size(), 1);
    auto* button = dynamic_cast<VControlPresetButtonComponent*> (added[0]);
    ASSERT_NE (button, nullptr);

    ASSERT_TRUE (presets->VremoveProjectPresetData (7));
    // The button is checked after the listeners were told, the point at which it can replace the
    // name of the preset that went.
    presets->VnotifyPresetListeners();
    const auto english = VUtility::VgetEnglishCaptionText (652);
    EXPECT_EQ (button->VgetPresetName(), english);
    // The stored name is turned into the window's language only when it is shown. Code that
    // compares or saves must use the stored English form.
    EXPECT_EQ (VProjectPresetContainer::VgetShownPresetName (button->VgetPresetName()), VUtility::VgetCaptionText (652));
    // Guards the test itself: if the scripted language were not in force, both texts would be
    // equal and the checks before this would pass without showing anything.
    EXPECT_NE (VUtility::VgetCaptionText (652), english);

    const auto file = configRoot().getChildFile ("panel-preset-gone.pjxml");
    ASSERT_TRUE (project->VsaveProjectXML (file));
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.contains ("PRESET_NAME=\"" + english + "\"")) << text.fromFirstOccurrenceOf ("PRESET_NAME", true, false).substring (0, 80);
    EXPECT_FALSE (text.contains (juce::String::fromUTF8 ("\xe7\xae\x80\xe4\xbd\x93")));
}

TEST_F (ControlPanelEditorTest, ThirdPartyGenericAndLuaControlsGetTheirOneParameter)
{
    // Builds a definition outside the library. The three made with it share the LED's type ID and
    // differ in name only, so the differences found below come from the drag kind. VloadXML
    // returns the ID it read, which confirms the element was accepted.
    auto makeDefinition = [] (int32_t id, const juce::String& name) {
        auto made = std::make_unique<VControlDefinition>();
        auto element = juce::parseXML ("<DEFINITION ID=\"" + juce::String (id) + "\" NAME=\"" + name + "\" DESC=\"d\"/>");
        EXPECT_TRUE (element != nullptr && made->VloadXML (element.get()) == id);
        return made;
    };
    // These stay owned by the test because the drags carry their plain addresses; they must live
    // until the last drop, on the closed page further down.
    const auto thirdParty = makeDefinition (ledTypeID, "TP_LED");
    const auto generic = makeDefinition (ledTypeID, "GEN_LED");
    const auto lua = makeDefinition (ledTypeID, "LUA_LED");

    auto* editor = editorOf (makePage (&luaOwner));
    auto* open = editor->VgetPage();
    editor->itemDropped (drag (VDragAndDropData::thirdPartyControlKind, thirdParty.get(), { 10, 10 }));
    editor->itemDropped (drag (VDragAndDropData::genericProtocolControlKind, generic.get(), { 100, 10 }));
    editor->itemDropped (drag (VDragAndDropData::luaUIComponentKind, lua.get(), { 200, 10 }));
    const auto added = childrenOf (*open);
    ASSERT_EQ (added.size(), 3);

    auto* tp = dynamic_cast<VControlBaseComponent*> (added[0]);
    auto* gen = dynamic_cast<VControlBaseComponent*> (added[1]);
    auto* luaControl = dynamic_cast<VControlBaseComponent*> (added[2]);
    ASSERT_TRUE (tp != nullptr && gen != nullptr && luaControl != nullptr);
    // The drag kind decides the control type: third-party gives 2, generic protocol 3 and Lua 4,
    // though all three controls are LEDs.
    EXPECT_EQ (tp->VgetControlType(), 2);
    EXPECT_EQ (gen->VgetControlType(), 3);
    EXPECT_EQ (luaControl->VgetControlType(), 4);
    for (auto* control : { tp, gen, luaControl })
        EXPECT_EQ (control->VgetNumParameterIDs(), 1);
    EXPECT_NE (dynamic_cast<VDSP3rdPartyParameterID*> (tp->VgetFirstParameterID()), nullptr);
    auto* genericID = dynamic_cast<VDSPGenericParameterID*> (gen->VgetFirstParameterID());
    ASSERT_NE (genericID, nullptr);
    // Generic and Lua controls share one parameter class. A generic parameter starts without key
    // attributes, a Lua one with a single attribute at index 0 whose text is "Default".
    EXPECT_EQ (genericID->VgetKeyAttributeCount(), 0);
    auto* luaID = dynamic_cast<VDSPGenericParameterID*> (luaControl->VgetFirstParameterID());
    ASSERT_NE (luaID, nullptr);
    ASSERT_EQ (luaID->VgetKeyAttributeCount(), 1);
    juce::String key;
    EXPECT_TRUE (luaID->VgetKeyAttributes().VgetKeyAttributeString (0, key));
    EXPECT_EQ (key, "Default");
    EXPECT_TRUE (alertTexts().isEmpty());

    // A page whose owner lacks first-line support refuses each, naming the definition.
    auto* closed = editorOf (page);
    // One answer for each of the four drops below, since each refusal shows its own warning
    // instead of being collected as in a group drag.
    for (int i = 0; i < 4; ++i)
        prompts.service.VqueueAlertAnswer (0);
    closed->itemDropped (drag (VDragAndDropData::thirdPartyControlKind, thirdParty.get(), { 10, 10 }));
    closed->itemDropped (drag (VDragAndDropData::genericProtocolControlKind, generic.get(), { 10, 10 }));
    closed->itemDropped (drag (VDragAndDropData::luaUIComponentKind, lua.get(), { 10, 10 }));
    closed->itemDropped (drag (VDragAndDropData::panelControlKind, definition (dialTypeID, "DIAL"), { 10, 10 }));
    EXPECT_EQ (page->VgetChildCount(), 0);
    juce::StringArray expected;
    // These warnings end after the name, without the closing sentence that a refused group of
    // views gets. The three LED-based ones are refused for their protocol kind, since a plain LED
    // is accepted by this page.
    for (auto* name : { "TP_LED", "GEN_LED", "LUA_LED", "DIAL" })
        expected.add (message (226) + "\n\n    - " + name);
    EXPECT_EQ (alertTexts(), expected);
}

TEST_F (ControlPanelEditorTest, OnlyEditableSuperUserEditorsTakeTheirKindsOfDrag)
{
    auto* editor = editorOf (page);
    // Sweeps past the accepted kinds on both sides, so a kind that becomes accepted by accident
    // shows up too. The object is null throughout: interest must be decided from the kind without
    // touching the object.
    for (int kind = 0; kind <= 15; ++kind)
    {
        const bool wanted = kind == 6 || kind == 7 || (kind >= 11 && kind <= 14);
        EXPECT_EQ (editor->isInterestedInDragSource (drag (kind, nullptr, {})), wanted) << kind;
    }
    EXPECT_FALSE (editor->isInterestedInDragSource ({ juce::var ("text"), nullptr, {} }));

    editor->VsetSuperUserMode (false);
    EXPECT_FALSE (editor->isInterestedInDragSource (drag (6, nullptr, {})));
    // The drop handler has to check the mode on its own. It is called here without the interest
    // query coming first, and still nothing may be added.
    editor->itemDropped (drag (VDragAndDropData::panelControlKind, definition (ledTypeID, "LED"), { 10, 10 }));
    EXPECT_EQ (page->VgetChildCount(), 0);
}

//==============================================================================
TEST_F (ControlPanelEditorTest, TheColourTextDecidesTheFill)
{
    auto* editor = editorOf (page);
    // The colour is compared only where colourSet is true; the 0 in the other rows is a filler.
    struct Case { const char* text; bool colourSet; juce::uint32 colour; bool darkTile; };
    const Case cases[] = {
        { "transparentBlack", false, 0, false },              // exactly the page's own default
        { "", false, 0, false },
        { "TRANSPARENTBLACK", true, 0x00000000u, false },     // any other letter case is a fill
        { "transparentwhite", true, 0x00000000u, false },
        { "Transparent", true, 0x00000000u, false },
        { "red", true, 0xFFFF0000u, true },
        { "no such colour", true, 0x00000000u, true },        // unknown: transparent black
    };
    for (const auto& c : cases)
    {
        editor->VcontainerChangedHandler (c.text);
        EXPECT_EQ (editor->VisBackgroundColourSet(), c.colourSet) << c.text;
        if (c.colourSet)
            EXPECT_EQ (editor->VgetBackgroundColour().getARGB(), c.colour) << c.text;
        // The dark tile does not follow from the colour value: "TRANSPARENTBLACK" and "no such
        // colour" both give 0x00000000, yet only the unknown name gets the dark tile. The text
        // itself has to be looked at.
        EXPECT_EQ (editor->VisDarkTile(), c.darkTile) << c.text;
    }

    // The page's own change reaches the editor and the display alike.
    auto* display = displayOf (page);
    auto element = juce::parseXML ("<PC_PANEL BG_COLOR=\"blue\"/>");
    ASSERT_NE (element, nullptr);
    // The page takes the colour first, then both views are told directly. In that order a view
    // finds the same colour whether it uses the argument or asks the page.
    ASSERT_TRUE (page->VloadXMLAttribute (*element));
    editor->VbackgroundChanged ("blue", {});
    display->VbackgroundChanged ("blue", {});
    EXPECT_EQ (editor->VgetBackgroundColour(), juce::Colours::blue);
    EXPECT_EQ (display->VgetBackgroundColour(), juce::Colours::blue);
}

TEST_F (ControlPanelEditorTest, APictureIsStretchedOverTheEditorAndScaledIntoTheDisplay)
{
    const auto bytes = redBluePicture();
    // The picture travels inside the attribute as base64, so no file of that name has to exist.
    auto element = juce::parseXML ("<PC_PANEL BG_IMAGE=\"redblue.png\" BG_IMAGE_DATA=\"" + bytes.toBase64Encoding() + "\"/>");
    ASSERT_NE (element, nullptr);
    ASSERT_TRUE (page->VloadXMLAttribute (*element));
    // Set before the editor and the display are made, as the display scales its picture to the
    // page's size.
    page->VsetContainerSize (200, 100);

    auto* editor = editorOf (page);
    ASSERT_TRUE (editor->VgetBackground().VisLoaded());
    EXPECT_EQ (editor->VgetBackground().VgetWidth(), 2) << "the editor keeps the picture's own size";
    EXPECT_FALSE (editor->VisBackgroundColourSet());
    EXPECT_TRUE (editor->VisDarkTile());
    const auto edited = VViewRenderHarness::Vrender (*editor);
    // The 2 pixel picture covers the 200 wide page, so the border between red and blue lies at x
    // 100; 45 and 155 are well to either side of it.
    EXPECT_TRUE (isReddish (VViewRenderHarness::Vargb (edited, 45, 55))) << juce::String::toHexString ((int) VViewRenderHarness::Vargb (edited, 45, 55));
    EXPECT_TRUE (isBluish (VViewRenderHarness::Vargb (edited, 155, 55))) << juce::String::toHexString ((int) VViewRenderHarness::Vargb (edited, 155, 55));

    auto* display = displayOf (page);
    ASSERT_TRUE (display->VgetBackground().VisLoaded());
    EXPECT_EQ (display->VgetBackground().VgetWidth(), 200) << "rescaled to the page";
    EXPECT_EQ (display->VgetBackground().VgetHeight(), 100);
    // The display is now twice the page's size, so the colour border moves to x 200. The samples
    // at 90 and 310 fit this size; a picture painted at its 200 x 100 would leave 310 empty.
    display->setSize (400, 200);
    const auto shown = VViewRenderHarness::Vrender (*display);
    EXPECT_TRUE (isReddish (VViewRenderHarness::Vargb (shown, 90, 110)));
    EXPECT_TRUE (isBluish (VViewRenderHarness::Vargb (shown, 310, 110)));
    // Only the clip area is painted, from the matching part of the picture.
    const auto part = VViewRenderHarness::Vrender (*display, { 300, 100, 50, 50 });
    EXPECT_TRUE (isBluish (VViewRenderHarness::Vargb (part, 310, 110)));
    // x 90 lies outside the clip, which starts at 300, so the pixel must remain untouched.
    EXPECT_EQ (VViewRenderHarness::Vargb (part, 90, 110), 0u);

    // A picture that can no longer be loaded leaves the old one; no name releases it.
    auto broken = juce::parseXML ("<PC_PANEL BG_IMAGE=\"missing-picture.png\"/>");
    // Loading the attributes changes the page alone; the editor looks at the new name when its
    // change handler is called. A name that gives no picture keeps the old one, whereas an absent
    // name means no picture is wanted and clears it.
    ASSERT_TRUE (broken != nullptr && page->VloadXMLAttribute (*broken));
    editor->VcontainerChangedHandler ("");
    EXPECT_TRUE (editor->VgetBackground().VisLoaded());
    auto none = juce::parseXML ("<PC_PANEL/>");
    ASSERT_TRUE (none != nullptr && page->VloadXMLAttribute (*none));
    editor->VcontainerChangedHandler ("");
    EXPECT_FALSE (editor->VgetBackground().VisLoaded());
    EXPECT_EQ (editor->VgetBackground().VgetWidth(), 0);
}

TEST_F (ControlPanelEditorTest, APageLargerThanTheCapKeepsItsPictureUnscaled)
{
    const auto bytes = redBluePicture();
    auto element = juce::parseXML ("<PC_PANEL BG_IMAGE=\"redblue.png\" BG_IMAGE_DATA=\"" + bytes.toBase64Encoding() + "\"/>");
    ASSERT_TRUE (element != nullptr && page->VloadXMLAttribute (*element));
    // Scaling to this size would need 3.6 thousand million pixels, over 14 GB at four bytes each.
    // The display therefore keeps the 2 pixel original and stretches it while painting.
    page->VsetContainerSize (60000, 60000);   // a size from a crafted project file

    auto* display = displayOf (page);
    ASSERT_TRUE (display->VgetBackground().VisLoaded());
    EXPECT_EQ (display->VgetBackground().VgetWidth(), 2);
    display->setSize (200, 100);
    const auto shown = VViewRenderHarness::Vrender (*display);
    EXPECT_TRUE (isReddish (VViewRenderHarness::Vargb (shown, 45, 55)));
    EXPECT_TRUE (isBluish (VViewRenderHarness::Vargb (shown, 155, 55)));
}

TEST_F (ControlPanelEditorTest, APictureDeclaringAHugeSizeIsRefusedBeforeItIsDecoded)
{
    // A failed ASSERT inside this lambda leaves the lambda only, and the test carries on. The page
    // size is set again after the attributes so that the display's expected width of 800 holds for
    // each load.
    auto load = [this] (const juce::MemoryBlock& bytes) {
        auto element = juce::parseXML ("<PC_PANEL BG_IMAGE=\"picture.png\" BG_IMAGE_DATA=\"" + bytes.toBase64Encoding() + "\"/>");
        ASSERT_TRUE (element != nullptr && page->VloadXMLAttribute (*element));
        page->VsetContainerSize (800, 600);
    };
    // A good picture comes first, because the point of the cases below is that it survives a bad
    // one.
    load (redBluePicture());
    auto* editor = editorOf (page);
    auto* display = displayOf (page);
    ASSERT_TRUE (editor->VgetBackground().VisLoaded());
    ASSERT_EQ (display->VgetBackground().VgetWidth(), 800);

    struct Case { juce::MemoryBlock bytes; const char* what; };
    // 8193 x 8192 is a single column more than a square of 8192. The last case keeps 40 bytes: the
    // signature and the IHDR chunk take 33, so its small size reads correctly and the failure
    // comes only when the pixels are decoded, unlike the cases refused by their declared size or
    // format.
    const Case cases[] = {
        { pictureDeclaring (60000, 60000), "60000 x 60000" },
        { pictureDeclaring (8193, 8192), "just above the cap" },
        { juce::MemoryBlock ("not a picture", 13), "no picture format" },
        { juce::MemoryBlock (redBluePicture().getData(), 40), "a picture cut short" },
    };
    for (const auto& c : cases)
    {
        load (c.bytes);
        editor->VcontainerChangedHandler ({});
        display->VcontainerChangedHandler ({});
        // The cases run on the same editor and display without reloading the good picture, so one
        // wrongly accepted picture would also show in the cases after it.
        EXPECT_EQ (editor->VgetBackground().VgetWidth(), 2) << c.what << ": the old picture stays";
        EXPECT_EQ (display->VgetBackground().VgetWidth(), 800) << c.what;
    }

    // A GIF is a picture like the others.
    VTestGIF::Picture gif;
    gif.width = 3;
    gif.height = 2;
    gif.colours = { 0x00ff00, 0x000000 };
    VTestGIF::Frame frame;
    frame.width = 3;
    frame.height = 2;
    // Six indices for the 3 x 2 pixels, each choosing colour 0, which is green.
    frame.indices.assign (6, 0);
    gif.frames.push_back (frame);
    const auto gifBytes = VTestGIF::encode (gif);
    load (juce::MemoryBlock (gifBytes.data(), gifBytes.size()));
    editor->VcontainerChangedHandler ({});
    // A width of 3 differs from the old picture's 2, so a GIF that was refused, leaving the old
    // picture in place, cannot pass here.
    ASSERT_EQ (editor->VgetBackground().VgetWidth(), 3);
    EXPECT_EQ (editor->VgetBackground().VgetImage().getPixelAt (2, 1), juce::Colours::lime);
}

TEST_F (ControlPanelEditorTest, RunModeBindsTheControlsAndEditModeReleasesThem)
{
    // Adds an LED bound to the gain parameter of alpha's main module. The XML names the module and
    // the device by their real IDs, so that run mode can find them. The control is loaded before
    // it is added, and from then on the page owns it.
    auto bound = [this] (const juce::String& attributes) {
        std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (ledTypeID, page, nullptr));
        auto* control = dynamic_cast<VControlBaseComponent*> (object.get());
        EXPECT_NE (control, nullptr);
        auto element = juce::parseXML ("<COMPONENT " + attributes + " X=\"10\" Y=\"10\"><DSP_CONTROL DSP_TYPE=\"0\" MN=\""
                                       + alphaMain->VgetDefinitionName() + "\" MID=\"" + juce::String (alphaMain->VgetObjectID())
                                       + "\" DEVICE_PERM_ID=\"" + juce::String (alpha->VgetObjectID())
                                       + "\" MT=\"3\" C=\"0\" A=\"0\" P=\"" + juce::String (gainParameter) + "\"/></COMPONENT>");
        EXPECT_TRUE (element != nullptr && control->VloadXML (*element));
        object.release();
        page->VaddChild (control);
        return control;
    };
    auto* usable = bound ("ALWAYS_ONLINE=\"TRUE\"");
    auto* disabled = bound ("ALWAYS_ONLINE=\"TRUE\" ONLINE_DISABLE=\"TRUE\"");
    auto* editor = editorOf (page);
    ASSERT_EQ (editor->VgetChildCount(), 2);
    UsableRecorder usableTold, disabledTold;
    usable->VaddListener (&usableTold);
    disabled->VaddListener (&disabledTold);
    // Gives the control a value so that its clearing on the return to edit mode can be seen below.
    usable->VsetValueFromVar (juce::var (-40));

    // Leaving edit mode is what binds the controls: they get their proxies and go online, and
    // their listeners are told whether they can be used. The control with ONLINE_DISABLE is told
    // false at the end, although it is bound to the same parameter.
    editor->VsetEditable (false);
    EXPECT_EQ (editor->VgetOnlineMode(), 1);
    EXPECT_FALSE (editor->VisGridVisible());
    EXPECT_TRUE (usable->VisOnline());
    EXPECT_FALSE (usable->VgetDSPProxies().empty());
    ASSERT_FALSE (usableTold.told.empty());
    EXPECT_TRUE (usableTold.told.back());
    ASSERT_FALSE (disabledTold.told.empty());
    EXPECT_FALSE (disabledTold.told.back());
    for (int i = 0; i < editor->VgetChildCount(); ++i)
    {
        auto* view = dynamic_cast<VGUIControlComponent*> (editor->VgetChild (i));
        ASSERT_NE (view, nullptr);
        EXPECT_EQ (view->VgetDisplayMode(), 1);
        EXPECT_EQ (view->getTooltip(), view->VgetControlModel()->VgetParameterDescription());
    }

    // Polling reaches the online controls once per change of the switch.
    editor->VsetPollingActive (true, true);
    EXPECT_TRUE (editor->VisMeterReading());
    editor->VsetPollingActive (true, false);
    EXPECT_FALSE (editor->VisMeterReading());

    // Going back undoes the binding completely: proxies, value and module are all dropped, so a
    // control being edited keeps nothing of the live device. Its view gets the editing cover in
    // return.
    editor->VsetEditable (true);
    EXPECT_EQ (editor->VgetOnlineMode(), 0);
    EXPECT_TRUE (usable->VgetDSPProxies().empty());
    EXPECT_TRUE (usable->VgetValueVar().isVoid());
    EXPECT_EQ (usable->VgetDSPModule(), nullptr);
    auto* view = dynamic_cast<VGUIControlComponent*> (editor->VgetChild (0));
    EXPECT_EQ (view->VgetDisplayMode(), 0);
    EXPECT_NE (view->VgetEditingCover(), nullptr);
    // The recorders are locals while the controls live on with the page until TearDown, so they
    // must be taken off before they go out of scope.
    usable->VremoveListener (&usableTold);
    disabled->VremoveListener (&disabledTold);
}

//==============================================================================
// The control operations the hosting panels use reach the page's own control views.
TEST_F (ControlPanelEditorTest, ThirdPartyNamesAuxNumbersAndRemappingReachThePagesControls)
{
    // The channel sets both the bound parameter and the place: channel 0 lands at y 10 and channel
    // 1 at y 110, which keeps the two dials apart.
    auto bound = [this] (int channel) {
        std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (dialTypeID, page, nullptr));
        auto* control = dynamic_cast<VControlBaseComponent*> (object.get());
        EXPECT_NE (control, nullptr);
        auto element = juce::parseXML ("<COMPONENT X=\"10\" Y=\"" + juce::String (10 + 100 * channel) + "\"><DSP_CONTROL DSP_TYPE=\"0\" MN=\""
                                       + alphaMain->VgetDefinitionName() + "\" MID=\"" + juce::String (alphaMain->VgetObjectID())
                                       + "\" DEVICE_PERM_ID=\"" + juce::String (alpha->VgetObjectID()) + "\" MT=\"3\" C=\""
                                       + juce::String (channel) + "\" A=\"0\" P=\"" + juce::String (gainParameter) + "\"/></COMPONENT>");
        EXPECT_TRUE (element != nullptr && control->VloadXML (*element));
        object.release();
        page->VaddChild (control);
        return control;
    };
    auto* left = bound (0);
    auto* right = bound (1);
    auto* editor = editorOf (page);
    ASSERT_EQ (editor->VgetChildCount(), 2);
    // Editing leaves the controls without a module; a parameter panel binds them to theirs.
    for (auto* control : { left, right })
        control->VassignDSPModuleObject (alphaMain);
    // Finds the view through its model, since the order of the views is not relied on. Gives null
    // when no view shows the control, which is checked once before the views are used.
    auto viewOf = [editor] (VControlBaseComponent* control) -> VGUIControlComponent* {
        for (int i = 0; i < editor->VgetChildCount(); ++i)
            if (auto* view = dynamic_cast<VGUIControlComponent*> (editor->VgetChild (i)); view != nullptr && view->VgetControlModel() == control)
                return view;
        return nullptr;
    };
    ASSERT_TRUE (viewOf (left) != nullptr && viewOf (right) != nullptr);

    // The key repeats the right dial's MT, C, A and P values: 3, 1, 0 and the gain parameter. The
    // left dial differs in the channel alone, so it must stay unmarked.
    configure (*alpha, *alphaMain, key (3, 1, 0, gainParameter), "RightGain");
    editor->VmarkThirdPartyNamedControls();
    EXPECT_FALSE (viewOf (left)->VgetPresetDataMark());
    EXPECT_TRUE (viewOf (right)->VgetPresetDataMark());

    editor->VsetControlsAuxID (3);
    EXPECT_EQ (left->VgetFirstParameterID()->VgetAuxID(), 3);
    EXPECT_EQ (right->VgetFirstParameterID()->VgetAuxID(), 3);

    // The first number forms the low and the second the high 32 bits of the physical ID:
    // 0x0f000000 and 0x0a000001 become 0x0f0000000a000001. With no device given, the controls also
    // lose their module.
    editor->VremapControlsToNewDevice (0x0a000001u, 0x0f000000u, nullptr);
    EXPECT_EQ (left->VgetFirstParameterID()->VgetDevicePhysicalID(), 0x0f0000000a000001ull);
    EXPECT_EQ (right->VgetDSPModule(), nullptr);
    // Zero for both numbers leads the controls back to the module they had, and the views'
    // tooltips must agree with the parameter again afterwards.
    editor->VremapControlsToNewDevice (0, 0, nullptr);
    EXPECT_EQ (right->VgetDSPModule(), alphaMain);
    EXPECT_EQ (viewOf (right)->getTooltip(), right->VgetParameterDescription());
}

//==============================================================================
TEST_F (ControlPanelEditorTest, TheDisplayStaysInRunModeAndPassesPageButtonsOn)
{
    // Adds one page button of the given type to the page, which then owns it. The logout buttons
    // get an empty page name, as their requests carry none.
    auto addButton = [this] (int32_t type, const juce::String& target) {
        std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (type, page, nullptr));
        auto* button = dynamic_cast<VDrawingPageButtonComponent*> (object.get());
        EXPECT_NE (button, nullptr) << type;
        object.release();
        button->VsetPageName (target);
        page->VaddChild (button);
        return button;
    };
    addButton (pageButtonTypeID, "Page 2");
    addButton (pageLogoutTypeID, {});
    addButton (panelLogoutTypeID, {});

    auto* display = displayOf (page);
    // Unlike the editor, the display ignores the request to leave run mode.
    display->VsetOnlineMode (0);
    EXPECT_EQ (display->VgetOnlineMode(), 1);
    ASSERT_EQ (display->VgetChildCount(), 3);

    std::vector<juce::String> log;
    RecordingPagePanel older (log, "older"), newer (log, "newer"), removed (log, "removed");
    // Null is ignored, and adding a listener a second time neither counts twice nor moves it: the
    // calls below still run newer before older, which is newest first by the time of the first
    // adding.
    display->VaddPageChangeListener (nullptr);
    display->VaddPageChangeListener (&older);
    display->VaddPageChangeListener (&removed);
    display->VaddPageChangeListener (&newer);
    display->VaddPageChangeListener (&older);
    display->VremovePageChangeListener (&removed);
    EXPECT_EQ (display->VgetPageChangeListenerCount(), 2);

    for (int i = 0; i < display->VgetChildCount(); ++i)
    {
        auto* view = dynamic_cast<VGUIDrawingPageButtonComponent*> (display->VgetChild (i));
        ASSERT_NE (view, nullptr);
        EXPECT_EQ (view->VgetDisplayMode(), 1);
        // The single listener is the display itself. A button view reports to the display, which
        // passes the request on to its page change listeners, so the panels need not know the
        // views.
        EXPECT_EQ (view->VgetPageButtonListenerCount(), 1);
        // Press and release are both sent, as a click consists of the two. The requests are read
        // from the log only after the loop.
        view->vcontrolMouseDown (pressOn (*view));
        view->vcontrolMouseUp (pressOn (*view));
    }
    EXPECT_EQ (log, (std::vector<juce::String> { "newer page Page 2", "older page Page 2", "newer page logout", "older page logout",
                                                 "newer panel logout", "older panel logout" }));
}

TEST_F (ControlPanelEditorTest, PageButtonViewsForgetTheDisplayBeforeEitherGoes)
{
    // The button's model is not added to the page, so the display makes no view of its own for it
    // and the views below are the only ones. It is held here until the test ends, after both views
    // are gone.
    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (pageButtonTypeID, page, nullptr));
    auto* button = dynamic_cast<VDrawingPageButtonComponent*> (object.get());
    ASSERT_NE (button, nullptr);
    auto* display = displayOf (page);

    // The start value of -1 tells a view that was not destroyed at all from one that was destroyed
    // with no listeners left.
    int removedViewListeners = -1, survivingViewListeners = -1;
    // Made with plain new because the display owns its children: VremoveChild deletes the view,
    // which is how its destructor comes to fill in the count.
    auto* removedView = new CountingPageButtonView (button, removedViewListeners);
    removedView->VobjectInitialize();
    display->VaddChild (removedView);
    EXPECT_EQ (removedView->VgetPageButtonListenerCount(), 1);
    display->VremoveChild (removedView);
    EXPECT_EQ (removedViewListeners, 0) << "the removed view no longer lists the display";

    auto* survivingView = new CountingPageButtonView (button, survivingViewListeners);
    survivingView->VobjectInitialize();
    display->VaddChild (survivingView);
    // The view goes with the display. The display has to take itself off the view's listeners
    // before the view is deleted, or the count seen by the view's destructor would be 1.
    displays.clear();   // the display goes while it still shows the view
    EXPECT_EQ (survivingViewListeners, 0);
}
