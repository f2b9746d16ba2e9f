list (APPEND PELORA_SOURCES
    ui/panels/VComponentSelectionDisplay.cpp
    ui/panels/VObjectPropertyDisplay.cpp
    ui/panels/VObjectPropertyKinds.cpp
    ui/panels/VPageSelectionDisplay.cpp
    ui/panels/VPaletteCategoryTable.cpp
)
