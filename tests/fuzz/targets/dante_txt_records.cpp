// A TXT record as a Dante device announces it over DNS-SD, read by the entry iterator,
// the key look-ups, and the routing, control-and-monitoring and Ziz parsers.
//
// Input: the TXT record's bytes.
#include "fuzz/VFuzzTarget.h"

#include "dante/library/dt_dnssd/dt_dnssd.h"

#include <cstring>

// Reads the same bytes by three routes: entry by entry, by key, and through the whole-record
// parsers. The first two must return values that end within the record.
VFUZZ_TARGET (dante_txt_records) (const uint8_t* data, size_t size)
{
    dt_dnssd_txt_iterator it;
    dt_dnssd_txt_begin (&it, data, size);
    dt_dnssd_txt_entry entry;
    int length = 0;
    size_t total = 0;
    while ((length = dt_dnssd_txt_next (&it, &entry)) > 0)
    {
        // An entry takes its length byte plus its text, so a length of 3 adds 4 to the total.
        total += 1 + (size_t) length;
        VFUZZ_CHECK (total <= size);
        VFUZZ_CHECK (entry.key_length <= (size_t) length);
        size_t valueLength = 0;
        if (const char* value = dt_dnssd_txt_value (&entry, &valueLength))
            VFUZZ_CHECK (value + valueLength <= entry.text + length);
    }
    VFUZZ_CHECK (length == 0 || length == DT_DNSSD_TXT_OVERRUN);

    // The key look-ups take a 16-bit length. A bare cast would turn 65537 into 1, whereas the
    // clamp gives 65535, and the value is then checked against that shorter end.
    const uint16_t record = (uint16_t) (size > 0xFFFF ? 0xFFFF : size);
    uint8_t valueLength = 0;
    if (const uint8_t* value = dt_dns_txt_get_value_ptr (record, data, "id", &valueLength))
        VFUZZ_CHECK (value + valueLength <= data + record);
    dt_dns_txt_contains_key (record, data, "safe");

    dt_dnssd_arc_txt arc;
    // Malformed bytes are no excuse here: this parser must succeed on every input and leave both
    // text fields terminated, although arc starts uninitialised. The Ziz parser below may instead
    // answer AUD_ERR_INVALIDDATA.
    VFUZZ_CHECK (dt_dnssd_parse_arc_txt (&arc, data, size) == AUD_SUCCESS);
    VFUZZ_CHECK (std::memchr (arc.router_info, 0, sizeof (arc.router_info)) != nullptr);
    VFUZZ_CHECK (std::memchr (arc.router_debug, 0, sizeof (arc.router_debug)) != nullptr);
    dt_dnssd_cmc_txt cmc;
    VFUZZ_CHECK (dt_dnssd_parse_cmc_txt (&cmc, data, size) == AUD_SUCCESS);
    dt_dnssd_instance_id instance {};
    aud_version minimum {}, current {};
    const aud_error ziz = parse_ziz_txt_record (nullptr, "Fuzz", data, size, &instance, &minimum, &current);
    VFUZZ_CHECK (ziz == AUD_SUCCESS || ziz == AUD_ERR_INVALIDDATA);
    return 0;
}
