list (APPEND PELORA_TEST_SOURCES
    tests/ui/views/devices/VDeviceBlockTest.cpp
    tests/ui/views/devices/VDeviceKindBlocksTest.cpp
    tests/ui/views/devices/VPendrelLogoTest.cpp
)
