#include "devices/families/VDeviceServices.h"

#include "devices/thirdparty/V3rdPartyService.h"
#include "devices/boreline/VBorelineService.h"
#include "devices/values/VDSPPeloraProxy.h"
#include "devices/values/VDSPProxyManager.h"
#include "devices/values/VDSPServices.h"
#include "devices/dante/VDanteDeviceProxyManager.h"
#include "devices/frame/VDeviceProxyManager.h"
#include "devices/thirdparty/VGenericDSPService.h"
#include "devices/marwen/VMarwenService.h"
#include "devices/physical/VPhysicalDeviceManager.h"
#include "project/VThirdPartyServiceHooks.h"

VDeviceServices::VDeviceServices() = default;

VDeviceServices::~VDeviceServices() = default;

void VDeviceServices::VsetService (VDeviceFamily family, juce::Thread* service)
{
    if (service != nullptr)
        services[family] = service;
    else
        services.erase (family);
}

juce::Thread* VDeviceServices::VgetService (VDeviceFamily family) const
{
    const auto* row = VDeviceFamilies::VfindFamily (family);
    return row != nullptr && row->service != nullptr ? &vserviceOf (*row) : nullptr;
}

juce::Thread& VDeviceServices::vserviceOf (const VDeviceFamilyRow& family) const
{
    auto it = services.find (family.family);
    return it != services.end() ? *it->second : *family.service();
}

V3rdPartyService& VDeviceServices::VgetThirdPartyService() const
{
    return thirdPartyService != nullptr ? *thirdPartyService : V3rdPartyService::VgetInstance();
}

VGenericDSPService& VDeviceServices::VgetGenericService() const
{
    return genericService != nullptr ? *genericService : VGenericDSPService::VgetInstance();
}

//==============================================================================
void VDeviceServices::VstartServices (VDeviceID* ownIdentity,
                                      const std::function<void (const juce::Array<int>&)>& warnAboutPorts)
{
    started = true;
    for (const auto& family : VDeviceFamilies::VgetFamilies())
        if (family.startService != nullptr)
        {
            juce::Array<int> failedPorts;
            family.startService (vserviceOf (family), ownIdentity, failedPorts);
            if (! failedPorts.isEmpty() && warnAboutPorts)
                warnAboutPorts (failedPorts);
        }

    // The raw-command service: clients, flag, an idle thread.
    auto& thirdParty = VgetThirdPartyService();
    thirdParty.VstartClients();
    thirdParty.VstartService();
    thirdParty.startThread();

    // The generic-protocol service starts with no registration.
    auto& generic = VgetGenericService();
    generic.VstartClients();
    generic.VresetService();
    generic.startThread();

    // The value proxies send through these two (the DSP proxy manager registers with
    // the generic one later); leaving online mode releases the registrations.
    VDSPServices::VsetThirdPartyService (&thirdParty);
    VDSPServices::VsetGenericService (&generic);
    // The processors' value proxies write through the two line services run here.
    VDSPPeloraProxy::VsetService (static_cast<VMarwenService*> (VgetService (VDeviceFamily::firstLine)));
    VDSPPeloraProxy::VsetBorelineService (static_cast<VBorelineService*> (VgetService (VDeviceFamily::secondLine)));
    VThirdPartyServiceHooks::get().registerGenericProtocol = [&generic] (const juce::String& address,
                                                                          const VGenericProtocolDescription& description,
                                                                          const VDeviceGenericParameterID* deviceParameters,
                                                                          juce::String& message)
    { return generic.VregisterGenericProtocolProcessing (address, &description, deviceParameters, message); };
    VThirdPartyServiceHooks::get().stopGenericProtocolService = [&generic] { generic.VstopService(); };

    // The proxy managers listen once every service runs.
    for (const auto* family : VDeviceFamilies::VgetFamiliesInManagerOrder())
        if (family->joinService != nullptr)
            family->joinService (*family->obtainProxyManager(), vserviceOf (*family));
}

void VDeviceServices::VregisterDevices()
{
    VPhysicalDeviceManager::VgetInstance()->VregisterWithProxyManagers();
    VDSPProxyManager::VgetInstance()->VinitializeDSPProxyManager (
        *static_cast<VMarwenService*> (VgetService (VDeviceFamily::firstLine)),
        *static_cast<VBorelineService*> (VgetService (VDeviceFamily::secondLine)));
}

void VDeviceServices::VstopServices()
{
    // Listeners leave before the services stop, so no worker calls into a manager
    // that is about to go.
    for (const auto* family : VDeviceFamilies::VgetFamiliesInManagerOrder())
        if (family->leaveService != nullptr)
            family->leaveService (family->findProxyManager(), vserviceOf (*family));

    if (auto* physicalDevices = VPhysicalDeviceManager::VfindInstance())
        physicalDevices->VunregisterFromProxyManagers();
    if (auto* dspProxies = VDSPProxyManager::VfindInstance())
        dspProxies->VreleaseDSPProxyManager();

    // The value proxies find no service from here on.
    VThirdPartyServiceHooks::get().registerGenericProtocol = nullptr;
    VThirdPartyServiceHooks::get().stopGenericProtocolService = nullptr;
    VDSPServices::VsetGenericService (nullptr);
    VDSPServices::VsetThirdPartyService (nullptr);
    VDSPPeloraProxy::VsetService (nullptr);
    VDSPPeloraProxy::VsetBorelineService (nullptr);

    for (const auto& family : VDeviceFamilies::VgetFamilies())
        if (family.startService != nullptr && family.stopService != nullptr)
            family.stopService (vserviceOf (family));

    auto& thirdParty = VgetThirdPartyService();
    thirdParty.VstopService();
    thirdParty.stopThread (10000);
    thirdParty.VstopClients();

    auto& generic = VgetGenericService();
    generic.VshutdownService();
    generic.stopThread (10000);
    generic.VstopClients();

    // A service whose thread was never started stops last.
    for (const auto& family : VDeviceFamilies::VgetFamilies())
        if (family.startService == nullptr && family.stopService != nullptr)
            family.stopService (vserviceOf (family));
    started = false;
}

//==============================================================================
void VDeviceServices::VdeleteProxyManagers()
{
    for (const auto* family : VDeviceFamilies::VgetFamiliesInManagerOrder())
        family->deleteProxyManager();
}

void VDeviceServices::VreportHeartbeatStatus()
{
    for (const auto& family : VDeviceFamilies::VgetFamilies())
        if (family.reportsHeartbeats)
            if (auto* manager = family.findProxyManager())
                manager->VreportHeartbeatStatus();
}

VDanteProxyUpdateFace& VDeviceServices::VgetDanteReports()
{
    return *VDanteDeviceProxyManager::VgetInstance();
}
