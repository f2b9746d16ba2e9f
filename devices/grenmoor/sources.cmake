list (APPEND PELORA_SOURCES
    devices/grenmoor/VDSPGrenmoorProxy.cpp
    devices/grenmoor/VGrenmoorDSPDeviceProxy.cpp
    devices/grenmoor/VGrenmoorDeviceProxy.cpp
    devices/grenmoor/VGrenmoorDeviceProxyManager.cpp
    devices/grenmoor/VGrenmoorService.cpp
    devices/grenmoor/VGrenmoorFamily.cpp
)
