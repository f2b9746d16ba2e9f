list (APPEND PELORA_TEST_SOURCES
    tests/ui/views/system/VGUISystemDanteConnectionDetailTest.cpp
    tests/ui/views/system/VGUISystemViewsTest.cpp
)
