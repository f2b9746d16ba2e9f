/*
 * Fills the tables through which the rest of the program reaches the device classes without naming
 * them. Creators are stored under class-name strings, so an object can be made from a name, and
 * one entry per device family goes into the table that `VDeviceServices` walks to start, query and
 * stop the services. The remaining calls hand over callbacks and a binder, which let the value
 * proxies, the device proxy manager and the control logic work with each other through installed
 * hooks. Everything happens in one pass, and the walks over families rely on that pass having run.
 */
#include "devices/families/VDeviceKinds.h"

#include "devices/boreline/VBorelineDSPDeviceProxy.h"
#include "devices/boreline/VBorelineDeviceProxy.h"
#include "devices/boreline/VBorelineFamily.h"
#include "devices/boreline/VBorelineMiniDeviceProxy.h"
#include "devices/boreline/VBorelinePanelDeviceProxy.h"
#include "devices/physical/VBorelinePhysicalDevice.h"
#include "devices/boreline/VBorelineSMDeviceProxy.h"
#include "devices/thirdparty/VDSP3rdPartyProxy.h"
#include "devices/thirdparty/VDSPGenericProxy.h"
#include "devices/grenmoor/VDSPGrenmoorProxy.h"
#include "devices/values/VDSPPeloraProxy.h"
#include "devices/values/VDSPProxyManager.h"
#include "devices/values/VDSPProxyParameterLink.h"
#include "devices/dante/VDanteDeviceProxy.h"
#include "devices/dante/VDanteFamily.h"
#include "devices/physical/VDantePhysicalDevice.h"
#include "devices/frame/VDeviceProxy.h"
#include "devices/frame/VDeviceProxyManager.h"
#include "devices/grenmoor/VGrenmoorDSPDeviceProxy.h"
#include "devices/grenmoor/VGrenmoorFamily.h"
#include "devices/ip232/VIP232DeviceProxy.h"
#include "devices/ip232/VIP232Family.h"
#include "devices/marwen/VMarwenControlDeviceProxy.h"
#include "devices/marwen/VMarwenControllerProxy.h"
#include "devices/marwen/VMarwenDeviceProxy.h"
#include "devices/marwen/VMarwenFamily.h"
#include "devices/marwen/VMarwenQDPIODeviceProxy.h"
#include "devices/physical/VPhysicalDevice.h"
#include "devices/marwen/VQDPDorinDeviceProxy.h"
#include "model/identity/VDeviceID.h"
#include "model/object/VObjectTypeTable.h"

