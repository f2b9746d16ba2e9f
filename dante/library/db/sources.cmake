list (APPEND PELORA_SOURCES
    dante/library/db/db_adhoc_browse.cpp
    dante/library/db/db_adhoc_resolved.cpp
    dante/library/db/db_browse.cpp
    dante/library/db/db_domain_browse.cpp
    dante/library/db/db_domain_lookup.cpp
    dante/library/db/db_network.cpp
    dante/library/db/db_resolve_pool.cpp
    dante/library/db/db_sap_browse.cpp
    dante/library/db/db_sdp.cpp
)
