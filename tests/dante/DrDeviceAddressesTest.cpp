/*
 * Drives device address resolution from a scripted DNS-SD registry through to a usable device,
 * without touching a real network. A rig installs the registry as the DNS-SD service, builds the
 * runtime and the device set on top of it, and captures log lines. Tests then open devices by name
 * and feed resolve and address replies. They either turn the runtime until a state is reached or
 * process one entry's socket by hand, to see the exact return code. Between steps they compare the
 * number of live DNS-SD references and watched sockets with the expected count, so a leaked
 * reference shows up at once.
 */
#include "dante/library/aud/aud_interface.h"
#include "dante/library/aud/aud_log.h"
#include "dante/library/aud/aud_runtime.h"
#include "dante/VDanteRuntimeTurn.h"
#include "dante/library/dapi/dapi_env.h"
#include "dante/library/dr/dr_device.h"
#include "dante/library/dr/dr_device_addresses.h"
#include "dante/library/dr/dr_devices.h"
#include "dante/library/dt_dnssd/dt_dns_loopback.h"

#include "peers/VSimulatedDanteDevice.h"
#include "support/VDescriptorFillers.h"
#include "support/VSkipUnlessCI.h"

#include <gtest/gtest.h>


#include <functional>
#include <string>
#include <vector>

namespace
{
    // Shared by the whole file because the completion callback gets no rig pointer. The rig's
    // constructor empties it, so results from an earlier test cannot satisfy a later wait.
    std::vector<aud_error> drAddressesCompletions;

    void drAddressesRecordCompletion (dr_device*, dr_request*, aud_error error) { drAddressesCompletions.push_back (error); }

    // Builds TXT record data: one length byte, then the text, for each entry in turn.
    // "arcp_vers=2.7.3" becomes the byte 15 followed by its 15 characters. The length has to fit
    // in one byte, so an entry may have at most 255 characters.
    std::string drAddressesTxt (const std::vector<std::string>& entries)
    {
        std::string bytes;
        for (const std::string& e : entries)
            bytes += (char) e.size() + e;
        return bytes;
    }

    std::string drAddressesA (const char* dotted)
    {
        uint32_t value = 0;
        aud_inet_aton (dotted, &value);
        return std::string (reinterpret_cast<const char*> (&value), 4);
    }

    /** A routing context whose DNS-SD service is a scripted loopback registry. */
    struct DrAddressesRig
    {
        dapi_env* env = nullptr;
        dr_devices* devices = nullptr;
        // Created before the constructor body runs, since the body installs its service straight
        // away. The rig owns it and deletes it last.
        dt_dns_loopback* dnssd = dt_dns_loopback_new();
        std::vector<std::string> lines;
        // Read sockets watched once setup is complete and no device is open. Tests compare against
        // this instead of a fixed number, because the runtime may watch sockets of its own.
        uint32_t baseline = 0;

        // The scripted service goes in before the environment and the device set are created, so
        // nothing built here can start on another DNS-SD service. The destructor undoes the steps
        // in reverse.
        DrAddressesRig()
        {
            drAddressesCompletions.clear();
            dt_dns_service_set (dt_dns_loopback_service (dnssd));
            EXPECT_EQ (dapi_env_new (&env), AUD_SUCCESS);
            aud_log_t* logger = aud_env_get_logger (dapi_env_get_aud_env (env));
            aud_log_set_level (logger, AUD_LOG_SINK_CALLBACK, AUD_LOG_DEBUG);
            // The lambda captures nothing so that it can serve as a plain function pointer; the
            // rig travels as the callback context instead. The rig must therefore stay at the same
            // address while the logger lives.
            aud_log_set_callback (logger, [] (aud_log_t* l, const char*, unsigned, const char* text, size_t length) {
                static_cast<DrAddressesRig*> (l->callback_context)->lines.emplace_back (text, length);
            }, this);
            EXPECT_EQ (dr_devices_new (env, &devices), AUD_SUCCESS);
            baseline = watched();
        }

        ~DrAddressesRig()
        {
            // Takes the head of the list again on every pass, as closing changes the list. The
            // loop ends because a closed device leaves the open list.
            while (devices->open.first != nullptr)
                dr_device_close (devices->open.first);
            // Gives the runtime one turn without waiting to finish the closes before the device
            // set is deleted.
            pump (0);
            EXPECT_EQ (dr_devices_delete (devices), AUD_SUCCESS);
            EXPECT_EQ (dapi_env_delete (env), AUD_SUCCESS);
            dt_dns_service_set (nullptr);
            dt_dns_loopback_delete (dnssd);
        }

