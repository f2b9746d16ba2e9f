list (APPEND PELORA_SOURCES
    model/containers/VBaseContainer.cpp
    model/containers/VBaseContainerBulkChange.cpp
    model/containers/VDocumentContainer.cpp
    model/containers/VNamedContainer.cpp
    model/containers/VProjectPresetContainer.cpp
    model/containers/VUndoableContainer.cpp
)
