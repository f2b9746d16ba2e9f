list (APPEND PELORA_SOURCES
    app/panels/VBaseSidePanel.cpp
    app/panels/VBaseTitleBarPanel.cpp
    app/panels/VComponentSelectionPanel.cpp
    app/panels/VEditorPanel.cpp
    app/panels/VMultiPageEditorPanel.cpp
    app/panels/VNVBorelineDeviceGUIComponent.cpp
    app/panels/VNVDeviceGUIComponent.cpp
    app/panels/VNVIP232DeviceGUIComponent.cpp
    app/panels/VNVMarwenDeviceGUIComponent.cpp
    app/panels/VNetworkViewDisplay.cpp
    app/panels/VNetworkViewPanel.cpp
    app/panels/VObjectPropertyPanel.cpp
    app/panels/VProjectEditorPanel.cpp
    app/panels/VSiteManagerEditorPanel.cpp
)
