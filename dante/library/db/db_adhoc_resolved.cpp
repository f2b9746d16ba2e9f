/*
 * Turns DNS-SD advertisements into changes of a `db_network`: a resolved service adds or updates a
 * device or channel, and a lost one removes it. A table holds one row per service type with its
 * strings, its resolved and lost handlers and its name limit; other functions find the row for a
 * type string, check an instance name against that row's limit and map an interface index to a
 * network number. The resolved handlers check the port, read the TXT record and pass a filled info
 * structure or channel format to the matching `db_network_update_` call. The lost handlers need
 * only the name and the network number, so both must be the ones the entry was added under. No
 * state is kept here between calls; only the caller's network and browse configuration change.
 */
#include "dante/library/db/db_adhoc_resolved.h"

#include "dante/library/dt_dnssd/dt_dns_service.h"
#include "dante/library/dt_dnssd/dt_dnssd.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
    constexpr const char* dbAdhocTag = "db_adhoc_browse";
    // Limit on the entries read from a channel's 'enc' list; a ninth one rejects the whole
    // advertisement.
    constexpr unsigned dbAdhocMaxEncodings = 8;

    /** The value of a TXT key as text; false when the key is missing or has no value. */
    bool dbAdhocTxtText (const db_adhoc_resolved* r, const char* key, std::string* out)
    {
        if (r->txt == nullptr)
            return false;
        // The TXT functions take a 16-bit length, so a longer record is clamped; a bare cast would
        // wrap, turning 65536 into 0.
        const uint16_t length = (uint16_t) (r->txt_length > 0xFFFF ? 0xFFFF : r->txt_length);
        uint8_t value_length = 0;
        const uint8_t* value = dt_dns_txt_get_value_ptr (length, r->txt, key, &value_length);
        if (value == nullptr)
            return false;
        // The value is not null-terminated, so its length has to be passed on. A value of length 0
        // gives true with an empty text, which `dbAdhocDecimal` and `dbAdhocHexId` then refuse.
        out->assign (reinterpret_cast<const char*> (value), value_length);
        return true;
    }

    /** A whole decimal number within `maximum`. */
    bool dbAdhocDecimal (const std::string& text, uint32_t maximum, uint32_t* value)
    {
        // Ten digits are enough for the largest 32-bit value, 4294967295, and 9999999999 cannot
        // overflow the 64-bit sum below. Leading zeros count as digits, so an eleven-character
        // "00000000001" is refused.
        if (text.empty() || text.size() > 10)
            return false;
        uint64_t v = 0;
        for (char c : text)
        {
            // Signs, spaces and trailing text all fail here, so "48 " or "+5" is not a number.
            if (c < '0' || c > '9')
                return false;
            v = v * 10 + (uint64_t) (c - '0');
        }
        // The range check comes before the store, so `*value` keeps its old content on every
        // failure. With a maximum of 0xFFFF, "65535" passes and "65536" does not.
        if (v > maximum)
            return false;
        *value = (uint32_t) v;
        return true;
    }

    // Reads exactly 16 hex digits, in either case and without separators, as 8 bytes in text
    // order.
    bool dbAdhocHexId (const std::string& text, uint8_t id[8])
    {
        if (text.size() != 16)
            return false;
        for (size_t i = 0; i < 8; ++i)
        {
            uint8_t byte = 0;
            for (size_t j = 0; j < 2; ++j)
            {
                const char c = text[i * 2 + j];
                const int nibble = c >= '0' && c <= '9' ? c - '0'
                                 : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
                if (nibble < 0)
                    return false;
                // The first digit of a pair becomes the high half: "1f" gives 0x01 and then (0x01
                // << 4) | 0x0f = 0x1f.
                byte = (uint8_t) ((byte << 4) | nibble);
            }
            id[i] = byte;
        }
        return true;
    }

    /** Splits "channel@device"; false (logged) without an '@' or with a part too long. */
    bool dbAdhocSplitInstance (aud_log_t* log, const char* name, char channel[DB_NAME_SIZE], char device[DB_NAME_SIZE])
    {
        // The split is at the first '@', so a channel name cannot contain one, while a device name
        // may: "a@b@c" gives channel "a" and device "b@c".
        const char* at = name != nullptr ? std::strchr (name, '@') : nullptr;
        if (at == nullptr)
        {
            aud_log (log, AUD_LOG_WARNING, "%s: Browse error:... no '@' in name \"%s\"\n", dbAdhocTag, name != nullptr ? name : "");
            return false;
        }
        const size_t channel_length = (size_t) (at - name);
        const size_t device_length = std::strlen (at + 1);
        // Both parts must be non-empty and shorter than DB_NAME_SIZE, which leaves room for the
        // terminator. Nothing is written to the buffers before this check has passed.
        if (channel_length == 0 || channel_length >= DB_NAME_SIZE || device_length == 0 || device_length >= DB_NAME_SIZE)
        {
            aud_log (log, AUD_LOG_WARNING, "%s: Browse error:... invalid channel or device in name \"%s\"\n", dbAdhocTag, name);
            return false;
        }
        std::memcpy (channel, name, channel_length);
        channel[channel_length] = 0;
        // The extra byte copies the terminator of `name` along with the device part.
        std::memcpy (device, at + 1, device_length + 1);
        return true;
    }

    // Shared by the safe mode and upgrade mode handlers; `safe` picks the TXT key, the log texts
    // and the update call. Nothing in the advertisement stops the update: a zero port or a missing
    // 'id' or 'process' is only logged, because a device in one of these modes is to be discovered
    // anyway.
    aud_error dbAdhocModeResolved (db_network* network, aud_log_t* log, const db_adhoc_resolved* r, bool safe,
                                   bool* changed)
    {
        if (r->port == 0)
            aud_log (log, AUD_LOG_WARNING, safe ? "%s: Warning: safe mode advert %s has port zero, discovering anyway\n"
                                                : "%s: Warning: upgrade mode advert %s has port zero, discovering anyway\n",
                     dbAdhocTag, r->name);
        // Zeroed first, so a field whose TXT key is missing goes into the network as 0. A missing
        // or invalid mode value is not even logged.
        db_mode_info info {};
        std::string text;
        uint32_t value = 0;
        const char* key = safe ? "safe" : "upgr";
        if (dbAdhocTxtText (r, key, &text) && dbAdhocDecimal (text, 0xFFFF, &value))
            info.value = (uint16_t) value;
        if (! dbAdhocTxtText (r, "id", &text) || ! dbAdhocHexId (text, info.identity.id))
            aud_log (log, AUD_LOG_WARNING, "%s: %s advert %s has no valid 'id'\n", dbAdhocTag, key, r->name);
        if (dbAdhocTxtText (r, "process", &text) && dbAdhocDecimal (text, 0xFFFF, &value))
            info.identity.process = (uint16_t) value;
        else
            aud_log (log, AUD_LOG_WARNING, "%s: %s advert %s has no valid 'process'\n", dbAdhocTag, key, r->name);
        const aud_error e = safe ? db_network_update_safe_mode_device (network, r->network, r->name, r->host, r->port, &info, changed)
                                 : db_network_update_upgrade_mode_device (network, r->network, r->name, r->host, r->port, &info, changed);
        if (e != AUD_SUCCESS)
            aud_log (log, AUD_LOG_WARNING, "%s: Error adding %s device \"%s\" to tree\n", dbAdhocTag,
                     safe ? "safe mode" : "upgrade mode", r->name);
        return e;
    }
}

