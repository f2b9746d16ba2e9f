/*
 * Builds, reads and checks local ConMon messages held in plain byte buffers with little-endian
 * fields. The builders lay out the header, put their fields at fixed offsets that may depend on
 * the protocol version, and return the total length, which the header also carries. The validator
 * reads the same offsets back and answers 0 or the status code that describes the problem, so a
 * layout change has to be made on both sides. Nothing is kept between calls; the caller owns every
 * buffer.
 */
#include "dante/library/conmon/conmon_local_message.h"

#include <cstring>

namespace
{
    // True when a zero byte lies within the name field and within the message. The offset is
    // tested first because length - offset is unsigned and would wrap to a huge value for an
    // offset past the end.
    bool clmTerminated (const uint8_t* message, size_t length, size_t offset, size_t field)
    {
        if (offset >= length)
            return false;
        // The search stops at whichever ends first, the field or the message: with length 16,
        // offset 14 and a field of 32, only 2 bytes are searched.
        size_t room = length - offset < field ? length - offset : field;
        return std::memchr (message + offset, 0, room) != nullptr;
    }

    // Fills a whole name field and returns the number of letters copied, without the terminator.
    // The buffer needs room for the full field even when the message length later counts only the
    // letters. A null name gives an empty one.
    size_t clmCopyName (uint8_t* at, const char* name)
    {
        std::memset (at, 0, CONMON_LOCAL_NAME_SIZE);
        if (name == nullptr)
            return 0;
        // Copying at most one byte less than the field leaves a zero from the memset at the end,
        // so a name that is too long is cut but still terminated.
        size_t n = strnlen (name, CONMON_LOCAL_NAME_SIZE - 1);
        std::memcpy (at, name, n);
        return n;
    }

    /** The big-endian length of a ConMon head carried at `offset`. */
    size_t clmInnerLength (const uint8_t* message, size_t offset) { return conmon_read_u16 (message + offset + 2); }

    // Zero, so that a check's result can be tested directly as a condition, as the event checks in
    // conmon_local_validate do.
    constexpr uint16_t kOk = 0;
}

// Assembled byte by byte, so neither the alignment of the address nor the byte order of the
// machine matters. The bytes 0x34 0x12 give 0x1234. No bounds are checked here; the caller must
// know the bytes exist.
uint16_t conmon_local_read_u16 (const uint8_t* at) { return (uint16_t) (at[0] | (at[1] << 8)); }

uint32_t conmon_local_read_u32 (const uint8_t* at)
{
    // Each byte is widened to unsigned before the shift; without that, a last byte of 0x80 or more
    // would be shifted into the sign bit of an int.
    return (uint32_t) at[0] | ((uint32_t) at[1] << 8) | ((uint32_t) at[2] << 16) | ((uint32_t) at[3] << 24);
}

void conmon_local_write_u16 (uint8_t* at, uint16_t value)
{
    at[0] = (uint8_t) value;
    at[1] = (uint8_t) (value >> 8);
}

void conmon_local_write_u32 (uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = (uint8_t) (value >> (8 * i));
}

uint16_t conmon_local_get_version (const uint8_t* message) { return conmon_local_read_u16 (message); }
uint16_t conmon_local_get_length (const uint8_t* message) { return conmon_local_read_u16 (message + 2); }
uint16_t conmon_local_get_sequence (const uint8_t* message) { return conmon_local_read_u16 (message + 4); }
uint16_t conmon_local_get_opcode (const uint8_t* message) { return conmon_local_read_u16 (message + 6); }
// Only the low 12 bits are the status, so a word of 0x8001 reads as 1.
// conmon_local_set_status_word writes all 16 bits, including the four dropped here.
uint16_t conmon_local_get_status (const uint8_t* message) { return conmon_local_read_u16 (message + 8) & 0x0FFF; }
void conmon_local_set_sequence (uint8_t* message, uint16_t sequence) { conmon_local_write_u16 (message + 4, sequence); }
void conmon_local_set_status_word (uint8_t* message, uint16_t status) { conmon_local_write_u16 (message + 8, status); }
void conmon_local_set_length (uint8_t* message, uint16_t length) { conmon_local_write_u16 (message + 2, length); }

