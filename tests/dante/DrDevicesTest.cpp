/*
 * Exercises a routing context (`dr_devices`) end to end: its table of request slots, its open and
 * closed device lists, and the two ways a request can travel, through the domain relay or over UDP
 * to a simulated device. A test normally builds a `Routing`, makes a device and a request, sends
 * it, feeds an answer back and then looks at `completions`. Socket answers arrive while the event
 * loop is pumped; domain answers are handed straight to the relay's dispatcher. The completion
 * list and hook are globals that each new `Routing` resets, so a test must keep to one `Routing`
 * at a time.
 */
#include "dante/library/aud/aud_event_loop.h"
#include "dante/library/aud/aud_log.h"
#include "dante/library/aud/aud_runtime.h"
#include "dante/VDanteRuntimeTurn.h"
#include "dante/library/dapi/dapi_env.h"
#include "dante/library/dapi/dapi_msg.h"
#include "dante/library/dr/dr_device.h"
#include "dante/library/dr/dr_devices.h"

#include "peers/VSimulatedDanteDevice.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
    // One call of the response handler, kept as plain pointers. They serve for comparison after
    // the fact, since the slot is already free when the handler runs and the device may since have
    // been released.
    struct Completion
    {
        dr_device* owner;
        dr_request* request;
        aud_error error;
    };

    // Global because the library takes `recordCompletion` as a plain function pointer, which
    // cannot capture a test's state.
    std::vector<Completion> completions;
    // Optional extra step that runs inside the response handler, for tests that call back into the
    // library from there.
    std::function<void (dr_device*, dr_request*, aud_error)> onCompletion;

    // The record is stored before the hook runs, so a hook that calls back into the library
    // already finds this completion counted.
    void recordCompletion (dr_device* owner, dr_request* request, aud_error error)
    {
        completions.push_back ({ owner, request, error });
        if (onCompletion)
            onCompletion (owner, request, error);
    }

    /** An environment with its routing context; the library's Debug lines are kept. */
    struct Routing
    {
        dapi_env* env = nullptr;
        dr_devices* devices = nullptr;
        std::vector<std::string> lines;

        // Checks use EXPECT rather than ASSERT because gtest's ASSERT macros return from the
        // function and cannot be used in a constructor.
        Routing()
        {
            // Results left by an earlier test would otherwise be counted in this one.
            completions.clear();
            onCompletion = nullptr;
            EXPECT_EQ (dapi_env_new (&env), AUD_SUCCESS);
            aud_log_t* logger = aud_env_get_logger (dapi_env_get_aud_env (env));
            // The sink is set up before `dr_devices_new`, so lines logged while the context is
            // created are kept too.
            aud_log_set_level (logger, AUD_LOG_SINK_CALLBACK, AUD_LOG_DEBUG);
            // The callback finds its `Routing` through the context pointer, so the object must
            // stay at one address while the environment lives. The text is copied by its given
            // length.
            aud_log_set_callback (logger, [] (aud_log_t* l, const char*, unsigned, const char* text, size_t length) {
                static_cast<Routing*> (l->callback_context)->lines.emplace_back (text, length);
            }, this);
            EXPECT_EQ (dr_devices_new (env, &devices), AUD_SUCCESS);
        }

        ~Routing()
        {
            // Hooks capture locals declared after the `Routing`, and those are already destroyed
            // when this runs.
            onCompletion = nullptr;
            // A context with open devices refuses to be deleted. Each release takes the device off
            // the open list, so `open.first` moves on until the list is empty.
            while (devices != nullptr && devices->open.first != nullptr)
                dr_devices_release_device (devices, devices->open.first);
            EXPECT_EQ (dr_devices_delete (devices), AUD_SUCCESS);
            // The environment goes last because the context was created in it. Its final log lines
            // still have a place to go, as members are destroyed after this body.
            EXPECT_EQ (dapi_env_delete (env), AUD_SUCCESS);
        }

        bool logged (const std::string& text) const
        {
            for (const std::string& line : lines)
                if (line.find (text) != std::string::npos)
                    return true;
            return false;
        }

        /** Runs the event loop until `done` holds, at most about two seconds. */
        bool pumpUntil (const std::function<bool()>& done)
        {
            // 100 passes of 20 ms give the two seconds. The condition is tested before the first
            // wait, so one that already holds costs no time, and once more after the last pass.
            for (int i = 0; i < 100; ++i)
            {
                if (done())
                    return true;
                pumpOnce (20);
            }
            return done();
        }

        // One turn of the environment's runtime. A wait of 0 handles what is already due without
        // waiting for more.
        void pumpOnce (int waitMs)
        {
            aud_runtime* runtime = dapi_env_get_runtime (env);
            VrunDanteRuntimeTurn (runtime, waitMs);
        }

        // With a `peer`, its address goes into address slot 0 so that the device can be sent to
        // directly. Without one the device has no address, and a direct send fails with
        // AUD_ERR_INVALIDSTATE.
        dr_device* device (const char* name, const VSimulatedDanteDevice* peer = nullptr)
        {
            dr_device* d = nullptr;
            EXPECT_EQ (dr_device_new (devices, name, &d), AUD_SUCCESS);
            if (peer != nullptr)
            {
                aud_sockaddr address {};
                aud_sockaddr_init (&address, peer->VgetAddressValue(), peer->VgetPort());
                dr_device_set_address (d, 0, &address);
            }
            return d;
        }

        /** A request of `owner` holding a header-only message with `opcode`. */
        dr_request* request (dr_device* owner, uint16_t opcode = 0)
        {
            dr_request* r = nullptr;
            EXPECT_EQ (dr_devices_allocate_request (devices, owner, recordCompletion, &r), AUD_SUCCESS);
            // The header is written straight into the slot's own packet, so the request can be
            // sent as soon as it is returned.
            dgcp_header_init (dr_devices_get_request_packet (devices, r), 0x2801, 0, opcode);
            return r;
        }
    };
}

