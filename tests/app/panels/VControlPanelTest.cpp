// The control panel window and the parameter and device control panels of an
// editor panel: live reading by visibility and online state, preset marks, layout
// marks, the multi-page panel's page changes, and the editor panel's requests that
// open, reuse, re-expand and close them.
#include "app/panels/VControlPanel.h"
#include "app/panels/VEditorPanel.h"
#include "app/panels/VMultiPageControlPanel.h"

#include "compiler/VSchematicContainer.h"
#include "compiler/modules/VAWDSPModuleComponent.h"
#include "compiler/modules/VCompilableTestSupport.h"
#include "compiler/modules/VDSPPhysicalIOCardComponent.h"
#include "compiler/modules/VDSPModuleComponent.h"
#include "control/panel/VControlBaseComponent.h"
#include "control/panel/VExpandableControlPanelContainer.h"
#include "core/VEmbeddedResources.h"
#include "devices/values/VDSPProxyManager.h"
#include "core/VXmlReader.h"
#include "model/connectivity/VComponentEditingAttributes.h"
#include "model/containers/VContainerTestDoubles.h"
#include "model/definitions/VAWDSPModuleDefinition.h"
#include "model/definitions/VDSPModuleDefinition.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/definitions/VObjectDefinitionLibrary.h"
#include "model/definitions/VParameterDefinition.h"
#include "model/devices/frame/VBaseDevice.h"
#include "model/devices/VDeviceTestSupport.h"
#include "model/params/VDSPGrenmoorParameterID.h"
#include "model/params/VDSPParameterID.h"
#include "support/VLogCapture.h"
#include "support/VScriptedPromptService.h"
#include "texts/VTextTables.h"
#include "ui/editors/VBaseEditor.h"
#include "ui/editors/VControlDisplay.h"
#include "ui/editors/VEditorTestSupport.h"
#include "ui/editors/VPollingEditor.h"
#include "ui/editors/VSelectableDisplay.h"
#include "ui/views/controls/VGUIControlComponent.h"
#include "ui/views/core/VGUISizableComponent.h"
#include "ui/views/core/VSharedDrawingResources.h"
#include "ui/views/drawing/VGUIDrawingPageButtonComponent.h"
#include "ui/widgets/VTitleBar.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{
constexpr int32_t gainType = 1;    ///< GAIN___0 of the built-in DSP library: gain, mute, polarity per channel
constexpr int32_t meterType = 6;   ///< METER__0: its level per channel, hold time for the module

/** A run-time display standing in for the control display: real views of the
    page's controls, and a record of its live-reading switches. */
class PollingDisplay : public VSelectableDisplay,
                       public VPollingEditor
{
public:
    using VSelectableDisplay::VSelectableDisplay;
    // Gets one entry per call of vpollingActiveChanged, in call order, so a test can compare the
    // whole sequence and notice a switch that came twice or not at all.
    std::vector<bool> switches;

protected:
    void vpollingActiveChanged (bool active) override { switches.push_back (active); }
};

/** An editor panel whose parameter pages are shown through `PollingDisplay`. */
class DisplayEditorPanel : public VEditorPanel
{
public:
    using VEditorPanel::VEditorPanel;
    // When false, vcreatePanelDisplay returns null, which drives the editor panel down its path
    // for a description that gives no display. It has no effect while realDisplays is set, because
    // that flag is tested first.
    bool makesDisplays = true;
    // When true, the base class makes the display. Tests that set it cast the result to
    // VControlDisplay themselves, since displayOf finds nothing but a PollingDisplay. It must be
    // set before the request that opens the panel, as the display is made then.
    bool realDisplays = false;

protected:
    VSelectableDisplay* vcreatePanelDisplay (VExpandableControlPanelContainer& page) override
    {
        if (realDisplays)
            return VEditorPanel::vcreatePanelDisplay (page);
        return makesDisplays ? new PollingDisplay (&page) : nullptr;
    }
};

/** A device that offers its pages (stand-in displays over pages it keeps). */
class PagedDevice : public V3rdPartyDevice
{
public:
    explicit PagedDevice (VPhysicalDeviceFace* unit) : V3rdPartyDevice (unit) {}

    // Fills both lists in step, so names[i] belongs to panels[i]. The result is true even when
    // there are no pages, so a caller has to recognise a device without pages by the empty list
    // and not by the return value.
    bool VcreateObjectControlPanel (VBaseObject*, juce::Array<VBaseObject*>& panels, juce::StringArray& names) override
    {
        for (auto& page : pages)
        {
            // The conversion to VBaseObject goes by way of VComponent, the same route the
            // multi-page test takes when it builds its own list of displays. The new display is
            // handed over as a bare pointer and the device keeps no reference to it.
            panels.add (static_cast<VComponent*> (new PollingDisplay (page.get())));
            names.add (page->VgetName());
        }
        return true;
    }

    // The pages stay owned here while the displays are built on bare pointers to them. Pages are
    // therefore only added, never removed, while a panel shows them, and the panel is closed
    // before the device goes out of scope.
    std::vector<std::unique_ptr<VExpandableControlPanelContainer>> pages;
};

// Returns null if the resource does not load, so a caller never works on a half-read page; each
// caller asserts on the result. Resource names are put together from a definition's name, for
// example "Pelora_GAIN___0_xml" for GAIN___0.
std::unique_ptr<VExpandableControlPanelContainer> loadPage (const juce::String& resource)
{
    auto page = std::make_unique<VExpandableControlPanelContainer>();
    if (! page->VloadContainerXMLFromResource (resource))
        return nullptr;
    return page;
}

// Collects the direct children that are control views, in child order. Other children, such as
// page buttons, fail the cast and are left out, so the size of the result can be compared with a
// number of controls.
juce::Array<VGUIControlComponent*> controlViewsOf (VSelectableDisplay& display)
{
    juce::Array<VGUIControlComponent*> views;
    for (int i = 0; i < display.VgetChildCount(); ++i)
        if (auto* view = dynamic_cast<VGUIControlComponent*> (display.VgetChild (i)))
            views.add (view);
    return views;
}
} // namespace

//==============================================================================
class ControlPanelTest : public VCompilableTest
{
protected:
    void SetUp() override
    {
        VCompilableTest::SetUp();
        VbuildSharedDrawingResources();
        // Emptied before loading, so that the definitions each test sees come from the load that
        // follows and not from whatever ran earlier in the process.
        manager().VclearAllLibraries();
        // A fatal failure here makes the test framework skip the test body but still run TearDown,
        // which therefore has to cope with root and top being null; resetting an empty unique_ptr
        // does nothing.
        ASSERT_TRUE (manager().VloadAllDefinitions());
        root = std::make_unique<VTestNamedContainer>();
        root->VsetContainerSize (2000, 1600);
        top = std::make_unique<DisplayEditorPanel> (nullptr);
        top->setBounds (0, 0, 804, 619);
        // The editor works on root through a bare pointer, so root is created before this line and
        // released after top.
        top->VsetEditor (new VBaseEditor (root.get()));
    }

