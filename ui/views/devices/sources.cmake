list (APPEND PELORA_SOURCES
    ui/views/devices/VBorelineDeviceGUIComponent.cpp
    ui/views/devices/VDanteDeviceGUIComponent.cpp
    ui/views/devices/VDeviceGUIComponent.cpp
    ui/views/devices/VMarwenControlDeviceGUIComponent.cpp
    ui/views/devices/VMarwenDeviceGUIComponent.cpp
    ui/views/devices/VPendrelDeviceGUIComponent.cpp
    ui/views/devices/VPendrelLogo.cpp
    ui/views/devices/VPhysicalDeviceDirectory.cpp
    ui/views/devices/VPlainDeviceGUIComponents.cpp
    ui/views/devices/VPopupMenuChoice.cpp
)
