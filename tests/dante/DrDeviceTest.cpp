/*
 * Runs routing devices against a simulated Dante device on the loopback network and checks their
 * state machine, queries, channels, names and properties. A test sets the peer's answers per
 * opcode, opens a device at the peer's fixed address and lets DeviceRouting::exchange alternate
 * between serving the peer and turning the runtime. Plain callback functions write completions and
 * change masks into file-level vectors, which the DeviceRouting constructor clears. Because of
 * that shared state, one DeviceRouting at a time should be alive. Answers must be set before the
 * request they belong to is served.
 */
#include "dante/library/aud/aud_event_loop.h"
#include "dante/library/aud/aud_log.h"
#include "dante/library/aud/aud_runtime.h"
#include "dante/VDanteRuntimeTurn.h"
#include "dante/library/dapi/dapi_env.h"
#include "dante/library/dr/dr_device.h"
#include "dante/library/dr/dr_channel.h"
#include "dante/library/dr/dr_devices.h"
#include "dante/library/dr/dr_error.h"
#include "dante/library/dt_dnssd/dt_dns_loopback.h"

#include "peers/VSimulatedDanteDevice.h"

#include <gtest/gtest.h>


#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
    // The request pointer is kept as an identity and is not followed later, since its slot may
    // have been given back by then.
    struct DrDeviceCompletion
    {
        dr_request* request;
        aud_error error;
    };

    // Kept at file level because the library takes plain function pointers, which cannot capture a
    // test's locals.
    std::vector<DrDeviceCompletion> drDeviceCompletions;
    std::function<void (dr_device*, dr_request*, aud_error)> drDeviceOnCompletion;
    std::vector<uint32_t> drDeviceChanges;
    std::vector<int> drDeviceStatesSeen;

    // Records before it runs the hook, so a test waiting for a completion sees it even when the
    // hook closes the device.
    void drDeviceRecordCompletion (dr_device* owner, dr_request* request, aud_error error)
    {
        drDeviceCompletions.push_back ({ request, error });
        if (drDeviceOnCompletion)
            drDeviceOnCompletion (owner, request, error);
    }

    // The state is read when the call arrives. If several state changes were merged into one call,
    // the list would show the last of them.
    void drDeviceRecordChange (dr_device* device, uint32_t changes)
    {
        drDeviceChanges.push_back (changes);
        if ((changes & DR_DEVICE_CHANGE_STATE) != 0)
            drDeviceStatesSeen.push_back (device->state);
    }

    // Big-endian encoding as the messages use it: be32 (0x04010002) gives the bytes 04 01 00 02.
    std::string be16 (uint16_t v) { return std::string { (char) (v >> 8), (char) v }; }
    std::string be32 (uint32_t v) { return be16 ((uint16_t) (v >> 16)) + be16 ((uint16_t) v); }

    /** A capabilities body: bits, tx, rx, unused, tx flows, rx flows, max tx flow id,
        max rx flow id, labels, unused, sizing, then the 32-bit flags word at byte 32. */
    std::string capabilitiesBody (uint16_t bits, uint16_t tx, uint16_t rx, uint32_t flags = 0)
    {
        // Passing 0x100 as the first word makes the names step ask with 0x1003 instead of 0x1002.
        // The counts given as tx and rx become the device's channel counts.
        return be16 (bits) + be16 (tx) + be16 (rx) + be16 (0) + be16 (4) + be16 (4) + be16 (4) + be16 (4) + be16 (0)
               + be16 (0) + be16 (1) + be16 (0) + be32 (flags);
    }

    /** A list body of (number, value) pairs. */
    std::string pairsBody (const std::vector<std::pair<uint16_t, uint16_t>>& pairs, const std::string& heap = {})
    {
        // The braces build a string of two characters, the count written twice; round brackets
        // would mean a repeat count and a character. Behind a 10-byte header the pairs start at
        // byte 12 of the message, so with two pairs the heap begins at 12 + 2 * 4 = 20. Offsets
        // stored in pairs count from the start of the message.
        std::string body { (char) pairs.size(), (char) pairs.size() };
        for (const auto& p : pairs)
            body += be16 (p.first) + be16 (p.second);
        return body + heap;
    }

    struct DeviceRouting
    {
        dapi_env* env = nullptr;
        dr_devices* devices = nullptr;
        std::vector<std::string> lines;

        DeviceRouting()
        {
            // Emptied before the context exists, so whatever it reports belongs to the current
            // test.
            drDeviceCompletions.clear();
            drDeviceChanges.clear();
            drDeviceStatesSeen.clear();
            drDeviceOnCompletion = nullptr;
            EXPECT_EQ (dapi_env_new (&env), AUD_SUCCESS);
            aud_log_t* logger = aud_env_get_logger (dapi_env_get_aud_env (env));
            aud_log_set_level (logger, AUD_LOG_SINK_CALLBACK, AUD_LOG_DEBUG);
            // The lambda has no captures because the logger wants a plain function; it finds this
            // object through callback_context. The logger therefore holds a pointer to this
            // object, which must not move while the environment lives. The text is copied by its
            // length.
            aud_log_set_callback (logger, [] (aud_log_t* l, const char*, unsigned, const char* text, size_t length) {
                static_cast<DeviceRouting*> (l->callback_context)->lines.emplace_back (text, length);
            }, this);
            EXPECT_EQ (dr_devices_new (env, &devices), AUD_SUCCESS);
        }

        ~DeviceRouting()
        {
            // The hook goes first, so a completion raised while devices are closing cannot run a
            // test's code on a device on its way out.
            drDeviceOnCompletion = nullptr;
            while (devices->open.first != nullptr)
                dr_device_close (devices->open.first);
            // One turn of the runtime lets deletions that were put off finish, before the context
            // is deleted and would refuse over a device still open.
            pumpOnce (0);
            EXPECT_EQ (dr_devices_delete (devices), AUD_SUCCESS);
            EXPECT_EQ (dapi_env_delete (env), AUD_SUCCESS);
        }

        // Searches for a part of a line in what was logged since construction. The lines are not
        // reset, so a match may stem from an earlier step of the same test.
        bool logged (const std::string& text) const
        {
            for (const std::string& line : lines)
                if (line.find (text) != std::string::npos)
                    return true;
            return false;
        }

        void pumpOnce (int waitMs)
        {
            aud_runtime* runtime = dapi_env_get_runtime (env);
            VrunDanteRuntimeTurn (runtime, waitMs);
        }

        /** Serves the peer and runs the loop until `done`, at most about two seconds. */
        bool exchange (VSimulatedDanteDevice& peer, const std::function<bool()>& done)
        {
            // 100 rounds of 5 ms for the peer and 15 ms for the runtime make up the two seconds.
            // The condition is tested before a round, so one already met returns without serving
            // anything. The peer goes first, because a request sent before this call is already
            // waiting for it.
            for (int i = 0; i < 100 && ! done(); ++i)
            {
                peer.Vserve (5);
                pumpOnce (15);
            }
            return done();
        }

        dr_device* open (const VSimulatedDanteDevice& peer)
        {
            // A fixed address skips name resolution, so the device starts out RESOLVED and can be
            // queried at once.
            dr_device_config config {};
            config.networks = 1;
            config.flags = DR_DEVICE_CONFIG_FIXED_ADDRESSES;
            config.fixed[0].address = peer.VgetAddressValue();
            config.fixed[0].port = peer.VgetPort();
            dr_device* device = nullptr;
            EXPECT_EQ (dr_device_open_with_config (devices, &config, &device), AUD_SUCCESS);
            // Installed after opening, so changes raised by the opening itself are not recorded
            // and the first state seen is the one the query brings.
            if (device != nullptr)
                dr_device_set_state_changed_callback (device, drDeviceRecordChange);
            return device;
        }

        /** Runs the query sequence to its end. */
        aud_error query (VSimulatedDanteDevice& peer, dr_device* device)
        {
            // Earlier completions stay in the vector, so the wait is for growth beyond this count
            // and not for a non-empty vector.
            const size_t before = drDeviceCompletions.size();
            const aud_error sent = dr_device_query_capabilities (device, drDeviceRecordCompletion, nullptr);
            if (sent != AUD_SUCCESS)
                return sent;
            // AUD_ERR_TIMEDOUT here is the helper's own sign that no completion came within the
            // exchange limit, as opposed to an error the device reported.
            if (! exchange (peer, [&] { return drDeviceCompletions.size() > before; }))
                return AUD_ERR_TIMEDOUT;
            return drDeviceCompletions.back().error;
        }
    };

    // Gives the opcodes in the order the peer received them, from its creation on. Tests that care
    // about later requests skip the first ones by a count taken beforehand.
    std::vector<uint16_t> opcodesOf (const VSimulatedDanteDevice& peer)
    {
        std::vector<uint16_t> opcodes;
        for (const auto& request : peer.VgetRequests())
            opcodes.push_back (request.opcode);
        return opcodes;
    }

    // Status 1 is the success status the peer answers with; a test passes another value, such as
    // 0x000F, to have the request refused.
    VSimulatedDanteDevice::Answer answer (const std::string& body, uint16_t status = 1)
    {
        VSimulatedDanteDevice::Answer a;
        a.body = body;
        a.status = status;
        return a;
    }
}

