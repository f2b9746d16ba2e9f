// Dante processing as the main component starts and stops it: SKIP_DANTE keeps it off,
// a fatal Dante error is asked once after start-up step 2, and shut-down stops what the
// run started. The local Dante services are loopback peers or closed loopback ports;
// the SAP browser listens on a free port and joins no group.
#include "app/VConsoleTestRig.h"
#include "peers/VLoopbackPeers.h"
#include "dante/VDanteBase.h"
#include "dante/VDanteBrowseProcessor.h"
#include "dante/VDanteConmonProcessor.h"
#include "dante/library/aud/aud_error.h"
#include "dante/library/cmm/cmm_client.h"
#include "dante/library/conmon/conmon_client.h"
#include "dante/library/db/db_browse.h"
#include "dante/services/VLocalDanteServices.h"
#include "devices/dante/VDanteConfigurationFace.h"
#include "peers/VSimulatedConMonManager.h"
#include "peers/VSimulatedConMonServer.h"
#include "support/VLogCapture.h"
#include "support/VWaitBound.h"
#include "texts/VTextTables.h"
#include "ui/dante/VDanteConnectionViewPanel.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace VConsoleTesting;

namespace
{
uint16_t consoleDanteClosedPort()
{
    // Found free outside the ephemeral range: no socket the system numbers itself
    // takes it meanwhile, which would answer in place of the refusal.
    return (uint16_t) VLoopbackPorts::VfindFreePort();
}

bool consoleDantePumpUntil (const std::function<bool()>& condition, int timeoutMs = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) VWaitBound::VboundMs (timeoutMs);
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return condition();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    return true;
}

/** A UDP port on 127.0.0.1 held by a socket that answers nothing. */
struct ConsoleDanteSilentPort
{
    ConsoleDanteSilentPort()
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        ::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address));
        socklen_t length = sizeof (address);
        ::getsockname (fd, reinterpret_cast<sockaddr*> (&address), &length);
        port = ntohs (address.sin_port);
    }
    ~ConsoleDanteSilentPort() { ::close (fd); }
    int fd = ::socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    uint16_t port = 0;
};

/** A program of this user that holds two loopback ports and answers every datagram
    at length, as the services' probe expects; it counts what it receives. */
struct ConsoleDanteImpostor
{
    ConsoleDanteImpostor()
    {
        for (auto& holder : holders)
        {
            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
            ::bind (holder.fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address));
            socklen_t length = sizeof (address);
            ::getsockname (holder.fd, reinterpret_cast<sockaddr*> (&address), &length);
            holder.port = ntohs (address.sin_port);
        }
        thread = std::thread ([this] {
            while (! stopping)
            {
                pollfd wait[2] = { { holders[0].fd, POLLIN, 0 }, { holders[1].fd, POLLIN, 0 } };
                if (::poll (wait, 2, 50) <= 0)
                    continue;
                for (int i = 0; i < 2; ++i)
                    if ((wait[i].revents & POLLIN) != 0)
                    {
                        uint8_t datagram[2048] = {};
                        sockaddr_in from {};
                        socklen_t length = sizeof (from);
                        if (::recvfrom (holders[i].fd, datagram, sizeof (datagram), 0, reinterpret_cast<sockaddr*> (&from), &length) <= 0)
                            continue;
                        ++received;
                        ::sendto (holders[i].fd, datagram, 400, 0, reinterpret_cast<const sockaddr*> (&from), length);
                    }
            }
        });
    }
    ~ConsoleDanteImpostor()
    {
        stopping = true;
        thread.join();
        for (auto& holder : holders)
            ::close (holder.fd);
    }
    struct Holder
    {
        int fd = ::socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        uint16_t port = 0;
    };
    Holder holders[2];
    std::atomic<int> received { 0 };
    std::atomic<bool> stopping { false };
    std::thread thread;
};

/** What the scripted prompt service saw of one prompt and of the start-up then. */
struct ConsoleDantePromptSeen
{
    bool step2Over = false;
};
} // namespace

class ConsoleDante : public ConsoleRig
{
protected:
    /** Dante on, its local services at these loopback ports. */
    void danteAt (uint16_t serverPort, uint16_t managerPort)
    {
        withDante = true;
        auto& conmon = VDanteConmonProcessor::VgetInstance();
        conmon.VsetConmonServerPort (serverPort);
        conmon.VsetConmonManagerPort (managerPort);
        VDanteBase::VEnvironmentFactory factory;
        factory.prepareBrowse = [] (db_browse* browse) { db_browse_set_sap_endpoint (browse, 0, nullptr); };
        VDanteBase::VgetInstance().VsetEnvironmentFactory (factory);
    }

