list (APPEND PELORA_TEST_SOURCES
    tests/net/VFramedReaderTest.cpp
    tests/net/VKeyedWorkerPoolTest.cpp
    tests/net/VListenerCallsTest.cpp
    tests/net/VNetTestSupport.cpp
    tests/net/VNetworkTimerManagerTest.cpp
    tests/net/VTCPClientTest.cpp
    tests/net/VTCPFramedClientTest.cpp
    tests/net/VTCPMarwenClientTest.cpp
    tests/net/VTCPMarwenRequestPollerTest.cpp
    tests/net/VMarwenFrameReaderTest.cpp
    tests/net/VTCPServerTest.cpp
    tests/net/VUDPClientTest.cpp
    tests/net/VUDPGenericServerTest.cpp
    tests/net/VUDPServerTest.cpp
    tests/net/VURLConnectionTest.cpp
    tests/net/VSerialPortTest.cpp
)
