list (APPEND PELORA_SOURCES
    ui/views/modules/VGUIDSPModuleComponent.cpp
    ui/views/modules/VGUIDSPSpecialModuleComponents.cpp
)
