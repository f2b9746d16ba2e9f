list (APPEND PELORA_SOURCES
    compiler/data/VBorelinePanelConfig.cpp
)
