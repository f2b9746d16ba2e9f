list (APPEND PELORA_TEST_SOURCES
    tests/control/logic/VCTLAllKindsNetlistTest.cpp
    tests/control/logic/VCTLByteStreamModulesTest.cpp
    tests/control/logic/VCTLConversionModulesTest.cpp
    tests/control/logic/VCTLIOModulesTest.cpp
    tests/control/logic/VCTLLogicModulesTest.cpp
    tests/control/logic/VCTLModuleComponentTest.cpp
    tests/control/logic/VCTLModulePanelsTest.cpp
    tests/control/logic/VCTLNetworkModulesTest.cpp
    tests/control/logic/VCTLNumericModulesTest.cpp
    tests/control/logic/VCTLProcessRunnerTest.cpp
    tests/control/logic/VCTLStoreFeedbackModulesTest.cpp
    tests/control/logic/VCTLULUA___CComponentTest.cpp
    tests/control/logic/VCTLUserInterfaceModulesTest.cpp
    tests/control/logic/VControlSchematicContainerTest.cpp
)