    void TearDown() override
    {
        // The panel goes first, because its editor refers to root and its control panels were
        // opened on the modules. The definitions and drawing resources follow once nothing built
        // on them is left, roughly the reverse of SetUp.
        top.reset();
        modules.clear();
        root.reset();
        // The run-mode controls registered their parameters with it.
        VDSPProxyManager::VdeleteInstance();
        manager().VclearAllLibraries();
        VreleaseSharedDrawingResources();
        VCompilableTest::TearDown();
    }

    /** A built-in DSP module of the type at (x, y) with `inputs` channels. */
    VDSPModuleComponent* addModule (int32_t type, int inputs, uint16_t id, int x = 100, int y = 60)
    {
        // The order matters: the type is set before the object is initialised, the channel counts
        // before the I/O points are rebuilt, and the value list is generated last, when the final
        // shape is known. A test that changes a count afterwards has to repeat the later steps.
        auto module = std::make_unique<VDSPModuleComponent>();
        module->VsetObjectTypeID (type);
        module->VobjectInitialize();
        module->VsetInputGroupCount (inputs);
        module->VsetOutputGroupCount (1);
        module->VreConstructIOPointsFromDefinition();
        module->vreGenerateCurrentValueList (false, false, 0, 0);
        module->VsetObjectID (id);
        // The name is derived from the ID, so ID 7 gives "Module 7", which is the title the panel
        // is expected to show.
        module->VsetName ("Module " + juce::String (id));
        module->VsetPosition (x, y);
        modules.push_back (std::move (module));
        // The vector holds unique_ptrs, so when it grows only those move. Pointers returned
        // earlier stay valid until TearDown clears the vector.
        return modules.back().get();
    }

    // Null both when no panel is kept under the key and when the one kept there is of another
    // kind.
    VControlPanel* parameterPanel (uint16_t key) { return dynamic_cast<VControlPanel*> (top->VgetParameterPanel (key)); }
    PollingDisplay* displayOf (VControlPanel* panel)
    {
        return panel != nullptr ? dynamic_cast<PollingDisplay*> (panel->VgetControlDisplay()) : nullptr;
    }
    // Goes from the panel to its display and on to the container the display shows, giving null if
    // a step is missing. Tests use it to reach the expanded page itself, whose channel counts and
    // size they check.
    VExpandableControlPanelContainer* pageOf (VControlPanel* panel)
    {
        auto* display = panel != nullptr ? panel->VgetControlDisplay() : nullptr;
        return display != nullptr ? dynamic_cast<VExpandableControlPanelContainer*> (display->VgetContainer()) : nullptr;
    }

    VLogCapture log;
    std::unique_ptr<VTestNamedContainer> root;
    std::unique_ptr<DisplayEditorPanel> top;
    // Owns the modules made by addModule; the tests hold bare pointers only.
    std::vector<std::unique_ptr<VDSPModuleComponent>> modules;
};

// Opens a panel for two channels, then changes the module to four and asks again while the panel
// is still open. Panel and page pointers from the first request are kept on purpose, to show that
// the same objects are expanded anew.
TEST_F (ControlPanelTest, ADSPModulePanelOpensExpandedForItsChannelsAndIsReusedAndReexpandedOnASecondRequest)
{
    auto* gain = addModule (gainType, 2, 7);
    top->VeditDSPParameterRequest (7, gain);

    auto* panel = parameterPanel (7);
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->VgetPanelTitle(), "Module 7");
    EXPECT_EQ (top->VgetOpenChildCount(), 1);
    auto* page = pageOf (panel);
    ASSERT_NE (page, nullptr);
    EXPECT_EQ (page->VgetExpandedInputs(), 2);
    // Gain, mute and polarity for each of the two channels, each bound to the module.
    const auto views = controlViewsOf (*panel->VgetControlDisplay());
    ASSERT_EQ (views.size(), 6);
    for (auto* view : views)
        EXPECT_EQ (view->VgetControlModel()->VgetFirstParameterID()->VgetModuleDefinitionName(), "GAIN___0");

    gain->VsetInputGroupCount (4);
    gain->VreConstructIOPointsFromDefinition();
    top->VeditDSPParameterRequest (7, gain);
    EXPECT_EQ (parameterPanel (7), panel);
    // Read through the page pointer taken before the second request: the page was expanded from 2
    // to 4 channels in place and not replaced by another.
    EXPECT_EQ (page->VgetExpandedInputs(), 4);
    // The count rises from 1 to 2 although one panel serves both requests, so it follows the
    // requests and not the number of distinct panels.
    EXPECT_EQ (top->VgetOpenChildCount(), 2);
}

// An AW module's panel is its definition's page, one row per channel of its own
// channel count, each control addressing the module by name and its channel by
// offset; a second request re-expands the same panel for a changed count.
TEST_F (ControlPanelTest, AnAWModulePanelOpensItsDefinitionsPageForItsChannelCountAndReexpandsOnASecondRequest)
{
    // Created by type number, as the object factory does it, and held by the test itself instead
    // of the fixture's module list. That is why the panel has to be closed before the test
    // returns.
    std::unique_ptr<VAWDSPModuleComponent> mixer (
        dynamic_cast<VAWDSPModuleComponent*> (VBaseObject::VcreateObject (2057, nullptr, nullptr)));
    ASSERT_NE (mixer, nullptr);
    mixer->VsetObjectID (9);
    mixer->VsetName ("Mixer");
    mixer->VsetPosition (100, 60);
    mixer->VsetChannelCount (3);
    top->VeditAWDSPParameterRequest (9, mixer.get());

    auto* panel = parameterPanel (9);
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->VgetPanelTitle(), "Mixer");
    auto* page = pageOf (panel);
    ASSERT_NE (page, nullptr);
    EXPECT_EQ (page->VgetName(), "AW Mixer");
    // The per-channel gains, by the channel offset each addresses on the platform.
    const auto inputGains = [&] {
        // Keyed by offset, so two controls addressing the same channel would fall together and
        // make the map smaller than the channel count. The map is built anew on each call, because
        // a second request changes the controls of the page.
        std::map<int, VControlBaseComponent*> gains;
        for (auto* view : controlViewsOf (*panel->VgetControlDisplay()))
        {
            auto* control = view->VgetControlModel();
            // The page has other controls as well. Those without a platform key give null here,
            // and those with another handle are passed over, so that only the input gains are
            // counted.
            if (auto* key = dynamic_cast<VDSPGrenmoorParameterID*> (control->VgetFirstParameterID());
                key != nullptr && key->VgetHandle() == "inputGain")
                gains[key->VgetOffset()] = control;
        }
        return gains;
    };
    EXPECT_EQ (page->VgetExpandedInputs(), 3);
    const auto gains = inputGains();
    ASSERT_EQ (gains.size(), 3u);
    for (const auto& [offset, control] : gains)
    {
        SCOPED_TRACE (offset);
        auto* key = dynamic_cast<VDSPGrenmoorParameterID*> (control->VgetFirstParameterID());
        // Three distinct offsets, each below 3, leave just 0, 1 and 2 unless one is negative, so
        // this check and the size check above together cover every channel.
        EXPECT_LT (offset, 3);
        // The module on the device is found by its name; the range is its definition's.
        EXPECT_EQ (key->VgetModule(), "Mixer");
        EXPECT_EQ (key->VgetModuleDefinitionName(), "AW_MIXER");
        // Asserted before the maximum is read, so that the range compared is known to come from a
        // bound definition.
        ASSERT_NE (control->VgetBindingDefinition(), nullptr);
        EXPECT_EQ (control->VgetBindingMaximum(), 12000);
    }

    // Three channels become five while the panel is open; the page pointer from before the change
    // is used again to show that it was expanded in place.
    mixer->VsetChannelCount (5);
    top->VeditAWDSPParameterRequest (9, mixer.get());
    EXPECT_EQ (parameterPanel (9), panel);
    EXPECT_EQ (page->VgetExpandedInputs(), 5);
    EXPECT_EQ (page->VgetExpandedOutputs(), 0);
    EXPECT_EQ (inputGains().size(), 5u);
    EXPECT_EQ (top->VgetOpenChildCount(), 2);
    // The mixer is a local and is destroyed when the test returns, before TearDown frees the
    // editor panel. Closing here keeps the panel from outliving the module it was opened for.
    top->VcloseParameterEditorRequest (9);
}