// ----------------------------------------------------------------------------------
// Context

TEST (DrDevices, CreationNeedsADomainRegistryOfASupportedLevel)
{
    dr_devices* devices = nullptr;
    EXPECT_EQ (dr_devices_new (nullptr, &devices), AUD_ERR_INVALIDPARAMETER);
    EXPECT_EQ (dr_devices_delete (nullptr), AUD_ERR_INVALIDPARAMETER);

    dapi_env* env = nullptr;
    ASSERT_EQ (dapi_env_new (&env), AUD_SUCCESS);
    dapi_registry* registry = aud_env_get_registry (dapi_env_get_aud_env (env));
    // Kept so that the real function can be put back after the two refusals; creation succeeds
    // only with it restored.
    const auto level = registry->ops.support_level;
    // A level of 3 is refused as invalid data, and so is a registry that has no level function at
    // all.
    registry->ops.support_level = [] (void*) { return 3; };
    EXPECT_EQ (dr_devices_new (env, &devices), AUD_ERR_INVALIDDATA);
    registry->ops.support_level = nullptr;
    EXPECT_EQ (dr_devices_new (env, &devices), AUD_ERR_INVALIDDATA);
    EXPECT_EQ (registry->count, 0u) << "a refused context leaves no registration";
    registry->ops.support_level = level;

    ASSERT_EQ (dr_devices_new (env, &devices), AUD_SUCCESS);
    EXPECT_EQ (registry->count, 1u);
    const aud_socket socket = dr_devices_get_socket (devices);
    ASSERT_TRUE (aud_socket_is_valid (socket));
    // The event loop shares its thread with the tests, so a blocking read on this socket would
    // stall everything.
    EXPECT_NE (fcntl (socket, F_GETFL) & O_NONBLOCK, 0) << "the routing socket never blocks";
    EXPECT_EQ (devices->capacity, DR_DEVICES_INITIAL_SLOTS);
    EXPECT_FALSE (dr_devices_domain_is_managed (devices));
    // A fresh context reports a domain id with every byte 0xFF and counts as not managed.
    uint8_t none[DAPI_DOMAIN_ID_SIZE];
    std::memset (none, 0xFF, sizeof (none));
    EXPECT_EQ (std::memcmp (dr_devices_get_domain_id (devices), none, sizeof (none)), 0);
    EXPECT_EQ (dr_devices_enable_socket_inet (devices), AUD_SUCCESS);
    EXPECT_EQ (dr_devices_get_socket (devices), socket) << "an open socket is kept";
    EXPECT_EQ (dr_devices_delete (devices), AUD_SUCCESS);
    EXPECT_EQ (registry->count, 0u);
    // F_GETFD fails on a closed descriptor. The check works because nothing opens another
    // descriptor between the deletion and this call, which could reuse the number.
    EXPECT_EQ (fcntl (socket, F_GETFD), -1) << "closed with the context";
    EXPECT_EQ (dapi_env_delete (env), AUD_SUCCESS);
}

TEST (DrDevices, AddressResolutionSocketsAreWatchedOnTheEventLoop)
{
    Routing r;
    // `pair[0]` is the watched end and `pair[1]` the end the test writes to, which makes the
    // socket readable without any network.
    int pair[2];
    ASSERT_EQ (socketpair (AF_UNIX, SOCK_DGRAM, 0, pair), 0);
    int calls = 0;
    // The handler captures nothing and gets its counter through the context pointer. It must read
    // the byte, or the socket would stay readable and could be reported again.
    const auto handler = [] (int, aud_socket socket, unsigned, void* context) {
        char byte;
        EXPECT_EQ (read (socket, &byte, 1), 1);
        ++*static_cast<int*> (context);
    };
    ASSERT_EQ (dr_devices_set_socket_handler (r.devices, pair[0], handler, &calls), AUD_SUCCESS);
    EXPECT_EQ (dr_devices_set_socket_handler (r.devices, pair[0], handler, &calls), AUD_ERR_ALREADY) << "add-only";
    ASSERT_EQ (write (pair[1], "x", 1), 1);
    EXPECT_TRUE (r.pumpUntil ([&] { return calls == 1; }));
    // A null handler removes the watch. This comes before the descriptors are closed and before
    // `calls` goes out of scope, so the loop keeps no reference to either.
    EXPECT_EQ (dr_devices_set_socket_handler (r.devices, pair[0], nullptr, nullptr), AUD_SUCCESS);
    EXPECT_EQ (dr_devices_set_socket_handler (r.devices, pair[0], nullptr, nullptr), AUD_ERR_NOTFOUND) << "must exist";
    close (pair[0]);
    close (pair[1]);
}

