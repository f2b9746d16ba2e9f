/*
 * Describes the platform's entry in the device family table and ties its service to the rest of
 * the program. Joining publishes the service through VDSPServices for the value proxies; leaving
 * withdraws it first and then takes the proxy manager off the service's listeners.
 */
#include "devices/grenmoor/VGrenmoorFamily.h"

#include "devices/values/VDSPServices.h"

namespace
{
VDeviceFamilyEntry::Description platformDescription()
{
    using namespace VDeviceCapability;
    return { VDeviceFamily::platform, "Grenmoor", "VGrenmoorDeviceID", "VMarwenDeviceDefinition", 320015, true,
             platformDSP | danteInterface, 4, false,
             { { 300016, 320015, VDeviceFamily::platform, "Grenmoor DSP", platformDSP | danteInterface, true } } };
}
} // namespace

VGrenmoorFamily::VGrenmoorFamily (VGrenmoorService* service)
    : VServedFamilyEntry (platformDescription(), service)
{
}

VGrenmoorFamily::~VGrenmoorFamily() = default;

void VGrenmoorFamily::VstopService()
{
    VgetService().VstopService();
}

void VGrenmoorFamily::VjoinService()
{
    VDSPServices::VsetPlatformService (&VgetService());
}

void VGrenmoorFamily::VleaveService()
{
    VDSPServices::VsetPlatformService (nullptr);
    // The manager may not exist at this point, and then there is no listener to take off.
    if (auto* manager = VGrenmoorDeviceProxyManager::VfindInstance())
        VgetService().VremoveDeviceServiceListener (manager);
}

void VGrenmoorFamily::vaddKnownDevice (VGrenmoorDeviceProxyManager& manager, VGrenmoorDeviceID& identity)
{
    manager.VaddKnownDevice (identity.VgetID(), identity);
}