// The position in this table is the row number that `db_adhoc_find_type` returns and
// `db_adhoc_check_name` takes, so any array or bit mask indexed by row depends on this order. The
// last column is an exclusive limit on the instance name: 32 allows 31 characters. Channels get 64
// because their name joins two names with an '@', and 31 + 1 + 31 = 63 still fits.
const db_adhoc_type db_adhoc_types[DB_ADHOC_NUM_TYPES] = {
    { DB_BROWSE_TYPE_MEDIA_DEVICE, "media device", "_netaudio-arc", "_netaudio-arc._udp.",
      db_adhoc_browse_media_device_resolved, db_adhoc_browse_media_device_lost, 32 },
    { DB_BROWSE_TYPE_MEDIA_CHANNEL, "media channel", "_netaudio-chan", "_netaudio-chan._udp.",
      db_adhoc_browse_media_channel_resolved, db_adhoc_browse_media_channel_lost, 64 },
    { DB_BROWSE_TYPE_CONMON_DEVICE, "conmon device", "_netaudio-cmc", "_netaudio-cmc._udp.",
      db_adhoc_browse_conmon_device_resolved, db_adhoc_browse_conmon_device_lost, 32 },
    { DB_BROWSE_TYPE_SAFE_MODE, "safe mode", "_dante-safe", "_dante-safe._udp.",
      db_adhoc_browse_safe_mode_device_resolved, db_adhoc_browse_safe_mode_device_lost, 32 },
    { DB_BROWSE_TYPE_UPGRADE_MODE, "upgrade mode", "_dante-upgr", "_dante-upgr._udp.",
      db_adhoc_browse_upgrade_mode_device_resolved, db_adhoc_browse_upgrade_mode_device_lost, 32 },
    { DB_BROWSE_TYPE_ZIZ_DEVICE, "ziz device", "_netaudio-ziz", "_netaudio-ziz._tcp.",
      db_adhoc_browse_ziz_device_resolved, db_adhoc_browse_ziz_device_lost, 32 },
};

