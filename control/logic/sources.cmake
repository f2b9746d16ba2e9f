list (APPEND PELORA_SOURCES
    control/logic/VCTLByteStreamModules.cpp
    control/logic/VCTLClock.cpp
    control/logic/VCTLCompilableComponent.cpp
    control/logic/VCTLConversionModules.cpp
    control/logic/VCTLCompilableUserDefinedComponent.cpp
    control/logic/VCTLIOBuffers.cpp
    control/logic/VCTLIOModuleComponent.cpp
    control/logic/VCTLLogicModules.cpp
    control/logic/VCTLLuaParameterStore.cpp
    control/logic/VCTLLuaRuntime.cpp
    control/logic/VCTLModuleComponent.cpp
    control/logic/VCTLNumericModules.cpp
    control/logic/VCTLProcessRunner.cpp
    control/logic/VCTLULUA___CComponent.cpp
    control/logic/VCTLValueModule.cpp
    control/logic/VControlSchematicContainer.cpp
)
