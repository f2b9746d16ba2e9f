list (APPEND PELORA_TEST_SOURCES
    tests/model/connectivity/VExpandableAndDrawingTest.cpp
    tests/model/connectivity/VIOLinkTest.cpp
    tests/model/connectivity/VLinkLifetimeTest.cpp
    tests/model/connectivity/VModuleConnectivityTest.cpp
    tests/model/connectivity/VSizableComponentTest.cpp
)
