#include "devices/marwen/VMarwenFamily.h"

#include "devices/values/VDSPPeloraProxy.h"

namespace
{
VDeviceFamilyEntry::Description firstLineDescription()
{
    using namespace VDeviceCapability;
    // The kinds' names are those of the physical-device manager's log lines.
    // clang-format off
    return { VDeviceFamily::firstLine, "Marwen", "VMarwenDeviceID", "VMarwenDeviceDefinition", 320008, true,
             lineProtocol | firstLineProtocol | firstLineDSP | wallPanelIO | controlDevice | controller | wan | danteInterface,
             3, true,
             {
                 { 300013, 320013, VDeviceFamily::firstLine, "Marwen QDP_IO", lineProtocol | firstLineProtocol | firstLineDSP | wallPanelIO | danteInterface, true },
                 { 300007, 320008, VDeviceFamily::firstLine, "Marwen DSP", lineProtocol | firstLineProtocol | firstLineDSP | danteInterface, true },
                 // Reached through the second line; a touch-screen controller heard by
                 // the first line is a touch controller of its own.
                 { 300009, 320009, VDeviceFamily::firstLine, "Marwen Control", lineProtocol | controlDevice, true, 300011 },
                 { 300011, 320011, VDeviceFamily::firstLine, "Quenby", lineProtocol | firstLineProtocol | controller, true },
                 { 300015, 320014, VDeviceFamily::firstLine, "QDP Dorin", lineProtocol | firstLineProtocol | controller, true },
                 { 300012, 320012, VDeviceFamily::firstLine, "Pendrel", lineProtocol | firstLineProtocol | controller, true },
             } };
    // clang-format on
}
} // namespace

VMarwenFamily::VMarwenFamily (VMarwenService* service)
    : VServedFamilyEntry (firstLineDescription(), service)
{
}

VMarwenFamily::~VMarwenFamily() = default;

void VMarwenFamily::VstartService (VDeviceID* ownIdentity, juce::Array<int>& failedPorts)
{
    auto& service = VgetService();
    service.VstartClients();
    service.VstartService (ownIdentity, failedPorts);
    service.startThread();
    VDSPPeloraProxy::VsetService (&service);
}

void VMarwenFamily::vserviceStopping()
{
    // The value proxies find no first-line service from here on.
    VDSPPeloraProxy::VsetService (nullptr);
}

void VMarwenFamily::VjoinService()
{
    // The first-line proxies send through the service their manager listens to.
    auto& service = VgetService();
    auto* manager = VMarwenDeviceProxyManager::VgetInstance();
    manager->VsetService (&service);
    service.VaddDeviceServiceListener (manager);
}

void VMarwenFamily::VleaveService()
{
    if (auto* manager = VMarwenDeviceProxyManager::VfindInstance())
    {
        VgetService().VremoveDeviceServiceListener (manager);
        // The manager and its proxies may outlive a service object of the family's own.
        manager->VleaveProxyService (&VgetService());
    }
}

void VMarwenFamily::vaddKnownDevice (VMarwenDeviceProxyManager& manager, VMarwenDeviceID& identity)
{
    manager.VaddKnownDevice (identity.VgetID(), identity);
}
