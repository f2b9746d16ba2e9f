// The marks a display puts on its views: project presets held by DSP modules and
// DSP device blocks, third-party control configurations, control values kept in a
// preset and third-party parameter names; and the control operations of control
// displays (re-binding to another device, the aux number).
#include "ui/protocols/V3rdPartyControlTestSupport.h"

#include "support/VLogCapture.h"

#include "model/params/VDSPParameterID.h"
#include "ui/editors/VSelectableDisplay.h"
#include "ui/views/controls/VGUIControlComponent.h"
#include "ui/views/core/VGUINamedComponent.h"
#include "ui/views/core/VSharedDrawingResources.h"
#include "ui/views/devices/VMarwenDeviceGUIComponent.h"
#include "ui/views/modules/VGUIDSPModuleComponent.h"

namespace
{
/** A plain display (no container) holding views made by the test. */
class DisplayMarks : public V3rdPartyControlTest
{
protected:
    // Drawing resources are built before any view exists, and the display gets no container, so
    // its views are the ones show() adds.
    void SetUp() override
    {
        V3rdPartyControlTest::SetUp();
        VbuildSharedDrawingResources();
        display = std::make_unique<VSelectableDisplay> (nullptr);
    }

    void TearDown() override
    {
        display.reset();   // the views leave their controls while those still exist
        VreleaseSharedDrawingResources();
        V3rdPartyControlTest::TearDown();
    }

    template <class View>
    View* show (VComponent* model)
    {
        auto* view = new View (model);
        // The parent is set before the view is initialized, so the view already knows its display
        // at that point.
        view->VsetParent (static_cast<VComponent*> (display.get()));
        view->VobjectInitialize();
        display->VaddChild (view);
        return view;
    }

    /** A control view of a control bound offline to Alpha's main gain, channel `channel`,
        shown online (the preset member mark is an online mark). */
    VGUIControlComponent* controlView (uint8_t channel)
    {
        // The channel is the one thing that differs between two such views, so tests can tell a
        // mark on a control from a mark on its module.
        auto* view = show<VGUIControlComponent> (bind (*alpha, *alphaMain, 3, channel, 0, gainParameter));
        view->VsetDisplayMode (1, true);
        return view;
    }

    std::unique_ptr<VSelectableDisplay> display;
};

// Four marks are gathered into one value, so a single comparison also catches a mark that appeared
// where none belongs.
struct Marks
{
    bool alphaModule, betaModule, alphaBlock, betaBlock;
    bool operator== (const Marks& o) const
    {
        return alphaModule == o.alphaModule && betaModule == o.betaModule && alphaBlock == o.alphaBlock && betaBlock == o.betaBlock;
    }
};

// GoogleTest prints a failed comparison through this operator, as four digits: 1010 means the
// alpha module and the alpha block are marked and the two beta views are not.
std::ostream& operator<< (std::ostream& out, const Marks& m)
{
    return out << m.alphaModule << m.betaModule << m.alphaBlock << m.betaBlock;
}
} // namespace

//==============================================================================
TEST_F (DisplayMarks, PresetMembershipMarksTheModulesAndBlocksThatHoldThePreset)
{
    auto* alphaModuleView = show<VGUIDSPModuleComponent> (alphaMain);
    auto* betaModuleView = show<VGUIDSPModuleComponent> (betaMain);
    auto* alphaBlock = show<VMarwenDSPDeviceGUIComponent> (alpha);
    auto* betaBlock = show<VMarwenDSPDeviceGUIComponent> (beta);
    auto* plain = show<VGUINamedComponent> (alphaMix);   // neither a module view nor a block
    // The lambda reads the marks afresh at each call, so it can be used after every change of the
    // shown preset.
    auto members = [&]
    {
        return Marks { alphaModuleView->VgetPresetMemberMark(), betaModuleView->VgetPresetMemberMark(),
                       alphaBlock->VgetPresetMemberMark(), betaBlock->VgetPresetMemberMark() };
    };

    // Presets 3 and 150 are stored on alpha's main module alone. The device answers for its
    // module, so both the module view and the block view of alpha get the mark, while those of
    // beta stay without.
    ASSERT_TRUE (alphaMain->VsetCurrentValueToPreset (3));
    ASSERT_TRUE (alphaMain->VsetCurrentValueToPreset (150));
    ASSERT_TRUE (alpha->VhasPreset (3));
    ASSERT_FALSE (beta->VhasPreset (3));

    display->VshowPresetMembership (3);
    EXPECT_EQ (members(), (Marks { true, false, true, false }));
    EXPECT_FALSE (plain->VgetPresetMemberMark());

    display->VshowPresetMembership (4);
    EXPECT_EQ (members(), (Marks { false, false, false, false })) << "a preset nobody holds takes the marks away";

    display->VshowPresetMembership (150);
    EXPECT_EQ (members(), (Marks { true, false, true, false }));

    display->VshowPresetMembership (1000);
    EXPECT_EQ (members(), (Marks { false, false, false, false })) << "no preset: every mark cleared";

    // The marks are set again first, because the call with 1000 has cleared them and a check for
    // 200 would otherwise pass without testing anything.
    display->VshowPresetMembership (3);
    display->VshowPresetMembership (200);
    EXPECT_FALSE (alphaModuleView->VgetPresetMemberMark()) << "module presets end at 199";
}

