list (APPEND PELORA_TEST_SOURCES
    tests/model/definitions/VAttributeIndexTest.cpp
    tests/model/definitions/VBuiltInDefinitionsTest.cpp
    tests/model/definitions/VConnectivityDefinitionTest.cpp
    tests/model/definitions/VDefinitionDocumentsTest.cpp
    tests/model/definitions/VDefinitionLibraryManagerTest.cpp
    tests/model/definitions/VDeviceDefinitionTest.cpp
    tests/model/definitions/VLuaDriverDefinitionTest.cpp
    tests/model/definitions/VModuleDefinitionTest.cpp
    tests/model/definitions/VObjectDefinitionLibraryTest.cpp
    tests/model/definitions/VParameterDefinitionTest.cpp
    tests/model/definitions/VDeviceParameterDefinitionTest.cpp
)
