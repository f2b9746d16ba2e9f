// The whole application with Dante processing on (no SKIP_DANTE) against a real
// avahi-daemon: its own local Dante services start first, a Dante device published with
// avahi-publish (its routing protocol answered by a simulated device at the published
// address) comes up in the proxy manager and the Dante view, and goes with its records.
//
// Runs only inside scripts/test-avahi.sh (private network namespace, D-Bus and
// avahi-daemon of its own; PELORA_AVAHI_CONFIG set), which scripts/test.sh runs under a
// virtual display; skipped elsewhere.
#include "support/VSkipUnlessCI.h"
#include "app/VConsoleTestRig.h"
#include "dante/VDanteBase.h"
#include "dante/VDanteBrowseProcessor.h"
#include "dante/VDanteConmonProcessor.h"
#include "dante/library/dt_dnssd/dt_dns_avahi.h"
#include "dante/services/VLocalDanteServices.h"
#include "devices/dante/VDanteDeviceProxy.h"
#include "devices/dante/VDanteDeviceProxyManager.h"
#include "model/connectivity/VNamedComponent.h"
#include "project/VDanteConnectionDetailContainer.h"
#include "peers/VLoopbackPeers.h"
#include "peers/VSimulatedDanteDevice.h"
#include "support/VLogCapture.h"
#include "ui/dante/VDanteConnectionViewPanel.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <cstdlib>
#include <thread>

extern char** environ;

using namespace VConsoleTesting;

namespace
{
std::string cdaEnv (const char* name)
{
    const char* value = std::getenv (name);
    return value != nullptr ? value : "";
}

/** avahi-publish (or any program), ended with SIGTERM and reaped when it goes. */
struct CdaChild
{
    explicit CdaChild (std::vector<std::string> args)
    {
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back (a.data());
        argv.push_back (nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
    }
    ~CdaChild() { stop(); }
    void stop()
    {
        if (pid <= 0)
            return;
        ::kill (pid, SIGTERM);
        ::waitpid (pid, nullptr, 0);
        pid = -1;
    }
    pid_t pid = -1;
};

int cdaRun (std::vector<std::string> args)
{
    CdaChild child (std::move (args));
    int status = 0;
    if (child.pid <= 0)
        return -1;
    ::waitpid (child.pid, &status, 0);
    child.pid = -1;
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}

std::string cdaBe16 (uint16_t v) { return std::string { (char) (v >> 8), (char) v }; }

bool cdaPumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return condition();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }
    return true;
}
} // namespace

class ConsoleDanteAvahi : public ConsoleRig
{
protected:
    static constexpr const char* deviceName = "Pelora-Stage";
    static constexpr const char* deviceAddress = "10.77.0.2";

    void SetUp() override
    {
        const std::string skip = cdaEnv ("PELORA_AVAHI_SKIP");
        if (! skip.empty())
            VSKIP_UNLESS_CI (skip);
        if (cdaEnv ("PELORA_AVAHI_CONFIG").empty())
            VSKIP_UNLESS_CI ("runs inside scripts/test-avahi.sh, which sets up its own avahi-daemon");
        ConsoleRig::SetUp();
        ASSERT_EQ (cdaRun ({ "avahi-daemon", "-c" }), 0) << "the daemon runs";
        // The device's own address, on the far end of the namespace's veth pair.
        cdaRun ({ "ip", "addr", "add", std::string (deviceAddress) + "/24", "dev", "pelora-av1" });

        avahi = dt_dns_avahi_new();
        dt_dns_service_set (dt_dns_avahi_service (avahi));

        device = std::make_unique<VSimulatedDanteDevice> (deviceAddress, 0, deviceAddress);
        ASSERT_TRUE (device->VisOpen());
        device->VsetAnswer (0x1000, answer (cdaBe16 (0) + cdaBe16 (2) + cdaBe16 (2) + cdaBe16 (0) + cdaBe16 (4) + cdaBe16 (4)
                                            + cdaBe16 (4) + cdaBe16 (4) + cdaBe16 (0) + cdaBe16 (0) + cdaBe16 (2)
                                            + cdaBe16 (0) + cdaBe16 (0) + cdaBe16 (0)));
        device->VsetAnswer (0x1002, answer (std::string (deviceName) + std::string (1, '\0')));
        // Latency, performance and flow answers as a small device gives them.
        const auto pairs = [] (const std::vector<std::pair<uint16_t, uint16_t>>& list, const std::string& heap) {
            std::string body { (char) list.size(), (char) list.size() };
            for (const auto& p : list)
                body += cdaBe16 (p.first) + cdaBe16 (p.second);
            return body + heap;
        };
        device->VsetAnswer (0x1102, answer (pairs ({ { 0x8205, 3 }, { 0x0210, 3 } }, {})));
        device->VsetAnswer (0x1100, answer (pairs ({ { 0x8205, 20 }, { 0x0210, 16 } }, cdaBe16 (0x001E) + cdaBe16 (0x8480))));
        device->VsetAnswer (0x3300, answer (cdaBe16 (0) + cdaBe16 (0) + cdaBe16 (7) + cdaBe16 (9)));
        device->VsetAnswer (0x2200, answer (std::string (2, '\0')));
        device->VsetAnswer (0x3200, answer (std::string (2, '\0')));
        std::vector<VSimulatedDanteDevice::TxChannel> txs (2);
        std::vector<VSimulatedDanteDevice::RxChannel> rxs (2);
        for (uint16_t i = 0; i < 2; ++i)
        {
            txs[i].id = (uint16_t) (i + 1);
            txs[i].flags = 0x2;
            txs[i].name = "Out" + std::to_string (i + 1);
            rxs[i].id = (uint16_t) (i + 1);
            rxs[i].flags = 0x8;
            rxs[i].name = "In" + std::to_string (i + 1);
        }
        device->VsetTxChannels (txs);
        device->VsetRxChannels (rxs);
        serving = true;
        server = std::thread ([this] {
            while (serving)
                device->Vserve (20);
        });
    }