// Follows the editing attributes that a module keeps for its panel: filled in on the first
// opening, changed by hand, then read back when the panel is opened again. A panel for several
// modules is the counter-example that leaves them aside.
TEST_F (ControlPanelTest, AOneModulePanelReopensWhereItWasLeftAndASeveralModulePanelAtTheSuggestedPlace)
{
    auto* gain = addModule (gainType, 1, 7, 200, 150);
    top->VeditDSPParameterRequest (7, gain);
    auto* panel = parameterPanel (7);
    ASSERT_NE (panel, nullptr);
    auto* attributes = gain->VgetEditingAttributes();
    ASSERT_NE (attributes, nullptr);
    // First opening: the suggested place (object + 30) and the page's size with the frame.
    EXPECT_EQ (juce::Point<int> (attributes->x, attributes->y), juce::Point<int> (230, 180));
    // The frame adds 4 to the width and 27 to the height of the page. The sum holds for a first
    // opening at zoom 1.0, where the page is not scaled.
    EXPECT_EQ (attributes->width, pageOf (panel)->VgetContainerWidth() + 4);
    EXPECT_EQ (attributes->height, pageOf (panel)->VgetContainerHeight() + 27);

    // Every value differs from what the first opening stored, so a panel that merely fell back to
    // its suggested place or natural size would fail below. They are set while the panel is open,
    // so they also have to survive its closing.
    attributes->x = 300;
    attributes->y = 200;
    attributes->width = 250;
    attributes->height = 150;
    attributes->scale = 0.5;
    top->VcloseParameterEditorRequest (7);
    // Proves that the panel really is gone, so the next request has to build one and read the
    // attributes instead of showing the old panel again.
    ASSERT_EQ (top->VgetParameterPanel (7), nullptr);
    top->VeditDSPParameterRequest (7, gain);
    panel = parameterPanel (7);
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->VgetNormalBounds(), juce::Rectangle<int> (300, 200, 250, 150));
    EXPECT_FLOAT_EQ (panel->VgetZoomFactor(), 0.5f);
    // The display is drawn at that zoom and the scrolled content is its zoomed size.
    auto* display = panel->VgetControlDisplay();
    const auto* page = pageOf (panel);
    EXPECT_EQ (display->getTransform(), juce::AffineTransform::scale (0.5f));
    // Zoom 0.5 makes the scrolled content half the page's width; the expected value is worked out
    // with an integer division.
    EXPECT_EQ (display->getParentComponent()->getWidth(), page->VgetContainerWidth() / 2);

    // Several modules keep no attributes: the suggested place, zoom 1.0.
    auto* second = addModule (gainType, 1, 8, 400, 300);
    // The gain module still holds attributes with the place (300, 200) and zoom 0.5. The panel
    // must take neither: it opens at the (50, 70) passed in and at zoom 1.0, although gain is one
    // of its modules.
    auto* made = top->VcreateParameterControlPanel (9, 50, 70, "GAIN___0", { second, gain });
    ASSERT_NE (made, nullptr);
    EXPECT_EQ (made->VgetEditingAttributes(), nullptr);
    EXPECT_EQ (made->VgetNormalBounds().getPosition(), juce::Point<int> (50, 70));
    EXPECT_FLOAT_EQ (made->VgetZoomFactor(), 1.0f);
    EXPECT_EQ (second->VgetEditingAttributes(), nullptr);
}

// Three requests fail for three different reasons: no module, no description under the given name,
// and a description from which no display is made. Each has to warn with the same message and
// leave neither a panel nor an open count behind.
TEST_F (ControlPanelTest, MissingModulesAndDescriptionsWarnAndOpenNothing)
{
    VScriptedPromptService::Guard prompts;
    // One answer is queued for each of the three failing requests, matching the three prompts
    // counted at the end.
    for (int i = 0; i < 3; ++i)
        prompts.service.VqueueAlertAnswer (0);
    const auto cannotLocate = VUtility::VgetMessageText (242);

    top->VeditDSPParameterRequest (7, nullptr);
    EXPECT_TRUE (log.lines().contains ("VEditorPanel::VeditDSPParameterRequest: Cannot edit DSP component."));
    // A module without a description of its own.
    auto* nameless = addModule (gainType, 1, 8);
    top->VeditDSPMicPreParameterRequest (8, "NoSuchPanel", nameless, nameless, nameless);
    // A description that gives no display.
    top->makesDisplays = false;
    // The module and its description are the ordinary ones that open elsewhere; the only thing
    // wrong is that the factory returns null. The panel must then not stay registered under key 8.
    top->VeditDSPParameterRequest (8, nameless);

    ASSERT_EQ (prompts.service.prompts.size(), 3u);
    for (const auto& prompt : prompts.service.prompts)
        EXPECT_EQ (prompt.text, cannotLocate);
    EXPECT_EQ (top->VgetParameterPanel (7), nullptr);
    EXPECT_EQ (top->VgetParameterPanel (8), nullptr);
    EXPECT_EQ (top->VgetOpenChildCount(), 0);
}

