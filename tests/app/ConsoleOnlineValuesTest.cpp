// Values in step while online, through the Console's panels against a simulated
// first-line unit on loopback: the current values a load reads back reach the module
// panels of the project (one open during the load, one opened after it) and of the
// design read back in the network view; each shows the unit's value at once, sends a
// change to the unit and shows a value the unit pushes.
#include "app/VConsoleTestRig.h"
#include "app/VSimulatedUnitSupport.h"
#include "app/panels/VControlPanel.h"
#include "app/panels/VNVDeviceGUIComponent.h"
#include "app/panels/VNetworkViewPanel.h"
#include "app/panels/VProjectEditorPanel.h"

#include "compiler/VSchematicContainer.h"
#include "compiler/modules/VDSPModuleComponent.h"
#include "control/panel/VControlBaseComponent.h"
#include "devices/frame/VDeviceProxy.h"
#include "devices/marwen/VMarwenDeviceProxy.h"
#include "devices/physical/VPhysicalDevice.h"
#include "devices/physical/VPhysicalDeviceManager.h"
#include "model/definitions/VDSPModuleDefinition.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/definitions/VParameterDefinition.h"
#include "model/devices/marwen/VMarwenDSPDevice.h"
#include "model/params/VDSPPeloraParameterID.h"
#include "project/VProjectContainer.h"
#include "support/VLogCapture.h"
#include "support/VSkipUnlessCI.h"
#include "texts/VTextTables.h"
#include "ui/editors/VBaseEditor.h"
#include "ui/views/controls/VGUIControlComponent.h"
#include "ui/widgets/VTitleBar.h"

using namespace VConsoleTesting;

namespace
{
constexpr int32_t gainModuleType = 1; ///< GAIN___0 of the built-in DSP library

juce::String updateOf (const juce::String& path, int value)
{
    return "\x1bUpdate " + path + ":" + juce::String (value) + "\r";
}

} // namespace

class ConsoleOnlineValuesTest : public ConsoleRig
{
protected:
    void TearDown() override
    {
        capture.reset();
        ConsoleRig::TearDown();
    }

    /** The Console started with the unit found online on the network; false (after a
        skip or failure) when the unit cannot listen. */
    bool startWithUnit()
    {
        VmakeHallUnit (unit);
        if (! (unit.Vlisten (sink.port()) && unit.VlistenUpdates() && unit.VopenUdp()))
            return false;
        auto& started = startedConsole();
        started.setSize (1000, 700);
        capture = std::make_unique<VLogCapture> (4);
        unit.VsetServicePort (marwenService.VgetUDPServerPort());
        unit.VsendHeartBeat();
        return VpumpWithHeartbeats (unit, [&] {
            auto* found = VPhysicalDeviceManager::VgetInstance()->VgetPhysicalDevice (hallUnitID);
            return found != nullptr && found->VisProxyOnline();
        });
    }

    /** A gain module with one channel in the schematic. */
    VDSPModuleComponent* addGain (VSchematicContainer& schematic, const juce::String& name, int x)
    {
        auto* module = dynamic_cast<VDSPModuleComponent*> (VBaseObject::VcreateObject (gainModuleType, &schematic, nullptr));
        if (module == nullptr)
            return nullptr;
        module->VobjectInitialize();
        module->VsetInputGroupCount (1);
        module->VsetOutputGroupCount (1);
        module->VreConstructIOPointsFromDefinition();
        module->vreGenerateCurrentValueList (false, false, 0, 0);
        module->VsetName (name);
        module->VsetPosition (x, 100);
        schematic.VaddChild (module);
        return module;
    }

    /** A new project with one MDSP-816 mapped to the unit, its schematic holding two
        gain modules. */
    bool makeProject()
    {
        if (! console->VnewEmptyProject())
            return false;
        auto* project = console->VgetProject();
        processor = dynamic_cast<VMarwenDSPDevice*> (VBaseObject::VcreateObject (701008, project, nullptr));
        if (processor == nullptr)
            return false;
        processor->VobjectInitialize();
        processor->VreConstructIOPointsFromDefinition();
        project->VaddChild (processor);
        schematic = processor->VgetSchematic();
        if (schematic == nullptr)
        {
            schematic = dynamic_cast<VSchematicContainer*> (VBaseObject::VcreateObject (VMarwenDSPDevice::schematicTypeID, processor, nullptr));
            if (schematic == nullptr)
                return false;
            schematic->VobjectInitialize();
            processor->VaddChild (schematic);
            processor->VapplyDefinitionToSchematics();
        }
        early = addGain (*schematic, "Early", 200);
        late = addGain (*schematic, "Late", 400);
        return early != nullptr && late != nullptr && early->VgetObjectID() != late->VgetObjectID()
               && processor->VattachPhysicalDevice (hallUnitID);
    }

