/*
 * Drives a client against a simulated server over UDP on the loopback interface and checks the
 * bytes it sends, its states and its callbacks. CmcFixture creates the environment and the client,
 * connect opens the connection, and pump runs the runtime until a condition holds. Callbacks find
 * their CmcHeard through the client's context and record there what they were told, while log text
 * collects in the fixture. After connect the first completion is already taken, so later requests
 * are counted from the second. Some messages, above all malformed ones, go straight to
 * process_local_message.
 */
#include "dante/library/aud/aud_log.h"
#include "peers/VLoopbackPeers.h"
#include "dante/library/aud/aud_runtime.h"
#include "dante/VDanteRuntimeTurn.h"
#include "dante/library/conmon/conmon_client.h"
#include "dante/library/conmon/conmon_client_local.h"
#include "dante/library/dapi/dapi_env.h"
#include "peers/VSimulatedConMonServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
    using CmcBytes = std::vector<uint8_t>;

    // Reads a little-endian 16-bit field; at + 1 must lie inside b. The bytes 0x03, 0x15 give
    // 0x1503. In the datagrams checked below the version is at 0, the length at 2, the sequence
    // number at 4 and the opcode at 6.
    uint16_t cmcLe16 (const CmcBytes& b, size_t at) { return (uint16_t) (b[at] | (b[at + 1] << 8)); }

    /** A UDP port on 127.0.0.1 with nothing bound to it. */
    uint16_t cmcClosedPort()
    {
        // Found free outside the ephemeral range: no socket the system numbers itself
        // takes it meanwhile, which would answer in place of the refusal.
        return (uint16_t) VLoopbackPorts::VfindFreePort();
    }

    /** What the client told the test. */
    struct CmcHeard
    {
        // In order of arrival. The request is not kept with its result, so a test knows a result
        // only by its position.
        std::vector<aud_error> completions;
        int nameChanges = 0;
        int networkChanges = 0;
        // One name for each record handed to the callback, so a subscription that changes twice
        // appears twice.
        std::vector<std::string> changedSubscriptions;
        struct Message
        {
            conmon_channel_type type;
            int index;
            CmcBytes body;
            // Looked up inside the handler, because the library answers with the sender's name
            // only during the call. Empty if the lookup gave null.
            std::string nameDuringCall;
        };
        std::vector<Message> messages;
        std::vector<uint32_t> events;
    };

    // The context must point to a CmcHeard before any of these callbacks runs. The fixture sets it
    // right after creating the client and before connecting.
    CmcHeard& cmcHeardOf (conmon_client* client) { return *static_cast<CmcHeard*> (conmon_client_get_context (client)); }

    void cmcOnComplete (conmon_client* client, conmon_client_request*, aud_error result) { cmcHeardOf (client).completions.push_back (result); }

    void cmcOnMessage (conmon_client* client, conmon_channel_type type, int index, const conmon_message_head* head, const uint8_t* body)
    {
        // The handler is not given the sender's name, only the head, so the name has to be asked
        // for with the id taken from there.
        conmon_source_id id {};
        conmon_message_get_source_id (head, &id);
        const char* name = conmon_client_get_device_name_for_id (client, &id);
        // The body is copied, with the size given in the head, so that tests can examine it after
        // the handler has returned.
        cmcHeardOf (client).messages.push_back ({ type, index, CmcBytes (body, body + conmon_message_get_body_size (head)),
                                              name != nullptr ? name : "" });
    }

    /** A library environment, a simulated server and a client connected to it (or to
        the port given), driven as the application's processing thread drives it. */
    struct CmcFixture
    {
        dapi_env* env = nullptr;
        conmon_client* client = nullptr;
        // Its address is the client's context, so it has to exist until the client is deleted.
        CmcHeard heard;
        std::string log;

        explicit CmcFixture (uint16_t port, uint16_t version = CONMON_LOCAL_VERSION_DEFAULT)
        {
            EXPECT_EQ (dapi_env_new (&env), AUD_SUCCESS);
            aud_log_t* logger = aud_env_get_logger (dapi_env_get_aud_env (env));
            aud_log_set_level (logger, AUD_LOG_SINK_CALLBACK, AUD_LOG_VERBOSE);
            aud_log_set_callback (logger, [] (aud_log_t* l, const char*, unsigned, const char* text, size_t length) {
                static_cast<CmcFixture*> (l->callback_context)->log.append (text, length).append ("\n");
            }, this);
            conmon_client_config* config = conmon_client_config_new ("Pelora Dante Console");
            // Only the port is replaced; the address stays as the new configuration has it. Port
            // and version must be set before conmon_client_new is given the configuration.
            aud_sockaddr_set_port (&config->server, port);
            config->version = version;
            EXPECT_EQ (conmon_client_new (env, config, &client), AUD_SUCCESS);
            conmon_client_config_delete (config);
            conmon_client_set_context (client, &heard);
            // This is the number that the request table test fills up exactly. Change both
            // together.
            conmon_client_set_max_requests (client, 100);
        }

        ~CmcFixture()
        {
            // The client goes before the environment it was created in. As this runs in the
            // destructor's body, heard and log still exist for whatever the deletion calls or
            // logs.
            EXPECT_EQ (conmon_client_delete (client), AUD_SUCCESS);
            EXPECT_EQ (dapi_env_delete (env), AUD_SUCCESS);
        }

        /** Runs the library loop until `done` holds or 2 s passed. */
        bool pump (const std::function<bool()>& done, int milliseconds = 2000)
        {
            aud_runtime* runtime = dapi_env_get_runtime (env);
            // Real time, independent of the clock that CmcClock gives the library, so the wait
            // ends even while the library's clock stands still.
            auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
            // The condition is tested before each turn, so one that already holds runs no turn.
            // After a turn it is tested again before the deadline, so a success in the last turn
            // still counts.
            while (! done())
            {
                if (std::chrono::steady_clock::now() > until)
                    return false;
                VrunDanteRuntimeTurn (runtime, 20);
            }
            return true;
        }

        // The condition never holds, so turns run for the whole time and the result of pump is
        // ignored. Tests use it to give an unwanted message or callback the chance to show itself.
        void settle (int milliseconds = 100) { pump ([] { return false; }, milliseconds); }

        int state() const { return conmon_client_get_connection_state (client); }

        // Waits for any completion, so it must be the first request of the fixture: an older
        // result would end the wait at once. A failed connect completes too, which is why the
        // state is checked as well.
        bool connect()
        {
            if (conmon_client_connect (client, cmcOnComplete, nullptr) != AUD_SUCCESS)
                return false;
            return pump ([this] { return ! heard.completions.empty(); }) && state() == CONMON_LOCAL_CONNECTED;
        }
    };

    // Replaces the library's clock with one that moves only when a test adds seconds, so minutes
    // pass without waiting. Declare it before the fixture: it is then in place when the client is
    // created and removed only after the client is gone, and the client never sees a jump between
    // two clocks.
    struct CmcClock
    {
        aud_time now { 100000, 0 };
        static aud_error read (aud_time* out, void* context) { *out = static_cast<CmcClock*> (context)->now; return AUD_SUCCESS; }
        CmcClock()  { aud_time_set_source (read, this); }
        ~CmcClock() { aud_time_set_source (nullptr, nullptr); }
    };

    // The second field is above one million and is sent as it stands: the control request carries
    // 3000000 = 0x002DC6C0 after the 1.
    const aud_time cmcApplicationTimeout { 1, 3000000 };
}

