/*
 * Runs the client against a simulated manager and checks registration, configuration, keepalives,
 * loss of the manager and damaged datagrams. CmmFixture owns the library environment and the
 * client, and collects events and log text through callbacks. Messages are handled while pump or
 * settle turns the runtime, so a test triggers something, pumps until a condition holds and then
 * looks at the events, the log or the datagrams the manager received. Tests about intervals
 * install CmmClock before the fixture and move the time by hand.
 */
#include "dante/library/aud/aud_log.h"
#include "dante/library/aud/aud_runtime.h"
#include "dante/VDanteRuntimeTurn.h"
#include "dante/library/cmm/cmm_client.h"
#include "dante/library/dapi/dapi_env.h"
#include "peers/VSimulatedConMonManager.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
    using Manager = VSimulatedConMonManager;
    using CmmBytes = std::vector<uint8_t>;

    // Reads a big-endian word. The checked access throws on a message that is too short, which
    // fails the test instead of reading past its end.
    uint16_t cmmBe16 (const CmmBytes& bytes, size_t at) { return (uint16_t) ((bytes.at (at) << 8) | bytes.at (at + 1)); }

    // Replaces the library's clock for its lifetime. Time stands still until a test moves `now`,
    // so long intervals pass at once, while pump measures its own limit on the steady clock.
    struct CmmClock
    {
        aud_time now { 200000, 0 };
        static aud_error read (aud_time* out, void* context) { *out = static_cast<CmmClock*> (context)->now; return AUD_SUCCESS; }
        CmmClock()  { aud_time_set_source (read, this); }
        ~CmmClock() { aud_time_set_source (nullptr, nullptr); }
    };

    /** A library environment and a client of the simulated manager (or of the port
        given), driven as the processing thread drives it. */
    struct CmmFixture
    {
        dapi_env* env = nullptr;
        cmm_client* client = nullptr;
        // Copies of the events in order of arrival. Tests clear the list before a step, so that
        // older events do not satisfy the next wait.
        std::vector<cmm_client_event> events;
        std::string log;

        explicit CmmFixture (uint16_t port)
        {
            EXPECT_EQ (dapi_env_new (&env), AUD_SUCCESS);
            aud_env* audEnv = dapi_env_get_aud_env (env);
            aud_log_t* logger = aud_env_get_logger (audEnv);
            // Many checks look for log lines, so the callback sink is opened up to the verbose
            // level.
            aud_log_set_level (logger, AUD_LOG_SINK_CALLBACK, AUD_LOG_VERBOSE);
            // A lambda without captures converts to the plain function pointer the logger takes;
            // the fixture comes back through the callback context.
            aud_log_set_callback (logger, [] (aud_log_t* l, const char*, unsigned, const char* text, size_t length) {
                static_cast<CmmFixture*> (l->callback_context)->log.append (text, length);
            }, this);
            client = cmm_client_new (audEnv);
            EXPECT_NE (client, nullptr);
            EXPECT_EQ (cmm_client_set_server_port (client, port), AUD_SUCCESS);
            EXPECT_EQ (cmm_client_init (client, "Conmon Manager Client"), AUD_SUCCESS);
            // Set before the callback, so no event can reach the lambda without a fixture behind
            // it.
            cmm_client_set_context (client, this);
            cmm_client_set_event_callback (client, [] (cmm_client* c, const cmm_client_event* event) {
                static_cast<CmmFixture*> (cmm_client_get_context (c))->events.push_back (*event);
            });
        }

        ~CmmFixture()
        {
            // The client was created on this environment, so it has to go first.
            cmm_client_delete (client);
            EXPECT_EQ (dapi_env_delete (env), AUD_SUCCESS);
        }

        /** Runs the client's runtime until `done` holds; the bound only ends a wait for
            an event that never comes (a loaded machine delivers late). */
        bool pump (const std::function<bool()>& done, int milliseconds = 20000)
        {
            aud_runtime* runtime = dapi_env_get_runtime (env);
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
            // The condition is tested before the deadline, so one that already holds returns true
            // without a turn of the runtime.
            while (! done())
            {
                if (std::chrono::steady_clock::now() > until)
                    return false;
                VrunDanteRuntimeTurn (runtime, 20);
            }
            return true;
        }

        // The condition never holds, so the runtime turns for the full time. Used to show that
        // something does not happen, which is why the false result is dropped.
        void settle (int milliseconds = 100) { pump ([] { return false; }, milliseconds); }
        int state() const { return cmm_client_get_connection_state (client); }
        bool logged (const std::string& text) const { return log.find (text) != std::string::npos; }
        // Joins the flags of the collected events, since one step may spread them over several
        // events.
        uint32_t allFlags() const
        {
            uint32_t flags = 0;
            for (const cmm_client_event& e : events)
                flags |= e.flags;
            return flags;
        }

        // Waits for state 2, which a registered client reports. The tests see 1 while the answer
        // is outstanding and 0 after a disconnect.
        bool registerAndWait()
        {
            return cmm_client_register (client) == AUD_SUCCESS && pump ([this] { return state() == 2; });
        }
    };

    // The last byte of the hardware address is the index plus one: eth2 has 02:00:00:00:00:03.
    std::vector<Manager::Interface> cmmOffered (int count)
    {
        std::vector<Manager::Interface> list;
        for (int i = 0; i < count; ++i)
            list.push_back (Manager::Vinterface ("eth" + std::to_string (i), (uint8_t) (i + 1)));
        return list;
    }
}

