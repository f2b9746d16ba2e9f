#pragma once

// The 12-byte framing of the domain TLS connection: three big-endian 32-bit fields
// (sync word, message type, payload length) followed by the payload.
//
// Frames the client sends carry the sync word 0xB91A3726; frames it receives must
// carry 0xB91A3725. The payload length comes from the peer, so a header announcing
// more than TLS_FRAME_MAX_PAYLOAD bytes is refused before anything is allocated.

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint32_t TLS_FRAME_SYNC_SENT     = 0xB91A3726u;
constexpr uint32_t TLS_FRAME_SYNC_EXPECTED = 0xB91A3725u;
constexpr size_t TLS_FRAME_HEADER_SIZE     = 12;
constexpr uint32_t TLS_FRAME_MAX_PAYLOAD   = 1024u * 1024u;

/** Why a connection closed, as reported to its owner. */
constexpr int TLS_CLOSE_BAD_SYNC     = 0;
constexpr int TLS_CLOSE_HEADER_READ  = 1;
constexpr int TLS_CLOSE_PAYLOAD_READ = 2;
constexpr int TLS_CLOSE_WRITE        = 3;

/** The answer of `tls_frame_header_check` for a header that may be read on. */
constexpr int TLS_FRAME_HEADER_OK = -1;

struct tls_frame_header
{
    uint32_t sync;
    uint32_t type;
    uint32_t length;
};

/** Decodes the 12 header bytes into `header` and checks them: TLS_FRAME_HEADER_OK, or
    the close reason (TLS_CLOSE_BAD_SYNC for a wrong sync word, TLS_CLOSE_PAYLOAD_READ
    for a length above TLS_FRAME_MAX_PAYLOAD). */
int tls_frame_header_check (const uint8_t* bytes, uint32_t expected_sync, tls_frame_header* header);

/** One whole frame with the sending sync word. */
std::vector<uint8_t> tls_frame_encode (uint32_t type, const uint8_t* data, size_t length);
