list (APPEND PELORA_SOURCES
    ui/views/core/VGUICardConnectivityComponent.cpp
    ui/views/core/VGUIComponent.cpp
    ui/views/core/VGUIThumb.cpp
    ui/views/core/VSharedDrawingResources.cpp
    ui/views/core/VGUISizableComponent.cpp
    ui/views/core/VGUINamedComponent.cpp
    ui/views/core/VGUIRectangle.cpp
    ui/views/core/VGUIConnectivityComponent.cpp
    ui/views/core/VGUIDragableComponent.cpp
)
