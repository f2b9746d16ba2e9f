list (APPEND PELORA_SOURCES
    devices/thirdparty/V3rdPartyService.cpp
    devices/thirdparty/VDSP3rdPartyProxy.cpp
    devices/thirdparty/VDSP3rdPartyTestProcessor.cpp
    devices/thirdparty/VDSPGenericProxy.cpp
    devices/thirdparty/VGenericDSPService.cpp
    devices/thirdparty/VMarwen3rdPartyControlService.cpp
)
