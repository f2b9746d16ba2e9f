list (APPEND PELORA_TEST_SOURCES
    tests/ui/views/modules/VDSPSchematicViewsTest.cpp
    tests/ui/views/modules/VGUICTLModuleComponentTest.cpp
    tests/ui/views/modules/VGUIControlGraphComponentTest.cpp
    tests/ui/views/modules/VGraphResponseTest.cpp
    tests/ui/views/modules/VGUIDSPIOTest.cpp
    tests/ui/views/modules/VGUIDSPLinkTest.cpp
    tests/ui/views/modules/VGUIAWDSPModuleComponentTest.cpp
    tests/ui/views/modules/VGUIDSPModuleComponentTest.cpp
)
