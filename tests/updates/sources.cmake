list (APPEND PELORA_TEST_SOURCES
    tests/updates/VURLFileLoaderTest.cpp
    tests/updates/VVersionCheckerTest.cpp
    tests/updates/VSoftwareLoaderTest.cpp
)
