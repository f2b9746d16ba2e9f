list (APPEND PELORA_SOURCES
    ui/dxf/VDXFDocumentWriter.cpp
    ui/dxf/VDXFEntityWriter.cpp
    ui/dxf/VDXFExportState.cpp)
