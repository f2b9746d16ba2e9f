#include "app/MarwenRazozApplication.h"

#include "app/VAllKinds.h"
#include "app/VJucePromptService.h"
#include "ui/dialogs/VModalDialogLauncher.h"

MarwenRazozApplication::~MarwenRazozApplication()
{
    mainWindow = nullptr;
}

void MarwenRazozApplication::initialise (const juce::String&)
{
    // Every creatable kind is known before any window, service or thread exists.
    VregisterAllKinds();
    VPromptService::Vinstall (std::make_unique<VJucePromptService>());
    VModalDialogLauncher::Vinstall (std::make_unique<VJuceModalDialogLauncher>());

    // A window that already exists is replaced only after the new one is stored.
    auto previous = std::move (mainWindow);
    mainWindow = std::make_unique<ConsoleWindow>();
    previous = nullptr;
}

void MarwenRazozApplication::shutdown()
{
    mainWindow = nullptr;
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
