list (APPEND PELORA_SOURCES
    model/devices/grenmoor/VGrenmoorBasedDevice.cpp
    model/devices/grenmoor/VGrenmoorDSPDevice.cpp
)
