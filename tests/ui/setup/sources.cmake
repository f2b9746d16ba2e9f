list (APPEND PELORA_TEST_SOURCES
    tests/ui/setup/VDeviceSetupDialogsTest.cpp
    tests/ui/setup/VNetworkInterfaceSelectionDialogTest.cpp
)
