list (APPEND PELORA_TEST_SOURCES
    tests/ui/dante/VDanteConnectionViewPanelTest.cpp
    tests/ui/dante/VDanteDeviceSetupScreensTest.cpp
    tests/ui/dante/VDanteDeviceSetupTest.cpp
    tests/ui/dante/VDanteEditorsTest.cpp
    tests/ui/dante/VDanteSetupProxyRoadTest.cpp
    tests/ui/dante/VDanteViewItemsTest.cpp
)
