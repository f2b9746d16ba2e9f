list (APPEND PELORA_TEST_SOURCES
    tests/model/devices/VBaseDeviceTest.cpp
    tests/model/devices/VBorelineDSPDeviceTest.cpp
    tests/model/devices/VBorelineDeviceTest.cpp
    tests/model/devices/VBorelineSMDeviceTest.cpp
    tests/model/devices/VBorelinePanelDeviceTest.cpp
    tests/model/devices/VDanteChannelSyncTest.cpp
    tests/model/devices/VDanteConnectionDetailDeviceTest.cpp
    tests/model/devices/VDanteDeviceTest.cpp
    tests/model/devices/VDanteLuaDeviceTest.cpp
    tests/model/devices/VGrenmoorDSPDeviceTest.cpp
    tests/model/devices/VMarwenBaseDeviceTest.cpp
    tests/model/devices/VMarwenControlDeviceTest.cpp
    tests/model/devices/VMarwenDSPDeviceDesignTest.cpp
    tests/model/devices/VMarwenDSPDeviceTest.cpp
    tests/model/devices/VProjectThirdPartyControlContainerTest.cpp
)
