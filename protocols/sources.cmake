list (APPEND PELORA_SOURCES
    protocols/VDeviceParameterDefinition.cpp
    protocols/VProtocolValueText.cpp)
