list (APPEND PELORA_TEST_SOURCES
    tests/app/panels/VBaseTitleBarPanelTest.cpp
    tests/app/panels/VControlPanelTest.cpp
    tests/app/panels/VEditorPanelTest.cpp
    tests/app/panels/VEditorRequestTableTest.cpp
    tests/app/panels/VMultiPageEditorPanelTest.cpp
    tests/app/panels/VNVBorelineDeviceGUIComponentTest.cpp
    tests/app/panels/VNetworkViewDisplayTest.cpp
    tests/app/panels/VNetworkViewPanelTest.cpp
    tests/app/panels/VNVDeviceGUIComponentTest.cpp
    tests/app/panels/VNVIP232DeviceGUIComponentTest.cpp
    tests/app/panels/VProjectEditorPanelTest.cpp
    tests/app/panels/VSidePanelsTest.cpp
    tests/app/panels/VSiteManagerEditorPanelTest.cpp
)