// Runs a table of cases against a module whose limits are set freely. A limit is applied only if
// the type is 0, the limit is above 0 and it is smaller than what the module has.
TEST_F (ControlPanelTest, ExpansionValuesCutOnlyTypeZeroModulesToTheirUsedLimits)
{
    /** A DSP module that reports limits of its own. */
    struct LimitedModule : VDSPModuleComponent
    {
        // Both start at -1, a value that cuts nothing; each case then sets its own.
        int32_t used = -1, usedAux = -1;
        int32_t VgetUsedChannelCount() override { return used; }
        int32_t VgetUsedAuxCount() override { return usedAux; }
    };
    struct Case
    {
        // The first three numbers are set on the module, the two below are the counts expected
        // back.
        int32_t dspType, used, usedAux;
        int32_t channels, aux;
    };
    // Six channels, each with its output: limits only cut a type-0 module, only when
    // above 0 and smaller.
    for (const auto& c : { Case { 0, 4, -1, 4, 6 }, Case { 1, 4, 2, 6, 6 }, Case { 0, 8, 2, 6, 2 },
                           Case { 0, -1, -1, 6, 6 }, Case { 0, 0, 0, 6, 6 }, Case { 0, 6, 6, 6, 6 } })
    {
        // Worked through for the first case, { 0, 4, -1, 4, 6 }: the type is 0 and 4 is above 0
        // and below 6, so channels becomes 4; the aux limit -1 is not above 0, so aux stays 6. In
        // the third case the limit 8 is not smaller than 6 and leaves the channels alone, while 2
        // cuts aux to 2.
        LimitedModule module;
        module.VsetObjectTypeID (gainType);
        module.VobjectInitialize();
        module.VsetInputGroupCount (6);
        module.VsetOutputGroupCount (1);
        module.VreConstructIOPointsFromDefinition();
        module.VsetDSPType (c.dspType);
        module.used = c.used;
        module.usedAux = c.usedAux;
        const auto values = VEditorPanel::VgetExpansionValues (module);
        EXPECT_EQ (values.channels, c.channels) << c.dspType << " " << c.used;
        EXPECT_EQ (values.aux, c.aux) << c.dspType << " " << c.used;
        // The limit is passed on as the module reported it, even where it cut nothing: -1 stays
        // -1, and 8 stays 8 beside six channels.
        EXPECT_EQ (values.usedChannels, c.used);
    }
}

// Both modules are of the same gain type and differ only in their DSP type, so the description
// that gets loaded can depend on nothing else. Its first control tells which one it was.
TEST_F (ControlPanelTest, TheResourceViewLoadsTheDescriptionOfItsFirstObjectsType)
{
    for (const auto type : { 0, 1 })
    {
        // IDs 20 and 21 keep the two panels under separate keys, so the second round cannot find
        // the panel of the first.
        auto* configuration = addModule (gainType, 1, (uint16_t) (20 + type));
        configuration->VsetDSPType (type);
        top->VeditDeviceResourceRequest (configuration->VgetObjectID(), configuration, nullptr);
        auto* panel = parameterPanel (configuration->VgetObjectID());
        ASSERT_NE (panel, nullptr) << type;
        EXPECT_EQ (panel->VgetPanelTitle(), "Device Resource");
        // Each description binds the system module of its product line.
        auto* first = controlViewsOf (*panel->VgetControlDisplay()).getFirst();
        ASSERT_NE (first, nullptr);
        EXPECT_EQ (first->VgetControlModel()->VgetFirstParameterID()->VgetModuleDefinitionName(),
                   type == 0 ? "SYSTEM_0" : "PSYS___0");
    }
}

// Sends the same request twice and compares the display objects. A kept display means the panel
// was expanded again in place, a different one means it was rebuilt.
TEST_F (ControlPanelTest, AMicLineRequestReexpandsATypeZeroPanelAndRebuildsAnyOther)
{
    for (const auto type : { 0, 1 })
    {
        const auto key = (uint16_t) (30 + type);
        auto* first = addModule (gainType, 2, key);
        first->VsetDSPType (type);
        // One module stands in all three object places, which is enough here because the test
        // looks at the panel's display and not at the values behind it.
        top->VeditDSPMicPreParameterRequest (key, "MicLinePre", first, first, first);
        auto* opened = parameterPanel (key);
        ASSERT_NE (opened, nullptr);
        EXPECT_EQ (opened->VgetPanelTitle(), "Mic/Line Pre Control Panel");
        // Only the address is compared later. After the second request the display may have been
        // replaced, so this pointer must not be used to reach into it.
        auto* openedDisplay = opened->VgetControlDisplay();

        top->VeditDSPMicPreParameterRequest (key, "MicLinePre", first, first, first);
        auto* again = parameterPanel (key);
        ASSERT_NE (again, nullptr);
        if (type == 0)
            EXPECT_EQ (again->VgetControlDisplay(), openedDisplay);
        else
            EXPECT_NE (again->VgetControlDisplay(), openedDisplay) << "a non-zero type rebuilds the panel";
    }
}

// Walks one panel through hiding, showing, a hidden parent and a missing device key, checking
// after each step whether its display reads live. The recorded switches are compared as a whole at
// the end, to show that no step switched more than once.
TEST_F (ControlPanelTest, HidingClosingAndShowingFollowTheLiveReadingRule)
{
    auto* gain = addModule (gainType, 1, 7);
    // Set on the editor panel before the control panel exists, so the panel has to take over the
    // online state when it is opened; its display is then active at once.
    top->VsetOnlineState (1, 0x1234, nullptr);
    top->VeditDSPParameterRequest (7, gain);
    auto* panel = parameterPanel (7);
    auto* display = displayOf (panel);
    ASSERT_NE (display, nullptr);
    EXPECT_TRUE (display->VisPollingActive());

    panel->VhidePanel();
    EXPECT_FALSE (display->VisPollingActive());
    // Starts as true so that the false expected below can only come from the call. A hidden panel
    // still exists, but counts as not open.
    bool open = true;
    top->VisParameterEditorOpen (7, open);
    EXPECT_FALSE (open);
    panel->VshowPanel();
    EXPECT_TRUE (display->VisPollingActive());
    top->VisParameterEditorOpen (7, open);
    EXPECT_TRUE (open);

    // A hidden parent stops its children; shown again it restarts them.
    top->VhidePanel();
    EXPECT_FALSE (display->VisPollingActive());
    top->VshowPanel();
    EXPECT_TRUE (display->VisPollingActive());

    // Online without a device key: nothing to read from.
    panel->VsetOnlineState (1, 0, nullptr);
    EXPECT_FALSE (display->VisPollingActive());
    // One entry for each step: opened, hidden, shown, parent hidden, parent shown, key lost. This
    // has to be read before the panel is closed, as the display belongs to the panel and is not
    // touched afterwards.
    EXPECT_EQ (display->switches, (std::vector<bool> { true, false, true, false, true, false }));

    top->VcloseParameterEditorRequest (7);
    EXPECT_EQ (top->VgetParameterPanel (7), nullptr);
    // The variable is still true from the earlier check, so this also shows that the answer is
    // written as false when no panel exists under the key.
    top->VisParameterEditorOpen (7, open);
    EXPECT_FALSE (open);
}

