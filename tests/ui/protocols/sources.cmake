list (APPEND PELORA_TEST_SOURCES
    tests/ui/protocols/VConsoleGenericControlDialogTest.cpp
    tests/ui/protocols/VConsoleNativeControlStringDialogTest.cpp
)
