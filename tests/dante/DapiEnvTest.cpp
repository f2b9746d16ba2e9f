/*
 * Tests an environment and the parts it owns: the runtime that runs timers and socket handlers,
 * the domain handler, the client registry and the relay that passes domain messages to clients. A
 * test usually builds an Env, reaches the parts through its accessors and registers clients whose
 * callbacks write into a Heard. State set on the domain handler comes back through onChange, and a
 * packet given to its message callback comes back through onChannel. Domain lists are built byte
 * by byte in domainList and fed in through process, then checked against the handler's known
 * entries. Clients have to be deleted before their environment, or its deletion reports an error.
 */
#include "dante/library/aud/aud_runtime.h"
#include "dante/library/aud/aud_event_loop.h"
#include "dante/library/dapi/dapi_env.h"
#include "dante/library/dapi/dapi_msg.h"
#include "dante/library/tls/tls_tcp_client.h"

#include <gtest/gtest.h>

#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
    /** A test clock the library reads instead of the system's. */
    struct Clock
    {
        // Time stands still at 1000 seconds until a test calls advance, so timeouts can be
        // compared exactly.
        aud_time now { 1000, 0 };
        static aud_error read (aud_time* out, void* context) { *out = static_cast<Clock*> (context)->now; return AUD_SUCCESS; }
        // Registers this object's own address as the context that read casts back, so a Clock must
        // stay where it was built. Tests declare it before Env, so the environment is destroyed
        // first, while the clock is still installed.
        Clock()  { aud_time_set_source (read, this); }
        ~Clock() { aud_time_set_source (nullptr, nullptr); }
        void advance (int32_t seconds) { now.seconds += seconds; }
    };

    // Owns one environment for the length of a test. The destructor expects deletion to succeed,
    // which it does not while clients are still registered, so each test deletes its clients
    // before the end of its scope. A copy would delete the same environment twice.
    struct Env
    {
        dapi_env* env = nullptr;
        // Uses EXPECT because GoogleTest's ASSERT macros return from the function and cannot be
        // used in a constructor or destructor. A failure here is therefore recorded, but the test
        // body still runs.
        Env()  { EXPECT_EQ (dapi_env_new (&env), AUD_SUCCESS); }
        ~Env() { EXPECT_EQ (dapi_env_delete (env), AUD_SUCCESS); }
        dapi_registry* registry() { return aud_env_get_registry (dapi_env_get_aud_env (env)); }
        dapi_domain_handler* handler() { return dapi_env_get_domain_handler (env); }
        aud_runtime* runtime() { return dapi_env_get_runtime (env); }
        aud_timer_queue* timers() { return aud_event_loop_get_timer_queue (aud_env_get_event_loop (dapi_env_get_aud_env (env))); }
    };

    /** What a client heard. */
    struct Heard
    {
        std::vector<std::pair<int, int>> changes;   // (kind, mode)
        std::vector<uint16_t> messages;             // message types
        bool deleteOnChange = false;
    };

    // Finds its Heard through the client's user pointer, the second argument given to
    // dapi_client_new.
    void onChange (dapi_client* client, const dapi_change* change)
    {
        auto* heard = static_cast<Heard*> (dapi_client_get_user (client));
        heard->changes.emplace_back (change->kind, change->mode);
        // Deletion comes last because the client must not be used after it. The Heard belongs to
        // the test, so what was recorded stays readable.
        if (heard->deleteOnChange)
            dapi_client_delete (client);
    }

    // Receives the Heard directly as context, unlike onChange, though both reach the same object
    // for a given client. Only the type is kept, which is enough to tell who got a message.
    void onChannel (dapi_msg_handler*, void* context, const dapi_msg_addresses*, const dapi_msg* message)
    {
        static_cast<Heard*> (context)->messages.push_back (message->type);
    }

    void fire (aud_timer*, void* context) { ++*static_cast<int*> (context); }
}

