// A site whose "Devices.xml" lists more first-line units without marks than a start
// brings back, and a project bound to two of those left out: whichever road opens the
// project (the start-up choice, or File > Open once the application runs), the
// project finds both units mapped and the network view shows them; the quit keeps
// every entry of the list.
#include "app/VConsoleTestRig.h"
#include "app/VRememberedUnitsSupport.h"
#include "app/panels/VNetworkViewDisplay.h"
#include "app/panels/VNetworkViewPanel.h"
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
