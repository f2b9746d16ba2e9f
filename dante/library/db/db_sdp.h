#pragma once

// Session announcements (SAP) and the session descriptions (SDP) they carry.
//
// Both arrive from the network: `parse_sap_header` never reads past the packet it is
// given, and `db_sdp_parse` reads a description line by line against a fixed table of
// the line types an AES67 audio session may use, in the order they may appear. Only
// what such a session needs is parsed ("audio" over "RTP/AVP", linear PCM, a PTP
// reference clock, a media clock offset and an optional duplicated pair of media
// descriptions); lines the parser does not support are dropped, never trusted.
//
// Library thread only; nothing here keeps state between calls.

#include "dante/library/aud/aud_error.h"

#include <cstddef>
#include <cstdint>

constexpr uint16_t DB_SAP_PORT = 9875;
constexpr const char* DB_SAP_GROUP = "239.255.255.255";
constexpr size_t DB_SAP_MAX_DATAGRAM = 1500;

/** What a SAP header says besides its SDP text. */
struct db_sap_header
{
    bool deletion;
    uint16_t hash;
    uint32_t source;                    // IPv4, network order
};

/** Checks a SAP packet and points `sdp` at its SDP text (inside the packet).
    NODATA for 8 bytes or less; NOTSUPPORTED for a version other than 1 or an encrypted
    or compressed packet; INVALIDDATA for a zero hash or source, a payload type other
    than "application/sdp" with its zero byte, or no SDP text after it. */
aud_error parse_sap_header (const uint8_t* packet, size_t length, db_sap_header* header,
                            const char** sdp, size_t* sdp_length);

// ----------------------------------------------------------------------------------
// Parsed session

constexpr uint32_t DB_SDP_SESSION_ORIGIN     = 0x1;
constexpr uint32_t DB_SDP_SESSION_CONNECTION = 0x2;
constexpr uint32_t DB_SDP_SESSION_TIME       = 0x4;
constexpr uint32_t DB_SDP_SESSION_MEDIA      = 0x8;
constexpr uint32_t DB_SDP_SESSION_GROUP      = 0x100000;

constexpr uint32_t DB_SDP_MEDIA_CONNECTION   = 0x2;
constexpr uint32_t DB_SDP_MEDIA_LINE         = 0x8;
constexpr uint32_t DB_SDP_MEDIA_RTPMAP       = 0x10000;
constexpr uint32_t DB_SDP_MEDIA_PTIME        = 0x20000;
constexpr uint32_t DB_SDP_MEDIA_REFCLK       = 0x40000;
constexpr uint32_t DB_SDP_MEDIA_MEDIACLK     = 0x80000;
constexpr uint32_t DB_SDP_MEDIA_MID_MATCHED  = 0x200000;     // kept in the first media record

constexpr uint8_t DB_SDP_DIRECTION_RECVONLY = 1;
constexpr uint8_t DB_SDP_DIRECTION_SENDRECV = 2;
constexpr uint8_t DB_SDP_DIRECTION_SENDONLY = 3;

struct db_sdp_media
{
    uint32_t flags;
    uint32_t address;                   // IPv4, network order
    uint8_t ttl;                        // 0 when absent
    uint8_t address_count;              // 1 when absent
    uint16_t port;
    uint16_t port_count;                // 1 when absent
    uint8_t payload_type;
    char title[128];
    uint32_t sample_rate;
    uint16_t sample_size;               // 16, 24 or 32 bits
    uint16_t channels;
    uint32_t packet_time_us;
    uint8_t direction;                  // 0 when not given
    uint8_t grandmaster[6];
    char ptp_domain[16];
    uint32_t media_clock_offset;
};

struct db_sdp_session
{
    uint32_t flags;
    uint64_t session_id;
    uint64_t session_version;
    uint16_t family;                    // 2 (IPv4) once the origin is read
    uint32_t address;                   // origin address, network order
    char user[16];
    char name[64];
    char info[128];
    bool dante;                         // the "Dante" keyword was given
    uint8_t group_count;                // media identifiers of the duplication group
    uint8_t media_count;
    db_sdp_media media[2];
    char group_mids[2][16];
};

/** Parses an SDP text (not changed) into `session`: 0, INVALIDDATA, NOTSUPPORTED or the
    error of a line that ended the parse. */
aud_error db_sdp_parse (db_sdp_session* session, const char* text, size_t length);

// ----------------------------------------------------------------------------------
// SDP objects

struct db_sdp
{
    char* text;                         // private copy, zero-terminated
    size_t length;
    db_sdp_session session;
};

/** Copies and parses the text; INVALIDPARAMETER for null or empty input, NOMEMORY, or
    the parse error (nothing is kept then). */
aud_error db_sdp_new (const char* text, size_t length, db_sdp** out);
void db_sdp_delete (db_sdp* sdp);
const db_sdp_session* db_sdp_get_session (const db_sdp* sdp);
/** Orders by text length, then by the bytes of the text; 0 when equal. */
int db_sdp_compare (const db_sdp* a, const db_sdp* b);
/** True when both describe the same session: equal session id and origin address. */
bool db_sdp_same_origin (const db_sdp* a, const db_sdp* b);
