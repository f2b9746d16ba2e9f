list (APPEND PELORA_TEST_SOURCES
    tests/protocols/VDeviceParameterDefinitionTest.cpp)