    /** The schematic's editor panel, opened as a double-click on the block opens it. */
    VEditorPanel* schematicPanel()
    {
        auto* panel = console->VgetProjectPanel();
        const auto key = VEditorPanel::VmakeChildKey (processor->VgetObjectID(), 0);
        if (panel->VgetChildEditorPanel (key) == nullptr)
            panel->VeditContainerRequest (processor->VgetObjectID(), 0, processor, 0);
        return panel->VgetChildEditorPanel (key);
    }

    /** Online from the project panel, through the go-online dialog, until the unit is in step. */
    void goOnline()
    {
        auto* panel = console->VgetProjectPanel();
        // "Yes" to saving the new project first, into a file of the test's folder.
        if (console->VgetProject()->VisModified())
        {
            prompts.service.VqueueAlertAnswer (0);
            prompts.service.VqueueFileAnswer (VAppDataFolder::VgetDataFolder().getChildFile ("Hall.pjxml"));
        }
        panel->VtitleButtonActionHandler (VTitleBar::onlineButtonID);
        ASSERT_TRUE (panel->isTimerRunning());
        panel->timerCallback();
        ASSERT_EQ (dialogs.launcher.VgetOpenDialogs().size(), 1u) << logText();
        ASSERT_TRUE (dialogs.launcher.VcloseDialog (0));
        ASSERT_TRUE (panel->VisOnline());
        ASSERT_TRUE (VpumpWithHeartbeats (unit, [&] { return ! panel->VisCoverShown(); }, 20000))
            << VunitCommands (unit).joinIntoString ("\n") << "\n" << logText();
    }

    /** The unit's value shows at once, a change reaches the unit as "Set", and a value
        the unit pushes shows. */
    void expectInStep (VBaseTitleBarPanel* panel, const juce::String& path, int unitValue, int changed, int pushed)
    {
        auto gain = VgainControlOf (panel);
        ASSERT_NE (gain.model, nullptr);
        EXPECT_EQ (gain.model->VgetCurrentValue(), unitValue);
        EXPECT_TRUE (gain.operable());

        ASSERT_TRUE (gain.model->VupdateNetworkDSPValue ((int32_t) changed));
        EXPECT_TRUE (VpumpWithHeartbeats (unit, [&] { return VunitReceivedSet (unit, path, juce::String (changed)); }))
            << VunitCommands (unit).joinIntoString ("\n");

        // A report that arrives while the user's write is still in flight is dropped
        // (the user's value wins); the unit reports again until the value shows.
        bool shown = false;
        for (int attempt = 0; attempt < 100 && ! shown; ++attempt)
        {
            unit.VpushUpdate (updateOf (path, pushed).toStdString());
            shown = VpumpWithHeartbeatsFor (&unit, [&] { return gain.model->VgetCurrentValue() == pushed; }, 300);
        }
        EXPECT_TRUE (shown) << gain.model->VgetCurrentValue();
        EXPECT_TRUE (gain.operable());
    }

    VDeviceProxy* unitProxy() const
    {
        auto* physical = VPhysicalDeviceManager::VgetInstance()->VgetPhysicalDevice (hallUnitID);
        return physical != nullptr ? physical->VgetDeviceProxy() : nullptr;
    }

    /** The network timer's ticks, each followed by the work it started. */
    void tickNetworkTimer (int ticks)
    {
        for (int i = 0; i < ticks; ++i)
        {
            VNetworkTimerManager::VgetInstance()->timerCallback();
            VpumpWithHeartbeatsFor (nullptr, [] { return false; }, 20);
        }
    }