TEST (DapiEnv, FreshEnvironmentHasRuntimeAndIdleDomainHandler)
{
    Env e;
    ASSERT_NE (e.runtime(), nullptr);
    ASSERT_NE (e.handler(), nullptr);
    EXPECT_EQ (dapi_domain_handler_get_public_state (e.handler()), 0);
    dapi_domain current {};
    ASSERT_EQ (dapi_domain_handler_get_current (e.handler(), &current), AUD_SUCCESS);
    // 0xFFFF is the key of the no-domain entry, which is current until a domain is entered.
    EXPECT_EQ (current.key, 0xFFFF);
    // With no domain, the low 29 permission bits are all set.
    EXPECT_EQ (dapi_domain_handler_get_permissions (e.handler()), 0x1FFFFFFFu);
    aud_sockaddr address {};
    // Without a session, asking for an endpoint and sending fail with different codes: not
    // connected for the first, invalid state for the second.
    EXPECT_EQ (dapi_domain_handler_get_endpoint (e.handler(), 1, &address), AUD_ERR_NOTCONN);
    const uint8_t data[4] = {};
    EXPECT_EQ (dapi_domain_handler_send (e.handler(), data, sizeof (data)), AUD_ERR_INVALIDSTATE);
    EXPECT_EQ (dapi_env_get_connection_status (e.env), DAPI_DOMAIN_MODE_ADHOC);
    EXPECT_EQ (dapi_domain_handler_get_permissions (nullptr), 0u);
    EXPECT_EQ (dapi_env_get_runtime (nullptr), nullptr);
}

TEST (DapiDomainHandler, TlsContextIsMadeOnceAndOnlyWhenAConnectionNeedsIt)
{
    // A start that never joins a managed domain reads no certificate: the first
    // connection makes the context, and a later one finds it made.
    Env e;
    aud_fd_list sockets {};
    // The TLS client object exists from the start, but it has no socket to offer until prepare_tls
    // has run, and the failed call leaves the list empty.
    EXPECT_EQ (tls_tcp_client_add_fds (e.handler()->tls, &sockets), AUD_ERR_INVALIDSTATE);
    EXPECT_EQ (sockets.count, 0u);
    for (int connection = 0; connection < 2; ++connection)
    {
        ASSERT_EQ (dapi_domain_handler_prepare_tls (e.handler()), AUD_SUCCESS);
        ASSERT_EQ (tls_tcp_client_add_fds (e.handler()->tls, &sockets), AUD_SUCCESS);
        // The list is not cleared between passes, so a count of 1 after the second pass shows that
        // the same socket was offered again. A newly made one with another number would raise it
        // to 2.
        EXPECT_EQ (sockets.count, 1u);
    }
    EXPECT_EQ (dapi_domain_handler_prepare_tls (nullptr), AUD_ERR_INVALIDPARAMETER);
}

TEST (AudRuntime, TimeoutTimersAndReentry)
{
    Clock clock;
    Env e;
    aud_time timeout {};
    // The sets may be null when only the timeout is wanted. With no timer scheduled by the test,
    // the wait is 60 seconds.
    ASSERT_EQ (aud_runtime_get_fdsets (e.runtime(), nullptr, &timeout), AUD_SUCCESS);
    EXPECT_EQ (timeout.seconds, 60);
    EXPECT_EQ (timeout.microseconds, 0);

    int fired = 0;
    aud_timer* timer = nullptr;
    const aud_time delay { 5, 0 };
    // The delay counts from the test clock: scheduled at 1000, the timer is due at 1005, so the
    // timeout drops from 60 to 5 seconds.
    ASSERT_EQ (aud_timer_schedule (e.timers(), fire, nullptr, &delay, &fired, &timer), AUD_SUCCESS);
    ASSERT_EQ (aud_runtime_get_fdsets (e.runtime(), nullptr, &timeout), AUD_SUCCESS);
    EXPECT_EQ (timeout.seconds, 5);
    clock.advance (6);
    // At 1006 the timer is one second overdue. The timeout stops at zero and does not go negative,
    // so a caller would poll without waiting.
    ASSERT_EQ (aud_runtime_get_fdsets (e.runtime(), nullptr, &timeout), AUD_SUCCESS);
    EXPECT_EQ (timeout.seconds, 0);
    EXPECT_EQ (timeout.microseconds, 0);
    EXPECT_EQ (aud_runtime_process_fdsets (e.runtime(), nullptr), AUD_SUCCESS);
    EXPECT_EQ (fired, 1) << "null sets still run the due timers";

    // A callback that processes the runtime again is refused.
    struct Nested { aud_runtime* runtime; aud_error result = AUD_SUCCESS; } nested { e.runtime() };
    // The lambda captures nothing so that it can convert to a plain function pointer; the runtime
    // and the result travel through the context instead. Scheduled at 1006, this timer is due at
    // 1011 and runs when the clock reaches 1012.
    ASSERT_EQ (aud_timer_schedule (e.timers(), [] (aud_timer*, void* context) {
        auto* n = static_cast<Nested*> (context);
        n->result = aud_runtime_process_fdsets (n->runtime, nullptr);
    }, nullptr, &delay, &nested, &timer), AUD_SUCCESS);
    clock.advance (6);
    // Only the inner call is refused. The outer pass carries on and reports success, so the
    // refusal has to be read from nested.result.
    EXPECT_EQ (aud_runtime_process_fdsets (e.runtime(), nullptr), AUD_SUCCESS);
    EXPECT_EQ (nested.result, AUD_ERR_INVALIDSTATE);
    EXPECT_EQ (aud_runtime_process_fdsets (nullptr, nullptr), AUD_ERR_INVALIDPARAMETER);
    aud_runtime* none = nullptr;
    EXPECT_EQ (aud_runtime_new (nullptr, &none), AUD_ERR_INVALIDPARAMETER);
}

