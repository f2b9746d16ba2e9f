// A quit signal (SIGTERM at a session's end, SIGHUP, SIGINT) to a running Console: the
// device list's change still waiting for its write gap and the settings reach their
// files before the quit request goes the ordinary way.
#include "app/VConsoleTestRig.h"
#include "app/VQuitSignals.h"
#include "app/VSimulatedUnitSupport.h"
#include "devices/physical/VPhysicalDeviceManager.h"

#include <csignal>
#include <unistd.h>

using namespace VConsoleTesting;

namespace
{
/** Removes the handlers whatever the test's end, so no later test inherits them. */
struct QuitSignalsInstalled
{
    ~QuitSignalsInstalled() { VQuitSignals::Vuninstall(); }
};
} // namespace

TEST_F (ConsoleRig, ASignalAfterASecondAnnouncementWritesBothDevicesBeforeTheQuitRequest)
{
    makeNotFirstRun();
    auto& started = startedConsole();
    auto* devices = VPhysicalDeviceManager::VfindInstance();
    ASSERT_NE (devices, nullptr);
    // The write gap does not pass by itself: only the signal can write the second change.
    devices->VsetClock (std::make_shared<VManualClock>());
    const auto deviceList = devices->VgetDeviceListFile();
    const auto listHolds = [&] (const char* mac) { return deviceList.loadFileAsString().containsIgnoreCase (mac); };

    std::vector<int> signalsSeen;
    int listedAtQuit = -1;
    struct sigaction before {};
    ASSERT_EQ (::sigaction (SIGTERM, nullptr, &before), 0);
    const QuitSignalsInstalled uninstall;
    ASSERT_TRUE (VQuitSignals::Vinstall ([&] (int signalNumber)
    {
        signalsSeen.push_back (signalNumber);
        started.VquitSignalReceived();
        listedAtQuit = (listHolds ("00-00-00-0a-0b-01") ? 1 : 0) + (listHolds ("00-00-00-0a-0b-02") ? 1 : 0);
    }));

    VannounceFirstLineUnit (0x0A0B01, "Hall");
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return listHolds ("00-00-00-0a-0b-01"); }, 10000));
    const int writesBefore = devices->VgetDeviceListWriteCount();
    VannounceFirstLineUnit (0x0A0B02, "Foyer");
    ASSERT_EQ (devices->VgetDeviceCount(), 2);
    EXPECT_FALSE (listHolds ("00-00-00-0a-0b-02")) << "the second change waits for the gap";

    ASSERT_EQ (::kill (::getpid(), SIGTERM), 0);
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return quitRequests > 0; }, 10000));
    EXPECT_EQ (signalsSeen, std::vector<int> ({ SIGTERM }));
    EXPECT_EQ (quitRequests, 1);
    EXPECT_EQ (listedAtQuit, 2) << deviceList.loadFileAsString();
    EXPECT_EQ (devices->VgetDeviceListWriteCount(), writesBefore + 1);
    EXPECT_TRUE (VAppDataFolder::VgetDataFolder().getChildFile ("Settings.xml").existsAsFile());

    // SIGHUP and SIGINT take the same road; put back, the earlier handlers are there again.
    ASSERT_EQ (::kill (::getpid(), SIGHUP), 0);
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return quitRequests == 2; }, 10000));
    ASSERT_EQ (::kill (::getpid(), SIGINT), 0);
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return quitRequests == 3; }, 10000));
    EXPECT_EQ (signalsSeen, std::vector<int> ({ SIGTERM, SIGHUP, SIGINT }));
    VQuitSignals::Vuninstall();
    struct sigaction now {};
    ASSERT_EQ (::sigaction (SIGTERM, nullptr, &now), 0);
    EXPECT_EQ (now.sa_handler, before.sa_handler);
    EXPECT_FALSE (VQuitSignals::VisInstalled());
}