// Leaves a complete message without a body: the length covers the header alone, and sequence and
// status are 0, which marks a request. Builders that add fields must set the length again, and a
// sequence number has to be put in afterwards.
void conmon_local_header_init (uint8_t* message, uint16_t version, uint16_t opcode)
{
    conmon_local_write_u16 (message, version);
    conmon_local_write_u16 (message + 2, (uint16_t) CONMON_LOCAL_HEADER_SIZE);
    conmon_local_write_u16 (message + 4, 0);
    conmon_local_write_u16 (message + 6, opcode);
    conmon_local_write_u16 (message + 8, 0);
}

const char* conmon_local_opcode_name (uint16_t opcode)
{
    switch (opcode)
    {
        case CONMON_LOCAL_NULL:               return "NULL";
        case CONMON_LOCAL_CONNECT:            return "Connect";
        case CONMON_LOCAL_DISCONNECT:         return "Disconnect";
        case CONMON_LOCAL_SET_NAME:           return "Set Dante Device Name";
        case CONMON_LOCAL_SET_REMOTE_CONTROL_ALLOWED: return "SET_REMOTE_CONTROL_ALLOWED";
        case CONMON_LOCAL_REGISTER:           return "Register";
        case CONMON_LOCAL_DEREGISTER:         return "Deregister";
        case CONMON_LOCAL_SUBSCRIBE:          return "Subscribe";
        case CONMON_LOCAL_UNSUBSCRIBE:        return "Unsubscribe";
        case CONMON_LOCAL_ENABLE_TX_METERING: return "Enable Tx Metering";
        case CONMON_LOCAL_DISABLE_TX_METERING: return "Disable Tx Metering";
        case CONMON_LOCAL_CLEAR_REMOTE:       return "CLEAR_REMOTE";
        case CONMON_LOCAL_SEND_MESSAGE:       return "Send Message";
        case CONMON_LOCAL_NETWORKS_CHANGED:   return "Networks Changed";
        case CONMON_LOCAL_NAME_CHANGED:       return "Dante Device Name Changed";
        case CONMON_LOCAL_DNS_NAME_CHANGED:   return "DNS_DOMAIN_NAME_CHANGED";
        case CONMON_LOCAL_CHANNEL_MESSAGE:    return "Channel Message";
        case CONMON_LOCAL_NAMED_CHANNEL_MESSAGE: return "Named Channel Message";
        case CONMON_LOCAL_LEGACY_METERING:    return "Legacy Metering Addresses";
        case CONMON_LOCAL_SUBSCRIPTIONS_CHANGED: return "Subscriptions Changed";
        default:                              return "Unknown";
    }
}

const char* conmon_local_status_name (uint16_t status)
{
    // Indexed by the status value, so the order of the strings is part of the meaning. The 14
    // entries cover 0 to 13; higher values give "Unknown".
    static const char* const names[] = { "Request", "Response", "Event", "Invalid version", "Invalid size",
                                         "Invalid opcode", "Invalid status", "Invalid data", "Internal error",
                                         "Not Supported", "Timeout", "Invalid State", "No Buffers", "Not Found" };
    return status < sizeof (names) / sizeof (names[0]) ? names[status] : "Unknown";
}

// ----------------------------------------------------------------------------------
// Requests

