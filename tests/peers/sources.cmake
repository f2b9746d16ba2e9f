list (APPEND PELORA_TEST_SOURCES
    tests/peers/VSimulatedMarwenDevice.cpp
)
