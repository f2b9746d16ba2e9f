list (APPEND PELORA_SOURCES
    ui/widgets/VLookAndFeel.cpp
    ui/widgets/QuenbyLookAndFeel.cpp
    ui/widgets/VLookAndFeels.cpp
    ui/widgets/VTitleBar.cpp
    ui/widgets/VProjectTitleBar.cpp
    ui/widgets/VLuaEditorTitleBar.cpp
    ui/widgets/VTabSelectionTitleBar.cpp
    ui/widgets/VScrollWindow.cpp
    ui/widgets/VWorkAreaWindow.cpp
    ui/widgets/VMouseMoveEventFilter.cpp
    ui/widgets/VDragAndDropData.cpp
    ui/widgets/VTreeLeafItem.cpp
    ui/widgets/VTreeBranchItem.cpp
    ui/widgets/VRotatableLabel.cpp
    ui/widgets/VClickableLabel.cpp)
