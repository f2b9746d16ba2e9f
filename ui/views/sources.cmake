list (APPEND PELORA_SOURCES
    ui/views/VUIKinds.cpp
)
