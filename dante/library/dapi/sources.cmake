list (APPEND PELORA_SOURCES
    dante/library/dapi/dapi_auth.cpp
    dante/library/dapi/dapi_domain_handler.cpp
    dante/library/dapi/dapi_env.cpp
    dante/library/dapi/dapi_msg.cpp
    dante/library/dapi/dapi_msg_dispatcher.cpp
    dante/library/dapi/dapi_msg_records.cpp
    dante/library/dapi/dapi_text_buffer.cpp
    dante/library/dapi/dapi_trust.cpp
)
