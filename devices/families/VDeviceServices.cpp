#include "devices/families/VDeviceServices.h"

#include "devices/thirdparty/V3rdPartyService.h"
#include "devices/values/VDSPProxyManager.h"
#include "devices/values/VDSPServices.h"
#include "devices/dante/VDanteDeviceProxyManager.h"
#include "devices/frame/VDeviceProxyManager.h"
#include "devices/thirdparty/VGenericDSPService.h"
#include "devices/physical/VPhysicalDeviceManager.h"
#include "project/VThirdPartyServiceHooks.h"
#include "net/VThreadStops.h"

VDeviceServices::VDeviceServices() = default;

VDeviceServices::~VDeviceServices() = default;

void VDeviceServices::VuseFamily (VDeviceFamilyEntry& family)
{
    chosenFamilies[family.VgetFamily()] = &family;
}

std::vector<VDeviceFamilyEntry*> VDeviceServices::VgetFamilies() const
{
    auto families = VDeviceFamilies::VgetFamilies();
    for (auto& family : families)
    {
        auto chosen = chosenFamilies.find (family->VgetFamily());
        if (chosen != chosenFamilies.end())
            family = chosen->second;
    }
    return families;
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
    const auto families = VgetFamilies();
    for (auto* family : families)
        if (family->VrunsServiceThread())
        {
            juce::Array<int> failedPorts;
            family->VstartService (ownIdentity, failedPorts);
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
    VThirdPartyServiceHooks::get().registerGenericProtocol = [&generic] (const juce::String& address,
                                                                          const VGenericProtocolDescription& description,
                                                                          const VDeviceGenericParameterID* deviceParameters,
                                                                          juce::String& message)
    { return generic.VregisterGenericProtocolProcessing (address, &description, deviceParameters, message); };
    VThirdPartyServiceHooks::get().stopGenericProtocolService = [&generic] { generic.VstopService(); };

    // The proxy managers listen once every service runs; their gates take nothing
    // until the remembered devices have reached them (`VregisterDevices`).
    for (auto* family : families)
        family->VobtainProxyManager().VgetAdmission().VawaitRemembered (true);
    for (auto* family : VDeviceFamilies::VinManagerOrder (families))
        family->VjoinService();
}

void VDeviceServices::VregisterDevices (std::function<void (const juce::File& movedAside)> whenRead)
{
    // A broadcast asked for while the list is read goes once it is handed back; what
    // follows the list runs after the DSP parameter proxies are ready, also when the
    // list is read at once.
    struct Registration
    {
        bool proxiesReady = false, read = false;
        juce::File movedAside;
    };
    auto registration = std::make_shared<Registration>();
    auto families = VgetFamilies();
    auto wanted = broadcastWanted;
    VPhysicalDeviceManager::VgetInstance()->VregisterWithProxyManagers (
        [families, wanted, registration, whenRead] (const juce::File& movedAside)
        {
            if (wanted->exchange (false))
                for (auto* family : families)
                    family->VbroadcastDeviceInfoRequest();
            registration->read = true;
            registration->movedAside = movedAside;
            if (registration->proxiesReady && whenRead)
                whenRead (movedAside);
        });
    // It joins the line services the value proxies send through, which the lines'
    // starts installed.
    VDSPProxyManager::VgetInstance()->VinitializeDSPProxyManager();
    registration->proxiesReady = true;
    if (registration->read && whenRead)
        whenRead (registration->movedAside);
}

void VDeviceServices::VstopServices()
{
    // Listeners leave before the services stop, so no worker calls into a manager
    // that is about to go.
    const auto families = VgetFamilies();
    for (auto* family : VDeviceFamilies::VinManagerOrder (families))
        family->VleaveService();

    if (auto* physicalDevices = VPhysicalDeviceManager::VfindInstance())
        physicalDevices->VunregisterFromProxyManagers();
    if (auto* dspProxies = VDSPProxyManager::VfindInstance())
        dspProxies->VreleaseDSPProxyManager();

    // The value proxies find no service from here on.
    VThirdPartyServiceHooks::get().registerGenericProtocol = nullptr;
    VThirdPartyServiceHooks::get().stopGenericProtocolService = nullptr;
    VDSPServices::VsetGenericService (nullptr);
    VDSPServices::VsetThirdPartyService (nullptr);

    // The families' services with a thread of their own stop first (each line's value
    // proxies lose its service as it stops), then the protocol services. Every service
    // thread is asked to end before any is waited for, and all are waited for together
    // under one bound; then the clients stop.
    std::vector<VDeviceFamilyEntry*> threaded;
    std::vector<juce::Thread*> serviceThreads;
    for (auto* family : families)
        if (family->VrunsServiceThread())
        {
            threaded.push_back (family);
            if (auto* thread = family->VbeginServiceStop())
                serviceThreads.push_back (thread);
        }

    auto& thirdParty = VgetThirdPartyService();
    thirdParty.VstopService();
    VThreadStops::VaskToEnd (thirdParty);
    serviceThreads.push_back (&thirdParty);

    auto& generic = VgetGenericService();
    generic.VshutdownService();
    VThreadStops::VaskToEnd (generic);
    serviceThreads.push_back (&generic);

    const auto left = VThreadStops::VwaitForAll (serviceThreads, VDeviceFamilyEntry::serviceStopWaitMs);
    VThreadStops::VlogLeftRunning (left, "VDeviceServices->VstopServices", VDeviceFamilyEntry::serviceStopWaitMs);

    for (auto* family : threaded)
        family->VfinishServiceStop();
    thirdParty.VstopClients();
    generic.VstopClients();

    // A service whose thread was never started stops last.
    for (auto* family : families)
        if (! family->VrunsServiceThread())
            family->VstopService();
    started = false;
}

void VDeviceServices::VbroadcastDeviceInfoRequests()
{
    // No request goes before the remembered devices have reached the gates.
    if (auto* physical = VPhysicalDeviceManager::VfindInstance(); physical != nullptr && physical->VisReadingDeviceList())
    {
        *broadcastWanted = true;
        return;
    }
    for (auto* family : VgetFamilies())
        family->VbroadcastDeviceInfoRequest();
}

void VDeviceServices::VlocalInterfacesChanged()
{
    for (auto* family : VgetFamilies())
        family->VlocalInterfacesChanged();
}

//==============================================================================
void VDeviceServices::VdeleteProxyManagers()
{
    for (auto* family : VDeviceFamilies::VgetFamiliesInManagerOrder())
        family->VdeleteProxyManager();
}

void VDeviceServices::VreportHeartbeatStatus()
{
    for (auto* family : VDeviceFamilies::VgetFamilies())
        if (family->VreportsHeartbeats())
            if (auto* manager = family->VfindProxyManager())
                manager->VreportHeartbeatStatus();
}

VDanteProxyUpdateFace& VDeviceServices::VgetDanteReports()
{
    return *VDanteDeviceProxyManager::VgetInstance();
}
