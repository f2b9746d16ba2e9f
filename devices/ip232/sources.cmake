list (APPEND PELORA_SOURCES
    devices/ip232/VIP232DeviceProxy.cpp
    devices/ip232/VIP232DeviceProxyManager.cpp
    devices/ip232/VIP232Service.cpp
    devices/ip232/VIP232Family.cpp
)
