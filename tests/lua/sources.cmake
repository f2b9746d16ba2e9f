list (APPEND PELORA_TEST_SOURCES
    tests/lua/VLuaDeviceDriverManagerTest.cpp
    tests/lua/VLuaDeviceDriverProcessorTest.cpp
    tests/lua/VLuaScriptNetworkTest.cpp
    tests/lua/VLuaScriptTimerAndLogTest.cpp
    tests/lua/VLuaScriptWebTest.cpp
)