// ----------------------------------------------------------------------------------
// Request table

TEST (DrDevices, SlotsRunOutAndAreHandedOutInRotation)
{
    Routing r;
    dr_device* owner = r.device ("Owner");
    std::vector<dr_request*> taken;
    // Sixteen allocations use up the initial table, so the seventeenth gets AUD_ERR_NOBUFS.
    for (int i = 0; i < 16; ++i)
    {
        dr_request* request = nullptr;
        ASSERT_EQ (dr_devices_allocate_request (r.devices, owner, recordCompletion, &request), AUD_SUCCESS);
        taken.push_back (request);
    }
    dr_request* none = nullptr;
    EXPECT_EQ (dr_devices_allocate_request (r.devices, owner, recordCompletion, &none), AUD_ERR_NOBUFS);
    // With 15 of 16 slots taken, the search has to go round the table to find slot 5, so the next
    // allocation returns that same pointer.
    EXPECT_EQ (dr_devices_complete_request (r.devices, taken[5], AUD_SUCCESS), AUD_SUCCESS);
    EXPECT_EQ (dr_devices_allocate_request (r.devices, owner, recordCompletion, &none), AUD_SUCCESS);
    EXPECT_EQ (none, taken[5]);
    // `taken[5]` now stands for the slot's second use, so this loop frees all sixteen and the
    // count falls to 0.
    for (dr_request* request : taken)
        dr_devices_cancel_request (r.devices, request);
    EXPECT_EQ (r.devices->in_use, 0u);

    // Resizing is allowed here because no request runs. The pointers in `taken` belong to the
    // earlier table and are only compared from here on, not followed.
    ASSERT_EQ (dr_devices_set_batch_capacity (r.devices, 4), AUD_SUCCESS);
    dr_request* a = nullptr;
    dr_request* b = nullptr;
    dr_request* c = nullptr;
    ASSERT_EQ (dr_devices_allocate_request (r.devices, owner, nullptr, &a), AUD_SUCCESS);
    ASSERT_EQ (dr_devices_allocate_request (r.devices, owner, nullptr, &b), AUD_SUCCESS);
    EXPECT_EQ (a, r.devices->requests + 0);
    EXPECT_EQ (dr_devices_cancel_request (r.devices, a), AUD_SUCCESS);
    EXPECT_EQ (dr_devices_cancel_request (r.devices, a), AUD_SUCCESS) << "a free slot is left alone";
    // Only `b` is left. Had the second cancel of `a` been counted, this would be 0.
    EXPECT_EQ (r.devices->in_use, 1u);
    ASSERT_EQ (dr_devices_allocate_request (r.devices, owner, nullptr, &c), AUD_SUCCESS);
    // Slots 0 and 1 went to `a` and `b`. Slot 0 is free again, yet the search goes on from the
    // last slot handed out and returns slot 2, so an old pointer is not reused at once.
    EXPECT_EQ (c, r.devices->requests + 2) << "a freed slot waits its turn";
    // Seventeen requests were cancelled with `recordCompletion` or no handler set, and none of
    // those cancels called it; the single entry comes from the one completed request.
    EXPECT_TRUE (completions.size() == 1 && completions[0].request == taken[5]);
}

// Requests are pointers into the table, so replacing the table while one runs would leave its
// holder with a stale pointer. A refusal must therefore change neither the table, its capacity nor
// the running request.
TEST (DrDevices, BatchCapacityIsRefusedWhileRequestsRun)
{
    Routing r;
    EXPECT_EQ (dr_devices_set_batch_capacity (r.devices, 0), AUD_ERR_INVALIDPARAMETER);
    dr_device* owner = r.device ("Owner");
    dr_request* running = nullptr;
    ASSERT_EQ (dr_devices_allocate_request (r.devices, owner, nullptr, &running), AUD_SUCCESS);
    dr_request* table = r.devices->requests;
    EXPECT_EQ (dr_devices_set_batch_capacity (r.devices, 100), AUD_ERR_INVALIDSTATE);
    EXPECT_EQ (r.devices->requests, table) << "the old table stays";
    EXPECT_EQ (r.devices->capacity, DR_DEVICES_INITIAL_SLOTS);
    EXPECT_EQ (running->in_use, 1u);
    dr_devices_cancel_request (r.devices, running);
    EXPECT_EQ (dr_devices_set_batch_capacity (r.devices, 100), AUD_SUCCESS);
    EXPECT_EQ (r.devices->capacity, 100u);
}

