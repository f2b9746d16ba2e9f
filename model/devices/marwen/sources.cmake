list (APPEND PELORA_SOURCES
    model/devices/marwen/VMarwenControlDevice.cpp
    model/devices/marwen/VMarwenDSPDevice.cpp
    model/devices/marwen/VMarwenDSPDeviceDesign.cpp
    model/devices/marwen/VPendrelDevice.cpp
)
