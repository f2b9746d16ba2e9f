#include "app/MarwenRazozApplication.h"

#include "app/VAllKinds.h"
#include "app/VDisplayLoss.h"
#include "app/VJucePromptService.h"
#include "app/VQuitSignals.h"
#include "dante/library/dt_dnssd/dt_dns_avahi.h"
#include "ui/dialogs/VModalDialogLauncher.h"

MarwenRazozApplication::~MarwenRazozApplication()
{
    VDisplayLoss::Vuninstall();
    mainWindow = nullptr;
    VQuitSignals::Vuninstall();
    dt_dns_service_set (nullptr);
    dt_dns_avahi_delete (dnsService);
}

void MarwenRazozApplication::initialise (const juce::String&)
{
    // Every creatable kind is known before any window, service or thread exists.
    VregisterAllKinds();
    VPromptService::Vinstall (std::make_unique<VJucePromptService>());
    VModalDialogLauncher::Vinstall (std::make_unique<VJuceModalDialogLauncher>());

    // A session's end, a service manager or a terminal asks with a signal: it becomes
    // the system's quit request, after what would be lost is written. Whatever the
    // message thread or the shut-down then waits for (a long task, a device's thread,
    // a lost peer), the process ends within the bound from the signal itself. Installed
    // before the main window exists, so that a signal as soon as the window shows (its
    // first-run dialog up) is a quit like any other, never the signal's default end.
    VQuitSignals::Vinstall ([this] (int)
    {
        if (mainWindow != nullptr)
            if (auto* console = mainWindow->VgetConsole())
            {
                console->VquitSignalReceived();
                return;
            }
        systemRequestedQuit();
    },
    VQuitSignals::endBoundMs);
    // Dante devices are found through avahi-daemon; nothing connects to it before the
    // library's first DNS-SD operation.
    if (dnsService == nullptr)
    {
        dnsService = dt_dns_avahi_new();
        dt_dns_service_set (dt_dns_avahi_service (dnsService));
    }

    // A window that already exists is replaced only after the new one is stored.
    auto previous = std::move (mainWindow);
    mainWindow = std::make_unique<ConsoleWindow> (VgetConsoleOptions());
    previous = nullptr;

    // A display that goes away takes the window with it: what would be lost is written
    // and the process ends without tearing the window down.
    VDisplayLoss::Vinstall ([this]
    {
        if (mainWindow != nullptr)
            if (auto* console = mainWindow->VgetConsole())
                console->VwriteBeforeForcedEnd();
    },
    [this]
    {
        if (mainWindow != nullptr)
            if (auto* console = mainWindow->VgetConsole())
                console->VstopForDisplayLoss();
    });
}

void MarwenRazozApplication::shutdown()
{
    // The quit tears the window down in its own order from here.
    VDisplayLoss::Vuninstall();
    // The handlers stay while the window goes: a signal meanwhile waits in the pipe
    // instead of ending the process half-way through the shut-down.
    mainWindow = nullptr;
    VQuitSignals::Vuninstall();
    // The window took the Dante library down with it: no operation is left.
    dt_dns_service_set (nullptr);
    dt_dns_avahi_delete (dnsService);
    dnsService = nullptr;
}

void MarwenRazozApplication::systemRequestedQuit()
{
    if (mainWindow == nullptr || mainWindow->VisQuitPermitted())
    {
        quit();
        return;
    }

    if (auto* console = mainWindow->VgetConsole(); console != nullptr && console->VrequestShutdown())
        mainWindow->VstartQuitTimer();
}
