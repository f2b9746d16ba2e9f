#pragma once

// The ad-hoc part of the ConMon client: outside a managed domain it asks the local
// ConMon server for everything, as local requests over the client's local connection
// (Register/Deregister, Subscribe/Unsubscribe, Send Message, Clear remote). Owned by
// its client; runs on the thread that drives the runtime.

#include "dante/library/conmon/conmon_client.h"

struct conmon_client_adhoc
{
    aud_env* env;
    conmon_client* client;
    conmon_client_local* local;
};

aud_error conmon_client_adhoc_new (conmon_client* client, conmon_client_adhoc** part);
void conmon_client_adhoc_delete (conmon_client_adhoc* part);

/** Register (flag set) or Deregister; the metering port only for the metering type. */
aud_error conmon_client_adhoc_register_monitoring_messages (conmon_client_adhoc* part, conmon_client_response_fn callback,
                                                            conmon_client_request** handle, conmon_channel_type type,
                                                            int index, uint16_t metering_port, bool register_flag);
/** Subscribe (flag set) or Unsubscribe; a null name subscribes to every device. */
aud_error conmon_client_adhoc_subscribe (conmon_client_adhoc* part, conmon_client_response_fn callback,
                                         conmon_client_request** handle, conmon_channel_type type, const char* name,
                                         uint16_t metering_port, bool subscribe_flag);
aud_error conmon_client_adhoc_send_control_message (conmon_client_adhoc* part, conmon_client_response_fn callback,
                                                    conmon_client_request** handle, const char* name, uint16_t word,
                                                    const uint8_t* vendor_id, const uint8_t* body, size_t body_size,
                                                    const aud_time* timeout);
/** Sends Clear remote when the client was ad hoc. */
void conmon_client_adhoc_on_domain_changing (conmon_client_adhoc* part);
