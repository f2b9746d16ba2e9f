#pragma once

// The managed part of the ConMon client: inside a managed Dante domain it registers,
// subscribes and sends control messages through the domain manager. Nothing in this
// system enters a managed domain, so the part stays idle: it exists for the client's
// life, its start, stop and look-up calls change nothing, and its requests answer
// NOTSUPPORTED. Owned by its client; library thread only.

#include "dante/library/conmon/conmon_client.h"

struct conmon_client_managed
{
    conmon_client* client;
    bool started;
};

aud_error conmon_client_managed_new (conmon_client* client, conmon_client_managed** part);
void conmon_client_managed_delete (conmon_client_managed* part);
void conmon_client_managed_start (conmon_client_managed* part);
void conmon_client_managed_stop (conmon_client_managed* part);
void conmon_client_managed_resume_lookups (conmon_client_managed* part, bool resume);
aud_error conmon_client_managed_register_monitoring_messages (conmon_client_managed* part, conmon_client_response_fn callback,
                                                              conmon_client_request** handle, conmon_channel_type type,
                                                              int index, uint16_t metering_port, bool register_flag);
aud_error conmon_client_managed_subscribe (conmon_client_managed* part, conmon_client_response_fn callback,
                                           conmon_client_request** handle, conmon_channel_type type, const char* name,
                                           uint16_t metering_port, bool subscribe_flag);
aud_error conmon_client_managed_send_control_message (conmon_client_managed* part, conmon_client_response_fn callback,
                                                      conmon_client_request** handle, const char* name, uint16_t word,
                                                      const uint8_t* vendor_id, const uint8_t* body, size_t body_size,
                                                      const aud_time* timeout);
