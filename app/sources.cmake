list (APPEND PELORA_SOURCES
    app/VJucePromptService.cpp
    app/Console.cpp
    app/ConsoleWindow.cpp
    app/VDanteDeviceBridge.cpp
    app/MarwenRazozApplication.cpp
    app/VProjectPanelStandIn.cpp
    app/VAllKinds.cpp
)
