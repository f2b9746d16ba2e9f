list (APPEND PELORA_SOURCES
    ui/views/devices/VBorelineDeviceGUIComponent.cpp
    ui/views/devices/VDeviceGUIComponent.cpp
    ui/views/devices/VPhysicalDeviceDirectory.cpp
)
