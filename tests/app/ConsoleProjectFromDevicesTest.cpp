// A new project from devices found on the network: refused while a project is
// open, an empty project for unknown IDs, and, on loopback, a simulated first-line
// processor taken into the project in a row and saved bound to the unit.
#include "support/VSkipUnlessCI.h"
#include "app/VConsoleTestRig.h"
#include "app/VSimulatedUnitSupport.h"
#include "app/panels/VProjectEditorPanel.h"
#include "devices/physical/VPhysicalDevice.h"
#include "devices/physical/VPhysicalDeviceManager.h"
#include "model/devices/marwen/VMarwenDSPDevice.h"
#include "peers/VSimulatedMarwenDevice.h"
#include "project/VProjectContainer.h"
#include "texts/VTextTables.h"
#include "ui/editors/VBaseEditor.h"
#include "ui/views/core/VGUIComponent.h"

using namespace VConsoleTesting;


TEST_F (ConsoleRig, ProjectFromDevicesIsRefusedWhileAProjectIsOpenAndUnknownIDsGiveAnEmptyProject)
{
    auto& started = startedConsole();
    started.setSize (1000, 700);

    started.VcreateProjectFromDevicesHandler ({ 0x1234ull, 0x5678ull });
    auto* project = started.VgetProject();
    ASSERT_NE (project, nullptr);
    EXPECT_EQ (project->VgetChildCount() > 0 ? dynamic_cast<VMarwenDSPDevice*> (project->VgetChild (0)) : nullptr, nullptr);
    ASSERT_NE (started.VgetProjectPanel(), nullptr);
    EXPECT_TRUE (project->VisModified());
    EXPECT_EQ (started.VgetViewMode(), Console::projectViewMode);
    EXPECT_TRUE (dialogs.launcher.launches.empty()) << "no template offer without a processor";

    const auto promptsBefore = prompts.service.prompts.size();
    prompts.service.VqueueAlertAnswer (0);
    started.VcreateProjectFromDevicesHandler ({ 0x1234ull });
    ASSERT_EQ (prompts.service.prompts.size(), promptsBefore + 1);
    EXPECT_EQ (prompts.service.prompts.back().text, VUtility::VgetMessageText (111));
    EXPECT_EQ (started.VgetProject(), project) << "the open project stays";
}

TEST_F (ConsoleRig, AProjectMadeFromASimulatedProcessorPlacesItInARowAndSavesItBoundToTheUnit)
{
    VSimulatedMarwenDevice unit ("127.0.0.2", 30000);
    VSimulatedMarwenDevice::Identity identity;
    identity.mac = "00-1c-91-0a-0b-2e";
    identity.model = "MDSP-816";
    identity.name = "Hall unit";
    identity.version = "4.1.0";
    unit.VsetIdentity (identity);
    if (! (unit.Vlisten (sink.port()) && unit.VlistenUpdates() && unit.VopenUdp()))
        VSKIP_UNLESS_CI ("no loopback port for the simulated unit");
    const uint64_t unitID = 0x001c910a0b2eull;

    auto& started = startedConsole();
    started.setSize (1000, 700);
    unit.VsetServicePort (marwenService.VgetUDPServerPort());
    ASSERT_TRUE (unit.VsendHeartBeat());
    auto* physicalDevices = VPhysicalDeviceManager::VgetInstance();
    // The unit's name comes with its device information, after the device itself.
    ASSERT_TRUE (VpumpWithHeartbeats (unit, [&] {
        auto* found = physicalDevices->VgetPhysicalDevice (unitID);
        return found != nullptr && found->VgetDeviceName() == "Hall unit";
    }));

    // The same unit twice with an unknown ID between: two processors in a row (no
    // template offer for two), the unknown one skipped without leaving a gap.
    juce::String errorText = "stale";
    ASSERT_TRUE (started.VnewProject ({ unitID, 0x99ull, unitID }, errorText));
    EXPECT_TRUE (errorText.isEmpty());
    auto* project = started.VgetProject();
    ASSERT_NE (project, nullptr);
    juce::Array<VMarwenDSPDevice*> made;
    for (int i = 0; i < project->VgetChildCount(); ++i)
        if (auto* dsp = dynamic_cast<VMarwenDSPDevice*> (project->VgetChild (i)))
            made.add (dsp);
    ASSERT_EQ (made.size(), 2);
    EXPECT_EQ (made[0]->VgetX(), 100);
    EXPECT_EQ (made[1]->VgetX(), 250);
    EXPECT_EQ (made[0]->VgetY(), 50);
    EXPECT_EQ (made[1]->VgetY(), 50);
    EXPECT_TRUE (made[0]->VgetName().startsWith ("Hall unit"));
    EXPECT_TRUE (dialogs.launcher.launches.empty());
    ASSERT_NE (started.VgetProjectPanel(), nullptr);

    // The new project's panel draws both processors at once, where they were placed.
    auto* editor = started.VgetProjectPanel()->VgetEditor();
    ASSERT_NE (editor, nullptr);
    for (auto* device : made)
    {
        VGUIComponent* shown = nullptr;
        for (int i = 0; i < editor->VgetChildCount() && shown == nullptr; ++i)
            if (auto* view = dynamic_cast<VGUIComponent*> (editor->VgetChild (i)); view != nullptr && view->VgetModelObject() == device)
                shown = view;
        ASSERT_NE (shown, nullptr) << "no view of " << device->VgetName();
        auto* drawn = dynamic_cast<juce::Component*> (shown);
        ASSERT_NE (drawn, nullptr);
        EXPECT_TRUE (drawn->isVisible());
        EXPECT_GT (drawn->getWidth(), 0);
        EXPECT_EQ (drawn->getPosition(), juce::Point<int> (device->VgetX(), device->VgetY()));
    }

    const auto file = VAppDataFolder::VgetDataFolder().getChildFile ("FromUnit.pjxml");
    prompts.service.VqueueFileAnswer (file);
    ASSERT_TRUE (started.VsaveProject());
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.contains ("MAPPED_DEVICE_ID=\"" + juce::String ((juce::int64) unitID) + "\"")) << text.substring (0, 2000);
}
