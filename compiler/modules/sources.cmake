list (APPEND PELORA_SOURCES
    compiler/modules/VDSPModuleReference.cpp
)