TEST (DrDevices, CompletionFreesTheSlotFirstAndPrefersTheStoredResult)
{
    Routing r;
    // One slot makes reuse certain: the next allocation can only return the same pointer, so
    // anything left over from the first use would show.
    ASSERT_EQ (dr_devices_set_batch_capacity (r.devices, 1), AUD_SUCCESS);
    dr_device* owner = r.device ("Owner");
    dr_request* first = r.request (owner);
    ASSERT_EQ (dr_devices_set_request_code (r.devices, first, 1), AUD_SUCCESS);
    // A result stored on the request takes precedence over the one passed to the completion, so
    // the AUD_SUCCESS given below is reported as AUD_ERR_TIMEDOUT.
    ASSERT_EQ (dr_devices_set_request_result (r.devices, first, AUD_ERR_TIMEDOUT), AUD_SUCCESS);

    dr_request* again = nullptr;
    onCompletion = [&] (dr_device* o, dr_request*, aud_error) {
        // The one slot is free again inside the handler.
        EXPECT_EQ (dr_devices_allocate_request (r.devices, o, recordCompletion, &again), AUD_SUCCESS);
    };
    ASSERT_EQ (dr_devices_complete_request (r.devices, first, AUD_SUCCESS), AUD_SUCCESS);
    ASSERT_EQ (completions.size(), 1u);
    EXPECT_EQ (completions[0].owner, owner);
    EXPECT_EQ (completions[0].error, AUD_ERR_TIMEDOUT) << "the stored result wins";
    EXPECT_EQ (again, first);
    // Starts at 9 so that a getter that wrote nothing would not pass for a cleared code.
    uint32_t code = 9;
    ASSERT_EQ (dr_devices_get_request_code (r.devices, again, &code), AUD_SUCCESS);
    EXPECT_EQ (code, 0u) << "cleared when the slot was freed";
    // Were the hook still set, the next completion would allocate the slot again, and the
    // following check needs it free.
    onCompletion = nullptr;

    ASSERT_EQ (dr_devices_complete_request (r.devices, again, AUD_ERR_FAULT), AUD_SUCCESS);
    EXPECT_EQ (completions.back().error, AUD_ERR_FAULT) << "a new allocation clears the stored result";
    // Two refusals are kept apart: a slot of the table that is not in use gives
    // AUD_ERR_INVALIDSTATE, while a null pointer or one from outside the table gives
    // AUD_ERR_INVALIDPARAMETER.
    EXPECT_EQ (dr_devices_complete_request (r.devices, again, AUD_SUCCESS), AUD_ERR_INVALIDSTATE);
    EXPECT_EQ (completions.size(), 2u) << "a free slot completes nothing";

    // A request on the stack has the right type but lies outside the table, so it must be
    // recognised by its address.
    dr_request foreign {};
    EXPECT_EQ (dr_devices_complete_request (r.devices, nullptr, AUD_SUCCESS), AUD_ERR_INVALIDPARAMETER);
    EXPECT_EQ (dr_devices_cancel_request (r.devices, &foreign), AUD_ERR_INVALIDPARAMETER);
    EXPECT_EQ (dr_devices_get_request_packet (r.devices, nullptr), nullptr);
    EXPECT_TRUE (r.logged ("dr_devices_complete_request: Unknown request id"));
    EXPECT_TRUE (r.logged ("dr_devices_cancel_request: Unknown request id"));
}

// ----------------------------------------------------------------------------------
// Devices

TEST (DrDevices, ReleasedDevicesAreDeletedOnTheNextPassWithoutTheirHandlers)
{
    Routing r;
    dr_device* first = r.device ("First");
    dr_device* second = r.device ("Second");
    EXPECT_EQ (r.devices->open.count, 2u);
    EXPECT_EQ (r.devices->open.first, first);
    // Left unanswered on purpose, to show what a release does to a request that is still running.
    dr_request* pending = r.request (second);

    // Releasing from inside a response handler: the device outlives the handler.
    onCompletion = [&] (dr_device* owner, dr_request*, aud_error) {
        // The release moves the device to the closed list, and deletion waits for a later loop
        // pass. Deleting at once would free the owner while the library is still completing its
        // request.
        dr_devices_release_device (r.devices, owner);
        EXPECT_FALSE (r.logged ("device 'First'")) << "not deleted inside its handler";
    };
    ASSERT_EQ (dr_devices_complete_request (r.devices, r.request (first), AUD_SUCCESS), AUD_SUCCESS);
    onCompletion = nullptr;
    EXPECT_FALSE (dr_devices_has_device (r.devices, first));
    EXPECT_EQ (r.devices->closed.count, 1u);
    // The refusal leaves the context usable, as the steps below rely on it. Devices on the closed
    // list do not hold up deletion; open ones do.
    EXPECT_EQ (dr_devices_delete (r.devices), AUD_ERR_INVALIDSTATE) << "Second is still open";

    dr_devices_release_device (r.devices, second);
    EXPECT_EQ (pending->in_use, 0u);
    // The one entry is First's own response; ending `pending` added none.
    EXPECT_EQ (completions.size(), 1u) << "a released device's requests end without handlers";
    EXPECT_EQ (r.devices->closed.count, 2u);
    // One pass without waiting is enough for both devices, although they were released at
    // different moments.
    r.pumpOnce (0);
    EXPECT_EQ (r.devices->closed.count, 0u);
    EXPECT_TRUE (r.logged ("dr_device_delete: starting, device 'First'"));
    EXPECT_TRUE (r.logged ("dr_device_delete: starting, device 'Second'"));
    EXPECT_EQ (r.devices->deferred_delete, 0u);
}

