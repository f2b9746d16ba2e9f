/*
 * Checks how a routing device is found by name through the domain instead of by local resolution.
 * DrlRouting builds an environment, a routing context and a simulated domain peer. Opening a
 * device makes the context send a look-up (0x2009) to that peer, and the tests then deliver
 * results or refusals and watch the device state. A response is matched by the request's sequence,
 * an update by its subscription id, so a test must capture the request before it calls Vclear. The
 * tests also cover cancelling (0x200A) when the domain stops being managed or the device closes.
 */
#include "dante/library/aud/aud_log.h"
#include "dante/library/dapi/dapi_env.h"
#include "dante/library/db/db_domain_lookup.h"
#include "dante/library/dr/dr_device.h"
#include "dante/library/dr/dr_devices.h"
#include "peers/VSimulatedDomainPeer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
    /** A routing context in an environment whose domain side is a simulated peer. */
    struct DrlRouting
    {
        dapi_env* env = nullptr;
        dr_devices* devices = nullptr;
        VSimulatedDomainPeer* peer = nullptr;

        DrlRouting()
        {
            // The order matters: the context is created in the environment and the peer is
            // attached to it, so the environment comes first here and goes last in the destructor.
            EXPECT_EQ (dapi_env_new (&env), AUD_SUCCESS);
            EXPECT_EQ (dr_devices_new (env, &devices), AUD_SUCCESS);
            peer = new VSimulatedDomainPeer (env);
        }

        ~DrlRouting()
        {
            // Devices go before their context, because deleting a context that still has an open
            // device is refused. The loop ends because a release takes the first device off the
            // open list.
            while (devices->open.first != nullptr)
                dr_devices_release_device (devices, devices->open.first);
            delete peer;
            EXPECT_EQ (dr_devices_delete (devices), AUD_SUCCESS);
            EXPECT_EQ (dapi_env_delete (env), AUD_SUCCESS);
        }

        // The id the context registered under. The peer addresses its messages to it, and requests
        // must carry it as their source port.
        uint16_t port() const { return dapi_client_get_id (devices->registration); }

        dr_device* open (const char* name)
        {
            dr_device* device = nullptr;
            EXPECT_EQ (dr_device_open (devices, name, &device), AUD_SUCCESS);
            return device;
        }

        /** The last look-up request sent. */
        VSimulatedDomainPeer::Sent lastLookup() const
        {
            // An empty record is returned when nothing was sent, so back() is not called on an
            // empty list. Callers that depend on a request assert its type first.
            const auto sent = peer->VsentOfType (0x2009);
            return sent.empty() ? VSimulatedDomainPeer::Sent {} : sent.back();
        }
    };

    // Builds TXT data in DNS form, one length byte before each entry: "arcp_vers=2.8.1" becomes
    // 0x0F and 15 characters. An entry must stay below 256 characters to fit that byte.
    std::string drlTxt (const std::vector<std::string>& entries)
    {
        std::string txt;
        for (const auto& e : entries)
            txt += std::string (1, (char) e.size()) + e;
        return txt;
    }

    // Node 0x0A000009 and port 77 must end up as the device's domain address. The 4440 belongs to
    // the service entry and is not the port that requests go to.
    VSimulatedDomainPeer::Device drlDevice (const char* name)
    {
        return { name, 0x0A000009, 77,
                 { { "_netaudio-arc._udp", drlTxt ({ "arcp_vers=2.8.1", "router_vers=4.0.2" }), 4440 } } };
    }

    // Does nothing because the ping test looks at the record that leaves, not at an answer.
    void drlPing (dr_device*, dr_request*, aud_error) {}
}

