list (APPEND PELORA_SOURCES
    ui/dante/VDanteDeviceSetupChannelScreen.cpp
    ui/dante/VDanteDeviceSetupDialog.cpp
)
