list (APPEND PELORA_SOURCES
    compiler/modules/VAWDSPModuleComponent.cpp
    compiler/modules/VCompilableComponent.cpp
    compiler/modules/VCurrentValueSource.cpp
    compiler/modules/VDSP3rdPartyControlList.cpp
    compiler/modules/VDSPCompilableComponent.cpp
    compiler/modules/VDSPComponentEditingAttributes.cpp
    compiler/modules/VDSPFeedbackModuleComponent.cpp
    compiler/modules/VDSPGraphicEQBands.cpp
    compiler/modules/VDSPIOModuleComponent.cpp
    compiler/modules/VDSPModuleComponent.cpp
    compiler/modules/VDSPParameterFile.cpp
    compiler/modules/VDSPPhysicalIOCardComponent.cpp
    compiler/modules/VDSPValue.cpp
    compiler/modules/VModuleParamCopyBuffer.cpp
    compiler/modules/VModulePreset.cpp
    compiler/modules/VModuleValueSink.cpp
)
