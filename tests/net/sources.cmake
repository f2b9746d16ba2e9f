list (APPEND PELORA_TEST_SOURCES
    tests/net/VNetTestSupport.cpp
    tests/net/VNetworkTimerManagerTest.cpp
    tests/net/VTCPMarwenClientTest.cpp
    tests/net/VUDPClientTest.cpp
    tests/net/VUDPServerTest.cpp
)