// Gives the network number for an advertisement's interface, or -1 to ignore it. It may write to
// `config`: a used network without an interface index takes over the first unmatched one. With
// mask 0x3 and indexes {4, 0}, an advertisement on interface 7 sets the second index to 7 and
// returns 1; after that interface 4 gives 0 and interface 9 gives -1. `advert` serves only the log
// text and may be null.
int db_adhoc_match_network (db_browse_config* config, aud_log_t* log, uint32_t interface_index,
                            uint32_t loopback_index, const db_adhoc_advert* advert)
{
    const unsigned networks = config->num_networks < DB_MAX_NETWORKS ? config->num_networks : DB_MAX_NETWORKS;
    const auto used = [config] (unsigned n) { return (config->network_mask & (1u << n)) != 0; };
    // Exact matches are tried over all networks first, so an interface that already belongs to one
    // cannot claim another. Index 0 means "not set" in the configuration, so an advertisement with
    // interface index 0 must not match here.
    for (unsigned n = 0; n < networks; ++n)
        if (used (n) && interface_index != 0 && config->interface_indexes[n] == interface_index)
            return (int) n;
    // Loopback gets the number just after the configured networks, for example 2 when there are
    // two. This has to come before the loop below, or accepted loopback traffic would be taken as
    // the interface of a network that has none set.
    if (config->accept_loopback != 0 && loopback_index != 0 && interface_index == loopback_index)
        return (int) networks;
    for (unsigned n = 0; n < networks; ++n)
        if (used (n) && interface_index != 0 && config->interface_indexes[n] == 0)
        {
            aud_log (log, AUD_LOG_WARNING, "%s: No interface index filter defined for network %u, setting interface index to %d\n",
                     dbAdhocTag, n, (int) interface_index);
            // The learned index stays in the configuration, so later advertisements from this
            // interface match in the first loop.
            config->interface_indexes[n] = interface_index;
            return (int) n;
        }
    aud_log (log, AUD_LOG_DEBUG, "%s: Ignoring advertisement %s.%s.%s flags=0x%08x on invalid interface index %d", dbAdhocTag,
             advert != nullptr && advert->name != nullptr ? advert->name : "",
             advert != nullptr && advert->type != nullptr ? advert->type : "",
             advert != nullptr && advert->domain != nullptr ? advert->domain : "",
             advert != nullptr ? advert->flags : 0u, (int) interface_index);
    return -1;
}

