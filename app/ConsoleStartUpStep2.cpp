// The start-up's second step: everything the first step did not bring up, in the
// order the rest depends on.
#include "app/Console.h"
#include "app/VConsoleDante.h"
#include "app/VConsoleLuaDriverDownloads.h"
#include "app/VConsoleServices.h"
#include "app/VConsoleSideLayout.h"
#include "app/VConsoleStartUp.h"
#include "app/VConsoleViewButtons.h"
#include "app/VConsoleWorkspaceViews.h"
#include "app/panels/VNetworkViewDisplay.h"
#include "core/VSystemSettings.h"
#include "ui/dialogs/VAboutDialog.h"
#include "ui/views/core/VSharedDrawingResources.h"
#include "updates/VVersionChecker.h"

void Console::vrunStep2()
{
    const bool offlineMode = VSystemSettings::get().offline;
    step2Running = true;
    startUp->VremoveCover();
    // From here on `paint` covers the whole component with the workspace colour: saying
    // so spares the window painting its own background underneath on every repaint.
    setOpaque (true);

    // The local Dante services come up on their own thread while the libraries load
    // and the views are made; Dante processing waits for them in its place below.
    if (! offlineMode)
        dante->VbeginLocalServices();

    // The point shapes, icons, stop cursor and palette that every view draws with; built
    // before the first display exists.
    VbuildSharedDrawingResources();
    VAboutDialog::VprepareForStartUp (startUp->VtakeAboutLogo());
    startUp->VloadDefinitionLibraries();
    VConsoleServices::VjoinLuaDriverProcessors();
    luaDriverDownloads->VqueueMissingDrivers();
    // The views fill the window; the buttons and the side panels join them.
    views->Vcreate (*this, [this] { services->VsendDeviceInfoRequest(); }, viewMode == danteViewMode);
    viewButtons = std::make_unique<VConsoleViewButtons> (menuBarComponent, *this);
    // Shown only in the project and Lua driver views; Console places them and
    // follows their collapsing and resizing.
    sideLayout->VcreatePanels();
    resized();

    if (! offlineMode)
    {
        // The bridge joins between the services' start and the devices' registration:
        // the physical devices follow the proxy managers (and read "Devices.xml"), and
        // the DSP parameter proxies take the values the services report.
        services->VsetInterfaceChangeHandler ([this]
        {
            if (auto* display = VgetNetworkViewDisplay())
                display->VrefreshInterfaces();
        });
        services->VstartServices();
        dante->VattachBridge();
        // The rest of the step follows the remembered devices: a project opened now
        // finds the devices it binds. A large list is read off the message thread, and
        // the step ends when it has been handed back.
        services->VregisterDevices ([self = selfReference] (const juce::File& movedAside)
        {
            if (self == nullptr)
                return;
            self->dante->VstartProcessing (self->views->VgetDanteViewPanel());
            self->services->VsendDeviceInfoRequest();
            self->vfinishStep2 (false);
            if (movedAside != juce::File())
                VConsoleServices::VtellListMovedAside (movedAside);
        });
        return;
    }
    vfinishStep2 (true);
}

void Console::vfinishStep2 (bool offlineMode)
{
    vcarryOutStartupChoice();
    resized();

    if (! offlineMode)
    {
        auto& checker = vgetVersionChecker();
        checker.VaddListener (this);
        checker.startThread();
    }

    step2Running = false;
    step2Done = true;
}

void Console::vcarryOutStartupChoice()
{
    switch (viewMode)
    {
        case danteViewMode:     VshowDanteView(); break;
        case projectViewMode:   VnewEmptyProject(); break;
        case openProjectChoice:
            VopenProject();
            if (VgetProject() == nullptr)
                VshowNetworkView();
            break;
        default:                VshowNetworkView(); break;
    }
}

