list (APPEND PELORA_SOURCES
    control/panel/VControlBaseComponent.cpp
    control/panel/VControlBaseComponentParameters.cpp
    control/panel/VControlBaseComponentProperties.cpp
    control/panel/VControlBaseComponentWeb.cpp
    control/panel/VControlButtonComponent.cpp
    control/panel/VControlDialComponent.cpp
    control/panel/VControlPanelCANContainer.cpp
    control/panel/VControlPanelContainer.cpp
    control/panel/VControlPanelKinds.cpp
    control/panel/VControlPanelMiniContainer.cpp
    control/panel/VControlPanelWebContainer.cpp
    control/panel/VExpandableControlPanelContainer.cpp
)
