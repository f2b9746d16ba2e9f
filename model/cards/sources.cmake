list (APPEND PELORA_SOURCES
    model/cards/VDeviceIOCard.cpp)