// The display's preset requests on the selection: a device block of either line
// answers them itself (storing on its DSP device, or logging a block over anything
// else and going no further), and only other views' models are asked directly.
TEST_F (DisplayMarks, PresetRequestsOnSelectedBlocksAreTheBlocksOwn)
{
    VLogCapture log (4);
    auto* firstLineBlock = show<VMarwenDSPDeviceGUIComponent> (alpha);
    auto* secondLineStyleBlock = show<VBorelineDeviceGUIComponent> (beta);
    auto* strayBlock = show<VMarwenDSPDeviceGUIComponent> (betaMain);   // a block over a module, not a device
    // The casts give the three pointers one common type, without which the braced list could not
    // be looped over.
    for (auto* view : { (VGUIComponent*) firstLineBlock, (VGUIComponent*) secondLineStyleBlock, (VGUIComponent*) strayBlock })
        display->VguiComponentMultipleSelectRequestHandler (view);

    display->VcopyValueToPreset (5);
    // The two valid blocks store the preset on their devices, and the single log line belongs to
    // the stray block, so one bad block does not hold up the others.
    EXPECT_TRUE (alpha->VhasPreset (5));
    EXPECT_TRUE (beta->VhasPreset (5));
    EXPECT_EQ (log.count (VMarwenDSPDeviceGUIComponent::copyInvalidText), 1) << "the stray block logs as a first-line block";

    display->VremovePreset (5);
    EXPECT_FALSE (alpha->VhasPreset (5));
    EXPECT_FALSE (beta->VhasPreset (5));
    EXPECT_EQ (log.count (VMarwenDSPDeviceGUIComponent::removeInvalidText), 1);

    // Without the blocks the stray block's module itself would have taken the preset.
    display->VguiComponentDeSelectRequestHandler (firstLineBlock);
    display->VguiComponentDeSelectRequestHandler (secondLineStyleBlock);
    // The stray block is now the whole selection. Its request ends in the block, so neither its
    // module nor the beta device receives preset 7.
    display->VcopyValueToPreset (7);
    EXPECT_FALSE (betaMain->VhasPreset (7));
    EXPECT_FALSE (beta->VhasPreset (7));
}

TEST_F (DisplayMarks, PresetIndicatorsFollowTheThirdPartyConfigurations)
{
    auto* alphaModuleView = show<VGUIDSPModuleComponent> (alphaMain);
    auto* betaModuleView = show<VGUIDSPModuleComponent> (betaMain);
    auto* alphaBlock = show<VMarwenDSPDeviceGUIComponent> (alpha);
    auto* betaBlock = show<VMarwenDSPDeviceGUIComponent> (beta);
    auto dataMarks = [&]
    {
        return Marks { alphaModuleView->VgetPresetDataMark(), betaModuleView->VgetPresetDataMark(),
                       alphaBlock->VgetPresetDataMark(), betaBlock->VgetPresetDataMark() };
    };

    // A configuration of one beta parameter marks the module view and also the block of the device
    // that holds the module.
    configure (*beta, *betaMain, key (3, 0, 0, gainParameter), "BetaGain");
    display->VupdatePresetIndicators();
    EXPECT_EQ (dataMarks(), (Marks { false, true, false, true }));

    int32_t count = 0;
    // The removal call takes names and count as arguments; the test does not look at them
    // afterwards.
    VUniqueName names;
    ASSERT_TRUE (betaMain->VremoveThirdPartyConfig (key (3, 0, 0, gainParameter), names, count));
    // The second update has to clear marks as well as set them, since the beta views still carry
    // theirs from the first.
    display->VupdatePresetIndicators();
    EXPECT_EQ (dataMarks(), (Marks { false, false, false, false })) << "a mark whose configuration went is taken away";
}