// Returns the row whose type string equals `type` exactly, including case and any trailing dot, or
// -1 for null or an unknown type. Test for -1 before using the result as an index.
int db_adhoc_find_type (const char* type)
{
    if (type == nullptr)
        return -1;
    for (unsigned i = 0; i < DB_ADHOC_NUM_TYPES; ++i)
        if (std::strcmp (db_adhoc_types[i].type, type) == 0)
            return (int) i;
    return -1;
}

// True when the name is non-empty and shorter than the row's limit. A row outside the table gives
// false without a log line, since there is no type string to print.
bool db_adhoc_check_name (aud_log_t* log, unsigned row, const char* name)
{
    if (row >= DB_ADHOC_NUM_TYPES)
        return false;
    if (name != nullptr && name[0] != 0 && std::strlen (name) < db_adhoc_types[row].name_limit)
        return true;
    aud_log (log, AUD_LOG_WARNING, "%s: Ignoring invalid name \"%s\" for service type %s\n", dbAdhocTag,
             name != nullptr ? name : "", db_adhoc_types[row].type);
    return false;
}

// A zero port without `accept_port_zero` is skipped, not failed: the result is AUD_SUCCESS and
// `*changed` is left alone, so the caller has to initialise it. The channel, conmon and ziz
// handlers do the same.
aud_error db_adhoc_browse_media_device_resolved (db_network* network, aud_log_t* log, const db_adhoc_resolved* r,
                                                 bool accept_port_zero, bool* changed)
{
    if (r->port == 0 && ! accept_port_zero)
    {
        aud_log (log, AUD_LOG_WARNING, "%s: Warning: NOT adding media device %s with target port of zero\n", dbAdhocTag, r->name);
        return AUD_SUCCESS;
    }
    dt_dnssd_arc_txt arc {};
    db_media_info info {};
    // A parse error is only logged, and the device is still added with whatever `arc` holds, which
    // starts out as zeros.
    if (dt_dnssd_parse_arc_txt (&arc, r->txt, r->txt_length) != AUD_SUCCESS)
        aud_log (log, AUD_LOG_WARNING, "%s: Error parsing txt_record for media device \"%s\"\n", dbAdhocTag, r->name);
    info.arcp_vers = arc.arcp_vers;
    info.arcp_min = arc.arcp_min;
    info.router_vers = arc.router_vers;
    // The length is capped one below the destination size, and `info` was zeroed, so `router_info`
    // stays terminated even when the source text is longer.
    const size_t info_length = strnlen (arc.router_info, sizeof (info.router_info) - 1);
    std::memcpy (info.router_info, arc.router_info, info_length);
    std::memcpy (info.mf, arc.mf, sizeof (info.mf));
    std::memcpy (info.model, arc.model, sizeof (info.model));
    const aud_error e = db_network_update_media_device (network, r->network, r->name, r->host, r->port, &info, changed);
    if (e != AUD_SUCCESS)
        aud_log (log, AUD_LOG_WARNING, "%s: Error adding media device \"%s\" to tree\n", dbAdhocTag, r->name);
    else
        aud_log (log, AUD_LOG_DEBUG, "%s: Resolved media device \"%s port %u\"\n", dbAdhocTag, r->name, (unsigned) r->port);
    return e;
}

