list (APPEND PELORA_SOURCES
    model/devices/frame/VBaseDevice.cpp
    model/devices/frame/VBoundDeviceIDs.cpp
    model/devices/frame/VControlDeviceDesign.cpp
    model/devices/frame/VControlPanelPage.cpp
    model/devices/frame/VDSPSchematicSet.cpp
    model/devices/frame/VDanteChannelSync.cpp
    model/devices/frame/VFamilyBaseDevice.cpp
    model/devices/frame/VDeviceDrawing.cpp
    model/devices/frame/VDeviceIOLabels.cpp
    model/devices/frame/VDeviceMaps.cpp
    model/devices/frame/VDevicePanelPages.cpp
    model/devices/frame/VMarwenBaseDevice.cpp
    model/devices/frame/VPhysicalDeviceLookup.cpp
    model/devices/frame/VProjectThirdPartyControlContainer.cpp
    model/devices/frame/VProjectWebServerContainer.cpp
    model/devices/frame/VSchematicWorkFile.cpp
)