// Values are stored in preset 3 only, which makes preset 4 the counter-example: the same controls
// have to lose their marks when it is asked for.
TEST_F (ControlPanelTest, PresetMarksFollowThePresetAndPreset200ClearsThem)
{
    auto* gain = addModule (gainType, 1, 7);
    top->VeditDSPParameterRequest (7, gain);
    auto* panel = parameterPanel (7);
    ASSERT_NE (panel, nullptr);
    const auto views = controlViewsOf (*panel->VgetControlDisplay());
    ASSERT_FALSE (views.isEmpty());
    for (auto* view : views)
        view->VsetDisplayMode (1, false);
    for (auto* view : views)
        ASSERT_TRUE (view->VgetControlModel()->VcopyCurrentValuesToPreset (3));

    panel->VshowPresetMembership (3);
    for (auto* view : views)
        EXPECT_TRUE (view->VgetPresetMemberMark());
    panel->VshowPresetMembership (4);
    for (auto* view : views)
        EXPECT_FALSE (view->VgetPresetMemberMark());
    // The marks are set again first. After preset 4 they were already clear, so asking for 200
    // straight away would prove nothing.
    panel->VshowPresetMembership (3);
    panel->VshowPresetMembership (200);
    for (auto* view : views)
        EXPECT_FALSE (view->VgetPresetMemberMark());
}

// Clears the modified flag on every element of the page before the call, so that flags left from
// loading or expanding cannot make the check pass.
TEST_F (ControlPanelTest, MarkingTheLayoutModifiedMarksEveryElementOfThePage)
{
    auto* gain = addModule (gainType, 2, 7);
    top->VeditDSPParameterRequest (7, gain);
    auto* panel = parameterPanel (7);
    auto* page = pageOf (panel);
    ASSERT_NE (page, nullptr);
    for (int i = 0; i < page->VgetChildCount(); ++i)
        if (auto* element = dynamic_cast<VComponent*> (page->VgetChild (i)))
            element->VsetModified (false);
    panel->VmarkLayoutModified();
    // Counts the elements visited, since a loop over an empty page would pass without checking
    // anything.
    int marked = 0;
    for (int i = 0; i < page->VgetChildCount(); ++i)
        if (auto* element = dynamic_cast<VComponent*> (page->VgetChild (i)))
        {
            EXPECT_TRUE (element->VisModified()) << i;
            ++marked;
        }
    // Two channels of this module give six controls, so a count above 6 means that elements other
    // than controls were marked too.
    EXPECT_GT (marked, 6);
}

//==============================================================================
TEST_F (ControlPanelTest, ADeviceWithTwoPagesOpensAMultiPagePanelWithTheDeviceOnEveryControl)
{
    VTestPhysicalDevice unit (0x5001);
    PagedDevice device (&unit);
    device.VobjectInitialize();
    // The ID expected further down on every parameter ID of both pages. The loaded descriptions
    // know nothing of this device, so it has to be written into the controls when the panel is
    // opened.
    device.VsetObjectID (0x4321);
    device.VsetName ("Stage Box");
    for (const auto* name : { "Main", "Levels" })
    {
        // "Main" loads Pelora_GAIN___0_xml and "Levels" loads Pelora_METER__0_xml, two pages with
        // different controls.
        auto page = loadPage (juce::String ("Pelora_") + (juce::String (name) == "Main" ? "GAIN___0" : "METER__0") + "_xml");
        ASSERT_NE (page, nullptr);
        // Set after loading, so it replaces the name the description gave. This is the name the
        // device offers and the one a page change asks for.
        page->VsetName (name);
        device.pages.push_back (std::move (page));
    }

    top->VeditDeviceControlContainerRequest (5, &device);
    auto* panel = dynamic_cast<VMultiPageControlPanel*> (top->VgetDeviceControlPanel (5));
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->VgetPanelTitle(), "Stage Box");
    ASSERT_EQ (panel->VgetPageCount(), 2);
    EXPECT_EQ (panel->VgetCurrentPage(), 0);
    EXPECT_EQ (panel->VgetControlDisplay(), panel->VgetPage (0));
    int controls = 0;
    for (int p = 0; p < 2; ++p)
        for (auto* view : controlViewsOf (*panel->VgetPage (p)))
        {
            // Goes through all the parameter IDs of a control and not just the first, since a
            // control may carry several and each needs the device.
            for (int i = 0; i < view->VgetControlModel()->VgetNumParameterIDs(); ++i)
                EXPECT_EQ (view->VgetControlModel()->VgetParameterID (i)->VgetDevicePermID(), 0x4321);
            ++controls;
        }
    EXPECT_GT (controls, 2);

    // Page buttons ask by name, in any case; unknown names and numbers change nothing.
    panel->VcontrolPanelPageChangeRequest ("LEVELS");
    EXPECT_EQ (panel->VgetCurrentPage(), 1);
    EXPECT_EQ (panel->VgetControlDisplay(), panel->VgetPage (1));
    panel->VcontrolPanelPageChangeRequest ("Settings");
    // With two pages the valid numbers are 0 and 1, so 5 must leave page 1 showing and be reported
    // in the log.
    panel->vchangePage (5);
    EXPECT_EQ (panel->VgetCurrentPage(), 1);
    EXPECT_TRUE (log.lines().contains ("VMultiPageControlPanel->vchangePage: Invalid Page Number5"));

    // Pages given again replace the old ones; one listed twice is kept (and deleted) once.
    auto* again = new VExpandableControlPanelContainer();
    again->VsetName ("Again");
    // The device keeps this page as well, so the display made on it next has a page that lives as
    // long as the others.
    device.pages.emplace_back (again);
    auto* twice = new PollingDisplay (again);
    juce::Array<VBaseObject*> displays { static_cast<VComponent*> (twice), static_cast<VComponent*> (twice) };
    panel->VsetPages (nullptr, displays, { "Again", "Again" });
    EXPECT_EQ (panel->VgetPageCount(), 1);
    EXPECT_EQ (panel->VgetControlDisplay(), twice);
    // The panel empties the caller's list when it takes the displays over, so the caller is left
    // with no pointers it might delete a second time.
    EXPECT_TRUE (displays.isEmpty());

    // Shown again, not made again.
    top->VeditDeviceControlContainerRequest (5, &device);
    EXPECT_EQ (top->VgetDeviceControlPanel (5), panel);
    // Device and unit are locals that end with this test, before TearDown frees the editor panel,
    // so the panel showing the device is closed while both still exist.
    top->VcloseDeviceControlContainerRequest (5, &device);
    EXPECT_EQ (top->VgetDeviceControlPanel (5), nullptr);
}