size_t conmon_local_build_connect (uint8_t* message, uint16_t version, const char* name, uint16_t keepalive_seconds)
{
    // The name starts straight after the ten header bytes and the length counts its terminator:
    // "abc" gives 10 + 3 + 1 = 14.
    conmon_local_header_init (message, version, CONMON_LOCAL_CONNECT);
    size_t n = clmCopyName (message + 10, name);
    size_t length = 10 + n + 1;
    // From version 0x1400 the length is fixed at 44 whatever the name, because the keep-alive time
    // sits at offset 42, behind the name field.
    if (version >= 0x1400)
    {
        length = 44;
        conmon_local_write_u16 (message + 42, keepalive_seconds);
    }
    conmon_local_set_length (message, (uint16_t) length);
    return length;
}

size_t conmon_local_build_header_only (uint8_t* message, uint16_t version, uint16_t opcode)
{
    conmon_local_header_init (message, version, opcode);
    return CONMON_LOCAL_HEADER_SIZE;
}

size_t conmon_local_build_register (uint8_t* message, uint16_t version, uint16_t opcode, uint16_t channel_type,
                                    uint16_t index, uint16_t metering_port)
{
    conmon_local_header_init (message, version, opcode);
    conmon_local_write_u16 (message + 10, channel_type);
    conmon_local_write_u16 (message + 12, index);
    size_t length = 14;
    // Older versions have no metering port; the argument is then dropped and the message is 14
    // bytes instead of 16, the same minimum sizes conmon_local_validate asks of a request.
    if (version >= 0x1100)
    {
        conmon_local_write_u16 (message + 14, metering_port);
        length = 16;
    }
    conmon_local_set_length (message, (uint16_t) length);
    return length;
}

size_t conmon_local_build_subscribe (uint8_t* message, uint16_t version, uint16_t opcode, uint16_t channel_type,
                                     uint16_t metering_port, const char* name)
{
    conmon_local_header_init (message, version, opcode);
    conmon_local_write_u16 (message + 10, channel_type);
    size_t n = 0, length = 0;
    // The metering port moves the name from offset 12 to 14, and the length grows by the same two
    // bytes: "abc" gives 28 here and 26 in the older layout. The validator picks the name's offset
    // by the same version limit.
    if (version >= 0x1100)
    {
        conmon_local_write_u16 (message + 12, metering_port);
        n = clmCopyName (message + 14, name);
        length = 25 + n;
    }
    else
    {
        n = clmCopyName (message + 12, name);
        length = 23 + n;
    }
    conmon_local_set_length (message, (uint16_t) length);
    return length;
}

size_t conmon_local_build_send_message (uint8_t* message, uint16_t version, const char* name,
                                        uint32_t timeout_seconds, uint32_t timeout_microseconds,
                                        const conmon_message_head* head, const uint8_t* body, size_t body_size)
{
    // The ConMon head begins at 52, after the time-out and the name field, and the body follows
    // it. A message too big for the buffer or for the 16-bit length field returns 0 before
    // anything is written, so callers must treat 0 as failure.
    size_t length = 52 + CONMON_MESSAGE_HEAD_SIZE + body_size;
    if (length > CONMON_LOCAL_BUFFER_SIZE || length > 0xFFFF)
        return 0;
    conmon_local_header_init (message, version, CONMON_LOCAL_SEND_MESSAGE);
    // Zero here means the target is given by name; conmon_local_validate reads values 1 to 8 in
    // this place as a different layout, with the ConMon message at offset 12.
    conmon_local_write_u16 (message + 10, 0);
    conmon_local_write_u32 (message + 12, timeout_seconds);
    conmon_local_write_u32 (message + 16, timeout_microseconds);
    clmCopyName (message + 20, name);
    std::memcpy (message + 52, head->bytes, CONMON_MESSAGE_HEAD_SIZE);
    // A message without a body may pass a null pointer, which must not reach memcpy.
    if (body_size > 0)
        std::memcpy (message + 52 + CONMON_MESSAGE_HEAD_SIZE, body, body_size);
    conmon_local_set_length (message, (uint16_t) length);
    return length;
}

// ----------------------------------------------------------------------------------
// Validation

