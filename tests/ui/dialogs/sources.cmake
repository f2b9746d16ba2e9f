list (APPEND PELORA_TEST_SOURCES
    tests/ui/dialogs/VAsyncSmallDialogsTest.cpp
    tests/ui/dialogs/VConsoleDialogsTest.cpp
    tests/ui/dialogs/VConsolePreferenceDialogTest.cpp
    tests/ui/dialogs/VAboutDialogTest.cpp
    tests/ui/dialogs/VDesignTemplateDialogsTest.cpp
    tests/ui/dialogs/VDialogTeardownTest.cpp
    tests/ui/dialogs/VConsoleGoOnlineDialogTest.cpp
    tests/ui/dialogs/VConsolePresetDialogsTest.cpp
    tests/ui/dialogs/VConsoleBOMDialogTest.cpp
    tests/ui/dialogs/VConsoleProjectPrintDialogTest.cpp
    tests/ui/dialogs/VProjectPasswordAndDocumentDataTest.cpp
    tests/ui/dialogs/VFirmwareAndNewSoftwareDialogsTest.cpp
    tests/ui/dialogs/VLuaDriverBuilderDialogTest.cpp
    tests/ui/dialogs/VConsoleUSBAndRemoteDialogsTest.cpp
    tests/ui/dialogs/VModalDialogLauncherTest.cpp
)
