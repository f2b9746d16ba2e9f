list (APPEND PELORA_TEST_SOURCES
    tests/ui/dante/VDanteDeviceSetupScreensTest.cpp
    tests/ui/dante/VDanteDeviceSetupTest.cpp
    tests/ui/dante/VDanteSetupProxyRoadTest.cpp
)
