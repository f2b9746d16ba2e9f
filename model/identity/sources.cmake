list (APPEND PELORA_SOURCES
    model/identity/VBorelineDeviceID.cpp
    model/identity/VDanteDeviceID.cpp
    model/identity/VDanteInterfaceSettings.cpp
    model/identity/VDeviceID.cpp
    model/identity/VFamilyIdentityFields.cpp
    model/identity/VGrenmoorDeviceID.cpp
    model/identity/VIP232DeviceID.cpp
    model/identity/VMarwenDeviceID.cpp
    model/identity/VSystemDevice.cpp
)
