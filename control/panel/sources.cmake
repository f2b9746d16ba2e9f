list (APPEND PELORA_SOURCES
    control/panel/VControlBaseComponent.cpp
)
