list (APPEND PELORA_SOURCES
    updates/VDownloadResource.cpp
    updates/VURLFileLoader.cpp
    updates/VVersionChecker.cpp
    updates/VSoftwareLoader.cpp
    updates/VVersionReport.cpp
)
