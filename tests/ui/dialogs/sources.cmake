list (APPEND PELORA_TEST_SOURCES
    tests/ui/dialogs/VConsoleDialogsTest.cpp
)
