list (APPEND PELORA_SOURCES
    model/definitions/VDefinitionLibraryManager.cpp
    model/definitions/VDefinitionXml.cpp
    model/definitions/VObjectDefinition.cpp
    model/definitions/VObjectDefinitionLibrary.cpp)
