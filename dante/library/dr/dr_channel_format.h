#pragma once

// The audio format set of a routing channel: its sample rate and the sample encodings it
// offers, decoded from the channel's format record.
//
// Encodings up to 64 are PCM bit depths: each sets the bit of its byte width in the PCM
// width mask (bit n for n + 1 bytes) and the first one becomes the PCM encoding. Larger
// values are other encodings, kept in ascending order in a list of at most eight. The
// first encoding added, of either kind, is the native encoding.

#include "dante/library/aud/aud_error.h"

#include <cstddef>
#include <cstdint>

constexpr uint16_t DR_CHANNEL_FORMAT_CAPACITY = 8;
/** Encodings up to this value are PCM bit depths. */
constexpr uint16_t DR_CHANNEL_FORMAT_PCM_MAX = 64;
/** The entry that stands for every PCM encoding when the encodings are listed. */
constexpr uint16_t DR_CHANNEL_FORMAT_PCM_LISTED = 24;

struct dr_channel_format
{
    uint32_t sample_rate;
    uint16_t native_encoding;
    uint16_t count;          // further encodings in `encodings`
    uint16_t capacity;       // always DR_CHANNEL_FORMAT_CAPACITY
    uint16_t pcm_encoding;
    uint16_t pcm_widths;     // bit n: PCM samples of n + 1 bytes
    uint16_t encodings[DR_CHANNEL_FORMAT_CAPACITY];
};

/** An empty format (capacity 8). */
void dr_channel_format_clear (dr_channel_format* format);

/** Adds one encoding (see above). An encoding already listed is not added twice.
    TRUNCATED when eight further encodings are already held; INVALIDPARAMETER for 0. */
aud_error dr_channel_format_add_encoding (dr_channel_format* format, uint16_t encoding);

/** Rate, native and PCM encodings, width mask, count and list all equal. */
bool dr_channel_format_equal (const dr_channel_format* a, const dr_channel_format* b);

/** Lists the encodings: one entry 24 when any PCM encoding is present, then the further
    encodings, at most eight in all. Returns the count. */
uint16_t dr_channel_format_list_encodings (const dr_channel_format* format, uint16_t list[DR_CHANNEL_FORMAT_CAPACITY]);

/** Decodes a format record of `size` bytes from the wire: the 32-bit sample rate at 0,
    B (the byte at 5) 16-bit encodings from 6, and the native encoding, PCM encoding and
    width mask as the 16-bit values at 8 + 2A, 10 + 2A and 12 + 2A (A the byte at 4);
    each of the B encodings is then added. INVALIDDATA (the format left empty) when the
    record is shorter than those fields need. Encodings beyond eight, and zero ones, are
    skipped. */
aud_error dr_format_from_wire (const uint8_t* record, size_t size, dr_channel_format* format);
