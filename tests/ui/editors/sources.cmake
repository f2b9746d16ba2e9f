list (APPEND PELORA_TEST_SOURCES
    tests/ui/editors/VGridImagesTest.cpp
    tests/ui/editors/VSelectableDisplayTest.cpp
    tests/ui/editors/VBaseEditorTest.cpp
    tests/ui/editors/VEditorMoveTest.cpp
    tests/ui/editors/VEditorEditingTest.cpp
    tests/ui/editors/VEditorWiringTest.cpp
    tests/ui/editors/VDisplayOperationsTest.cpp
    tests/ui/editors/VDisplayPresetMarksTest.cpp
    tests/ui/editors/VProjectEditorDropTest.cpp
    tests/ui/editors/VSchematicEditorTest.cpp
    tests/ui/editors/VControlSchematicEditorTest.cpp
    tests/ui/editors/VControlPanelEditorTest.cpp
    tests/ui/editors/VSchedulerEditorTest.cpp
    tests/ui/editors/VSM3rdPartyControlEditorTest.cpp
    tests/ui/editors/VLuaDriverEditorTest.cpp
    tests/ui/editors/VLuaDriverScriptEditorTest.cpp
)
