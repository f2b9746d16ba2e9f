/*
 * Collects a channel's encodings into a format, compares and lists them, and decodes them from a
 * wire record. The decoder clears the format, stores the record's own native, PCM and width
 * fields, then runs each listed encoding through the add function, which fills only what is still
 * zero. Comparing, listing and adding cap the stored count at the array size.
 */
#include "dante/library/dr/dr_channel_format.h"

#include "dante/library/dr/dgcp_message.h"

#include <algorithm>
#include <cstring>

void dr_channel_format_clear (dr_channel_format* format)
{
    if (format == nullptr)
        return;
    *format = dr_channel_format {};
    format->capacity = DR_CHANNEL_FORMAT_CAPACITY;
}

aud_error dr_channel_format_add_encoding (dr_channel_format* format, uint16_t encoding)
{
    if (format == nullptr || encoding == 0)
        return AUD_ERR_INVALIDPARAMETER;
    if (encoding <= DR_CHANNEL_FORMAT_PCM_MAX)
    {
        if (format->native_encoding == 0)
            format->native_encoding = encoding;
        // Rounds the bit depth up to whole bytes: 24 gives 3 bytes and sets bit 2 (0x4), and 20
        // sets the same bit.
        format->pcm_widths = (uint16_t) (format->pcm_widths | (1u << ((encoding + 7) / 8 - 1)));
        if (format->pcm_encoding == 0)
            format->pcm_encoding = encoding;
        return AUD_SUCCESS;
    }
    const uint16_t count = std::min<uint16_t> (format->count, DR_CHANNEL_FORMAT_CAPACITY);
    uint16_t* end = format->encodings + count;
    uint16_t* at = std::lower_bound (format->encodings, end, encoding);
    if (at != end && *at == encoding)
        return AUD_SUCCESS;
    if (count >= DR_CHANNEL_FORMAT_CAPACITY)
        return AUD_ERR_TRUNCATED;
    if (format->native_encoding == 0)
        format->native_encoding = encoding;
    // Opens a gap at the sorted position: adding 80 to 70, 90 moves 90 up one place. The capacity
    // check above leaves room for it.
    std::copy_backward (at, end, end + 1);
    *at = encoding;
    format->count = (uint16_t) (count + 1);
    return AUD_SUCCESS;
}

bool dr_channel_format_equal (const dr_channel_format* a, const dr_channel_format* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    if (a->sample_rate != b->sample_rate || a->native_encoding != b->native_encoding || a->pcm_encoding != b->pcm_encoding
        || a->pcm_widths != b->pcm_widths || a->count != b->count)
        return false;
    const uint16_t count = std::min<uint16_t> (a->count, DR_CHANNEL_FORMAT_CAPACITY);
    return std::equal (a->encodings, a->encodings + count, b->encodings);
}

uint16_t dr_channel_format_list_encodings (const dr_channel_format* format, uint16_t list[DR_CHANNEL_FORMAT_CAPACITY])
{
    if (format == nullptr || list == nullptr)
        return 0;
    uint16_t n = 0;
    // The PCM entry takes the first slot, so with eight further encodings the largest one no
    // longer fits.
    if (format->pcm_encoding != 0 || format->pcm_widths != 0)
        list[n++] = DR_CHANNEL_FORMAT_PCM_LISTED;
    const uint16_t count = std::min<uint16_t> (format->count, DR_CHANNEL_FORMAT_CAPACITY);
    for (uint16_t i = 0; i < count && n < DR_CHANNEL_FORMAT_CAPACITY; ++i)
        list[n++] = format->encodings[i];
    return n;
}

aud_error dr_format_from_wire (const uint8_t* record, size_t size, dr_channel_format* format)
{
    if (format == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    dr_channel_format_clear (format);
    if (record == nullptr || size < 6)
        return AUD_ERR_INVALIDDATA;
    const size_t a = record[4];
    const size_t b = record[5];
    // With A = 1 and B = 6 the fields need 16 bytes and the list 18, so both ends are checked.
    if (size < 14 + 2 * a || size < 6 + 2 * b)
        return AUD_ERR_INVALIDDATA;
    format->sample_rate = dgcp_read32 (record);
    format->native_encoding = dgcp_read16 (record + 8 + 2 * a);
    format->pcm_encoding = dgcp_read16 (record + 10 + 2 * a);
    format->pcm_widths = dgcp_read16 (record + 12 + 2 * a);
    // Results are ignored on purpose: a zero or surplus encoding must not reject the record.
    for (size_t i = 0; i < b; ++i)
        dr_channel_format_add_encoding (format, dgcp_read16 (record + 6 + 2 * i));
    return AUD_SUCCESS;
}
