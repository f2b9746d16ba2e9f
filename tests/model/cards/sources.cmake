list (APPEND PELORA_TEST_SOURCES
    tests/model/cards/VCardConfigurationTest.cpp
    tests/model/cards/VCardConnectivityComponentTest.cpp
    tests/model/cards/VDeviceIOCardTest.cpp
)
