list (APPEND PELORA_TEST_SOURCES
    tests/ui/widgets/VFontLayerTest.cpp
    tests/ui/widgets/VLookAndFeelTest.cpp
    tests/ui/widgets/VTitleBarTest.cpp
    tests/ui/widgets/VScrollWindowTest.cpp
    tests/ui/widgets/VMouseMoveEventFilterTest.cpp
    tests/ui/widgets/VTreeItemTest.cpp
    tests/ui/widgets/VLabelTest.cpp
    tests/ui/widgets/VInputTextBoxTest.cpp
    tests/ui/widgets/VComboBoxInputTest.cpp
    tests/ui/widgets/VPropertyButtonBoxTest.cpp
    tests/ui/widgets/VFileSelectionBoxTest.cpp
    tests/ui/widgets/VTableCellTest.cpp
)
