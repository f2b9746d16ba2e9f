/*
 * Fills the object-type table with creators for the device classes and for the project's
 * third-party control and web server containers, so that objects can be made from a class name.
 * Each entry pairs a name with an instantiated creator function, and the whole array is handed
 * over in one call. Nothing is constructed here; a device comes into being only when its creator
 * is run.
 */
#include "model/devices/families/VDeviceModelKinds.h"

#include "model/devices/thirdparty/V3rdPartyDevice.h"
#include "model/devices/console/VBorConsoleDevice.h"
#include "model/devices/boreline/VBorelineDSPDevice.h"
#include "model/devices/boreline/VBorelineMiniDevice.h"
#include "model/devices/boreline/VBorelinePanelDevice.h"
#include "model/devices/boreline/VBorelineSMDevice.h"
#include "model/devices/dante/VDanteConnectionDetailDevice.h"
#include "model/devices/dante/VDanteLuaDevice.h"
#include "model/devices/thirdparty/VGenericDevice.h"
#include "model/devices/grenmoor/VGrenmoorDSPDevice.h"
#include "model/devices/marwen/VMarwenControlDevice.h"
#include "model/devices/marwen/VMarwenDSPDevice.h"
#include "model/devices/marwen/VPendrelDevice.h"
#include "model/devices/frame/VPhysicalDeviceFace.h"
#include "model/devices/frame/VProjectThirdPartyControlContainer.h"
#include "model/devices/frame/VProjectWebServerContainer.h"
#include "model/object/VObjectTypeTable.h"

// Every string repeats the class named in the template argument beside it, and the two must be
// changed together: a mismatch still compiles but creates the wrong class under that name. A class
// whose constructor takes a `VPhysicalDeviceFace*` needs `VnewObjectWithContext`, one built
// without context needs `VnewObject`. The rows are sorted by name with capitals before small
// letters, which is why `VBorConsoleDevice` precedes `VBorelineDSPDevice`. A new device class
// needs its header above and a row here.
void VregisterDeviceModelKinds()
{
    // Devices take their optional physical device as a VPhysicalDeviceFace*; the
    // site-master devices' containers take no context.
    // clang-format off
    const VObjectClass kinds[] = {
        { "V3rdPartyDevice", VnewObjectWithContext<V3rdPartyDevice, VPhysicalDeviceFace> },
        { "VBorConsoleDevice", VnewObjectWithContext<VBorConsoleDevice, VPhysicalDeviceFace> },
        { "VBorelineDSPDevice", VnewObjectWithContext<VBorelineDSPDevice, VPhysicalDeviceFace> },
        { "VBorelineMiniDevice", VnewObjectWithContext<VBorelineMiniDevice, VPhysicalDeviceFace> },
        { "VBorelinePCDevice", VnewObjectWithContext<VBorelinePCDevice, VPhysicalDeviceFace> },
        { "VBorelineSMDevice", VnewObjectWithContext<VBorelineSMDevice, VPhysicalDeviceFace> },
        { "VBorelineTouchDevice", VnewObjectWithContext<VBorelineTouchDevice, VPhysicalDeviceFace> },
        { "VDanteConnectionDetailDevice", VnewObjectWithContext<VDanteConnectionDetailDevice, VPhysicalDeviceFace> },
        { "VDanteDevice", VnewObjectWithContext<VDanteDevice, VPhysicalDeviceFace> },
        { "VDanteLuaDevice", VnewObjectWithContext<VDanteLuaDevice, VPhysicalDeviceFace> },
        { "VGenericDevice", VnewObjectWithContext<VGenericDevice, VPhysicalDeviceFace> },
        { "VGrenmoorDSPDevice", VnewObjectWithContext<VGrenmoorDSPDevice, VPhysicalDeviceFace> },
        { "VMarwenControlDevice", VnewObjectWithContext<VMarwenControlDevice, VPhysicalDeviceFace> },
        { "VMarwenDSPDevice", VnewObjectWithContext<VMarwenDSPDevice, VPhysicalDeviceFace> },
        { "VMarwenQDPIODevice", VnewObjectWithContext<VMarwenQDPIODevice, VPhysicalDeviceFace> },
        { "VPendrelDevice", VnewObjectWithContext<VPendrelDevice, VPhysicalDeviceFace> },
        { "VProjectThirdPartyControlComponent", VnewObject<VProjectThirdPartyControlComponent> },
        { "VProjectThirdPartyControlContainer", VnewObject<VProjectThirdPartyControlContainer> },
        { "VProjectWebServerContainer", VnewObject<VProjectWebServerContainer> },
        { "VQDPDorinDevice", VnewObjectWithContext<VQDPDorinDevice, VPhysicalDeviceFace> },
    };
    // clang-format on
    VObjectTypeTable::VregisterCreators (kinds);
}
