// A datagram as the control-protocol client of the interface-choosing service receives
// it while connected with a SET_CONFIG request outstanding (sequence number 0): the
// header checks, response matching and event delivery, and the service client's
// handling of what it is told. Nothing may be read past the datagram, and the client's
// records stay within their capacities.
//
// Input: the datagram.
#include "fuzz/VFuzzTarget.h"

#include "dante/library/cmm/cmm_client.h"

#include <cstdlib>
#include <cstring>

namespace
{
    struct CmmFuzzClient
    {
        aud_env* env = nullptr;
        cmm_client client {};
        aud_socket socket = AUD_SOCKET_INVALID;

        CmmFuzzClient()
        {
            aud_env_new_private (0, &env);
            aud_socket_open_udp (&socket, 2);
            client.env = env;
            client.socket = AUD_SOCKET_INVALID;
            client.channel = dgcp2_client_new (env, false, 2, true);
            dgcp2_client_initialise (client.channel, nullptr, socket, true, false, nullptr);
            const aud_time send { 10, 0 }, receive { 31, 0 };
            dgcp2_client_set_keepalives (client.channel, CMM_PROTOCOL, &send, &receive);
            dgcp2_client_set_event_callback (client.channel, cmm_client_on_event);
            dgcp2_client_set_context (client.channel, &client);
        }
    };
}

VFUZZ_TARGET (cmm_manager_datagram) (const uint8_t* data, size_t size)
{
    static CmmFuzzClient fuzz;
    dgcp2_client* channel = fuzz.client.channel;
    if (channel == nullptr)
        return 0;
    channel->state = DGCP2_STATE_CONNECTED;
    if (fuzz.client.pending == nullptr)
    {
        dgcp2_request* request = nullptr;
        if (dgcp2_client_acquire_request (channel, CMM_PROTOCOL, CMM_OPCODE_SET_CONFIG, &request) == AUD_SUCCESS)
            fuzz.client.pending = request;
    }
    // A copy of exactly `size` bytes, so that a read past the end is seen by the sanitizers.
    std::vector<uint8_t> copy (data, data + size);
    dgcp2_client_handle_datagram (channel, copy.empty() ? nullptr : copy.data(), size);
    VFUZZ_CHECK (fuzz.client.options.count <= CMM_OPTION_INTERFACES);
    VFUZZ_CHECK (fuzz.client.state.num_processes <= CMM_MAX_PROCESSES);
    VFUZZ_CHECK (fuzz.client.state.current.count <= CMM_CONFIG_INTERFACES);
    return 0;
}
