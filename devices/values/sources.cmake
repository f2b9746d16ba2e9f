list (APPEND PELORA_SOURCES
    devices/values/VAttachedProxySet.cpp
    devices/values/VDSPProxy.cpp
    devices/values/VDSPProxyParameterLink.cpp
    devices/values/VDSPProxySink.cpp
    devices/values/VDSPServices.cpp
    devices/values/VDSPPeloraProxy.cpp
    devices/values/VDSPProxyManager.cpp
)
