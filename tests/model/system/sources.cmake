list (APPEND PELORA_TEST_SOURCES
    tests/model/system/VSystemViewTest.cpp
)
