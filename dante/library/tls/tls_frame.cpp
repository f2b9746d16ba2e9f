/*
 * Converts between frame headers in network byte order and native integers, checking what arrives
 * and building what is sent, with no state kept between calls.
 */
#include "dante/library/tls/tls_frame.h"

namespace
{
    uint32_t readBigEndian (const uint8_t* bytes)
    {
        // The casts come before the shifts because a byte promoted to `int` could overflow at 24
        // bits. B9 1A 37 25 gives 0xB91A3725.
        return ((uint32_t) bytes[0] << 24) | ((uint32_t) bytes[1] << 16) | ((uint32_t) bytes[2] << 8) | (uint32_t) bytes[3];
    }

    void writeBigEndian (std::vector<uint8_t>& out, uint32_t value)
    {
        out.push_back ((uint8_t) (value >> 24));
        out.push_back ((uint8_t) (value >> 16));
        out.push_back ((uint8_t) (value >> 8));
        out.push_back ((uint8_t) value);
    }
}

int tls_frame_header_check (const uint8_t* bytes, uint32_t expected_sync, tls_frame_header* header)
{
    header->sync = readBigEndian (bytes);
    header->type = readBigEndian (bytes + 4);
    header->length = readBigEndian (bytes + 8);
    if (header->sync != expected_sync)
        return TLS_CLOSE_BAD_SYNC;
    // A length of 1048576 passes; 1048577 is refused.
    if (header->length > TLS_FRAME_MAX_PAYLOAD)
        return TLS_CLOSE_PAYLOAD_READ;
    return TLS_FRAME_HEADER_OK;
}

std::vector<uint8_t> tls_frame_encode (uint32_t type, const uint8_t* data, size_t length)
{
    std::vector<uint8_t> frame;
    frame.reserve (TLS_FRAME_HEADER_SIZE + length);
    writeBigEndian (frame, TLS_FRAME_SYNC_SENT);
    writeBigEndian (frame, type);
    writeBigEndian (frame, (uint32_t) length);
    // An empty message may come with a null `data` and yields just the 12 header bytes.
    if (length > 0)
        frame.insert (frame.end(), data, data + length);
    return frame;
}