TEST (ConMonClient, ConnectsWithTheConnectRequestAndRefusesASecondConnect)
{
    VSimulatedConMonServer server;
    CmcFixture f (server.Vport());
    ASSERT_EQ (conmon_client_connect (f.client, cmcOnComplete, nullptr), AUD_SUCCESS);
    // No turn has run yet, so an answer cannot have been processed and the attempt is still open.
    EXPECT_EQ (f.state(), CONMON_LOCAL_CONNECTING);
    EXPECT_EQ (conmon_client_connect (f.client, cmcOnComplete, nullptr), AUD_ERR_INVALIDSTATE);
    EXPECT_NE (f.log.find ("conmon_client_local_connect: Invalid state (Already connecting / connected)"), std::string::npos);

    ASSERT_TRUE (f.pump ([&] { return ! f.heard.completions.empty(); }));
    EXPECT_EQ (f.heard.completions[0], AUD_SUCCESS);
    EXPECT_EQ (f.state(), CONMON_LOCAL_CONNECTED);
    EXPECT_STREQ (conmon_client_get_server_device_name (f.client), "Pelora-PC");
    ASSERT_NE (conmon_client_get_server_id (f.client), nullptr);
    EXPECT_EQ (conmon_client_get_server_id (f.client)->process_id, VSimulatedConMonServer::processId);
    EXPECT_EQ (conmon_client_get_networks (f.client)->count, 1);

    CmcBytes first = server.Vreceived().at (0);
    // The header is little-endian: version 0x1503, length 0x2C = 44, sequence number 1, opcode
    // 0x0100, then two zero bytes.
    CmcBytes expected = { 0x03, 0x15, 0x2C, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00 };
    std::string name = "Pelora Dante Console";
    expected.insert (expected.end(), name.begin(), name.end());
    // The name starts at 10 and has 20 characters, so zeros fill bytes 30 to 41 of its 32-byte
    // field. The two bytes after it are the keepalive time-out, which is 0 without automatic
    // reconnection.
    expected.resize (42, 0);
    expected.insert (expected.end(), { 0x00, 0x00 });
    EXPECT_EQ (first, expected);

    // A connected client refuses in the same way as one that is still connecting.
    EXPECT_EQ (conmon_client_connect (f.client, cmcOnComplete, nullptr), AUD_ERR_INVALIDSTATE);
}