// Stricter than the device handlers: the instance name must split at '@' and the TXT record must
// hold valid 'id', 'rate' and 'enc' values, otherwise the network is left unchanged and an error
// is returned. The name is checked before the port, so a malformed name is an error even when the
// port is zero.
aud_error db_adhoc_browse_media_channel_resolved (db_network* network, aud_log_t* log, const db_adhoc_resolved* r,
                                                  bool accept_port_zero, bool* changed)
{
    char channel[DB_NAME_SIZE], device[DB_NAME_SIZE];
    if (! dbAdhocSplitInstance (log, r->name, channel, device))
        return AUD_ERR_INVALIDDATA;
    if (r->port == 0 && ! accept_port_zero)
    {
        aud_log (log, AUD_LOG_WARNING, "%s: Warning: NOT adding media channel %s with target port of zero\n", dbAdhocTag, r->name);
        return AUD_SUCCESS;
    }

    std::string text;
    uint32_t id = 0, rate = 0;
    if (! dbAdhocTxtText (r, "id", &text) || ! dbAdhocDecimal (text, 0xFFFF, &id))
    {
        aud_log (log, AUD_LOG_WARNING, "%s: Resolve error: txt record 'id' field missing or empty for channel \"%s\"\n", dbAdhocTag, r->name);
        return AUD_ERR_INVALIDDATA;
    }
    // The rate may use the full 32-bit range, whereas the id above must fit in 16 bits because it
    // is narrowed for the update call.
    if (! dbAdhocTxtText (r, "rate", &text) || ! dbAdhocDecimal (text, 0xFFFFFFFFu, &rate))
    {
        aud_log (log, AUD_LOG_WARNING, "%s: Resolve Error: txt record 'rate' field missing or empty for channel \"%s\"\n", dbAdhocTag, r->name);
        return AUD_ERR_INVALIDDATA;
    }
    // A value made only of spaces counts as empty; without this test the loop below would find no
    // entry and the channel would be added with no encoding.
    if (! dbAdhocTxtText (r, "enc", &text) || text.find_first_not_of (' ') == std::string::npos)
    {
        aud_log (log, AUD_LOG_WARNING, "%s: Resolve Error: txt record 'enc' field missing or empty for channel \"%s\"\n", dbAdhocTag, r->name);
        return AUD_ERR_INVALIDDATA;
    }

    dr_channel_format format;
    // `format` is declared without an initialiser, so it has to be cleared before the rate and
    // encodings go in.
    dr_channel_format_clear (&format);
    format.sample_rate = rate;
    unsigned count = 0;
    // Walks the space-separated list, allowing repeated, leading and trailing spaces. For "24 16"
    // the first pass reads positions 0 to 2 and adds 24, the second reads 3 to 5 and adds 16, and
    // then `at` equals the size and the loop ends.
    for (size_t at = 0; at < text.size();)
    {
        const size_t start = text.find_first_not_of (' ', at);
        if (start == std::string::npos)
            break;
        // For the last entry `find` returns npos, the largest `size_t`, so the minimum gives the
        // end of the text.
        const size_t end = std::min (text.find (' ', start), text.size());
        if (++count > dbAdhocMaxEncodings)
        {
            aud_log (log, AUD_LOG_WARNING, "%s: Resolve error: out of memory while allocating encodings for channel \"%s\"\n", dbAdhocTag, r->name);
            return AUD_ERR_NOMEMORY;
        }
        uint32_t encoding = 0;
        // One bad entry rejects the whole channel, even when earlier ones were valid; they were
        // added only to the local `format`. Zero is refused as well.
        if (! dbAdhocDecimal (text.substr (start, end - start), 0xFFFF, &encoding) || encoding == 0)
        {
            aud_log (log, AUD_LOG_WARNING, "%s: Resolve Error: txt record 'enc' field invalid for channel \"%s\"\n", dbAdhocTag, r->name);
            return AUD_ERR_INVALIDDATA;
        }
        dr_channel_format_add_encoding (&format, (uint16_t) encoding);
        at = end;
    }

    const uint16_t length = (uint16_t) (r->txt_length > 0xFFFF ? 0xFFFF : r->txt_length);
    // The mere presence of the 'default' key, with or without a value, decides whether the name is
    // stored as the channel itself or as a label for the channel with this id. `r->txt` cannot be
    // null here, since the lookups above would have failed.
    const bool canonical = dt_dns_txt_contains_key (length, r->txt, "default") != 0;
    const aud_error e = canonical
        ? db_network_update_media_channel (network, r->network, channel, device, (uint16_t) id, &format, changed)
        : db_network_update_media_label (network, r->network, channel, device, (uint16_t) id, &format, changed);
    if (e != AUD_SUCCESS)
    {
        char error_text[AUD_ERROR_STRING_SIZE];
        aud_log (log, AUD_LOG_WARNING, "%s: Resolve error: failed to add network channel \"%s\": %s\n", dbAdhocTag,
                 r->name, aud_error_to_string (e, error_text));
    }
    return e;
}