// ----------------------------------------------------------------------------------
// Opening and the query sequence

TEST (DrDevice, OpensWithFixedAddressesAndQueriesItsWayToActive)
{
    VSimulatedDanteDevice peer;
    ASSERT_TRUE (peer.VisOpen());
    // One answer for each step of the sequence: capabilities, then property availability, then
    // names.
    peer.VsetAnswer (0x1000, answer (capabilitiesBody (0, 2, 3)));
    // The value of a pair is a mask: 1 means readable, 2 writable, so 3 is both. 0x7777 is a
    // property without a row and must leave no trace.
    peer.VsetAnswer (0x1102, answer (pairsBody ({ { 0x8205, 3 }, { 0x0211, 1 }, { 0x7777, 3 } })));
    // Length 7 takes in the terminating zero, which is part of the name on the wire.
    peer.VsetAnswer (0x1002, answer (std::string ("StageA", 7)));
    DeviceRouting r;
    dr_device* device = r.open (peer);
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (dr_device_get_state (device), DR_DEVICE_STATE_RESOLVED);
    // Components can be updated once the device is ACTIVE, not already when its address is known.
    EXPECT_EQ (dr_device_update_component (device, drDeviceRecordCompletion, nullptr, 5), AUD_ERR_INVALIDSTATE);

    EXPECT_EQ (r.query (peer, device), AUD_SUCCESS);
    EXPECT_EQ (opcodesOf (peer), (std::vector<uint16_t> { 0x1000, 0x1102, 0x1002 }));
    for (const auto& request : peer.VgetRequests())
        EXPECT_EQ (request.version, 0x2801);
    EXPECT_EQ (dr_device_get_state (device), DR_DEVICE_STATE_ACTIVE);
    EXPECT_EQ (drDeviceStatesSeen, (std::vector<int> { DR_DEVICE_STATE_QUERYING, DR_DEVICE_STATE_ACTIVE }));
    EXPECT_EQ (device->tx_count, 2);
    EXPECT_EQ (device->rx_count, 3);
    // The masks have one bit per property row. 0x8205 sits in row 1 and 0x0211 in row 3, so
    // writable is 0x2 and readable is 0x2 + 0x8 = 0xA.
    EXPECT_EQ (device->properties.writable, 0x2u) << "0x8205 writable, 0x0211 readable only, unknown rows skipped";
    EXPECT_EQ (device->properties.readable, 0xAu);
    EXPECT_STREQ (dr_device_get_name (device), "StageA");
    // The sequence learned which properties exist but not their values, so the component still
    // waits for an update.
    EXPECT_TRUE (dr_device_component_is_stale (device, DR_DEVICE_COMPONENT_PROPERTIES));

    // The same capabilities again keep it ACTIVE; one more receive channel does not.
    EXPECT_EQ (r.query (peer, device), AUD_SUCCESS);
    EXPECT_EQ (dr_device_get_state (device), DR_DEVICE_STATE_ACTIVE);
    // Receive channels go from 3 to 4 while the transmit count stays, so this one difference must
    // be enough to end in ERROR.
    peer.VsetAnswer (0x1000, answer (capabilitiesBody (0, 2, 4)));
    EXPECT_EQ (r.query (peer, device), DR_ERR_CAPABILITIES_CHANGED);
    EXPECT_EQ (dr_device_get_state (device), DR_DEVICE_STATE_ERROR);
    EXPECT_EQ (dr_device_get_error (device), DR_ERR_CAPABILITIES_CHANGED);
    EXPECT_STREQ (dr_device_get_error_action (device), "Querying capabilities");
}

