list (APPEND PELORA_SOURCES
    dante/library/conmon/conmon_status.cpp
)
