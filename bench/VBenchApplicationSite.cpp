// The first-line DSP units of a site going online, in a child process of their own: the
// tests' simulated unit, one on each address, all on one control port, each keeping the
// design a load sends and answering the closing value read as a unit in step does.
#include "bench/VBenchApplication.h"

#include "peers/VSimulatedMarwenDevice.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/prctl.h>
#include <thread>
#include <vector>

namespace
{
std::atomic<bool> siteStopRequested { false };

extern "C" void siteStopHandler (int)
{
    siteStopRequested.store (true);
}

std::string siteMacText (uint64_t id)
{
    char text[24];
    std::snprintf (text, sizeof (text), "%02X-%02X-%02X-%02X-%02X-%02X", (unsigned) (id >> 40) & 0xFF, (unsigned) (id >> 32) & 0xFF,
                   (unsigned) (id >> 24) & 0xFF, (unsigned) (id >> 16) & 0xFF, (unsigned) (id >> 8) & 0xFF, (unsigned) id & 0xFF);
    return text;
}
} // namespace

int VBenchApplication::VrunSiteUnits (int units, int servicePort, int controlPort, int lifetimeSeconds)
{
    prctl (PR_SET_PDEATHSIG, SIGTERM);
    struct sigaction action {};
    action.sa_handler = siteStopHandler;
    sigemptyset (&action.sa_mask);
    ::sigaction (SIGTERM, &action, nullptr);
    if (units < 1 || units > mostSiteUnits || servicePort <= 0 || controlPort <= 0 || lifetimeSeconds <= 0)
    {
        std::printf ("site units: bad arguments\n");
        return 2;
    }
    const int lifetimeMs = lifetimeSeconds * 1000;
    std::vector<std::unique_ptr<VSimulatedMarwenDevice>> site;
    for (int i = 0; i < units; ++i)
    {
        const auto address = siteUnitAddress (i);
        auto unit = std::make_unique<VSimulatedMarwenDevice> (address, lifetimeMs);
        VSimulatedMarwenDevice::Identity identity;
        identity.mac = siteMacText (siteUnitID (i));
        identity.ip = address;
        identity.name = "Site unit " + std::to_string (i + 1);
        identity.serial = "SITE" + std::to_string (10000 + i);
        identity.model = "MDSP-816";
        identity.version = "4.1.0";   // the firmware the built-in model definition names
        identity.controlPort = controlPort;
        unit->VsetIdentity (identity);
        // The run-time values a load reads back once the design is in.
        unit->VsetBlock ("/Dev/CurrentValue", "/DSP/Gain/1/1/0/0/3:5;");
        unit->VsetRecordedMessageLimit (64);
        if (! (unit->Vlisten (controlPort) && unit->VlistenUpdates() && unit->VopenUdp()))
        {
            std::printf ("site units: unit %d could not open its sockets on %s\n", i + 1, address.c_str());
            return 1;
        }
        unit->VsetServicePort (servicePort);
        site.push_back (std::move (unit));
    }
    std::printf ("site units: %s, %d units\n", peersReadyWord, units);
    std::fflush (stdout);

    const double startMs = VmonotonicMs();
    double nextBeatMs = startMs;
    while (! siteStopRequested.load() && VmonotonicMs() - startMs < lifetimeMs)
    {
        if (VmonotonicMs() >= nextBeatMs)
        {
            for (auto& unit : site)
                unit->VsendHeartBeat();
            nextBeatMs += 1000;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    int loads = 0;
    long long commands = 0;
    for (auto& unit : site)
    {
        loads += unit->VcountReceived ("Upload") > 0 ? 1 : 0;
        commands += (long long) unit->VgetReceived().size();
    }
    std::printf ("site units: loads %d commands %lld\n", loads, commands);
    std::fflush (stdout);
    return 0;
}
