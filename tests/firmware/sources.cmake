list (APPEND PELORA_TEST_SOURCES
    tests/firmware/VFirmwareTest.cpp
)
