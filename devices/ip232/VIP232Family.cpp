/*
 * Ties the serial bridges' service and proxy manager into the device family table and passes
 * start, stop and network changes on to the service.
 */
#include "devices/ip232/VIP232Family.h"

namespace
{
VDeviceFamilyEntry::Description serialBridgeDescription()
{
    using namespace VDeviceCapability;
    return { VDeviceFamily::serialBridge, "IP232", "VIP232DeviceID", "", 320010, false, serialBridge, 0, false,
             { { 300010, 320010, VDeviceFamily::serialBridge, "IP232", serialBridge, false } } };
}
} // namespace

VIP232Family::VIP232Family (VIP232Service* service)
    : VServedFamilyEntry (serialBridgeDescription(), service)
{
}

VIP232Family::~VIP232Family() = default;

void VIP232Family::VstartService (VDeviceID*, juce::Array<int>&)
{
    auto& service = VgetService();
    // The client comes first and the thread last: the thread's first pass sends a discovery at
    // once, and that send is dropped without a client.
    service.VstartClients();
    service.VstartService();
    service.startThread();
}

void VIP232Family::VjoinService()
{
    VgetService().VaddDeviceServiceListener (VIP232DeviceProxyManager::VgetInstance());
}

void VIP232Family::VleaveService()
{
    if (auto* manager = VIP232DeviceProxyManager::VfindInstance())
        VgetService().VremoveDeviceServiceListener (manager);
}

void VIP232Family::VlocalInterfacesChanged()
{
    VgetService().VdiscoverAtNextPass();
}

void VIP232Family::vaddKnownDevice (VIP232DeviceProxyManager& manager, VIP232DeviceID& identity)
{
    // Filed under the identity's own ID, the same key an announcement uses, so a bridge heard
    // later updates this entry instead of adding a second one.
    manager.VaddKnownDevice (identity.VgetID(), identity);
}
