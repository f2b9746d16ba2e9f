list (APPEND PELORA_SOURCES
    ui/protocols/VConsole3rdPartyControlConfigDialog.cpp
    ui/protocols/VConsole3rdPartyControlConfigScreen.cpp
    ui/protocols/VConsole3rdPartyControlManagerDialog.cpp
    ui/protocols/VConsole3rdPartyControlManagerScreen.cpp
)
