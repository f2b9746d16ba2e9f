/*
 * Builds and reads control protocol messages inside one fixed packet buffer. The header's length
 * field is the record of how much body exists: the body writers append through dgcp2Reserve, which
 * moves that field forward, and the readers take their limit from the same field through
 * dgcp2_body_length. A sender runs dgcp2_packet_init, then dgcp2_header_init, then adds the root
 * array before anything else so that it lands at body offset 0. It then stores the offsets handed
 * back by later writers as entries of that array. A reader goes the other way, from the array at
 * offset 0 to the fields its entries point at.
 */
#include "dante/library/dgcp2/dgcp2_message.h"

#include "dante/library/dr/dgcp_message.h"

#include <cstring>

namespace
{
    /** Appends `size` zeroed bytes at an offset aligned to 2 or 4; false when they do
        not fit (nothing is written then). */
    bool dgcp2Reserve (dgcp2_packet* packet, size_t size, bool align4, uint16_t* offset)
    {
        size_t start = dgcp2_body_length (packet);
        // Adding 2 is enough because the writers reserve even sizes, so a body built here ends on
        // an even offset. With a body of 6 bytes, a 32-bit field starts at 8 and the body grows to
        // 12.
        if (align4 && (start % 4) != 0)
            start += 2;
        if (start + size > packet->body_capacity)
            return false;
        // Clearing starts at the old body end, not at the new field, so alignment padding is
        // zeroed too. The string writers rely on this for their terminators, and a reused buffer
        // leaks no bytes of its former message.
        std::memset (dgcp2_body (packet) + dgcp2_body_length (packet), 0, start + size - dgcp2_body_length (packet));
        dgcp2_header_set_length (packet, (uint16_t) (packet->header_length + start + size));
        *offset = (uint16_t) start;
        return true;
    }

    // Shared entry check of the readers. It proves only that the field starts inside the body;
    // each caller must still test where its field ends.
    aud_error dgcp2CheckOffset (const dgcp2_packet* packet, uint16_t offset, bool align4)
    {
        if (packet == nullptr || (offset % (align4 ? 4 : 2)) != 0 || offset >= dgcp2_body_length (packet))
            return AUD_ERR_INVALIDPARAMETER;
        return AUD_SUCCESS;
    }
}

void dgcp2_packet_init (dgcp2_packet* packet, int version)
{
    std::memset (packet, 0, sizeof (*packet));
    // Any version other than 1 gets the 20-byte header. The other functions locate the body
    // through header_length, so this must run before them.
    packet->header_length = version == 1 ? DGCP2_HEADER_V1 : DGCP2_HEADER_V2;
    packet->body_capacity = (uint16_t) (DGCP2_MESSAGE_MAX - packet->header_length);
}

void dgcp2_header_init (dgcp2_packet* packet, uint16_t protocol, uint16_t opcode)
{
    dgcp_write16 (packet->raw, protocol);
    // A length equal to the header makes the body empty, so calling this on a used packet discards
    // its body. The old bytes stay in the buffer until dgcp2Reserve clears them.
    dgcp_write16 (packet->raw + 2, packet->header_length);
    dgcp_write16 (packet->raw + 4, 0);
    dgcp_write16 (packet->raw + 6, opcode);
    dgcp_write16 (packet->raw + 8, 0);
}

uint16_t dgcp2_header_protocol (const dgcp2_packet* packet) { return dgcp_read16 (packet->raw); }
uint16_t dgcp2_header_length (const dgcp2_packet* packet) { return dgcp_read16 (packet->raw + 2); }
uint16_t dgcp2_header_seqnum (const dgcp2_packet* packet) { return dgcp_read16 (packet->raw + 4); }
uint16_t dgcp2_header_opcode (const dgcp2_packet* packet) { return dgcp_read16 (packet->raw + 6); }
uint16_t dgcp2_header_status (const dgcp2_packet* packet) { return dgcp_read16 (packet->raw + 8); }
uint16_t dgcp2_header_client_port (const dgcp2_packet* packet)
{
    return packet->header_length >= DGCP2_HEADER_V2 ? dgcp_read16 (packet->raw + 10) : 0;
}
void dgcp2_header_set_seqnum (dgcp2_packet* packet, uint16_t seqnum) { dgcp_write16 (packet->raw + 4, seqnum); }
void dgcp2_header_set_status (dgcp2_packet* packet, uint16_t status) { dgcp_write16 (packet->raw + 8, status); }
void dgcp2_header_set_length (dgcp2_packet* packet, uint16_t length) { dgcp_write16 (packet->raw + 2, length); }

void dgcp2_header_set_client_id (dgcp2_packet* packet, uint16_t port, const uint8_t* id)
{
    // A version 1 header ends at byte 10, so writing here would overwrite the start of the body.
    if (packet->header_length < DGCP2_HEADER_V2)
        return;
    dgcp_write16 (packet->raw + 10, port);
    std::memcpy (packet->raw + 12, id, DGCP2_CLIENT_ID_SIZE);
}