    void TearDown() override
    {
        if (IsSkipped())
            return;
        console.reset();
        publishers.clear();
        serving = false;
        if (server.joinable())
            server.join();
        device.reset();
        dt_dns_service_set (nullptr);
        dt_dns_avahi_delete (avahi);
        cdaRun ({ "ip", "addr", "del", std::string (deviceAddress) + "/24", "dev", "pelora-av1" });
        ConsoleRig::TearDown();
    }

    static VSimulatedDanteDevice::Answer answer (const std::string& body)
    {
        VSimulatedDanteDevice::Answer a;
        a.body = body;
        return a;
    }

    void publish()
    {
        const std::string host = "pelora-stage.local";
        publishers.push_back (std::make_unique<CdaChild> (std::vector<std::string> { "avahi-publish", "-a", "-R", host, deviceAddress }));
        publishers.push_back (std::make_unique<CdaChild> (std::vector<std::string> {
            "avahi-publish", "-s", "-H", host, deviceName, "_netaudio-arc._udp", std::to_string (device->VgetPort()),
            "arcp_vers=2.8.1", "arcp_min=2.0.0", "router_vers=4.3.2", "mf=_0000000000001234", "model=_00000000000000ab" }));
        publishers.push_back (std::make_unique<CdaChild> (std::vector<std::string> {
            "avahi-publish", "-s", "-H", host, deviceName, "_netaudio-cmc._udp", "8800",
            "cmcp_vers=1.4.0", "ID=001dc1fffe0a0b0c", "process=3", "server_vers=4.2.1" }));
    }

    /** The device objects of the Dante view, by name. */
    juce::StringArray listed() const
    {
        juce::StringArray names;
        if (auto* panel = console != nullptr ? console->VgetDanteViewPanel() : nullptr)
        {
            auto& container = panel->VgetDeviceContainer();
            for (int i = 0; i < container.VgetChildCount(); ++i)
                if (auto* named = dynamic_cast<VNamedComponent*> (container.VgetChild (i)))
                    names.add (named->VgetName());
        }
        return names;
    }

    std::vector<VPromptService::Prompt> alerts() const
    {
        std::vector<VPromptService::Prompt> chosen;
        for (const auto& p : prompts.service.prompts)
            if (p.kind == "alert")
                chosen.push_back (p);
        return chosen;
    }

    dt_dns_avahi* avahi = nullptr;
    std::unique_ptr<VSimulatedDanteDevice> device;
    std::atomic<bool> serving { false };
    std::thread server;
    std::vector<std::unique_ptr<CdaChild>> publishers;
};

