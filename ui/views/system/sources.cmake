list (APPEND PELORA_SOURCES
    ui/views/system/VGUISystemComponent.cpp
    ui/views/system/VGUISystemIO.cpp
    ui/views/system/VGUISystemLink.cpp
)
