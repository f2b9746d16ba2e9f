list (APPEND PELORA_SOURCES
    ui/setup/VConsoleDeviceIPMappingDialog.cpp
    ui/setup/VConsoleDeviceIPMappingScreen.cpp
    ui/setup/VDeviceSetupScreen.cpp
    ui/setup/VDeviceSetupDialogs.cpp
    ui/setup/VDeviceSetupChoice.cpp
    ui/setup/VNetworkInterfaceSelectionDialog.cpp
    ui/setup/VDeviceSetupNetworkScreen.cpp
    ui/setup/VDeviceSetupGeneralScreen.cpp
)
