list (APPEND PELORA_TEST_SOURCES
    tests/compiler/data/VCompiledDataTest.cpp
)