TEST (CmmClient, RegistersAndKeepsCapabilitiesOptionsAndState)
{
    Manager manager;
    CmmFixture f (manager.Vport());
    EXPECT_EQ (nullptr, cmm_client_get_capabilities (f.client));
    ASSERT_TRUE (f.registerAndWait());

    const CmmBytes request = manager.Vreceived().at (0);
    aud_sockaddr local {};
    ASSERT_EQ (AUD_SUCCESS, aud_socket_get_name (f.client->socket, &local));
    // The header takes 20 bytes of big-endian words, among them the total size at 2, the sequence
    // number at 4, the opcode at 6 and the client's own port at 10.
    EXPECT_EQ (0x1001, cmmBe16 (request, 0));
    EXPECT_EQ (request.size(), cmmBe16 (request, 2));
    EXPECT_EQ (1, cmmBe16 (request, 6));
    EXPECT_EQ (0, cmmBe16 (request, 8));
    EXPECT_EQ (aud_sockaddr_get_port (&local), cmmBe16 (request, 10));
    EXPECT_EQ (CmmBytes (8, 0), CmmBytes (request.begin() + 12, request.begin() + 20));
    EXPECT_EQ (3, cmmBe16 (request, 20));
    // Offsets inside the body count from byte 20, where the body begins, hence the 20 added to the
    // value read at 22.
    EXPECT_STREQ ("Conmon Manager Client", (const char*) request.data() + 20 + cmmBe16 (request, 22));
    const uint16_t pidOffset = cmmBe16 (request, 24);
    EXPECT_EQ (0, pidOffset % 4);
    // The process id is 32 bits wide and is put together from two words, the high one first.
    EXPECT_EQ ((uint32_t) ::getpid(), ((uint32_t) cmmBe16 (request, 20 + pidOffset) << 16) | cmmBe16 (request, 22 + pidOffset));
    EXPECT_EQ (0, cmmBe16 (request, 26));

    // registerAndWait looks at the state alone, so the event that carries the result is awaited
    // separately.
    ASSERT_TRUE (f.pump ([&] { return f.allFlags() & CMM_CLIENT_EVENT_REQUEST_DONE; }));
    EXPECT_EQ (AUD_SUCCESS, f.events.back().result);
    const cmm_capabilities* capabilities = cmm_client_get_capabilities (f.client);
    ASSERT_NE (nullptr, capabilities);
    EXPECT_EQ (2u, cmm_capabilities_get_max_interfaces (capabilities));
    EXPECT_EQ (3, capabilities->value3);

    ASSERT_TRUE (manager.VsendOptions (cmmOffered (20)));
    ASSERT_TRUE (f.pump ([&] { return cmm_client_get_interface_options (f.client) != nullptr; }));
    // Twenty interfaces are offered and sixteen are kept, so the last index is 15, with 15 + 1 =
    // 0x10 as its final address byte.
    EXPECT_EQ (16, cmm_interfaces_get_count (cmm_client_get_interface_options (f.client)));
    EXPECT_TRUE (f.logged ("  Interface 15: eth15 (02:00:00:00:00:10)"));

    Manager::State state;
    state.current = cmmOffered (1);
    // The entry carries this process's own id, and the event expected below has the process flag
    // beside the state flag.
    state.processes = { { "us", (uint32_t) ::getpid(), true } };
    manager.VsetState (state);
    f.events.clear();
    ASSERT_TRUE (manager.VsendState());
    ASSERT_TRUE (f.pump ([&] { return ! f.events.empty(); }));
    EXPECT_EQ (CMM_CLIENT_EVENT_STATE | CMM_CLIENT_EVENT_PROCESS_FLAG, f.events.back().flags);
    ASSERT_NE (nullptr, cmm_state_get_interfaces (f.client));
    EXPECT_EQ (1, cmm_interfaces_get_count (cmm_state_get_interfaces (f.client)));
    EXPECT_TRUE (f.logged ("  Processes:\n    0: us "));

    // The same state again raises nothing.
    f.events.clear();
    ASSERT_TRUE (manager.VsendState());
    // Gives the repeated state time to arrive; without it the empty list would prove nothing.
    f.settle();
    EXPECT_TRUE (f.events.empty());
}

