list (APPEND PELORA_SOURCES
    ui/dialogs/VBaseDialog.cpp
    ui/dialogs/VDialogRegistry.cpp
    ui/dialogs/VConsoleSetupChoiceDialog.cpp
    ui/dialogs/VConsoleRegionSetupDialog.cpp
    ui/dialogs/VConsoleLanguageSetupDialog.cpp
    ui/dialogs/VConsoleStartUpDialog.cpp
    ui/dialogs/VConsolePreferenceGeneralScreen.cpp
    ui/dialogs/VConsolePreferenceEditingScreen.cpp
    ui/dialogs/VConsolePreferenceDebugScreen.cpp
    ui/dialogs/VConsolePreferenceDialog.cpp
    ui/dialogs/VAboutDialog.cpp
    ui/dialogs/VDesignTemplateSection.cpp
    ui/dialogs/VConsoleDesignTemplateSelectionDialog.cpp
    ui/dialogs/VDeviceCardConfigDialog.cpp
    ui/dialogs/VConsoleGoOnlineScreen.cpp
    ui/dialogs/VConsoleGoOnlineDialog.cpp
)