// Here the device answers true but with empty lists, and the request must not leave an empty panel
// open. A null device is the second case, and that one is reported in the log.
TEST_F (ControlPanelTest, ADeviceWithoutPagesOpensNothing)
{
    VTestPhysicalDevice unit (0x5001);
    PagedDevice device (&unit);
    device.VobjectInitialize();
    top->VeditDeviceControlContainerRequest (5, &device);
    EXPECT_EQ (top->VgetDeviceControlPanel (5), nullptr);
    EXPECT_EQ (top->VgetOpenChildCount(), 0);
    top->VeditDeviceControlContainerRequest (6, nullptr);
    EXPECT_TRUE (log.lines().contains ("VEditorPanel::VeditDeviceControlContainerRequest: Cannot edit Device component."));
}

//==============================================================================
TEST_F (ControlPanelTest, EveryModuleWithParametersHasADescriptionThatExpandsAndBindsItsOwnParameters)
{
    /** The module type of each parameter number of a definition. */
    const auto parametersOf = [] (VObjectDefinition* definition) {
        // Filled from whichever of the two definition kinds the cast recognises. Any other
        // definition leaves the map empty, and the loop below then skips it.
        std::map<int, int> types;
        if (auto* dsp = dynamic_cast<VDSPModuleDefinition*> (definition))
            for (const auto number : dsp->VgetParameterNumbers())
                if (auto* parameter = dsp->VgetParameterDefinition (number))
                    types[number] = parameter->VgetModuleType();
        if (auto* aw = dynamic_cast<VAWDSPModuleDefinition*> (definition))
            for (const auto number : aw->VgetParameterNumbers())
                if (auto* parameter = aw->VgetParameterDefinition (number))
                    types[number] = parameter->VgetModuleType();
        return types;
    };
    /** The parameter number of an AW parameter named by its handle, or -1. */
    const auto awNumberOf = [] (VObjectDefinition* definition, const juce::String& handle) {
        // The platform names a parameter by handle while the map is keyed by number, so the handle
        // is resolved to its definition and the number found by comparing pointers. An unknown
        // handle gives -1, which the lookup at the call then reports together with the handle.
        auto* aw = dynamic_cast<VAWDSPModuleDefinition*> (definition);
        auto* parameter = aw != nullptr ? aw->VgetParameterByHandle (handle) : nullptr;
        if (parameter != nullptr)
            for (const auto number : aw->VgetParameterNumbers())
                if (aw->VgetParameterDefinition (number) == parameter)
                    return (int) number;
        return -1;
    };

    int described = 0;
    for (const auto slot : { VDefinitionLibraryManager::dspLibrary, VDefinitionLibraryManager::awdspLibrary,
                             VDefinitionLibraryManager::ctlLibrary })
    {
        auto& library = manager().VgetLibrary (slot);
        for (const auto id : library.VgetDefinitionIDList())
        {
            auto* definition = library.VgetDefinitionByID (id);
            const auto parameters = parametersOf (definition);
            // Nothing to control, so no description is demanded for it.
            if (parameters.empty())
                continue;
            const auto name = definition->VgetName();
            SCOPED_TRACE (name.toStdString());

            auto page = loadPage ("Pelora_" + name + "_xml");
            ASSERT_NE (page, nullptr);
            // Expanded to two of each, so that a row repeated per channel appears more than once
            // and the repeated controls are checked as well.
            ASSERT_TRUE (page->VexpandMultiChannelControlElements (2, 2, 2, 0, nullptr, nullptr, -1, -1, {}));
            // Declared after the page and so destroyed before it, which matters because the
            // display is made from that page.
            std::unique_ptr<VBaseObject> made (page->VcreateControlDisplay (nullptr));
            auto* shown = dynamic_cast<VControlDisplay*> (made.get());
            ASSERT_NE (shown, nullptr);
            auto& display = *shown;
            // No panel is involved here to build the views, so they are made explicitly; without
            // this there would be none to count at the end.
            ASSERT_TRUE (display.VinstantiateContainerGUIComponent());

            // A set, because the controls of two channels share a parameter number and should
            // count once.
            std::set<int> bound;
            int controls = 0;
            for (int i = 0; i < page->VgetChildCount(); ++i)
            {
                auto* control = dynamic_cast<VControlBaseComponent*> (page->VgetChild (i));
                if (control == nullptr)
                    continue;
                ++controls;
                auto* key = control->VgetFirstParameterID();
                ASSERT_NE (key, nullptr);
                EXPECT_EQ (key->VgetModuleDefinitionName(), name);
                // An AW module's controls are the processor platform's, named by handle.
                if (slot == VDefinitionLibraryManager::awdspLibrary)
                {
                    auto* platform = dynamic_cast<VDSPGrenmoorParameterID*> (key);
                    ASSERT_NE (platform, nullptr);
                    const int number = awNumberOf (definition, platform->VgetHandle());
                    ASSERT_NE (parameters.find (number), parameters.end()) << platform->VgetHandle();
                    bound.insert (number);
                    // The module type comparison below is only made for the other libraries; here
                    // the handle has already been matched to a parameter of the definition.
                    continue;
                }
                const auto found = parameters.find (key->VgetParamID());
                ASSERT_NE (found, parameters.end()) << (int) key->VgetParamID();
                EXPECT_EQ ((int) key->VgetModuleType(), found->second) << (int) key->VgetParamID();
                bound.insert (key->VgetParamID());
            }
            // Every parameter has a control, every control a view.
            EXPECT_EQ (bound.size(), parameters.size());
            EXPECT_EQ (controlViewsOf (display).size(), controls);
            ++described;
        }
    }
    // Guards against libraries that load empty or nearly so, in which case the loops would pass
    // without having tested much.
    EXPECT_GT (described, 60);
}

