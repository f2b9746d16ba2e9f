list (APPEND PELORA_TEST_SOURCES
    tests/compiler/VSchematicCardsTest.cpp
    tests/compiler/VSchematicCompileTest.cpp
    tests/compiler/VSchematicContainerTest.cpp
)