TEST (ConMonClient, AClosedServerPortAbortsTheConnect)
{
    CmcFixture f (cmcClosedPort());
    ASSERT_EQ (conmon_client_connect (f.client, cmcOnComplete, nullptr), AUD_SUCCESS);
    ASSERT_TRUE (f.pump ([&] { return ! f.heard.completions.empty(); }));
    // The failure arrives through the same completion callback as a success, so a caller has one
    // place to learn how the attempt ended.
    EXPECT_EQ (f.heard.completions[0], AUD_ERR_CONNREFUSED);
    EXPECT_EQ (f.state(), CONMON_LOCAL_NO_CONNECTION);
    EXPECT_NE (f.log.find ("CONNECTING->NO_CONNECTION (manual connection disconnected)"), std::string::npos);
    EXPECT_EQ (conmon_client_get_server_device_name (f.client), nullptr);
    // Nothing is connected any more, so a later connect starts afresh.
    EXPECT_EQ (conmon_client_connect (f.client, cmcOnComplete, nullptr), AUD_SUCCESS);
}

TEST (ConMonClient, AnOlderServerGetsTheShortConnectRequest)
{
    VSimulatedConMonServer server (0x1300);
    CmcFixture f (server.Vport());
    ASSERT_TRUE (f.connect());
    auto received = server.Vreceived();
    ASSERT_GE (received.size(), 2u);
    EXPECT_EQ (received[0].size(), 44u);
    const CmcBytes& retry = received[1];
    EXPECT_EQ (cmcLe16 (retry, 0), 0x1300);
    // The older form sends the name at its own length with a terminator, not in a 32-byte field,
    // and no keepalive time-out follows: 10 + 20 + 1 = 31 bytes.
    EXPECT_EQ (retry.size(), 10u + std::strlen ("Pelora Dante Console") + 1);
    EXPECT_EQ (cmcLe16 (retry, 2), retry.size());
    EXPECT_EQ (cmcLe16 (retry, 6), 0x100);
    // The second attempt stays inside the library. The caller made one request and gets one
    // completion, although two datagrams were sent.
    EXPECT_EQ (f.heard.completions, std::vector<aud_error> { AUD_SUCCESS });
}

TEST (ConMonClient, ManualModeSendsNoKeepalive)
{
    CmcClock clock;
    VSimulatedConMonServer server;
    CmcFixture f (server.Vport());
    ASSERT_TRUE (f.connect());
    // Ten minutes on the library's clock, each followed by 20 ms of real turns in which a
    // keepalive could go out. The single datagram counted afterwards is the connect request.
    for (int minute = 0; minute < 10; ++minute)
    {
        clock.now.seconds += 60;
        f.settle (20);
    }
    EXPECT_EQ (server.Vreceived().size(), 1u);
    EXPECT_EQ (f.state(), CONMON_LOCAL_CONNECTED);
}

TEST (ConMonClient, AutoReconnectKeepsAliveAndReconnectsAfterSilence)
{
    CmcClock clock;
    VSimulatedConMonServer server;
    CmcFixture f (server.Vport());
    // No connect call follows, because switching this on starts the connection by itself.
    ASSERT_EQ (conmon_client_set_auto_reconnect (f.client, true), AUD_SUCCESS);
    ASSERT_TRUE (f.pump ([&] { return f.state() == CONMON_LOCAL_CONNECTED; }));
    EXPECT_EQ (cmcLe16 (server.Vreceived().at (0), 42), 10) << "keepalive time-out in the connect request";

    // Three seconds are enough for a keepalive to fall due and stay well within the time-out of
    // 10.
    clock.now.seconds += 3;
    ASSERT_TRUE (f.pump ([&] { return server.Vreceived().size() >= 2; }));
    EXPECT_EQ (cmcLe16 (server.Vreceived().at (1), 6), 0x000) << "a keepalive";

    // The server may fall silent only after this answer has been taken in. Otherwise the silence
    // could begin with the keepalive still open, and the next step would start from a different
    // state.
    ASSERT_TRUE (f.pump ([&] { return ! f.client->local->pending.in_use; })) << "the keepalive's answer";
    server.VsetAnswer (VSimulatedConMonServer::Answer::silent);
    // One second more than the time-out announced in the connect request.
    clock.now.seconds += 11;
    ASSERT_TRUE (f.pump ([&] { return f.state() == CONMON_LOCAL_RECONNECT_PENDING; }));
    // Answers are switched back on before the clock moves, so that the new attempt finds a server
    // that responds.
    server.VsetAnswer (VSimulatedConMonServer::Answer::normal);
    clock.now.seconds += 5;
    ASSERT_TRUE (f.pump ([&] { return f.state() == CONMON_LOCAL_CONNECTED; }));
    bool disconnectSent = false;
    // Searched for by opcode, since its position depends on how many keepalives and connect
    // attempts went out before it.
    for (const CmcBytes& d : server.Vreceived())
        disconnectSent |= cmcLe16 (d, 6) == 0x101;
    EXPECT_TRUE (disconnectSent) << "the time-out closes with a Disconnect";
}

