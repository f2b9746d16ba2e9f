#pragma once

// What the bench hands a Console as it starts: the device services on loopback and
// free ports, a version checker that asks a local server, and Dante's local services
// on free loopback ports. The start-up cases start the Console in this process with
// scripted prompts and dialogs; the application cases start the whole application
// over the same services in a child process.
#include "app/VConsoleTestRig.h"
#include "dante/VDanteBase.h"
#include "dante/VDanteConmonProcessor.h"
#include "dante/library/db/db_browse.h"

/** The Console's services, as the tests start them; no start-up dialog, not the first
    run. With Dante on (`dante`), Dante processing starts as on a PC: with the
    application's own local Dante services, on free loopback ports. The SAP browser
    listens on a free port and joins no group, as in the tests. `controlPort` is the
    port the first-line devices answer on, whose keep-alive replies the service reads
    (0: the broadcast sink's, which nothing answers on). `secondLine` points the second
    line's broadcasts and requests at a unit of the bench (empty: the sink). */
struct VBenchConsoleServices
{
    /** Where the second line's broadcasts and TCP requests go. */
    struct SecondLine
    {
        juce::String address;   ///< empty: the sink, on 127.0.0.1
        int port = 0;
        int devicePort = 0;     ///< 0: the service's default
    };

    explicit VBenchConsoleServices (bool dante, int controlPort = 0)
        : VBenchConsoleServices (dante, controlPort, SecondLine())
    {
    }

    VBenchConsoleServices (bool dante, int controlPort, const SecondLine& secondLineTarget)
        : borelineService (borelineOptions (sink.port(), secondLineTarget))
        , marwenService (marwenOptions (sink.port(), controlPort))
    {
        VAppDataFolder::VgetDataFolder().createDirectory();
        VSystemSettings::get().displayStartup = false;
        VSystemSettings::get().skipDante = ! dante;
        // The Console reads the settings file as it starts, and the one before wrote its
        // own there as it ended: the file says what this start is to do.
        VSystemSettings::get().VsaveSettings();
        auto& conmon = VDanteConmonProcessor::VgetInstance();
        serverPort = freePort();
        managerPort = freePort();
        conmon.VsetConmonServerPort (serverPort);
        conmon.VsetConmonManagerPort (managerPort);
        VDanteBase::VEnvironmentFactory factory;
        factory.prepareBrowse = [] (db_browse* browse) { db_browse_set_sap_endpoint (browse, 0, nullptr); };
        VDanteBase::VgetInstance().VsetEnvironmentFactory (factory);
    }

    /** A loopback UDP port nobody listens on. */
    static uint16_t freePort()
    {
        juce::DatagramSocket socket;
        socket.bindToPort (0, "127.0.0.1");
        return (uint16_t) socket.getBoundPort();
    }

    static VBorelineService::Options borelineOptions (int sinkPort, const SecondLine& target)
    {
        auto options = VConsoleTesting::loopbackBorelineOptions (sinkPort);
        if (target.address.isNotEmpty() && target.port > 0)
        {
            options.broadcastOverride = target.address;
            options.destinationPort = target.port;
        }
        if (target.devicePort > 0)
            options.devicePort = target.devicePort;
        return options;
    }

    static VMarwenService::Options marwenOptions (int sinkPort, int controlPort)
    {
        auto options = VConsoleTesting::loopbackMarwenOptions (0, sinkPort);
        if (controlPort != 0)
            options.deviceControlPort = controlPort;
        return options;
    }

    /** Each start-up step at once, no quit request: the start-up cases drive the steps. */
    Console::Options options()
    {
        return Console::Options()
            .withStartTimer ([] (int) {})
            .withRequestQuit ([] {})
            .withAdapterAddresses ([] { return VConsoleTesting::oneAdapter(); })
            .withVersionChecker (&versionChecker)
            .withFamily (&secondLine)
            .withFamily (&firstLine)
            .withOpenUrl ([] (const juce::String&) { return true; });
    }

    VFakeHttpServer updateServer;
    VVersionChecker versionChecker { juce::String (updateServer.VbaseUrl()), 2000 };
    VConsoleTesting::LoopbackSink sink;
    VBorelineService borelineService;
    VMarwenService marwenService;
    VBorelineFamily secondLine { &borelineService };
    VMarwenFamily firstLine { &marwenService };
    uint16_t serverPort = 0, managerPort = 0;
};

/** The services with scripted prompts and dialogs, for a Console started in this
    process. */
struct VBenchConsoleParts
{
    explicit VBenchConsoleParts (bool dante) : services (dante) {}

    /** The alerts shown so far. */
    int alerts() const
    {
        int count = 0;
        for (const auto& p : prompts.service.prompts)
            count += p.kind == "alert" ? 1 : 0;
        return count;
    }

    Console::Options options() { return services.options(); }

    VScriptedDialogLauncher::Guard dialogs;
    VScriptedPromptService::Guard prompts;
    VBenchConsoleServices services;
};
