list (APPEND PELORA_TEST_SOURCES
    tests/core/VAlertHelpersTest.cpp
    tests/core/VColourNamesTest.cpp
    tests/core/VCoreEssentialsTest.cpp
    tests/core/VSystemSettingsTest.cpp)