TEST (ConMonClient, ControlMessagesAndRequests)
{
    VSimulatedConMonServer server;
    CmcFixture f (server.Vport());
    ASSERT_TRUE (f.connect());

    uint8_t reset[12] {};
    conmon_sys_reset_init (reset, 1000000);
    conmon_sys_reset_set_mode (reset, 0);
    ASSERT_EQ (conmon_client_send_control_message (f.client, cmcOnComplete, nullptr, "StageA", 0xFFFF, CONMON_VENDOR_ID_VIVOZEZI,
                                                   reset, sizeof (reset), &cmcApplicationTimeout), AUD_SUCCESS);
    // The request leaves during the call, so the server can receive it without a runtime turn. The
    // completion further down does need pump, because the client has to read the answer.
    ASSERT_TRUE (server.VwaitForReceived (2));
    CmcBytes sent = server.Vreceived().at (1);
    // The enclosed message starts at 52 with a 24-byte head and a 12-byte body: 52 + 24 + 12 = 88.
    ASSERT_EQ (sent.size(), 88u);
    EXPECT_EQ (cmcLe16 (sent, 2), 88);
    EXPECT_EQ (cmcLe16 (sent, 6), 0x400);
    EXPECT_EQ (CmcBytes (sent.begin() + 10, sent.begin() + 12), (CmcBytes { 0x00, 0x00 }));
    EXPECT_EQ (CmcBytes (sent.begin() + 12, sent.begin() + 20), (CmcBytes { 0x01, 0x00, 0x00, 0x00, 0xC0, 0xC6, 0x2D, 0x00 }));
    EXPECT_EQ (std::string ((const char*) sent.data() + 20), "StageA");
    // From here on the numbers are big-endian, unlike those of the request around them. 0x0024 =
    // 36 is the 24-byte head plus the 12-byte body.
    EXPECT_EQ (CmcBytes (sent.begin() + 52, sent.begin() + 56), (CmcBytes { 0xFF, 0xFF, 0x00, 0x24 }));
    EXPECT_EQ (std::string ((const char*) sent.data() + 52 + 16, 8), "Vivozezi");
    // The bytes 00 0F 42 40 are the 1000000 given to conmon_sys_reset_init.
    EXPECT_EQ (CmcBytes (sent.begin() + 76, sent.end()),
               (CmcBytes { 0x07, 0x2A, 0x00, 0x90, 0x00, 0x0F, 0x42, 0x40, 0x00, 0x01, 0x00, 0x00 }));
    ASSERT_TRUE (f.pump ([&] { return f.heard.completions.size() == 2; }));
    EXPECT_EQ (f.heard.completions[1], AUD_SUCCESS);

    // One byte more than the largest body the client accepts, 1448, and used for the last of the
    // three sizes below.
    std::vector<uint8_t> body (1449, 0);
    EXPECT_EQ (conmon_client_send_control_message (f.client, nullptr, nullptr, "StageA", 0xFFFF, CONMON_VENDOR_ID_VIVOZEZI,
                                                   body.data(), 9, &cmcApplicationTimeout), AUD_SUCCESS);
    // A body of 7 bytes is too small and one of 1449 too large. Each has its own error, returned
    // by the call itself, and neither message reaches the server.
    EXPECT_EQ (conmon_client_send_control_message (f.client, nullptr, nullptr, "StageA", 0xFFFF, CONMON_VENDOR_ID_VIVOZEZI,
                                                   body.data(), 7, &cmcApplicationTimeout), AUD_ERR_MSGSIZE);
    EXPECT_NE (f.log.find ("message (body) size too small 7"), std::string::npos);
    EXPECT_EQ (conmon_client_send_control_message (f.client, nullptr, nullptr, "StageA", 0xFFFF, CONMON_VENDOR_ID_VIVOZEZI,
                                                   body.data(), 1449, &cmcApplicationTimeout), AUD_ERR_TRUNCATED);

    // This client was made from an unchanged channel mask and so has no metering channel to
    // register on.
    EXPECT_EQ (conmon_client_register_monitoring_messages (f.client, cmcOnComplete, nullptr, CONMON_CHANNEL_TYPE_METERING,
                                                           CONMON_RX_OWN, cmcOnMessage), AUD_ERR_NOTINITIALISED);
    EXPECT_NE (f.log.find ("conmon_client_register_monitoring_messages: not initialised"), std::string::npos);

    ASSERT_TRUE (server.VwaitForReceived (3)) << "connect, the reset and the 9-byte body";
    // With the earlier datagrams all in, before is 3, so the subscribe request is at index 3 and
    // the registration at 4. Counting too early would make the first lookup return the 9-byte
    // message.
    size_t before = server.Vreceived().size();
    conmon_client_request* handle = nullptr;
    ASSERT_EQ (conmon_client_subscribe_global (f.client, cmcOnComplete, &handle, CONMON_CHANNEL_TYPE_STATUS), AUD_SUCCESS);
    EXPECT_NE (handle, nullptr);
    // Already true without a runtime turn, so it reflects the request made and not the server's
    // answer.
    EXPECT_TRUE (conmon_client_is_global_subscription (f.client, CONMON_CHANNEL_TYPE_STATUS));
    ASSERT_TRUE (server.VwaitForReceived (before + 1));
    CmcBytes subscribe = server.Vreceived().at (before);
    EXPECT_EQ (subscribe.size(), 25u);
    EXPECT_EQ (cmcLe16 (subscribe, 6), 0x310);
    EXPECT_EQ (cmcLe16 (subscribe, 10), CONMON_CHANNEL_TYPE_STATUS);
    EXPECT_EQ (subscribe[14], 0) << "an empty name";

    ASSERT_EQ (conmon_client_register_monitoring_messages (f.client, cmcOnComplete, nullptr, CONMON_CHANNEL_TYPE_STATUS,
                                                           CONMON_RX_REMOTE, cmcOnMessage), AUD_SUCCESS);
    ASSERT_TRUE (server.VwaitForReceived (before + 2));
    CmcBytes registration = server.Vreceived().at (before + 1);
    // Bytes 4 and 5 are taken from the datagram itself, which leaves the sequence number out of
    // the comparison. The length is 0x10 = 16 and the opcode 0x0300.
    EXPECT_EQ (registration, (CmcBytes { 0x03, 0x15, 0x10, 0x00, registration[4], registration[5], 0x00, 0x03, 0x00, 0x00,
                                      0x02, 0x00, 0x01, 0x00, 0x00, 0x00 }));
}

