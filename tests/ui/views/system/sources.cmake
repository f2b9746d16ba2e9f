list (APPEND PELORA_TEST_SOURCES
    tests/ui/views/system/VGUISystemViewsTest.cpp
)