TEST_F (ConsoleDanteAvahi, APublishedDeviceComesUpInTheDanteViewWithNoFatalQuestion)
{
    // Dante on, its local services on free loopback ports (the fixed ones may be taken
    // by another test run).
    withDante = true;
    auto& conmon = VDanteConmonProcessor::VgetInstance();
    conmon.VsetConmonServerPort ((uint16_t) VLoopbackPorts::VfindFreePort());
    conmon.VsetConmonManagerPort ((uint16_t) VLoopbackPorts::VfindFreePort());
    VLogCapture log (3);
    auto& started = startedConsole();
    ASSERT_TRUE (started.VisDanteStarted());
    ASSERT_EQ (VLocalDanteServices::VgetInstance().VgetMode(), VLocalDanteServices::Mode::own);
    started.VshowDanteView();

    // The manager offers the namespace's veth, which the view's interface choice lists.
    auto* panel = started.VgetDanteViewPanel();
    ASSERT_TRUE (cdaPumpUntil ([panel] {
        auto& choice = panel->VgetInterfaceChoice();
        for (int i = 0; i < choice.getNumItems(); ++i)
            if (choice.getItemText (i) == "pelora-av0")
                return true;
        return false;
    }, 10000)) << "the veth in the interface choice";

    publish();
    ASSERT_TRUE (cdaPumpUntil ([this] { return listed().contains (deviceName); }, 30000))
        << "listed in the Dante view\n" << log.text();
    auto* proxy = VDanteDeviceProxyManager::VgetInstance()->VgetDanteDeviceProxy (deviceName);
    ASSERT_NE (proxy, nullptr);
    EXPECT_EQ (proxy->VgetDanteDeviceMac (0), 0x001dc10a0b0cull) << "the MAC of the TXT id (key in upper case)";
    EXPECT_EQ (proxy->VgetDanteProductVersion(), "4.3.2") << "the routing version of the TXT record";
    ASSERT_TRUE (cdaPumpUntil ([proxy] { return proxy->VgetDanteNumberOfTransmitChannels() == 2
                                                && proxy->VgetDanteTransmitChannelNames().contains ("Out2"); }, 15000))
        << "the routing channels";
    EXPECT_EQ (proxy->VgetDanteNumberOfReceiveChannels(), 2);
    EXPECT_TRUE (alerts().empty()) << "no fatal-error question";

    // The records go, and so does the device; published again, it comes back.
    publishers.clear();
    ASSERT_TRUE (cdaPumpUntil ([this] { return ! listed().contains (deviceName); }, 30000)) << "gone from the Dante view";
    publish();
    ASSERT_TRUE (cdaPumpUntil ([this] { return listed().contains (deviceName); }, 30000)) << "listed again";

    // The daemon restarts: the processing loop's sweeps go on meanwhile, and the device
    // is listed again soon after the daemon is back.
    auto& loop = VDanteBrowseProcessor::VgetInstance();
    int lastCount = loop.VgetSweepCount();
    auto lastChange = juce::Time::getMillisecondCounter();
    juce::uint32 longestGap = 0;
    const auto sample = [&] {
        const auto now = juce::Time::getMillisecondCounter();
        if (loop.VgetSweepCount() != lastCount)
        {
            longestGap = std::max (longestGap, now - lastChange);
            lastCount = loop.VgetSweepCount();
            lastChange = now;
        }
    };
    ASSERT_EQ (cdaRun ({ "avahi-daemon", "-k" }), 0);
    ASSERT_TRUE (cdaPumpUntil ([&] { sample(); return cdaRun ({ "avahi-daemon", "-c" }) != 0; }, 10000));
    // Counted sweeps, not a wall-clock gap: how long one pass takes is the machine's
    // business, that the loop keeps passing while the daemon is away is the layer's.
    const int sweepsWhenDown = loop.VgetSweepCount();
    EXPECT_TRUE (cdaPumpUntil ([&] { sample(); return loop.VgetSweepCount() >= sweepsWhenDown + 2; }, 10000))
        << "the sweeps go on while the daemon is down";
    ASSERT_EQ (cdaRun ({ "avahi-daemon", "--no-drop-root", "--no-chroot", "-f", cdaEnv ("PELORA_AVAHI_CONFIG"), "-D" }), 0);
    ASSERT_TRUE (cdaPumpUntil ([&] { sample(); return cdaRun ({ "avahi-daemon", "-c" }) == 0; }, 10000));
    const int sweepsWhenBack = loop.VgetSweepCount();
    publishers.clear();
    publish();
    ASSERT_TRUE (cdaPumpUntil ([&] { sample(); return listed().contains (deviceName)
                                                     && VDanteDeviceProxyManager::VgetInstance()->VgetDanteDeviceProxy (deviceName) != nullptr; }, 30000));
    // Listed again by the layer itself, without a restart of the browse: a figure of
    // how long that took is printed, none is asserted.
    const int sweepsUntilListed = loop.VgetSweepCount() - sweepsWhenBack;
    cdaPumpUntil ([&] { sample(); return false; }, 1500);
    std::cout << "[ figures  ] longest gap between sweeps during the restart: " << longestGap
              << " ms; listed again " << sweepsUntilListed << " sweeps after the daemon was back" << std::endl;
    EXPECT_TRUE (alerts().empty());

    // Found again after the restart, the device goes as before it when its records go.
    publishers.clear();
    ASSERT_TRUE (cdaPumpUntil ([this] { return ! listed().contains (deviceName); }, 30000))
        << "gone from the Dante view after the restart\n" << log.text();
}
