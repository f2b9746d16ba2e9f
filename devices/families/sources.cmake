list (APPEND PELORA_SOURCES
    devices/families/VDSPPeloraProxy.cpp
    devices/families/VDSPProxyManager.cpp
    devices/families/VDeviceServices.cpp
    devices/families/VDeviceKinds.cpp
)
