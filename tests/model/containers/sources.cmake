list (APPEND PELORA_TEST_SOURCES
    tests/model/containers/VAWModuleListImportTest.cpp
    tests/model/containers/VBaseContainerTest.cpp
    tests/model/containers/VContainerChildrenTest.cpp
    tests/model/containers/VDocumentContainerTest.cpp
    tests/model/containers/VUndoableContainerTest.cpp
)
