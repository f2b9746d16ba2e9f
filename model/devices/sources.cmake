list (APPEND PELORA_SOURCES
    model/devices/V3rdPartyDevice.cpp
    model/devices/VBaseDevice.cpp
    model/devices/VDeviceMaps.cpp
    model/devices/VGrenmoorBasedDevice.cpp
    model/devices/VGrenmoorDSPDevice.cpp
    model/devices/VMarwenBaseDevice.cpp
    model/devices/VPhysicalDeviceLookup.cpp
)
