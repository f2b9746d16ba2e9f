list (APPEND PELORA_TEST_SOURCES
    tests/model/params/VDeviceGenericParameterIDTest.cpp
    tests/model/params/VDSPParameterIDTest.cpp
    tests/model/params/VDSP3rdPartyParameterIDTest.cpp
    tests/model/params/VDSPGrenmoorParameterIDTest.cpp
    tests/model/params/VParameterValueFormatTest.cpp
    tests/model/params/VDSPModuleReferenceTest.cpp
    tests/model/params/VParameterAttachmentTest.cpp
)
