list (APPEND PELORA_TEST_SOURCES
    tests/model/ids/VIOBufferAllocatorTest.cpp
    tests/model/ids/VUniqueRegistryTest.cpp
)