    /** Records, when the next alert comes up, whether start-up step 2 was over. */
    void watchNextAlert (ConsoleDantePromptSeen& seen)
    {
        prompts.service.whileNextAlertIsShown = [this, &seen] {
            seen.step2Over = console != nullptr && console->VhasRunStep2() && ! console->VisStep2Running();
        };
    }

    std::vector<VPromptService::Prompt> alerts() const
    {
        std::vector<VPromptService::Prompt> chosen;
        for (const auto& p : prompts.service.prompts)
            if (p.kind == "alert")
                chosen.push_back (p);
        return chosen;
    }

    /** Lets posted messages and timers run for a while, expecting nothing. */
    static void settle (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }
};

TEST_F (ConsoleDante, WithSkipDanteStartAndShutDownLeaveDanteAlone)
{
    auto& started = startedConsole();
    ASSERT_TRUE (started.VhasRunStep2());
    EXPECT_FALSE (started.VisDanteStarted());
    EXPECT_EQ (VDanteBase::VfindInstance(), nullptr);
    EXPECT_FALSE (VDanteBrowseProcessor::VhasInstance()) << "no processing thread object";
    EXPECT_NE (VDanteConfigurationFace::VgetInstalled(), nullptr) << "the proxies' requests are taken all the same";

    console.reset();
    EXPECT_EQ (VDanteConfigurationFace::VgetInstalled(), nullptr);
    EXPECT_EQ (VDanteBase::VfindInstance(), nullptr);
    EXPECT_FALSE (VDanteBrowseProcessor::VhasInstance());
}

TEST_F (ConsoleDante, WithDanteOnTheLocalServicesStartFirstAndNoQuestionComes)
{
    danteAt (consoleDanteClosedPort(), consoleDanteClosedPort());
    auto& started = startedConsole();
    ASSERT_TRUE (started.VisDanteStarted());
    ASSERT_TRUE (VLocalDanteServices::VhasInstance());
    EXPECT_EQ (VLocalDanteServices::VgetInstance().VgetMode(), VLocalDanteServices::Mode::own);
    auto& conmon = VDanteConmonProcessor::VgetInstance();
    EXPECT_EQ (VLocalDanteServices::VgetInstance().VgetServer()->Vport(), conmon.VgetConmonServerPort());
    ASSERT_TRUE (consoleDantePumpUntil ([&conmon] {
        return conmon.VgetConmonClient() != nullptr && conmon_client_get_server_device_name (conmon.VgetConmonClient()) != nullptr;
    })) << "the ConMon client connected to the application's own server";
    ASSERT_TRUE (consoleDantePumpUntil ([&conmon] {
        return conmon.VgetConmonManagerClient() != nullptr && cmm_client_get_connection_state (conmon.VgetConmonManagerClient()) == 2;
    })) << "the manager answered the registration";
    settle (300);
    EXPECT_TRUE (alerts().empty()) << "no fatal-error question";
    EXPECT_TRUE (VDanteBrowseProcessor::VgetInstance().isThreadRunning());

    console.reset();
    EXPECT_FALSE (VLocalDanteServices::VhasInstance()) << "shut-down ends the services";
}

