list (APPEND PELORA_TEST_SOURCES
    tests/dante/AudAddressTest.cpp
    tests/dante/AudEnvTest.cpp
    tests/dante/AudErrorTest.cpp
    tests/dante/AudEventLoopTest.cpp
    tests/dante/AudFormatTest.cpp
    tests/dante/AudInterfaceTest.cpp
    tests/dante/AudLogTest.cpp
    tests/dante/AudSocketTest.cpp
    tests/dante/AudStringTest.cpp
    tests/dante/AudTimeTest.cpp
    tests/dante/DanteFuzzSeedTest.cpp
    tests/dante/DapiAuthTest.cpp
    tests/dante/DapiMsgTest.cpp
    tests/dante/DdmDiscoveryTest.cpp
    tests/dante/EventQueueTest.cpp
    tests/dante/TlsTcpClientTest.cpp
)
