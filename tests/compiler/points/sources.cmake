list (APPEND PELORA_TEST_SOURCES
    tests/compiler/points/VCompilableIOTest.cpp
)