// Follows one value all the way: from the control on the panel into the module, from the module
// into XML, and from the XML into a second module. No online state is set, so the module is where
// the value has to arrive.
TEST_F (ControlPanelTest, OfflineADialOfAModulePanelSetsTheModulesValueWhichItsSavedXmlHolds)
{
    top->realDisplays = true;
    auto* gain = addModule (gainType, 2, 7);
    top->VeditDSPParameterRequest (7, gain);
    auto* panel = parameterPanel (7);
    ASSERT_NE (panel, nullptr);
    auto* display = dynamic_cast<VControlDisplay*> (panel->VgetControlDisplay());
    ASSERT_NE (display, nullptr);
    // The panel's page buttons reach the editor panel.
    EXPECT_EQ (display->VgetPageChangeListenerCount(), 1);

    // The gain slider of the second channel.
    VControlBaseComponent* slider = nullptr;
    for (auto* view : controlViewsOf (*display))
    {
        auto* key = view->VgetControlModel()->VgetFirstParameterID();
        // Channels count from 0, so channel 1 is the second one. Parameter 0 is the gain, which
        // separates the slider from the mute and polarity controls of the same channel.
        if (key->VgetParamID() == 0 && key->VgetChannelID() == 1)
            slider = view->VgetControlModel();
    }
    ASSERT_NE (slider, nullptr);
    ASSERT_TRUE (slider->VupdateNetworkDSPValue ((int32_t) -6000));
    juce::var value;
    // Asks for parameter 0 on channel 1, the same pair the slider was picked by, so a value stored
    // for the other channel would not be found here.
    ASSERT_TRUE (gain->VgetCurrentValueByAddress (0, 1, 0, value));
    EXPECT_EQ ((int) value, -6000);

    juce::MemoryOutputStream out;
    // As a project file writes it: with its values.
    ASSERT_TRUE (gain->VsaveXML (out, 1, nullptr, nullptr));
    auto xml = VUtility::VparseXml (out.toString());
    ASSERT_NE (xml, nullptr);
    // Built with the same type and channel counts before loading, so that the saved channel has a
    // place to go. It never saw the slider, so the -6000 found in it can only come from the XML.
    auto reloaded = std::make_unique<VDSPModuleComponent>();
    reloaded->VsetObjectTypeID (gainType);
    reloaded->VobjectInitialize();
    reloaded->VsetInputGroupCount (2);
    reloaded->VsetOutputGroupCount (1);
    reloaded->VreConstructIOPointsFromDefinition();
    ASSERT_TRUE (reloaded->VloadXML (*xml));
    juce::var saved;
    ASSERT_TRUE (reloaded->VgetCurrentValueByAddress (0, 1, 0, saved));
    EXPECT_EQ ((int) saved, -6000);
}

//==============================================================================
// A first-line schematic in its editor panel: online, the title bar's device
// resource button opens the resource panel of the system and CPU modules; the
// panel's page button asks for the mic/line page, which opens the panel the
// hardware panel name names, led by the IO module. Offline the button is hidden.
TEST_F (ControlPanelTest, OnlineTheResourceButtonOpensTheResourcePanelWhosePageButtonOpensTheMicLinePanel)
{
    // Declared before the panel further down and so destroyed after it, which keeps the schematic
    // alive for as long as its editor.
    std::unique_ptr<VBaseObject> owned (VBaseObject::VcreateObject (VSchematicContainer::objectTypeID, nullptr, nullptr));
    auto* schematic = dynamic_cast<VSchematicContainer*> (owned.get());
    ASSERT_NE (schematic, nullptr);
    schematic->VsetDSPTypeAndCoreCount (1, 1);
    schematic->VsetHardwarePanelName ("HWPanel_MDSP");
    const auto systemModule = [] (int32_t type, uint16_t id)
    {
        // An object of another class fails the cast and gives an empty pointer, which is passed on
        // without an ID instead of being used.
        std::unique_ptr<VDSPCompilableComponent> module (
            dynamic_cast<VDSPCompilableComponent*> (VBaseObject::VcreateObject (type, nullptr, nullptr)));
        if (module != nullptr)
            module->VsetObjectID (id);
        return module;
    };
    // The IDs given here, CPU 1, hardware 2 and system 3, matter later: the resource panel is
    // looked up under 3 and the mic/line panel under 1.
    schematic->VsetSystemModule (VSchematicContainer::cpuModuleID, systemModule (65499, 1));
    schematic->VsetSystemModule (VSchematicContainer::hardwareModuleID, systemModule (65501, 2));
    schematic->VsetSystemModule (VSchematicContainer::systemModuleID, systemModule (65500, 3));
    auto* input = dynamic_cast<VComponent*> (VBaseObject::VcreateObject (3, static_cast<VComponent*> (schematic), nullptr));
    ASSERT_NE (input, nullptr);
    input->VsetObjectID (10);
    schematic->VaddChild (input);
    // An analog input card in slot 0: linked to the processor modules.
    ASSERT_TRUE (schematic->VreplaceCardModuleToSchematic (65527, 0, 8));
    VDSPPhysicalIOCardComponent* card = nullptr;
    for (int i = 0; i < schematic->VgetChildCount() && card == nullptr; ++i)
        card = dynamic_cast<VDSPPhysicalIOCardComponent*> (schematic->VgetChild (i));
    ASSERT_NE (card, nullptr);
    ASSERT_NE (card->VgetRelatedModule (3), nullptr);

    // A panel of its own, because the fixture's editor panel already edits the plain root
    // container. It uses real displays, as the page button has to be a working one that passes its
    // request on.
    auto panel = std::make_unique<DisplayEditorPanel> (nullptr);
    panel->realDisplays = true;
    panel->setBounds (0, 0, 1000, 800);
    panel->VsetEditor (dynamic_cast<VBaseEditor*> (VBaseObject::VcreateObject (VSchematicContainer::editorTypeID, nullptr, schematic)));
    ASSERT_NE (panel->VgetEditor(), nullptr);
    auto* titleBar = panel->VgetTitleBar();
    ASSERT_NE (titleBar, nullptr);
    VScriptedPromptService::Guard prompts;
    // Offline is checked first, so that the button seen after going online is known to have
    // appeared through the change of state.
    panel->VsetOnlineState (0, 0, nullptr);
    EXPECT_FALSE (titleBar->VisButtonShown (VTitleBar::deviceResourceButtonID));
    panel->VsetOnlineState (1, 0x5001, nullptr);
    ASSERT_TRUE (titleBar->VisButtonShown (VTitleBar::deviceResourceButtonID));

    titleBar->buttonClicked (titleBar->VgetButton (VTitleBar::deviceResourceButtonID));
    auto* resource = dynamic_cast<VControlPanel*> (panel->VgetParameterPanel (3));
    ASSERT_NE (resource, nullptr) << "kept under the system module's ID";
    EXPECT_EQ (resource->VgetPanelTitle(), "Device Resource");
    auto* display = resource->VgetControlDisplay();
    ASSERT_NE (display, nullptr);

    VGUIDrawingPageButtonComponent* pageButton = nullptr;
    for (int i = 0; i < display->VgetChildCount() && pageButton == nullptr; ++i)
        pageButton = dynamic_cast<VGUIDrawingPageButtonComponent*> (display->VgetChild (i));
    ASSERT_NE (pageButton, nullptr) << "the resource panel offers the mic/line page";
    const auto at = pageButton->getLocalBounds().getCentre().toFloat();
    // The mouse handlers are called through juce::Component, where they are public. The press
    // carries the left button and the release none, both at the centre, so together they make a
    // click on the button.
    juce::Component& button = *pageButton;
    button.mouseDown (VeditorMouseEvent (button, at, at, editorLeftButton));
    button.mouseUp (VeditorMouseEvent (button, at, at, juce::ModifierKeys()));

    auto* micLine = dynamic_cast<VControlPanel*> (panel->VgetParameterPanel (1));
    ASSERT_NE (micLine, nullptr) << "kept under the CPU module's ID";
    EXPECT_EQ (micLine->VgetPanelTitle(), "Mic/Line Pre Control Panel");
    EXPECT_NE (micLine->VgetControlDisplay(), nullptr);

    // Double-clicking the card opens the same panel for the card's channels.
    VGUISizableComponent* cardView = nullptr;
    auto* editor = panel->VgetEditor();
    for (int i = 0; i < editor->VgetChildCount() && cardView == nullptr; ++i)
        if (auto* view = dynamic_cast<VGUISizableComponent*> (editor->VgetChild (i)); view != nullptr && view->VgetModelObject() == card)
            cardView = view;
    ASSERT_NE (cardView, nullptr);
    // Back offline before the double click, which shows that a card's panel opens without a
    // device, unlike the resource panel with its hidden button.
    panel->VsetOnlineState (0, 0, nullptr);
    juce::Component& clicked = *cardView;
    clicked.mouseDoubleClick (VeditorMouseEvent (clicked, { 5.0f, 5.0f }, { 5.0f, 5.0f }, editorLeftButton, 2));
    // Kept under the card's own ID and titled with the card's name, so it is a separate panel from
    // the mic/line one opened by the page button.
    auto* cardPanel = dynamic_cast<VControlPanel*> (panel->VgetParameterPanel (card->VgetObjectID()));
    ASSERT_NE (cardPanel, nullptr);
    EXPECT_EQ (cardPanel->VgetPanelTitle(), card->VgetName());
    EXPECT_TRUE (prompts.service.prompts.empty()) << "nothing was missing";
}

