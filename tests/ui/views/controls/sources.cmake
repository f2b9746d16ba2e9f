list (APPEND PELORA_TEST_SOURCES
    tests/ui/views/controls/VControlThumbsTest.cpp
    tests/ui/views/controls/VGUIControlCTLTextEditorTest.cpp
    tests/ui/views/controls/VGUIControlComponentTest.cpp
    tests/ui/views/controls/VGUIControlMeterLedTest.cpp
    tests/ui/views/controls/VGUIControlTextBoxTest.cpp
    tests/ui/views/controls/VGUIControlItemViewsTest.cpp
    tests/ui/views/controls/VGUIControlValueViewsTest.cpp
)
