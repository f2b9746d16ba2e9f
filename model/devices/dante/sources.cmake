list (APPEND PELORA_SOURCES
    model/devices/dante/VDanteBrandImages.cpp
    model/devices/dante/VDanteConnectionDetailDevice.cpp
    model/devices/dante/VDanteDevice.cpp
    model/devices/dante/VDanteLuaDevice.cpp
)
