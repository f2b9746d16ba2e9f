#include "dante/library/dt_dnssd/dt_dns_service.h"

#include "dante/library/dt_dnssd/dt_dns_loopback.h"

#include <cstring>

namespace
{
    const dt_dns_service* dtDnsServiceInUse = nullptr;

    /** Appends a text to out at *at, escaping '.' and '\' when asked; false when full. */
    bool dtDnsAppend (char* out, size_t* at, const char* text, bool escape)
    {
        for (const char* c = text; *c != 0; ++c)
        {
            const bool special = escape && (*c == '.' || *c == '\\');
            if (*at + (special ? 2 : 1) >= DT_DNS_MAX_NAME)
                return false;
            if (special)
                out[(*at)++] = '\\';
            out[(*at)++] = *c;
        }
        out[*at] = 0;
        return true;
    }

    /** Keys of a TXT record compare without regard to ASCII case (RFC 6763 section 6.4). */
    bool dtDnsKeyEquals (const uint8_t* entry, const char* key, size_t keyLength)
    {
        for (size_t i = 0; i < keyLength; ++i)
        {
            const auto lower = [] (unsigned char c) { return c >= 'A' && c <= 'Z' ? (unsigned char) (c - 'A' + 'a') : c; };
            if (lower (entry[i]) != lower ((unsigned char) key[i]))
                return false;
        }
        return true;
    }

    /** Walks the entries of a TXT record; the first entry of `key` or null. */
    const uint8_t* dtDnsTxtFind (uint16_t length, const uint8_t* txt, const char* key, uint8_t* entryLength)
    {
        if (txt == nullptr || key == nullptr)
            return nullptr;
        const size_t keyLength = std::strlen (key);
        size_t at = 0;
        while (at < length)
        {
            const uint8_t size = txt[at];
            if (at + 1 + size > length)
                return nullptr;
            const uint8_t* entry = txt + at + 1;
            if (size >= keyLength && dtDnsKeyEquals (entry, key, keyLength) && (size == keyLength || entry[keyLength] == '='))
            {
                *entryLength = size;
                return entry;
            }
            at += 1 + size;
        }
        return nullptr;
    }
}

const dt_dns_service* dt_dns_service_get()
{
    if (dtDnsServiceInUse != nullptr)
        return dtDnsServiceInUse;
    static dt_dns_loopback* const standIn = dt_dns_loopback_new();
    return dt_dns_loopback_service (standIn);
}

void dt_dns_service_set (const dt_dns_service* service)
{
    dtDnsServiceInUse = service;
}

dt_dns_error dt_dns_construct_full_name (char* out, const char* name, const char* type, const char* domain)
{
    if (out == nullptr || name == nullptr || type == nullptr || domain == nullptr)
        return DT_DNS_ERR_BAD_PARAMETER;
    size_t at = 0;
    out[0] = 0;
    // An escaped name never ends in a separator, even when its last character is a
    // dot ("Stage." is "Stage\."): it is always followed by one. A type or domain gets
    // its final dot unless it has one.
    const auto withDot = [&] (const char* text, bool escape) {
        if (! dtDnsAppend (out, &at, text, escape))
            return false;
        return ! escape && at > 0 && out[at - 1] == '.' ? true : dtDnsAppend (out, &at, ".", false);
    };
    if (! withDot (name, true) || ! withDot (type, false) || ! withDot (domain, false))
    {
        out[0] = 0;
        return DT_DNS_ERR_BAD_PARAMETER;
    }
    return DT_DNS_OK;
}

int dt_dns_txt_contains_key (uint16_t length, const uint8_t* txt, const char* key)
{
    uint8_t size = 0;
    return dtDnsTxtFind (length, txt, key, &size) != nullptr ? 1 : 0;
}

const uint8_t* dt_dns_txt_get_value_ptr (uint16_t length, const uint8_t* txt, const char* key, uint8_t* value_length)
{
    uint8_t size = 0;
    const uint8_t* entry = dtDnsTxtFind (length, txt, key, &size);
    const size_t keyLength = key != nullptr ? std::strlen (key) : 0;
    if (entry == nullptr || size == keyLength)
        return nullptr;
    if (value_length != nullptr)
        *value_length = (uint8_t) (size - keyLength - 1);
    return entry + keyLength + 1;
}
