list (APPEND PELORA_SOURCES
    dante/library/dt_dnssd/dt_dns_avahi.cpp
    dante/library/dt_dnssd/dt_dns_loopback.cpp
    dante/library/dt_dnssd/dt_dns_service.cpp
    dante/library/dt_dnssd/dt_dnssd.cpp
    dante/library/dt_dnssd/dt_dnssd_host.cpp
)
