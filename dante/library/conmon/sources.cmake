list (APPEND PELORA_SOURCES
    dante/library/conmon/conmon_channels.cpp
    dante/library/conmon/conmon_client.cpp
    dante/library/conmon/conmon_client_adhoc.cpp
    dante/library/conmon/conmon_client_local.cpp
    dante/library/conmon/conmon_client_local_message.cpp
    dante/library/conmon/conmon_client_managed.cpp
    dante/library/conmon/conmon_local_message.cpp
    dante/library/conmon/conmon_message.cpp
    dante/library/conmon/conmon_status.cpp
)
