list (APPEND PELORA_SOURCES
    ui/dante/VDanteDetailSetupScreen.cpp
    ui/dante/VDanteDeviceSetupChannelScreen.cpp
    ui/dante/VDanteDeviceSetupConfigScreen.cpp
    ui/dante/VDanteDeviceSetupDialog.cpp
    ui/dante/VDanteDeviceSetupGeneralScreen.cpp
    ui/dante/VDanteDeviceSetupNetworkScreen.cpp
)
