list (APPEND PELORA_SOURCES
    compiler/points/VCompilableIO.cpp
    compiler/points/VCompilableLink.cpp
    compiler/points/VDSPPhysicalIO.cpp
)
