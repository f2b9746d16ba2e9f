list (APPEND PELORA_SOURCES
    model/devices/boreline/VBorelineBaseDevice.cpp
    model/devices/boreline/VBorelineDSPDevice.cpp
    model/devices/boreline/VBorelineDSPDeviceDesign.cpp
    model/devices/boreline/VBorelineDevice.cpp
    model/devices/boreline/VBorelineMiniDevice.cpp
    model/devices/boreline/VBorelinePanelDevice.cpp
    model/devices/boreline/VBorelineSMDevice.cpp
    model/devices/boreline/VBorelineSMDeviceWebFiles.cpp
)
