list (APPEND PELORA_SOURCES
    dante/VDanteBrowseProcessor.cpp
    dante/VDanteNameTables.cpp
    dante/VDanteProcessDevice.cpp
    dante/VDanteProcessDeviceList.cpp
    dante/VDanteRouteProcessor.cpp
)
