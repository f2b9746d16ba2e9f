list (APPEND PELORA_SOURCES
    devices/physical/VBorelinePhysicalDevice.cpp
    devices/physical/VBorelinePhysicalDeviceFirmware.cpp
    devices/physical/VBorelinePhysicalDeviceSettings.cpp
    devices/physical/VDSPPhysicalDesignExport.cpp
    devices/physical/VDantePhysicalDevice.cpp
    devices/physical/VMarwenDSPPhysicalDesign.cpp
    devices/physical/VPhysicalDevice.cpp
    devices/physical/VPhysicalDeviceManager.cpp
    devices/physical/VRememberedBudget.cpp
    devices/physical/VRememberedDevices.cpp
)
