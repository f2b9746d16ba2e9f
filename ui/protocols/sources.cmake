list (APPEND PELORA_SOURCES
    ui/protocols/VConsole3rdPartyControlConfigDialog.cpp
    ui/protocols/VConsole3rdPartyControlConfigScreen.cpp
    ui/protocols/VConsole3rdPartyControlManagerDialog.cpp
    ui/protocols/VConsole3rdPartyControlManagerScreen.cpp
    ui/protocols/VConsole3rdPartyDialog.cpp
    ui/protocols/VConsole3rdPartyScreen.cpp
    ui/protocols/VConsole3rdPartyTestDialog.cpp
    ui/protocols/VConsole3rdPartyTestScreen.cpp
    ui/protocols/VConsoleGenericControlDialog.cpp
    ui/protocols/VConsoleGenericControlScreen.cpp
    ui/protocols/VConsoleNativeControlStringDialog.cpp
    ui/protocols/VConsoleNativeControlStringScreen.cpp
)
