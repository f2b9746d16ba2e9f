list (APPEND PELORA_SOURCES
    ui/editors/VEditorClipboard.cpp
    ui/editors/VEditorSidePanels.cpp
    ui/editors/VSelectableDisplay.cpp
    ui/editors/VBaseEditor.cpp
    ui/editors/VDocumentDataDialogFace.cpp
    ui/editors/VDocumentEditor.cpp
    ui/editors/VSchematicEditor.cpp
    ui/editors/VControlSchematicEditor.cpp
    ui/editors/VControlPanelBackground.cpp
    ui/editors/VControlPanelEditor.cpp
    ui/editors/VControlDisplay.cpp
    ui/editors/VMiniControlPanelEditor.cpp
    ui/editors/VProjectEditor.cpp
    ui/editors/VSchedulerEditor.cpp
    ui/editors/VSM3rdPartyControlEditor.cpp
    ui/editors/VEditorKinds.cpp
)
