list (APPEND PELORA_TEST_SOURCES
    tests/app/ConsoleLookAndFeelTest.cpp
    tests/app/ConsoleLuaDriverTest.cpp
    tests/app/ConsoleTest.cpp
    tests/app/ConsoleWindowTest.cpp
    tests/app/ConsoleCommandsTest.cpp
    tests/app/ConsoleDanteTest.cpp
    tests/app/ConsoleDeviceServicesTest.cpp
    tests/app/ConsoleGoOnlineTest.cpp
    tests/app/ConsoleProjectDialogsTest.cpp
    tests/app/ConsoleShutDownTest.cpp
    tests/app/ConsoleSidePanelsTest.cpp
    tests/app/ConsoleThirdPartyServicesTest.cpp
    tests/app/VAllKindsTest.cpp
    tests/app/VDanteDeviceBridgeTest.cpp
    tests/app/VDanteMatrixRoadTest.cpp
)
