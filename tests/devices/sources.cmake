list (APPEND PELORA_TEST_SOURCES
    tests/devices/VBorelineMessageTest.cpp
    tests/devices/VBorelineServiceTest.cpp
    tests/devices/VBorelineServiceTransferTest.cpp
    tests/devices/VMarwenDSPDeviceProxyTest.cpp
    tests/devices/VMarwenFuzzReplayTest.cpp
    tests/devices/VDSPProxyFamiliesTest.cpp
    tests/devices/VDSPProxyManagerTest.cpp
    tests/devices/VDSPProxyTest.cpp
    tests/devices/VMarwenMessageTest.cpp
    tests/devices/VMarwenServiceAnnouncementTest.cpp
    tests/devices/VMarwenServiceRequestTest.cpp
    tests/devices/VDeviceProxyManagerTest.cpp
    tests/devices/VDeviceProxyTest.cpp
    tests/devices/VPhysicalDeviceManagerTest.cpp
    tests/devices/VPhysicalDeviceTest.cpp
    tests/devices/VProxyProcessorPoolTest.cpp
)
