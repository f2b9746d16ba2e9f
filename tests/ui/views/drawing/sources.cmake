list (APPEND PELORA_TEST_SOURCES
    tests/ui/views/drawing/VGUIDrawingButtonViewsTest.cpp
    tests/ui/views/drawing/VGUIDrawingComponentTest.cpp
)