TEST (DrDevices, AComingDomainChangePutsEveryOpenDeviceInError)
{
    Routing r;
    dr_device* a = r.device ("A");
    dr_device* b = r.device ("B");
    std::vector<int> events;
    // The callback collects the event numbers through its context: 0 for the announcement, 1 for
    // the change itself.
    dr_devices_set_domain_event_callback (r.devices, [] (dr_devices*, void* context, int event) {
        static_cast<std::vector<int>*> (context)->push_back (event);
    }, &events);
    dapi_client* registration = r.devices->registration;
    ASSERT_NE (registration, nullptr);
    dapi_change change {};
    change.kind = DAPI_CHANGE_DOMAIN_ABOUT_TO_CHANGE;
    // The changes are delivered by calling the registration's callback directly, so no domain
    // service has to be running.
    registration->callback (registration, &change);
    change.kind = DAPI_CHANGE_DOMAIN_CHANGED;
    registration->callback (registration, &change);
    EXPECT_EQ (events, (std::vector<int> { 0, 1 }));
    for (dr_device* d : { a, b })
    {
        EXPECT_EQ (dr_device_get_state (d), DR_DEVICE_STATE_ERROR);
        EXPECT_EQ (d->error, AUD_ERR_POLICY);
        EXPECT_STREQ (dr_device_get_error_action (d), "Device closed due to domain change");
    }

    // A mode change without a known domain touches nothing; with one, a running look-up
    // of a resolving device is dropped when the domain stops being managed.
    dr_device* c = r.device ("C");
    // Set by hand to stand for a running look-up; 7 is just a value that can be told from 0.
    c->lookup_id = 7;
    change.kind = DAPI_CHANGE_DOMAIN_MODE;
    change.mode = DAPI_DOMAIN_MODE_ADHOC;
    registration->callback (registration, &change);
    // The domain id has not been filled in yet, so the switch to ad hoc mode leaves the look-up
    // alone.
    EXPECT_EQ (c->lookup_id, 7);
    // With an id in place the same change takes effect: `lookup_id` goes from 7 to 0, while the
    // device itself stays in the resolving state.
    std::memset (registration->info.id, 0x11, sizeof (registration->info.id));
    registration->callback (registration, &change);
    EXPECT_EQ (c->lookup_id, 0);
    EXPECT_EQ (dr_device_get_state (c), DR_DEVICE_STATE_RESOLVING);
}

// ----------------------------------------------------------------------------------
// Through the domain

namespace
{
    // Takes the place of the relay's sending side. Packets are copied here instead of leaving the
    // process, and success is reported so that the request goes on to wait for its answer.
    struct Relayed
    {
        std::vector<std::vector<uint8_t>> packets;
        static aud_error capture (void* owner, const uint8_t* packet, size_t length)
        {
            static_cast<Relayed*> (owner)->packets.emplace_back (packet, packet + length);
            return AUD_SUCCESS;
        }
    };

    /** A domain answer to the routing context: a transport record with the request id,
        the status, and (status 0) the routing message. */
    std::vector<uint8_t> domainAnswer (uint16_t port, uint16_t id, uint16_t status, const std::string& routing)
    {
        std::vector<uint8_t> buffer (1600);
        dapi_msg_writer writer {};
        dapi_msg_writer_init_addressed (&writer, buffer.data(), buffer.size(), DAPI_MSG_ADDRESS_AREA);
        dapi_msg_set_destination (&writer, 0x0A000001, port);
        dapi_msg_out out {};
        dapi_msg_begin_response (&writer, &out, DAPI_MSG_TYPE_TRANSPORT, id);
        dapi_put16 (dapi_msg_out_first (&out) + 2, status);
        if (status == 0)
            dapi_msg_write_transport (&out, reinterpret_cast<const uint8_t*> (routing.data()), routing.size());
        // The buffer starts larger than needed and is cut to the bytes written, since the
        // dispatcher is given the vector's size as the packet length.
        buffer.resize (dapi_msg_writer_length (&writer));
        return buffer;
    }
}

