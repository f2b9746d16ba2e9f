#pragma once

// IPv4 socket addresses of the Dante library.
//
// `aud_address` is the one in-memory address record of the library (`aud_sockaddr` is
// the same record under the name the routing and ConMon code uses): a length (16 for
// IPv4; only its low byte is meaningful) followed by a system `sockaddr_in` (family,
// port and address in network order). A family of 0 marks an empty record. These
// records are never sent on a wire.

#include "dante/library/aud/aud_error.h"

#include <netinet/in.h>
#include <cstddef>
#include <cstdint>

struct aud_address
{
    uint32_t len;
    sockaddr_in addr;
};
using aud_sockaddr = aud_address;

/** Room for "255.255.255.255:65535 (len=255)" and its terminator. */
constexpr size_t AUD_SOCKADDR_STRING_SIZE = 40;

/** Up to this many networks (interfaces) carry an address in an address list. */
constexpr int AUD_ADDRESS_LIST_MAX = 2;

/** The unicast addresses of a channel: per network an IPv4 address (network order) and
    a port (host order), with a mask of the entries that hold one. */
struct aud_address_list
{
    uint16_t count;
    uint16_t valid_mask;
    struct
    {
        uint32_t address;
        uint16_t port;
    } entries[AUD_ADDRESS_LIST_MAX];
};

/** Parses a dotted quad into a network-order address; "255.255.255.255" gives all ones.
    INVALIDPARAMETER for any text that is not an address. */
aud_error aud_inet_aton (const char* text, uint32_t* address);

/** The dotted text of a network-order address, or null when it does not fit. */
const char* aud_inet_ntoa (uint32_t address, char* buffer, size_t size);

/** 224.0.0.0 to 239.255.255.255 (network order). */
bool aud_ipv4_is_multicast (uint32_t address);

/** Fills a record: length 16, family 2, the network-order address and the host-order
    port. */
aud_error aud_sockaddr_init (aud_sockaddr* record, uint32_t address, uint16_t port);

/** INADDR_ANY with the port; family 0 is INVALIDPARAMETER, any family but 2
    NOTSUPPORTED. */
aud_error aud_sockaddr_init_any (aud_sockaddr* record, int family, uint16_t port);

/** From a dotted text with the port; same family checks, bad text INVALIDPARAMETER. */
aud_error aud_sockaddr_from_string (aud_sockaddr* record, int family, const char* text, uint16_t port);

/** Host-order port; 0 for a record that is not IPv4. */
uint16_t aud_sockaddr_get_port (const aud_sockaddr* record);

/** AFNOSUPPORT for a record that is not IPv4. */
aud_error aud_sockaddr_set_port (aud_sockaddr* record, uint16_t port);

bool aud_sockaddr_is_multicast (const aud_sockaddr* record);

/** Both IPv4 with the same address (the ports are not compared). */
bool aud_sockaddr_equal (const aud_sockaddr* a, const aud_sockaddr* b);

/** Both non-null with a family set, and family, port and address all equal. */
bool aud_sockaddr_same (const aud_sockaddr* a, const aud_sockaddr* b);

/** Marks the record empty (family and port 0). */
void aud_sockaddr_clear (aud_sockaddr* record);

/** The dotted address, or an empty text for a record that is not IPv4. */
const char* aud_sockaddr_addr_to_string (const aud_sockaddr* record, char* buffer, size_t size);

/** The dotted address followed by ":%u (len=%u)" (127.0.0.1:8900 (len=16)). */
const char* aud_sockaddr_to_string (const aud_sockaddr* record, char* buffer, size_t size);

/** "[]" for an empty list, else "[a:p,a:p]". */
const char* aud_address_list_to_string (const aud_address_list* list, char* buffer, size_t size);

/** Resolves a host and service with the system resolver (UDP, the given family; family
    0 takes the first IPv4 answer, NOTFOUND when there is none) into the record.
    Resolver errors map as TRYAGAIN, INVALIDPARAMETER, FAULT, NOTSUPPORTED, NOMEMORY,
    NODATA (host not found) and NOTFOUND (service not found). */
aud_error aud_resolve_address (aud_sockaddr* record, int family, const char* host, const char* service);

/** The netmask of a prefix length (0 to 32), network order. */
uint32_t aud_netmask_from_prefix (unsigned int prefix_length);
