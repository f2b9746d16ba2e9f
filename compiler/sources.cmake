list (APPEND PELORA_SOURCES
    compiler/VSchematicContainer.cpp
)
