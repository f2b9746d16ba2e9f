/*
 * Connects class names in text form to functions that construct the matching objects, and hands
 * the whole table to VObjectTypeTable in one call. Each row pairs a name with a creator template
 * instantiated for that class. Seventeen device rows use the creator that passes a context on as a
 * VPhysicalDeviceFace, while the three project container and component rows use the plain creator.
 * A class must be complete at this point to be constructed, which is why the device headers are
 * included here.
 */
#include "model/devices/VDeviceModelKinds.h"

#include "model/devices/V3rdPartyDevice.h"
#include "model/devices/VBorConsoleDevice.h"
#include "model/devices/VBorelineDSPDevice.h"
#include "model/devices/VBorelineMiniDevice.h"
#include "model/devices/VBorelinePanelDevice.h"
#include "model/devices/VBorelineSMDevice.h"
#include "model/devices/VDanteConnectionDetailDevice.h"
#include "model/devices/VDanteLuaDevice.h"
#include "model/devices/VGenericDevice.h"
#include "model/devices/VGrenmoorDSPDevice.h"
#include "model/devices/VMarwenControlDevice.h"
#include "model/devices/VMarwenDSPDevice.h"
#include "model/devices/VPendrelDevice.h"
#include "model/devices/VPhysicalDeviceFace.h"
#include "model/devices/VProjectThirdPartyControlContainer.h"
#include "model/devices/VProjectWebServerContainer.h"
#include "model/object/VObjectTypeTable.h"

// Run this before creating any of these objects through the type table. To add a class, include
// its header and add a row whose text matches the name used for lookup; the compiler does not
// compare that text with the template argument, so a typing slip would go unnoticed. The array is
// local and ends with this function, so the registration must not keep a pointer into it, though
// the name literals themselves last for the whole run.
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