    VSimulatedMarwenDevice unit { "127.0.0.2", 60000 };
    /** Debug lines from the Console's start on (its settings are read by then). */
    juce::String logText() const { return capture != nullptr ? capture->text() : juce::String(); }
    std::unique_ptr<VLogCapture> capture;
    VMarwenDSPDevice* processor = nullptr;
    VSchematicContainer* schematic = nullptr;
    VDSPModuleComponent* early = nullptr;
    VDSPModuleComponent* late = nullptr;
};

TEST_F (ConsoleOnlineValuesTest, ModulePanelsOfTheProjectAndOfTheReadBackDesignFollowTheUnit)
{
    if (! startWithUnit())
        VSKIP_UNLESS_CI ("no loopback port for the simulated unit");
    ASSERT_TRUE (makeProject());
    const auto earlyPath = VgainPathOf (*early);
    const auto latePath = VgainPathOf (*late);
    // The values the unit reads back after the load, among others of the design.
    unit.VsetBlock ("/Dev/CurrentValue", (earlyPath + ":-6000;" + latePath + ":-1200;/DSP/GAIN___0/999/1/0/0/1:1;").toStdString());

    // One panel open from design mode on.
    auto* designPanel = schematicPanel();
    ASSERT_NE (designPanel, nullptr);
    designPanel->VeditDSPParameterRequest (early->VgetObjectID(), early);
    auto* earlyPanel = designPanel->VgetParameterPanel (early->VgetObjectID());
    ASSERT_NE (earlyPanel, nullptr);

    goOnline();
    if (HasFatalFailure())
        return;
    EXPECT_TRUE (VunitCommands (unit).contains ("Download /Dev/CurrentValue")) << VunitCommands (unit).joinIntoString ("\n");
    {
        SCOPED_TRACE ("panel open during the load");
        expectInStep (earlyPanel, earlyPath, -6000, -3000, -1500);
    }

    // One opened after the load.
    designPanel->VeditDSPParameterRequest (late->VgetObjectID(), late);
    {
        SCOPED_TRACE ("panel opened after the load");
        expectInStep (designPanel->VgetParameterPanel (late->VgetObjectID()), latePath, -1200, -2400, -800);
    }

    // The design read back from the unit, opened in the network view.
    auto* networkView = console->VgetNetworkViewPanel();
    ASSERT_NE (networkView, nullptr);
    networkView->VopenDeviceDesignView (VPhysicalDeviceManager::VgetInstance()->VgetPhysicalDevice (hallUnitID), 10, 10);
    auto* readBack = networkView->VgetDesignPanel (hallUnitID);
    ASSERT_NE (readBack, nullptr);
    auto* container = readBack->VgetEditor() != nullptr ? readBack->VgetEditor()->VgetContainer() : nullptr;
    ASSERT_NE (container, nullptr);
    auto* readBackGain = dynamic_cast<VDSPModuleComponent*> (container->VgetChildByCompID (late->VgetObjectID()));
    ASSERT_NE (readBackGain, nullptr);
    readBack->VeditDSPParameterRequest (late->VgetObjectID(), readBackGain);
    {
        SCOPED_TRACE ("panel of the read-back design");
        expectInStep (readBack->VgetParameterPanel (late->VgetObjectID()), latePath, -800, -100, -50);
    }
}

