list (APPEND PELORA_SOURCES
    devices/firmware/VFirmwareFileVersion.cpp
    devices/firmware/VMarwenRecoveryFirmware.cpp)
