list (APPEND PELORA_SOURCES
    ui/setup/VConsoleDeviceIPMappingDialog.cpp
    ui/setup/VConsoleDeviceIPMappingScreen.cpp
    ui/setup/VDeviceSetupScreen.cpp
    ui/setup/VDeviceSetupDialogs.cpp
    ui/setup/VDeviceSetupChoice.cpp
    ui/setup/VNetworkInterfaceSelectionDialog.cpp
    ui/setup/VDeviceSetupNetworkScreen.cpp
    ui/setup/VDeviceSetupGeneralScreen.cpp
    ui/setup/VDeviceSetupResourceScreen.cpp
    ui/setup/VDeviceSetupUSBScreen.cpp
    ui/setup/VDeviceSetupForceDanteNetworkScreen.cpp
    ui/setup/VIP232DeviceSetupDialog.cpp
    ui/setup/VIP232DeviceSetupScreens.cpp
    ui/setup/VDeviceSetupCardConfigScreen.cpp
    ui/setup/VDeviceCardConfigWarningScreen.cpp
    ui/setup/VDeviceCardConfigWarningDialog.cpp
)
