list (APPEND PELORA_SOURCES
    compiler/VCompileLinkTable.cpp
    compiler/VSchematicCards.cpp
    compiler/VSchematicCompile.cpp
    compiler/VSchematicContainer.cpp
    compiler/VSchematicOperations.cpp
    compiler/VCompilerKinds.cpp
)
