list (APPEND PELORA_TEST_SOURCES
    tests/fuzz/VFuzzTarget.cpp
    tests/fuzz/targets/adapter_files.cpp
    tests/fuzz/targets/boreline_frame.cpp
    tests/fuzz/targets/dante_login_answer.cpp
    tests/fuzz/targets/dante_text.cpp
    tests/fuzz/targets/framed_reader.cpp
    tests/fuzz/targets/lua_driver_script.cpp
    tests/fuzz/targets/dsp_parameter_file.cpp
    tests/fuzz/targets/generic_message.cpp
    tests/fuzz/targets/dante_tls_frame_header.cpp
    tests/fuzz/targets/version_file.cpp
    tests/fuzz/targets/firmware_list.cpp
    tests/fuzz/targets/design_list.cpp
)
