#pragma once

// Errors and small helpers of the routing modules: the routing error codes (added to
// the library's `aud_error` codes), the mapping of a routing response's status, the
// names of routing device states, and the clipping of a channel range.

#include "dante/library/aud/aud_error.h"

#include <cstdint>

constexpr aud_error DR_ERR_INVALID_HANDLE        = 0x100;
constexpr aud_error DR_ERR_NO_MORE_HANDLES       = 0x101;
constexpr aud_error DR_ERR_CAPABILITIES_CHANGED  = 0x140;
constexpr aud_error DR_ERR_LABEL_IS_OWN_NAME     = 0x150;
constexpr aud_error DR_ERR_LABEL_IS_OTHER_NAME   = 0x151;
constexpr aud_error DR_ERR_LABEL_ON_OTHER_CHANNEL = 0x152;
constexpr aud_error DR_ERR_LABEL_NOT_FOUND       = 0x153;

/** The text of a routing error alone, or `aud_error_to_string` for any other code, into
    `buffer` (AUD_ERROR_STRING_SIZE bytes). */
const char* dr_error_to_string (aud_error code, char* buffer);

/** The library code of a 16-bit routing response status (masked with 0x7FF0). */
aud_error dr_response_status_to_error (uint16_t status);

/** The library code of a domain answer's non-zero status: 2 and 3 INVALIDPARAMETER,
    5 INVALIDDATA, 6 POLICY, any other SYSTEM (the mapping every domain answer shares). */
aud_error dr_domain_status_to_error (uint16_t status);

/** "ERROR", "RESOLVING", "RESOLVED", "QUERYING", "ACTIVE" for 1 to 5, else "UNKNOWN". */
const char* dr_device_state_to_string (int state);

/** Clips a 1-based channel range to a channel count: with a first channel, a last of 0
    or beyond the count becomes the count, and the answer is whether last is not below
    first; with first 0 the range is refused when last is 0 or beyond the count, else
    first becomes last. */
bool dr_channel_range_clip (uint16_t* first, uint16_t* last, uint16_t count);
