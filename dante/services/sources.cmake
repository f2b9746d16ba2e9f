list (APPEND PELORA_SOURCES
    dante/services/VConMonLocalServer.cpp
    dante/services/VConMonManagerService.cpp
    dante/services/VDanteDeviceDirectory.cpp
    dante/services/VDanteInterfaceChoice.cpp
    dante/services/VDanteServiceSocket.cpp
    dante/services/VLocalDanteServices.cpp
    dante/services/VLocalSocketOwner.cpp
)
