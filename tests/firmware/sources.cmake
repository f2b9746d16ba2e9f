list (APPEND PELORA_TEST_SOURCES
    tests/firmware/VFirmwareTest.cpp
    tests/firmware/VFirmwareLoadTest.cpp
)
