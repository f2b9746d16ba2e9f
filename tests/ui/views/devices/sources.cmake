list (APPEND PELORA_TEST_SOURCES
    tests/ui/views/devices/VDeviceBlockTest.cpp
)