        /** How many sockets the runtime waits on for reading. */
        uint32_t watched()
        {
            aud_fdsets sets;
            aud_fdsets_clear (&sets);
            aud_runtime_get_fdsets (dapi_env_get_runtime (env), &sets, nullptr);
            return sets.read.count;
        }

        void pump (int waitMs)
        {
            aud_runtime* runtime = dapi_env_get_runtime (env);
            VrunDanteRuntimeTurn (runtime, waitMs);
        }

        // Turns the runtime until the condition holds, at most 100 times, which is about one
        // second of waiting at 10 ms a turn. The peer is served first, so its reply can be picked
        // up in the same pass. The condition is evaluated once more at the end, so success on the
        // last turn counts; it must be free of side effects.
        bool until (const std::function<bool()>& done, VSimulatedDanteDevice* peer = nullptr)
        {
            for (int i = 0; i < 100 && ! done(); ++i)
            {
                if (peer != nullptr)
                    peer->Vserve (5);
                pump (10);
            }
            return done();
        }

        // Searches everything logged since the rig was built, so a match may come from an earlier
        // step of the same test.
        bool logged (const std::string& text) const
        {
            for (const std::string& line : lines)
                if (line.find (text) != std::string::npos)
                    return true;
            return false;
        }

        // Opens a device on one network, optionally tied to an interface given as text, such as
        // "2". A failed open is recorded but does not stop the test, so callers check the result
        // for null before using it.
        dr_device* openByName (const char* name, const char* interfaceIndex = nullptr)
        {
            dr_device_config config {};
            aud_strlcpy (config.name, name, sizeof (config.name));
            config.networks = 1;
            if (interfaceIndex != nullptr)
            {
                config.flags = DR_DEVICE_CONFIG_INTERFACES;
                config.interfaces[0] = interfaceIndex;
            }
            dr_device* device = nullptr;
            EXPECT_EQ (dr_device_open_with_config (devices, &config, &device), AUD_SUCCESS);
            return device;
        }

        uint32_t loopbackIndex() const { return dr_devices_get_loopback_interface (devices)->index; }

        /** The standing A record of "stagea.local." on interface 2: 127.0.0.2. */
        void addStageHost()
        {
            dt_dns_loopback_query host;
            host.host = "stagea.local.";
            host.interface_index = 2;
            host.rdata = drAddressesA ("127.0.0.2");
            dt_dns_loopback_add_host (dnssd, host);
        }
    };

    // Builds a successful resolve reply. The host target is the name that addStageHost registers,
    // so the follow-up address query finds its record; a test wanting a failure sets the error
    // field afterwards.
    dt_dns_loopback_resolve drAddressesService (const char* name, uint32_t interfaceIndex, uint16_t port,
                                                const std::string& txt)
    {
        dt_dns_loopback_resolve answer;
        answer.name = name;
        answer.type = "_netaudio-arc._udp.";
        answer.interface_index = interfaceIndex;
        answer.host_target = "stagea.local.";
        answer.port = port;
        answer.txt = txt;
        return answer;
    }

    const std::string drAddressesRoutingTxt = drAddressesTxt ({ "arcp_vers=2.7.3", "router_vers=4.1.0" });
}