TEST (DrDeviceLookup, AResultWithTheRoutingServiceResolvesTheDeviceThroughTheDomain)
{
    DrlRouting r;
    r.peer->VenterDomain (0x11);
    dr_device* device = r.open ("Stage-Box");
    ASSERT_EQ (dr_device_get_state (device), DR_DEVICE_STATE_RESOLVING);
    ASSERT_NE (device->lookup_id, 0u);

    // The request: the context's identity, the name and the by-name flag.
    const auto request = r.lastLookup();
    ASSERT_EQ (request.type, 0x2009);
    EXPECT_EQ (request.sourcePort, r.port());
    EXPECT_EQ (std::vector<uint8_t> (request.second.begin(), request.second.begin() + 16), std::vector<uint8_t> (16, 0x11));
    EXPECT_EQ (request.queryFlags(), DB_DOMAIN_LOOKUP_BY_NAME);
    EXPECT_EQ (request.queryName(), "Stage-Box");

    // A result without the routing service changes nothing yet; one with it resolves
    // the device through the domain and ends the look-up.
    VSimulatedDomainPeer::Device noRouting = drlDevice ("Stage-Box");
    // Just the service type changes; the TXT data stays valid, so the type alone keeps the device
    // from resolving.
    noRouting.services[0].type = "_netaudio-cmc._udp";
    r.peer->Vdeliver (VSimulatedDomainPeer::VdeviceUpdate (r.port(), 3, request.subscriptionId(), noRouting));
    EXPECT_EQ (dr_device_get_state (device), DR_DEVICE_STATE_RESOLVING);
    const auto device1 = drlDevice ("Stage-Box");
    // Clears what was sent so far, so the single 0x200A counted below must come from this
    // response.
    r.peer->Vclear();
    ASSERT_EQ (r.peer->Vdeliver (VSimulatedDomainPeer::Vresponse (r.port(), 0x2009, request.sequence, 0, &device1)), AUD_SUCCESS);
    EXPECT_EQ (dr_device_get_state (device), DR_DEVICE_STATE_RESOLVED);
    EXPECT_EQ (device->through_domain, 1u);
    EXPECT_EQ (device->domain_address.node, 0x0A000009u);
    EXPECT_EQ (device->domain_address.port, 77);
    // Version 2.8.1 packs as 0x2801: major and minor take one hex digit each, the patch takes the
    // low byte.
    EXPECT_EQ (device->protocol_version, 0x2801);
    EXPECT_EQ (device->lookup_id, 0u);
    ASSERT_EQ (r.peer->VsentOfType (0x200A).size(), 1u) << "the look-up is cancelled";
    EXPECT_EQ (r.peer->VsentOfType (0x200A)[0].subscriptionId(), request.subscriptionId());

    // Its requests now leave as routing transport records to its domain address.
    r.peer->Vclear();
    ASSERT_EQ (dr_device_ping (device, drlPing, nullptr), AUD_SUCCESS);
    ASSERT_EQ (r.peer->Vsent().size(), 1u);
    EXPECT_EQ (r.peer->Vsent()[0].type, DAPI_MSG_TYPE_TRANSPORT);
    EXPECT_EQ (r.peer->Vsent()[0].destinationNode, 0x0A000009u);
    EXPECT_EQ (r.peer->Vsent()[0].destinationPort, 77);
}

TEST (DrDeviceLookup, RefusalsAndEmptyResultsPutTheDeviceInError)
{
    struct Case
    {
        const char* what;
        uint16_t status;          // the manager's refusal, 0 for a result without a name
        aud_error error;
    };
    // Statuses 5, 3 and 6 map to errors of their own. Status 9 has no such mapping and falls back
    // to AUD_ERR_SYSTEM.
    const Case cases[] = {
        { "refused as invalid data", 5, AUD_ERR_INVALIDDATA },
        { "refused as a bad request", 3, AUD_ERR_INVALIDPARAMETER },
        { "refused by policy", 6, AUD_ERR_POLICY },
        { "refused otherwise", 9, AUD_ERR_SYSTEM },
        { "no such device", 0, AUD_ERR_INVALIDDATA },
    };
    for (const Case& c : cases)
    {
        // A fresh context per case, so a device left in ERROR cannot affect the next one.
        DrlRouting r;
        r.peer->VenterDomain (0x11);
        dr_device* device = r.open ("Ghost");
        const auto request = r.lastLookup();
        VSimulatedDomainPeer::Device nothing;
        // Without a record the answer succeeds with status 0 but names no device, which must count
        // as a failure too.
        nothing.withRecord = false;
        r.peer->Vdeliver (c.status != 0 ? VSimulatedDomainPeer::Vresponse (r.port(), 0x2009, request.sequence, c.status)
                                        : VSimulatedDomainPeer::Vresponse (r.port(), 0x2009, request.sequence, 0, &nothing,
                                                                          request.subscriptionId()));
        EXPECT_EQ (dr_device_get_state (device), DR_DEVICE_STATE_ERROR) << c.what;
        EXPECT_EQ (dr_device_get_error (device), c.error) << c.what;
        EXPECT_STREQ (dr_device_get_error_action (device), "Lookup Failure") << c.what;
        if (c.status != 0)
        {
            EXPECT_EQ (device->lookup_id, 0u) << c.what;
        }
    }
}

