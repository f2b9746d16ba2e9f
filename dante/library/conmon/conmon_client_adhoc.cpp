/*
 * Turns the client's register, subscribe, control and clear-remote operations into messages for
 * the local ConMon server. Each operation builds its message in the client's one transmit buffer
 * and hands it to the local connection, which numbers it, sends it and files a callback in the
 * client's request table. Nothing waits for an answer: success means that the message was handed
 * to the socket. Because the buffer is shared, a message has to be sent before the next one is
 * built.
 */
#include "dante/library/conmon/conmon_client_adhoc.h"

#include "dante/library/aud/aud_log.h"
#include "dante/library/conmon/conmon_client_local.h"

#include <cstdlib>
#include <cstring>

namespace
{
    // Sends what was last built in the shared buffer. A failure is logged under the public
    // method's name given in `fn` and returned unchanged; the caller's handle is then null and the
    // callback is not kept.
    aud_error ccaSend (conmon_client_adhoc* part, const char* fn, conmon_client_response_fn callback,
                       conmon_client_request** handle)
    {
        aud_error result = conmon_client_local_send_request (part->local, callback, part->client->tx_buffer, handle);
        if (result != AUD_SUCCESS)
        {
            char text[AUD_ERROR_STRING_SIZE];
            aud_log (aud_env_get_logger (part->env), AUD_LOG_DEBUG, "%s: error sending message: %s", fn,
                     aud_error_to_string (result, text));
        }
        return result;
    }

    // Clears the whole buffer, so that no bytes of an earlier, longer message survive in places a
    // builder may leave untouched. The next call overwrites the same memory.
    uint8_t* ccaBuffer (conmon_client_adhoc* part)
    {
        std::memset (part->client->tx_buffer, 0, sizeof (part->client->tx_buffer));
        return part->client->tx_buffer;
    }
}

aud_error conmon_client_adhoc_new (conmon_client* client, conmon_client_adhoc** part)
{
    if (client == nullptr || part == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    auto* p = static_cast<conmon_client_adhoc*> (std::calloc (1, sizeof (conmon_client_adhoc)));
    if (p == nullptr)
        return AUD_ERR_NOMEMORY;
    p->env = client->env;
    p->client = client;
    // Copied once, so the client must create its local connection before this part and keep it for
    // as long as the part is used.
    p->local = client->local;
    *part = p;
    return AUD_SUCCESS;
}

void conmon_client_adhoc_delete (conmon_client_adhoc* part) { std::free (part); }

aud_error conmon_client_adhoc_register_monitoring_messages (conmon_client_adhoc* part, conmon_client_response_fn callback,
                                                            conmon_client_request** handle, conmon_channel_type type,
                                                            int index, uint16_t metering_port, bool register_flag)
{
    // The port is passed only when registering for metering. With port 9000, registering type 1
    // passes 9000, while deregistering it, or registering type 2, passes 0.
    conmon_local_build_register (ccaBuffer (part), part->client->config.version,
                                 register_flag ? CONMON_LOCAL_REGISTER : CONMON_LOCAL_DEREGISTER, type, (uint16_t) index,
                                 type == CONMON_CHANNEL_TYPE_METERING && register_flag ? metering_port : 0);
    return ccaSend (part, "conmon_client_adhoc_register_monitoring_messages", callback, handle);
}

aud_error conmon_client_adhoc_subscribe (conmon_client_adhoc* part, conmon_client_response_fn callback,
                                         conmon_client_request** handle, conmon_channel_type type, const char* name,
                                         uint16_t metering_port, bool subscribe_flag)
{
    // Same port rule as for registration: metering and `subscribe_flag` together, otherwise 0.
    conmon_local_build_subscribe (ccaBuffer (part), part->client->config.version,
                                  subscribe_flag ? CONMON_LOCAL_SUBSCRIBE : CONMON_LOCAL_UNSUBSCRIBE, type,
                                  type == CONMON_CHANNEL_TYPE_METERING && subscribe_flag ? metering_port : 0, name);
    return ccaSend (part, "conmon_client_adhoc_subscribe", callback, handle);
}

aud_error conmon_client_adhoc_send_control_message (conmon_client_adhoc* part, conmon_client_response_fn callback,
                                                    conmon_client_request** handle, const char* name, uint16_t word,
                                                    const uint8_t* vendor_id, const uint8_t* body, size_t body_size,
                                                    const aud_time* timeout)
{
    conmon_message_head head {};
    conmon_message_head_init (&head, word, body_size, 0, 0, nullptr, vendor_id);
    uint32_t seconds = timeout != nullptr ? (uint32_t) timeout->seconds : 0;
    uint32_t microseconds = timeout != nullptr ? (uint32_t) timeout->microseconds : 0;
    // A length of 0 from the builder ends the call before a request entry is taken or anything is
    // sent.
    if (conmon_local_build_send_message (ccaBuffer (part), part->client->config.version, name, seconds, microseconds,
                                         &head, body, body_size) == 0)
        return AUD_ERR_TRUNCATED;
    return ccaSend (part, "conmon_client_adhoc_send_control_message", callback, handle);
}

void conmon_client_adhoc_on_domain_changing (conmon_client_adhoc* part)
{
    conmon_client* client = part->client;
    // Must run while the domain identifier is still the ad-hoc one; once it has changed, this test
    // fails and nothing is sent.
    if (client->domain == nullptr || ! conmon_client_is_adhoc (client))
        return;
    conmon_local_build_header_only (ccaBuffer (part), client->config.version, CONMON_LOCAL_CLEAR_REMOTE);
    // With neither callback nor handle no request entry is taken, so the only trace of a failure
    // is the log line below.
    aud_error result = conmon_client_local_send_request (part->local, nullptr, client->tx_buffer, nullptr);
    if (result != AUD_SUCCESS)
    {
        char text[AUD_ERROR_STRING_SIZE];
        aud_log (aud_env_get_logger (part->env), AUD_LOG_DEBUG, "%s: error sending CLEAR_REMOTE message: %s",
                 "conmon_client_adhoc_on_domain_changing", aud_error_to_string (result, text));
    }
}
