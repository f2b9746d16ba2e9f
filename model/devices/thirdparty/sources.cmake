list (APPEND PELORA_SOURCES
    model/devices/thirdparty/V3rdPartyDevice.cpp
    model/devices/thirdparty/VGenericDevice.cpp
)
