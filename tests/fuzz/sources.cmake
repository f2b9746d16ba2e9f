list (APPEND PELORA_TEST_SOURCES
    tests/fuzz/VFuzzTarget.cpp)
