list (APPEND PELORA_TEST_SOURCES
    tests/ui/editors/VGridImagesTest.cpp
)