TEST (ConMonClient, TheRequestTableLimitsOutstandingRequests)
{
    VSimulatedConMonServer server;
    CmcFixture f (server.Vport());
    ASSERT_TRUE (f.connect());
    server.VsetAnswer (VSimulatedConMonServer::Answer::silent);
    // The silent server leaves each request open, so the hundred allowed by the fixture fill the
    // table and the next one finds no room. The connect request no longer takes up a place, or the
    // last pass of this loop would fail.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (conmon_client_subscribe (f.client, cmcOnComplete, nullptr, CONMON_CHANNEL_TYPE_STATUS, "StageA"), AUD_SUCCESS) << i;
    EXPECT_EQ (conmon_client_subscribe (f.client, cmcOnComplete, nullptr, CONMON_CHANNEL_TYPE_STATUS, "StageA"), AUD_ERR_NOBUFS);
}

TEST (ConMonClient, SequenceNumbersSkipZero)
{
    VSimulatedConMonServer server;
    CmcFixture f (server.Vport());
    ASSERT_TRUE (f.connect());
    // The highest 16-bit value, so the number after it wraps. The second request must carry 1 and
    // not 0.
    f.client->local->next_sequence = 0xFFFF;
    server.VsetAnswer (VSimulatedConMonServer::Answer::silent);
    ASSERT_EQ (conmon_client_subscribe (f.client, cmcOnComplete, nullptr, CONMON_CHANNEL_TYPE_STATUS, "A"), AUD_SUCCESS);
    ASSERT_EQ (conmon_client_subscribe (f.client, cmcOnComplete, nullptr, CONMON_CHANNEL_TYPE_STATUS, "B"), AUD_SUCCESS);
    ASSERT_TRUE (server.VwaitForReceived (3));
    EXPECT_EQ (cmcLe16 (server.Vreceived().at (1), 4), 0xFFFF);
    EXPECT_EQ (cmcLe16 (server.Vreceived().at (2), 4), 1);
}

TEST (ConMonClient, AResponseWithAnotherOpcodeCompletesWithInvalidData)
{
    VSimulatedConMonServer server;
    CmcFixture f (server.Vport());
    ASSERT_TRUE (f.connect());
    server.VsetAnswer (VSimulatedConMonServer::Answer::wrongOpcode);
    ASSERT_EQ (conmon_client_subscribe (f.client, cmcOnComplete, nullptr, CONMON_CHANNEL_TYPE_STATUS, "StageA"), AUD_SUCCESS);
    ASSERT_TRUE (f.pump ([&] { return f.heard.completions.size() == 2; }));
    EXPECT_EQ (f.heard.completions[1], AUD_ERR_INVALIDDATA);
    // The connect used sequence number 1, so this request has 2. The answer is matched by that
    // number and its opcode compared with the request's, so a wrong opcode ends the request with
    // an error and does not leave it open.
    EXPECT_NE (f.log.find ("process_local_message: Response seqnum=0x0002 has opcode 0x0300, expected 0x0310"), std::string::npos);

    server.VsetAnswer (VSimulatedConMonServer::Answer::errorStatus);
    ASSERT_EQ (conmon_client_subscribe (f.client, cmcOnComplete, nullptr, CONMON_CHANNEL_TYPE_STATUS, "StageA"), AUD_SUCCESS);
    ASSERT_TRUE (f.pump ([&] { return f.heard.completions.size() == 3; }));
    EXPECT_EQ (f.heard.completions[2], AUD_ERR_INVALIDDATA);

    // The library keeps no deadline of its own: a late answer still completes its request.
    server.VsetAnswer (VSimulatedConMonServer::Answer::normal);
    server.VsetDelayMs (300);
    ASSERT_EQ (conmon_client_subscribe (f.client, cmcOnComplete, nullptr, CONMON_CHANNEL_TYPE_STATUS, "StageA"), AUD_SUCCESS);
    ASSERT_TRUE (f.pump ([&] { return f.heard.completions.size() == 4; }));
    EXPECT_EQ (f.heard.completions[3], AUD_SUCCESS);
}