TEST (DrDevice, OpeningNeedsAnAddressOrAResolution)
{
    DeviceRouting r;
    const uint32_t open = r.devices->open.count;
    dr_device_config config {};
    // Two networks are announced, but both fixed addresses stay zero, so there is nothing to reach
    // the device at.
    config.networks = 2;
    config.flags = DR_DEVICE_CONFIG_FIXED_ADDRESSES;
    dr_device* device = nullptr;
    EXPECT_EQ (dr_device_open_with_config (r.devices, &config, &device), AUD_ERR_NOTFOUND);
    EXPECT_EQ (r.devices->open.count, open) << "a failed opening leaves no device behind";
    // The loopback replaces the DNS-SD service, and its next start is made to fail so that opening
    // by name has no way to resolve.
    dt_dns_loopback* dnssd = dt_dns_loopback_new();
    dt_dns_service_set (dt_dns_loopback_service (dnssd));
    dt_dns_loopback_fail_next_start (dnssd, DT_DNS_ERR_UNKNOWN);
    EXPECT_EQ (dr_device_open (r.devices, "Stage", &device), AUD_ERR_NOTFOUND) << "no name resolution can start";
    EXPECT_EQ (r.devices->open.count, open);
    // The service is taken out before the loopback is deleted; otherwise the library would keep a
    // pointer to a deleted object.
    dt_dns_service_set (nullptr);
    dt_dns_loopback_delete (dnssd);
    // Without the fixed-address flag the configuration offers neither a usable address nor a name,
    // which is a wrong parameter rather than a failed search.
    config.flags = 0;
    EXPECT_EQ (dr_device_open_with_config (r.devices, &config, &device), AUD_ERR_INVALIDPARAMETER);
    EXPECT_EQ (dr_device_open_with_config (r.devices, nullptr, &device), AUD_ERR_INVALIDPARAMETER);

    // Port 0 stands for 4440.
    config.flags = DR_DEVICE_CONFIG_FIXED_ADDRESSES;
    config.networks = 1;
    aud_sockaddr probe {};
    aud_sockaddr_from_string (&probe, AF_INET, "127.0.0.2", 0);
    // The port in the same entry is still the zero from the initialisation, which is the value
    // under test.
    config.fixed[0].address = probe.addr.sin_addr.s_addr;
    ASSERT_EQ (dr_device_open_with_config (r.devices, &config, &device), AUD_SUCCESS);
    EXPECT_EQ (aud_sockaddr_get_port (&device->addresses[0]), 4440);
    // Success means that the request was sent. Nobody answers at this address, and the destructor
    // closes the device with the request still open.
    EXPECT_EQ (dr_device_query_capabilities (device, drDeviceRecordCompletion, nullptr), AUD_SUCCESS);

    // A device still open keeps the context alive.
    EXPECT_EQ (dr_devices_delete (r.devices), AUD_ERR_INVALIDSTATE);
}

TEST (DrDevice, ACapabilitiesRefusalMeansADeviceWithoutRouting)
{
    VSimulatedDanteDevice peer;
    ASSERT_TRUE (peer.VisOpen());
    // Status 0x000F refuses the capabilities request. The device takes that as having no routing,
    // so the query succeeds and stops after this step.
    peer.VsetAnswer (0x1000, answer ({}, 0x000F));
    DeviceRouting r;
    dr_device* device = r.open (peer);
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (r.query (peer, device), AUD_SUCCESS);
    EXPECT_EQ (opcodesOf (peer), (std::vector<uint16_t> { 0x1000 })) << "no property or names step";
    EXPECT_EQ (dr_device_get_state (device), DR_DEVICE_STATE_ACTIVE);
    EXPECT_EQ (device->tx_count + device->rx_count, 0);
    // The whole word is compared: the value 2 is set for the missing routing, while the lowest
    // bit, used for a separate advertised name, stays clear.
    EXPECT_EQ (device->status_flags, 2u);
}

