list (APPEND PELORA_TEST_SOURCES
    tests/fuzz/VFuzzTarget.cpp
    tests/fuzz/targets/adapter_files.cpp
    tests/fuzz/targets/boreline_frame.cpp
    tests/fuzz/targets/dante_text.cpp
    tests/fuzz/targets/marwen_preset_directory.cpp
    tests/fuzz/targets/marwen_reply.cpp
)
