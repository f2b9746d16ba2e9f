list (APPEND PELORA_SOURCES
    ui/views/drawing/VGUIDrawingComponent.cpp
    ui/views/drawing/VGUIDrawingImageComponent.cpp
    ui/views/drawing/VGUIDrawingLabelComponent.cpp
    ui/views/drawing/VGUIDrawingPageButtonComponent.cpp
    ui/views/drawing/VGUIDrawingWebBrowserComponent.cpp
)
