#include "app/VConsoleServices.h"

#include "texts/VTextTables.h"
#include "devices/V3rdPartyService.h"
#include "devices/VBorelineService.h"
#include "devices/VDeviceServices.h"
#include "devices/VGenericDSPService.h"
#include "devices/VIP232Service.h"
#include "devices/VMarwenService.h"
#include "model/identity/VBorelineDeviceID.h"
#include "model/identity/VSystemDevice.h"
#include "ui/dialogs/VAlertBoxes.h"

VConsoleServices::VConsoleServices (Sources s)
    : sources (std::move (s))
{
}

VConsoleServices::~VConsoleServices() = default;

VBorelineService& VConsoleServices::VgetBorelineService() const
{
    return sources.secondLine ? sources.secondLine() : VBorelineService::VgetInstance();
}

VMarwenService& VConsoleServices::VgetMarwenService() const
{
    return sources.firstLine ? sources.firstLine() : VMarwenService::VgetInstance();
}

void VConsoleServices::VstartServices()
{
    started = true;
    services = std::make_unique<VDeviceServices>();
    services->VsetService (VDeviceFamily::secondLine, &VgetBorelineService());
    services->VsetService (VDeviceFamily::firstLine, &VgetMarwenService());
    if (sources.serialBridge)
        services->VsetService (VDeviceFamily::serialBridge, &sources.serialBridge());
    if (sources.thirdParty)
        services->VsetThirdPartyService (&sources.thirdParty());
    if (sources.generic)
        services->VsetGenericService (&sources.generic());
    services->VstartServices (VSystemDevice::VgetSystemDevice(), vwarnAboutPorts);
}

void VConsoleServices::VregisterDevices()
{
    if (services != nullptr)
        services->VregisterDevices();
}

void VConsoleServices::VstopServices()
{
    if (services != nullptr)
        services->VstopServices();
}

void VConsoleServices::VdeleteProxyManagers()
{
    if (started)
        VDeviceServices::VdeleteProxyManagers();
}

void VConsoleServices::VsendFirstDeviceInfoRequest()
{
    VgetBorelineService().VsendDeviceInfoRequest();
}

void VConsoleServices::vwarnAboutPorts (const juce::Array<int>& failedPorts)
{
    juce::String text = VUtility::VgetMessageText (116);
    for (auto port : failedPorts)
        text << "    " << port << "\n";
    text << VUtility::VgetMessageText (117);
    VshowWarningOkCancelBox (text);
}
