#pragma once

// A Console whose timer, quit request, adapters, version checker and both device
// services are replaced: the services bind free ports and send only to loopback.
// Dante stays off (SKIP_DANTE) unless a test sets `withDante` before making the
// Console; such a test points the Dante layer at loopback peers itself.
#include "app/Console.h"
#include "core/VAppDataFolder.h"
#include "core/VSystemSettings.h"
#include "devices/thirdparty/V3rdPartyService.h"
#include "devices/boreline/VBorelineFamily.h"
#include "devices/thirdparty/VGenericDSPService.h"
#include "devices/ip232/VIP232Family.h"
#include "devices/marwen/VMarwenFamily.h"
#include "net/VNetTestSupport.h"
#include "net/VNetworkTimerManager.h"
#include "peers/VFakeHttpServer.h"
#include "support/VScriptedDialogLauncher.h"
#include "support/VScriptedPromptService.h"
#include "support/VTestEnvironment.h"
#include "ui/dialogs/VDialogRegistry.h"
#include "updates/VVersionChecker.h"

#include <gtest/gtest.h>
#include <vector>

namespace VConsoleTesting
{
inline VBorelineService::Options loopbackBorelineOptions (int destinationPort)
{
    VBorelineService::Options options;
    options.announcePort = 0;
    options.valuePort = 0;
    options.auxiliaryPort = 0;
    options.broadcastOverride = "127.0.0.1";
    options.destinationPort = destinationPort;
    options.useInterfaces = false;
    return options;
}

inline VMarwenService::Options loopbackMarwenOptions (int serverPort, int destinationPort)
{
    VMarwenService::Options options;
    options.udpServerPort = serverPort;
    options.udpDestinationPort = destinationPort;
    options.deviceControlPort = destinationPort;
    options.broadcastOverride = "127.0.0.1";
    return options;
}

/** The serial-over-IP service on a free port, sending only to a loopback socket. */
inline VIP232Service::Options loopbackIP232Options (int destinationPort)
{
    VIP232Service::Options options;
    options.serverPort = 0;
    options.clientLocalPort = 0;
    options.destinationPort = destinationPort;
    options.destination = "127.0.0.1";
    return options;
}

inline juce::Array<juce::MACAddress> oneAdapter()
{
    const juce::uint8 bytes[6] = { 0x00, 0x11, 0x22, 0x33, 0x44, 0x55 };
    return { juce::MACAddress (bytes) };
}

/** A UDP socket on a free loopback port that only receives: where the services'
    broadcasts go in tests. */
struct LoopbackSink
{
    LoopbackSink() { socket.bindToPort (0, "127.0.0.1"); }
    int port() const { return socket.getBoundPort(); }
    juce::DatagramSocket socket { false };
};

class ConsoleRig : public VTempDataFolder
{
protected:
    void TearDown() override
    {
        console.reset();
        VdeleteAllDialogs();
        VNetworkTimerManager::VresetForTests();
        VTempDataFolder::TearDown();
    }

    /** A data folder that exists already: no first-run questions. */
    void makeNotFirstRun() { VAppDataFolder::VgetDataFolder().createDirectory(); }

    Console::Options options()
    {
        return Console::Options()
            .withStartTimer ([this] (int ms) { timerDelays.push_back (ms); })
            .withRequestQuit ([this] { ++quitRequests; })
            .withAdapterAddresses ([this] { return adapters; })
            .withVersionChecker (&versionChecker)
            .withFamily (&secondLine)
            .withFamily (&firstLine)
            .withFamily (&serialBridge)
            .withThirdPartyService (&thirdPartyService)
            .withGenericService (&genericService)
            .withOpenUrl ([this] (const juce::String& url) { openedUrls.add (url); return true; })
            .withLuaDriverLoader (juce::String (updateServer.VbaseUrl()), loaderClock);
    }

    Console& makeConsole()
    {
        console = std::make_unique<Console> (options());
        // After the settings were read, before step 2 looks at the flag.
        VSystemSettings::get().skipDante = ! withDante;
        return *console;
    }

    /** Through step 2 without the start-up dialog, sized like the main window. */
    Console& startedConsole()
    {
        makeNotFirstRun();
        VSystemSettings::get().displayStartup = false;
        makeConsole();
        tick();
        tick();
        return *console;
    }

    void tick() { console->timerCallback(); }

    VScriptedDialogLauncher::Guard dialogs;
    VScriptedPromptService::Guard prompts;
    VFakeHttpServer updateServer;
    VVersionChecker versionChecker { juce::String (updateServer.VbaseUrl()), 2000 };
    // The driver loader's pause between jobs passes at once.
    std::shared_ptr<VManualClock> loaderClock = std::make_shared<VManualClock>();
    LoopbackSink sink;
    VBorelineService borelineService { loopbackBorelineOptions (sink.port()) };
    VMarwenService marwenService { loopbackMarwenOptions (0, sink.port()) };
    VIP232Service ip232Service { loopbackIP232Options (sink.port()) };
    // The families run on the rig's services in place of the application's.
    VBorelineFamily secondLine { &borelineService };
    VMarwenFamily firstLine { &marwenService };
    VIP232Family serialBridge { &ip232Service };
    V3rdPartyService thirdPartyService;
    VGenericDSPService genericService;
    std::unique_ptr<Console> console;
    std::vector<int> timerDelays;
    int quitRequests = 0;
    juce::StringArray openedUrls;
    juce::Array<juce::MACAddress> adapters = oneAdapter();
    bool withDante = false;
};
} // namespace VConsoleTesting
