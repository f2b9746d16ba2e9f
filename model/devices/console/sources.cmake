list (APPEND PELORA_SOURCES
    model/devices/console/VBorConsoleDevice.cpp
)
