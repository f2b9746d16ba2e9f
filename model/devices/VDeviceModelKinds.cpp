#include "model/devices/VDeviceModelKinds.h"

#include "model/devices/V3rdPartyDevice.h"
#include "model/devices/VBorelineSMDevice.h"
#include "model/devices/VGrenmoorDSPDevice.h"
#include "model/devices/VMarwenControlDevice.h"
#include "model/devices/VMarwenDSPDevice.h"
#include "model/devices/VPhysicalDeviceFace.h"
#include "model/object/VObjectTypeTable.h"

void VregisterDeviceModelKinds()
{
    // Devices take their optional physical device as a VPhysicalDeviceFace*.
    // clang-format off
    const VObjectClass kinds[] = {
        { "V3rdPartyDevice", VnewObjectWithContext<V3rdPartyDevice, VPhysicalDeviceFace> },
        { "VBorelineSMDevice", VnewObjectWithContext<VBorelineSMDevice, VPhysicalDeviceFace> },
        { "VGrenmoorDSPDevice", VnewObjectWithContext<VGrenmoorDSPDevice, VPhysicalDeviceFace> },
        { "VMarwenControlDevice", VnewObjectWithContext<VMarwenControlDevice, VPhysicalDeviceFace> },
        { "VMarwenDSPDevice", VnewObjectWithContext<VMarwenDSPDevice, VPhysicalDeviceFace> },
        { "VMarwenQDPIODevice", VnewObjectWithContext<VMarwenQDPIODevice, VPhysicalDeviceFace> },
    };
    // clang-format on
    VObjectTypeTable::VregisterCreators (kinds);
}
