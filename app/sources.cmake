list (APPEND PELORA_SOURCES
    app/VConsoleDialogs.cpp
    app/VConsoleRecovery.cpp
    app/VConsoleServices.cpp
    app/VConsoleTroubleshooting.cpp
    app/VConsoleSidePanels.cpp
    app/VJucePromptService.cpp
    app/VProjectFromDevices.cpp
    app/Console.cpp
    app/ConsoleRecovery.cpp
    app/ConsoleLuaDriverDownloads.cpp
    app/ConsoleWindow.cpp
    app/VDanteDeviceBridge.cpp
    app/MarwenRazozApplication.cpp
    app/VAllKinds.cpp
    app/VWindowEventWake.cpp
    app/VQuitSignals.cpp
)