TEST (ConMonClient, InvalidLocalMessagesAreDropped)
{
    VSimulatedConMonServer server;
    CmcFixture f (server.Vport());
    ASSERT_TRUE (f.connect());
    conmon_client_set_dante_device_name_changed_callback (f.client, [] (conmon_client* c) { cmcHeardOf (c).nameChanges++; });

    struct Case
    {
        const char* what;
        CmcBytes message;
        const char* line;
    };
    CmcBytes lengthMismatch = server.VencodeHeader (0x501, 0, 2, 42);
    // The low byte of the length field: the header now claims 60 bytes while the buffer holds 42.
    lengthMismatch[2] = 60;
    CmcBytes connectEvent = server.VencodeHeader (0x100, 0, 2, 324);
    // A name event is a 10-byte header and a 32-byte name, 42 bytes in all, so 41 is one short.
    CmcBytes shortName = server.VencodeHeader (0x501, 0, 2, 41);
    CmcBytes badVersion = server.VencodeHeader (0x501, 0, 2, 42);
    // The high byte of the version, which moves it just past the accepted range.
    badVersion[1] = 0x20;
    CmcBytes unknown = server.VencodeHeader (0x777, 0, 2, 10);
    const Case cases[] = {
        { "length field unlike the datagram", lengthMismatch, "Error validating: Invalid size!" },
        { "connect as an event", connectEvent, "Error validating: Invalid status!" },
        { "name event too short", shortName, "Error validating: Invalid size!" },
        { "version outside 0x1000..0x1FFF", badVersion, "Error validating: Invalid version!" },
        { "unknown opcode", unknown, "Error validating: Not Supported!" },
    };
    for (const Case& c : cases)
    {
        // Cleared for each case, so the expected line cannot stem from an earlier one.
        f.log.clear();
        EXPECT_EQ (process_local_message (f.client, c.message.data(), c.message.size()), AUD_ERR_INVALIDDATA) << c.what;
        EXPECT_NE (f.log.find (std::string ("process_local_message: ") + c.line), std::string::npos) << c.what << "\n" << f.log;
    }
    // Several of the rejected messages were name events. None of them may have called the callback
    // or altered the stored name.
    EXPECT_EQ (f.heard.nameChanges, 0);
    EXPECT_STREQ (conmon_client_get_server_device_name (f.client), "Pelora-PC");
}

TEST (ConMonClient, EventsReachTheirCallbacksOnlyWhenSomethingChanged)
{
    VSimulatedConMonServer server;
    CmcFixture f (server.Vport());
    ASSERT_TRUE (f.connect());
    conmon_client_set_dante_device_name_changed_callback (f.client, [] (conmon_client* c) { cmcHeardOf (c).nameChanges++; });
    conmon_client_set_networks_changed_callback (f.client, [] (conmon_client* c) { cmcHeardOf (c).networkChanges++; });
    conmon_client_set_subscriptions_changed_callback (f.client, [] (conmon_client* c, unsigned n, const conmon_subscription* const* records) {
        // The records come as n pointers, and their names are copied during the call.
        for (unsigned i = 0; i < n; ++i)
            cmcHeardOf (c).changedSubscriptions.push_back (conmon_subscription_get_device_name (records[i]));
    });

    // The first name is the one already known from the connect response; only the second is a
    // change.
    server.VsendNameChanged ("Pelora-PC");
    server.VsendNameChanged ("Studio-PC");
    ASSERT_TRUE (f.pump ([&] { return f.heard.nameChanges == 1; }));
    // The wait above ends with the first callback. Only further turns can reveal a second one.
    f.settle (50);
    EXPECT_EQ (f.heard.nameChanges, 1) << "the repeated name calls nothing";
    EXPECT_STREQ (conmon_client_get_server_device_name (f.client), "Studio-PC");

    server.VsendNetworksChanged();   // the same networks as the connect response
    // This network must differ from the one announced at connect, because an unchanged list calls
    // nothing.
    VSimulatedConMonServer::Network second;
    second.interfaceIndex = 1;
    second.address = 0x0200007F;
    server.VsetNetworks ({ second });
    server.VsendNetworksChanged();
    ASSERT_TRUE (f.pump ([&] { return f.heard.networkChanges == 1; }));
    f.settle (50);
    EXPECT_EQ (f.heard.networkChanges, 1);

    VSimulatedConMonServer::Subscription record;
    record.name = "StageA";
    record.deviceId[0] = 0x42;
    // A new record, the same record again, then the same name with status 3. The first and the
    // third are changes, so the name is heard twice.
    server.VsendSubscriptionsChanged ({ record });
    server.VsendSubscriptionsChanged ({ record });
    record.status = 3;
    server.VsendSubscriptionsChanged ({ record });
    ASSERT_TRUE (f.pump ([&] { return f.heard.changedSubscriptions.size() == 2; }));
    f.settle (50);
    EXPECT_EQ (f.heard.changedSubscriptions, (std::vector<std::string> { "StageA", "StageA" }));
    EXPECT_EQ (conmon_subscription_get_status (&conmon_client_get_remote_subscriptions (f.client)[0]), 3);
}

