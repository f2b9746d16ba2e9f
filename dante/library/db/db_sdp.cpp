/*
 * Checks the SAP header in front of an announcement and turns the SDP text behind it into a
 * `db_sdp_session`. `parse_sap_header` hands back a pointer into the packet, and `db_sdp_new`
 * keeps its own copy of such a text together with the parsed result. `db_sdp_parse` walks the text
 * line by line against a table of line types in their permitted order, and the matched row picks
 * the `DbSdpParser` handler that fills the session. Handlers share the session and the `in_media`
 * state, so the order of lines decides which media entry a value lands in. A handler's error code
 * decides whether the line is passed over or the whole text is refused.
 */
#include "dante/library/db/db_sdp.h"

#include "dante/library/aud/aud_log.h"

#include <arpa/inet.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// ----------------------------------------------------------------------------------
// SAP header

namespace
{
    // The zero byte is part of what must be in the packet, so `sizeof` is used for both the
    // comparison and the offset, never the string length.
    constexpr char dbSdpPayloadType[] = "application/sdp";     // with its zero byte: 16
    constexpr size_t dbSapFixedSize = 8;

    // Logs and gives the code straight back, so a refusal in `parse_sap_header` stays one return
    // statement.
    aud_error dbSapSanityFailure (aud_error code)
    {
        aud_debug_printf (AUD_LOG_DEBUG, "%s : sanity check error\n", "parse_sap_header");
        return code;
    }
}