namespace
{
    // Checks that the announced number of subscription records fits. Bytes beyond the last record
    // are accepted, unlike the exact sizes asked of network lists.
    uint16_t clmSubscriptionRecordsFit (const uint8_t* message, size_t n, uint16_t version)
    {
        if (n < 12)
            return CONMON_LOCAL_STATUS_INVALID_SIZE;
        size_t count = conmon_local_read_u16 (message + 10);
        // For two records the older layout needs 12 + 96 = 108 bytes, the newer one 16 + 144 =
        // 160. Even with no records the newer layout needs its 16 bytes.
        size_t needed = version < 0x1100 ? 12 + 48 * count : 16 + 72 * count;
        return n >= needed ? kOk : CONMON_LOCAL_STATUS_INVALID_SIZE;
    }

    // A request is checked for its name, a response for its list of records; an event is refused,
    // since connecting is a request with an answer.
    uint16_t clmValidateConnect (const uint8_t* message, size_t n, uint16_t version, uint16_t status)
    {
        if (status == CONMON_LOCAL_STATUS_REQUEST)
        {
            if (! clmTerminated (message, n, 10, CONMON_LOCAL_NAME_SIZE))
                return CONMON_LOCAL_STATUS_INVALID_DATA;
            return n >= strnlen ((const char*) message + 10, CONMON_LOCAL_NAME_SIZE) + 11 ? kOk : CONMON_LOCAL_STATUS_INVALID_DATA;
        }
        if (status == CONMON_LOCAL_STATUS_EVENT)
            return CONMON_LOCAL_STATUS_INVALID_STATUS;
        // The older response has its record count at offset 54 and records of 88 bytes from 56, so
        // two records must make exactly 232 bytes.
        if (version < 0x1200)
        {
            if (n < 56)
                return CONMON_LOCAL_STATUS_INVALID_SIZE;
            return n == 56 + 88 * (size_t) conmon_local_read_u16 (message + 54) ? kOk : CONMON_LOCAL_STATUS_INVALID_DATA;
        }
        if (n < 324)
            return CONMON_LOCAL_STATUS_INVALID_DATA;
        // The newer response states its own record size and where the records start, so the total
        // is worked out from the message: 2 records of 36 bytes at offset 324 must give 396. The
        // factors are size_t so that the product is not computed in int.
        size_t count = conmon_local_read_u16 (message + 310);
        size_t size = conmon_local_read_u16 (message + 312);
        size_t offset = conmon_local_read_u16 (message + 314);
        return n == size * count + offset ? kOk : CONMON_LOCAL_STATUS_INVALID_DATA;
    }

    // Returns 0 for an event and a non-zero status otherwise, which lets callers return early on
    // the result.
    uint16_t clmValidateEventOnly (uint16_t status)
    {
        return status != CONMON_LOCAL_STATUS_EVENT ? CONMON_LOCAL_STATUS_INVALID_STATUS : kOk;
    }
}

