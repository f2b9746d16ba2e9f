list (APPEND PELORA_SOURCES
    ui/dante/VDVDanteIOLabelGUIComponent.cpp
    ui/dante/VDVDanteOverviewGUIComponent.cpp
    ui/dante/VDanteConnectionViewPanel.cpp
    ui/dante/VDanteDetailSetupScreen.cpp
    ui/dante/VDanteDeviceSetupChannelScreen.cpp
    ui/dante/VDanteDeviceSetupConfigScreen.cpp
    ui/dante/VDanteDeviceSetupDialog.cpp
    ui/dante/VDanteDeviceSetupGeneralScreen.cpp
    ui/dante/VDanteDeviceSetupNetworkScreen.cpp
    ui/dante/VDanteEditors.cpp
    ui/dante/VDanteViewItem.cpp
    ui/dante/VDanteViewKinds.cpp
)
