list (APPEND PELORA_TEST_SOURCES
    tests/compiler/ids/VIOBufferAllocatorTest.cpp
    tests/compiler/ids/VUniqueRegistryTest.cpp
)
