list (APPEND PELORA_TEST_SOURCES
    tests/compiler/modules/VDSPModuleReferenceTest.cpp
)
