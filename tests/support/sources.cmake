list (APPEND PELORA_TEST_SUPPORT_SOURCES
    tests/support/VAllocationCount.cpp
    tests/support/VChildProcess.cpp
    tests/support/VHandOverChild.cpp
    tests/support/VPrivateDisplay.cpp
    tests/support/VProcessorTimePrinter.cpp
    tests/support/VScriptedDialogLauncher.cpp
    tests/support/VSanitizerReports.cpp
    tests/support/VScriptedPromptService.cpp
    tests/support/VScreenInput.cpp
    tests/support/VTestDisplay.cpp
    tests/support/VTestEnvironment.cpp
    tests/support/VWaitBound.cpp
    tests/support/VWindowSystemInput.cpp
)
# The sanitizer options are read at start-up by each binary that defines them, so
# they are compiled into the test binary itself rather than into the shared objects.
list (APPEND PELORA_TEST_SOURCES tests/support/VSanitizerOptions.cpp)
# The support's own tests.
list (APPEND PELORA_TEST_SOURCES tests/support/VPrivateDisplayTest.cpp)