TEST (DrDevice, TheApplicationReachesTheChannelsOnlyWhileTheDeviceIsActive)
{
    VSimulatedDanteDevice peer;
    ASSERT_TRUE (peer.VisOpen());
    // Shared by the cases below, which replace just the answers for 0x1000 and 0x1002.
    peer.VsetAnswer (0x1102, answer (pairsBody ({ { 0x8205, 3 } })));
    DeviceRouting r;
    VSimulatedDanteDevice::Answer silent;
    // Leaves the names request unanswered, which holds a device in QUERYING after its channel
    // records were made.
    silent.action = VSimulatedDanteDevice::Action::silent;

    // Each state, reached as the device gets there; two of them before ACTIVE already
    // hold channel records (the names step still running, and an ERROR after a change
    // of capabilities), which the application must not reach all the same.
    struct Case
    {
        // The make function brings a fresh device into the state named. The counts tx and rx are
        // what the application may see, not what the device holds: they are 0 for a QUERYING
        // device that already has 2 and 3 records.
        const char* state;
        std::function<dr_device*()> make;
        int expectedState;
        aud_error result;
        uint16_t tx, rx;
    };
    const auto opened = [&r, &peer] { return r.open (peer); };
    const auto queried = [&] (const std::string& capabilities, bool answerNames) {
        peer.VsetAnswer (0x1000, answer (capabilities));
        peer.VsetAnswer (0x1002, answerNames ? answer (std::string ("StageA", 7)) : silent);
        dr_device* device = r.open (peer);
        const size_t before = drDeviceCompletions.size();
        EXPECT_EQ (dr_device_query_capabilities (device, drDeviceRecordCompletion, nullptr), AUD_SUCCESS);
        // With names answered, the completion marks the end. With a silent peer the test cannot
        // wait for it, so it waits until the channel records exist and no step is left to start.
        if (answerNames)
            EXPECT_TRUE (r.exchange (peer, [&] { return drDeviceCompletions.size() > before; }));
        else
            EXPECT_TRUE (r.exchange (peer, [&] { return device->txchannels != nullptr && device->pending_steps == 0; }));
        return device;
    };
    const Case cases[] = {
        { "RESOLVING", [&r] { dr_device* d = nullptr; EXPECT_EQ (dr_device_new (r.devices, "Stage", &d), AUD_SUCCESS); return d; },
          DR_DEVICE_STATE_RESOLVING, AUD_ERR_INVALIDSTATE, 0, 0 },
        { "RESOLVED", opened, DR_DEVICE_STATE_RESOLVED, AUD_ERR_INVALIDSTATE, 0, 0 },
        { "QUERYING, records made", [&] { return queried (capabilitiesBody (0, 2, 3), false); },
          DR_DEVICE_STATE_QUERYING, AUD_ERR_INVALIDSTATE, 0, 0 },
        { "ACTIVE", [&] { return queried (capabilitiesBody (0, 2, 3), true); }, DR_DEVICE_STATE_ACTIVE, AUD_SUCCESS, 2, 3 },
        { "ACTIVE, no routing", [&] {
              peer.VsetAnswer (0x1000, answer ({}, 0x000F));
              dr_device* device = r.open (peer);
              EXPECT_EQ (r.query (peer, device), AUD_SUCCESS);
              return device; },
          DR_DEVICE_STATE_ACTIVE, AUD_SUCCESS, 0, 0 },
        { "ERROR, records kept", [&] {
              // Goes through ACTIVE first so that records exist, then one more receive channel
              // turns the repeated query into an error while the records stay.
              dr_device* device = queried (capabilitiesBody (0, 2, 3), true);
              peer.VsetAnswer (0x1000, answer (capabilitiesBody (0, 2, 4)));
              EXPECT_EQ (r.query (peer, device), DR_ERR_CAPABILITIES_CHANGED);
              EXPECT_NE (device->rxchannels, nullptr);
              return device; },
          DR_DEVICE_STATE_ERROR, AUD_ERR_INVALIDSTATE, 0, 0 },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.state);
        // The device is made inside the loop and not when the table is built, because the cases
        // overwrite the same answers of one peer.
        dr_device* device = c.make();
        ASSERT_NE (device, nullptr);
        ASSERT_EQ (dr_device_get_state (device), c.expectedState);

        // 99 and the address 1 are marks that must not survive: the outputs have to be written
        // even when the call is refused.
        uint16_t count = 99;
        dr_txchannel* transmit = reinterpret_cast<dr_txchannel*> (1);
        EXPECT_EQ (dr_device_get_txchannels (device, &count, &transmit), c.result);
        EXPECT_EQ (count, c.tx);
        EXPECT_EQ (transmit, c.tx > 0 ? device->txchannels : nullptr);
        dr_rxchannel* receive = reinterpret_cast<dr_rxchannel*> (1);
        count = 99;
        EXPECT_EQ (dr_device_get_rxchannels (device, &count, &receive), c.result);
        EXPECT_EQ (count, c.rx);
        EXPECT_EQ (receive, c.rx > 0 ? device->rxchannels : nullptr);

        // The look-ups: inside the counts only, and only while ACTIVE.
        EXPECT_EQ (dr_device_txchannel_with_id (device, 1), c.tx > 0 ? &device->txchannels[0] : nullptr);
        EXPECT_EQ (dr_device_txchannel_with_id (device, c.tx), c.tx > 0 ? &device->txchannels[c.tx - 1] : nullptr);
        // One past the visible count. In the QUERYING and ERROR cases this is id 1, for which a
        // record exists, so the null comes from the state and not from the range.
        EXPECT_EQ (dr_device_txchannel_with_id (device, (uint16_t) (c.tx + 1)), nullptr);
        EXPECT_EQ (dr_device_rxchannel_with_id (device, c.rx), c.rx > 0 ? &device->rxchannels[c.rx - 1] : nullptr);
        EXPECT_EQ (dr_device_rxchannel_with_id (device, (uint16_t) (c.rx + 1)), nullptr);
        EXPECT_EQ (dr_device_rxchannel_with_id (device, 0), nullptr);
        EXPECT_EQ (dr_device_rxchannel_at_index (device, 0), c.rx > 0 ? &device->rxchannels[0] : nullptr);
        EXPECT_EQ (dr_device_rxchannel_at_index (device, 2), c.rx > 2 ? &device->rxchannels[2] : nullptr);
        EXPECT_EQ (dr_device_rxchannel_at_index (device, c.rx), nullptr);
        EXPECT_EQ (dr_device_rxchannel_at_index (device, UINT16_MAX), nullptr);
        // The library's own look-up still finds the records it holds, whatever the state.
        if (device->rxchannels != nullptr && device->rx_count > 0)
            EXPECT_EQ (dr_device_rxchannel (device, 1), &device->rxchannels[0]);

        // A null argument is refused in any state, and the outputs given are cleared.
        count = 99;
        EXPECT_EQ (dr_device_get_txchannels (device, &count, nullptr), AUD_ERR_INVALIDPARAMETER);
        EXPECT_EQ (count, 0);
        receive = reinterpret_cast<dr_rxchannel*> (1);
        EXPECT_EQ (dr_device_get_rxchannels (device, nullptr, &receive), AUD_ERR_INVALIDPARAMETER);
        EXPECT_EQ (receive, nullptr);
        // Closed before the next case, so a single device at a time talks to the shared peer.
        dr_device_close (device);
    }

    uint16_t count = 99;
    dr_txchannel* transmit = nullptr;
    dr_rxchannel* receive = nullptr;
    EXPECT_EQ (dr_device_get_txchannels (nullptr, &count, &transmit), AUD_ERR_INVALIDPARAMETER);
    EXPECT_EQ (dr_device_get_rxchannels (nullptr, &count, &receive), AUD_ERR_INVALIDPARAMETER);
    // One check after both calls: the count must have been cleared even though there was no device
    // to ask.
    EXPECT_EQ (count, 0);
    EXPECT_EQ (dr_device_txchannel_with_id (nullptr, 1), nullptr);
    EXPECT_EQ (dr_device_rxchannel_with_id (nullptr, 1), nullptr);
    EXPECT_EQ (dr_device_rxchannel_at_index (nullptr, 0), nullptr);
}