TEST (DrDeviceAddresses, ResolvedByNameTheDeviceReachesActiveAndNoReferenceIsLeft)
{
    VSimulatedDanteDevice peer;
    ASSERT_TRUE (peer.VisOpen());
    std::string capabilities (24, '\0');
    capabilities[3] = 1;   // one transmit channel
    VSimulatedDanteDevice::Answer answer;
    answer.body = capabilities;
    peer.VsetAnswer (0x1000, answer);
    // Length 7 takes the six letters and the terminating zero, so the name goes out as a
    // terminated string.
    answer.body = std::string ("StageA", 7);
    peer.VsetAnswer (0x1002, answer);
    DrAddressesRig r;
    // Both records are registered before the open, so the answers are already available when the
    // device starts to resolve.
    dt_dns_loopback_add_service (r.dnssd, drAddressesService ("StageA", 2, peer.VgetPort(), drAddressesRoutingTxt));
    r.addStageHost();

    dr_device* device = r.openByName ("StageA");
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (dr_device_get_state (device), DR_DEVICE_STATE_RESOLVING);
    // The one extra socket belongs to the resolve started by the open. The runtime has had no turn
    // yet, so the state is still resolving.
    EXPECT_EQ (r.watched(), r.baseline + 1);
    ASSERT_TRUE (r.until ([&] { return dr_device_get_state (device) == DR_DEVICE_STATE_RESOLVED; }));
    // Version 2.7.3 packs as 2 and 7 in the two top hex digits and 3 in the low byte: 0x2703.
    EXPECT_EQ (device->protocol_version, 0x2703) << "from the TXT record";
    EXPECT_EQ (dt_dns_loopback_last_query_flags (r.dnssd), DT_DNS_FLAG_LONG_LIVED | DT_DNS_FLAG_MULTICAST);
    char text[AUD_SOCKADDR_STRING_SIZE] = {};
    aud_inet_ntoa (device->addresses[0].addr.sin_addr.s_addr, text, sizeof (text));
    EXPECT_STREQ (text, "127.0.0.2");
    EXPECT_EQ (aud_sockaddr_get_port (&device->addresses[0]), peer.VgetPort());
    EXPECT_EQ (dr_device_addresses_count_resolved (device->resolution), 1u);
    EXPECT_EQ (dt_dns_loopback_live (r.dnssd), 0) << "no reference outlives its use";
    EXPECT_EQ (r.watched(), r.baseline) << "no DNS-SD socket is left in the read set";

    ASSERT_EQ (dr_device_query_capabilities (device, drAddressesRecordCompletion, nullptr), AUD_SUCCESS);
    // The peer is passed in here because the capabilities request needs its replies; serving only
    // the runtime would leave the request unanswered.
    ASSERT_TRUE (r.until ([] { return ! drAddressesCompletions.empty(); }, &peer));
    EXPECT_EQ (drAddressesCompletions.back(), AUD_SUCCESS);
    EXPECT_EQ (dr_device_get_state (device), DR_DEVICE_STATE_ACTIVE);
}

// The check that keeps the DNS-SD library off a socket without data, and the whole
// resolution through the runtime, at an ordinary descriptor and at ones far past the
// system's FD_SETSIZE, as a site of thousands of connections hands them out.
TEST (DrDeviceAddresses, TheReadinessCheckAndTheResolutionHoldAtAnyDescriptor)
{
    // Zero puts no demand on the descriptor number, while 1100 lies beyond the usual FD_SETSIZE of
    // 1024.
    for (const int lowest : { 0, 1100 })
    {
        SCOPED_TRACE (lowest);
        // Declared before the rig so that the low descriptors are taken when the rig and the
        // device open their sockets. It also outlives the rig.
        VDescriptorFillers fillers (lowest);
        if (! fillers.VisValid())
            VSKIP_UNLESS_CI (fillers.VgetProblem());
        DrAddressesRig r;
        // Only the host is registered. With no service record, the resolve socket stays silent
        // until the test pushes an answer.
        r.addStageHost();

        dr_device* device = r.openByName ("StageA");
        ASSERT_NE (device, nullptr);
        dr_device_address* entry = &device->resolution->entries[0];
        EXPECT_GE (entry->socket, lowest);

        // No answer yet: nothing is read, the line goes to standard error.
        bool done = false;
        testing::internal::CaptureStderr();
        // Called directly, without waiting for readiness, to reach the check itself. The entry
        // survives the refusal, as the same resolve completes below.
        EXPECT_EQ (dr_device_address_process_socket (entry, &done), AUD_ERR_INVALIDSTATE);
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_NE (errors.find ("ERROR, about to read blocked mDNS socket (select returned 0)"), std::string::npos) << errors;

        // The answer and the host's address arrive on sockets the runtime watches.
        EXPECT_EQ (dt_dns_loopback_push_resolve (r.dnssd, drAddressesService ("StageA", 2, 4440, drAddressesRoutingTxt)), 1);
        ASSERT_TRUE (r.until ([&] { return dr_device_get_state (device) == DR_DEVICE_STATE_RESOLVED; }));
        char text[AUD_SOCKADDR_STRING_SIZE] = {};
        aud_inet_ntoa (device->addresses[0].addr.sin_addr.s_addr, text, sizeof (text));
        EXPECT_STREQ (text, "127.0.0.2");
        EXPECT_EQ (aud_sockaddr_get_port (&device->addresses[0]), 4440);
        EXPECT_EQ (dt_dns_loopback_live (r.dnssd), 0);
    }
}

