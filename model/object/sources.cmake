list (APPEND PELORA_SOURCES
    model/object/VXmlAttribute.cpp)