TEST (DrDevice, TxtRecordsGiveTheProtocolAndRouterVersions)
{
    DeviceRouting r;
    dr_device* device = nullptr;
    // Reading TXT data needs no address, so a device that was created but never opened is enough.
    ASSERT_EQ (dr_device_new (r.devices, "Stage", &device), AUD_SUCCESS);
    const auto txt = [] (const std::vector<std::string>& entries) {
        std::string bytes;
        for (const std::string& e : entries)
            bytes += (char) e.size() + e;
        return bytes;
    };
    struct Case { std::vector<std::string> entries; aud_error result; uint16_t protocol; };
    // The rows share one device and depend on their order. "2.7" lacks its patch number and an
    // empty value has none at all, so both keep the 0x2703 stored by the row before them. The last
    // row shows that the protocol version is stored even when the call reports AUD_ERR_NOTFOUND.
    const Case cases[] = {
        { { "arcp_vers=2.8.1", "router_vers=4.1.2" }, AUD_SUCCESS, 0x2801 },
        { { "router_vers=3.0.0", "arcp_vers=3.0.0" }, AUD_SUCCESS, 0x3000 },
        { { "arcp_vers=2.7.3" }, AUD_ERR_NOTFOUND, 0x2703 },
        { { "arcp_vers=2.7" }, AUD_ERR_NOTFOUND, 0x2703 },
        { { "arcp_vers=" }, AUD_ERR_NOTFOUND, 0x2703 },
        { { "arcp_vers=2.6.0", "router_vers=0.1.1" }, AUD_ERR_NOTFOUND, 0x2600 },
    };
    for (const Case& c : cases)
    {
        const std::string bytes = txt (c.entries);
        EXPECT_EQ (dr_device_extract_arcp_info (device, (const uint8_t*) bytes.data(), bytes.size()), c.result) << bytes;
        EXPECT_EQ (device->protocol_version, c.protocol) << bytes;
    }
    // The length byte 0x20 promises 32 characters, but just 15 follow. The literal is split
    // because the "a" after \x20 would otherwise be read as another hex digit.
    const std::string cut ("\x20" "arcp_vers=2.8.1", 16);
    EXPECT_EQ (dr_device_extract_arcp_info (device, (const uint8_t*) cut.data(), cut.size()), AUD_ERR_NOTFOUND)
        << "an entry longer than the record";

    // A 3.0.0 device is still sent 0x2801.
    const std::string three = txt ({ "arcp_vers=3.0.0", "router_vers=3.0.0" });
    ASSERT_EQ (dr_device_extract_arcp_info (device, (const uint8_t*) three.data(), three.size()), AUD_SUCCESS);
    dr_request* request = nullptr;
    ASSERT_EQ (dr_devices_allocate_request (r.devices, device, drDeviceRecordCompletion, &request), AUD_SUCCESS);
    // The header is read from the request's own buffer; nothing has to be sent for this check.
    EXPECT_EQ (dgcp_header_version (dr_device_begin_message (device, request, 0)), 0x2801);
    EXPECT_EQ (device->router_major, 3);
}

// ----------------------------------------------------------------------------------
// Answers and change notification

TEST (DrDevice, AnswersFromAnotherAddressOrPortAreRefused)
{
    // The peer answers the ping from a different address in one round and from a different port in
    // the other; both must fail in the same way.
    for (const auto action : { VSimulatedDanteDevice::Action::otherAddress, VSimulatedDanteDevice::Action::otherPort })
    {
        VSimulatedDanteDevice peer;
        ASSERT_TRUE (peer.VisOpen());
        VSimulatedDanteDevice::Answer stranger;
        stranger.action = action;
        peer.VsetAnswer (0x0000, stranger);
        DeviceRouting r;
        dr_device* device = r.open (peer);
        ASSERT_NE (device, nullptr);
        ASSERT_EQ (dr_device_ping (device, drDeviceRecordCompletion, nullptr), AUD_SUCCESS);
        ASSERT_TRUE (r.exchange (peer, [] { return ! drDeviceCompletions.empty(); }));
        // Two errors come out of one bad answer: the request ends with AUD_ERR_ADDRNOTAVAIL, while
        // the device records AUD_ERR_INVALIDDATA.
        EXPECT_EQ (drDeviceCompletions[0].error, AUD_ERR_ADDRNOTAVAIL);
        EXPECT_EQ (dr_device_get_state (device), DR_DEVICE_STATE_ERROR);
        EXPECT_EQ (dr_device_get_error (device), AUD_ERR_INVALIDDATA);
        EXPECT_STREQ (dr_device_get_error_action (device), "Invalid source port in recved message");
        EXPECT_TRUE (r.logged ("Message source port does not match any known addresses!"));
    }

    // The device's own port on another address is refused too.
    VSimulatedDanteDevice peer;
    ASSERT_TRUE (peer.VisOpen());
    DeviceRouting r;
    dr_device* device = r.open (peer);
    ASSERT_NE (device, nullptr);
    // Hands the message straight to the response handler, so that the sender's address can differ
    // while its port stays the right one.
    dr_request* request = nullptr;
    ASSERT_EQ (dr_devices_allocate_request (r.devices, device, drDeviceRecordCompletion, &request), AUD_SUCCESS);
    aud_sockaddr other {};
    aud_sockaddr_from_string (&other, AF_INET, "127.0.0.3", peer.VgetPort());
    const std::string bytes = VSimulatedDanteDevice::Vencode (0x2801, 1, 0x0000, 1);
    dgcp_message message {};
    ASSERT_EQ (dgcp_message_init (&message, (const uint8_t*) bytes.data(), bytes.size()), AUD_SUCCESS);
    EXPECT_EQ (dr_device_handle_socket_response (device, request, &other, &message), AUD_ERR_ADDRNOTAVAIL);
    ASSERT_EQ (drDeviceCompletions.size(), 1u);
    EXPECT_EQ (drDeviceCompletions[0].error, AUD_ERR_ADDRNOTAVAIL);
    EXPECT_EQ (dr_device_get_state (device), DR_DEVICE_STATE_ERROR);
}

