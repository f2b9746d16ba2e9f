// A site whose "Devices.xml" lists more first-line units without marks than a start
// brings back, and a project bound to two of those left out: whichever road opens the
// project (the start-up choice, or File > Open once the application runs), the
// project finds both units mapped and the network view shows them; the quit keeps
// every entry of the list.
#include "app/VConsoleTestRig.h"
#include "app/VRememberedUnitsSupport.h"
#include "app/VSimulatedUnitSupport.h"
#include "app/panels/VNetworkViewDisplay.h"
#include "app/panels/VNetworkViewPanel.h"
#include "core/VAddressUtil.h"
#include "devices/marwen/VMarwenDeviceProxyManager.h"
#include "texts/VTextTables.h"

using namespace VConsoleTesting;

TEST_F (ConsoleRig, AProjectBoundToUnitsLeftOutAtStartFindsThemMappedOnEitherRoad)
{
    constexpr int listed = 300;
    const std::vector<uint64_t> bound { firstListedUnitID + 280, firstListedUnitID + 290 };
    makeNotFirstRun();
    VwriteUnitList (listed);
    const auto projectFile = VAppDataFolder::VgetDataFolder().getChildFile ("Site.pjxml");
    VwriteProjectBoundTo (startedConsole(), prompts.service, projectFile, bound);
    if (HasFatalFailure())
        return;
    console.reset();

    for (const bool throughStartUpChoice : { true, false })
    {
        SCOPED_TRACE (throughStartUpChoice ? "the start-up choice" : "File > Open");
        VTestEnvironment::VresetProcessState();
        makeNotFirstRun();
        VwriteUnitList (listed);
        prompts.service.VqueueFileAnswer (projectFile);
        if (throughStartUpChoice)
        {
            dialogs.launcher.launches.clear();
            makeConsole();
            tick();
            ASSERT_EQ (dialogs.launcher.launches.size(), 1u);
            dialogs.launcher.VcloseDialog (2);
            tick();
        }
        else
        {
            startedConsole();
            for (const auto id : bound)
                ASSERT_EQ (VPhysicalDeviceManager::VgetInstance()->VgetPhysicalDevice (id), nullptr);
            EXPECT_TRUE (console->perform (juce::ApplicationCommandTarget::InvocationInfo (0x2001)));
        }

        auto* project = console->VgetProject();
        ASSERT_NE (project, nullptr);
        EXPECT_EQ (VboundUnitsOf (*project), bound);
        auto* display = console->VgetNetworkViewPanel()->VgetNetworkViewDisplay();
        EXPECT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] {
            return display->VfindTile (bound[0]) != nullptr && display->VfindTile (bound[1]) != nullptr;
        }, 5000));

        ASSERT_TRUE (console->VcloseProject());
        console.reset();
        EXPECT_EQ (VcountListedUnits(), listed);
    }
}

// A start with a thousand remembered units: every unit is listed, and offered for
// mapping, at once; the network view shows the first step of tiles in the first turn
// and the rest over the next ones, in the list's order.
TEST_F (ConsoleRig, ThousandsOfRememberedUnitsShowTheirTilesInSteps)
{
    constexpr int listed = 1000;
    makeNotFirstRun();
    VwriteUnitList (listed, "CONFIRMED=\"TRUE\"");
    startedConsole();
    auto* display = console->VgetNetworkViewPanel()->VgetNetworkViewDisplay();
    ASSERT_NE (display, nullptr);
    auto* devices = VPhysicalDeviceManager::VgetInstance();
    for (int n = 1; n <= listed; ++n)
        ASSERT_NE (devices->VgetPhysicalDevice (firstListedUnitID + (uint64_t) n), nullptr) << n;

    // The units' announcement is queued already: this runs after it.
    int shownAtFirst = -1, waitingAtFirst = -1;
    juce::MessageManager::callAsync ([&]
    {
        shownAtFirst = display->VgetTileCount();
        waitingAtFirst = display->VgetWaitingTileCount();
    });
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return display->VgetTileCount() == listed; }, 60000));
    EXPECT_EQ (shownAtFirst, VNetworkViewDisplay::tilesPerStep);
    EXPECT_EQ (waitingAtFirst, listed - VNetworkViewDisplay::tilesPerStep);
    EXPECT_EQ (display->VgetWaitingTileCount(), 0);
    for (int n = 0; n < listed; ++n)
        ASSERT_EQ (display->VgetTile (n)->VgetDeviceID(), firstListedUnitID + (uint64_t) n + 1) << n;
}

