list (APPEND PELORA_SOURCES
    app/panels/VNVDeviceGUIComponent.cpp
    app/panels/VNetworkViewDisplay.cpp
)