TEST (DrDevices, DomainRequestsAndTheirAnswers)
{
    Routing r;
    dapi_msg_dispatcher* relay = dapi_env_get_relay (r.env);
    Relayed relayed;
    // The capture function is what lets domain sends succeed in a test; without one, and with no
    // domain session, they end in AUD_ERR_INVALIDSTATE.
    dapi_msg_dispatcher_set_send (relay, Relayed::capture, &relayed);
    const uint16_t port = dapi_client_get_id (r.devices->registration);

    dr_device* device = r.device ("Domain-Box");
    device->through_domain = 1;
    device->domain_address = { 0x0A000009, 77 };

    // The packet's capacity: the domain's largest message while the domain is unknown.
    std::memset (r.devices->registration->info.id, 0, DAPI_DOMAIN_ID_SIZE);
    dr_request* unknown = r.request (device);
    EXPECT_EQ (unknown->packet.capacity, 1388u);
    dr_devices_cancel_request (r.devices, unknown);
    // The capacity is settled per request, so the id is changed before the next ones are
    // allocated; they get the default capacity instead of 1388.
    std::memset (r.devices->registration->info.id, 0x22, DAPI_DOMAIN_ID_SIZE);

    dr_request* ok = r.request (device, 0x1002);
    ASSERT_EQ (dr_device_send (device, ok), AUD_SUCCESS);
    EXPECT_EQ (ok->packet.capacity, DGCP_DEFAULT_CAPACITY);
    // Ids are given out when a request is sent. `unknown` was cancelled unsent and used none, so
    // the first is 1 and the next 2.
    EXPECT_EQ (ok->domain_request_id, 1);
    dr_request* refused = r.request (device, 0x1002);
    ASSERT_EQ (dr_device_send (device, refused), AUD_SUCCESS);
    EXPECT_EQ (refused->domain_request_id, 2);

    // What left: a request packet to the device's domain address carrying the message.
    ASSERT_EQ (relayed.packets.size(), 2u);
    dapi_msg_addresses addresses {};
    ASSERT_EQ (dapi_msg_get_addresses (relayed.packets[0].data(), relayed.packets[0].size(), &addresses), AUD_SUCCESS);
    EXPECT_EQ (addresses.kind, DAPI_MSG_KIND_REQUEST);
    EXPECT_EQ (addresses.destination_node, 0x0A000009u);
    EXPECT_EQ (addresses.destination_port, 77);
    EXPECT_EQ (addresses.source_port, port);
    dapi_msg_reader reader {};
    ASSERT_EQ (dapi_msg_open (&reader, relayed.packets[0].data(), relayed.packets[0].size()), AUD_SUCCESS);
    dapi_msg message {};
    ASSERT_EQ (dapi_msg_read (&reader, 0, &message), AUD_SUCCESS);
    // Both start at values the packet does not carry, so the reader has to fill them in.
    uint16_t status = 9, id = 0;
    const uint8_t* payload = nullptr;
    size_t length = 0;
    ASSERT_EQ (dapi_msg_read_transport (&message, &status, &id, &payload, &length), AUD_SUCCESS);
    EXPECT_EQ (id, 1);
    // The payload is the bare ten-byte header, with the sequence number at offset 4 and the opcode
    // at offset 6.
    ASSERT_EQ (length, 10u);
    EXPECT_EQ (dgcp_read16 (payload + 4), ok->sequence);
    EXPECT_EQ (dgcp_read16 (payload + 6), 0x1002);

    // Status 0 carries the device's answer, matched by its sequence number; status 6 is
    // a transport error for the request of that id.
    const auto answer = domainAnswer (port, 1, 0, VSimulatedDanteDevice::Vencode (0x2801, ok->sequence, 0x1002, 1,
                                                                                     std::string ("Box", 4)));
    ASSERT_EQ (dapi_msg_dispatcher_receive (relay, answer.data(), answer.size()), AUD_SUCCESS);
    // Carries no routing message and so no sequence number. Id 2 leads to `refused`, and status 6
    // becomes AUD_ERR_POLICY.
    const auto policy = domainAnswer (port, 2, 6, {});
    ASSERT_EQ (dapi_msg_dispatcher_receive (relay, policy.data(), policy.size()), AUD_SUCCESS);
    ASSERT_EQ (completions.size(), 2u);
    EXPECT_EQ (completions[0].request, ok);
    EXPECT_EQ (completions[0].error, AUD_SUCCESS);
    EXPECT_EQ (completions[1].request, refused);
    EXPECT_EQ (completions[1].error, AUD_ERR_POLICY);
    EXPECT_TRUE (r.logged ("dr_devices_process_domain_message: Got a message from DDM (14 bytes)"));

    // Unknown ids, malformed records and device updates are dropped.
    EXPECT_EQ (dr_devices_process_domain_error (r.devices, 77, AUD_ERR_SYSTEM), AUD_ERR_INVALIDPARAMETER);
    EXPECT_TRUE (r.logged ("dr_devices_process_domain_error: Unknown DDP request id 77"));
    // Only ids 1 and 2 were given out, so an error for id 3 finds no request and the count stays
    // at 2.
    const auto late = domainAnswer (port, 3, 2, {});
    dapi_msg_dispatcher_receive (relay, late.data(), late.size());
    EXPECT_EQ (completions.size(), 2u);
    // Six bytes cannot hold the ten-byte header, so the message is dropped before any matching by
    // sequence number.
    const auto shortPayload = domainAnswer (port, 4, 0, std::string (6, '\0'));
    dapi_msg_dispatcher_receive (relay, shortPayload.data(), shortPayload.size());
    EXPECT_TRUE (r.logged ("Dropped a message of 6 bytes"));
    std::vector<uint8_t> update (256);
    dapi_msg_writer writer {};
    dapi_msg_writer_init_addressed (&writer, update.data(), update.size(), DAPI_MSG_ADDRESS_AREA);
    dapi_msg_set_destination (&writer, 0x0A000001, port);
    dapi_msg_out out {};
    dapi_msg_begin_request (&writer, &out, 0x200A, 1);
    update.resize (dapi_msg_writer_length (&writer));
    // Emptied so that anything sent in reaction to the update would show up.
    relayed.packets.clear();
    EXPECT_EQ (dapi_msg_dispatcher_receive (relay, update.data(), update.size()), AUD_SUCCESS);
    EXPECT_TRUE (relayed.packets.empty()) << "a device message without a body goes to the look-ups and changes nothing";
    EXPECT_EQ (completions.size(), 2u);
}

