list (APPEND PELORA_SOURCES
    ui/protocols/VConsoleGenericControlDialog.cpp
    ui/protocols/VConsoleGenericControlScreen.cpp
    ui/protocols/VConsoleNativeControlStringDialog.cpp
    ui/protocols/VConsoleNativeControlStringScreen.cpp
)