TEST (ConMonClient, ANamedChannelMessageReachesItsHandlerWithTheSenderName)
{
    VSimulatedConMonServer server;
    CmcFixture f (server.Vport());
    ASSERT_TRUE (f.connect());
    ASSERT_EQ (conmon_client_register_monitoring_messages (f.client, cmcOnComplete, nullptr, CONMON_CHANNEL_TYPE_STATUS,
                                                           CONMON_RX_REMOTE, cmcOnMessage), AUD_SUCCESS);
    // The connect and the registration have both completed before the server sends channel
    // messages.
    ASSERT_TRUE (f.pump ([&] { return f.heard.completions.size() == 2; }));

    const uint8_t stageId[8] = { 0x00, 0x1D, 0xC1, 0x00, 0x00, 0x00, 0x0A, 0x0A };
    CmcBytes body = VSimulatedConMonServer::VsrateStatusBody (48000, { 44100, 48000, 96000 });
    server.VsendNamedChannelMessage (CONMON_CHANNEL_TYPE_STATUS, CONMON_RX_REMOTE, "StageA", stageId, 3, body);
    // Only the channel type differs from the message before. It is sent second, so the wait below
    // can end before it is read, and settle gives it time to arrive.
    server.VsendNamedChannelMessage (CONMON_CHANNEL_TYPE_BROADCAST, CONMON_RX_REMOTE, "StageA", stageId, 3, body);
    ASSERT_TRUE (f.pump ([&] { return ! f.heard.messages.empty(); }));
    f.settle (50);
    ASSERT_EQ (f.heard.messages.size(), 1u) << "no handler is registered for broadcast messages";
    const CmcHeard::Message& message = f.heard.messages[0];
    EXPECT_EQ (message.type, CONMON_CHANNEL_TYPE_STATUS);
    EXPECT_EQ (message.index, CONMON_RX_REMOTE);
    EXPECT_EQ (message.nameDuringCall, "StageA");
    EXPECT_EQ (conmon_srate_status_get_num_available (message.body.data(), message.body.size()), 3);
    EXPECT_EQ (conmon_srate_status_get_current (message.body.data(), message.body.size()), 48000u);

    // The same id the handler saw: eight device bytes and process 3.
    conmon_source_id id {};
    std::memcpy (id.device_id, stageId, 8);
    id.process_id = 3;
    EXPECT_EQ (conmon_client_get_device_name_for_id (f.client, &id), nullptr) << "only while the handler runs";

    // A message whose type or index lies outside the handler table is dropped.
    CmcBytes bad = server.VencodeNamedChannelMessage (CONMON_CHANNEL_TYPE_STATUS, 7, "StageA", stageId, 3, body);
    EXPECT_EQ (process_local_message (f.client, bad.data(), bad.size()), AUD_SUCCESS);
    EXPECT_EQ (f.heard.messages.size(), 1u);
}

TEST (ConMonClient, DeletingAConnectedClientSendsDisconnect)
{
    VSimulatedConMonServer server;
    {
        // The inner scope deletes the client while the server, declared outside it, is still there
        // to receive the last datagram.
        CmcFixture f (server.Vport());
        ASSERT_TRUE (f.connect());
    }
    ASSERT_TRUE (server.VwaitForReceived (2));
    EXPECT_EQ (cmcLe16 (server.Vreceived().at (1), 6), 0x101);
}

