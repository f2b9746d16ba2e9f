list (APPEND PELORA_TEST_SOURCES
    tests/ui/dxf/VDXFDocumentWriterTest.cpp
    tests/ui/dxf/VDXFEntityWriterTest.cpp)