// Works in four steps: creators, families, callbacks, binder. A row's string has to match the
// class in its creator, and its second template argument has to be the context that class is built
// from: a `VDeviceID` for a device proxy, a `VDeviceProxy` for a physical device. The four DSP
// value proxies use plain `VnewObject` because they take no context. The lambdas look up their
// singletons when they are called, so registering them creates no service and no proxy manager;
// the binder's instance, in contrast, is fetched right here.
void VregisterDeviceKinds()
{
    // Device proxies take their identity (a VDeviceID*, which they then own); physical
    // devices take their device proxy (a VDeviceProxy*).
    // clang-format off
    const VObjectClass kinds[] = {
        { "VBorelineDSPDeviceProxy", VnewObjectWithContext<VBorelineDSPDeviceProxy, VDeviceID> },
        { "VBorelineDSPPhysicalDevice", VnewObjectWithContext<VBorelineDSPPhysicalDevice, VDeviceProxy> },
        { "VBorelineDeviceProxy", VnewObjectWithContext<VBorelineDeviceProxy, VDeviceID> },
        { "VBorelineMiniDeviceProxy", VnewObjectWithContext<VBorelineMiniDeviceProxy, VDeviceID> },
        { "VBorelineMiniPhysicalDevice", VnewObjectWithContext<VBorelineMiniPhysicalDevice, VDeviceProxy> },
        { "VBorelinePCDeviceProxy", VnewObjectWithContext<VBorelinePCDeviceProxy, VDeviceID> },
        { "VBorelinePCPhysicalDevice", VnewObjectWithContext<VBorelinePCPhysicalDevice, VDeviceProxy> },
        { "VBorelinePhysicalDevice", VnewObjectWithContext<VBorelinePhysicalDevice, VDeviceProxy> },
        { "VBorelineSMDeviceProxy", VnewObjectWithContext<VBorelineSMDeviceProxy, VDeviceID> },
        { "VBorelineSMPhysicalDevice", VnewObjectWithContext<VBorelineSMPhysicalDevice, VDeviceProxy> },
        { "VBorelineTouchDeviceProxy", VnewObjectWithContext<VBorelineTouchDeviceProxy, VDeviceID> },
        { "VBorelineTouchPhysicalDevice", VnewObjectWithContext<VBorelineTouchPhysicalDevice, VDeviceProxy> },
        { "VDSP3rdPartyProxy", VnewObject<VDSP3rdPartyProxy> },
        { "VDSPGenericProxy", VnewObject<VDSPGenericProxy> },
        { "VDSPGrenmoorProxy", VnewObject<VDSPGrenmoorProxy> },
        { "VDSPPeloraProxy", VnewObject<VDSPPeloraProxy> },
        { "VDanteDeviceProxy", VnewObjectWithContext<VDanteDeviceProxy, VDeviceID> },
        { "VDantePhysicalDevice", VnewObjectWithContext<VDantePhysicalDevice, VDeviceProxy> },
        { "VDeviceProxy", VnewObjectWithContext<VDeviceProxy, VDeviceID> },
        { "VGrenmoorDSPDeviceProxy", VnewObjectWithContext<VGrenmoorDSPDeviceProxy, VDeviceID> },
        { "VGrenmoorDSPPhysicalDevice", VnewObjectWithContext<VGrenmoorDSPPhysicalDevice, VDeviceProxy> },
        { "VIP232DeviceProxy", VnewObjectWithContext<VIP232DeviceProxy, VDeviceID> },
        { "VIP232PhysicalDevice", VnewObjectWithContext<VIP232PhysicalDevice, VDeviceProxy> },
        { "VMarwenControlDeviceProxy", VnewObjectWithContext<VMarwenControlDeviceProxy, VDeviceID> },
        { "VMarwenControlPhysicalDevice", VnewObjectWithContext<VMarwenControlPhysicalDevice, VDeviceProxy> },
        { "VMarwenDSPDeviceProxy", VnewObjectWithContext<VMarwenDSPDeviceProxy, VDeviceID> },
        { "VMarwenDSPPhysicalDevice", VnewObjectWithContext<VMarwenDSPPhysicalDevice, VDeviceProxy> },
        { "VMarwenQDPIODeviceProxy", VnewObjectWithContext<VMarwenQDPIODeviceProxy, VDeviceID> },
        { "VMarwenQDPIOPhysicalDevice", VnewObjectWithContext<VMarwenQDPIOPhysicalDevice, VDeviceProxy> },
        { "VMarwenWanDeviceProxy", VnewObjectWithContext<VMarwenWanDeviceProxy, VDeviceID> },
        { "VPendrelDeviceProxy", VnewObjectWithContext<VPendrelDeviceProxy, VDeviceID> },
        { "VPendrelPhysicalDevice", VnewObjectWithContext<VPendrelPhysicalDevice, VDeviceProxy> },
        { "VPhysicalDevice", VnewObjectWithContext<VPhysicalDevice, VDeviceProxy> },
        { "VQDPDorinDeviceProxy", VnewObjectWithContext<VQDPDorinDeviceProxy, VDeviceID> },
        { "VQDPDorinPhysicalDevice", VnewObjectWithContext<VQDPDorinPhysicalDevice, VDeviceProxy> },
        { "VQuenbyDeviceProxy", VnewObjectWithContext<VQuenbyDeviceProxy, VDeviceID> },
        { "VQuenbyPhysicalDevice", VnewObjectWithContext<VQuenbyPhysicalDevice, VDeviceProxy> },
    };
    // clang-format on
    VObjectTypeTable::VregisterCreators (kinds);

    // The family table, in the order the services start and stop and the remembered
    // devices are read back: the lines before Dante, so that a remembered Dante
    // interface finds its device.
    std::vector<std::unique_ptr<VDeviceFamilyEntry>> families;
    // First in the table, so `VstartServices` reaches this family before the others. The position
    // belongs to the family, not to the entry object: an entry given to `VuseFamily` is put into
    // the same slot, and the order stays as it is here.
    families.push_back (std::make_unique<VBorelineFamily>());
    // Ports that fail to open in one family do not end the start walk. The list of failed ports is
    // made anew for each family, so a warning about this one carries none of the previous family's
    // ports.
    families.push_back (std::make_unique<VMarwenFamily>());
    // Third of five: with a replacement chosen for this family alone,
    // `VDeviceServices::VgetFamilies` returns entries 1, 2, 4 and 5 from this table and the
    // replacement as entry 3.
    families.push_back (std::make_unique<VDanteFamily>());
    // `VstopServices` walks the table forwards as well, not in reverse. It does so twice: families
    // with a service thread are asked to end in the first pass, and those without one stop in the
    // second, after the clients of the protocol services.
    families.push_back (std::make_unique<VIP232Family>());
    // Joining and leaving the services, and deleting the proxy managers, follow `VinManagerOrder`
    // or `VgetFamiliesInManagerOrder` instead, so a place in this list does not by itself settle
    // those.
    families.push_back (std::make_unique<VGrenmoorFamily>());
    // The move gives up ownership, so the local vector must not be used afterwards. Walks work on
    // plain pointers to these entries, and the callback in `VregisterDevices` keeps such pointers
    // until the device list has been read, so the entries have to stay alive that long.
    // `VgetFamily` must differ between entries, because replacements are looked up by it: two
    // entries sharing a value would both be swapped for the same object, which would then be
    // started twice.
    VDeviceFamilies::VinstallFamilies (std::move (families));

    // The first-party value proxies send through the application's line services
    // unless the running services install theirs.
    VDSPPeloraProxy::VsetApplicationServices ([]() -> VMarwenDSPServiceInterface& { return VMarwenService::VgetInstance(); },
                                              []() -> VBorelineDSPServiceInterface& { return VBorelineService::VgetInstance(); });

    // A device whose proxy goes takes its identity back from the value proxies first.
    VDeviceProxyManager::VsetRemovedDeviceHandler ([] (uint64_t deviceID)
                                                   { VDSPProxyManager::VgetInstance()->VclearProxyTargetDevice (deviceID); });

    // A run of the control logic binds its IO modules to these value proxies.
    VCTLProxyBinder::VinstallBinder (&VDSPProxyBinder::VgetInstance());
}
