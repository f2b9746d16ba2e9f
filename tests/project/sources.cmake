list (APPEND PELORA_TEST_SOURCES
    tests/project/VProjectCompileTest.cpp
    tests/project/VProjectContainerTest.cpp
    tests/project/VProjectGoOnlineTest.cpp
)
