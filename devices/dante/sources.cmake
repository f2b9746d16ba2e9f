list (APPEND PELORA_SOURCES
    devices/dante/VDanteConfigurationFace.cpp
    devices/dante/VDanteDeviceProxy.cpp
    devices/dante/VDanteDeviceProxyManager.cpp
    devices/dante/VDanteFamily.cpp
)
