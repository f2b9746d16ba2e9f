list (APPEND PELORA_SOURCES
    model/devices/families/VDeviceModelKinds.cpp
)
