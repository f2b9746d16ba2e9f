list (APPEND PELORA_SOURCES
    ui/views/wiring/VGUIIO.cpp
    ui/views/wiring/VGUIIOLook.cpp
    ui/views/wiring/VGUILink.cpp
)