TEST (ConMonClient, ADomainAboutToChangeClearsTheRemoteState)
{
    VSimulatedConMonServer server;
    CmcFixture f (server.Vport());
    // These values hold before any connection: no managed domain, and a domain id filled with
    // 0xFF.
    EXPECT_EQ (conmon_client_get_domain_mode (f.client), CONMON_DOMAIN_ADHOC);
    EXPECT_EQ (conmon_client_get_max_body (f.client), 1448u);
    const uint8_t* id = conmon_client_get_domain_id (f.client);
    EXPECT_EQ (std::count (id, id + CONMON_DOMAIN_ID_SIZE, 0xFF), (long) CONMON_DOMAIN_ID_SIZE);
    ASSERT_TRUE (f.connect());
    conmon_client_set_event_callback (f.client, [] (conmon_client* c, uint32_t flags) { cmcHeardOf (c).events.push_back (flags); });
    ASSERT_EQ (conmon_client_register_monitoring_messages (f.client, nullptr, nullptr, CONMON_CHANNEL_TYPE_STATUS,
                                                           CONMON_RX_REMOTE, cmcOnMessage), AUD_SUCCESS);
    ASSERT_EQ (conmon_client_subscribe_global (f.client, nullptr, nullptr, CONMON_CHANNEL_TYPE_STATUS), AUD_SUCCESS);
    // Connect, registration and subscription must all be in before the change, so that the
    // clearing request is the fourth datagram.
    ASSERT_TRUE (server.VwaitForReceived (3));

    dapi_change change {};
    change.kind = DAPI_CHANGE_DOMAIN_ABOUT_TO_CHANGE;
    // Calls the callback in the client's domain object directly, which stands in for a real domain
    // change.
    f.client->domain->callback (f.client->domain, &change);
    ASSERT_TRUE (server.VwaitForReceived (4));
    CmcBytes clear = server.Vreceived().at (3);
    // The request is a header alone, with no body.
    EXPECT_EQ (clear.size(), 10u);
    EXPECT_EQ (cmcLe16 (clear, 6), 0x330);
    // The handler and the global subscription are gone without a runtime turn. Whoever wants
    // messages after a domain change has to register and subscribe again.
    EXPECT_EQ (f.client->handlers[CONMON_CHANNEL_TYPE_STATUS][CONMON_RX_REMOTE], nullptr);
    EXPECT_FALSE (conmon_client_is_global_subscription (f.client, CONMON_CHANNEL_TYPE_STATUS));
    ASSERT_FALSE (f.heard.events.empty());
    // The flags are a bit mask, so the test asks for this bit and leaves room for others.
    EXPECT_EQ (f.heard.events[0] & CONMON_EVENT_DOMAIN_CHANGING, CONMON_EVENT_DOMAIN_CHANGING);
}

TEST (ConMonClient, ControlChannelMessagesFollowTheirDeliveryBits)
{
    VSimulatedConMonServer server;
    CmcFixture f (server.Vport());
    ASSERT_TRUE (f.connect());
    ASSERT_EQ (conmon_client_register_monitoring_messages (f.client, nullptr, nullptr, CONMON_CHANNEL_TYPE_CONTROL,
                                                           CONMON_RX_OWN, cmcOnMessage), AUD_SUCCESS);
    auto channelMessage = [&] (uint8_t delivery) {
        // A 10-byte header and 6 bytes of channel fields come first, so the message head starts at
        // 16 and its 4-byte body at 16 + 24 = 40.
        CmcBytes m = server.VencodeHeader (0x510, 0, 2, 40 + 4);
        m[10] = CONMON_CHANNEL_TYPE_CONTROL;
        m[12] = CONMON_RX_OWN;
        m[15] = delivery;
        m[18] = 0;
        // With the byte before it, this is the big-endian length inside the message head: 24 + 4 =
        // 28.
        m[19] = 28;
        m[40] = 0xAB;
        return m;
    };
    // The value 3 comes first and is the one not delivered, although the call returns success for
    // it too. The other three messages have identical heads and all arrive, so this path does not
    // filter repeats as a channel's socket does.
    for (uint8_t delivery : { 3, 2, 1, 0 })
    {
        CmcBytes m = channelMessage (delivery);
        EXPECT_EQ (process_local_message (f.client, m.data(), m.size()), AUD_SUCCESS);
    }
    ASSERT_EQ (f.heard.messages.size(), 3u) << "bits 3 deliver only inside a managed domain";
    EXPECT_EQ (f.heard.messages[0].body, (CmcBytes { 0xAB, 0, 0, 0 }));

    // nameChanges serves as the counter here, since no other callback in this test raises it.
    conmon_client_set_dns_domain_name_changed_callback (f.client, [] (conmon_client* c) { cmcHeardOf (c).nameChanges++; });
    // A 10-byte header and a 256-byte name field. The stored name gives up one byte of that for
    // its terminator, which leaves 255 characters.
    CmcBytes dns = server.VencodeHeader (0x502, 0, 2, 266);
    std::memset (dns.data() + 10, 'd', 256);   // no terminator inside the field
    EXPECT_EQ (process_local_message (f.client, dns.data(), dns.size()), AUD_SUCCESS);
    EXPECT_EQ (f.heard.nameChanges, 1);
    EXPECT_EQ (std::strlen (conmon_client_get_dns_domain_name (f.client)), 255u) << "copied within its field and terminated";
}
