// What the Avahi layer of the DNS-SD service turns network data into before the Dante
// library reads it: a TXT record's strings (as Avahi lists them) into wire bytes, which
// then go through the library's TXT iterator, key look-ups and record parsers; and
// names between Avahi's form and the library's, with the escaped full service name.
//
// Input: items, each a 2-byte big-endian length (cut to what is left) and its bytes.
// Every item is a TXT string, on the wire in input order; the first three (up to their
// first zero byte) are also a service's name, type and domain. The first input byte,
// modulo 64, is a small TXT capacity tried besides the full one.
#include "fuzz/VFuzzTarget.h"

#include "dante/library/dt_dnssd/dt_dns_avahi.h"
#include "dante/library/dt_dnssd/dt_dnssd.h"

#include <avahi-common/strlst.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    /** The wire bytes the conversion must give: usable strings in order, as many
        whole ones as fit. */
    std::string fuzzAvahiExpectedWire (const std::vector<std::string>& items, size_t capacity)
    {
        std::string wire;
        for (const std::string& item : items)
        {
            if (item.empty() || item.size() > 255)
                continue;
            if (wire.size() + 1 + item.size() > capacity)
                break;
            wire += (char) item.size();
            wire += item;
        }
        return wire;
    }

    /** The first label of an escaped full name, unescaped. */
    std::string fuzzAvahiFirstLabel (const char* full)
    {
        std::string label;
        for (const char* c = full; *c != 0; ++c)
        {
            if (*c == '\\' && c[1] != 0)
                label += *++c;
            else if (*c == '.')
                break;
            else
                label += *c;
        }
        return label;
    }

    bool fuzzAvahiEndsInOddBackslashes (const std::string& text)
    {
        size_t run = 0;
        while (run < text.size() && text[text.size() - 1 - run] == '\\')
            ++run;
        return run % 2 == 1;
    }

    void fuzzAvahiReadWire (const uint8_t* wire, size_t length)
    {
        dt_dnssd_txt_iterator it;
        dt_dnssd_txt_begin (&it, wire, length);
        dt_dnssd_txt_entry entry;
        size_t total = 0;
        int entryLength = 0;
        while ((entryLength = dt_dnssd_txt_next (&it, &entry)) > 0)
        {
            total += 1 + (size_t) entryLength;
            VFUZZ_CHECK (total <= length);
        }
        VFUZZ_CHECK (entryLength == 0);         // the layer never writes a record that overruns
        uint8_t valueLength = 0;
        if (const uint8_t* value = dt_dns_txt_get_value_ptr ((uint16_t) length, wire, "id", &valueLength))
            VFUZZ_CHECK (value + valueLength <= wire + length);
        dt_dnssd_arc_txt arc;
        VFUZZ_CHECK (dt_dnssd_parse_arc_txt (&arc, wire, length) == AUD_SUCCESS);
        dt_dnssd_cmc_txt cmc;
        VFUZZ_CHECK (dt_dnssd_parse_cmc_txt (&cmc, wire, length) == AUD_SUCCESS);
        dt_dnssd_instance_id instance {};
        aud_version minimum {}, current {};
        const aud_error ziz = parse_ziz_txt_record (nullptr, "Fuzz", wire, length, &instance, &minimum, &current);
        VFUZZ_CHECK (ziz == AUD_SUCCESS || ziz == AUD_ERR_INVALIDDATA);
    }
}

VFUZZ_TARGET (dante_avahi_conversions) (const uint8_t* data, size_t size)
{
    std::vector<std::string> items;
    for (size_t at = 0; at + 2 <= size;)
    {
        size_t length = ((size_t) data[at] << 8) | data[at + 1];
        at += 2;
        length = std::min (length, size - at);
        items.emplace_back (reinterpret_cast<const char*> (data + at), length);
        at += length;
    }

    // TXT strings: the client hands a resolved record's strings in wire order (each add
    // goes in front, so the list is built from the last string on).
    AvahiStringList* list = nullptr;
    for (auto item = items.rbegin(); item != items.rend(); ++item)
        list = avahi_string_list_add_arbitrary (list, reinterpret_cast<const uint8_t*> (item->data()), item->size());
    std::vector<uint8_t> wire (DT_DNS_AVAHI_MAX_TXT + 1, 0xA5);
    for (const size_t capacity : { DT_DNS_AVAHI_MAX_TXT, size > 0 ? (size_t) (data[0] % 64) : (size_t) 0 })
    {
        const size_t length = dt_dns_avahi_txt_to_wire (list, wire.data(), capacity);
        VFUZZ_CHECK (length <= capacity);
        VFUZZ_CHECK (wire[DT_DNS_AVAHI_MAX_TXT] == 0xA5);
        VFUZZ_CHECK (std::string (reinterpret_cast<const char*> (wire.data()), length)
                     == fuzzAvahiExpectedWire (items, capacity));
        fuzzAvahiReadWire (wire.data(), length);
    }
    avahi_string_list_free (list);

    // Names.
    std::string parts[3];
    for (size_t i = 0; i < 3 && i < items.size(); ++i)
        parts[i] = std::string (items[i].c_str());           // up to the first zero byte
    for (const std::string& part : parts)
    {
        char avahi[DT_DNS_MAX_NAME], library[DT_DNS_MAX_NAME], again[DT_DNS_MAX_NAME];
        if (! dt_dns_avahi_name_to_avahi (part.c_str(), avahi, sizeof (avahi)))
        {
            VFUZZ_CHECK (part.size() >= DT_DNS_MAX_NAME);
            continue;
        }
        VFUZZ_CHECK (part.compare (0, std::strlen (avahi), avahi) == 0);
        VFUZZ_CHECK (std::strlen (avahi) + 1 >= part.size());
        if (! dt_dns_avahi_name_from_avahi (part.c_str(), library, sizeof (library)))
            continue;
        VFUZZ_CHECK (library[std::strlen (library) - 1] == '.');
        if (! fuzzAvahiEndsInOddBackslashes (avahi))
        {
            VFUZZ_CHECK (dt_dns_avahi_name_to_avahi (library, again, sizeof (again)));
            VFUZZ_CHECK (std::strcmp (again, avahi) == 0);
        }
        char domain[DT_DNS_MAX_NAME];
        dt_dns_avahi_domain_to_avahi (part.c_str(), domain, sizeof (domain));
    }

    char full[DT_DNS_MAX_NAME];
    if (dt_dns_construct_full_name (full, parts[0].c_str(), parts[1].c_str(), parts[2].c_str()) == DT_DNS_OK)
    {
        VFUZZ_CHECK (std::strlen (full) < DT_DNS_MAX_NAME);
        VFUZZ_CHECK (fuzzAvahiFirstLabel (full) == parts[0]);
    }
    return 0;
}
