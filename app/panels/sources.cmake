list (APPEND PELORA_SOURCES
    app/panels/VBaseSidePanel.cpp
    app/panels/VBaseTitleBarPanel.cpp
    app/panels/VComponentSelectionPanel.cpp
    app/panels/VControlPanel.cpp
    app/panels/VEditorPanel.cpp
    app/panels/VNVBorelineDeviceGUIComponent.cpp
    app/panels/VEditorPanelControlPanels.cpp
    app/panels/VLuaDriverEditorPanel.cpp
    app/panels/VMultiPageControlPanel.cpp
    app/panels/VNVDeviceGUIComponent.cpp
    app/panels/VNVIP232DeviceGUIComponent.cpp
    app/panels/VNVMarwenDeviceGUIComponent.cpp
    app/panels/VNetworkViewDisplay.cpp
    app/panels/VNetworkViewPanel.cpp
    app/panels/VObjectPropertyPanel.cpp
    app/panels/VProjectEditorPanel.cpp
)
