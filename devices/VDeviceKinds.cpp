/*
 * Connects class names, given as text, with functions that create the objects, so that a device
 * proxy, a physical device or a DSP value proxy can be made from its name alone. One function
 * hands the whole list to the object type table and then installs the binder that ties control
 * logic to the value proxies. Nothing here is registered by static initialisation: the entries
 * exist only once that function has run, so it must be called before anything creates these
 * classes by name.
 */
#include "devices/VDeviceKinds.h"

#include "devices/VBorelineDSPDeviceProxy.h"
#include "devices/VBorelineDeviceProxy.h"
#include "devices/VBorelineMiniDeviceProxy.h"
#include "devices/VBorelinePanelDeviceProxy.h"
#include "devices/VBorelinePhysicalDevice.h"
#include "devices/VBorelineSMDeviceProxy.h"
#include "devices/VDSP3rdPartyProxy.h"
#include "devices/VDSPGenericProxy.h"
#include "devices/VDSPGrenmoorProxy.h"
#include "devices/VDSPPeloraProxy.h"
#include "devices/VDSPProxyParameterLink.h"
#include "devices/VDanteDeviceProxy.h"
#include "devices/VDantePhysicalDevice.h"
#include "devices/VDeviceProxy.h"
#include "devices/VGrenmoorDSPDeviceProxy.h"
#include "devices/VIP232DeviceProxy.h"
#include "devices/VMarwenControlDeviceProxy.h"
#include "devices/VMarwenControllerProxy.h"
#include "devices/VMarwenDeviceProxy.h"
#include "devices/VPhysicalDevice.h"
#include "model/identity/VDeviceID.h"
#include "model/object/VObjectTypeTable.h"

// The compiler does not check a row's text against its class, so a misspelt name still builds. The
// second template argument is the type of the constructor's context; the four DSP value proxies
// take none and use VnewObject. Proxies and physical devices do not pair up one to one:
// VQDPDorinPhysicalDevice has no device proxy row of its own name, and VMarwenWanDeviceProxy no
// physical one. The array is local, so registration has to take what it needs during the call. The
// binder is passed by address and must outlive its use.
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
        { "VMarwenQDPIOPhysicalDevice", VnewObjectWithContext<VMarwenQDPIOPhysicalDevice, VDeviceProxy> },
        { "VMarwenWanDeviceProxy", VnewObjectWithContext<VMarwenWanDeviceProxy, VDeviceID> },
        { "VPendrelDeviceProxy", VnewObjectWithContext<VPendrelDeviceProxy, VDeviceID> },
        { "VPendrelPhysicalDevice", VnewObjectWithContext<VPendrelPhysicalDevice, VDeviceProxy> },
        { "VPhysicalDevice", VnewObjectWithContext<VPhysicalDevice, VDeviceProxy> },
        { "VQDPDorinPhysicalDevice", VnewObjectWithContext<VQDPDorinPhysicalDevice, VDeviceProxy> },
        { "VQuenbyDeviceProxy", VnewObjectWithContext<VQuenbyDeviceProxy, VDeviceID> },
        { "VQuenbyPhysicalDevice", VnewObjectWithContext<VQuenbyPhysicalDevice, VDeviceProxy> },
    };
    // clang-format on
    VObjectTypeTable::VregisterCreators (kinds);

    // A run of the control logic binds its IO modules to these value proxies.
    VCTLProxyBinder::VinstallBinder (&VDSPProxyBinder::VgetInstance());
}
