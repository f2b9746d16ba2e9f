list (APPEND PELORA_TEST_SOURCES
    tests/ui/setup/VConsoleDeviceIPMappingDialogTest.cpp
    tests/ui/setup/VDeviceSetupDialogsTest.cpp
    tests/ui/setup/VNetworkInterfaceSelectionDialogTest.cpp
    tests/ui/setup/VDeviceSetupNetworkScreenTest.cpp
    tests/ui/setup/VDeviceSetupGeneralScreenTest.cpp
)
