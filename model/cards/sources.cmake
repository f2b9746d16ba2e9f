list (APPEND PELORA_SOURCES
    model/cards/VCardConnectivityComponent.cpp
    model/cards/VDeviceIOCard.cpp
)
