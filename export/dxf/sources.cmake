list (APPEND PELORA_SOURCES
    export/dxf/VDXFDocumentWriter.cpp
    export/dxf/VDXFEntityWriter.cpp
    export/dxf/VDXFExportState.cpp
)
