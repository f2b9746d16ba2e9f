list (APPEND PELORA_SOURCES
    dante/library/cmm/cmm_client.cpp
    dante/library/cmm/cmm_message.cpp
)