// Copies the parsed TXT fields into a zeroed `db_conmon_info` and updates the device. As with
// media devices, a TXT parse error does not prevent the update.
aud_error db_adhoc_browse_conmon_device_resolved (db_network* network, aud_log_t* log, const db_adhoc_resolved* r,
                                                  bool accept_port_zero, bool* changed)
{
    if (r->port == 0 && ! accept_port_zero)
    {
        aud_log (log, AUD_LOG_WARNING, "%s: Warning: NOT adding conmon device %s with target port of zero\n", dbAdhocTag, r->name);
        return AUD_SUCCESS;
    }
    dt_dnssd_cmc_txt cmc {};
    if (dt_dnssd_parse_cmc_txt (&cmc, r->txt, r->txt_length) != AUD_SUCCESS)
        aud_log (log, AUD_LOG_WARNING, "%s: Error parsing txt_record for conmon device \"%s\"\n", dbAdhocTag, r->name);
    db_conmon_info info {};
    std::memcpy (info.identity.id, cmc.id, sizeof (info.identity.id));
    info.identity.process = cmc.process;
    std::memcpy (info.vid, cmc.vid, sizeof (info.vid));
    info.vba = cmc.vba;
    std::memcpy (info.mf, cmc.mf, sizeof (info.mf));
    std::memcpy (info.model, cmc.model, sizeof (info.model));
    info.channels = cmc.channels;
    aud_log (log, AUD_LOG_DEBUG, "%s: Adding conmon device \"%s\" (target_name='%s')\n", dbAdhocTag, r->name,
             r->host != nullptr ? r->host : "");
    const aud_error e = db_network_update_conmon_device (network, r->network, r->name, r->host, r->port, &info, changed);
    if (e != AUD_SUCCESS)
        aud_log (log, AUD_LOG_WARNING, "%s: Error adding conmon device \"%s\" to tree\n", dbAdhocTag, r->name);
    return e;
}

// The unnamed flag is the port-zero setting, which has no effect here because the shared helper
// accepts port zero in any case. The signature must still match the handler column of the table.
aud_error db_adhoc_browse_safe_mode_device_resolved (db_network* network, aud_log_t* log, const db_adhoc_resolved* r,
                                                     bool, bool* changed)
{
    return dbAdhocModeResolved (network, log, r, true, changed);
}

aud_error db_adhoc_browse_upgrade_mode_device_resolved (db_network* network, aud_log_t* log,
                                                        const db_adhoc_resolved* r, bool, bool* changed)
{
    return dbAdhocModeResolved (network, log, r, false, changed);
}

