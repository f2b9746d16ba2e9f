list (APPEND PELORA_SOURCES
    devices/families/VDeviceServices.cpp
    devices/families/VDeviceKinds.cpp
)
