list (APPEND PELORA_TEST_SOURCES
    tests/compiler/modules/VCompilableComponentTest.cpp
    tests/compiler/modules/VDSP3rdPartyControlListTest.cpp
    tests/compiler/modules/VDSPCompilableComponentTest.cpp
    tests/compiler/modules/VDSPFeedbackModuleComponentTest.cpp
    tests/compiler/modules/VDSPModuleComponentTest.cpp
    tests/compiler/modules/VDSPParameterFileTest.cpp
    tests/compiler/modules/VDSPPhysicalIOCardComponentTest.cpp
    tests/compiler/modules/VModuleValuesTest.cpp
    tests/compiler/modules/VBuiltInModuleDefaultsTest.cpp
)