// Unlike the media and conmon handlers, this one gives up when the TXT record cannot be parsed:
// the error is returned and no device is added.
aud_error db_adhoc_browse_ziz_device_resolved (db_network* network, aud_log_t* log, const db_adhoc_resolved* r,
                                               bool accept_port_zero, bool* changed)
{
    if (r->port == 0 && ! accept_port_zero)
    {
        aud_log (log, AUD_LOG_WARNING, "%s: Warning: NOT adding media device %s with target port of zero\n", dbAdhocTag, r->name);
        return AUD_SUCCESS;
    }
    dt_dnssd_instance_id instance {};
    aud_version minimum {}, current {};
    // The parser fills the minimum version before the current one, the reverse of the order in
    // which they are stored below; both have the same type, so swapping them would still compile.
    aud_error e = parse_ziz_txt_record (log, r->name, r->txt, r->txt_length, &instance, &minimum, &current);
    if (e != AUD_SUCCESS)
        return e;
    db_ziz_info info {};
    std::memcpy (info.identity.id, instance.id, sizeof (info.identity.id));
    // The process number is narrowed to the 16 bits that the identity holds.
    info.identity.process = (uint16_t) instance.process;
    info.version = current;
    info.min_version = minimum;
    aud_log (log, AUD_LOG_DEBUG, "%s: Adding via device \"%s\" (target_name='%s' target_port=%d)\n", dbAdhocTag, r->name,
             r->host != nullptr ? r->host : "", (int) r->port);
    e = db_network_update_ziz_device (network, r->network, r->name, r->host, r->port, &info, changed);
    if (e != AUD_SUCCESS)
        aud_log (log, AUD_LOG_WARNING, "%s: Error adding via device \"%s\" to tree\n", dbAdhocTag, r->name);
    return e;
}

aud_error db_adhoc_browse_media_device_lost (db_network* network, aud_log_t*, unsigned net, const char* name,
                                             bool* changed)
{
    return db_network_remove_media_device (network, net, name, changed);
}

// Splits the name by the same rule as the resolved handler, so the removal looks for the same
// channel and device pair. A name that does not split returns AUD_ERR_INVALIDDATA and removes
// nothing.
aud_error db_adhoc_browse_media_channel_lost (db_network* network, aud_log_t* log, unsigned net, const char* name,
                                              bool* changed)
{
    char channel[DB_NAME_SIZE], device[DB_NAME_SIZE];
    if (! dbAdhocSplitInstance (log, name, channel, device))
        return AUD_ERR_INVALIDDATA;
    // The device comes before the channel here, the opposite of the update calls; both are plain
    // strings, so the compiler would not notice a swap.
    return db_network_remove_media_channel (network, net, device, channel, changed);
}

aud_error db_adhoc_browse_conmon_device_lost (db_network* network, aud_log_t* log, unsigned net, const char* name,
                                              bool* changed)
{
    // `name` goes straight into a "%s", so it must not be null; this holds for the three lost
    // handlers below too.
    aud_log (log, AUD_LOG_DEBUG, "%s: Removing conmon device \"%s\" from network %u\n", dbAdhocTag, name, net);
    return db_network_remove_conmon_device (network, net, name, changed);
}

aud_error db_adhoc_browse_safe_mode_device_lost (db_network* network, aud_log_t* log, unsigned net,
                                                 const char* name, bool* changed)
{
    aud_log (log, AUD_LOG_DEBUG, "%s: Removing safe mode device \"%s\" from network %u\n", dbAdhocTag, name, net);
    return db_network_remove_safe_mode_device (network, net, name, changed);
}

aud_error db_adhoc_browse_upgrade_mode_device_lost (db_network* network, aud_log_t* log, unsigned net,
                                                    const char* name, bool* changed)
{
    aud_log (log, AUD_LOG_DEBUG, "%s: Removing upgrade mode device \"%s\" from network %u\n", dbAdhocTag, name, net);
    return db_network_remove_upgrade_mode_device (network, net, name, changed);
}

aud_error db_adhoc_browse_ziz_device_lost (db_network* network, aud_log_t* log, unsigned net, const char* name,
                                           bool* changed)
{
    aud_log (log, AUD_LOG_DEBUG, "%s: Removing via device \"%s\" from network %u\n", dbAdhocTag, name, net);
    return db_network_remove_ziz_device (network, net, name, changed);
}
