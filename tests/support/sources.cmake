list (APPEND PELORA_TEST_SOURCES
    tests/support/VChildProcess.cpp
    tests/support/VScriptedDialogLauncher.cpp
    tests/support/VSanitizerOptions.cpp
    tests/support/VSanitizerReports.cpp
    tests/support/VScriptedPromptService.cpp
    tests/support/VScreenInput.cpp
    tests/support/VTestDisplay.cpp
    tests/support/VTestEnvironment.cpp
)
