list (APPEND PELORA_SOURCES
    compiler/modules/VCompilableComponent.cpp
    compiler/modules/VCurrentValueSource.cpp
    compiler/modules/VDSP3rdPartyControlList.cpp
    compiler/modules/VDSPModuleComponent.cpp
    compiler/modules/VDSPModuleReference.cpp
    compiler/modules/VDSPParameterFile.cpp
    compiler/modules/VDSPValue.cpp
    compiler/modules/VModuleParamCopyBuffer.cpp
    compiler/modules/VModulePreset.cpp
)
