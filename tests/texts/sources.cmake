list (APPEND PELORA_TEST_SOURCES
    tests/texts/VEditionTableTest.cpp
)
