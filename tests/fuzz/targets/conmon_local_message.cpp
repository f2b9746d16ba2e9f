// A datagram of the local control-and-monitoring service, handled by a client that is
// connected to it: validation, response matching, the events with their network and
// subscription records, and channel messages delivered to a handler of every type and
// index. A delivered body lies inside the datagram.
//
// Input: the datagram. The client connects to a socket of this target on loopback
// (nothing is read from it); the connect response comes from the target's own bytes.
#include "fuzz/VFuzzTarget.h"

#include "dante/library/conmon/conmon_client.h"
#include "dante/library/conmon/conmon_client_local.h"
#include "dante/library/dapi/dapi_env.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace
{
    const uint8_t* conmonFuzzBegin = nullptr;
    const uint8_t* conmonFuzzEnd = nullptr;

    void conmonFuzzHandler (conmon_client* client, conmon_channel_type, int, const conmon_message_head* head, const uint8_t* body)
    {
        size_t size = conmon_message_get_body_size (head);
        if (size > 0)
            VFUZZ_CHECK (body >= conmonFuzzBegin && body + size <= conmonFuzzEnd);
        conmon_source_id id {};
        conmon_message_get_source_id (head, &id);
        if (const char* name = conmon_client_get_device_name_for_id (client, &id))
            VFUZZ_CHECK (std::strlen (name) < CONMON_LOCAL_NAME_SIZE);
    }

    void conmonFuzzSubscriptions (conmon_client*, unsigned count, const conmon_subscription* const* records)
    {
        for (unsigned i = 0; i < count; ++i)
            VFUZZ_CHECK (std::memchr (records[i]->name, 0, CONMON_LOCAL_NAME_SIZE) != nullptr);
    }

    std::vector<uint8_t> conmonFuzzConnectResponse()
    {
        std::vector<uint8_t> out (324 + 36, 0);
        auto put = [&] (size_t at, uint16_t v) { out[at] = (uint8_t) v; out[at + 1] = (uint8_t) (v >> 8); };
        put (0, 0x1503);
        put (2, (uint16_t) out.size());
        put (4, 1);
        put (6, 0x100);
        put (8, 1);
        std::memcpy (out.data() + 12, "Fuzz-PC", 7);
        put (308, 7);
        put (310, 1);
        put (312, 36);
        put (314, 324);
        out[324] = 1;
        return out;
    }
}

VFUZZ_TARGET (conmon_local_message) (const uint8_t* input, size_t size)
{
    int peer = ::socket (AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    ::bind (peer, (sockaddr*) &address, sizeof (address));
    socklen_t length = sizeof (address);
    ::getsockname (peer, (sockaddr*) &address, &length);

    dapi_env* env = nullptr;
    conmon_client* client = nullptr;
    if (dapi_env_new (&env) == AUD_SUCCESS)
    {
        conmon_client_config config {};
        conmon_client_config_init (&config, "Fuzz");
        aud_sockaddr_set_port (&config.server, ntohs (address.sin_port));
        if (conmon_client_new (env, &config, &client) == AUD_SUCCESS)
        {
            conmon_client_set_subscriptions_changed_callback (client, conmonFuzzSubscriptions);
            if (conmon_client_connect (client, nullptr, nullptr) == AUD_SUCCESS)
            {
                std::vector<uint8_t> response = conmonFuzzConnectResponse();
                process_local_message (client, response.data(), response.size());
                VFUZZ_CHECK (conmon_client_get_connection_state (client) == CONMON_LOCAL_CONNECTED);
                for (auto& handlers : client->handlers)
                    handlers[0] = handlers[1] = conmonFuzzHandler;
                std::vector<uint8_t> copy (input, input + size);
                conmonFuzzBegin = copy.data();
                conmonFuzzEnd = copy.data() + copy.size();
                process_local_message (client, copy.data(), copy.size());
                VFUZZ_CHECK (std::memchr (client->device_name, 0, sizeof (client->device_name)) != nullptr);
                VFUZZ_CHECK (client->networks.count <= CONMON_MAX_NETWORKS);
            }
            conmon_client_delete (client);
        }
        dapi_env_delete (env);
    }
    ::close (peer);
    return 0;
}
