list (APPEND PELORA_TEST_SOURCES
    tests/core/VCoreEssentialsTest.cpp
    tests/core/VSystemSettingsTest.cpp)
