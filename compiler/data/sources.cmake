list (APPEND PELORA_SOURCES
    compiler/data/VBorelineMiniPanelConfig.cpp
    compiler/data/VBorelinePanelConfig.cpp
    compiler/data/VBorelinePanelImageConfig.cpp
    compiler/data/VBorelineWebFileListConfig.cpp
    compiler/data/VDSPBorelineNetlist.cpp
    compiler/data/VDSPPelora3rdPartyControlConfig.cpp
    compiler/data/VDSPBorelinePreset.cpp
    compiler/data/VDSPMarwenPreset.cpp
    compiler/data/VDSPPeloraPreset.cpp
    compiler/data/VDSPMarwenNetlist.cpp
    compiler/data/VDSPPeloraNetlist.cpp
    compiler/data/VDSPNetlistDebugDump.cpp
    compiler/data/VDSPPeloraSchematic.cpp
)
