list (APPEND PELORA_TEST_SOURCES
    tests/ui/dante/VDanteDeviceSetupTest.cpp
)