TEST_F (DisplayMarks, ControlMarksShowPresetValuesAndThirdPartyNames)
{
    // Both controls belong to the same gain parameter of the same module and differ in channel, 0
    // and 1, so a mark set for the whole module would show up on the wrong view.
    auto* left = controlView (0);
    auto* right = controlView (1);
    auto* leftControl = left->VgetControlModel();
    // Storing through the left control keeps the value of channel 0 in preset 3; the right
    // control's channel gets none.
    ASSERT_TRUE (leftControl->VcopyCurrentValuesToPreset (3));
    ASSERT_TRUE (leftControl->VhasPresetValue (3));
    ASSERT_FALSE (right->VgetControlModel()->VhasPresetValue (3));

    display->VshowControlPresetMembership (3);
    EXPECT_TRUE (left->VgetPresetMemberMark());
    EXPECT_FALSE (right->VgetPresetMemberMark());
    display->VshowControlPresetMembership (200);
    EXPECT_FALSE (left->VgetPresetMemberMark()) << "200: no preset";

    // The second number of the key is the channel, so key (3, 1, 0, ...) matches the right
    // control, made with channel 1, and leaves the left one alone.
    configure (*alpha, *alphaMain, key (3, 1, 0, gainParameter), "RightGain");
    display->VmarkThirdPartyNamedControls();
    // The name mark is the data mark, kept apart from the membership mark checked above.
    EXPECT_FALSE (left->VgetPresetDataMark());
    EXPECT_TRUE (right->VgetPresetDataMark());
}

TEST_F (DisplayMarks, ControlsAreRemappedToTheJoinedDeviceOrBoundToTheirModuleAgain)
{
    auto* view = controlView (0);
    auto* control = view->VgetControlModel();
    ASSERT_EQ (control->VgetDSPModule(), alphaMain);

    // The first argument becomes the low 32 bits of the physical ID and the second the high 32
    // bits: 0x0f000000 and 0x0a000001 give 0x0f0000000a000001.
    display->VremapControlsToNewDevice (0x0a000001u, 0x0f000000u, nullptr);
    EXPECT_EQ (control->VgetFirstParameterID()->VgetDevicePhysicalID(), 0x0f0000000a000001ull);
    EXPECT_EQ (control->VgetDSPModule(), nullptr) << "mapped controls leave the design's module";

    // Zero for both halves asks for the way back: the control finds its own module again, although
    // the mapping had detached it.
    display->VremapControlsToNewDevice (0, 0, nullptr);
    EXPECT_EQ (control->VgetDSPModule(), alphaMain) << "bound to its own module again";
    // The view's tooltip must follow the new binding and not keep the text of the mapped device.
    EXPECT_EQ (view->getTooltip(), control->VgetParameterDescription());
}

TEST_F (DisplayMarks, TheAuxNumberReachesEveryControl)
{
    auto* first = controlView (0);
    auto* second = controlView (1);
    display->VsetControlsAuxID (2);
    // The two controls sit on different channels and nothing is selected, so the number reaches
    // controls by being shown, not by selection.
    EXPECT_EQ (first->VgetControlModel()->VgetFirstParameterID()->VgetAuxID(), 2);
    EXPECT_EQ (second->VgetControlModel()->VgetFirstParameterID()->VgetAuxID(), 2);
}

TEST_F (DisplayMarks, ProjectPresetsAreThoseOfTheShownProject)
{
    VSelectableDisplay onProject (project.get());
    EXPECT_EQ (onProject.VgetProjectPresets(), project->VgetPresetContainer());
    // This excludes the case where both sides of the comparison above are null and it passes for
    // nothing.
    EXPECT_NE (onProject.VgetProjectPresets(), nullptr);

    // A display on a schematic, or on no container at all, answers with null, so a caller has to
    // check the result.
    VSelectableDisplay onSchematic (alpha->VgetSchematic());
    EXPECT_EQ (onSchematic.VgetProjectPresets(), nullptr);
    EXPECT_EQ (display->VgetProjectPresets(), nullptr);
}
