list (APPEND PELORA_SOURCES
    firmware/VFirmwareFileVersion.cpp
    firmware/VMarwenRecoveryFirmware.cpp
)
