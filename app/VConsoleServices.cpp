#include "app/VConsoleServices.h"

#include "core/VAllocator.h"
#include "core/VLog.h"
#include "core/VSystemSettings.h"
#include "net/VNetworkTimerManager.h"

#include "texts/VTextTables.h"
#include "devices/thirdparty/V3rdPartyService.h"
#include "devices/families/VDeviceServices.h"
#include "devices/thirdparty/VGenericDSPService.h"
#include "model/identity/VSystemDevice.h"
#include "ui/dialogs/VAlertBoxes.h"
#include "devices/values/VDSPProxyManager.h"
#include "devices/physical/VPhysicalDeviceManager.h"
#include "devices/frame/VProxyProcessorPool.h"
#include "lua/VLuaDeviceDriverManager.h"
#include "project/VThirdPartyServiceHooks.h"

VConsoleServices::VConsoleServices (Sources s)
    : sources (std::move (s)),
      services (std::make_unique<VDeviceServices>())
{
    for (auto* family : sources.families)
        services->VuseFamily (*family);
}

VConsoleServices::~VConsoleServices()
{
    if (auto* timer = VNetworkTimerManager::VfindInstance())
        timer->VremoveTimerListener (&interfaceWatch);
}

void VConsoleServices::VstartServices()
{
    started = true;
    if (sources.thirdParty)
        services->VsetThirdPartyService (&sources.thirdParty());
    if (sources.generic)
        services->VsetGenericService (&sources.generic());
    services->VstartServices (VSystemDevice::VgetSystemDevice(), vwarnAboutPorts);
    memoryReturn.startTimer (memoryReturnIntervalMs);
    if (auto* timer = VNetworkTimerManager::VgetInstance())
        timer->VaddTimerListener (&interfaceWatch);
}

void VConsoleServices::VregisterDevices (std::function<void (const juce::File& movedAside)> whenRead)
{
    if (started)
        services->VregisterDevices (std::move (whenRead));
    else if (whenRead)
        whenRead ({});
}

void VConsoleServices::VtellListMovedAside (const juce::File& movedAside)
{
    VshowWarningOkCancelBox (VUtility::VgetMessageText (499) + "\n" + movedAside.getFullPathName());
}

void VConsoleServices::VstopServices()
{
    memoryReturn.stopTimer();
    if (auto* timer = VNetworkTimerManager::VfindInstance())
        timer->VremoveTimerListener (&interfaceWatch);
    if (started)
        services->VstopServices();
}

void VConsoleServices::InterfaceWatch::VnetworkTimerCallback()
{
    auto& settings = VSystemSettings::get();
    if (! settings.VfillLocalInterfaceAddresses())
        return;
    VUtility::VlogMessageString (3, "VConsoleServices: Network interfaces now: ["
                                        + settings.VgetLocalInterfaceAddresses().joinIntoString ("] [") + "]");
    owner.services->VlocalInterfacesChanged();
    if (changed)
        changed();
}

void VConsoleServices::MemoryReturn::timerCallback()
{
    VUtility::VgiveFreedMemoryBack();
}

void VConsoleServices::VdeleteProxyManagers()
{
    if (started)
        VDeviceServices::VdeleteProxyManagers();
}

void VConsoleServices::VjoinLuaDriverProcessors()
{
    auto& hooks = VThirdPartyServiceHooks::get();
    hooks.registerLuaDriverProcessor = [] (const juce::String& address, std::shared_ptr<const VLuaDeviceDriverDefinition> driver,
                                           const VDeviceGenericParameterID* parameters, juce::String& message)
    { return VLuaDeviceDriverManager::VgetInstance()->VregisterProcessor (address, std::move (driver), parameters, message); };
    hooks.unregisterAllLuaDriverProcessors = []
    {
        if (auto* drivers = VLuaDeviceDriverManager::VfindInstance())
            drivers->VunregisterAllProcessors();
    };
}

void VConsoleServices::VdeleteManagers()
{
    // The physical devices first: nothing listens to a deleted proxy manager. The proxy
    // workers next: deleting their pool waits for the commands still running (the
    // services are stopped, so they end soon), so none outlives the main component.
    // The network view display brings the physical device manager up even offline.
    VPhysicalDeviceManager::VdeleteInstance();
    VProxyProcessorPool::VdeleteInstance();
    VdeleteProxyManagers();
    // The project editor makes the DSP proxy manager also when the services never
    // started: it goes in either case.
    VDSPProxyManager::VdeleteInstance();
    // The Lua drivers last: the DSP proxy manager listened to them. The debug-logging
    // command makes the manager even offline. Their processors stop with the manager,
    // and no project starts one again.
    auto& hooks = VThirdPartyServiceHooks::get();
    hooks.registerLuaDriverProcessor = nullptr;
    hooks.unregisterAllLuaDriverProcessors = nullptr;
    VLuaDeviceDriverManager::VdeleteInstance();
}

void VConsoleServices::VsendDeviceInfoRequest()
{
    services->VbroadcastDeviceInfoRequests();
}

void VConsoleServices::vwarnAboutPorts (const juce::Array<int>& failedPorts)
{
    juce::String text = VUtility::VgetMessageText (116);
    for (auto port : failedPorts)
        text << "    " << port << "\n";
    text << VUtility::VgetMessageText (117);
    VshowWarningOkCancelBox (text);
}
