list (APPEND PELORA_SOURCES
    lua/VLuaDeviceDriverManager.cpp
    lua/VLuaDeviceDriverProcessor.cpp
    lua/VLuaScriptInterface.cpp
)
