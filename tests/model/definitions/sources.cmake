list (APPEND PELORA_TEST_SOURCES
    tests/model/definitions/VDefinitionLibraryManagerTest.cpp
    tests/model/definitions/VObjectDefinitionLibraryTest.cpp)