// The outputs are written after the last check, so a refused packet leaves them untouched. `*sdp`
// points into `packet`, has no terminating zero and lives no longer than the packet's buffer.
aud_error parse_sap_header (const uint8_t* packet, size_t length, db_sap_header* header,
                            const char** sdp, size_t* sdp_length)
{
    if (packet == nullptr || header == nullptr || sdp == nullptr || sdp_length == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // Covers the reads of the fixed eight bytes below. A packet that ends right after them has no
    // payload and counts as no data.
    if (length <= dbSapFixedSize)
        return dbSapSanityFailure (AUD_ERR_NODATA);

    const uint8_t first = packet[0];
    // The top three bits hold the SAP version, which must be 1; 0x02 marks an encrypted payload
    // and 0x01 a compressed one, neither of which is read here. A first byte of 0x20 is a plain
    // announcement and 0x24 a deletion; both pass.
    if ((first >> 5) != 1 || (first & 0x02) != 0 || (first & 0x01) != 0)
        return dbSapSanityFailure (AUD_ERR_NOTSUPPORTED);

    const uint16_t hash = (uint16_t) ((packet[2] << 8) | packet[3]);
    uint32_t source = 0;
    // Copied byte for byte, so the address stays in network order and the packet needs no
    // alignment.
    std::memcpy (&source, packet + 4, 4);
    if (hash == 0 || source == 0)
        return dbSapSanityFailure (AUD_ERR_INVALIDDATA);

    // The second byte counts the authentication data in 32-bit words. With none the SDP starts at
    // 8 + 0 + 16 = 24; with a count of 2 it starts at 32.
    const size_t auth = (size_t) packet[1] * 4;
    const size_t header_size = dbSapFixedSize + auth + sizeof (dbSdpPayloadType);
    // Must come before the comparison below, which reads up to `header_size`. Equality is refused
    // too, so a success leaves at least one byte of SDP.
    if (length <= header_size)
        return dbSapSanityFailure (AUD_ERR_INVALIDDATA);
    if (std::memcmp (packet + dbSapFixedSize + auth, dbSdpPayloadType, sizeof (dbSdpPayloadType)) != 0)
        return dbSapSanityFailure (AUD_ERR_INVALIDDATA);

    header->deletion = (first & 0x04) != 0;
    header->hash = hash;
    header->source = source;
    *sdp = reinterpret_cast<const char*> (packet + header_size);
    *sdp_length = length - header_size;
    return AUD_SUCCESS;
}

// ----------------------------------------------------------------------------------
// Line table

namespace
{
    // Names the `DbSdpParser` method a row leads to; `dbSdpNone` rows are checked for their place
    // in the order and their value is dropped.
    enum DbSdpHandler { dbSdpNone, dbSdpOrigin, dbSdpConnection, dbSdpName, dbSdpInfo, dbSdpTime, dbSdpAttribute, dbSdpMedia };

    // One step in the order of lines. `required` is enforced when the search passes over the row,
    // `repeatable` lets the same row match again, and `group_start` opens a block whose `member`
    // rows are open to that block alone.
    struct DbSdpRow
    {
        char type;
        DbSdpHandler handler;
        bool required, repeatable, group_start, member;
    };

    // The line types in the order a description may give them. A member row belongs to
    // the nearest group start above it.
    const DbSdpRow dbSdpRows[] = {
        { 'v', dbSdpNone,       true,  false, false, false },
        { 'o', dbSdpOrigin,     true,  false, false, false },
        { 'c', dbSdpConnection, false, false, false, false },
        { 's', dbSdpName,       true,  false, false, false },
        { 'i', dbSdpInfo,       false, false, false, false },
        { 'u', dbSdpNone,       false, false, false, false },
        { 'e', dbSdpNone,       false, false, false, false },
        { 'p', dbSdpNone,       false, false, false, false },
        { 'c', dbSdpConnection, false, true,  false, false },
        { 'b', dbSdpNone,       false, true,  false, false },
        { 't', dbSdpTime,       true,  true,  true,  false },
        { 'r', dbSdpNone,       false, true,  false, true  },
        { 'z', dbSdpNone,       false, false, false, false },
        { 'k', dbSdpNone,       false, false, false, false },
        { 'a', dbSdpAttribute,  false, true,  false, false },
        { 'm', dbSdpMedia,      false, true,  true,  false },
        { 'i', dbSdpInfo,       false, false, false, true  },
        { 'c', dbSdpConnection, false, true,  false, true  },
        { 'b', dbSdpNone,       false, true,  false, true  },
        { 'k', dbSdpNone,       false, false, false, true  },
        { 'a', dbSdpAttribute,  false, true,  false, true  },
    };
    constexpr int dbSdpRowCount = (int) (sizeof (dbSdpRows) / sizeof (dbSdpRows[0]));

    // Finds the nearest group start at or above the row: the 'r' row leads to 't', and the rows
    // below 'm' lead to 'm'. This depends on members standing directly below their group start in
    // the table.
    int dbSdpGroupOf (int row)
    {
        for (int r = row; r >= 0; --r)
            if (dbSdpRows[r].group_start)
                return r;
        return -1;
    }

    // Gives the last row of the unbroken run of members below `group`, or `group` itself when
    // there is none. `db_sdp_parse` uses it as the point where a group may start over.
    int dbSdpLastMemberOf (int group)
    {
        int last = group;
        for (int r = group + 1; r < dbSdpRowCount && dbSdpRows[r].member; ++r)
            last = r;
        return last;
    }

    // Splits errors into two kinds. Those listed mean a line that is understood but not usable,
    // such as a video "m=" line, and the parse goes on without it; any other error, such as
    // `AUD_ERR_INVALIDDATA`, ends the parse.
    bool dbSdpTolerated (aud_error e)
    {
        return e == AUD_ERR_NOMEMORY || e == AUD_ERR_TRUNCATED || e == AUD_ERR_NOTSUPPORTED || e == AUD_ERR_ALREADY;
    }

    // --------------------------------------------------------------------------
    // Small readers; every one refuses what it cannot read whole.

    bool dbSdpIsBlank (char c) { return c == ' ' || c == '\t'; }

    // A space as separator means runs of blanks or tabs, and yields no empty parts: " a  b" gives
    // "a" and "b". Any other separator keeps empty parts, so "a//b" gives three and an empty text
    // gives one. Callers rely on that when they read part 0 without a size check.
    std::vector<std::string> dbSdpSplit (const char* text, char separator)
    {
        std::vector<std::string> parts;
        std::string current;
        bool any = false;
        for (const char* p = text; *p != 0; ++p)
        {
            const bool sep = separator == ' ' ? dbSdpIsBlank (*p) : *p == separator;
            if (sep)
            {
                if (separator != ' ' || any)
                    parts.push_back (current);
                current.clear();
                any = false;
            }
            else
            {
                current += *p;
                any = true;
            }
        }
        if (separator != ' ' || any)
            parts.push_back (current);
        return parts;
    }

    // Takes digits alone, with no sign or blank. Twenty characters are enough for the largest
    // 64-bit value.
    bool dbSdpReadU64 (const std::string& s, uint64_t* value)
    {
        if (s.empty() || s.size() > 20)
            return false;
        uint64_t v = 0;
        for (char c : s)
        {
            if (c < '0' || c > '9')
                return false;
            const uint64_t digit = (uint64_t) (c - '0');
            // Tested before the multiplication, since a wrapped result could not be recognised
            // afterwards. With v at 1844674407370955161 a next digit of 5 still fits and gives the
            // maximum; a 6 is refused.
            if (v > (UINT64_MAX - digit) / 10)
                return false;
            v = v * 10 + digit;
        }
        *value = v;
        return true;
    }

    // `maximum` must itself fit 32 bits, or the cast would drop high bits.
    bool dbSdpReadBounded (const std::string& s, uint64_t maximum, uint32_t* value)
    {
        uint64_t v = 0;
        if (! dbSdpReadU64 (s, &v) || v > maximum)
            return false;
        *value = (uint32_t) v;
        return true;
    }

    // The result is in network order, as `inet_pton` leaves it, and so compares directly with
    // other addresses kept that way.
    bool dbSdpReadIPv4 (const std::string& s, uint32_t* address)
    {
        in_addr a {};
        if (s.empty() || inet_pton (AF_INET, s.c_str(), &a) != 1)
            return false;
        *address = a.s_addr;
        return true;
    }

    /** Reads decimal digits at `*p` (at least one, within 32 bits) and moves past them. */
    bool dbSdpScanU32 (const char** p, uint32_t* value)
    {
        const char* s = *p;
        uint64_t v = 0;
        int digits = 0;
        while (*s >= '0' && *s <= '9')
        {
            v = v * 10 + (uint64_t) (*s - '0');
            // Checked after each digit, so `v` enters the next round within 32 bits and the 64-bit
            // arithmetic cannot wrap, however many digits follow. On failure `*p` has not moved.
            if (v > UINT32_MAX)
                return false;
            ++s;
            ++digits;
        }
        if (digits == 0)
            return false;
        *value = (uint32_t) v;
        *p = s;
        return true;
    }

    void dbSdpSkipBlanks (const char** p)
    {
        while (dbSdpIsBlank (**p))
            ++*p;
    }

    // Cuts a longer text to N - 1 characters without reporting it, and terminates the result.
    // `name` and `info` refuse a long text instead.
    template <size_t N>
    void dbSdpCopy (char (&target)[N], const std::string& s)
    {
        const size_t n = s.size() < N - 1 ? s.size() : N - 1;
        std::memcpy (target, s.data(), n);
        target[n] = 0;
    }

    // --------------------------------------------------------------------------
    // The parse

    struct DbSdpParser
    {
        db_sdp_session* session;
        bool in_media = false;          // inside an "m=" description
        bool time_seen = false;

        // Before the first accepted "m=" line this is entry 0, so session-level connection and
        // attribute values are stored there and that line then adds to them. Afterwards it is the
        // latest accepted description.
        db_sdp_media& target() { return session->media[in_media && session->media_count > 0 ? session->media_count - 1 : 0]; }

        aud_error origin (const char* value)
        {
            const auto f = dbSdpSplit (value, ' ');
            if (f.size() != 6)
                return AUD_ERR_INVALIDDATA;
            if (f[3] != "IN" || f[4] != "IP4")
                return AUD_ERR_NOTSUPPORTED;
            uint64_t id = 0, version = 0;
            uint32_t address = 0;
            if (! dbSdpReadU64 (f[1], &id) || ! dbSdpReadU64 (f[2], &version) || ! dbSdpReadIPv4 (f[5], &address))
                return AUD_ERR_INVALIDDATA;
            session->session_id = id;
            session->session_version = version;
            session->family = 2;
            session->address = address;
            dbSdpCopy (session->user, f[0]);
            session->flags |= DB_SDP_SESSION_ORIGIN;
            return AUD_SUCCESS;
        }

        aud_error name (const char* value)
        {
            const size_t n = std::strlen (value);
            if (n == 0)
                return AUD_ERR_INVALIDDATA;
            // A name that does not fit with its zero byte is dropped whole, not cut. The code is a
            // tolerated one, so the parse goes on with the name still empty.
            if (n >= sizeof (session->name))
                return AUD_ERR_TRUNCATED;
            std::memcpy (session->name, value, n + 1);
            return AUD_SUCCESS;
        }

        aud_error info (const char* value)
        {
            char* into = in_media ? target().title : session->info;
            const size_t n = std::strlen (value);
            // One limit serves both targets, so `title` and `info` must each hold at least 128
            // bytes: 127 characters and the zero.
            if (n >= 128)
                return AUD_ERR_TRUNCATED;
            std::memcpy (into, value, n + 1);
            return AUD_SUCCESS;
        }

        aud_error connection (const char* value)
        {
            const auto f = dbSdpSplit (value, ' ');
            if (f.size() != 3)
                return AUD_ERR_INVALIDDATA;
            if (f[0] != "IN" || f[1] != "IP4")
                return AUD_ERR_NOTSUPPORTED;
            const auto parts = dbSdpSplit (f[2].c_str(), '/');
            if (parts.empty() || parts.size() > 3)
                return AUD_ERR_INVALIDDATA;
            uint32_t address = 0, ttl = 0, count = 1;
            if (! dbSdpReadIPv4 (parts[0], &address)
                || (parts.size() > 1 && ! dbSdpReadBounded (parts[1], 255, &ttl))
                || (parts.size() > 2 && ! dbSdpReadBounded (parts[2], 255, &count)))
                return AUD_ERR_INVALIDDATA;
            db_sdp_media& m = target();
            m.address = address;
            m.ttl = (uint8_t) ttl;
            m.address_count = (uint8_t) count;
            m.flags |= DB_SDP_MEDIA_CONNECTION;
            if (! in_media)
                session->flags |= DB_SDP_SESSION_CONNECTION;
            return AUD_SUCCESS;
        }

        // Reads the start time just to check that the line begins with a 32-bit number; neither
        // the value nor the rest of the line is kept. A second "t=" line gets a tolerated code, so
        // its "r=" lines are skipped.
        aud_error time (const char* value)
        {
            if (time_seen)
                return AUD_ERR_ALREADY;
            const char* p = value;
            uint32_t start = 0;
            if (! dbSdpScanU32 (&p, &start))
                return AUD_ERR_INVALIDDATA;
            time_seen = true;
            session->flags |= DB_SDP_SESSION_TIME;
            return AUD_SUCCESS;
        }

        aud_error media (const char* value)
        {
            const auto f = dbSdpSplit (value, ' ');
            if (f.size() < 4)
                return AUD_ERR_INVALIDDATA;
            if (f[0] != "audio" || f[2] != "RTP/AVP")
                return AUD_ERR_NOTSUPPORTED;
            // Without a group one description is taken; with one, as many as the group names,
            // which `group` caps at 2. That cap keeps the index into `media` at 0 or 1. A further
            // "m=" line is passed over together with its member lines.
            const unsigned limit = session->group_count > 0 ? session->group_count : 1;
            if (session->media_count >= limit)
                return AUD_ERR_NOMEMORY;

            // "5004/2" gives port 5004 and a port count of 2; without the slash the count is 1. Of
            // the payload formats, the first is the one read.
            const auto port = dbSdpSplit (f[1].c_str(), '/');
            uint32_t number = 0, count = 1, payload = 0;
            if (port.size() > 2 || ! dbSdpReadBounded (port[0], 65535, &number)
                || (port.size() == 2 && ! dbSdpReadBounded (port[1], 65535, &count))
                || ! dbSdpReadBounded (f[3], 255, &payload))
                return AUD_ERR_INVALIDDATA;

            // The second description starts as a copy of the first, flags included. It thereby
            // inherits the session-level connection and clock values, and an rtpmap or ptime
            // already read for the first stands, because those handlers then answer
            // `AUD_ERR_ALREADY`.
            if (session->media_count == 1)
                session->media[1] = session->media[0];
            db_sdp_media& m = session->media[session->media_count];
            m.port = (uint16_t) number;
            m.port_count = (uint16_t) count;
            m.payload_type = (uint8_t) payload;
            m.flags |= DB_SDP_MEDIA_LINE;
            session->media_count++;
            session->flags |= DB_SDP_SESSION_MEDIA;
            return AUD_SUCCESS;
        }

        // Splits "key:value" at the first colon; `rest` is null when there is none, and the
        // handlers given it check for that. Unknown keys, and a "ts-refclk" that is not "ptp=",
        // end in the tolerated code at the bottom.
        aud_error attribute (const char* value)
        {
            const char* colon = std::strchr (value, ':');
            const std::string key = colon != nullptr ? std::string (value, (size_t) (colon - value)) : std::string (value);
            const char* rest = colon != nullptr ? colon + 1 : nullptr;
            db_sdp_media& m = target();

            if (key == "keywds")
            {
                if (rest == nullptr)
                    return AUD_ERR_INVALIDDATA;
                for (const std::string& word : dbSdpSplit (rest, ' '))
                    if (word.size() <= 5 && std::strncmp (word.c_str(), "Dante", word.size()) == 0)
                        session->dante = true;
                return AUD_SUCCESS;
            }
            if (key == "rtpmap")
                return rtpmap (rest, m);
            if (key == "sendonly" || key == "recvonly" || key == "sendrecv")
            {
                m.direction = key == "sendonly" ? DB_SDP_DIRECTION_SENDONLY
                            : key == "recvonly" ? DB_SDP_DIRECTION_RECVONLY : DB_SDP_DIRECTION_SENDRECV;
                return AUD_SUCCESS;
            }
            if (key == "ptime")
                return ptime (rest, m);
            if (key == "ts-refclk" && rest != nullptr && std::strncmp (rest, "ptp=", 4) == 0)
                return refclk (rest + 4, m);
            if (key == "mediaclk")
            {
                const char* p = rest;
                uint32_t offset = 0;
                if (p == nullptr || std::strncmp (p, "direct=", 7) != 0)
                    return AUD_ERR_INVALIDDATA;
                // Reads the digits after "direct=" and ignores what follows them. Another form of
                // this attribute, or a missing number, refuses the whole text.
                p += 7;
                if (! dbSdpScanU32 (&p, &offset))
                    return AUD_ERR_INVALIDDATA;
                m.media_clock_offset = offset;
                m.flags |= DB_SDP_MEDIA_MEDIACLK;
                return AUD_SUCCESS;
            }
            // Skips the five letters of the key but keeps the colon, which is why `group` compares
            // with ":DUP". Without a colon this is the terminating zero, and `group` finds no
            // parts.
            if (key == "group")
                return group (value + 5);
            if (key == "mid")
                return mid (rest);
            return AUD_ERR_NOTSUPPORTED;
        }

        aud_error rtpmap (const char* rest, db_sdp_media& m)
        {
            // "<payload> L<bits>/<rate>/<channels>"; fewer numbers leave the line alone
            uint32_t payload = 0, bits = 0, rate = 0, channels = 0;
            const char* p = rest;
            if (p == nullptr || ! dbSdpScanU32 (&p, &payload))
                return AUD_SUCCESS;
            dbSdpSkipBlanks (&p);
            // Each `*p++` is compared before anything further is read, and a mismatch leaves the
            // chain. So when the text ends early, the terminating zero is the last character
            // looked at. "97 L24/48000/2" gives 24 bits, 48000 and 2 channels.
            if (*p++ != 'L' || ! dbSdpScanU32 (&p, &bits) || *p++ != '/' || ! dbSdpScanU32 (&p, &rate)
                || *p++ != '/' || ! dbSdpScanU32 (&p, &channels))
                return AUD_SUCCESS;
            // The first mapping of an entry is kept; the code for a later one is tolerated.
            if ((m.flags & DB_SDP_MEDIA_RTPMAP) != 0)
                return AUD_ERR_ALREADY;
            // The payload number must be that of the "m=" line, so that line has to be stored
            // before its attributes are read.
            if (payload != m.payload_type || (bits != 16 && bits != 24 && bits != 32) || channels > 0xFFFF)
                return AUD_ERR_NOTSUPPORTED;
            m.sample_size = (uint16_t) bits;
            m.sample_rate = rate;
            m.channels = (uint16_t) channels;
            m.flags |= DB_SDP_MEDIA_RTPMAP;
            return AUD_SUCCESS;
        }

        aud_error ptime (const char* rest, db_sdp_media& m)
        {
            if ((m.flags & DB_SDP_MEDIA_PTIME) != 0)
                return AUD_ERR_ALREADY;
            const char* p = rest;
            uint32_t milliseconds = 0;
            if (p == nullptr || ! dbSdpScanU32 (&p, &milliseconds) || milliseconds > UINT32_MAX / 1000)
                return AUD_ERR_INVALIDDATA;
            uint32_t fraction = 0;
            if (*p == '.')
            {
                ++p;
                uint32_t scale = 100;
                // Gives microseconds from up to three decimals: "1.333" adds 300 + 30 + 3 to 1000
                // and makes 1333, while "0.5" makes 500. From the fourth decimal on `scale` is 0,
                // so further digits are read but add nothing.
                for (; *p >= '0' && *p <= '9'; ++p, scale /= 10)
                    fraction += (uint32_t) (*p - '0') * scale;
            }
            m.packet_time_us = milliseconds * 1000 + fraction;
            m.flags |= DB_SDP_MEDIA_PTIME;
            return AUD_SUCCESS;
        }

        // Reads "IEEE1588-2008:<eight hex bytes>:<domain>", the domain being optional. The media
        // entry is changed after the identity has passed its checks, so a refused clock leaves it
        // as it was.
        aud_error refclk (const char* rest, db_sdp_media& m)
        {
            const auto parts = dbSdpSplit (rest, ':');
            if (parts[0] != "IEEE1588-2008")
                return AUD_ERR_NOTSUPPORTED;
            if (parts.size() < 2)
                return AUD_ERR_INVALIDDATA;
            const auto bytes = dbSdpSplit (parts[1].c_str(), '-');
            if (bytes.size() < 8)
                return AUD_ERR_INVALIDDATA;
            uint8_t identity[8] = {};
            for (int i = 0; i < 8; ++i)
            {
                const std::string& b = bytes[(size_t) i];
                char* end = nullptr;
                const unsigned long v = std::strtoul (b.c_str(), &end, 16);
                // `strtoul` by itself would accept a leading blank or sign, so the first character
                // must be a hex digit; `*end` catches anything left over, such as the 'x' of "0x".
                if (b.empty() || b.size() > 2 || *end != 0 || ! std::isxdigit ((unsigned char) b[0]))
                    return AUD_ERR_INVALIDDATA;
                identity[i] = (uint8_t) v;
            }
            // An identity made from a 48-bit MAC address carries FF-FE in its middle, and leaving
            // those two bytes out gives the address back: 01-02-03-FF-FE-04-05-06 becomes
            // 01-02-03-04-05-06. Others have no such address and are not supported.
            if (identity[3] != 0xFF || identity[4] != 0xFE)
                return AUD_ERR_NOTSUPPORTED;
            const uint8_t grandmaster[6] = { identity[0], identity[1], identity[2], identity[5], identity[6], identity[7] };
            std::memcpy (m.grandmaster, grandmaster, 6);
            m.ptp_domain[0] = 0;
            if (parts.size() > 2)
            {
                std::string domain = parts[2];
                // The domain may be a bare value or follow one of these names: "domain-nmbr=0" and
                // "0" both store "0".
                for (const char* prefix : { "domain-nmbr=", "domain-name=" })
                    if (domain.compare (0, std::strlen (prefix), prefix) == 0)
                        domain.erase (0, std::strlen (prefix));
                dbSdpCopy (m.ptp_domain, domain);
            }
            m.flags |= DB_SDP_MEDIA_REFCLK;
            return AUD_SUCCESS;
        }

        // Belongs before the first "m=" line, because `media` takes its limit and `mid` its
        // expected names from here. ":DUP a b" gives a `group_count` of 2; names after the second
        // are ignored.
        aud_error group (const char* rest)
        {
            if (in_media)
                return AUD_ERR_INVALIDDATA;
            const auto parts = dbSdpSplit (rest, ' ');
            if (parts.size() < 2)
                return AUD_ERR_INVALIDDATA;
            if (parts[0] != ":DUP")
                return AUD_ERR_NOTSUPPORTED;
            session->group_count = (uint8_t) (parts.size() - 1 < 2 ? parts.size() - 1 : 2);
            for (size_t i = 0; i < session->group_count; ++i)
                dbSdpCopy (session->group_mids[i], parts[i + 1]);
            session->flags |= DB_SDP_SESSION_GROUP;
            return AUD_SUCCESS;
        }

        aud_error mid (const char* rest)
        {
            if (! in_media)
                return AUD_ERR_INVALIDDATA;
            if (session->group_count == 0)
                return AUD_ERR_NOTSUPPORTED;
            // Cannot wrap below zero: the member lines of a refused "m=" line are skipped, so at
            // least one description has been accepted here. The names must come in the order of
            // the group line, and a mismatch refuses the whole text.
            const size_t index = (size_t) session->media_count - 1;
            if (rest == nullptr || index >= session->group_count || std::strcmp (rest, session->group_mids[index]) != 0)
                return AUD_ERR_INVALIDDATA;
            session->media[0].flags |= DB_SDP_MEDIA_MID_MATCHED;
            return AUD_SUCCESS;
        }

        aud_error handle (DbSdpHandler handler, const char* value)
        {
            switch (handler)
            {
                case dbSdpOrigin:     return origin (value);
                case dbSdpConnection: return connection (value);
                case dbSdpName:       return name (value);
                case dbSdpInfo:       return info (value);
                case dbSdpTime:       return time (value);
                case dbSdpAttribute:  return attribute (value);
                case dbSdpMedia:      return media (value);
                case dbSdpNone:       break;
            }
            return AUD_SUCCESS;
        }
    };

    bool dbSdpIsLineEnd (char c) { return c == '\r' || c == '\n'; }

    /** Reads the line at `*at`: its type and its value, terminated in place; moves past
        the line ends. False for a line of another form or one without a line end. */
    bool dbSdpReadLine (char** at, char* end, char* type, const char** value)
    {
        // Works on a private copy, as the line ends are overwritten with zeros to terminate the
        // value. `*value` points into that copy, so handlers must copy what they keep.
        char* p = *at;
        // The shortest line is a letter, '=', one value character and one line end.
        if (end - p < 4)
            return false;
        const char letter = p[0];
        if (! ((letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z')) || p[1] != '=')
            return false;
        char* v = p + 2;
        char* q = v;
        while (q < end && ! dbSdpIsLineEnd (*q) && *q != 0)
            ++q;
        // Refuses an empty value, a last line without a line end, and a zero byte inside a line.
        if (q == v || q == end || *q == 0)
            return false;
        // Takes the whole run of line ends, so LF, CRLF and blank lines between entries are all
        // accepted.
        while (q < end && dbSdpIsLineEnd (*q))
            *q++ = 0;
        *type = letter;
        *value = v;
        *at = q;
        return true;
    }
}

// May leave the session partly filled when it fails, so its contents count on success alone.
// Success does not mean that each part was found: the flags tell which lines were taken.
aud_error db_sdp_parse (db_sdp_session* session, const char* text, size_t length)
{
    if (session == nullptr || text == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    std::memset (session, 0, sizeof (*session));
    // Set for entry 0 alone; entry 1 gets these defaults through the copy in `media`.
    session->media[0].address_count = 1;
    session->media[0].port_count = 1;

    std::vector<char> copy (text, text + length);
    // The extra zero lies outside `end` and so is never taken for part of a line.
    copy.push_back (0);
    char* at = copy.data();
    char* const end = copy.data() + length;

    char type = 0;
    const char* value = nullptr;
    if (! dbSdpReadLine (&at, end, &type, &value) || type != 'v')
        return AUD_ERR_INVALIDDATA;
    if (std::strcmp (value, "0") != 0)
        return AUD_ERR_NOTSUPPORTED;

    DbSdpParser parser { session };
    // Sets the first element, the 'v' row read just above, to true and the others to false; the
    // search therefore starts at row 1.
    bool satisfied[dbSdpRowCount] = { true };
    int position = 1;
    int group = -1;                     // the group start row of the current group
    bool skip_group = false;

    while (at < end)
    {
        if (! dbSdpReadLine (&at, end, &type, &value))
            return AUD_ERR_INVALIDDATA;

        int matched = -1;
        // Searches forward from the last matched row, so a line cannot go back to an earlier one,
        // except through the group restart below. An 'a' line before any 't' line passes over the
        // required 't' row and refuses the text.
        for (int r = position; r < dbSdpRowCount && matched < 0; ++r)
        {
            const DbSdpRow& row = dbSdpRows[r];
            const bool eligible = ! row.member || dbSdpGroupOf (r) == group;
            if (eligible && row.type == type)
            {
                matched = r;
                break;
            }
            // Lets a group start again once its last member row has been passed. After an "a="
            // line of a media description the position is the final row; a new "m=" does not match
            // there and goes back to the 'm' row.
            if (group >= 0 && r == dbSdpLastMemberOf (group) && r != group && dbSdpRows[group].type == type)
            {
                matched = group;
                break;
            }
            if (row.required && ! satisfied[r])
                return AUD_ERR_INVALIDDATA;
        }
        if (matched < 0)
            break;          // nothing further is read: what came before stands

        const DbSdpRow& row = dbSdpRows[matched];
        satisfied[matched] = true;
        if (row.group_start)
        {
            group = matched;
            skip_group = false;
            parser.in_media = row.type == 'm';
        }
        // A row that is not repeatable is left behind at once, so a second "s=" line finds no row:
        // before the time line it refuses the text, after it the reading stops.
        position = row.repeatable ? matched : matched + 1;

        // Without this the attributes of a refused "m=" line would be written into the description
        // accepted before it, or into entry 0.
        if (row.member && skip_group)
            continue;
        const aud_error e = parser.handle (row.handler, value);
        if (e == AUD_SUCCESS)
            continue;
        if (! dbSdpTolerated (e))
            return e;
        // The flag holds until the next group start clears it, so one refused description does not
        // affect the next.
        if (row.group_start)
            skip_group = true;
    }
    return AUD_SUCCESS;
}

// ----------------------------------------------------------------------------------
// SDP objects

aud_error db_sdp_new (const char* text, size_t length, db_sdp** out)
{
    if (out == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    *out = nullptr;
    // `*out` is already null here, so a caller finds null after this and later failures.
    if (text == nullptr || length == 0)
        return AUD_ERR_INVALIDPARAMETER;
    auto* sdp = static_cast<db_sdp*> (std::calloc (1, sizeof (db_sdp)));
    char* copy = static_cast<char*> (std::malloc (length + 1));
    if (sdp == nullptr || copy == nullptr)
    {
        // Either allocation may have failed; `free` accepts null, so both are released without
        // asking which.
        std::free (sdp);
        std::free (copy);
        return AUD_ERR_NOMEMORY;
    }
    std::memcpy (copy, text, length);
    copy[length] = 0;
    // From here the object owns the copy, so the failure path below can release both through
    // `db_sdp_delete`. The stored text keeps its original line ends, because `db_sdp_parse` cuts
    // up a copy of its own.
    sdp->text = copy;
    sdp->length = length;
    const aud_error e = db_sdp_parse (&sdp->session, copy, length);
    if (e != AUD_SUCCESS)
    {
        db_sdp_delete (sdp);
        return e;
    }
    *out = sdp;
    return AUD_SUCCESS;
}

void db_sdp_delete (db_sdp* sdp)
{
    if (sdp == nullptr)
        return;
    std::free (sdp->text);
    std::free (sdp);
}

// The result points into the object and ends with it; a null object gives null.
const db_sdp_session* db_sdp_get_session (const db_sdp* sdp)
{
    return sdp != nullptr ? &sdp->session : nullptr;
}

// Orders by length first and by bytes second, so "b" sorts before "aa". Zero means identical text,
// version and all. Neither argument may be null.
int db_sdp_compare (const db_sdp* a, const db_sdp* b)
{
    if (a->length != b->length)
        return a->length < b->length ? -1 : 1;
    return std::memcmp (a->text, b->text, a->length);
}

// Leaves the version out, so an updated announcement still matches the session it updates. Neither
// argument may be null.
bool db_sdp_same_origin (const db_sdp* a, const db_sdp* b)
{
    return a->session.session_id == b->session.session_id && a->session.address == b->session.address;
}
