list (APPEND PELORA_SOURCES
    dante/ui/VDanteDeviceSetupScreen.cpp
)
