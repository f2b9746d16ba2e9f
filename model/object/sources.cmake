list (APPEND PELORA_SOURCES
    model/object/VBaseObject.cpp
    model/object/VComponent.cpp
    model/object/VObjectFactory.cpp
    model/object/VObjectPropertyEntry.cpp
    model/object/VObjectPropertyTable.cpp
    model/object/VObjectTypeTable.cpp
    model/object/VXmlAttribute.cpp
)
