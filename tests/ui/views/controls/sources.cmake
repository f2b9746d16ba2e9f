list (APPEND PELORA_TEST_SOURCES
    tests/ui/views/controls/VControlThumbsTest.cpp
    tests/ui/views/controls/VGUIControlComponentTest.cpp
    tests/ui/views/controls/VGUIControlValueViewsTest.cpp
)
