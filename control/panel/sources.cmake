list (APPEND PELORA_SOURCES
    control/panel/VControlBaseComponent.cpp
    control/panel/VControlBaseComponentParameters.cpp
    control/panel/VControlBaseComponentProperties.cpp
    control/panel/VControlBaseComponentWeb.cpp
)
