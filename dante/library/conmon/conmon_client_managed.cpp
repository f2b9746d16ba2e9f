#include "dante/library/conmon/conmon_client_managed.h"

#include <cstdlib>

aud_error conmon_client_managed_new (conmon_client* client, conmon_client_managed** part)
{
    if (client == nullptr || part == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    auto* p = static_cast<conmon_client_managed*> (std::calloc (1, sizeof (conmon_client_managed)));
    if (p == nullptr)
        return AUD_ERR_NOMEMORY;
    p->client = client;
    *part = p;
    return AUD_SUCCESS;
}

void conmon_client_managed_delete (conmon_client_managed* part) { std::free (part); }
void conmon_client_managed_start (conmon_client_managed* part) { part->started = true; }
void conmon_client_managed_stop (conmon_client_managed* part) { part->started = false; }
void conmon_client_managed_resume_lookups (conmon_client_managed*, bool) {}

aud_error conmon_client_managed_register_monitoring_messages (conmon_client_managed*, conmon_client_response_fn,
                                                              conmon_client_request** handle, conmon_channel_type, int,
                                                              uint16_t, bool)
{
    if (handle != nullptr)
        *handle = nullptr;
    return AUD_ERR_NOTSUPPORTED;
}

aud_error conmon_client_managed_subscribe (conmon_client_managed*, conmon_client_response_fn, conmon_client_request** handle,
                                           conmon_channel_type, const char*, uint16_t, bool)
{
    if (handle != nullptr)
        *handle = nullptr;
    return AUD_ERR_NOTSUPPORTED;
}

aud_error conmon_client_managed_send_control_message (conmon_client_managed*, conmon_client_response_fn,
                                                      conmon_client_request** handle, const char*, uint16_t,
                                                      const uint8_t*, const uint8_t*, size_t, const aud_time*)
{
    if (handle != nullptr)
        *handle = nullptr;
    return AUD_ERR_NOTSUPPORTED;
}
