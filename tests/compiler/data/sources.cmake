list (APPEND PELORA_TEST_SOURCES
    tests/compiler/data/VCompiledDataTest.cpp
    tests/compiler/data/VPanelConfigCacheTest.cpp
    tests/compiler/data/VDSPNetlistTest.cpp
    tests/compiler/data/VDSPNetlistDebugDumpTest.cpp
    tests/compiler/data/VDSP3rdPartyConfigTest.cpp
    tests/compiler/data/VDSPPresetTest.cpp
)