TEST (DrDevice, ChangesRaisedInAHandlerArriveInOneCall)
{
    VSimulatedDanteDevice peer;
    ASSERT_TRUE (peer.VisOpen());
    peer.VsetAnswer (0x1000, answer (capabilitiesBody (0, 2, 2)));
    peer.VsetAnswer (0x1002, answer (std::string ("Stage", 6)));
    DeviceRouting r;
    dr_device* device = r.open (peer);
    ASSERT_NE (device, nullptr);
    ASSERT_EQ (r.query (peer, device), AUD_SUCCESS);

    // Nothing stale: nothing sent, success, no request.
    device->stale[DR_DEVICE_COMPONENT_PROPERTIES] = 0;
    // Starts as a non-null pointer so that the call has to clear it for the check to pass.
    dr_request* request = reinterpret_cast<dr_request*> (&r);
    const size_t sent = peer.VgetRequests().size();
    EXPECT_EQ (dr_device_update_component (device, drDeviceRecordCompletion, &request, 5), AUD_SUCCESS);
    EXPECT_EQ (request, nullptr);
    EXPECT_EQ (dr_device_update_component (device, drDeviceRecordCompletion, &request, 6), AUD_ERR_INVALIDPARAMETER);
    // Gives the peer time to receive a request that should not have been sent; without it the
    // count could match merely because nothing had been read yet.
    peer.Vserve (20);
    EXPECT_EQ (peer.VgetRequests().size(), sent);

    // Cleared first, because marking a component that is already stale would change nothing and
    // raise no bit.
    device->stale[DR_DEVICE_COMPONENT_TXCHANNELS] = 0;
    drDeviceChanges.clear();
    // The hook raises three kinds of change: transmit channels, staleness and state. They are
    // collected while the handler runs and handed over after it returns.
    drDeviceOnCompletion = [] (dr_device* owner, dr_request*, aud_error) {
        dr_device_raise_changes (owner, DR_DEVICE_CHANGE_TXCHANNELS);
        dr_device_mark_component_stale (owner, DR_DEVICE_COMPONENT_TXCHANNELS);
        dr_device_set_state (owner, DR_DEVICE_STATE_ERROR, AUD_ERR_TIMEDOUT, "test");
        EXPECT_TRUE (drDeviceChanges.empty()) << "nothing is delivered inside the handler";
    };
    ASSERT_EQ (dr_device_ping (device, drDeviceRecordCompletion, nullptr), AUD_SUCCESS);
    // Waits for the change call and not for the completion, since the completion is recorded
    // before the changes are delivered.
    ASSERT_TRUE (r.exchange (peer, [] { return ! drDeviceChanges.empty(); }));
    // One entry holding three bits, 0x100 + 0x80 + 0x01 = 0x181, shows that the changes were
    // joined instead of being reported one by one.
    EXPECT_EQ (drDeviceChanges, (std::vector<uint32_t> { 0x0181 }));

    drDeviceChanges.clear();
    // The device is already in ERROR, so a different error and action must neither notify nor
    // replace the first cause.
    dr_device_set_state (device, DR_DEVICE_STATE_ERROR, AUD_ERR_NOMEMORY, "again");
    EXPECT_TRUE (drDeviceChanges.empty());
    EXPECT_EQ (dr_device_get_error (device), AUD_ERR_TIMEDOUT) << "the same state again stores nothing";
}

// ----------------------------------------------------------------------------------
// Names and renaming

TEST (DrDevice, RenameSendsAValidLabelAndEndsTheDevice)
{
    VSimulatedDanteDevice peer;
    ASSERT_TRUE (peer.VisOpen());
    DeviceRouting r;
    dr_device* device = r.open (peer);
    ASSERT_NE (device, nullptr);
    // A dot is not allowed in a device name. The refusal has to come before anything is sent,
    // which the empty request list confirms.
    EXPECT_EQ (dr_device_set_name (device, drDeviceRecordCompletion, nullptr, "Stage.B"), AUD_ERR_INVALIDDATA);
    peer.Vserve (20);
    EXPECT_TRUE (peer.VgetRequests().empty());

    dr_request* request = nullptr;
    ASSERT_EQ (dr_device_set_name (device, drDeviceRecordCompletion, &request, "StageB"), AUD_SUCCESS);
    ASSERT_TRUE (r.exchange (peer, [] { return ! drDeviceCompletions.empty(); }));
    const std::string sentBytes = peer.VgetRequests().at (0).bytes;
    // The length field 0x0011 counts the whole message: a 10-byte header and 7 bytes of name with
    // its zero make 17. The sequence is taken from the request itself because the library chooses
    // it.
    const std::string expected = std::string ("\x28\x01\x00\x11", 4) + be16 (peer.VgetRequests()[0].sequence)
                                 + std::string ("\x10\x01\x00\x00" "StageB\0", 11);
    EXPECT_EQ (sentBytes, expected);
    // AUD_ERR_DONE reports a rename that worked. The device still moves to ERROR, so code that
    // treats this state as a failure has to look at the error as well.
    EXPECT_EQ (drDeviceCompletions[0].error, AUD_ERR_DONE);
    EXPECT_EQ (dr_device_get_state (device), DR_DEVICE_STATE_ERROR);
    EXPECT_EQ (dr_device_get_error (device), AUD_ERR_DONE);
    EXPECT_STREQ (dr_device_get_error_action (device), "Device re-name done");
}

TEST (DrDevice, ExtendedNamesSettleTheAdvertisedName)
{
    VSimulatedDanteDevice peer;
    ASSERT_TRUE (peer.VisOpen());
    peer.VsetAnswer (0x1000, answer (capabilitiesBody (0x100, 1, 1)));
    const auto namesBody = [] (const std::string& advertised) {
        // offsets block at 16 (name, default, advertised), versions block at 22, texts at 32
        const uint16_t name = 32, defaultName = 39, advertisedAt = 45;
        // Offsets count from the start of the message, whose header takes 10 bytes, so the first
        // word here lies at byte 10. "StageA" and its zero fill bytes 32 to 38, "DEV-1" and its
        // zero 39 to 44, which puts the advertised name at 45.
        return be16 (0) + be16 (16) + be16 (22) + be16 (name) + be16 (defaultName) + be16 (advertisedAt) + be32 (0)
               + be32 (0x04010002) + be16 (0x2801) + std::string ("StageA\0DEV-1\0", 13) + advertised
               + std::string (1, '\0');
    };
    // Differs from the current name in case alone, so it must not count as a name of its own.
    peer.VsetAnswer (0x1003, answer (namesBody ("STAGEA")));
    DeviceRouting r;
    dr_device* device = r.open (peer);
    ASSERT_NE (device, nullptr);
    // An old value is planted so that the test can tell a cleared field from one that was never
    // written.
    std::strcpy (device->advertised_name, "Old");
    ASSERT_EQ (r.query (peer, device), AUD_SUCCESS);
    EXPECT_EQ (opcodesOf (peer).back(), 0x1003);
    EXPECT_STREQ (device->advertised_name, "");
    EXPECT_EQ (device->status_flags & 1u, 0u);
    EXPECT_STREQ (device->current_name, "StageA");
    EXPECT_STREQ (device->default_name, "DEV-1");
    EXPECT_EQ (device->router_major, 4);
    EXPECT_EQ (device->router_patch, 2);

    // A truly different advertised name sets the lowest status bit, and dr_device_get_name then
    // prefers it to the current name.
    peer.VsetAnswer (0x1003, answer (namesBody ("Other")));
    ASSERT_EQ (r.query (peer, device), AUD_SUCCESS);
    EXPECT_EQ (device->status_flags & 1u, 1u);
    EXPECT_STREQ (dr_device_get_name (device), "Other");
}

