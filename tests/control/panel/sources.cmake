list (APPEND PELORA_TEST_SOURCES
    tests/control/panel/VControlBaseComponentTest.cpp
)
