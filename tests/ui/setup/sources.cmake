list (APPEND PELORA_TEST_SOURCES
    tests/ui/setup/VConsoleDeviceIPMappingDialogTest.cpp
    tests/ui/setup/VDeviceSetupDialogsTest.cpp
    tests/ui/setup/VNetworkInterfaceSelectionDialogTest.cpp
    tests/ui/setup/VDeviceSetupNetworkScreenTest.cpp
    tests/ui/setup/VDeviceSetupGeneralScreenTest.cpp
    tests/ui/setup/VDeviceSetupDeviceTabsTest.cpp
    tests/ui/setup/VDeviceSetupWallPanelIOTabsTest.cpp
    tests/ui/setup/VIP232DeviceSetupDialogTest.cpp
    tests/ui/setup/VSetupCommandResultTest.cpp
    tests/ui/setup/VDeviceSetupCardConfigScreenTest.cpp
    tests/ui/setup/VDeviceCardConfigWarningTest.cpp
)
