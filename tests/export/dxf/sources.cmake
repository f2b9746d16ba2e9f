list (APPEND PELORA_TEST_SOURCES
    tests/export/dxf/VDXFDocumentWriterTest.cpp
    tests/export/dxf/VDXFEntityWriterTest.cpp
)
