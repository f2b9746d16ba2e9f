list (APPEND PELORA_TEST_SOURCES
    tests/model/object/VBaseObjectTest.cpp
    tests/model/object/VComponentTest.cpp
    tests/model/object/VObjectFactoryTest.cpp
    tests/model/object/VXmlAttributeTest.cpp
)
