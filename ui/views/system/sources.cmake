list (APPEND PELORA_SOURCES
    ui/views/system/VGUISystemComponent.cpp
    ui/views/system/VGUISystemDanteConnectionDetailIO.cpp
    ui/views/system/VGUISystemDanteConnectionDetailLink.cpp
    ui/views/system/VGUISystemIO.cpp
    ui/views/system/VGUISystemLink.cpp
)
