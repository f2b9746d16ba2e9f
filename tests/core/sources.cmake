list (APPEND PELORA_TEST_SOURCES
    tests/core/VColourNamesTest.cpp
    tests/core/VCoreEssentialsTest.cpp)
