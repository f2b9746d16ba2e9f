list (APPEND PELORA_TEST_SOURCES
    tests/ui/panels/VComponentSelectionDisplayTest.cpp
    tests/ui/panels/VObjectPropertyDisplayTest.cpp
    tests/ui/panels/VPageSelectionDisplayTest.cpp
)
