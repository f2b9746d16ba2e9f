// Channel, label and flow answers from a routing device, handed to an ACTIVE device with
// four channels each way, four label slots and flows of up to four slots on two
// interfaces: the transmit and receive channel answers (with partial answers), the
// follow-up values, enabling, the label query and label-set answers, and the transmit
// and receive flow answers of both receive layouts. Also the receive flow template and
// subscription-list chains of a message, decoded and merged into the receive flows.
//
// Input: byte 0 bit 0 picks the template chains (else the answer path), bit 1 a protocol
// version below 0x2600, bit 2 a label move in the label-set request; the rest is the
// datagram.
#include "fuzz/VFuzzTarget.h"

#include "dante/library/aud/aud_event_loop.h"
#include "dante/library/dapi/dapi_env.h"
#include "dante/library/dr/dr_channel.h"
#include "dante/library/dr/dr_device.h"
#include "dante/library/dr/dr_devices.h"
#include "dante/library/dr/dr_flows.h"
#include "dante/library/dr/dr_txlabels.h"

#include <cstring>

namespace
{
    struct DanteRoutingChannelsContext
    {
        dapi_env* env = nullptr;
        dr_devices* devices = nullptr;

        DanteRoutingChannelsContext()
        {
            if (dapi_env_new (&env) == AUD_SUCCESS && dr_devices_new (env, &devices) != AUD_SUCCESS)
                devices = nullptr;
        }
    };

    void danteRoutingChannelsIgnore (dr_device*, dr_request*, aud_error) {}

    dr_device* danteRoutingChannelsDevice (dr_devices* devices, bool old)
    {
        dr_device* device = nullptr;
        if (dr_device_new (devices, "Fuzz", &device) != AUD_SUCCESS)
            return nullptr;
        aud_sockaddr address {};
        aud_sockaddr_from_string (&address, AF_INET, "127.0.0.2", DR_DEVICE_DEFAULT_PORT);
        dr_device_set_address (device, 0, &address);
        device->state = DR_DEVICE_STATE_QUERYING;
        device->protocol_version = old ? 0x2505 : 0x2801;
        device->capabilities = 0x200;
        device->tx_count = 4;
        device->rx_count = 4;
        device->label_count = 4;
        device->sizing = 2;
        device->tx_flow_count = 4;
        device->rx_flow_count = 4;
        device->max_tx_flow_id = 8;
        device->max_rx_flow_id = 8;
        dr_channels_new (device);
        dr_txlabels_init (device);
        device->txflows = dr_flow_table_new (device, devices, device->tx_flow_count);
        device->rxflows = dr_flow_table_new (device, devices, device->rx_flow_count);
        device->state = DR_DEVICE_STATE_ACTIVE;
        return device;
    }

    /** The request's own message: what the answer of that opcode is read against. */
    void danteRoutingChannelsAsk (dr_device* device, dr_request* request, uint16_t opcode, bool move)
    {
        dgcp_buffer* packet = dr_device_begin_message (device, request, opcode);
        if (opcode == 0x2011)
        {
            dgcp_list_reserve (packet, 1, DGCP_ENTRY_ID_VALUE_STRING);
            dgcp_list_add_id_value_string (packet, move ? 2 : 0, 1, "Vox");
            return;
        }
        dgcp_list_init (packet);
        if (opcode == 0x2010)
            dgcp_list_append_pair (packet, 1, 4);
        else
            dgcp_list_add_range_id (packet, 2);
    }

    void danteRoutingChannelsCheck (const dr_device* device)
    {
        VFUZZ_CHECK (device->state >= DR_DEVICE_STATE_CLOSED && device->state <= DR_DEVICE_STATE_ACTIVE);
        for (uint16_t i = 0; i < device->tx_count; ++i)
            VFUZZ_CHECK (std::memchr (device->txchannels[i].name, 0, sizeof (device->txchannels[i].name)) != nullptr);
        for (uint16_t i = 0; i < device->rx_count; ++i)
        {
            const dr_rxchannel& c = device->rxchannels[i];
            VFUZZ_CHECK (std::memchr (c.name, 0, sizeof (c.name)) != nullptr);
            VFUZZ_CHECK (std::memchr (c.subscription, 0, sizeof (c.subscription)) != nullptr);
        }
        for (uint16_t i = 0; i < device->label_count; ++i)
            VFUZZ_CHECK (std::memchr (device->labels[i].name, 0, sizeof (device->labels[i].name)) != nullptr);
        VFUZZ_CHECK (device->txflows->count <= device->txflows->capacity);
        VFUZZ_CHECK (device->rxflows->count <= device->rxflows->capacity);
    }

    void danteRoutingChannelsTemplates (dr_device* device, const dgcp_message* message)
    {
        dr_flow_info* info = dr_flow_info_new (4, 2, device->rx_count);
        if (info == nullptr)
            return;
        dr_rx_subscription subscriptions[4] {};
        dr_chain_iterator it {};
        dr_rx_template_iterator (&it, message);
        while (const uint8_t* record = dr_chain_next (&it))
        {
            uint16_t count = 0;
            if (dr_rx_template_decode (message, record, info, subscriptions, 4, &count) == AUD_SUCCESS)
            {
                VFUZZ_CHECK (count <= 4);
                dr_rxflow* flow = nullptr;
                AddRxTemplate (device->rxflows, info, &flow);
            }
        }
        dr_rx_subscriptions_iterator (&it, message);
        while (const uint8_t* record = dr_chain_next (&it))
            VFUZZ_CHECK (dr_rx_subscriptions_decode (message, record, subscriptions, 4) <= 4);
        dr_flow_info_delete (info);
    }
}

VFUZZ_TARGET (dante_routing_channels) (const uint8_t* data, size_t size)
{
    static DanteRoutingChannelsContext context;
    if (context.devices == nullptr || size < 1 + DGCP_HEADER_SIZE)
        return 0;
    const uint8_t mode = data[0];
    uint8_t datagram[DR_DEVICES_RECEIVE_SIZE];
    const size_t length = size - 1 < sizeof (datagram) ? size - 1 : sizeof (datagram);
    std::memcpy (datagram, data + 1, length);

    dr_device* device = danteRoutingChannelsDevice (context.devices, (mode & 2) != 0);
    if (device == nullptr)
        return 0;
    dgcp_message message {};
    const bool readable = dgcp_message_init (&message, datagram, length) == AUD_SUCCESS;
    if (device->txchannels != nullptr && device->labels != nullptr && device->txflows != nullptr
        && device->rxflows != nullptr && readable)
    {
        if ((mode & 1) != 0)
            danteRoutingChannelsTemplates (device, &message);
        else
        {
            dr_request* request = nullptr;
            if (dr_devices_allocate_request (context.devices, device, danteRoutingChannelsIgnore, &request) == AUD_SUCCESS)
            {
                dr_devices_set_request_code (context.devices, request, DR_DEVICE_REQUEST_OWN);
                danteRoutingChannelsAsk (device, request, dgcp_message_opcode (&message), (mode & 4) != 0);
                // The answer carries the request's sequence number, as a matched answer does.
                request->sequence = dgcp_message_transaction (&message);
                dr_device_handle_socket_response (device, request, &device->addresses[0], &message);
            }
        }
        danteRoutingChannelsCheck (device);
    }
    dr_device_close (device);
    if (context.devices->loop != nullptr)
        aud_event_loop_run_deferred (context.devices->loop, nullptr);
    VFUZZ_CHECK (context.devices->in_use == 0);
    return 0;
}
