list (APPEND PELORA_TEST_SOURCES
    tests/devices/VMarwenMessageTest.cpp)