TEST (CmmClient, OneRequestAtATimeAndAdmissionByState)
{
    Manager manager;
    // With no answer coming, the first request stays outstanding for the rest of the checks on
    // this client.
    manager.VsetSilent (true);
    CmmFixture f (manager.Vport());
    ASSERT_EQ (AUD_SUCCESS, cmm_client_register (f.client));
    EXPECT_EQ (AUD_ERR_INVALIDSTATE, cmm_client_register (f.client));
    cmm_system_config config {};
    EXPECT_EQ (AUD_ERR_INVALIDSTATE, cmm_client_set_system_config (f.client, &config));
    // The null pointer is reported even though the state is wrong as well, so the argument is
    // checked first.
    EXPECT_EQ (AUD_ERR_INVALIDPARAMETER, cmm_client_set_system_config (f.client, nullptr));
    dgcp2_request* second = nullptr;
    // The outstanding registration holds the channel's request slot, so no second request can be
    // acquired.
    EXPECT_EQ (AUD_ERR_NOBUFS, dgcp2_client_acquire_request (cmm_client_get_channel (f.client), CMM_PROTOCOL, 0x110, &second));
    ASSERT_TRUE (f.pump ([&] { return ! manager.Vreceived().empty(); }));
    f.settle();
    // One datagram after settling shows that the refused calls sent nothing.
    EXPECT_EQ (1u, manager.Vreceived().size());
    EXPECT_EQ (1, f.state());

    // A disconnect on a disconnected client and a connect on a connected one are refused
    // and give their slot back.
    Manager other;
    CmmFixture g (other.Vport());
    dgcp2_client* channel = cmm_client_get_channel (g.client);
    dgcp2_request* request = nullptr;
    ASSERT_EQ (AUD_SUCCESS, dgcp2_client_acquire_request (channel, CMM_PROTOCOL, DGCP2_OPCODE_DISCONNECT, &request));
    // Acquiring does not look at the connection state; the refusal comes when the request is sent.
    EXPECT_EQ (AUD_ERR_INVALIDSTATE, dgcp2_client_send_request (request));
    ASSERT_TRUE (g.registerAndWait());
    ASSERT_EQ (AUD_SUCCESS, dgcp2_client_acquire_request (channel, CMM_PROTOCOL, DGCP2_OPCODE_CONNECT, &request));
    EXPECT_EQ (AUD_ERR_INVALIDSTATE, dgcp2_client_send_request (request));
    // Had the refused send kept its slot, this would give AUD_ERR_NOBUFS. A request that is not
    // sent has to be released by the caller.
    ASSERT_EQ (AUD_SUCCESS, dgcp2_client_acquire_request (channel, CMM_PROTOCOL, 0x110, &request));
    EXPECT_EQ (AUD_SUCCESS, dgcp2_client_release_request (request));
    g.settle();
    EXPECT_EQ (1u, other.Vreceived().size());
}

