list (APPEND PELORA_TEST_SOURCES
    tests/protocols/VDSPGenericParameterIDTest.cpp
    tests/protocols/VFlagReadingTest.cpp
    tests/protocols/VGenericProtocolDefinitionTest.cpp
    tests/protocols/VGenericMessageTest.cpp
    tests/protocols/VGenericMessageDecodingTest.cpp
    tests/protocols/VGenericProtocolDescriptionTest.cpp
    tests/protocols/VGenericProtocolProcessingTest.cpp
    tests/protocols/VGenericProtocolRecordsTest.cpp
    tests/protocols/VKeyAttributeTextTest.cpp
    tests/protocols/VParameterBindingTest.cpp
    tests/protocols/VGenericSpecialStreamTest.cpp
    tests/protocols/VIP232ConfigMessageTest.cpp
    tests/protocols/VSavedTextRoundTripTest.cpp
)
