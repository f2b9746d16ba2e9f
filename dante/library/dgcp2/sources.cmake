list (APPEND PELORA_SOURCES
    dante/library/dgcp2/dgcp2_client.cpp
    dante/library/dgcp2/dgcp2_message.cpp
)
