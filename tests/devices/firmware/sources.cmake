list (APPEND PELORA_TEST_SOURCES
    tests/devices/firmware/VFirmwareTest.cpp)
