list (APPEND PELORA_SOURCES
    texts/VEditionTable.cpp
    texts/VTextTables.cpp
)
