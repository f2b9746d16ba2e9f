/*
 * Converts IPv4 addresses between dotted text, network-order integers and the library's socket
 * record, and fills such records from the system resolver. Addresses stay in network order
 * throughout, while ports are swapped on their way into and out of a record. The initialisers that
 * take a family or a text check their input first and then hand over to one common fill routine.
 * Functions that read a record test its family before using it, so null and empty records get a
 * defined answer. No state is kept between calls.
 */
#include "dante/library/aud/aud_address.h"

#include "dante/library/aud/aud_format.h"
#include "dante/library/aud/aud_string.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <sys/socket.h>

namespace
{
    bool isIPv4 (const aud_sockaddr* record)
    {
        return record != nullptr && record->addr.sin_family == AF_INET;
    }

    // Separates an unset family from one that is set but unsupported. Callers return any non-zero
    // result as their own error.
    aud_error checkFamily (int family)
    {
        if (family == 0)
            return AUD_ERR_INVALIDPARAMETER;
        return family == AF_INET ? AUD_SUCCESS : AUD_ERR_NOTSUPPORTED;
    }
}

aud_error aud_inet_aton (const char* text, uint32_t* address)
{
    if (text == nullptr || address == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (std::strcmp (text, "255.255.255.255") == 0)
    {
        *address = 0xFFFFFFFFu;
        return AUD_SUCCESS;
    }
    in_addr parsed {};
    // inet_pton wants all four decimal parts, so a short form such as "10.1" is refused. The
    // caller's address is written only after a successful parse.
    if (inet_pton (AF_INET, text, &parsed) != 1)
        return AUD_ERR_INVALIDPARAMETER;
    *address = parsed.s_addr;
    return AUD_SUCCESS;
}

const char* aud_inet_ntoa (uint32_t address, char* buffer, size_t size)
{
    if (buffer == nullptr)
        return nullptr;
    // Network order puts the first octet at the lowest memory address, so reading byte by byte
    // needs no swap on any host.
    const uint8_t* b = reinterpret_cast<const uint8_t*> (&address);
    const int needed = aud_snprintf (buffer, size, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    if (needed < 0 || (size_t) needed >= size)
    {
        if (size > 0)
            buffer[0] = 0;
        return nullptr;
    }
    return buffer;
}

bool aud_ipv4_is_multicast (uint32_t address)
{
    return (ntohl (address) & 0xF0000000u) == 0xE0000000u;
}

uint32_t aud_netmask_from_prefix (unsigned int prefix_length)
{
    // Handled apart because shifting a 32-bit value by 32 is undefined.
    if (prefix_length == 0)
        return 0;
    // Above 32 the unsigned subtraction below would wrap to a huge shift count.
    if (prefix_length >= 32)
        return 0xFFFFFFFFu;
    // For a prefix of 24 the shift is 8, giving 0xFFFFFF00, which is 255.255.255.0.
    return htonl (0xFFFFFFFFu << (32 - prefix_length));
}

aud_error aud_sockaddr_init (aud_sockaddr* record, uint32_t address, uint16_t port)
{
    if (record == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    std::memset (record, 0, sizeof (*record));
    record->len = sizeof (sockaddr_in);
    record->addr.sin_family = AF_INET;
    record->addr.sin_port = htons (port);
    record->addr.sin_addr.s_addr = address;
    return AUD_SUCCESS;
}

aud_error aud_sockaddr_init_any (aud_sockaddr* record, int family, uint16_t port)
{
    if (record == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (const aud_error e = checkFamily (family))
        return e;
    return aud_sockaddr_init (record, htonl (INADDR_ANY), port);
}

aud_error aud_sockaddr_from_string (aud_sockaddr* record, int family, const char* text, uint16_t port)
{
    if (record == nullptr || text == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (const aud_error e = checkFamily (family))
        return e;
    // Parsing into a local leaves the record untouched when the text is bad.
    uint32_t address = 0;
    if (const aud_error e = aud_inet_aton (text, &address))
        return e;
    return aud_sockaddr_init (record, address, port);
}

uint16_t aud_sockaddr_get_port (const aud_sockaddr* record)
{
    return isIPv4 (record) ? ntohs (record->addr.sin_port) : 0;
}

aud_error aud_sockaddr_set_port (aud_sockaddr* record, uint16_t port)
{
    if (record == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // An empty record is refused as well, so it has to be initialised before its port can be set.
    if (! isIPv4 (record))
        return AUD_ERR_AFNOSUPPORT;
    record->addr.sin_port = htons (port);
    return AUD_SUCCESS;
}

bool aud_sockaddr_is_multicast (const aud_sockaddr* record)
{
    return isIPv4 (record) && aud_ipv4_is_multicast (record->addr.sin_addr.s_addr);
}

bool aud_sockaddr_equal (const aud_sockaddr* a, const aud_sockaddr* b)
{
    return isIPv4 (a) && isIPv4 (b) && a->addr.sin_addr.s_addr == b->addr.sin_addr.s_addr;
}

bool aud_sockaddr_same (const aud_sockaddr* a, const aud_sockaddr* b)
{
    // Two empty records do not count as the same, even though their fields may match.
    if (a == nullptr || b == nullptr || a->addr.sin_family == 0 || b->addr.sin_family == 0)
        return false;
    // Family, port and address; the zero padding is not part of the identity.
    return a->addr.sin_family == b->addr.sin_family
        && a->addr.sin_port == b->addr.sin_port
        && a->addr.sin_addr.s_addr == b->addr.sin_addr.s_addr;
}

void aud_sockaddr_clear (aud_sockaddr* record)
{
    if (record == nullptr)
        return;
    // The length and the address keep their old values; family 0 alone makes the record read as
    // empty.
    record->addr.sin_family = 0;
    record->addr.sin_port = 0;
}

const char* aud_sockaddr_addr_to_string (const aud_sockaddr* record, char* buffer, size_t size)
{
    if (buffer == nullptr || size == 0)
        return buffer;
    buffer[0] = 0;
    if (isIPv4 (record))
        aud_inet_ntoa (record->addr.sin_addr.s_addr, buffer, size);
    return buffer;
}

const char* aud_sockaddr_to_string (const aud_sockaddr* record, char* buffer, size_t size)
{
    if (buffer == nullptr || size == 0)
        return buffer;
    buffer[0] = 0;
    if (! isIPv4 (record))
        return buffer;
    char address[16];
    aud_inet_ntoa (record->addr.sin_addr.s_addr, address, sizeof (address));
    aud_snprintf (buffer, size, "%s:%u (len=%u)", address, (unsigned) ntohs (record->addr.sin_port),
                  (unsigned) (record->len & 0xFF));
    return buffer;
}

const char* aud_address_list_to_string (const aud_address_list* list, char* buffer, size_t size)
{
    if (buffer == nullptr || size == 0)
        return buffer;
    buffer[0] = 0;
    // The stored count is capped at the array size, so a larger value cannot lead the loop past
    // the entries.
    const int count = list != nullptr ? std::min ((int) list->count, AUD_ADDRESS_LIST_MAX) : 0;
    if (count == 0)
    {
        aud_strlcpy (buffer, "[]", size);
        return buffer;
    }
    for (int i = 0; i < count; ++i)
    {
        char address[16];
        aud_inet_ntoa (list->entries[i].address, address, sizeof (address));
        // The longest entry is a separator, 15 address characters, a colon and 5 port digits: 22
        // characters plus the terminator.
        char entry[32];
        aud_snprintf (entry, sizeof (entry), "%c%s:%u", i == 0 ? '[' : ',', address, (unsigned) list->entries[i].port);
        aud_strlcat (buffer, entry, size);
    }
    aud_strlcat (buffer, "]", size);
    return buffer;
}

aud_error aud_resolve_address (aud_sockaddr* record, int family, const char* host, const char* service)
{
    if (record == nullptr || host == nullptr)
        return AUD_ERR_INVALIDPARAMETER;

    addrinfo hints {};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    addrinfo* results = nullptr;
    // Cleared so that the value passed to the error mapping cannot be left over from an earlier
    // call.
    errno = 0;
    const int rc = getaddrinfo (host, service, &hints, &results);
    if (rc != 0)
        return aud_error_from_resolver (rc, errno);

    // With a given family the first answer is taken; with family 0 the loop passes over other
    // families until it meets an IPv4 one.
    const addrinfo* chosen = nullptr;
    for (const addrinfo* it = results; it != nullptr && chosen == nullptr; it = it->ai_next)
        if (family != 0 || it->ai_family == AF_INET)
            chosen = it;

    aud_error result = AUD_ERR_NOTFOUND;
    // The length check keeps the copy inside the record's address. The record changes only in this
    // branch, so a failed lookup leaves it as it was.
    if (chosen != nullptr && chosen->ai_family == AF_INET && chosen->ai_addrlen <= sizeof (record->addr))
    {
        std::memset (record, 0, sizeof (*record));
        std::memcpy (&record->addr, chosen->ai_addr, chosen->ai_addrlen);
        record->len = (uint32_t) chosen->ai_addrlen;
        result = AUD_SUCCESS;
    }
    else if (chosen != nullptr)
    {
        result = AUD_ERR_AFNOSUPPORT;   // only IPv4 fits the record
    }
    // The chosen entry lies inside this list, so it must be copied before the list is freed.
    freeaddrinfo (results);
    return result;
}