TEST (CmmClient, SetConfigFromTheOptions)
{
    Manager manager;
    CmmFixture f (manager.Vport());
    ASSERT_TRUE (f.registerAndWait());
    ASSERT_TRUE (manager.VsendOptions (cmmOffered (3)));
    ASSERT_TRUE (f.pump ([&] { return cmm_client_get_interface_options (f.client) != nullptr; }));
    const cmm_options* options = cmm_client_get_interface_options (f.client);

    // The buffer is lent by the client, so the test does not free it.
    cmm_system_config* config = cmm_client_get_config_buffer (f.client);
    cmm_config_clear_interfaces (config);
    const uint8_t unknown[6] = { 0x02, 0, 0, 0, 0, 0x77 };
    // An address that is not among the offered options is refused, and the count stays at 0.
    EXPECT_EQ (AUD_ERR_INVALIDDATA, cmm_config_add_interface (config, options, unknown));
    EXPECT_EQ (0, cmm_interfaces_get_count (&config->interfaces));
    ASSERT_EQ (AUD_SUCCESS, cmm_config_add_interface (config, options, options->interfaces[2].mac));
    // An empty interface takes up a place as well. With eth2 in the first, both places are now
    // used and the two adds below fail.
    ASSERT_EQ (AUD_SUCCESS, cmm_config_add_empty_interface (config));
    EXPECT_EQ (AUD_ERR_INVALIDPARAMETER, cmm_config_add_interface (config, options, options->interfaces[0].mac));
    EXPECT_EQ (AUD_ERR_INVALIDPARAMETER, cmm_config_add_empty_interface (config));
    const uint16_t name[] = { 'e', 't', 'h', '2', 0 };
    // The result points into the options themselves, so it is compared by address.
    EXPECT_EQ (&options->interfaces[2], cmm_interfaces_find_by_name (options, name));
    EXPECT_EQ (nullptr, cmm_interfaces_get_interface (options, 3));
    // Marks the interface part as present; the same value is found in the sent message at byte 22.
    config->flags = CMM_CONFIG_HAS_INTERFACES;

    Manager::State state;
    // The manager will report eth2 alone, which matches the interface that the config asks for.
    state.current = { cmmOffered (3)[2] };
    manager.VsetState (state);
    // The registration may have left a REQUEST_DONE event here, which would end the wait below at
    // once.
    f.events.clear();
    ASSERT_EQ (AUD_SUCCESS, cmm_client_set_system_config (f.client, config));
    ASSERT_TRUE (f.pump ([&] { return f.allFlags() & CMM_CLIENT_EVENT_REQUEST_DONE; }));
    EXPECT_EQ (AUD_SUCCESS, f.events.back().result);
    EXPECT_TRUE (f.allFlags() & CMM_CLIENT_EVENT_STATE);
    ASSERT_NE (nullptr, cmm_client_get_state (f.client));
    EXPECT_EQ (3, cmm_client_get_state (f.client)->current.interfaces[0].mac[5]);
    EXPECT_TRUE (f.logged ("Config:\n    Interface 0: eth2 (02:00:00:00:00:03)\n    Interface 1:  (00:00:00:00:00:00)"));

    const CmmBytes sent = manager.Vreceived().back();
    EXPECT_EQ (0x110, cmmBe16 (sent, 6));
    EXPECT_EQ (CMM_CONFIG_HAS_INTERFACES, cmmBe16 (sent, 22));

    // A failure status from the manager still completes the request; it shows up in the event's
    // result as AUD_ERR_SYSTEM.
    manager.VsetConfigStatus (0x103);
    f.events.clear();
    ASSERT_EQ (AUD_SUCCESS, cmm_client_set_system_config (f.client, config));
    ASSERT_TRUE (f.pump ([&] { return f.allFlags() & CMM_CLIENT_EVENT_REQUEST_DONE; }));
    EXPECT_EQ (AUD_ERR_SYSTEM, f.events.back().result);
    EXPECT_TRUE (f.logged ("SET_CONFIG response status=System error"));
}

