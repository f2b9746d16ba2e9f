/*
 * Carries routing messages over the domain relay for a `dr_devices` context. Outgoing messages are
 * wrapped in a transport record that carries a request id and handed to the relay dispatcher.
 * Incoming records are split three ways: a payload goes to the context as a routing message, a
 * non-zero status completes the request of that id with an error, and device updates go to the
 * domain look-up. The caller takes an id first, then sends with it, so that a later error can be
 * traced to its slot.
 */
#include "dante/library/dr/dr_devices_domain.h"

#include "dante/library/aud/aud_log.h"
#include "dante/library/dapi/dapi_msg.h"
#include "dante/library/dapi/dapi_msg_dispatcher.h"
#include "dante/library/db/db_domain_lookup.h"
#include "dante/library/dr/dr_devices.h"
#include "dante/library/dr/dr_error.h"

#include <cstdlib>

namespace
{
    constexpr uint16_t domainDeviceUpdateFirst = 0x2009;
    constexpr uint16_t domainDeviceUpdateLast  = 0x200B;

    aud_log_t* domainLogger (const dr_devices_domain* endpoint)
    {
        return endpoint->devices != nullptr ? aud_env_get_logger (endpoint->devices->env) : nullptr;
    }
}

aud_error dr_devices_domain_new (dr_devices* devices, dapi_msg_dispatcher* relay, uint16_t own_port, dr_devices_domain** out)
{
    if (out == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    auto* endpoint = static_cast<dr_devices_domain*> (std::calloc (1, sizeof (dr_devices_domain)));
    if (endpoint == nullptr)
        return AUD_ERR_NOMEMORY;
    endpoint->devices = devices;
    endpoint->relay = relay;
    endpoint->own_port = own_port;
    // calloc leaves `lookup` null, so device updates are dropped until one is set.
    endpoint->next_id = 1;
    *out = endpoint;
    return AUD_SUCCESS;
}

void dr_devices_domain_delete (dr_devices_domain* endpoint)
{
    if (endpoint == nullptr)
        return;
    // The look-up client is freed with the endpoint; the relay and the context are left to their
    // owners.
    db_domain_lookup_client_delete (endpoint->lookup);
    std::free (endpoint);
}

uint16_t dr_devices_domain_next_request_id (dr_devices_domain* endpoint)
{
    if (endpoint == nullptr)
        return 0;
    // 0 is kept out of the sequence because it is the answer for a null endpoint. After 65535 the
    // counter wraps to 0 and is moved on to 1.
    if (endpoint->next_id == 0)
        endpoint->next_id = 1;
    const uint16_t id = endpoint->next_id++;
    if (endpoint->next_id == 0)
        endpoint->next_id = 1;
    return id;
}

uint16_t dr_devices_domain_max_message (const dr_devices_domain*)
{
    return DR_DEVICES_DOMAIN_MAX_MESSAGE;
}

aud_error dr_devices_domain_send (dr_devices_domain* endpoint, const dr_domain_address* address, uint16_t request_id,
                                  const uint8_t* message, size_t length)
{
    if (endpoint == nullptr || address == nullptr || message == nullptr || length == 0)
        return AUD_ERR_INVALIDPARAMETER;
    // Checked before a packet is started, so an oversized message leaves the relay untouched.
    if (length > DR_DEVICES_DOMAIN_MAX_MESSAGE)
        return AUD_ERR_MSGSIZE;
    if (endpoint->relay == nullptr)
        return AUD_ERR_NOTINITIALISED;
    dapi_msg_writer writer {};
    // Each later step runs only while `result` is success, so the first failure is returned and
    // nothing is sent.
    aud_error result = dapi_msg_dispatcher_start_packet (endpoint->relay, &writer, nullptr);
    if (result == AUD_SUCCESS)
        result = dapi_msg_set_destination (&writer, address->node, address->port);
    dapi_msg_out record {};
    if (result == AUD_SUCCESS)
        result = dapi_msg_begin_request (&writer, &record, DAPI_MSG_TYPE_TRANSPORT, request_id);
    if (result == AUD_SUCCESS)
        result = dapi_msg_write_transport (&record, message, length);
    if (result == AUD_SUCCESS)
        result = dapi_msg_dispatcher_send (endpoint->relay, &writer, endpoint->own_port);
    return result;
}

aud_error dr_devices_domain_receive (dr_devices_domain* endpoint, const dapi_msg_addresses* addresses,
                                     const dapi_msg* message)
{
    static const char* const function = "dr_devices_domain_receive";
    if (endpoint == nullptr || message == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (message->type != DAPI_MSG_TYPE_TRANSPORT)
    {
        // Both ends are included: 0x2009, 0x200A and 0x200B count as updates, 0x200C does not.
        const bool deviceUpdate = message->type >= domainDeviceUpdateFirst && message->type <= domainDeviceUpdateLast;
        if (deviceUpdate && endpoint->lookup != nullptr)
            return db_domain_browse_device_update (endpoint->lookup, addresses, message);
        aud_log (domainLogger (endpoint), AUD_LOG_DEBUG, "%s: %s 0x%04x dropped", function,
                 deviceUpdate ? "no domain look-up for device update" : "unexpected message type", (unsigned) message->type);
        // A dropped message is not an error to the caller, unlike a malformed transport record
        // below.
        return AUD_SUCCESS;
    }
    uint16_t status = 0, id = 0;
    const uint8_t* payload = nullptr;
    size_t length = 0;
    const aud_error read = dapi_msg_read_transport (message, &status, &id, &payload, &length);
    if (read != AUD_SUCCESS)
    {
        aud_log (domainLogger (endpoint), AUD_LOG_DEBUG, "%s: malformed routing transport record dropped (%u)", function,
                 (unsigned) read);
        return read;
    }
    // On an error the payload is ignored and `id` finds the slot. On status 0 `id` is unused,
    // since the answer is matched by the sequence number inside the payload.
    if (status != 0)
        return dr_devices_process_domain_error (endpoint->devices, id, dr_domain_status_to_error (status));
    return dr_devices_process_domain_message (endpoint->devices, payload, length);
}
