list (APPEND PELORA_SOURCES
    ui/views/devices/VPendrelLogo.cpp
    ui/views/devices/VPopupMenuChoice.cpp
)
