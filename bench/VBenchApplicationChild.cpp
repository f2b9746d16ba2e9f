// The application of the application cases, in a child process of the benchmark
// binary: the application object itself (its window, its quit-signal handling and its
// quit), over the bench's services on loopback, as the start-up case starts the
// Console. It reports once a second what the bench cannot see from outside.
#include "bench/VBenchApplication.h"

#include "app/MarwenRazozApplication.h"
#include "app/panels/VNetworkViewDisplay.h"
#include "bench/VBenchConsoleParts.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/prctl.h>

namespace
{
/** The port the devices answer on, from the command line. */
int benchDeviceControlPort = 0;

/** The application with Dante off, no project and the network view open, on the
    bench's display. Its alerts and dialogs are answered as the tests answer them (and
    counted): a question nobody answers would hold the quit. */
class VBenchApplicationChild : public MarwenRazozApplication,
                               private juce::Timer
{
public:
    void initialise (const juce::String& commandLine) override
    {
        // The services first: the window's Console is made over them.
        services = std::make_unique<VBenchConsoleServices> (false, benchDeviceControlPort);
        ip232Service = std::make_unique<VIP232Service> (VConsoleTesting::loopbackIP232Options (services->sink.port()));
        MarwenRazozApplication::initialise (commandLine);
        // Nothing has asked anything yet: the questions come with the start-up steps.
        dialogs = std::make_unique<VScriptedDialogLauncher::Guard>();
        prompts = std::make_unique<VScriptedPromptService::Guard>();
        startTimer (1000);
    }

    void shutdown() override
    {
        stopTimer();
        MarwenRazozApplication::shutdown();
        prompts.reset();
        dialogs.reset();
        ip232Service.reset();
        services.reset();
    }

protected:
    Console::Options VgetConsoleOptions() override
    {
        auto options = services->options()
                           .withIP232Service (ip232Service.get())
                           .withThirdPartyService (&thirdPartyService)
                           .withGenericService (&genericService)
                           .withLuaDriverLoader (juce::String (services->updateServer.VbaseUrl()), nullptr);
        // The application's own timer takes the start-up steps, and the application
        // object the quit.
        options.startTimer = nullptr;
        options.requestQuit = nullptr;
        return options;
    }

private:
    void timerCallback() override
    {
        int tiles = 0;
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* window = dynamic_cast<ConsoleWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                if (auto* console = window->VgetConsole())
                    if (auto* display = console->VgetNetworkViewDisplay())
                        tiles = display->VgetTileCount();
        int alerts = 0;
        if (prompts != nullptr)
            for (const auto& p : prompts->service.prompts)
                alerts += p.kind == "alert" ? 1 : 0;
        std::printf ("%s port %d devices %d alerts %d\n", VBenchApplication::reportPrefix,
                     services->marwenService.VgetUDPServerPort(), tiles, alerts);
        std::fflush (stdout);
    }

    std::unique_ptr<VBenchConsoleServices> services;
    std::unique_ptr<VIP232Service> ip232Service;
    V3rdPartyService thirdPartyService;
    VGenericDSPService genericService;
    std::unique_ptr<VScriptedDialogLauncher::Guard> dialogs;
    std::unique_ptr<VScriptedPromptService::Guard> prompts;
};
} // namespace

int VBenchApplication::VrunApplication (int argc, char** argv)
{
    // Nothing is left behind when the bench ends first.
    prctl (PR_SET_PDEATHSIG, SIGKILL);
    if (argc < 4)
        return 2;
    // A data folder of its own, whose "Devices.xml" the bench reads after the end.
    setenv ("HOME", argv[2], 1);
    setenv ("XDG_CONFIG_HOME", argv[2], 1);
    benchDeviceControlPort = std::atoi (argv[3]);
    if (! VTestEnvironment::VopenTestDisplay())
    {
        std::fprintf (stderr, "no display\n");
        return 2;
    }
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return new VBenchApplicationChild(); };
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
