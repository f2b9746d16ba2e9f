list (APPEND PELORA_SOURCES
    dante/VDanteBase.cpp
    dante/VDanteBrowseProcessor.cpp
    dante/VDanteCommonProcessor.cpp
    dante/VDanteConmonProcessor.cpp
    dante/VDanteConmonProcessorStatus.cpp
    dante/VDanteNameTables.cpp
    dante/VDanteProcessDevice.cpp
    dante/VDanteProcessDeviceList.cpp
    dante/VDanteRequestTable.cpp
    dante/VDanteRouteProcessor.cpp
)