TEST (AudRuntime, RunsTheHandlerOfAReadableSocket)
{
    Env e;
    int pair[2];
    ASSERT_EQ (socketpair (AF_UNIX, SOCK_STREAM, 0, pair), 0);
    int calls = 0;
    aud_event_loop* loop = aud_env_get_event_loop (dapi_env_get_aud_env (e.env));
    // The handler reads the single byte that was written, so the socket is no longer readable
    // afterwards. The counter is passed as context because the lambda cannot capture it.
    ASSERT_EQ (aud_socket_set_handler (loop, pair[0], AUD_SOCKET_LIST_READ, [] (int, aud_socket socket, unsigned, void* context) {
        char byte;
        EXPECT_EQ (read (socket, &byte, 1), 1);
        ++*static_cast<int*> (context);
    }, &calls, AUD_HANDLER_SET), AUD_SUCCESS);

    aud_fdsets sets;
    aud_fdsets_clear (&sets);
    ASSERT_EQ (aud_runtime_get_fdsets (e.runtime(), &sets, nullptr), AUD_SUCCESS);
    EXPECT_TRUE (aud_fd_list_contains (&sets.read, pair[0]));
    // As with the first argument of select, count is the highest socket number plus one, not how
    // many sockets there are. That number is in read.count.
    EXPECT_EQ (sets.count, (uint32_t) pair[0] + 1);
    // The byte is written before the wait, so a wait of zero already finds one ready socket.
    ASSERT_EQ (write (pair[1], "x", 1), 1);
    ASSERT_EQ (aud_fdsets_wait (&sets, 0), 1);
    EXPECT_EQ (aud_runtime_process_fdsets (e.runtime(), &sets), AUD_SUCCESS);
    EXPECT_EQ (calls, 1);

    // The handler is taken off before the socket is closed, since the system may hand the same
    // number to another descriptor while the loop still lives.
    aud_socket_set_handler (loop, pair[0], AUD_SOCKET_LIST_READ, nullptr, nullptr, AUD_HANDLER_SET);
    close (pair[0]);
    close (pair[1]);

    aud_fdsets extra;
    aud_fdsets_clear (&extra);
    // Adding 7 twice keeps one member: count is 7 + 1 = 8 and read.count stays 1. The set only
    // records numbers, so none of these sockets needs to be open.
    EXPECT_EQ (aud_fdsets_add (&extra, 7), AUD_SUCCESS);
    EXPECT_EQ (aud_fdsets_add (&extra, 7), AUD_SUCCESS);
    EXPECT_EQ (extra.count, 8u);
    EXPECT_EQ (extra.read.count, 1u);

    // A set holds 1,024 sockets whatever their numbers; one beyond is not added.
    EXPECT_EQ (aud_fdsets_add (&extra, FD_SETSIZE), AUD_SUCCESS);
    EXPECT_EQ (extra.count, (uint32_t) FD_SETSIZE + 1);
    // Two members, 7 and FD_SETSIZE, are already in. Filling up to 1,024 therefore adds 1,022
    // sockets, 5000 to 6021, and leaves count at 6022.
    for (int socket = 5000; extra.read.count < AUD_FDSETS_CAPACITY; ++socket)
        ASSERT_EQ (aud_fdsets_add (&extra, socket), AUD_SUCCESS);
    const uint32_t highest = extra.count;
    // A full set still accepts a socket it already holds, since that takes no new place.
    EXPECT_EQ (aud_fdsets_add (&extra, 7), AUD_SUCCESS) << "already there";
    // 9000 lies above every member, so a refused add that still touched count would show up as
    // 9001 in the last check.
    EXPECT_EQ (aud_fdsets_add (&extra, 9000), AUD_ERR_RANGE);
    EXPECT_FALSE (aud_fd_list_contains (&extra.read, 9000));
    EXPECT_EQ (extra.read.count, AUD_FDSETS_CAPACITY);
    EXPECT_EQ (extra.count, highest);
}