TEST_F (ConsoleDante, WhenTheLocalServicesCannotStartOneQuestionComesAfterStepTwoAndEitherAnswerRunsOn)
{
    // Both ports are held by a program that does not answer.
    for (const int answer : { 0, 1 })
    {
        SCOPED_TRACE (answer == 0 ? "Ok" : "Cancel");
        prompts.service.prompts.clear();
        ConsoleDanteSilentPort serverHolder, managerHolder;
        danteAt (serverHolder.port, managerHolder.port);
        ConsoleDantePromptSeen seen;
        watchNextAlert (seen);
        prompts.service.VqueueAlertAnswer (answer);

        VLogCapture log (3);
        auto& started = startedConsole();
        EXPECT_TRUE (started.VisDanteStarted());
        ASSERT_TRUE (consoleDantePumpUntil ([this] { return alerts().size() == 1; })) << log.text();
        settle (100);

        const auto shown = alerts();
        ASSERT_EQ (shown.size(), 1u);
        EXPECT_TRUE (seen.step2Over);
        EXPECT_EQ (shown[0].title, "Please Select");
        EXPECT_EQ (shown[0].buttons, (juce::StringArray { "Ok", "Cancel" }));
        const juce::String question = VUtility::VgetMessageText (112);
        EXPECT_TRUE (question.contains ("Wi-Fi") && question.contains ("not installed properly")) << question;
        EXPECT_TRUE (shown[0].text.startsWith (question)) << shown[0].text;
        EXPECT_TRUE (shown[0].text.endsWith ("\n\nDo you want to continue application?")) << shown[0].text;
        EXPECT_TRUE (shown[0].text.contains ("The local Dante services cannot start: UDP port")) << shown[0].text;
        EXPECT_TRUE (log.contains ("VDanteBase->VdanteConMonInitConnectionFailedHandler: Fatal Error :"));

        // The application runs on; shut-down stops what the run started.
        EXPECT_EQ (quitRequests, 0);
        EXPECT_TRUE (consoleDantePumpUntil ([] { return ! VDanteBrowseProcessor::VgetInstance().isThreadRunning(); }))
            << "the processing loop ended after the failure";
        console.reset();
        EXPECT_TRUE (log.contains ("VDanteBase->VstopDanteProcessing: Stopping Dante Network Protocol ..."));
        EXPECT_EQ (VDanteBase::VfindInstance(), nullptr);
        EXPECT_FALSE (VDanteBrowseProcessor::VhasInstance());
        EXPECT_EQ (alerts().size(), 1u);
    }
}

TEST_F (ConsoleDante, AProgramAnsweringOnTheServicesPortsIsNotSpokenToAndTheQuestionSaysWhy)
{
    // It answers like the services but is no instance of the application (no mark).
    ConsoleDanteImpostor impostor;
    danteAt (impostor.holders[0].port, impostor.holders[1].port);
    prompts.service.VqueueAlertAnswer (0);
    auto& started = startedConsole();
    EXPECT_TRUE (started.VisDanteStarted());
    ASSERT_TRUE (consoleDantePumpUntil ([this] { return alerts().size() == 1; }));

    const auto text = alerts()[0].text;
    EXPECT_TRUE (text.startsWith (VUtility::VgetMessageText (112))) << text;
    EXPECT_TRUE (text.endsWith (VUtility::VgetMessageText (113))) << text;
    EXPECT_TRUE (text.contains ("UDP ports " + juce::String (impostor.holders[0].port) + " and "
                                + juce::String (impostor.holders[1].port) + " of 127.0.0.1 are held by sockets of this user"))
        << text;
    EXPECT_TRUE (text.contains ("no instance of this application recorded an owner mark for them")) << text;
    // Only the two probes reached it: no ConMon client was made to speak to it.
    EXPECT_EQ (impostor.received.load(), 2);
    EXPECT_EQ (VDanteConmonProcessor::VgetInstance().VgetConmonClient(), nullptr);
    EXPECT_EQ (VDanteConmonProcessor::VgetInstance().VgetConmonManagerClient(), nullptr);
    EXPECT_EQ (quitRequests, 0) << "the answer changes nothing";
}

TEST_F (ConsoleDante, AReportArrivingWhileStepTwoRunsIsShownOnceItEnded)
{
    danteAt (consoleDanteClosedPort(), consoleDanteClosedPort());
    VDanteBase::VEnvironmentFactory failing;
    failing.createEnvironment = [] (dapi_env**) { return (aud_error) AUD_ERR_NOMEMORY; };
    VDanteBase::VgetInstance().VsetEnvironmentFactory (failing);
    ConsoleDantePromptSeen seen;
    watchNextAlert (seen);
    prompts.service.VqueueAlertAnswer (1);

    // The set-up failure is reported inside step 2; the message loop then runs once
    // before step 2 ends (as a dialog's loop would), so the report is looked at while
    // step 2 still runs.
    makeNotFirstRun();
    VSystemSettings::get().displayStartup = false;
    auto o = options();
    o.versionChecker = [this, pumped = false]() mutable -> VVersionChecker& {
        if (! pumped && console != nullptr && console->VisStep2Running())
        {
            pumped = true;
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        }
        return versionChecker;
    };
    console = std::make_unique<Console> (o);
    VSystemSettings::get().skipDante = false;
    tick();
    tick();
    ASSERT_TRUE (console->VhasRunStep2());
    EXPECT_TRUE (alerts().empty()) << "not shown inside step 2";

    ASSERT_TRUE (consoleDantePumpUntil ([this] { return alerts().size() == 1; }));
    settle (100);
    ASSERT_EQ (alerts().size(), 1u);
    EXPECT_TRUE (seen.step2Over);
    EXPECT_EQ (alerts()[0].text, VUtility::VgetMessageText (112)
                                     + "Error setting up Dante Environment! Do you want to exit application?"
                                     + VUtility::VgetMessageText (113));
    EXPECT_EQ (quitRequests, 0);
}

