list (APPEND PELORA_SOURCES
    model/definitions/VBorelineDeviceDefinition.cpp
    model/definitions/VCardBasedDeviceDefinition.cpp
    model/definitions/VConnectivityObjectDefinition.cpp
    model/definitions/VDefinitionLibraryManager.cpp
    model/definitions/VDefinitionXml.cpp
    model/definitions/VDeviceModelDefinition.cpp
    model/definitions/VDeviceModelDefinitionLibrary.cpp
    model/definitions/VDeviceProcessorDefinition.cpp
    model/definitions/VDragableDefinition.cpp
    model/definitions/VIOBoardDefinition.cpp
    model/definitions/VManufacturerDefinition.cpp
    model/definitions/VMarwenDeviceDefinition.cpp
    model/definitions/VMarwenDeviceDefinitionLibrary.cpp
    model/definitions/VMiniPanelDefinition.cpp
    model/definitions/VObjectDefinition.cpp
    model/definitions/VObjectDefinitionLibrary.cpp)
