list (APPEND PELORA_SOURCES
    texts/VTextTables.cpp)