TEST (DapiRegistry, ClientIdsDomainAndDeletion)
{
    Env e;
    Heard heard[3];
    dapi_client* clients[3] {};
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ (dapi_client_new (e.registry(), &heard[i], onChange, onChannel, &clients[i]), AUD_SUCCESS);
    // Client ids start at 2 in a fresh registry and go up by one. The relay test depends on this,
    // because a packet's destination port selects the client with that id.
    EXPECT_EQ (dapi_client_get_id (clients[0]), 2);
    EXPECT_EQ (dapi_client_get_id (clients[1]), 3);
    EXPECT_EQ (dapi_client_get_domain_mode (clients[0]), DAPI_DOMAIN_MODE_ADHOC);
    EXPECT_EQ (dapi_client_get_support_level (clients[0]), 2);
    // Sixteen bytes of 0xFF are the id that stands for no domain.
    uint8_t none[16];
    std::memset (none, 0xFF, sizeof (none));
    EXPECT_EQ (std::memcmp (dapi_client_get_domain_id (clients[0]), none, 16), 0);
    aud_sockaddr address {};
    EXPECT_EQ (dapi_client_get_endpoint (clients[0], 0, &address), AUD_ERR_NOTCONN);

    dapi_client_delete (clients[0]);
    // Ids 2 and 3 were given out and 2 was freed, so the new client gets 2 and not 4.
    ASSERT_EQ (dapi_client_new (e.registry(), &heard[2], onChange, onChannel, &clients[2]), AUD_SUCCESS);
    EXPECT_EQ (dapi_client_get_id (clients[2]), 2) << "a deleted client's id is given next";

    uint8_t fixed[16] = { 1 };
    // A client cannot be fixed to a particular domain id. The all-0xFF id is accepted and gives
    // state 3, and null takes the setting back to none.
    EXPECT_EQ (dapi_client_set_domain (clients[1], fixed), AUD_ERR_NOTSUPPORTED);
    EXPECT_EQ (dapi_client_set_domain (clients[1], none), AUD_SUCCESS);
    EXPECT_EQ (dapi_client_get_domain_state (clients[1]), 3u);
    EXPECT_EQ (dapi_client_set_domain (clients[1], nullptr), AUD_SUCCESS);
    EXPECT_EQ (dapi_client_get_domain_state (clients[1]), DAPI_DOMAIN_STATE_NONE);

    dapi_client* loose = nullptr;
    // A client can also be made without a registry. It then reports support level 3, where a
    // registered one reports 2.
    ASSERT_EQ (dapi_client_new (nullptr, nullptr, nullptr, nullptr, &loose), AUD_SUCCESS);
    EXPECT_EQ (dapi_client_get_support_level (loose), 3);
    dapi_client_delete (loose);
    dapi_client_delete (clients[1]);
    dapi_client_delete (clients[2]);
}

