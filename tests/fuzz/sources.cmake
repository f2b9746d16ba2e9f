# One file per fuzz target; each is linked into the test suite (which replays its
# corpus and regression inputs) and, with PELORA_FUZZ, into its own libFuzzer binary.
set (PELORA_FUZZ_TARGET_SOURCES
    tests/fuzz/targets/adapter_files.cpp
    tests/fuzz/targets/aw_module_list.cpp
    tests/fuzz/targets/boreline_frame.cpp
    tests/fuzz/targets/cmm_manager_body.cpp
    tests/fuzz/targets/cmm_manager_datagram.cpp
    tests/fuzz/targets/conmon_local_message.cpp
    tests/fuzz/targets/conmon_status_body.cpp
    tests/fuzz/targets/control_list_json.cpp
    tests/fuzz/targets/control_schematic.cpp
    tests/fuzz/targets/dante_domain_list.cpp
    tests/fuzz/targets/dante_domain_packet.cpp
    tests/fuzz/targets/dante_login_answer.cpp
    tests/fuzz/targets/dante_routing_answer.cpp
    tests/fuzz/targets/dante_routing_message.cpp
    tests/fuzz/targets/dante_text.cpp
    tests/fuzz/targets/dante_tls_frame_header.cpp
    tests/fuzz/targets/definition_library.cpp
    tests/fuzz/targets/design_list.cpp
    tests/fuzz/targets/device_list.cpp
    tests/fuzz/targets/downloaded_lists.cpp
    tests/fuzz/targets/excel_sheet.cpp
    tests/fuzz/targets/dsp_parameter_file.cpp
    tests/fuzz/targets/firmware_files.cpp
    tests/fuzz/targets/firmware_image.cpp
    tests/fuzz/targets/firmware_list.cpp
    tests/fuzz/targets/framed_reader.cpp
    tests/fuzz/targets/generic_description.cpp
    tests/fuzz/targets/generic_field.cpp
    tests/fuzz/targets/generic_message.cpp
    tests/fuzz/targets/generic_message_decoding.cpp
    tests/fuzz/targets/key_attributes.cpp
    tests/fuzz/targets/lua_driver_cache.cpp
    tests/fuzz/targets/lua_driver_script.cpp
    tests/fuzz/targets/lua_parameter_store.cpp
    tests/fuzz/targets/marwen_message.cpp
    tests/fuzz/targets/marwen_preset_directory.cpp
    tests/fuzz/targets/marwen_reply.cpp
    tests/fuzz/targets/netlist_cache.cpp
    tests/fuzz/targets/netlist_segments.cpp
    tests/fuzz/targets/preset_cache.cpp
    tests/fuzz/targets/settings.cpp
    tests/fuzz/targets/tcp_processor_cut.cpp
    tests/fuzz/targets/third_party_element.cpp
    tests/fuzz/targets/third_party_value.cpp
    tests/fuzz/targets/udp_datagrams.cpp
    tests/fuzz/targets/version_file.cpp
    tests/fuzz/targets/xml_parse.cpp
    tests/fuzz/targets/zip.cpp
)

list (APPEND PELORA_TEST_SOURCES
    tests/fuzz/VFuzzReplayTest.cpp
    tests/fuzz/VFuzzTarget.cpp
    ${PELORA_FUZZ_TARGET_SOURCES}
)