TEST (DrDeviceLookup, TheDomainModeStartsAndCancelsLookUps)
{
    DrlRouting r;
    r.peer->VenterDomain (0x11);
    // Set before the device opens, so opening it has to wait in RESOLVING without sending
    // anything.
    r.peer->VsetManaged (false);
    dr_device* device = r.open ("Later-Box");
    EXPECT_EQ (dr_device_get_state (device), DR_DEVICE_STATE_RESOLVING);
    EXPECT_EQ (device->lookup_id, 0u) << "no look-up while the domain is not managed";
    EXPECT_TRUE (r.peer->VsentOfType (0x2009).empty());

    // The mode change alone starts the look-up for the waiting device; the test makes no further
    // call on it.
    r.peer->VsetManaged (true);
    ASSERT_NE (device->lookup_id, 0u);
    const auto request = r.lastLookup();
    EXPECT_EQ (request.queryName(), "Later-Box");
    EXPECT_EQ (request.second[0], 0x11);

    r.peer->VsetManaged (false);
    EXPECT_EQ (device->lookup_id, 0u);
    EXPECT_EQ (dr_device_get_state (device), DR_DEVICE_STATE_RESOLVING);
    ASSERT_EQ (r.peer->VsentOfType (0x200A).size(), 1u);
    EXPECT_EQ (r.peer->VsentOfType (0x200A)[0].subscriptionId(), request.subscriptionId());

    // A late result of the cancelled look-up is refused and changes nothing.
    const auto late = drlDevice ("Later-Box");
    r.peer->Vclear();
    r.peer->Vdeliver (VSimulatedDomainPeer::VdeviceUpdate (r.port(), 4, request.subscriptionId(), late));
    EXPECT_EQ (dr_device_get_state (device), DR_DEVICE_STATE_RESOLVING);
    // The context answers the update with a 0x200B record whose word2 holds the verdict.
    ASSERT_EQ (r.peer->VsentOfType (0x200B).size(), 1u);
    EXPECT_EQ (r.peer->VsentOfType (0x200B)[0].word2, DB_DOMAIN_UPDATE_BAD);

    // Managed again, then closed: the new look-up is cancelled with the device.
    r.peer->VsetManaged (true);
    ASSERT_NE (device->lookup_id, 0u);
    // Drops the cancellation and look-up sent earlier, so the count below covers the close alone.
    r.peer->Vclear();
    EXPECT_EQ (dr_device_close (device), AUD_SUCCESS);
    EXPECT_EQ (r.peer->VsentOfType (0x200A).size(), 1u);
}

TEST (DrDeviceLookup, SetResolvedOnlyFromResolving)
{
    DrlRouting r;
    r.peer->VenterDomain (0x11);
    dr_device* device = r.open ("Box");
    const std::string txt = drlTxt ({ "arcp_vers=2.8.1" });
    EXPECT_EQ (dr_device_set_resolved (device, "Box", reinterpret_cast<const uint8_t*> (txt.data()), txt.size()),
               AUD_ERR_NOTFOUND) << "no router version: the device keeps resolving";
    EXPECT_EQ (dr_device_get_state (device), DR_DEVICE_STATE_RESOLVING);
    // Forces ERROR so that the complete record below can be refused for the state alone.
    dr_device_set_state (device, DR_DEVICE_STATE_ERROR, AUD_ERR_SYSTEM, nullptr);
    const std::string good = drlTxt ({ "arcp_vers=2.8.1", "router_vers=4.0.2" });
    EXPECT_EQ (dr_device_set_resolved (device, "Box", reinterpret_cast<const uint8_t*> (good.data()), good.size()),
               AUD_ERR_INVALIDSTATE);
}
