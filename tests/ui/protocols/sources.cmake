list (APPEND PELORA_TEST_SOURCES
    tests/ui/protocols/VConsole3rdPartyControlConfigDialogTest.cpp
    tests/ui/protocols/VConsole3rdPartyControlManagerDialogTest.cpp
    tests/ui/protocols/VConsoleGenericControlDialogTest.cpp
    tests/ui/protocols/VConsoleNativeControlStringDialogTest.cpp
)