uint16_t dgcp2_body_length (const dgcp2_packet* packet)
{
    const uint16_t length = dgcp2_header_length (packet);
    if (length <= packet->header_length)
        return 0;
    // The field may come from a received datagram, hence the cap. With a 20-byte header, a field
    // of 2000 gives 1452 body bytes, not 1980.
    return (uint16_t) ((length > DGCP2_MESSAGE_MAX ? DGCP2_MESSAGE_MAX : length) - packet->header_length);
}

uint8_t* dgcp2_body (dgcp2_packet* packet) { return packet->raw + packet->header_length; }

// ----------------------------------------------------------------------------------

aud_error dgcp2_body_add_array (dgcp2_packet* packet, uint16_t count, dgcp2_array* array)
{
    if (packet == nullptr || array == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    uint16_t offset = 0;
    // Two bytes hold the count and two each entry, so 5 entries take 12 bytes. Entries stay 0
    // until dgcp2_array_set fills them.
    if (! dgcp2Reserve (packet, 2 + 2 * (size_t) count, false, &offset))
        return AUD_ERR_MSGSIZE;
    dgcp_write16 (dgcp2_body (packet) + offset, count);
    array->offset = offset;
    array->count = count;
    // This points into the packet itself, so the array is usable only while the packet stays where
    // it is.
    array->entries = dgcp2_body (packet) + offset + 2;
    return AUD_SUCCESS;
}

void dgcp2_array_set (dgcp2_array* array, uint16_t index, uint16_t value)
{
    if (index < array->count)
        dgcp_write16 (array->entries + 2 * index, value);
}

aud_error dgcp2_body_add_string (dgcp2_packet* packet, const char* text, uint16_t* offset)
{
    if (packet == nullptr || text == nullptr || offset == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    const size_t length = std::strlen (text);
    // Makes room for the terminator and rounds up to an even size: 4 characters and 5 characters
    // both take 6 bytes. Without the rounding the next field could start at an odd offset, which
    // the readers refuse.
    if (! dgcp2Reserve (packet, (length + 2) & ~(size_t) 1, false, offset))
        return AUD_ERR_MSGSIZE;
    std::memcpy (dgcp2_body (packet) + *offset, text, length);
    return AUD_SUCCESS;
}

aud_error dgcp2_body_add_wstring (dgcp2_packet* packet, const uint16_t* text, size_t max_chars, uint16_t* offset)
{
    if (packet == nullptr || text == nullptr || offset == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    size_t length = 0;
    while (length < max_chars && text[length] != 0)
        ++length;
    // Each 16-bit character travels as a 32-bit unit, and one zero unit ends the text, so 3
    // characters take 16 bytes.
    if (! dgcp2Reserve (packet, 4 * (length + 1), true, offset))
        return AUD_ERR_MSGSIZE;
    for (size_t i = 0; i < length; ++i)
        dgcp_write32 (dgcp2_body (packet) + *offset + 4 * i, text[i]);
    return AUD_SUCCESS;
}

aud_error dgcp2_body_add_u32 (dgcp2_packet* packet, uint32_t value, uint16_t* offset)
{
    if (packet == nullptr || offset == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (! dgcp2Reserve (packet, 4, true, offset))
        return AUD_ERR_MSGSIZE;
    dgcp_write32 (dgcp2_body (packet) + *offset, value);
    return AUD_SUCCESS;
}

aud_error dgcp2_body_add_bytes (dgcp2_packet* packet, size_t length, const void* source, uint16_t* offset)
{
    if (packet == nullptr || offset == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // An odd length gets one zero byte of padding, and the receiver has to know the true length by
    // other means. A length of 0 reserves nothing and returns the current body end, an offset the
    // readers refuse unless something is appended later.
    if (! dgcp2Reserve (packet, (length + 1) & ~(size_t) 1, false, offset))
        return AUD_ERR_MSGSIZE;
    if (source != nullptr && length > 0)
        std::memcpy (dgcp2_body (packet) + *offset, source, length);
    return AUD_SUCCESS;
}

// ----------------------------------------------------------------------------------

aud_error dgcp2_body_get_array (dgcp2_packet* packet, uint16_t offset, dgcp2_array* array)
{
    if (array == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    *array = {};
    if (const aud_error e = dgcp2CheckOffset (packet, offset, false))
        return e;
    const size_t end = dgcp2_body_length (packet);
    if ((size_t) offset + 2 > end)
        return AUD_ERR_INVALIDDATA;
    const uint16_t count = dgcp_read16 (dgcp2_body (packet) + offset);
    // The count comes from the message, so it is checked before the entries are exposed. An array
    // at offset 4 with count 3 needs the body to reach byte 12.
    if ((size_t) offset + 2 + 2 * (size_t) count > end)
        return AUD_ERR_INVALIDDATA;
    array->offset = offset;
    array->count = count;
    array->entries = dgcp2_body (packet) + offset + 2;
    return AUD_SUCCESS;
}

uint16_t dgcp2_array_get (const dgcp2_array* array, uint16_t index)
{
    return index < array->count ? dgcp_read16 (array->entries + 2 * index) : 0;
}

aud_error dgcp2_body_get_string (dgcp2_packet* packet, uint16_t offset, char* destination, size_t* size)
{
    if (destination == nullptr || size == nullptr || *size == 0)
        return AUD_ERR_INVALIDPARAMETER;
    destination[0] = 0;
    if (const aud_error e = dgcp2CheckOffset (packet, offset, false))
        return e;
    const uint8_t* body = dgcp2_body (packet);
    const size_t end = dgcp2_body_length (packet);
    size_t n = 0;
    // One place is kept for the terminator: with a size of 4, "Hello" is cut to "Hel" and the size
    // becomes 3. On an error the destination is an empty text and the size keeps its input value.
    while (n + 1 < *size && offset + n < end && body[offset + n] != 0)
    {
        destination[n] = (char) body[offset + n];
        ++n;
    }
    destination[n] = 0;
    *size = n;
    return AUD_SUCCESS;
}

aud_error dgcp2_body_get_wstring (dgcp2_packet* packet, uint16_t offset, uint16_t* destination, size_t* count)
{
    if (destination == nullptr || count == nullptr || *count == 0)
        return AUD_ERR_INVALIDPARAMETER;
    destination[0] = 0;
    if (const aud_error e = dgcp2CheckOffset (packet, offset, true))
        return e;
    const uint8_t* body = dgcp2_body (packet);
    const size_t end = dgcp2_body_length (packet);
    size_t n = 0;
    // Only a complete 4-byte unit is read, so a body that ends inside a unit ends the text before
    // it.
    while (n + 1 < *count && offset + 4 * (n + 1) <= end)
    {
        const uint32_t unit = dgcp_read32 (body + offset + 4 * n);
        if (unit == 0)
            break;
        destination[n++] = (uint16_t) unit;
    }
    destination[n] = 0;
    *count = n;
    return AUD_SUCCESS;
}

aud_error dgcp2_body_get_u32 (dgcp2_packet* packet, uint16_t offset, uint32_t* value)
{
    if (value == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (const aud_error e = dgcp2CheckOffset (packet, offset, true))
        return e;
    if ((size_t) offset + 4 > dgcp2_body_length (packet))
        return AUD_ERR_INVALIDPARAMETER;
    *value = dgcp_read32 (dgcp2_body (packet) + offset);
    return AUD_SUCCESS;
}

aud_error dgcp2_body_get_bytes (dgcp2_packet* packet, uint16_t offset, size_t length, void* destination)
{
    if (const aud_error e = dgcp2CheckOffset (packet, offset, false))
        return e;
    if ((size_t) offset + length > dgcp2_body_length (packet))
        return AUD_ERR_INVALIDPARAMETER;
    // A null destination turns the call into a pure range check.
    if (destination != nullptr && length > 0)
        std::memcpy (destination, dgcp2_body (packet) + offset, length);
    return AUD_SUCCESS;
}

// ----------------------------------------------------------------------------------

const char* dgcp2_status_name (uint16_t status)
{
    switch (status)
    {
        case 0:    return "Request";
        case 1:    return "Response";
        case 2:    return "Event";
        case 0x30: return "Opcode error";
        case 0x31: return "Unrecognised opcode";
        case 0x32: return "Unsupported opcode";
        case 0x80: return "Server error";
        case 0x81: return "Not connected";
        case 0x82: return "Too many clients";
        default:   return "?";
    }
}

// Groups status words into library errors. The three ordinary message kinds count as success, so
// the result does not tell a response from a request or an event.
aud_error dgcp2_status_to_error (uint16_t status)
{
    switch (status)
    {
        case 0: case 1: case 2:                   return AUD_SUCCESS;
        case 0x10: case 0x14: case 0x15: case 0x16: return AUD_ERR_VERSION;
        case 0x20: case 0x21: case 0x22: case 0x23: return AUD_ERR_MSGSIZE;
        case 0x30: case 0x31: case 0x40:          return AUD_ERR_INVALIDDATA;
        case 0x32:                                return AUD_ERR_NOTSUPPORTED;
        case 0x81:                                return AUD_ERR_NOTCONN;
        case 0x82:                                return AUD_ERR_NOBUFS;
        // Takes in 0x80 as well as words not listed above, so an unknown status is treated as a
        // failure.
        default:                                  return AUD_ERR_SYSTEM;
    }
}
