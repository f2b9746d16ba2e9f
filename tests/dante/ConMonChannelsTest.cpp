/*
 * Runs message channels against real UDP sockets on the loopback interface. Two tests work on a
 * channel set built by CchFixture, which owns the environment and the network tables, records log
 * lines and delivered messages, and reads a channel's socket by hand through deliver. The other
 * two create a whole client, and the last one lets the runtime find the waiting datagram. A
 * dropped datagram still returns success, so tests look at the delivered messages and at the log
 * line that names the reason.
 */
#include "dante/library/aud/aud_log.h"
#include "dante/library/aud/aud_runtime.h"
#include "dante/VDanteRuntimeTurn.h"
#include "dante/library/conmon/conmon_channels.h"
#include "dante/library/conmon/conmon_client.h"
#include "dante/library/dapi/dapi_env.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace
{
    /** A channel set over one network on the loopback interface, in an environment
        whose log lines are kept; what the channels deliver is recorded. */
    struct CchFixture
    {
        dapi_env* env = nullptr;
        // Grows until a test clears it, so logged can also match a line from an earlier step.
        // Clear it before expecting a text that may have appeared already.
        std::vector<std::string> lines;
        // The channel set gets the addresses of this table and of interfaces, and the tests rely
        // on it seeing later changes to them. Both must therefore outlive set.
        conmon_networks networks {};
        aud_interface interfaces[CONMON_MAX_NETWORKS] {};
        conmon_channels* set = nullptr;
        // Each entry is a complete message, head and body together.
        std::vector<std::vector<uint8_t>> delivered;

        explicit CchFixture (uint32_t mask)
        {
            // Fatal assertions cannot be used in a constructor, so a failure here is recorded and
            // construction goes on.
            EXPECT_EQ (dapi_env_new (&env), AUD_SUCCESS);
            aud_log_t* logger = aud_env_get_logger (dapi_env_get_aud_env (env));
            aud_log_set_level (logger, AUD_LOG_SINK_CALLBACK, AUD_LOG_DEBUG);
            // The callback is a plain function pointer, so the lambda captures nothing and finds
            // the fixture through callback_context. Because that address is stored, a fixture must
            // stay where it was built.
            aud_log_set_callback (logger, [] (aud_log_t* l, const char*, unsigned, const char* text, size_t length) {
                static_cast<CchFixture*> (l->callback_context)->lines.emplace_back (text, length);
            }, this);
            EXPECT_EQ (aud_interface_get_loopback (&interfaces[0]), AUD_SUCCESS);
            interfaces[0].up = 1;
            networks.count = 1;
            // The network names its interface by index, and a datagram's arrival interface is
            // matched against it later.
            networks.networks[0].interface_index = interfaces[0].index;
            // Kept in network byte order, the form in which the tests compare addresses and
            // memberships.
            networks.networks[0].values[1] = htonl (INADDR_LOOPBACK);
            EXPECT_EQ (conmon_channels_new (dapi_env_get_aud_env (env), &networks, interfaces, mask, false, &set), AUD_SUCCESS);
            // One handler serves the whole set, so delivered does not tell which channel a message
            // came through.
            for (conmon_channel* channel : set->channels)
                conmon_channel_set_handler (channel, [] (conmon_channel*, const conmon_message_head* head, const uint8_t*, void* context) {
                    // The body follows the head in the same buffer: step over it from the
                    // message's start, not from the head's own array.
                    const auto* message = reinterpret_cast<const uint8_t*> (head);
                    static_cast<CchFixture*> (context)->delivered.emplace_back (message, message + conmon_message_get_length (head));
                }, this);
        }

        ~CchFixture()
        {
            // The channels go before the environment they were created in. Both deletions run in
            // the destructor's body, while lines still exists, so what they log can still be
            // recorded.
            conmon_channels_delete (set);
            EXPECT_EQ (dapi_env_delete (env), AUD_SUCCESS);
        }

        bool logged (const std::string& text) const
        {
            for (const auto& line : lines)
                if (line.find (text) != std::string::npos)
                    return true;
            return false;
        }

        /** Sends a datagram from 127.0.0.1 to the port on 127.0.0.1, then lets the
            channel read what waits on its socket. */
        void deliver (conmon_channel* channel, uint16_t port, const std::vector<uint8_t>& datagram)
        {
            // A new unbound socket for each datagram, so the system picks the source port. Tests
            // must not expect a particular one.
            int fd = ::socket (AF_INET, SOCK_DGRAM, 0);
            sockaddr_in to {};
            to.sin_family = AF_INET;
            to.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
            to.sin_port = htons (port);
            ::sendto (fd, datagram.data(), datagram.size(), 0, (sockaddr*) &to, sizeof (to));
            ::close (fd);
            fd_set ready;
            FD_ZERO (&ready);
            FD_SET (channel->sockets[0], &ready);
            timeval wait { 1, 0 };
            // Waiting first keeps the channel from reading before the datagram has arrived, and
            // one second bounds the wait. A failed ASSERT leaves only this function; the calling
            // test goes on.
            ASSERT_EQ (::select (channel->sockets[0] + 1, &ready, nullptr, nullptr, &wait), 1);
            EXPECT_EQ (conmon_channel_process_socket (channel, channel->sockets[0]), AUD_SUCCESS);
        }
    };

    // Builds a 24-byte head followed by body bytes of 0xEE, so the default body of 4 gives a
    // datagram of 28 bytes. The device id is the same in every message, which leaves the sequence
    // number to tell a new message from a repeat.
    std::vector<uint8_t> cchMessage (uint16_t sequence, size_t body = 4)
    {
        conmon_message_head head {};
        const uint8_t device[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
        conmon_message_head_init (&head, 0x0001, body, sequence, 12, device, nullptr);
        std::vector<uint8_t> message (head.bytes, head.bytes + CONMON_MESSAGE_HEAD_SIZE);
        message.resize (CONMON_MESSAGE_HEAD_SIZE + body, 0xEE);
        return message;
    }
}

TEST (ConMonChannels, TheApplicationsMaskMakesNoChannel)
{
    dapi_env* env = nullptr;
    ASSERT_EQ (dapi_env_new (&env), AUD_SUCCESS);
    // Used as created, with no bit added to its channel mask.
    conmon_client_config* config = conmon_client_config_new ("Pelora Dante Console");
    conmon_client* client = nullptr;
    ASSERT_EQ (conmon_client_new (env, config, &client), AUD_SUCCESS);
    conmon_client_config_delete (config);
    for (conmon_channel_type type = 0; type < CONMON_NUM_CHANNEL_TYPES; ++type)
        EXPECT_EQ (conmon_channels_get (client->channels, type), nullptr) << type;
    // Initialising a set without channels succeeds, and it opens no transmit socket for network 0.
    EXPECT_EQ (conmon_channels_initialise (client->channels), AUD_SUCCESS);
    EXPECT_FALSE (aud_socket_is_valid (client->channels->tx_sockets[0]));
    EXPECT_EQ (conmon_client_delete (client), AUD_SUCCESS);
    EXPECT_EQ (dapi_env_delete (env), AUD_SUCCESS);
}

TEST (ConMonChannels, AMeteringChannelChecksEachDatagramAndDeliversAMessageOnce)
{
    CchFixture f (1u << CONMON_CHANNEL_TYPE_METERING);
    conmon_channel* metering = conmon_channels_get (f.set, CONMON_CHANNEL_TYPE_METERING);
    ASSERT_NE (metering, nullptr);
    // Port 0 lets the system choose, so the number has to be asked for afterwards.
    ASSERT_EQ (conmon_channel_initialise_remote_unicast (metering, 0), AUD_SUCCESS);
    const uint16_t port = conmon_channel_get_port (metering);
    ASSERT_NE (port, 0) << "the port actually bound";
    // Bit 0 belongs to entry 0, the fixture's single network. The entry keeps its address in
    // network byte order but its port in host order, the form that deliver passes to htons.
    EXPECT_EQ (metering->addresses.valid_mask, 1);
    EXPECT_EQ (metering->addresses.entries[0].address, htonl (INADDR_LOOPBACK));
    EXPECT_EQ (metering->addresses.entries[0].port, port);
    EXPECT_TRUE (f.logged ("initialising channel as REMOTE_ANYCAST"));

    // One byte less than a head.
    f.deliver (metering, port, std::vector<uint8_t> (23, 0));
    EXPECT_TRUE (f.logged ("(metering) receved invalid message: size 23 < conmon message head size 24"));
    auto longer = cchMessage (1);
    // The head announces 24 + 4 = 28 bytes while 30 arrive. Extra bytes at the end make the
    // message invalid; they are not cut off.
    longer.resize (30);
    f.deliver (metering, port, longer);
    EXPECT_TRUE (f.logged ("(metering) receved invalid message: size 30 != expected size 28"));
    EXPECT_TRUE (f.delivered.empty());

    f.deliver (metering, port, cchMessage (7));
    f.deliver (metering, port, cchMessage (7));
    EXPECT_EQ (f.delivered.size(), 1u) << "the same sender and sequence number on one network";
    EXPECT_TRUE (f.logged ("finished (duplicate message)"));
    f.deliver (metering, port, cchMessage (8));
    ASSERT_EQ (f.delivered.size(), 2u);
    EXPECT_EQ (f.delivered[1], cchMessage (8));

    conmon_channels_set_enabled (f.set, CONMON_CHANNEL_TYPE_METERING, false);
    // Sequence number 9 has not been used before, so the duplicate check cannot be what stops this
    // message.
    f.deliver (metering, port, cchMessage (9));
    EXPECT_EQ (f.delivered.size(), 2u) << "a disabled channel drops";
    conmon_channels_set_enabled (f.set, CONMON_CHANNEL_TYPE_METERING, true);

    // Without a network of the arrival interface the datagram is not attributed.
    f.networks.networks[0].interface_index = 0;
    // The index is held in the network table, the interface table and the channel itself, and the
    // lookup has to fail with all three at zero.
    f.interfaces[0].pktinfo_index = 0;
    metering->loopback.index = 0;
    f.deliver (metering, port, cchMessage (10));
    EXPECT_EQ (f.delivered.size(), 2u);
    EXPECT_TRUE (f.logged ("error finding network id for interface index"));

    // A unicast channel takes no multicast datagram.
    aud_sockaddr group {};
    aud_sockaddr_from_string (&group, AF_INET, "224.0.0.232", port);
    // Handed over directly with a chosen destination, as deliver sends to the loopback address
    // only. The indexes are still zero here, so the unchanged count alone proves little; the log
    // line shows that the destination was the reason.
    const auto message = cchMessage (11);
    EXPECT_EQ (conmon_channel_process_message (metering, message.data(), message.size(), nullptr, &group, 0), AUD_SUCCESS);
    EXPECT_EQ (f.delivered.size(), 2u);
    EXPECT_TRUE (f.logged ("ignoring unexpected multicast message"));
}

TEST (ConMonChannels, AMulticastMembershipFollowsTheLinkOfItsNetwork)
{
    CchFixture f (1u << CONMON_CHANNEL_TYPE_SERIAL);
    conmon_channel* serial = conmon_channels_get (f.set, CONMON_CHANNEL_TYPE_SERIAL);
    ASSERT_NE (serial, nullptr);
    uint32_t group = 0;
    ASSERT_EQ (aud_inet_aton ("224.0.0.232", &group), AUD_SUCCESS);
    ASSERT_EQ (conmon_channel_initialise_remote_multicast (serial, 0, group), AUD_SUCCESS);
    EXPECT_TRUE (f.logged ("disabling multicast loopback"));
    // joined holds the interface address used for the membership, or 0 without one. The remaining
    // steps all need a membership, so there is nothing to check where the system refuses it.
    if (serial->joined[0] == 0)
        GTEST_SKIP() << "the loopback interface takes no multicast membership here";
    EXPECT_EQ (serial->joined[0], htonl (INADDR_LOOPBACK));
    EXPECT_TRUE (f.logged ("Added multicast membership"));

    f.lines.clear();
    // Only the fixture's table changes. The channel follows when conmon_channels_update is called.
    f.interfaces[0].up = 0;
    EXPECT_EQ (conmon_channels_update (f.set), AUD_SUCCESS);
    EXPECT_EQ (serial->joined[0], 0u);
    EXPECT_TRUE (f.logged ("link=down"));
    EXPECT_TRUE (f.logged ("dropped multicast membership"));

    // Cleared so that the line about an added membership must come from the second join.
    f.lines.clear();
    f.interfaces[0].up = 1;
    EXPECT_EQ (conmon_channels_update (f.set), AUD_SUCCESS);
    EXPECT_EQ (serial->joined[0], htonl (INADDR_LOOPBACK)) << "the same address joins again";
    EXPECT_TRUE (f.logged ("Added multicast membership"));

    // The transmit multicast socket of the network, on that network's interface.
    EXPECT_EQ (conmon_channels_initialise (f.set), AUD_SUCCESS);
    EXPECT_TRUE (aud_socket_is_valid (f.set->tx_sockets[0]));
    EXPECT_TRUE (f.set->tx_interface_set[0]);

    // A multicast channel takes no unicast datagram.
    aud_sockaddr to {};
    aud_sockaddr_from_string (&to, AF_INET, "127.0.0.1", 8705);
    const auto message = cchMessage (1);
    EXPECT_EQ (conmon_channel_process_message (serial, message.data(), message.size(), nullptr, &to, 0), AUD_SUCCESS);
    EXPECT_TRUE (f.delivered.empty());
    EXPECT_TRUE (f.logged ("ignoring unexpected unicast message"));
}

TEST (ConMonChannels, AClientsMeteringChannelDeliversToTheRemoteHandlerThroughTheRuntime)
{
    dapi_env* env = nullptr;
    ASSERT_EQ (dapi_env_new (&env), AUD_SUCCESS);
    conmon_client_config* config = conmon_client_config_new ("Pelora Dante Console");
    // The bit has to be set before conmon_client_new, which makes the channels from the mask.
    config->channel_mask |= 1u << CONMON_CHANNEL_TYPE_METERING;
    conmon_client* client = nullptr;
    ASSERT_EQ (conmon_client_new (env, config, &client), AUD_SUCCESS);
    conmon_client_config_delete (config);
    conmon_channel* metering = conmon_channels_get (client->channels, CONMON_CHANNEL_TYPE_METERING);
    ASSERT_NE (metering, nullptr);
    const uint16_t port = conmon_channel_get_port (metering);
    ASSERT_NE (port, 0);

    // The handler is a function pointer and can capture nothing, but it can reach a static. It is
    // cleared because a static keeps its contents when the test is repeated in one process.
    static std::vector<int> indexes;
    indexes.clear();
    client->handlers[CONMON_CHANNEL_TYPE_METERING][CONMON_RX_REMOTE] = [] (conmon_client*, conmon_channel_type, int index,
                                                                           const conmon_message_head*, const uint8_t*) {
        indexes.push_back (index);
    };
    const auto message = cchMessage (3);
    int fd = ::socket (AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    to.sin_port = htons (port);
    ::sendto (fd, message.data(), message.size(), 0, (sockaddr*) &to, sizeof (to));
    ::close (fd);

    // The runtime watches the channel's socket: no server is connected, so the sender
    // is a remote device.
    aud_runtime* runtime = dapi_env_get_runtime (env);
    // Ends with the first delivery or after 100 turns, so a message that never comes fails the
    // comparison below and does not hang the test.
    for (int i = 0; i < 100 && indexes.empty(); ++i)
    {
        VrunDanteRuntimeTurn (runtime, 10);
    }
    EXPECT_EQ (indexes, std::vector<int> { CONMON_RX_REMOTE });
    EXPECT_EQ (conmon_client_delete (client), AUD_SUCCESS);
    EXPECT_EQ (dapi_env_delete (env), AUD_SUCCESS);
}