TEST (DrDeviceAddresses, OnTheLoopbackInterfaceNoQueryIsNeeded)
{
    DrAddressesRig r;
    dt_dns_loopback_add_service (r.dnssd, drAddressesService ("Local", r.loopbackIndex(), 4455, drAddressesRoutingTxt));
    dr_device* device = r.openByName ("Local");
    ASSERT_NE (device, nullptr);
    ASSERT_TRUE (r.until ([&] { return dr_device_get_state (device) == DR_DEVICE_STATE_RESOLVED; }));
    char text[AUD_SOCKADDR_STRING_SIZE] = {};
    aud_inet_ntoa (device->addresses[0].addr.sin_addr.s_addr, text, sizeof (text));
    EXPECT_STREQ (text, "127.0.0.1");
    EXPECT_EQ (aud_sockaddr_get_port (&device->addresses[0]), 4455);
    EXPECT_EQ (dt_dns_loopback_started (r.dnssd), 1) << "no A-record query";
    EXPECT_EQ (dt_dns_loopback_live (r.dnssd), 0);
}

TEST (DrDeviceAddresses, FailuresAndClosingEndEveryReference)
{
    DrAddressesRig r;
    // A resolve reply with a DNS-SD error.
    dt_dns_loopback_resolve failed = drAddressesService ("Broken", 2, 4440, {});
    failed.error = DT_DNS_ERR_UNKNOWN;
    dt_dns_loopback_add_service (r.dnssd, failed);
    dr_device* broken = r.openByName ("Broken");
    ASSERT_NE (broken, nullptr);
    bool done = false;
    // Processing the socket by hand exposes the error code, which a runtime turn would not return
    // to the test.
    EXPECT_EQ (dr_device_address_process_socket (&broken->resolution->entries[0], &done), AUD_ERR_DNSSDFAIL);
    EXPECT_FALSE (done);
    EXPECT_TRUE (r.logged ("dnssd error resolving record"));
    EXPECT_EQ (dt_dns_loopback_live (r.dnssd), 0);
    EXPECT_EQ (r.watched(), r.baseline);
    // The failed reference is gone, yet the device stays in the resolving state; the error does
    // not move it to another one.
    EXPECT_EQ (dr_device_get_state (broken), DR_DEVICE_STATE_RESOLVING);

    // Closing a device still resolving.
    dr_device* pending = r.openByName ("Nobody");
    ASSERT_NE (pending, nullptr);
    // The count is 1, for this device alone, since the broken one has already given up its
    // reference.
    EXPECT_EQ (dt_dns_loopback_live (r.dnssd), 1);
    EXPECT_EQ (dr_device_close (pending), AUD_SUCCESS);
    EXPECT_EQ (dt_dns_loopback_live (r.dnssd), 0);
    EXPECT_EQ (r.watched(), r.baseline);
    // The closed device is looked up only after a runtime turn, which lets the close finish.
    r.pump (0);
    EXPECT_FALSE (dr_devices_has_device (r.devices, pending));
}