// Uses dapi_env directly instead of the Env helper, whose destructor expects deletion to succeed.
TEST (DapiRegistry, DeletingAnEnvironmentWithClientsIsRefusedButSafe)
{
    dapi_env* env = nullptr;
    ASSERT_EQ (dapi_env_new (&env), AUD_SUCCESS);
    dapi_client* client = nullptr;
    ASSERT_EQ (dapi_client_new (aud_env_get_registry (dapi_env_get_aud_env (env)), nullptr, nullptr, nullptr, &client), AUD_SUCCESS);
    // The error reports the client left behind, but the environment is gone all the same, so it
    // must not be used or deleted again.
    EXPECT_EQ (dapi_env_delete (env), AUD_ERR_INVALIDSTATE);
    dapi_client_delete (client);   // touches nothing of the freed environment
}

TEST (DapiEnvRelay, DomainMessageReachesTheClientWithTheDestinationPort)
{
    Env e;
    Heard heard[2];
    dapi_client* clients[2] {};
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ (dapi_client_new (e.registry(), &heard[i], onChange, onChannel, &clients[i]), AUD_SUCCESS);

    // Builds a request addressed to one port. The buffer starts larger than needed and is cut to
    // the written length, so its size can be passed on as the packet size.
    auto packetFor = [] (uint16_t port) {
        std::vector<uint8_t> buffer (256);
        dapi_msg_writer writer {};
        dapi_msg_writer_init_addressed (&writer, buffer.data(), buffer.size(), DAPI_MSG_ADDRESS_AREA);
        dapi_msg_set_destination (&writer, 0x0A000001, port);
        dapi_msg_out out {};
        dapi_msg_begin_request (&writer, &out, 0x2009, 1);
        buffer.resize (dapi_msg_writer_length (&writer));
        return buffer;
    };
    // Port 3 is the id of the second client, so heard[1] gets the message and heard[0] stays
    // empty.
    const auto packet = packetFor (3);
    const auto& callbacks = e.handler()->callbacks;
    ASSERT_NE (callbacks.domain_message, nullptr);
    // Calls the handler's callback with its own context, so the packet takes the route from domain
    // handler to relay without a connection.
    callbacks.domain_message (callbacks.context, packet.data(), packet.size());
    EXPECT_TRUE (heard[0].messages.empty());
    EXPECT_EQ (heard[1].messages, std::vector<uint16_t> { 0x2009 });

    // No client has id 9. The relay reports this and delivers to nobody, so the total stays at the
    // one message from before.
    const auto nobody = packetFor (9);
    EXPECT_EQ (dapi_msg_dispatcher_receive (dapi_env_get_relay (e.env), nobody.data(), nobody.size()), AUD_ERR_NOTFOUND);
    EXPECT_EQ (heard[0].messages.size() + heard[1].messages.size(), 1u);

    // Sending through the relay needs a domain session.
    dapi_msg_writer writer {};
    // Starting a packet works without a session; only the send is refused.
    ASSERT_EQ (dapi_msg_dispatcher_start_packet (dapi_env_get_relay (e.env), &writer, nullptr), AUD_SUCCESS);
    dapi_msg_set_destination (&writer, 0x0A000001, 5);
    EXPECT_EQ (dapi_msg_dispatcher_send (dapi_env_get_relay (e.env), &writer, 2), AUD_ERR_INVALIDSTATE);
    for (auto* client : clients)
        dapi_client_delete (client);
}

// ----------------------------------------------------------------------------------
// Domain handler in a session

namespace
{
    // One domain to be written by domainList. Tests fill it with positional braces, so the order
    // of the members matters. The known and granted masks are written only when withPermissions is
    // set.
    struct ListItem
    {
        std::string name;
        uint16_t key = 0;
        uint8_t idByte = 0;
        uint16_t role = 1;
        bool withPermissions = false;
        uint8_t known[4] {};
        uint8_t granted[4] {};
    };

