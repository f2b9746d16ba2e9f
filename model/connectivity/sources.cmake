list (APPEND PELORA_SOURCES
    model/connectivity/VComponentEditingAttributes.cpp
    model/connectivity/VConnectivityComponent.cpp
    model/connectivity/VExpandableComponent.cpp
    model/connectivity/VIO.cpp
    model/connectivity/VIOElementNameTables.cpp
    model/connectivity/VLink.cpp
    model/connectivity/VModuleConnectivityComponent.cpp
    model/connectivity/VNamedComponent.cpp
    model/connectivity/VSizableComponent.cpp
)
