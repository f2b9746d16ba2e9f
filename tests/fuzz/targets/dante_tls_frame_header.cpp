// The header check of the domain TLS connection's frames, which come from the peer.
#include "fuzz/VFuzzTarget.h"

#include "dante/library/tls/tls_frame.h"

#include <cstdlib>

VFUZZ_TARGET (dante_tls_frame_header) (const uint8_t* data, size_t size)
{
    if (size < TLS_FRAME_HEADER_SIZE)
        return 0;
    tls_frame_header header {};
    const int verdict = tls_frame_header_check (data, TLS_FRAME_SYNC_EXPECTED, &header);
    // Only a header with the expected sync word and a bounded length is read on.
    if (verdict == TLS_FRAME_HEADER_OK && (header.sync != TLS_FRAME_SYNC_EXPECTED || header.length > TLS_FRAME_MAX_PAYLOAD))
        std::abort();
    if (verdict != TLS_FRAME_HEADER_OK && verdict != TLS_CLOSE_BAD_SYNC && verdict != TLS_CLOSE_PAYLOAD_READ)
        std::abort();
    return 0;
}