TEST (DrDeviceAddresses, RepliesThatAreNotForTheEntry)
{
    DrAddressesRig r;
    // A reply on a third interface is ignored and the entry stays resolving.
    dt_dns_loopback_add_service (r.dnssd, drAddressesService ("StageA", 5, 4440, drAddressesRoutingTxt));
    // Tying the device to interface 2 makes the reply from interface 5 a mismatch.
    dr_device* device = r.openByName ("StageA", "2");
    ASSERT_NE (device, nullptr);
    dr_device_address* entry = &device->resolution->entries[0];
    bool done = false;
    // An ignored reply is still a success: the socket was read properly, but the entry has not
    // advanced and takes nothing from it, so its port stays 0.
    EXPECT_EQ (dr_device_address_process_socket (entry, &done), AUD_SUCCESS);
    EXPECT_FALSE (done);
    EXPECT_NE (entry->flags & DR_ADDRESS_RESOLVING, 0u);
    EXPECT_EQ (entry->port, 0);
    EXPECT_TRUE (r.logged ("on invalid interface index 5"));

    // Readiness without data: nothing is processed, the line goes to standard error.
    testing::internal::CaptureStderr();
    EXPECT_EQ (dr_device_address_process_socket (entry, &done), AUD_ERR_INVALIDSTATE);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE (errors.find ("ERROR, about to read blocked mDNS socket (select returned 0)"), std::string::npos) << errors;
    EXPECT_NE (entry->flags & DR_ADDRESS_RESOLVING, 0u);

    // A TXT record with "safe" marks the device and parses nothing.
    dt_dns_loopback_push_resolve (r.dnssd, drAddressesService ("StageA", 2, 4440,
                                                               drAddressesTxt ({ "safe", "arcp_vers=2.6.0", "router_vers=1.0.0" })));
    EXPECT_EQ (dr_device_address_process_socket (entry, &done), AUD_SUCCESS);
    EXPECT_TRUE (r.logged ("txt record has 'safe' key, marking as being in safe mode\n"));
    EXPECT_EQ (device->safe_mode, 1u);
    // Had the version been parsed, 2.6.0 would give 0x2600 by the same packing as in the first
    // test. The value seen is the one the device holds without a TXT version.
    EXPECT_EQ (device->protocol_version, 0x2801) << "nothing parsed";
    EXPECT_NE (entry->flags & DR_ADDRESS_QUERYING, 0u) << "the host is queried next";

    // A 16-byte A record is INVALIDDATA and ends the query.
    dt_dns_loopback_query wide;
    wide.host = "stagea.local.";
    wide.interface_index = 2;
    // An IPv4 address takes exactly 4 bytes, so 16 bytes cannot be used as one.
    wide.rdata = std::string (16, '\x01');
    ASSERT_EQ (dt_dns_loopback_push_query (r.dnssd, wide), 1);
    EXPECT_EQ (dr_device_address_process_socket (entry, &done), AUD_ERR_INVALIDDATA);
    EXPECT_TRUE (r.logged ("invalid rdlen querying device StageA: 16"));
    EXPECT_EQ (dt_dns_loopback_live (r.dnssd), 0);
    EXPECT_EQ (r.watched(), r.baseline);
}

TEST (DrDeviceAddresses, AnAddressRecordRemovalIsNotTakenAsTheAddress)
{
    DrAddressesRig r;
    dt_dns_loopback_add_service (r.dnssd, drAddressesService ("StageA", 2, 4440, drAddressesRoutingTxt));
    dr_device* device = r.openByName ("StageA");
    ASSERT_NE (device, nullptr);
    dr_device_address* entry = &device->resolution->entries[0];
    bool done = false;
    // Processes the resolve reply by hand, so the entry is in its address query when the removal
    // arrives. The steps below depend on that phase, hence the assertions.
    ASSERT_EQ (dr_device_address_process_socket (entry, &done), AUD_SUCCESS);
    ASSERT_NE (entry->flags & DR_ADDRESS_QUERYING, 0u) << "the host is queried next";

    // The old address going away (4 bytes, no "added" flag) leaves the query running.
    dt_dns_loopback_query gone;
    gone.host = "stagea.local.";
    gone.interface_index = 2;
    // Differs from the address added later, so taking the removed one by mistake would show in the
    // final comparison.
    gone.rdata = drAddressesA ("10.9.9.9");
    gone.flags = 0;
    ASSERT_EQ (dt_dns_loopback_push_query (r.dnssd, gone), 1);
    EXPECT_EQ (dr_device_address_process_socket (entry, &done), AUD_SUCCESS);
    EXPECT_FALSE (done);
    EXPECT_EQ (entry->flags & DR_ADDRESS_KNOWN, 0u);
    EXPECT_NE (entry->flags & DR_ADDRESS_QUERYING, 0u);
    EXPECT_EQ (dr_device_get_state (device), DR_DEVICE_STATE_RESOLVING);
    EXPECT_EQ (dt_dns_loopback_live (r.dnssd), 1) << "the query goes on";

    // The address added next is the one the device gets.
    dt_dns_loopback_query added = gone;
    added.rdata = drAddressesA ("127.0.0.2");
    added.flags = DT_DNS_FLAG_ADD;
    ASSERT_EQ (dt_dns_loopback_push_query (r.dnssd, added), 1);
    ASSERT_TRUE (r.until ([&] { return dr_device_get_state (device) == DR_DEVICE_STATE_RESOLVED; }));
    char text[AUD_SOCKADDR_STRING_SIZE] = {};
    aud_inet_ntoa (device->addresses[0].addr.sin_addr.s_addr, text, sizeof (text));
    EXPECT_STREQ (text, "127.0.0.2");
    EXPECT_EQ (aud_sockaddr_get_port (&device->addresses[0]), 4440);
}
