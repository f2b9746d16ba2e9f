list (APPEND PELORA_SOURCES
    dante/library/tls/EventQueue.cpp
    dante/library/tls/TlsTcpClient.cpp
    dante/library/tls/tls_connection.cpp
    dante/library/tls/tls_fingerprint.cpp
    dante/library/tls/tls_frame.cpp
    dante/library/tls/tls_tcp_client.cpp
)
