list (APPEND PELORA_TEST_SOURCES
    tests/ui/views/core/VGUIComponentTest.cpp
    tests/ui/views/core/VGUIConnectivityComponentTest.cpp
    tests/ui/views/core/VGUIDragableComponentTest.cpp
    tests/ui/views/core/VGUISizableComponentTest.cpp
    tests/ui/views/core/VSharedDrawingResourcesTest.cpp
)