TEST (DrDevice, ClosedInsideItsOwnHandlerItIsDeletedAfterwards)
{
    VSimulatedDanteDevice peer;
    ASSERT_TRUE (peer.VisOpen());
    DeviceRouting r;
    dr_device* device = r.open (peer);
    ASSERT_NE (device, nullptr);
    // Closing must not free the device at once, because the library is still working with it when
    // the handler returns.
    drDeviceOnCompletion = [] (dr_device* owner, dr_request*, aud_error) {
        EXPECT_EQ (dr_device_close (owner), AUD_SUCCESS);
        EXPECT_EQ (owner->state, DR_DEVICE_STATE_CLOSED) << "still readable inside the handler";
    };
    ASSERT_EQ (dr_device_ping (device, drDeviceRecordCompletion, nullptr), AUD_SUCCESS);
    ASSERT_TRUE (r.exchange (peer, [] { return ! drDeviceCompletions.empty(); }));
    EXPECT_EQ (drDeviceCompletions[0].error, AUD_SUCCESS);
    // This turn carries out the deletion. From here on the pointer is used to ask the context
    // about it, and its fields must not be read.
    r.pumpOnce (0);
    EXPECT_FALSE (dr_devices_has_device (r.devices, device));
    EXPECT_TRUE (r.logged ("dr_device_delete: finished"));
}

// ----------------------------------------------------------------------------------
// Properties

namespace
{
    /** An ACTIVE device whose availability answer was `available`. */
    dr_device* activeWithProperties (DeviceRouting& r, VSimulatedDanteDevice& peer,
                                     const std::vector<std::pair<uint16_t, uint16_t>>& available)
    {
        // These answers stay set on the peer, and the query leaves one completion behind, which is
        // why a test may wait for a total of two.
        peer.VsetAnswer (0x1000, answer (capabilitiesBody (0, 2, 2)));
        peer.VsetAnswer (0x1102, answer (pairsBody (available)));
        peer.VsetAnswer (0x1002, answer (std::string ("Stage", 6)));
        dr_device* device = r.open (peer);
        EXPECT_NE (device, nullptr);
        if (device != nullptr)
        {
            EXPECT_EQ (r.query (peer, device), AUD_SUCCESS);
        }
        return device;
    }

    // The values are stored by row and not by property number, so the number given must be one
    // that has a row.
    uint32_t propertyValue (const dr_device* device, uint16_t number)
    {
        return device->properties.values[dr_device_property_row (number)];
    }
}

TEST (DrDeviceProperties, UnicastPerformanceWritesWhatIsWritable)
{
    VSimulatedDanteDevice peer;
    ASSERT_TRUE (peer.VisOpen());
    DeviceRouting r;
    // 0x0210 is readable but not writable, so it must be missing from the message below.
    dr_device* device = activeWithProperties (r, peer, { { 0x8205, 3 }, { 0x0211, 3 }, { 0x0210, 1 } });
    ASSERT_NE (device, nullptr);
    // Overrides the version the device holds, because 0x8304 is written just for routers older
    // than 3.
    device->router_major = 2;
    const size_t before = peer.VgetRequests().size();
    dr_request* request = nullptr;
    ASSERT_EQ (dr_device_set_unicast_performance_us (device, 1000, 16, drDeviceRecordCompletion, &request), AUD_SUCCESS);
    ASSERT_NE (request, nullptr);
    // Cleared after sending and before the peer is served, so the masks seen below come from the
    // answer.
    drDeviceChanges.clear();
    ASSERT_TRUE (r.exchange (peer, [&] { return drDeviceCompletions.size() == 2; }));
    EXPECT_EQ (drDeviceCompletions.back().error, AUD_SUCCESS);

    const std::string sent = peer.VgetRequests().at (before).bytes;
    ASSERT_GE (sent.size(), 24u);
    // Entries start at byte 12 and take 4 bytes: the number, then a word. For 0x0211 that word is
    // the value itself; for the 32-bit properties 0x8205 and 0x8304 it is the offset of the value
    // from the start of the message.
    const auto at16 = [&] (size_t i) { return (uint16_t) (((uint8_t) sent[i] << 8) | (uint8_t) sent[i + 1]); };
    const auto at32 = [&] (size_t i) { return ((uint32_t) at16 (i) << 16) | at16 (i + 2); };
    EXPECT_EQ (at16 (6), 0x1101);
    EXPECT_EQ ((uint8_t) sent[11], 3) << "0x8205, 0x0211 and, for a router below 3.0.0, 0x8304";
    EXPECT_EQ (at16 (12), 0x8205);
    // 1000 microseconds are sent as 1000000 for 0x8205, a thousand times finer, while 0x8304 below
    // takes the 1000 unchanged.
    EXPECT_EQ (at32 (at16 (14)), 1000000u);
    EXPECT_EQ (at16 (16), 0x0211);
    EXPECT_EQ (at16 (18), 16);
    EXPECT_EQ (at16 (20), 0x8304);
    EXPECT_EQ (at32 (at16 (22)), 1000u);

    // The answer kept the values sent: both sides are told to apply them.
    EXPECT_EQ (propertyValue (device, 0x0211), 16u);
    EXPECT_EQ (propertyValue (device, 0x8304), 1000u);
    ASSERT_FALSE (drDeviceChanges.empty());
    EXPECT_NE (drDeviceChanges.back() & DR_DEVICE_CHANGE_PROPERTIES, 0u);
    // The two follow-up requests may arrive after the completion, so the exchange goes on until
    // three have been received. A shortfall shows up in the comparison of opcodes.
    r.exchange (peer, [&] { return peer.VgetRequests().size() >= before + 3; });
    const std::vector<uint16_t> opcodes = opcodesOf (peer);
    EXPECT_EQ (std::vector<uint16_t> (opcodes.begin() + (long) before, opcodes.end()),
               (std::vector<uint16_t> { 0x1101, 0x1F11, 0x3210 }));
    // The request slots, those of the follow-ups included, must be back; a lost slot would stay
    // occupied for the life of the context.
    EXPECT_EQ (r.devices->in_use, 0u);
}

