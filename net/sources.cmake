list (APPEND PELORA_SOURCES
    net/VNetworkClock.cpp
    net/VNetworkThreadCleanupManager.cpp
    net/VNetworkTimerManager.cpp
    net/VNetworkTrace.cpp
    net/VSocketUtil.cpp
    net/VTCPMarwenClient.cpp
    net/VTCPMarwenClientConnection.cpp
    net/VUDPBorelineServer.cpp
    net/VUDPClient.cpp
    net/VUDPClientConnection.cpp
    net/VUDPControllerServer.cpp
    net/VUDPDatagramServer.cpp
    net/VUDPIP232Server.cpp
    net/VUDPLuaServer.cpp
    net/VUDPMarwenServer.cpp
    net/VUDPProcessor.cpp
    net/VUDPServer.cpp)
