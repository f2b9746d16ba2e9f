/*
 * Describes the second product line for the family table and ties its service to the proxy manager
 * and the value proxies. Starting brings the service up and then hands it to the value proxies;
 * stopping takes it back from them. Joining connects the manager to this entry's own service in
 * three ways, and leaving undoes all three.
 */
#include "devices/boreline/VBorelineFamily.h"

#include "devices/values/VDSPPeloraProxy.h"

namespace
{
VDeviceFamilyEntry::Description secondLineDescription()
{
    using namespace VDeviceCapability;
    // The kinds' names are those of the physical-device manager's log lines.
    // clang-format off
    return { VDeviceFamily::secondLine, "Boreline", "VBorelineDeviceID", "VBorelineDeviceDefinition", 320002, true,
             lineProtocol | secondLineDSP | panel | siteManager | danteInterface, 2, true,
             {
                 { 300002, 320002, VDeviceFamily::secondLine, "Boreline DSP", lineProtocol | secondLineDSP | danteInterface, true },
                 { 300003, 320003, VDeviceFamily::secondLine, "Boreline Mini", lineProtocol | panel, true },
                 { 300004, 320004, VDeviceFamily::secondLine, "Boreline Touch", lineProtocol | panel, true },
                 { 300005, 320005, VDeviceFamily::secondLine, "Boreline PC", lineProtocol | panel, true },
                 { 300008, 320006, VDeviceFamily::secondLine, "Boreline SM", lineProtocol | siteManager, true },
             } };
    // clang-format on
}
} // namespace

VBorelineFamily::VBorelineFamily (VBorelineService* service)
    : VServedFamilyEntry (secondLineDescription(), service)
{
}

VBorelineFamily::~VBorelineFamily() = default;

void VBorelineFamily::VstartService (VDeviceID* ownIdentity, juce::Array<int>& failedPorts)
{
    auto& service = VgetService();
    service.VstartClients();
    service.VstartService (ownIdentity, 0, 0, failedPorts);
    service.startThread();
    // Comes last, so the value proxies get the service only after its clients and thread have been
    // started.
    VDSPPeloraProxy::VsetBorelineService (&service);
}

void VBorelineFamily::vserviceStopping()
{
    // The value proxies find no second-line service from here on.
    VDSPPeloraProxy::VsetBorelineService (nullptr);
}

bool VBorelineFamily::VbroadcastDeviceInfoRequest()
{
    return VgetService().VsendDeviceInfoRequest();
}

void VBorelineFamily::VjoinService()
{
    auto& service = VgetService();
    auto* manager = VBorelineDeviceProxyManager::VgetInstance();
    // The proxies send their requests through the service the manager listens to,
    // not the application's (a family made on a service of its own).
    manager->VjoinProxyService (&service);
    // The lambda refers to the service itself, not to the local name, and stays with the manager
    // after this call; VleaveService replaces it with null.
    manager->VsetDeviceInfoRequester ([&service] { service.VsendDeviceInfoRequest(); });
    service.VaddDeviceServiceListener (manager);
}

void VBorelineFamily::VleaveService()
{
    // Without a manager there is nothing to undo. The listener is removed first, before the
    // requester and the proxies' service are taken away.
    if (auto* manager = VBorelineDeviceProxyManager::VfindInstance())
    {
        VgetService().VremoveDeviceServiceListener (manager);
        manager->VsetDeviceInfoRequester (nullptr);
        manager->VleaveProxyService (&VgetService());
    }
}

void VBorelineFamily::vaddKnownDevice (VBorelineDeviceProxyManager& manager, VBorelineDeviceID& identity)
{
    if (identity.VgetModelName() != "MARWEN_CONTROL")
        manager.VaddKnownDevice (identity.VgetID(), identity);
}
