list (APPEND PELORA_SOURCES
    dante/library/ddm/ddm_discovery.cpp
)
