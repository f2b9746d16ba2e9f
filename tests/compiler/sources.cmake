list (APPEND PELORA_TEST_SOURCES
    tests/compiler/VSchematicContainerTest.cpp
)