// A transport error is matched by id alone. If a slot kept the id of its earlier use, a late error
// for the cancelled request would end the new one.
TEST (DrDevices, AReusedSlotForgetsItsOldDomainRequestId)
{
    Routing r;
    Relayed relayed;
    dapi_msg_dispatcher_set_send (dapi_env_get_relay (r.env), Relayed::capture, &relayed);
    ASSERT_EQ (dr_devices_set_batch_capacity (r.devices, 1), AUD_SUCCESS);
    dr_device* device = r.device ("Domain-Box");
    device->through_domain = 1;
    device->domain_address = { 0x0A000009, 77 };
    dr_request* first = r.request (device);
    ASSERT_EQ (dr_device_send (device, first), AUD_SUCCESS);
    ASSERT_EQ (first->domain_request_id, 1);
    dr_devices_cancel_request (r.devices, first);

    // Allocated but not sent, so it has no domain id of its own yet.
    dr_request* second = r.request (device);
    ASSERT_EQ (second, first) << "the one slot again";
    EXPECT_EQ (dr_devices_process_domain_error (r.devices, 1, AUD_ERR_SYSTEM), AUD_ERR_INVALIDPARAMETER)
        << "an error for the old id is not the new request's";
    EXPECT_TRUE (completions.empty());
    EXPECT_EQ (second->in_use, 1u);
}

TEST (DrDevices, DomainRequestIdsSkipZeroAndMessagesHaveALimit)
{
    Routing r;
    dr_devices_domain* domain = r.devices->domain;
    ASSERT_NE (domain, nullptr);
    // Starts just below the 16-bit limit: the calls return 65534 and 65535, then pass over 0 and
    // go on with 1.
    domain->next_id = 65534;
    EXPECT_EQ (dr_devices_domain_next_request_id (domain), 65534);
    EXPECT_EQ (dr_devices_domain_next_request_id (domain), 65535);
    EXPECT_EQ (dr_devices_domain_next_request_id (domain), 1);
    EXPECT_EQ (dr_devices_domain_max_message (domain), 1388);

    const dr_domain_address address { 0x0A000009, 77 };
    // One byte over the limit of 1388. There is no session here either, so getting AUD_ERR_MSGSIZE
    // shows that the size is checked before the session.
    std::vector<uint8_t> big (1389, 0);
    EXPECT_EQ (dr_devices_domain_send (domain, &address, 5, big.data(), big.size()), AUD_ERR_MSGSIZE);
    EXPECT_EQ (dr_devices_domain_send (domain, &address, 5, big.data(), 0), AUD_ERR_INVALIDPARAMETER);
    // Exactly 1388 bytes pass the size check, so the send gets as far as the session check and
    // fails there.
    EXPECT_EQ (dr_devices_domain_send (domain, &address, 5, big.data(), 1388), AUD_ERR_INVALIDSTATE)
        << "the environment is in no domain session";
}

// ----------------------------------------------------------------------------------
// Against a simulated device on 127.0.0.2

TEST (DrDevicesOnTheWire, AHeaderOnlyRequestLeavesAsTenBytesAndItsAnswerCompletesIt)
{
    VSimulatedDanteDevice peer;
    ASSERT_TRUE (peer.VisOpen());
    Routing r;
    dr_device* device = r.device ("Stage", &peer);
    // A fixed sequence number makes the bytes on the wire predictable.
    r.devices->sequence = 0x0102;
    dr_request* request = r.request (device, 0);
    ASSERT_EQ (dr_device_send (device, request), AUD_SUCCESS);
    ASSERT_EQ (peer.Vserve (2000), 1);
    // In order: 28 01, the length 00 0A (10), the sequence 01 02, the opcode 00 00 and a zero
    // status. The length is passed explicitly because the zero bytes would otherwise end the
    // string early.
    const std::string expected ("\x28\x01\x00\x0A\x01\x02\x00\x00\x00\x00", 10);
    EXPECT_EQ (peer.VgetRequests()[0].bytes, expected);
    ASSERT_TRUE (r.pumpUntil ([] { return ! completions.empty(); }));
    EXPECT_EQ (completions[0].request, request);
    EXPECT_EQ (completions[0].error, AUD_SUCCESS);
    EXPECT_TRUE (r.logged ("dr_devices_process_socket_message: Got a message (10 bytes)"));
    EXPECT_TRUE (r.logged ("dr_devices_process_socket_message: finished"));

    // The answer's status decides the outcome.
    VSimulatedDanteDevice::Answer refused;
    refused.status = 0x0031;
    // The answer is set for opcode 0x3001 only and must be in place before the peer serves that
    // request. Its status 0x0031 reaches the handler as AUD_ERR_NOTSUPPORTED.
    peer.VsetAnswer (0x3001, refused);
    dr_request* properties = r.request (device, 0x3001);
    ASSERT_EQ (dr_device_send (device, properties), AUD_SUCCESS);
    peer.Vserve (2000);
    ASSERT_TRUE (r.pumpUntil ([] { return completions.size() == 2; }));
    EXPECT_EQ (completions[1].error, AUD_ERR_NOTSUPPORTED);
}

