list (APPEND PELORA_SOURCES
    model/system/VSystemComponent.cpp
    model/system/VSystemIO.cpp
    model/system/VSystemLink.cpp
)
