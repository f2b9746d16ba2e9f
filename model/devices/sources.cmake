list (APPEND PELORA_SOURCES
    model/devices/V3rdPartyDevice.cpp
    model/devices/VBaseDevice.cpp
    model/devices/VBorelineBaseDevice.cpp
    model/devices/VBorelineDevice.cpp
    model/devices/VBorelineSMDevice.cpp
    model/devices/VDanteChannelSync.cpp
    model/devices/VDeviceDrawing.cpp
    model/devices/VDeviceMaps.cpp
    model/devices/VGrenmoorBasedDevice.cpp
    model/devices/VGrenmoorDSPDevice.cpp
    model/devices/VMarwenBaseDevice.cpp
    model/devices/VMarwenControlDevice.cpp
    model/devices/VMarwenDSPDevice.cpp
    model/devices/VMarwenDSPDeviceDesign.cpp
    model/devices/VPhysicalDeviceLookup.cpp
    model/devices/VDeviceModelKinds.cpp
)
