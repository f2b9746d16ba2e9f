list (APPEND PELORA_TEST_SOURCES
    tests/model/cards/VDeviceIOCardTest.cpp)
