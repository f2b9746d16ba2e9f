list (APPEND PELORA_SOURCES
    ui/views/modules/VGUIAWDSPModuleComponent.cpp
    ui/views/modules/VGUIDSPModuleComponent.cpp
    ui/views/modules/VGUIDSPSpecialModuleComponents.cpp
)
