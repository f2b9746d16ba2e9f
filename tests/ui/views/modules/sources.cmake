list (APPEND PELORA_TEST_SOURCES
    tests/ui/views/modules/VGUIAWDSPModuleComponentTest.cpp
    tests/ui/views/modules/VGUIDSPModuleComponentTest.cpp
)
