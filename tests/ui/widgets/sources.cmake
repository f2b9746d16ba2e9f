list (APPEND PELORA_TEST_SOURCES
    tests/ui/widgets/VLookAndFeelTest.cpp
    tests/ui/widgets/VTitleBarTest.cpp
    tests/ui/widgets/VScrollWindowTest.cpp
    tests/ui/widgets/VMouseMoveEventFilterTest.cpp
    tests/ui/widgets/VTreeItemTest.cpp
    tests/ui/widgets/VLabelTest.cpp)
