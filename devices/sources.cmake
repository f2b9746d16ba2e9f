list (APPEND PELORA_SOURCES
    devices/VBorelineCPUDataLoadMessage.cpp
    devices/VBorelineCPUDeviceInfoMessage.cpp
    devices/VBorelineCPUMessage.cpp
    devices/VBorelineCPUPCDataLoadMessage.cpp
    devices/VBorelineCPUPresetInfoMessage.cpp
    devices/VBorelineMessage.cpp
    devices/VMarwenBinaryMessage.cpp
    devices/VMarwenMessage.cpp
    devices/VMarwenNumericMessage.cpp
    devices/VMarwenStringMessage.cpp
    devices/VMarwenTextMessage.cpp
)
