list (APPEND PELORA_TEST_SOURCES
    tests/control/panel/VCANControllerContainerTest.cpp
    tests/control/panel/VControlBaseComponentTest.cpp
    tests/control/panel/VControlButtonComponentTest.cpp
    tests/control/panel/VControlDialComponentTest.cpp
    tests/control/panel/VControlGraphComponentTest.cpp
    tests/control/panel/VControlMeterComponentTest.cpp
    tests/control/panel/VControlPanelContainerTest.cpp
    tests/control/panel/VControlPanelWebContainerTest.cpp
    tests/control/panel/VExpandableControlPanelContainerTest.cpp
    tests/control/panel/VLuaDriverContainerTest.cpp
    tests/control/panel/VWebPanelBrowserTest.cpp
    tests/control/panel/VWebPanelServerScriptTest.cpp
)