    /** A domain list message; `lastKey` 0 means no key range. */
    std::vector<uint8_t> domainList (const std::vector<ListItem>& items, uint16_t firstKey = 0, uint16_t lastKey = 0)
    {
        std::vector<uint8_t> buffer (4096);
        dapi_msg_writer writer {};
        dapi_msg_writer_init (&writer, buffer.data(), buffer.size());
        dapi_msg_out out {};
        dapi_msg_begin (&writer, &out, 0x3001, 0);
        // The 8-byte body holds four 16-bit fields, filled in at the end: flags, offset of the
        // item array, first key and last key.
        dapi_msg_set_body (&out, 8);
        std::vector<uint16_t> offsets;
        // Heap offsets count from the start of the record, so each is added to this pointer. The
        // buffer must not be resized while the pointer is in use.
        uint8_t* record = buffer.data() + out.offset;
        for (const auto& item : items)
        {
            uint16_t name = 0, permissions = 0, at = 0;
            dapi_msg_heap_add_string (&out, &name, item.name.c_str());
            if (item.withPermissions)
            {
                // Ten bytes: a 16-bit 4, then four bytes of known bits and four of granted bits.
                dapi_msg_heap_alloc (&out, &permissions, 10);
                dapi_put16 (record + permissions, 4);
                std::memcpy (record + permissions + 2, item.known, 4);
                std::memcpy (record + permissions + 6, item.granted, 4);
            }
            // An item takes 56 bytes. Those written are the flags at 0, the id at 2, name offset
            // at 18, key at 20, role at 22 and permissions offset at 40.
            dapi_msg_heap_alloc (&out, &at, 56);
            uint8_t* p = record + at;
            // Gives 0x0F for a plain item and 0x2F for one with permissions. Without the 0x20 bit,
            // the offset at 40 stays 0.
            dapi_put16 (p, (uint16_t) (1 | 2 | 4 | 8 | (item.withPermissions ? 0x20 : 0)));
            std::memset (p + 2, item.idByte, 16);
            dapi_put16 (p + 18, name);
            dapi_put16 (p + 20, item.key);
            dapi_put16 (p + 22, item.role);
            dapi_put16 (p + 40, permissions);
            offsets.push_back (at);
        }
        uint16_t array = 0;
        // The array comes after the items because it stores their offsets. It has a 4-byte header
        // that begins with the count, then two bytes for each item: three items take 4 + 6 = 10
        // bytes, and the second item's offset lies at byte 6.
        dapi_msg_heap_alloc (&out, &array, 4 + 2 * offsets.size());
        dapi_put16 (record + array, (uint16_t) offsets.size());
        for (size_t i = 0; i < offsets.size(); ++i)
            dapi_put16 (record + array + 4 + 2 * i, offsets[i]);
        uint8_t* body = dapi_msg_out_second (&out);
        // Flags are 1 for a full list and 3 when a key range is given. The range fields are
        // written either way, but bit 2 is what marks them as present.
        dapi_put16 (body, (uint16_t) (1 | (lastKey != 0 ? 2 : 0)));
        dapi_put16 (body + 2, array);
        dapi_put16 (body + 4, firstKey);
        dapi_put16 (body + 6, lastKey);
        buffer.resize (dapi_msg_writer_length (&writer));
        return buffer;
    }

    // Keeps the handler's own order, so comparisons check where an entry stands as well as whether
    // it is there.
    std::vector<uint16_t> knownKeys (const dapi_domain_handler* handler)
    {
        std::vector<uint16_t> keys;
        for (uint32_t i = 0; i < handler->known.count; ++i)
            keys.push_back (handler->known.items[i].key);
        return keys;
    }

    void process (dapi_domain_handler* handler, const std::vector<uint8_t>& message)
    {
        dapi_domain_handler_process_domain_list (handler, message.data(), message.size());
    }
}

