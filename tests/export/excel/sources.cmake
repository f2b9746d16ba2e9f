list (APPEND PELORA_TEST_SOURCES
    tests/export/excel/VMSExcelDocWriterTest.cpp
    tests/export/excel/VMSExcelWorkbookTest.cpp
)
