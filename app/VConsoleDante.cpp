#include "app/VConsoleDante.h"
#include "app/Console.h"
#include "app/VDanteDeviceBridge.h"

#include "core/VNetworkInterfaces.h"
#include "core/VSystemSettings.h"
#include "dante/VDanteBase.h"
#include "dante/VDanteConmonProcessor.h"
#include "dante/services/VLocalDanteServices.h"
#include "devices/families/VDeviceServices.h"
#include "texts/VTextTables.h"
#include "ui/dante/VDanteConnectionViewPanel.h"
#include "ui/dialogs/VAlertBoxes.h"

namespace
{
constexpr int danteErrorRetryMs = 1000;
} // namespace

VConsoleDante::VConsoleDante (Console& owner)
    : console (owner), consoleReference (&owner)
{
}

VConsoleDante::~VConsoleDante() = default;

void VConsoleDante::VbeginLocalServices()
{
    if (VSystemSettings::get().skipDante || localServicesBegun)
        return;
    localServicesBegun = true;
    auto& services = VLocalDanteServices::VgetInstance();
    const auto& conmon = VDanteConmonProcessor::VgetInstance();
    VLocalDanteServices::Options serviceOptions;
    serviceOptions.serverPort = conmon.VgetConmonServerPort();
    serviceOptions.managerPort = conmon.VgetConmonManagerPort();
    serviceOptions.choiceFile = VSystemSettings::get().VgetApplicationDataFolder().getChildFile ("DanteInterface.xml");
    // Another instance's services went: Dante processing ends as on a failed connection
    // (message 112), on the message thread.
    services.onPeerLost = [self = consoleReference, part = this] (const juce::String& reason) {
        juce::MessageManager::callAsync ([self, part, reason] {
            if (self != nullptr && part->started)
                VDanteBase::VgetInstance().VdanteConMonInitConnectionFailedHandler (reason);
        });
    };
    services.VbeginStart (serviceOptions);
}

void VConsoleDante::VattachBridge()
{
    // It is there also while Dante processing is skipped (the requests then find no device).
    bridge = std::make_unique<VDanteDeviceBridge> (VDeviceServices::VgetDanteReports());
    bridge->Vattach();
}

void VConsoleDante::VstartProcessing (VDanteConnectionViewPanel* danteView)
{
    if (VSystemSettings::get().skipDante)
        return;
    auto& dante = VDanteBase::VgetInstance();
    dante.VaddDanteSystemErrorListener (&console);
    if (danteView != nullptr)
        danteView->VlistenToDante (dante);
    if (bridge != nullptr)
        bridge->VlistenTo (dante);
    started = true;

    // The local Dante services first (or another instance's): the ConMon client connects
    // to them as Dante processing starts. Their start began with step 2.
    VbeginLocalServices();
    auto& services = VLocalDanteServices::VgetInstance();
    const auto mode = services.VfinishStart();

    // Without services of its own user the ConMon clients would speak to whatever holds
    // the ports: Dante processing does not start, as when it fails at once.
    if (mode == VLocalDanteServices::Mode::failed)
    {
        dante.VdanteConMonInitConnectionFailedHandler (services.VgetFailure());
        return;
    }
    // The services' start has just read the machine's interfaces: Dante processing,
    // which looks them up again as it builds, answers from that reading instead of
    // scanning the system again here on the message thread.
    const VNetworkInterfaces::ScopedReading reading (services.VtakeInterfaceReading());
    dante.VstartDanteProcessing();
}

void VConsoleDante::VstopProcessing()
{
    if (started)
    {
        auto& dante = VDanteBase::VgetInstance();
        dante.VstopDanteProcessing();
        dante.VremoveDanteSystemErrorListener (&console);
        started = false;
    }
    // The processing thread has stopped: no report is under way through the bridge.
    if (bridge != nullptr)
    {
        bridge->Vdetach();
        bridge.reset();
    }
    if (VDanteBase::VfindInstance() != nullptr)
        VDanteBase::VdeleteInstance();
    // The services outlive the layer that used them.
    if (VLocalDanteServices::VhasInstance())
        VLocalDanteServices::VdeleteInstance();
}

void VConsoleDante::VreportSystemError (int32_t errorCode, const juce::String& text)
{
    // Never shown here: this may be the processing thread, or step 2 itself, which a
    // wait for the end of step 2 would block for ever.
    juce::MessageManager::callAsync ([self = consoleReference, part = this, errorCode, text] {
        if (self != nullptr)
            part->vshowSystemError (errorCode, text);
    });
}

void VConsoleDante::vshowSystemError (int32_t errorCode, const juce::String& text)
{
    if (console.VisStep2Running())
    {
        juce::Timer::callAfterDelay (danteErrorRetryMs, [self = consoleReference, part = this, errorCode, text] {
            if (self != nullptr)
                part->vshowSystemError (errorCode, text);
        });
        return;
    }
    if (errorCode == VDanteBase::fatalSetUpError)
        VshowOkCancelQuestionBox (VUtility::VgetMessageText (112) + text + VUtility::VgetMessageText (113));
    else
        VshowWarningOkCancelBox (VUtility::VgetMessageText (114) + text);
}