TEST (DrDeviceProperties, UnicastPerformanceNeedsAVersionAndSomethingToWrite)
{
    VSimulatedDanteDevice peer;
    ASSERT_TRUE (peer.VisOpen());
    DeviceRouting r;
    dr_device* device = activeWithProperties (r, peer, {});
    ASSERT_NE (device, nullptr);
    // With version 3 the extra 0x8304 entry falls away, so an empty availability list leaves
    // nothing to write.
    device->router_major = 3;
    dr_request* request = nullptr;
    EXPECT_EQ (dr_device_set_unicast_performance_us (device, 1000, 16, drDeviceRecordCompletion, &request),
               AUD_ERR_NOTSUPPORTED);
    EXPECT_EQ (r.devices->in_use, 0u) << "no slot is kept";
    // Still nothing is writable, yet the answer is now AUD_ERR_VERSION, so the version is checked
    // before the properties. 0x2600 is too old and 0x2601 is accepted.
    device->protocol_version = 0x2600;
    EXPECT_EQ (dr_device_set_unicast_performance_us (device, 1000, 16, drDeviceRecordCompletion, &request),
               AUD_ERR_VERSION);
    device->protocol_version = 0x2601;
    // A single writable property is enough for the request to be sent.
    device->properties.writable = 1u << dr_device_property_row (0x0310);
    EXPECT_EQ (dr_device_set_unicast_performance_us (device, 1000, 16, drDeviceRecordCompletion, &request), AUD_SUCCESS);
}

TEST (DrDeviceProperties, GettersReadTheStoredValuesOfAnActiveDevice)
{
    VSimulatedDanteDevice peer;
    ASSERT_TRUE (peer.VisOpen());
    DeviceRouting r;
    dr_device* device = activeWithProperties (r, peer, {});
    ASSERT_NE (device, nullptr);
    // Stored directly, although the peer offered no properties: the getters depend on the state
    // and the values, not on the readable mask.
    device->properties.values[dr_device_property_row (0x8205)] = 2500000;
    device->properties.values[dr_device_property_row (0x8306)] = 999;
    device->properties.values[dr_device_property_row (0x0210)] = 32;
    EXPECT_EQ (dr_device_get_unicast_latency_ms (device), 2500u);
    // The stored value is divided by 1000 and rounded down: 2500000 gives 2500, while 999 gives 0.
    EXPECT_EQ (dr_device_get_network_latency_ms (device), 0u);
    EXPECT_EQ (dr_device_get_unicast_fpp (device), 32);
    // Outside ACTIVE the getters return 0, so a caller cannot tell a missing value from a device
    // that is not ready.
    dr_device_set_state (device, DR_DEVICE_STATE_ERROR, AUD_ERR_TIMEDOUT, nullptr);
    EXPECT_EQ (dr_device_get_unicast_latency_ms (device), 0u);
    EXPECT_EQ (dr_device_get_unicast_fpp (device), 0);
}

TEST (DrDeviceProperties, ThePropertyQueryAndItsFollowUp)
{
    // One version on either side of 0x2600, from which on the property query is followed by a
    // second request, 0x3300.
    for (const uint16_t protocol : { 0x2801, 0x2505 })
    {
        VSimulatedDanteDevice peer;
        ASSERT_TRUE (peer.VisOpen());
        DeviceRouting r;
        dr_device* device = activeWithProperties (r, peer, { { 0x8205, 3 } });
        ASSERT_NE (device, nullptr);
        device->protocol_version = protocol;
        // A leftover value for a property the answer omits, to show that the update resets it
        // instead of keeping it.
        device->properties.values[dr_device_property_row (0x8306)] = 5000;
        // 0x8205 as a 32-bit value in the heap behind two entries, 0x0210 in place.
        peer.VsetAnswer (0x1100, answer (pairsBody ({ { 0x8205, 20 }, { 0x0210, 16 } }, be32 (2000000))));
        // The word behind the first four bytes is the one that must land in properties.extra[0].
        peer.VsetAnswer (0x3300, answer (be32 (0) + be16 (7) + be16 (9)));
        const size_t before = peer.VgetRequests().size();
        drDeviceChanges.clear();
        dr_request* request = nullptr;
        ASSERT_EQ (dr_device_update_component (device, drDeviceRecordCompletion, &request, 5), AUD_SUCCESS);
        ASSERT_NE (request, nullptr);
        const size_t completions = drDeviceCompletions.size();
        // The opcodes and extra[0] are checked right after this wait, so the completion must come
        // after the follow-up has been answered, not after the first reply.
        ASSERT_TRUE (r.exchange (peer, [&] { return drDeviceCompletions.size() > completions; }));
        EXPECT_EQ (drDeviceCompletions.back().error, AUD_SUCCESS);
        const std::vector<uint16_t> opcodes = opcodesOf (peer);
        const std::vector<uint16_t> expected = protocol >= 0x2600 ? std::vector<uint16_t> { 0x1100, 0x3300 }
                                                                  : std::vector<uint16_t> { 0x1100 };
        EXPECT_EQ (std::vector<uint16_t> (opcodes.begin() + (long) before, opcodes.end()), expected);
        EXPECT_EQ ((uint8_t) peer.VgetRequests().at (before).bytes.at (11), 16) << "sixteen properties are asked for";
        EXPECT_EQ (propertyValue (device, 0x8205), 2000000u);
        EXPECT_EQ (propertyValue (device, 0x0210), 16u);
        EXPECT_EQ (propertyValue (device, 0x8306), 0u) << "a property not answered reads 0";
        EXPECT_EQ (device->properties.extra[0], protocol >= 0x2600 ? 7 : 0);
        EXPECT_FALSE (dr_device_component_is_stale (device, DR_DEVICE_COMPONENT_PROPERTIES));
        // The masks are joined because the test requires both changes to be reported, not that
        // they arrive in the same call.
        uint32_t all = 0;
        for (uint32_t c : drDeviceChanges)
            all |= c;
        EXPECT_EQ (all & (DR_DEVICE_CHANGE_PROPERTIES | DR_DEVICE_CHANGE_STALE),
                   DR_DEVICE_CHANGE_PROPERTIES | DR_DEVICE_CHANGE_STALE);
    }
}

TEST (DrDeviceProperties, AvailabilityThatChangesOnARepeatedQueryIsAnError)
{
    VSimulatedDanteDevice peer;
    ASSERT_TRUE (peer.VisOpen());
    DeviceRouting r;
    dr_device* device = activeWithProperties (r, peer, { { 0x0210, 3 } });
    ASSERT_NE (device, nullptr);
    // 0x0210 drops from 3 to 1 and is no longer writable. The channel counts stay the same, so the
    // error can come just from the availability step.
    peer.VsetAnswer (0x1102, answer (pairsBody ({ { 0x0210, 1 } })));
    EXPECT_EQ (r.query (peer, device), DR_ERR_CAPABILITIES_CHANGED);
    EXPECT_EQ (dr_device_get_state (device), DR_DEVICE_STATE_ERROR);
    EXPECT_STREQ (dr_device_get_error_action (device), "QueryCapabilities: Error updating PROP_AVAIL");
}
