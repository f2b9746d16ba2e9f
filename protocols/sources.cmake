list (APPEND PELORA_SOURCES
    protocols/VDeviceParameterDefinition.cpp
    protocols/VDSPGenericParameterID.cpp
    protocols/VGenericFieldProxy.cpp
    protocols/VGenericHardcodedValueList.cpp
    protocols/VGenericMessageDefinition.cpp
    protocols/VGenericMessageField.cpp
    protocols/VGenericOutMessage.cpp
    protocols/VGenericProcessProxy.cpp
    protocols/VGenericProtocolDefinition.cpp
    protocols/VGenericProtocolDefinitionLibrary.cpp
    protocols/VGenericProtocolDescription.cpp
    protocols/VGenericStringToValueTable.cpp
    protocols/VGenericValueTable.cpp
    protocols/VProtocolValueText.cpp
    protocols/VProtocolXml.cpp
)