uint16_t conmon_local_validate (const uint8_t* message, size_t n)
{
    // The size test comes before the header is read, so the length field is known to be present.
    // The stated length must equal the received one exactly; neither a cut nor a padded message
    // passes.
    if (message == nullptr || n < CONMON_LOCAL_HEADER_SIZE || conmon_local_get_length (message) != n)
        return CONMON_LOCAL_STATUS_INVALID_SIZE;
    uint16_t version = conmon_local_get_version (message);
    if (version < 0x1000 || version > 0x1FFF)
        return CONMON_LOCAL_STATUS_INVALID_VERSION;
    uint16_t status = conmon_local_get_status (message);
    // Statuses from 3 up report an error, and such an answer passes whatever follows its header.
    // Code that handles one must not assume that the opcode's usual fields are there.
    if (status >= 3)
        return kOk;
    uint16_t opcode = conmon_local_get_opcode (message);
    const bool request = status == CONMON_LOCAL_STATUS_REQUEST;
    switch (opcode)
    {
        case CONMON_LOCAL_NULL:
        case CONMON_LOCAL_DISCONNECT:
        case CONMON_LOCAL_ENABLE_TX_METERING:
        case CONMON_LOCAL_DISABLE_TX_METERING:
        case CONMON_LOCAL_CLEAR_REMOTE:
            return kOk;

        case CONMON_LOCAL_CONNECT:
            return clmValidateConnect (message, n, version, status);

        case CONMON_LOCAL_SET_NAME:
        case CONMON_LOCAL_NAME_CHANGED:
            if (opcode == CONMON_LOCAL_NAME_CHANGED && status != CONMON_LOCAL_STATUS_EVENT)
                return CONMON_LOCAL_STATUS_INVALID_STATUS;
            // At least 42 bytes are needed, so the name must come as a full 32-byte field after
            // the header, not shortened as in a connect request.
            if (n <= 41)
                return CONMON_LOCAL_STATUS_INVALID_SIZE;
            return kOk;

        case CONMON_LOCAL_SET_REMOTE_CONTROL_ALLOWED:
            return n >= 12 ? kOk : CONMON_LOCAL_STATUS_INVALID_SIZE;

        case CONMON_LOCAL_REGISTER:
        case CONMON_LOCAL_DEREGISTER:
            if (status == CONMON_LOCAL_STATUS_EVENT)
                return CONMON_LOCAL_STATUS_INVALID_STATUS;
            if (! request)
                return kOk;
            if (n < (version < 0x1100 ? 14u : 16u))
                return CONMON_LOCAL_STATUS_INVALID_SIZE;
            // Registration accepts channel types 0 to 8 and index 0 or 1, while subscribing below
            // starts at type 1.
            if (conmon_local_read_u16 (message + 10) >= 9 || conmon_local_read_u16 (message + 12) > 1)
                return CONMON_LOCAL_STATUS_INVALID_DATA;
            return kOk;

        case CONMON_LOCAL_SUBSCRIBE:
        case CONMON_LOCAL_UNSUBSCRIBE:
        {
            if (status == CONMON_LOCAL_STATUS_EVENT)
                return CONMON_LOCAL_STATUS_INVALID_STATUS;
            // A subscribe response may be a bare header; anything longer must hold a record count
            // and the records it announces. Unsubscribe responses are not looked into.
            if (! request)
                return opcode == CONMON_LOCAL_SUBSCRIBE && n > 10 ? clmSubscriptionRecordsFit (message, n, version) : kOk;
            if (n < (version < 0x1100 ? 14u : 16u))
                return CONMON_LOCAL_STATUS_INVALID_SIZE;
            uint16_t type = conmon_local_read_u16 (message + 10);
            // The version selects the name's offset just as in conmon_local_build_subscribe, and
            // the terminator must lie inside the message so that the name can be read as a string.
            if (type < 1 || type > 8 || ! clmTerminated (message, n, version < 0x1100 ? 12 : 14, CONMON_LOCAL_NAME_SIZE))
                return CONMON_LOCAL_STATUS_INVALID_DATA;
            return kOk;
        }

        case CONMON_LOCAL_SEND_MESSAGE:
        {
            if (status == CONMON_LOCAL_STATUS_EVENT)
                return CONMON_LOCAL_STATUS_INVALID_STATUS;
            if (! request)
                return kOk;
            if (n < 36)
                return CONMON_LOCAL_STATUS_INVALID_SIZE;
            // This word selects the layout: 1 to 8 puts the ConMon message at offset 12, 0 puts a
            // name at 20 and the ConMon message at 52. Other values are refused.
            uint16_t network = conmon_local_read_u16 (message + 10);
            if (network >= 1 && network <= 8)
                return clmInnerLength (message, 12) + 12 <= n ? kOk : CONMON_LOCAL_STATUS_INVALID_DATA;
            if (network != 0)
                return CONMON_LOCAL_STATUS_INVALID_DATA;
            // More than 75 bytes leaves at least 24 from offset 52, so the inner length can be
            // read before it is compared. An inner length of 30 needs n to be at least 82.
            if (! clmTerminated (message, n, 20, CONMON_LOCAL_NAME_SIZE) || n <= 75 || clmInnerLength (message, 52) + 52 > n)
                return CONMON_LOCAL_STATUS_INVALID_DATA;
            return kOk;
        }

        case CONMON_LOCAL_SEND_NETWORK_MESSAGE:
        {
            if (n < 40)
                return CONMON_LOCAL_STATUS_INVALID_SIZE;
            uint16_t network = conmon_local_read_u16 (message + 10);
            if (network < 1 || network > 8 || clmInnerLength (message, 16) + 16 > n)
                return CONMON_LOCAL_STATUS_INVALID_DATA;
            return kOk;
        }

        case CONMON_LOCAL_NETWORKS_CHANGED:
        {
            if (uint16_t bad = clmValidateEventOnly (status))
                return bad;
            if (n < 12)
                return CONMON_LOCAL_STATUS_INVALID_SIZE;
            // The size must match the count exactly: with two networks 12 + 176 = 188 bytes before
            // version 0x1200, and 16 + 72 = 88 from it on.
            size_t count = conmon_local_read_u16 (message + 10);
            if (version < 0x1200)
                return n == 12 + 88 * count ? kOk : CONMON_LOCAL_STATUS_INVALID_DATA;
            return n >= 16 && n == 16 + 36 * count ? kOk : CONMON_LOCAL_STATUS_INVALID_DATA;
        }

        case CONMON_LOCAL_DNS_NAME_CHANGED:
            if (uint16_t bad = clmValidateEventOnly (status))
                return bad;
            return n >= 266 ? kOk : CONMON_LOCAL_STATUS_INVALID_SIZE;

        case CONMON_LOCAL_CHANNEL_MESSAGE:
            if (uint16_t bad = clmValidateEventOnly (status))
                return bad;
            if (n < 40)
                return CONMON_LOCAL_STATUS_INVALID_SIZE;
            // The ConMon message starts at 16 here and at 48 in the named variant below, which
            // carries a name before it. Its own big-endian length may end short of the message but
            // not run past it.
            return clmInnerLength (message, 16) + 16 <= n ? kOk : CONMON_LOCAL_STATUS_INVALID_DATA;

        case CONMON_LOCAL_NAMED_CHANNEL_MESSAGE:
            if (uint16_t bad = clmValidateEventOnly (status))
                return bad;
            if (n < 72)
                return CONMON_LOCAL_STATUS_INVALID_SIZE;
            return clmInnerLength (message, 48) + 48 <= n ? kOk : CONMON_LOCAL_STATUS_INVALID_DATA;

        case CONMON_LOCAL_LEGACY_METERING:
        {
            if (uint16_t bad = clmValidateEventOnly (status))
                return bad;
            if (n < 20)
                return CONMON_LOCAL_STATUS_INVALID_SIZE;
            // Two counts share one list of 8-byte units, and the first counts double: a = 1 and b
            // = 3 give 20 + 8 * 5 = 60 bytes.
            size_t a = conmon_local_read_u16 (message + 14), b = conmon_local_read_u16 (message + 16);
            return n == 20 + 8 * (2 * a + b) ? kOk : CONMON_LOCAL_STATUS_INVALID_DATA;
        }

        case CONMON_LOCAL_SUBSCRIPTIONS_CHANGED:
            if (uint16_t bad = clmValidateEventOnly (status))
                return bad;
            // The event carries the same records as a subscribe response, but here the count is
            // required, so a bare header fails with an invalid size.
            return clmSubscriptionRecordsFit (message, n, version);

        default:
            return CONMON_LOCAL_STATUS_NOT_SUPPORTED;
    }
}
