list (APPEND PELORA_SOURCES
    control/logic/VCTLByteStreamModules.cpp
    control/logic/VCTLClock.cpp
    control/logic/VCTLCompilableComponent.cpp
    control/logic/VCTLConversionModules.cpp
    control/logic/VCTLIOBuffers.cpp
    control/logic/VCTLIOModuleComponent.cpp
    control/logic/VCTLLogicModules.cpp
    control/logic/VCTLModuleComponent.cpp
    control/logic/VCTLNetworkModules.cpp
    control/logic/VCTLNumericModules.cpp
    control/logic/VCTLProcessRunner.cpp
    control/logic/VCTLValueModule.cpp
    control/logic/VControlSchematicContainer.cpp
)
