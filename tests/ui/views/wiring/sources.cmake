list (APPEND PELORA_TEST_SOURCES
    tests/ui/views/wiring/VGUIIOLinkDragTest.cpp
    tests/ui/views/wiring/VGUIIOTest.cpp
    tests/ui/views/wiring/VGUILinkEditingTest.cpp
    tests/ui/views/wiring/VGUILinkTest.cpp
)
