list (APPEND PELORA_SOURCES
    ui/views/modules/VGUICTLIO.cpp
    ui/views/modules/VGUICTLModuleComponent.cpp
    ui/views/modules/VGUIDSPIO.cpp
    ui/views/modules/VGUIAWDSPModuleComponent.cpp
    ui/views/modules/VGUIDSPModuleComponent.cpp
    ui/views/modules/VGUIDSPPhysicalIO.cpp
    ui/views/modules/VGUIDSPSpecialModuleComponents.cpp
    ui/views/modules/VGUIControlGraphComponent.cpp
    ui/views/modules/VGraphResponse.cpp
)
