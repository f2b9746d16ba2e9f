list (APPEND PELORA_TEST_SOURCES
    tests/core/VAlertHelpersTest.cpp
    tests/core/VCaptureAndMonitorTest.cpp
    tests/core/VColourNamesTest.cpp
    tests/core/VCoreEssentialsTest.cpp
    tests/core/VDownloadedListsTest.cpp
    tests/core/VFileSaveTest.cpp
    tests/core/VFileUtilTest.cpp
    tests/core/VFirmwareImageTest.cpp
    tests/core/VNetlistSegmentsTest.cpp
    tests/core/VNetworkInterfacesTest.cpp
    tests/core/VNumberTextTest.cpp
    tests/core/VSystemSettingsTest.cpp
    tests/core/VTextUtilTest.cpp
    tests/core/VTimeUtilTest.cpp
    tests/core/VUTF8Test.cpp
    tests/core/VXmlReaderTest.cpp
    tests/core/VZipUtilTest.cpp)
