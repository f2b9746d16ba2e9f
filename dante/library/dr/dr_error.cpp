/*
 * Turns routing error codes, response statuses and device states into library codes or readable
 * text, and clips channel ranges. The functions keep no state and need no call order. The text
 * look-up scans a constant table of routing texts first and leaves other codes to the general
 * library, while domain statuses go straight to the conmon mapping.
 */
#include "dante/library/dr/dr_error.h"

#include "dante/library/aud/aud_format.h"
#include "dante/library/conmon/conmon_status.h"

namespace
{
    struct RoutingError
    {
        aud_error code;
        const char* text;
    };

    const RoutingError routingErrors[] =
    {
        { DR_ERR_INVALID_HANDLE,         "invalid handle" },
        { DR_ERR_NO_MORE_HANDLES,        "no more handles" },
        { DR_ERR_CAPABILITIES_CHANGED,   "capabilities changed" },
        { DR_ERR_LABEL_IS_OWN_NAME,      "label error: the name is the canonical name of this channel" },
        { DR_ERR_LABEL_IS_OTHER_NAME,    "label error: the name is the canonical name of another channel" },
        { DR_ERR_LABEL_ON_OTHER_CHANNEL, "label error: the label exists on another channel" },
        { DR_ERR_LABEL_NOT_FOUND,        "label error: the label doesn't exist" },
    };
}

const char* dr_error_to_string (aud_error code, char* buffer)
{
    if (buffer == nullptr)
        return nullptr;
    for (const RoutingError& row : routingErrors)
    {
        if (row.code == code)
        {
            aud_snprintf (buffer, AUD_ERROR_STRING_SIZE, "%s", row.text);
            return buffer;
        }
    }
    return aud_error_to_string (code, buffer);
}

aud_error dr_response_status_to_error (uint16_t status)
{
    // The mask drops the top bit and the low four, so 0x8110 and 0x0112 both become 0x0110 and
    // give MSGSIZE.
    switch (status & 0x7FF0)
    {
        case 0x0000: return AUD_SUCCESS;
        case 0x0010: return AUD_ERR_VERSION;
        case 0x0020: return AUD_ERR_MSGSIZE;
        case 0x0030: return AUD_ERR_NOTSUPPORTED;
        case 0x00F0: return AUD_ERR_INVALIDSTATE;
        case 0x0100: return AUD_ERR_INVALIDDATA;
        case 0x0110: return AUD_ERR_MSGSIZE;
        case 0x0600: return AUD_ERR_POLICY;
        default:     return AUD_ERR_FAULT;
    }
}

aud_error dr_domain_status_to_error (uint16_t status)
{
    return conmon_domain_result_to_error (status);
}

const char* dr_device_state_to_string (int state)
{
    switch (state)
    {
        case 1:  return "ERROR";
        case 2:  return "RESOLVING";
        case 3:  return "RESOLVED";
        case 4:  return "QUERYING";
        case 5:  return "ACTIVE";
        default: return "UNKNOWN";
    }
}

bool dr_channel_range_clip (uint16_t* first, uint16_t* last, uint16_t count)
{
    if (first == nullptr || last == nullptr)
        return false;
    if (*first != 0)
    {
        // Last is rewritten even when the answer is false: 9 to 0 with 8 channels becomes 9 to 8
        // and is refused, while 3 to 0 becomes 3 to 8.
        if (*last == 0 || *last > count)
            *last = count;
        return *last >= *first;
    }
    // Without a first channel the range is the single channel last: 0 to 5 of 8 becomes 5 to 5.
    if (*last == 0 || *last > count)
        return false;
    *first = *last;
    return true;
}