// Each send of a request takes a new sequence number and the slot remembers only the last, so an
// answer to an earlier send no longer finds it.
TEST (DrDevicesOnTheWire, OnlyTheLatestMessageOfASlotMatchesAndSequencesWrap)
{
    VSimulatedDanteDevice peer;
    ASSERT_TRUE (peer.VisOpen());
    VSimulatedDanteDevice::Answer late;
    late.action = VSimulatedDanteDevice::Action::late;
    // The peer holds its answers back until `VsendLate`, so both sends are made before either
    // answer arrives.
    peer.VsetAnswer (0, late);
    Routing r;
    dr_device* device = r.device ("Stage", &peer);
    r.devices->sequence = 0xFFFF;
    dr_request* request = r.request (device, 0);
    ASSERT_EQ (dr_device_send (device, request), AUD_SUCCESS);
    ASSERT_EQ (dr_device_send (device, request), AUD_SUCCESS);
    // The first send used 0xFFFF and the second wrapped to 0, which is now the only number that
    // matches.
    EXPECT_EQ (request->sequence, 0);
    ASSERT_EQ (peer.Vserve (2000), 2);
    ASSERT_EQ (peer.VgetRequests().size(), 2u);
    EXPECT_EQ (peer.VgetRequests()[0].sequence, 0xFFFF);
    EXPECT_EQ (peer.VgetRequests()[1].sequence, 0x0000) << "the sequence wraps from 0xFFFF to 0";

    peer.VsendLate();
    ASSERT_TRUE (r.pumpUntil ([] { return ! completions.empty(); }));
    // Waited for separately, because the completion may be seen before the stale answer has been
    // read.
    EXPECT_TRUE (r.pumpUntil ([&] { return r.logged ("Unhandled response seqnum=0xffff opcode=0x0000"); }))
        << "the answer to the first message is dropped";
    EXPECT_EQ (completions.size(), 1u);
}

TEST (DrDevicesOnTheWire, BadDatagramsAreDroppedAndMissingAddressesRefused)
{
    VSimulatedDanteDevice peer;
    ASSERT_TRUE (peer.VisOpen());
    Routing r;
    dr_device* device = r.device ("Stage", &peer);
    dr_request* request = r.request (device, 0x2000);
    ASSERT_EQ (dr_device_send (device, request), AUD_SUCCESS);
    peer.Vserve (2000);
    ASSERT_TRUE (r.pumpUntil ([] { return ! completions.empty(); }));
    // After one ordinary exchange the list is emptied, so that it can show below that the bad
    // datagrams completed nothing.
    completions.clear();

    // Six bytes, a status-0 message, and a length field below the header: each dropped
    // with a Debug line and nothing completed.
    request = r.request (device, 0x2000);
    // The peer is not served this time, so the only datagrams coming back are those sent by
    // `VsendRaw`.
    ASSERT_EQ (dr_device_send (device, request), AUD_SUCCESS);
    peer.VsendRaw (std::string ("\x28\x01\x00\x0A\x00\x00", 6));
    // Sequence and opcode both match the running request; the zero status alone marks it as a
    // request rather than an answer, and it is dropped.
    peer.VsendRaw (VSimulatedDanteDevice::Vencode (0x2801, request->sequence, 0x2000, 0));
    peer.VsendRaw (VSimulatedDanteDevice::Vencode (0x2801, request->sequence, 0x2000, 1, {}, 8));
    // Waits for the log line of the last datagram, so the first two should have been read by the
    // time they are checked.
    EXPECT_TRUE (r.pumpUntil ([&] { return r.logged ("length field 8"); }));
    EXPECT_TRUE (r.logged ("Dropped a message of 6 bytes"));
    char unexpected[80];
    std::snprintf (unexpected, sizeof (unexpected), "Unexpected request seqnum=0x%04x opcode=0x2000", request->sequence);
    EXPECT_TRUE (r.logged (unexpected));
    EXPECT_TRUE (completions.empty());
    // The request is still waiting, so the next well-formed answer can complete it.
    EXPECT_EQ (request->in_use, 1u);

    // A 40-byte answer whose length field says 400 is read as the 40 bytes that came.
    peer.VsendRaw (VSimulatedDanteDevice::Vencode (0x2801, request->sequence, 0x2000, 1, std::string (30, 'x'), 400));
    ASSERT_TRUE (r.pumpUntil ([] { return ! completions.empty(); }));
    EXPECT_TRUE (r.logged ("Got a message (40 bytes)"));

    // Without an address nothing can be sent.
    dr_device* nowhere = r.device ("Nowhere");
    dr_request* stuck = r.request (nowhere, 0);
    EXPECT_EQ (dr_device_send (nowhere, stuck), AUD_ERR_INVALIDSTATE);
    EXPECT_EQ (dr_devices_send_request (r.devices, stuck, &stuck->packet, nullptr, 0), AUD_ERR_INVALIDSTATE);
    // Byte 3 is the low byte of the length field, so the length drops from 10 to 4, less than the
    // header itself.
    stuck->packet.bytes[3] = 4;   // a length field that is no message
    // Borrowed from the device that has an address, so that the send gets past the address check
    // and fails on the length.
    aud_sockaddr address = device->addresses[0];
    EXPECT_EQ (dr_devices_send_request (r.devices, stuck, &stuck->packet, &address, 1), AUD_ERR_MSGSIZE);
}