TEST (CmmClient, AClosedManagerPortDisconnects)
{
    // A port that was bound and closed again: nothing listens there.
    uint16_t port = 0;
    {
        Manager gone;
        port = gone.Vport();
    }
    CmmFixture f (port);
    // Succeeds although nobody listens, because the refusal is noticed later, when the runtime
    // receives.
    ASSERT_EQ (AUD_SUCCESS, cmm_client_register (f.client));
    EXPECT_EQ (1, f.state());
    ASSERT_TRUE (f.pump ([&] { return f.state() == 0; }));
    EXPECT_EQ (DGCP2_STATE_DISCONNECTED, dgcp2_client_get_state (cmm_client_get_channel (f.client)));
    EXPECT_EQ (AUD_ERR_CONNREFUSED, f.events.back().result);
    EXPECT_TRUE (f.events.back().flags & CMM_CLIENT_EVENT_CONNECTION);
    EXPECT_TRUE (f.logged ("error recving (CONNRESET): disconnecting"));
    // The dropped request frees the way for the next one.
    EXPECT_EQ (nullptr, f.client->pending);
}

TEST (CmmClient, ASilentManagerIsDeclaredGoneAfterTheReceiveInterval)
{
    // Declared before the fixture, so the client takes its first times from this clock, and the
    // clock is removed after the client is gone.
    CmmClock clock;
    Manager manager;
    CmmFixture f (manager.Vport());
    ASSERT_TRUE (f.registerAndWait());
    ASSERT_TRUE (manager.VsendOptions (cmmOffered (2)));
    ASSERT_TRUE (manager.VsendState());
    // Both have to be present now, or finding them null after the disconnect would show nothing.
    ASSERT_TRUE (f.pump ([&] { return cmm_client_get_state (f.client) != nullptr && cmm_client_get_interface_options (f.client); }));
    manager.VsetSilent (true);

    // A "not connected" message is no sign of life; a response is.
    clock.now.seconds += 20;
    // Drops the keepalive lines logged so far, which would spoil the negative check below.
    f.log.clear();
    ASSERT_TRUE (manager.VsendRaw (Manager::Vmessage (0x4242, 0, 0x81, 0, {})));
    ASSERT_TRUE (f.pump ([&] { return f.logged ("seqnum 0x4242: ignoring message"); }));
    EXPECT_FALSE (f.logged ("updating keepalives"));

    // 20 s and 11 s make 31 s without a sign of life. That is 1 s past the 30 s receive interval:
    // enough to expire, but not so late that the expiry is distrusted.
    clock.now.seconds += 11;
    ASSERT_TRUE (f.pump ([&] { return f.state() == 0; }));
    EXPECT_TRUE (f.logged ("server has disappeared, disconnecting!"));
    EXPECT_EQ (AUD_ERR_TIMEDOUT, f.events.back().result);
    // State and options go with the connection, while the capabilities outlast it.
    EXPECT_EQ (nullptr, cmm_client_get_state (f.client));
    EXPECT_EQ (nullptr, cmm_client_get_interface_options (f.client));
    EXPECT_NE (nullptr, cmm_client_get_capabilities (f.client));
}

