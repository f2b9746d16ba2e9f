list (APPEND PELORA_TEST_SOURCES
    tests/fuzz/VFuzzTarget.cpp
    tests/fuzz/targets/boreline_frame.cpp)
