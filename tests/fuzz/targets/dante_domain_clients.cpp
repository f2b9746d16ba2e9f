// A domain packet as a domain manager sends it, handed message by message to every
// client of an environment in a managed domain: the ConMon client's managed part (with
// a look-up and a queued control message), the browse handle's domain device and
// session browsers, and the routing context's look-up client (with a device being
// looked up). Every packet the clients answer with stays within the 1424 bytes of a
// domain packet, and the browse tree holds only named devices.
//
// Input: the packet itself; its addresses are read from it, its destination port is
// ignored.
#include "fuzz/VFuzzTarget.h"

#include "dante/library/conmon/conmon_client.h"
#include "dante/library/conmon/conmon_client_managed.h"
#include "dante/library/dapi/dapi_env.h"
#include "dante/library/db/db_browse.h"
#include "dante/library/db/db_domain_lookup.h"
#include "dante/library/dr/dr_device.h"
#include "dante/library/dr/dr_devices.h"

#include <cstring>

namespace
{
    aud_error domainFuzzSend (void*, const uint8_t*, size_t length)
    {
        VFUZZ_CHECK (length <= DB_DOMAIN_PACKET_LIMIT);
        return AUD_SUCCESS;
    }

    void domainFuzzHand (dapi_client* client, const dapi_msg_addresses* addresses, const dapi_msg* message)
    {
        dapi_msg_handler* channel = dapi_client_get_channel (client);
        if (channel != nullptr && channel->callback != nullptr)
            channel->callback (channel, channel->context, addresses, message);
    }
}

VFUZZ_TARGET (dante_domain_clients) (const uint8_t* data, size_t size)
{
    dapi_env* env = nullptr;
    if (dapi_env_new (&env) != AUD_SUCCESS)
        return 0;
    dapi_msg_dispatcher_set_send (dapi_env_get_relay (env), domainFuzzSend, nullptr);
    dapi_domain_handler* handler = dapi_env_get_domain_handler (env);
    dapi_domain_make_none (&handler->current);
    std::memset (handler->current.id, 0x11, sizeof (handler->current.id));
    handler->current.flags = 0xA;
    handler->current.permissions = 1;
    handler->callbacks.domain_info (handler->callbacks.context);
    handler->state = 9;
    handler->callbacks.state (handler->callbacks.context);

    conmon_client_config* config = conmon_client_config_new ("fuzz");
    conmon_client* client = nullptr;
    db_browse* browse = nullptr;
    dr_devices* devices = nullptr;
    dr_device* device = nullptr;
    if (config != nullptr && conmon_client_new (env, config, &client) == AUD_SUCCESS
        && db_browse_new (env, 0xFF, &browse) == AUD_SUCCESS && db_browse_start_config (browse, nullptr) == AUD_SUCCESS
        && dr_devices_new (env, &devices) == AUD_SUCCESS && dr_device_open (devices, "Stage-Box", &device) == AUD_SUCCESS)
    {
        const uint8_t body[8] = { 0x07, 0x2A, 0, 0x81, 0, 0, 0, 1 };
        conmon_client_send_control_message (client, nullptr, nullptr, "Stage-Box", 1, nullptr, body, sizeof (body), nullptr);

        dapi_msg_addresses addresses {};
        dapi_msg_get_addresses (data, size, &addresses);
        dapi_msg_reader reader {};
        if (dapi_msg_open (&reader, data, size) == AUD_SUCCESS)
        {
            size_t offset = reader.first;
            for (int guard = 0; guard < 256; ++guard)
            {
                dapi_msg message {};
                if (dapi_msg_read (&reader, offset, &message) != AUD_SUCCESS)
                    break;
                domainFuzzHand (client->domain, &addresses, &message);
                domainFuzzHand (browse->registration, &addresses, &message);
                domainFuzzHand (devices->registration, &addresses, &message);
                size_t next = 0;
                if (dapi_msg_next (&reader, offset, &next) != AUD_SUCCESS)
                    break;
                offset = next;
            }
        }
        const db_network* network = db_browse_get_network (browse);
        for (size_t i = 0; i < network->num_devices; ++i)
            VFUZZ_CHECK (network->devices[i]->name[0] != 0);
        conmon_client_managed_process (client->managed);
    }
    if (device != nullptr)
        dr_devices_release_device (devices, device);
    if (devices != nullptr)
        dr_devices_delete (devices);
    db_browse_delete (browse);
    if (client != nullptr)
        conmon_client_delete (client);
    conmon_client_config_delete (config);
    dapi_env_delete (env);
    return 0;
}
