/*
 * Three stateless switch tables turn status and result words into aud_error values, and each one
 * answers a value it does not list with an error, so an unknown word cannot pass as success.
 */
#include "dante/library/conmon/conmon_status.h"

aud_error conmon_local_status_to_error (uint16_t status)
{
    switch (status)
    {
        case 0: case 1: case 2:         return AUD_SUCCESS;
        case 3:                         return AUD_ERR_VERSION;
        case 4: case 5: case 6: case 7: return AUD_ERR_INVALIDDATA;
        case 8:                         return AUD_ERR_SYSTEM;
        case 9:                         return AUD_ERR_NOTSUPPORTED;
        case 10:                        return AUD_ERR_TIMEDOUT;
        case 11:                        return AUD_ERR_INVALIDSTATE;
        case 12:                        return AUD_ERR_NOBUFS;
        case 13:                        return AUD_ERR_NOTFOUND;
        default:                        return AUD_ERR_SYSTEM;
    }
}

aud_error conmon_domain_status_to_error (uint16_t status)
{
    switch (status)
    {
        // Status 1 has no entry, so it ends in the default as AUD_ERR_FAULT.
        case 0:         return AUD_SUCCESS;
        case 2:         return AUD_ERR_NOTSUPPORTED;
        case 3:         return AUD_ERR_VERSION;
        case 4: case 5: return AUD_ERR_INVALIDDATA;
        case 6:         return AUD_ERR_POLICY;
        default:        return AUD_ERR_FAULT;
    }
}

aud_error conmon_domain_result_to_error (uint16_t result)
{
    // No value gives success, not even 0, which becomes AUD_ERR_SYSTEM, so this suits only answers
    // already known to have failed.
    switch (result)
    {
        case 2: case 3: return AUD_ERR_INVALIDPARAMETER;
        case 5:         return AUD_ERR_INVALIDDATA;
        case 6:         return AUD_ERR_POLICY;
        default:        return AUD_ERR_SYSTEM;
    }
}