TEST (CmmClient, AReceiveTimerFiringLateDoesNotDisconnect)
{
    CmmClock clock;
    Manager manager;
    CmmFixture f (manager.Vport());
    ASSERT_TRUE (f.registerAndWait());
    manager.VsetSilent (true);
    // One jump of 37 s makes both timers late: the transmit timer, due after 10 s, by 27 s, and
    // the receive timer, due after 30 s, by 7 s. Such a delay points to a stalled client and not
    // to a lost manager, so neither acts.
    clock.now.seconds += 37;
    ASSERT_TRUE (f.pump ([&] { return f.logged ("excessively delayed and therefore unreliable. Not disconnecting."); }));
    EXPECT_EQ (2, f.state());
    EXPECT_TRUE (f.logged ("keepalive transmit interval expiry was excessively delayed:27.000000 > 10.000000. NOT firing."));

    // A response refreshes the receive timer: 31 s after it, the manager is gone.
    f.log.clear();
    manager.VsendRaw (Manager::Vmessage (0x5151, 0, 1, 0, {}));
    ASSERT_TRUE (f.pump ([&] { return f.logged ("updating keepalives"); }));
    // Exactly 30 s after the response is still within the interval; the one second added below
    // ends it.
    clock.now.seconds += 30;
    f.settle();
    EXPECT_EQ (2, f.state());
    clock.now.seconds += 1;
    ASSERT_TRUE (f.pump ([&] { return f.state() == 0; }));
}

TEST (CmmClient, KeepalivesAndSequenceNumbersWrap)
{
    CmmClock clock;
    Manager manager;
    CmmFixture f (manager.Vport());
    // Set before registering: the request then takes 0xFFFF, and the keepalive after it wraps to
    // 0.
    cmm_client_get_channel (f.client)->seqnum = 0xFFFE;
    ASSERT_TRUE (f.registerAndWait());
    EXPECT_EQ (0xFFFF, cmmBe16 (manager.Vreceived().at (0), 4));

    // The transmit interval is 10 s, so a keepalive is now due.
    clock.now.seconds += 10;
    ASSERT_TRUE (f.pump ([&] { return manager.Vreceived().size() >= 2; }));
    const CmmBytes keepalive = manager.Vreceived().at (1);
    EXPECT_EQ (0, cmmBe16 (keepalive, 4));
    EXPECT_EQ (0, cmmBe16 (keepalive, 6));
    // A keepalive is the bare 20-byte header with opcode 0 and no body.
    EXPECT_EQ (20u, keepalive.size());
    ASSERT_TRUE (f.pump ([&] { return f.logged ("Got a keepalive response"); }));
}

TEST (CmmClient, MalformedDatagramsAreDropped)
{
    Manager manager;
    CmmFixture f (manager.Vport());
    ASSERT_TRUE (f.registerAndWait());
    manager.VsendRaw (CmmBytes (10, 0));
    CmmBytes lying = Manager::Vmessage (3, 0x100, 2, 0, CmmBytes (20, 0));
    // Byte 3 is the low half of the size field. The message really has 20 + 20 = 40 bytes but now
    // claims 60.
    lying[3] = 60;
    manager.VsendRaw (lying);
    // The header is in order here, so the message gets past the size checks and fails in the
    // options reader.
    CmmBytes badOptions = Manager::Vmessage (4, 0x100, 2, 0, { 0, 1, 0, 40 });
    manager.VsendRaw (badOptions);
    // Waits for the datagram sent last, by which time the two before it have been handled and
    // logged as well.
    ASSERT_TRUE (f.pump ([&] { return f.logged ("Error reading options"); }));
    EXPECT_TRUE (f.logged ("message too small (10 < 20)"));
    EXPECT_TRUE (f.logged ("invalid size in message (msg=60, recved=40)"));
    EXPECT_EQ (nullptr, cmm_client_get_interface_options (f.client));
    // Bad datagrams cost no connection: the client is still registered.
    EXPECT_EQ (2, f.state());
}
