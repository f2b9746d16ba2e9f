#include "devices/VDeviceKinds.h"

#include "devices/VBorelineDSPDeviceProxy.h"
#include "devices/VBorelineDeviceProxy.h"
#include "devices/VBorelinePhysicalDevice.h"
#include "devices/VDSP3rdPartyProxy.h"
#include "devices/VDSPGenericProxy.h"
#include "devices/VDSPGrenmoorProxy.h"
#include "devices/VDSPPeloraProxy.h"
#include "devices/VDSPProxyParameterLink.h"
#include "devices/VDantePhysicalDevice.h"
#include "devices/VDeviceProxy.h"
#include "devices/VGrenmoorDSPDeviceProxy.h"
#include "devices/VIP232DeviceProxy.h"
#include "devices/VMarwenDeviceProxy.h"
#include "devices/VPhysicalDevice.h"
#include "model/identity/VDeviceID.h"
#include "model/object/VObjectTypeTable.h"

void VregisterDeviceKinds()
{
    // Device proxies take their identity (a VDeviceID*, which they then own); physical
    // devices take their device proxy (a VDeviceProxy*).
    // clang-format off
    const VObjectClass kinds[] = {
        { "VBorelineDSPDeviceProxy", VnewObjectWithContext<VBorelineDSPDeviceProxy, VDeviceID> },
        { "VBorelineDSPPhysicalDevice", VnewObjectWithContext<VBorelineDSPPhysicalDevice, VDeviceProxy> },
        { "VBorelineDeviceProxy", VnewObjectWithContext<VBorelineDeviceProxy, VDeviceID> },
        { "VBorelineMiniPhysicalDevice", VnewObjectWithContext<VBorelineMiniPhysicalDevice, VDeviceProxy> },
        { "VBorelinePCPhysicalDevice", VnewObjectWithContext<VBorelinePCPhysicalDevice, VDeviceProxy> },
        { "VBorelinePhysicalDevice", VnewObjectWithContext<VBorelinePhysicalDevice, VDeviceProxy> },
        { "VBorelineSMPhysicalDevice", VnewObjectWithContext<VBorelineSMPhysicalDevice, VDeviceProxy> },
        { "VBorelineTouchPhysicalDevice", VnewObjectWithContext<VBorelineTouchPhysicalDevice, VDeviceProxy> },
        { "VDSP3rdPartyProxy", VnewObject<VDSP3rdPartyProxy> },
        { "VDSPGenericProxy", VnewObject<VDSPGenericProxy> },
        { "VDSPGrenmoorProxy", VnewObject<VDSPGrenmoorProxy> },
        { "VDSPPeloraProxy", VnewObject<VDSPPeloraProxy> },
        { "VDantePhysicalDevice", VnewObjectWithContext<VDantePhysicalDevice, VDeviceProxy> },
        { "VDeviceProxy", VnewObjectWithContext<VDeviceProxy, VDeviceID> },
        { "VGrenmoorDSPDeviceProxy", VnewObjectWithContext<VGrenmoorDSPDeviceProxy, VDeviceID> },
        { "VGrenmoorDSPPhysicalDevice", VnewObjectWithContext<VGrenmoorDSPPhysicalDevice, VDeviceProxy> },
        { "VIP232DeviceProxy", VnewObjectWithContext<VIP232DeviceProxy, VDeviceID> },
        { "VIP232PhysicalDevice", VnewObjectWithContext<VIP232PhysicalDevice, VDeviceProxy> },
        { "VMarwenControlPhysicalDevice", VnewObjectWithContext<VMarwenControlPhysicalDevice, VDeviceProxy> },
        { "VMarwenDSPDeviceProxy", VnewObjectWithContext<VMarwenDSPDeviceProxy, VDeviceID> },
        { "VMarwenDSPPhysicalDevice", VnewObjectWithContext<VMarwenDSPPhysicalDevice, VDeviceProxy> },
        { "VMarwenQDPIOPhysicalDevice", VnewObjectWithContext<VMarwenQDPIOPhysicalDevice, VDeviceProxy> },
        { "VMarwenWanDeviceProxy", VnewObjectWithContext<VMarwenWanDeviceProxy, VDeviceID> },
        { "VPendrelPhysicalDevice", VnewObjectWithContext<VPendrelPhysicalDevice, VDeviceProxy> },
        { "VPhysicalDevice", VnewObjectWithContext<VPhysicalDevice, VDeviceProxy> },
        { "VQDPDorinPhysicalDevice", VnewObjectWithContext<VQDPDorinPhysicalDevice, VDeviceProxy> },
        { "VQuenbyPhysicalDevice", VnewObjectWithContext<VQuenbyPhysicalDevice, VDeviceProxy> },
    };
    // clang-format on
    VObjectTypeTable::VregisterCreators (kinds);

    // A run of the control logic binds its IO modules to these value proxies.
    VCTLProxyBinder::VinstallBinder (&VDSPProxyBinder::VgetInstance());
}
