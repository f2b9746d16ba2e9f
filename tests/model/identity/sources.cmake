list (APPEND PELORA_TEST_SOURCES
    tests/model/identity/VDeviceIDTest.cpp
    tests/model/identity/VFamilyDeviceIDTest.cpp
)
