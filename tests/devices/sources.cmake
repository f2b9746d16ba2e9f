list (APPEND PELORA_TEST_SOURCES
    tests/devices/VBorelineMessageTest.cpp
    tests/devices/VMarwenMessageTest.cpp
)