TEST (DapiDomainHandler, SessionStateReachesClientsAndEndsInTheNoDomainEntry)
{
    Clock clock;
    Env e;
    Heard heard;
    dapi_client* client = nullptr;
    ASSERT_EQ (dapi_client_new (e.registry(), &heard, onChange, onChannel, &client), AUD_SUCCESS);
    // Has to come before the state change, which is the event the client is meant to hear.
    dapi_client_enable_notifications (client, true);

    // The internal state 9 is a session; it shows as 6 in the public state, so the two numberings
    // must not be mixed.
    dapi_domain_handler_set_state (e.handler(), 9);
    EXPECT_EQ (dapi_domain_handler_get_public_state (e.handler()), 6);
    EXPECT_EQ (dapi_env_get_connection_status (e.env), DAPI_DOMAIN_MODE_MANAGED);
    EXPECT_EQ (heard.changes, (std::vector<std::pair<int, int>> { { DAPI_CHANGE_DOMAIN_MODE, 2 } }));
    EXPECT_TRUE (aud_timer_is_scheduled (e.handler()->keepalive));
    const uint8_t message[8] = {};
    EXPECT_EQ (dapi_domain_handler_send (e.handler(), message, sizeof (message)), AUD_SUCCESS);
    EXPECT_EQ (e.handler()->sent_messages, 1u);
    EXPECT_EQ (e.handler()->sent_bytes, 8u);

    // Enter a listed domain, then leave the session.
    process (e.handler(), domainList ({ { "Studio", 1, 0x11 } }));
    uint8_t id[16];
    std::memset (id, 0x11, sizeof (id));
    dapi_domain entry {};
    ASSERT_EQ (dapi_domain_handler_find_by_id (e.handler(), id, &entry), AUD_SUCCESS);
    // Sets the current domain directly in the handler, so that leaving the session has a real
    // entry to replace.
    e.handler()->current = entry;
    heard.changes.clear();
    // Leaving resets the current domain, cuts the known list to the no-domain entry and stops the
    // keepalive timer.
    dapi_domain_handler_set_state (e.handler(), 2);
    dapi_domain current {};
    dapi_domain_handler_get_current (e.handler(), &current);
    EXPECT_EQ (current.key, 0xFFFF);
    EXPECT_EQ (knownKeys (e.handler()), std::vector<uint16_t> { 0xFFFF });
    EXPECT_FALSE (aud_timer_is_scheduled (e.handler()->keepalive));
    EXPECT_EQ (dapi_env_get_connection_status (e.env), DAPI_DOMAIN_MODE_ADHOC);
    ASSERT_FALSE (heard.changes.empty());
    // Only the last change is compared, because leaving a domain may report other changes before
    // the mode goes back to 1.
    EXPECT_EQ (heard.changes.back(), std::make_pair (DAPI_CHANGE_DOMAIN_MODE, 1));
    dapi_client_delete (client);
}

TEST (DapiDomainHandler, ClientDeletedInsideItsOwnChangeCallbackIsFreedAfterThePass)
{
    Env e;
    Heard first, second;
    first.deleteOnChange = true;
    dapi_client* a = nullptr;
    dapi_client* b = nullptr;
    ASSERT_EQ (dapi_client_new (e.registry(), &first, onChange, onChannel, &a), AUD_SUCCESS);
    ASSERT_EQ (dapi_client_new (e.registry(), &second, onChange, onChannel, &b), AUD_SUCCESS);
    dapi_client_enable_notifications (a, true);
    dapi_client_enable_notifications (b, true);
    // One pass notifies both clients. The first deletes itself during its callback, and the second
    // must still be reached exactly once.
    dapi_domain_handler_set_state (e.handler(), 9);
    EXPECT_EQ (first.changes.size(), 1u);
    EXPECT_EQ (second.changes.size(), 1u);
    // The registry counts only the second client now. From here on, a must not be used.
    EXPECT_EQ (e.registry()->count, 1u);
    dapi_domain_handler_set_state (e.handler(), 2);
    dapi_client_delete (b);
}