// A "Devices.xml" that cannot be read (here: cut short inside an entry) is set aside under a dated
// name at the start, and the user is told once where; the start goes on with an empty
// list, and the first device heard makes a new one beside it.
TEST_F (ConsoleRig, AListThatCannotBeReadIsSetAsideAndTheUserIsToldWhere)
{
    makeNotFirstRun();
    VwriteUnitList (20);
    if (HasFatalFailure())
        return;
    const auto list = VAppDataFolder::VgetDataFolder().getChildFile ("Devices.xml");
    const auto bytes = list.loadFileAsString().upToLastOccurrenceOf ("<DEVICE_MARWEN", false, false) + "<DEVICE_MARWEN ID=\"9";
    ASSERT_TRUE (VTestFiles::VwriteText (list, bytes, "\n"));

    prompts.service.VqueueAlertAnswer (0);
    startedConsole();
    const auto aside = list.getParentDirectory().findChildFiles (juce::File::findFiles, false, "Devices-unreadable-*.xml");
    ASSERT_EQ (aside.size(), 1);
    EXPECT_EQ (aside[0].loadFileAsString(), bytes);
    ASSERT_EQ (prompts.service.prompts.size(), 1u);
    EXPECT_EQ (prompts.service.prompts[0].text, VUtility::VgetMessageText (499) + "\n" + aside[0].getFullPathName());
    EXPECT_EQ (VPhysicalDeviceManager::VgetInstance()->VgetDeviceCount(), 0);
    console.reset();
    EXPECT_EQ (aside[0].loadFileAsString(), bytes);
}