// Narrows the parent while the panel is open, widens it again, then closes and reopens the panel.
// The width forced on it for that time must not be the one it comes back with.
TEST_F (ControlPanelTest, AnEqualiserPanelSqueezedByItsParentReopensShowingEveryBand)
{
    constexpr int32_t peqType = 5;   // PEQ____0: a row of controls per band
    auto* peq = addModule (peqType, 1, 7, 20, 60);
    // The module was already built when the band count changes, so its I/O points and its values
    // have to be generated again, in that order, before a panel is opened on it.
    peq->VsetBandCount (3);
    peq->VreConstructIOPointsFromDefinition();
    peq->vreGenerateCurrentValueList (false, false, 0, 0);

    // Every control of the panel lies inside the part of the panel that shows its page.
    auto expectEveryControlShown = [this] (const char* when)
    {
        SCOPED_TRACE (when);
        // Looked up afresh on each call, since the panel may be a new object after a close. A
        // failed ASSERT in here leaves only this lambda and not the test.
        auto* panel = parameterPanel (7);
        ASSERT_NE (panel, nullptr);
        ASSERT_TRUE (panel->isVisible());
        // Both areas are compared in the panel's coordinates: getLocalArea converts each view's
        // area through its parents, including any zoom set on the display in between.
        const auto shown = panel->VgetScrollWindow()->getBounds();
        const auto views = controlViewsOf (*panel->VgetControlDisplay());
        ASSERT_GT (views.size(), 3);
        for (auto* view : views)
        {
            auto& component = *dynamic_cast<juce::Component*> (view);
            EXPECT_TRUE (shown.contains (panel->getLocalArea (&component, component.getLocalBounds())))
                << component.getBounds().toString() << " outside " << shown.toString() << " of "
                << panel->getBounds().toString();
        }
    };

    top->VeditDSPParameterRequest (7, peq);
    expectEveryControlShown ("first opening");
    // The width at the first opening, while the parent had its full size; every later opening is
    // measured against it.
    const int wanted = parameterPanel (7)->getWidth();

    // The parent narrows for a while (restored from maximised, say) and widens again.
    struct Case { const char* what; std::function<void()> close; };
    const Case cases[] = {
        { "closed by its title bar", [this] { parameterPanel (7)->VtitleButtonActionHandler (VTitleBar::closeButtonID); } },
        { "closed for good", [this] { top->VcloseParameterEditorRequest (7); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Half the wanted width is certainly too narrow, so the panel has to shrink. The check
        // that follows makes sure the squeeze really took place, as otherwise the rest would show
        // nothing.
        top->setBounds (0, 0, wanted / 2, 619);
        EXPECT_LT (parameterPanel (7)->getWidth(), wanted);
        top->setBounds (0, 0, 804, 619);
        c.close();
        top->VeditDSPParameterRequest (7, peq);
        expectEveryControlShown ("reopened");
        EXPECT_EQ (parameterPanel (7)->getWidth(), wanted);
    }
}

// The size kept from the first opening fits two bands, while the module has eight when its panel
// opens again. The place has to be kept but the size must grow to fit the page.
TEST_F (ControlPanelTest, AnEqualiserPanelReopenedAfterBandsWereAddedShowsEveryBand)
{
    constexpr int32_t peqType = 5;   // PEQ____0: a row of controls per band
    auto* peq = addModule (peqType, 1, 7, 20, 60);
    peq->VsetBandCount (2);
    peq->VreConstructIOPointsFromDefinition();
    peq->vreGenerateCurrentValueList (false, false, 0, 0);
    // A larger parent than usual, so that room in the parent is not what limits the panel once it
    // has eight bands.
    top->setBounds (0, 0, 1600, 1200);

    top->VeditDSPParameterRequest (7, peq);
    ASSERT_NE (parameterPanel (7), nullptr);
    // A copy of the bounds, since the panel is closed before they are compared.
    const auto firstSize = parameterPanel (7)->getBounds();
    top->VcloseParameterEditorRequest (7);

    // Six more bands while the panel was closed: the kept size is the old one.
    peq->VsetBandCount (8);
    // As after the first change of band count, the I/O points and then the values are regenerated,
    // so that the request finds a module with all eight bands.
    peq->VreConstructIOPointsFromDefinition();
    peq->vreGenerateCurrentValueList (false, false, 0, 0);
    top->VeditDSPParameterRequest (7, peq);
    auto* panel = parameterPanel (7);
    ASSERT_NE (panel, nullptr);
    // Only the position is compared; the size is expected to differ and is tested through the
    // visibility of the controls.
    EXPECT_EQ (panel->getPosition(), firstSize.getPosition()) << "it reopens where it was";
    const auto shown = panel->VgetScrollWindow()->getBounds();
    const auto views = controlViewsOf (*panel->VgetControlDisplay());
    // With eight bands there must be more than eight views, so a page still expanded for fewer
    // rows cannot slip through the loop below.
    ASSERT_GT (views.size(), 8);
    for (auto* view : views)
    {
        auto& component = *dynamic_cast<juce::Component*> (view);
        EXPECT_TRUE (shown.contains (panel->getLocalArea (&component, component.getLocalBounds())))
            << component.getBounds().toString() << " outside " << shown.toString() << " of " << panel->getBounds().toString();
    }
}
