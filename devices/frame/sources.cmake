list (APPEND PELORA_SOURCES
    devices/frame/VAddressAnchors.cpp
    devices/frame/VAddressTally.cpp
    devices/frame/VAnsweringAddresses.cpp
    devices/frame/VBaseProxy.cpp
    devices/frame/VCommandOutcome.cpp
    devices/frame/VDeviceDesignSteps.cpp
    devices/frame/VDeviceProxy.cpp
    devices/frame/VProxyProcessorPool.cpp
    devices/frame/VDeviceFamilies.cpp
    devices/frame/VDeviceProxyManager.cpp
    devices/frame/VIdentityAdmission.cpp
    devices/frame/VLineProxyMaker.cpp
    devices/frame/VProxyAdmission.cpp
    devices/frame/VProxyListenerLists.cpp
    devices/frame/VServiceLife.cpp
)
