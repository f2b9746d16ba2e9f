list (APPEND PELORA_SOURCES
    ui/protocols/VConsole3rdPartyControlConfigDialog.cpp
    ui/protocols/VConsole3rdPartyControlConfigScreen.cpp
    ui/protocols/VConsole3rdPartyControlManagerDialog.cpp
    ui/protocols/VConsole3rdPartyControlManagerScreen.cpp
    ui/protocols/VConsoleGenericControlDialog.cpp
    ui/protocols/VConsoleGenericControlScreen.cpp
    ui/protocols/VConsoleNativeControlStringDialog.cpp
    ui/protocols/VConsoleNativeControlStringScreen.cpp
)