// A project maps a remembered unit that is offline. Beside it: another remembered unit
// offline, a remembered unit that answers, and a newcomer that answered first and then
// gave its place in the answered total (of one) to that remembered unit, ranked before
// it, and is heard only from its heartbeats since. "Remove All Offline Devices",
// answered "Yes", leaves the mapped unit its tile, its mapping and its entry and says
// so in a box that counts it; the other offline unit goes, and the newcomer keeps its
// entry. The mapped tile's own removal asks first, naming the project's device, and
// unmaps it only on "Yes".
TEST_F (ConsoleRig, RemoveAllOfflineDevicesKeepsWhatTheOpenProjectMaps)
{
    const auto mappedID = firstListedUnitID + 1, offlineID = firstListedUnitID + 2, answeringID = firstListedUnitID + 3;
    constexpr uint64_t setAsideID = firstListedUnitID + 0xA0;
    makeNotFirstRun();
    VwriteUnitList (3, "CONTROL_PORT=\"19150\" UPDATE_PORT=\"19151\" CONFIRMED=\"TRUE\"");
    if (HasFatalFailure())
        return;
    auto& started = startedConsole();
    auto* display = started.VgetNetworkViewDisplay();
    ASSERT_NE (display, nullptr);
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return display->VgetTileCount() == 3; }, 5000));
    ASSERT_TRUE (started.VnewEmptyProject());
    auto* dsp = VaddEmptyProcessor (*started.VgetProject());
    ASSERT_NE (dsp, nullptr);
    ASSERT_TRUE (dsp->VattachPhysicalDevice (mappedID));

    auto* proxies = VMarwenDeviceProxyManager::VfindInstance();
    ASSERT_NE (proxies, nullptr);
    proxies->VgetAdmission().VsetAnsweredTotal (1);
    const auto answers = [] (uint64_t id, const juce::String& name, int host)
    {
        return VanswerFirstLineUnit (id, name, "127.0.0." + juce::String (host));
    };
    ASSERT_TRUE (answers (setAsideID, "Stage", 3));
    ASSERT_TRUE (answers (answeringID, "Unit 3", 4));
    ASSERT_EQ (proxies->VfindDeviceProxy (setAsideID), nullptr) << "the newcomer gave its place";
    VAnnouncement heartbeat;
    heartbeat.deviceID = setAsideID;
    heartbeat.sender = VUtility::VgetIPAddressValue ("127.0.0.3");
    heartbeat.carried.model = "MDSP-816";
    heartbeat.carried.ipAddress = "127.0.0.3";
    heartbeat.carried.subnetMask = "255.0.0.0";
    proxies->VcheckDeviceHeartBeat (heartbeat);
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return display->VfindTile (setAsideID) != nullptr; }, 5000));

    prompts.service.VqueueAlertAnswer (0); // Yes
    prompts.service.VqueueAlertAnswer (0); // the box's Ok
    display->VremoveAllOfflineDevices();
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return ! display->VisRemovingOfflineDevices(); }, 10000));
    const auto texts = prompts.service.VtakeAlertTexts();
    ASSERT_EQ (texts.size(), 2) << texts.joinIntoString ("\n");
    EXPECT_EQ (texts[0], VUtility::VgetMessageText (115));
    EXPECT_EQ (texts[1], VUtility::VgetMessageText (500).replace ("<count>", "1"));
    EXPECT_NE (display->VfindTile (mappedID), nullptr);
    EXPECT_EQ (display->VfindTile (offlineID), nullptr);
    EXPECT_EQ (display->VfindTile (setAsideID), nullptr);
    EXPECT_TRUE (dsp->VisBoundToPhysicalDevice());
    EXPECT_EQ (dsp->VgetMappedDeviceID(), mappedID);

    auto* devices = VPhysicalDeviceManager::VgetInstance();
    devices->VflushDeviceList();
    const auto list = devices->VgetDeviceListFile().loadFileAsString();
    const auto entry = [&] (uint64_t id) { return "<DEVICE_MARWEN ID=\"" + juce::String ((juce::int64) id) + "\""; };
    EXPECT_TRUE (list.contains (entry (mappedID))) << list;
    EXPECT_FALSE (list.contains (entry (offlineID))) << list;
    const auto kept = list.fromFirstOccurrenceOf (entry (setAsideID), true, false).upToFirstOccurrenceOf ("\n", false, false);
    EXPECT_TRUE (kept.contains ("NAME=\"Stage\"") && kept.contains ("CONFIRMED=\"TRUE\"")) << list;

    const auto projectFile = VAppDataFolder::VgetDataFolder().getChildFile ("Mapped.pjxml");
    prompts.service.VqueueFileAnswer (projectFile);
    ASSERT_TRUE (started.VsaveProjectAs());
    EXPECT_TRUE (projectFile.loadFileAsString().contains ("MAPPED_DEVICE_ID=\"" + juce::String ((juce::int64) mappedID) + "\""));
    prompts.service.VtakeAlertTexts();

    // The mapped tile alone: asked first; "Cancel" keeps it, "Yes" unmaps and removes it.
    const auto question = VUtility::VgetMessageText (501).replace ("<device>", dsp->VgetName());
    prompts.service.VqueueAlertAnswer (1);
    display->VremoveDeviceRequest (display->VfindTile (mappedID));
    EXPECT_EQ (prompts.service.VtakeAlertTexts(), juce::StringArray { question });
    ASSERT_NE (display->VfindTile (mappedID), nullptr);
    EXPECT_EQ (dsp->VgetMappedDeviceID(), mappedID);
    prompts.service.VqueueAlertAnswer (0);
    display->VremoveDeviceRequest (display->VfindTile (mappedID));
    EXPECT_EQ (prompts.service.VtakeAlertTexts(), juce::StringArray { question });
    EXPECT_EQ (display->VfindTile (mappedID), nullptr);
    EXPECT_EQ (dsp->VgetMappedDeviceID(), 0u);
    EXPECT_FALSE (dsp->VisBoundToPhysicalDevice());
}
