list (APPEND PELORA_SOURCES
    protocols/VDSPGenericParameterID.cpp
    protocols/VGenericFieldProxy.cpp
    protocols/VGenericHardcodedValueList.cpp
    protocols/VGenericMessage.cpp
    protocols/VGenericMessageDefinition.cpp
    protocols/VGenericMessageField.cpp
    protocols/VGenericOutMessage.cpp
    protocols/VGenericProcessProxy.cpp
    protocols/VGenericProtocolDefinition.cpp
    protocols/VGenericProtocolDefinitionLibrary.cpp
    protocols/VGenericProtocolDescription.cpp
    protocols/VGenericProtocolProcessing.cpp
    protocols/VGenericStringToValueTable.cpp
    protocols/VGenericValueTable.cpp
    protocols/VProtocolXml.cpp
    protocols/VProtocolKinds.cpp
)
