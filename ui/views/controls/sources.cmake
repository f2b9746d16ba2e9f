list (APPEND PELORA_SOURCES
    ui/views/controls/VControlComboBox.cpp
    ui/views/controls/VControlGraphThumb.cpp
    ui/views/controls/VControlSelectThumb.cpp
    ui/views/controls/VControlSliderThumb.cpp
    ui/views/controls/VGUIControlButtonComponent.cpp
    ui/views/controls/VGUIControlComponent.cpp
    ui/views/controls/VGUIControlDialComponent.cpp
)
