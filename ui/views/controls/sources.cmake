list (APPEND PELORA_SOURCES
    ui/views/controls/VControlComboBox.cpp
    ui/views/controls/VControlGraphThumb.cpp
    ui/views/controls/VControlItemDrop.cpp
    ui/views/controls/VControlSelectThumb.cpp
    ui/views/controls/VControlSliderThumb.cpp
    ui/views/controls/VGUIControlCTLTextEditorComponent.cpp
    ui/views/controls/VGUIControlComponent.cpp
    ui/views/controls/VGUIControlLedComponent.cpp
    ui/views/controls/VGUIControlMeterComponent.cpp
    ui/views/controls/VGUIControlTextBoxComponent.cpp
    ui/views/controls/VGUIControlCANControlComponent.cpp
    ui/views/controls/VGUIControlComponent.cpp
    ui/views/controls/VGUIControlMiniControlComponent.cpp
    ui/views/controls/VGUIControlPendrelComponent.cpp
    ui/views/controls/VGUIControlPresetButtonComponent.cpp
)
