list (APPEND PELORA_TEST_SUPPORT_SOURCES
    tests/peers/VSimulatedBorelineDevice.cpp
    tests/peers/VSimulatedBorelineTCPDevice.cpp
    tests/peers/VSimulatedBorelineDSPDevice.cpp
    tests/peers/VSimulatedControlClient.cpp
    tests/peers/VSimulatedDanteDevice.cpp
    tests/peers/VSimulatedDomainManager.cpp
    tests/peers/VSimulatedDomainPeer.cpp
    tests/peers/VSimulatedGrenmoorDevice.cpp
    tests/peers/VSimulatedMarwenDevice.cpp
    tests/peers/VSimulatedProtocolDevice.cpp
    tests/peers/VSimulatedTlsServer.cpp
    tests/peers/VTestCertificates.cpp
    tests/peers/VFakeHttpServer.cpp
    tests/peers/VLoopbackPeers.cpp
    tests/peers/VSimulatedConMonServer.cpp
    tests/peers/VSimulatedConMonManager.cpp
    tests/peers/VSimulatedSerialDevice.cpp
    tests/peers/VSimulatedMarwenBootLoader.cpp
    tests/peers/VSimulatedBorelineUSBDevice.cpp
)
# The peers' own tests.
list (APPEND PELORA_TEST_SOURCES tests/peers/VPeerStopsTest.cpp)