TEST (DapiDomainHandler, DomainListDecodingAndMerging)
{
    Env e;
    dapi_domain_handler* handler = e.handler();
    dapi_domain_handler_set_state (handler, 9);

    // A 128-character name is skipped; the others are taken, no-domain entry first.
    testing::internal::CaptureStderr();
    process (handler, domainList ({ { "A", 1, 1 }, { std::string (128, 'n'), 2, 2 }, { "C", 3, 3 } }));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE (log.find ("Domain label was longer than expected and was truncated."), std::string::npos) << log;
    EXPECT_EQ (knownKeys (handler), (std::vector<uint16_t> { 0xFFFF, 1, 3 }));

    // A keyed update replaces only its range: key 3 changes, 0xFFFF and 1 stay.
    process (handler, domainList ({ { "C2", 3, 3 }, { "D", 2, 4 } }, 2, 3));
    // Key 3 is updated where it stood, and key 2, new to the list, goes to the end. The order is
    // therefore 3, 2 by position in the old list, not by key.
    EXPECT_EQ (knownKeys (handler), (std::vector<uint16_t> { 0xFFFF, 1, 3, 2 }));
    dapi_domain found {};
    ASSERT_EQ (dapi_domain_handler_find_by_key (handler, 3, &found), AUD_SUCCESS);
    EXPECT_STREQ (found.name, "C2");
    EXPECT_EQ (dapi_domain_handler_find_by_key (handler, 77, &found), AUD_ERR_NOTFOUND);

    // Permissions: known and granted sets bit p+1; known and not granted clears it;
    // unknown keeps the starting value (all for role 3, none otherwise).
    ListItem admin { "Admin", 5, 5, 3, true, { 0x03, 0, 0, 0 }, { 0x01, 0, 0, 0 } };
    ListItem user { "User", 6, 6, 1, true, { 0x03, 0, 0, 0 }, { 0x01, 0, 0, 0 } };
    process (handler, domainList ({ admin, user }));
    ASSERT_EQ (dapi_domain_handler_find_by_key (handler, 5, &found), AUD_SUCCESS);
    // Known 0x03 covers p = 0 and p = 1, and granted 0x01 only p = 0. Bit 1 is set and bit 2
    // cleared, so the full mask 0x1FFFFFFF becomes 0x1FFFFFFB.
    EXPECT_EQ (found.permissions, 0x1FFFFFFFu & ~(1u << 2));
    ASSERT_EQ (dapi_domain_handler_find_by_key (handler, 6, &found), AUD_SUCCESS);
    // The same masks with role 1 give bit 1 from p = 0. Bit 0 is set as well, though no p can
    // reach it, since p + 1 starts at 1.
    EXPECT_EQ (found.permissions, 0x3u);
    EXPECT_EQ (found.flags, 2u) << "an item without flags";
}

TEST (DapiDomainHandler, MalformedListsLoseNothingAlreadyKnown)
{
    Env e;
    dapi_domain_handler* handler = e.handler();
    dapi_domain_handler_set_state (handler, 9);
    process (handler, domainList ({ { "A", 1, 1 }, { "B", 2, 2 } }));
    ASSERT_EQ (knownKeys (handler), (std::vector<uint16_t> { 0xFFFF, 1, 2 }));

    testing::internal::CaptureStderr();
    auto truncated = domainList ({ { "A", 1, 1 } });
    // Takes away the last four bytes, so the message is shorter than it was written. This list,
    // the null one and the header-only one all leave the known entries as they were.
    truncated.resize (truncated.size() - 4);
    process (handler, truncated);
    dapi_domain_handler_process_domain_list (handler, nullptr, 0);
    const uint8_t headerOnly[8] = { 0, 8, 0, 1, 0x10, 0, 0, 0 };
    dapi_domain_handler_process_domain_list (handler, headerOnly, sizeof (headerOnly));
    EXPECT_EQ (knownKeys (handler), (std::vector<uint16_t> { 0xFFFF, 1, 2 }));

    // An item whose name offset leaves the record ends decoding; earlier items merge.
    auto bad = domainList ({ { "A", 1, 1 }, { "B", 2, 2 }, { "C", 3, 3 } });
    dapi_msg_reader reader {};
    ASSERT_EQ (dapi_msg_open (&reader, bad.data(), bad.size()), AUD_SUCCESS);
    dapi_msg m {};
    ASSERT_EQ (dapi_msg_read (&reader, 0, &m), AUD_SUCCESS);
    // Follows the layout written by domainList: body byte 2 holds the array's offset, and array
    // byte 6 the second item's offset. Adding m.offset turns that into a position in the whole
    // buffer.
    const uint8_t* array = m.record + dapi_be16 (m.second + 2);
    const size_t second = m.offset + dapi_be16 (array + 6);
    // Byte 18 of the item is its name offset. 0xFFF0 is 65520, far outside a message built in 4096
    // bytes.
    dapi_put16 (bad.data() + second + 18, 0xFFF0);
    process (handler, bad);
    // One capture spans all the bad inputs, so the two messages are looked for in the same text.
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE (log.find ("Failed to read domain list packet."), std::string::npos) << log;
    EXPECT_NE (log.find ("Failed to read domain item in message."), std::string::npos) << log;
    // A was decoded before the bad item and is merged. The list has no key range, so it replaces
    // the whole set: B drops out although it was known before, and C is never reached.
    EXPECT_EQ (knownKeys (handler), (std::vector<uint16_t> { 0xFFFF, 1 }));
}