// A unit that stops while a panel of its design is open: within the offline detection
// time the panel's control turns non-operable; the unit coming back without a design
// is reported by the online check as an empty device on its network view card.
TEST_F (ConsoleOnlineValuesTest, AnOpenPanelTurnsNonOperableWhenTheUnitStopsAndItsEmptyReturnIsReported)
{
    if (! startWithUnit())
        VSKIP_UNLESS_CI ("no loopback port for the simulated unit");
    ASSERT_TRUE (makeProject());
    const auto earlyPath = VgainPathOf (*early);
    unit.VsetBlock ("/Dev/CurrentValue", (earlyPath + ":-6000;").toStdString());
    goOnline();
    if (HasFatalFailure())
        return;
    auto* designPanel = schematicPanel();
    ASSERT_NE (designPanel, nullptr);
    designPanel->VeditDSPParameterRequest (early->VgetObjectID(), early);
    auto gain = VgainControlOf (designPanel->VgetParameterPanel (early->VgetObjectID()));
    ASSERT_NE (gain.model, nullptr);
    ASSERT_TRUE (gain.operable());
    auto* proxy = dynamic_cast<VMarwenDSPDeviceProxy*> (unitProxy());
    ASSERT_NE (proxy, nullptr);
    // The online check's pause between attempts passes at once.
    proxy->VsetWaitClock (std::make_shared<VManualClock>());

    // Stopped: no heartbeat, no answer. The countdown a heartbeat leaves runs out
    // within its base and the offline tolerance.
    unit.VstopListening();
    unit.VresetAll();
    const int detectionTicks = 10 + VSystemSettings::get().offlineTolerance + 1;
    tickNetworkTimer (detectionTicks);
    EXPECT_FALSE (proxy->VisProxyOnline());
    EXPECT_TRUE (VpumpWithHeartbeats (nullptr, [&] { return ! gain.operable(); }, 3000));

    // Back, empty: the online check says so and the card shows it.
    unit.VsetValue ("/Dev/Netlist/Size", "0");
    unit.VsetValue ("/Dev/Netlist/Hash", "");
    unit.VsetValue ("/Dev/Schematic/Size", "0");
    unit.VsetValue ("/Dev/Schematic/Hash", "");
    ASSERT_TRUE (unit.Vlisten (sink.port()));
    EXPECT_TRUE (VpumpWithHeartbeats (unit, [&] { return proxy->VgetSyncState() == 3; }, 20000))
        << proxy->VgetSyncState() << "\n" << logText();
    EXPECT_TRUE (logText().contains ("VMarwenDSPDeviceProxy->vcheckDSPDeviceOnlineAction: detected empty device!"));
    auto* card = VcardOf (*console, hallUnitID);
    ASSERT_NE (card, nullptr);
    EXPECT_TRUE (VpumpWithHeartbeats (unit, [&] {
        return card->VgetShownIndicator (VNVDeviceGUIComponent::dataStateLabel) != nullptr;
    }));
    EXPECT_EQ (card->VgetIndicatorText (VNVDeviceGUIComponent::dataStateLabel), VUtility::VgetCaptionText (784));
    // Still nothing to operate: the unit holds no value for it.
    EXPECT_FALSE (gain.operable());
}

// The name a load writes reaches the network view's card when the unit raises and
// clears bit 0x100 of its state word, not through a request the load adds.
TEST_F (ConsoleOnlineValuesTest, AStateWordClearingItsNameBitReadsTheUnitsInformationAgain)
{
    if (! startWithUnit())
        VSKIP_UNLESS_CI ("no loopback port for the simulated unit");
    ASSERT_TRUE (makeProject());
    processor->VsetName ("Stage unit");
    unit.VsetBlock ("/Dev/CurrentValue", (VgainPathOf (*early) + ":0;").toStdString());
    const auto before = unit.VgetReceived().size();
    goOnline();
    if (HasFatalFailure())
        return;
    juce::StringArray load;
    {
        const auto received = unit.VgetReceived();
        for (size_t i = before; i < received.size(); ++i)
            if (! received[i].update)
                load.add (VSimulatedMarwenDevice::VgetWord (received[i].bytes));
    }
    EXPECT_FALSE (load.contains ("DevInfo")) << load.joinIntoString (" ");
    EXPECT_EQ (unit.VgetValue ("/Dev/Name"), "Stage unit");
    auto* card = VcardOf (*console, hallUnitID);
    ASSERT_NE (card, nullptr);
    ASSERT_NE (card->VgetComponentName(), "Stage unit");

    // The unit takes the name and flags the change in its heartbeats' state word.
    auto identity = unit.VgetIdentity();
    identity.name = "Stage unit";
    identity.status = 0x100;
    unit.VsetIdentity (identity);
    const int infoBefore = unit.VcountReceived ("DevInfo");
    ASSERT_TRUE (VpumpWithHeartbeats (unit, [&] { return (unitProxy()->VgetDeviceStateWord() & 0x100) != 0; }));
    EXPECT_EQ (unit.VcountReceived ("DevInfo"), infoBefore);
    identity.status = 0;
    unit.VsetIdentity (identity);
    EXPECT_TRUE (VpumpWithHeartbeats (unit, [&] { return card->VgetComponentName() == "Stage unit"; }))
        << card->VgetComponentName() << "\n" << logText();
    EXPECT_GT (unit.VcountReceived ("DevInfo"), infoBefore);
}
