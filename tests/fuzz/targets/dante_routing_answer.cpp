// An answer from a routing device, taken from the device's own address, handed to a
// device that is in its query sequence or ACTIVE: the dispatch by status and opcode,
// the capabilities, names, rename, property availability, property, follow-up and
// property-set answers.
//
// Input: byte 0 bit 0 picks the state (QUERYING or ACTIVE), bit 1 a protocol version
// below 0x2600; the rest is the datagram. With bit 4 the rest holds two answers: the
// first one's length (16-bit, big-endian), the first, handed over in the QUERYING state
// as a capabilities answer is, then the second, handed over in the state the first
// left (a flow answer then meets the flow tables the capabilities sized).
#include "fuzz/VFuzzTarget.h"

#include "dante/library/aud/aud_event_loop.h"
#include "dante/library/dapi/dapi_env.h"
#include "dante/library/dr/dr_device.h"
#include "dante/library/dr/dr_devices.h"
#include "dante/library/dr/dr_flows.h"

#include <cstring>

namespace
{
    struct DanteRoutingAnswerContext
    {
        dapi_env* env = nullptr;
        dr_devices* devices = nullptr;

        DanteRoutingAnswerContext()
        {
            if (dapi_env_new (&env) == AUD_SUCCESS && dr_devices_new (env, &devices) != AUD_SUCCESS)
                devices = nullptr;
        }
    };

    void danteRoutingAnswerIgnore (dr_device*, dr_request*, aud_error) {}

    /** Hands one answer to the device under a request of its own, as a matched answer
        arrives; false when no request could be made. */
    bool danteRoutingAnswerHandle (dr_devices* devices, dr_device* device, bool active, const uint8_t* bytes,
                                   size_t length)
    {
        dr_request* request = nullptr;
        if (dr_devices_allocate_request (devices, device, danteRoutingAnswerIgnore, &request) != AUD_SUCCESS)
            return false;
        dr_devices_set_request_code (devices, request, active ? 1 : 0);
        uint8_t* batch = dr_devices_get_batch_data (devices, request);
        batch[0] = 0x1F;
        dgcp_write16 (batch + 1, 16);
        dgcp_write32 (batch + 3, 1000000);
        // The answer carries the request's sequence number, as a matched answer does.
        request->sequence = length >= 6 ? dgcp_read16 (bytes + 4) : 0;
        aud_sockaddr address = device->addresses[0];
        dgcp_message message {};
        if (dgcp_message_init (&message, bytes, length) == AUD_SUCCESS)
            dr_device_handle_socket_response (device, request, &address, &message);
        else
            dr_devices_cancel_request (devices, request);
        return true;
    }

    /** The bytes the flow records of a table hold, as its device's counts size them. */
    size_t danteRoutingAnswerFlowBytes (const dr_device* device, const dr_flow_table* table)
    {
        if (table == nullptr)
            return 0;
        const size_t each = dr_flow_info_size (table->max_slots, device->sizing, device->rx_count);
        return (size_t) table->count * each;
    }
}

VFUZZ_TARGET (dante_routing_answer) (const uint8_t* data, size_t size)
{
    static DanteRoutingAnswerContext context;
    if (context.devices == nullptr || size < 1 + DGCP_HEADER_SIZE)
        return 0;
    const uint8_t mode = data[0];
    uint8_t datagram[DR_DEVICES_RECEIVE_SIZE];
    const size_t length = size - 1 < sizeof (datagram) ? size - 1 : sizeof (datagram);
    std::memcpy (datagram, data + 1, length);

    dr_device* device = nullptr;
    if (dr_device_new (context.devices, "Fuzz", &device) != AUD_SUCCESS)
        return 0;
    aud_sockaddr address {};
    aud_sockaddr_from_string (&address, AF_INET, "127.0.0.2", DR_DEVICE_DEFAULT_PORT);
    dr_device_set_address (device, 0, &address);
    device->state = (mode & 1) != 0 ? DR_DEVICE_STATE_ACTIVE : DR_DEVICE_STATE_QUERYING;
    device->protocol_version = (mode & 2) != 0 ? 0x2505 : 0x2801;
    device->pending_steps = (mode >> 2) & 3;
    device->tx_count = 2;
    device->rx_count = 2;
    device->properties.writable = 0x1FFFF;

    bool handled = false;
    if ((mode & 0x10) == 0)
        handled = danteRoutingAnswerHandle (context.devices, device, (mode & 1) != 0, datagram, length);
    else if (length >= 2)
    {
        const size_t first = dgcp_read16 (datagram) < length - 2 ? dgcp_read16 (datagram) : length - 2;
        device->state = DR_DEVICE_STATE_QUERYING;
        handled = danteRoutingAnswerHandle (context.devices, device, false, datagram + 2, first)
                  && danteRoutingAnswerHandle (context.devices, device, device->state == DR_DEVICE_STATE_ACTIVE,
                                               datagram + 2 + first, length - 2 - first);
    }
    if (handled)
    {
        VFUZZ_CHECK (device->state >= DR_DEVICE_STATE_CLOSED && device->state <= DR_DEVICE_STATE_ACTIVE);
        // However large the counts a device reports, its flows hold what answers can carry.
        VFUZZ_CHECK (device->txflows == nullptr || device->txflows->max_slots <= DR_FLOW_MAX_SLOTS);
        VFUZZ_CHECK (device->rxflows == nullptr || device->rxflows->max_slots <= DR_FLOW_MAX_SLOTS);
        VFUZZ_CHECK (danteRoutingAnswerFlowBytes (device, device->rxflows) <= DR_FLOW_TABLE_MAX_BYTES);
        VFUZZ_CHECK (std::memchr (device->current_name, 0, sizeof (device->current_name)) != nullptr);
        VFUZZ_CHECK (std::memchr (device->advertised_name, 0, sizeof (device->advertised_name)) != nullptr);
        VFUZZ_CHECK (std::memchr (device->properties.text, 0, sizeof (device->properties.text)) != nullptr);
    }
    dr_device_close (device);
    if (context.devices->loop != nullptr)
        aud_event_loop_run_deferred (context.devices->loop, nullptr);
    VFUZZ_CHECK (context.devices->in_use == 0);
    return 0;
}