TEST_F (ConsoleDante, AReportForAConsoleThatIsGoneShowsNothing)
{
    auto& started = startedConsole();
    started.VdanteSystemErrorHandler (2, "late");
    console.reset();
    settle (100);
    EXPECT_TRUE (alerts().empty());

    // A warning of another kind is a warning box with message 114.
    auto& again = startedConsole();
    prompts.service.VqueueAlertAnswer (0);
    again.VdanteSystemErrorHandler (2, "Clock drift");
    ASSERT_TRUE (consoleDantePumpUntil ([this] { return alerts().size() == 1; }));
    EXPECT_EQ (alerts()[0].title, "Warning Detected.");
    EXPECT_EQ (alerts()[0].text, VUtility::VgetMessageText (114) + "Clock drift");
}

TEST_F (ConsoleDante, ShutDownStopsARunningLoopEvenWhenSkipDanteWasSwitchedOnSince)
{
    VSimulatedConMonServer server;
    VSimulatedConMonManager manager;
    // They stand for another instance's services: it holds their owner mark.
    VLocalDanteServices::OwnerMark mark;
    ASSERT_TRUE (mark.Vhold ({}, server.Vport(), manager.Vport()));
    danteAt (server.Vport(), manager.Vport());
    auto& started = startedConsole();
    ASSERT_TRUE (started.VisDanteStarted());
    ASSERT_TRUE (VDanteBrowseProcessor::VgetInstance().isThreadRunning());
    ASSERT_TRUE (server.VwaitForReceived (1)) << "the ConMon client connects";

    // The preferences switch Dante off at run time; the running loop still ends.
    VSystemSettings::get().skipDante = true;
    VLogCapture log (3);
    console.reset();
    EXPECT_TRUE (log.contains ("VDanteBase->VstopDanteProcessing: Stopping Dante Network Protocol ..."));
    EXPECT_EQ (VDanteBase::VfindInstance(), nullptr);
    EXPECT_FALSE (VDanteBrowseProcessor::VhasInstance());
    EXPECT_TRUE (alerts().empty());
}

TEST_F (ConsoleDante, TheDanteViewShowsItsPanelAndTheInterfaceListReachesIt)
{
    VSimulatedConMonServer server;
    VSimulatedConMonManager manager;
    // They stand for another instance's services: it holds their owner mark.
    VLocalDanteServices::OwnerMark mark;
    ASSERT_TRUE (mark.Vhold ({}, server.Vport(), manager.Vport()));
    danteAt (server.Vport(), manager.Vport());
    auto& started = startedConsole();
    ASSERT_TRUE (started.VisDanteStarted());
    auto* panel = started.VgetDanteViewPanel();
    ASSERT_NE (panel, nullptr);

    started.VshowDanteView();
    EXPECT_TRUE (panel->isVisible());
    EXPECT_EQ (panel->getBounds(), started.VgetNetworkViewPanel()->getBounds());
    started.VshowNetworkView();
    EXPECT_FALSE (panel->isVisible());

    // The options event of the PC's interface service arrives on the Dante thread.
    const std::vector<VSimulatedConMonManager::Interface> offered { VSimulatedConMonManager::Vinterface ("eth0", 1),
                                                                    VSimulatedConMonManager::Vinterface ("eth1", 2) };
    // Under load the first event can arrive before the client has taken in the
    // service's answer to its registration, and a datagram may be dropped: offer
    // the list again every half second until it shows.
    ASSERT_TRUE (consoleDantePumpUntil ([&] { return manager.VsendOptions (offered); }));
    auto nextOffer = juce::Time::getMillisecondCounter() + 500;
    ASSERT_TRUE (consoleDantePumpUntil (
        [&]
        {
            if (panel->VgetInterfaceChoice().getNumItems() == 2)
                return true;
            if (juce::Time::getMillisecondCounter() >= nextOffer)
            {
                manager.VsendOptions (offered);
                nextOffer = juce::Time::getMillisecondCounter() + 500;
            }
            return false;
        },
        15000));
    EXPECT_EQ (panel->VgetInterfaceChoice().getItemText (1), "eth1");

    // Shut-down stops Dante before the panel goes; a late event reaches nothing.
    console.reset();
    manager.VsendOptions (offered);
    settle (50);
    EXPECT_TRUE (alerts().empty());
}
