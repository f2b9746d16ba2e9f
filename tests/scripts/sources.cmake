list (APPEND PELORA_TEST_SOURCES
    tests/scripts/VCheckFloorsTest.cpp
    tests/scripts/VCheckLinksTest.cpp
    tests/scripts/VCheckNamesTest.cpp
    tests/scripts/VTestShardsTest.cpp
)
