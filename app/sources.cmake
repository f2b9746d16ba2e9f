list (APPEND PELORA_SOURCES
    app/VModalDialogLauncher.cpp
    app/VJucePromptService.cpp
    app/VAlertBoxes.cpp
    app/Console.cpp
    app/ConsoleWindow.cpp
    app/MarwenRazozApplication.cpp
    app/VProjectPanelStandIn.cpp
    app/VAllKinds.cpp
)
