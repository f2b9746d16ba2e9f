list (APPEND PELORA_SOURCES
    model/params/VDeviceGenericParameterID.cpp
    model/params/VDSP3rdPartyParameterID.cpp
    model/params/VDSPGrenmoorParameterID.cpp
    model/params/VDSPParameterAddress.cpp
    model/params/VDSPParameterID.cpp
    model/params/VDSPPeloraParameterID.cpp
    model/params/VGraphControlParameter.cpp
    model/params/VGrenmoorControlList.cpp
    model/params/VParameterValueFormat.cpp
    model/params/VParameterBinding.cpp
    model/params/VParameterAttachment.cpp
    model/params/VDefinitionParameterBinding.cpp
    model/params/VThirdPartyParameterBinding.cpp
    model/params/VParamXml.cpp
    model/params/VDSPModuleReference.cpp
)
