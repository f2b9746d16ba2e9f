list (APPEND PELORA_TEST_SOURCES
    tests/project/VDanteConnectionDetailContainerTest.cpp
    tests/project/VProjectCompileTest.cpp
    tests/project/VProjectContainerTest.cpp
    tests/project/VProjectFileFormatTest.cpp
    tests/project/VProjectGoOnlineTest.cpp
    tests/project/VPanelFamiliesFormatTest.cpp
    tests/project/VProjectScheduleContainerTest.cpp
)
