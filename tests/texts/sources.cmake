list (APPEND PELORA_TEST_SOURCES
    tests/texts/VEditionTableTest.cpp
    tests/texts/VTextLanguageUsesTest.cpp
    tests/texts/VTranslationTablesTest.cpp
)
