/*
 * Drives the browse handle through a loopback DNS-SD service, a clock that moves only when a test
 * moves it, and recorded callbacks. The ad-hoc tests register resolve answers, push
 * advertisements, then turn the environment's runtime until the device tree or the count of live
 * operations reaches the expected state. The SAP test sends a real UDP datagram to the handle's
 * own port. The domain tests bypass the network: they call the registration callback directly, or
 * let a simulated peer deliver messages whose effects are checked at once. Live operations are the
 * common yardstick: six browses while ad-hoc browsing runs, one more for each open resolve, none
 * after a stop.
 */
#include "dante/library/aud/aud_address.h"
#include "dante/library/aud/aud_log.h"
#include "dante/library/aud/aud_runtime.h"
#include "dante/VDanteRuntimeTurn.h"
#include "dante/library/aud/aud_socket.h"
#include "dante/library/dapi/dapi_env.h"
#include "dante/library/db/db_adhoc_browse.h"
#include "dante/library/db/db_browse.h"
#include "dante/library/db/db_sap_browse.h"
#include "dante/library/db/db_domain_browse.h"
#include "dante/library/dt_dnssd/dt_dns_loopback.h"
#include "peers/VSimulatedDomainPeer.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
    // Kept at file scope because the recording function below makes no use of its context pointer
    // and so cannot reach the fixture. SetUp empties it, so entries from one test do not show up
    // in the next.
    std::vector<std::string> dbBrowseReconfirmed;

    // Records each request as "fullname/rrtype@interface", for example
    // "Quiet._netaudio-arc._udp.local./12@9", where 12 is the DNS number of a PTR record. It
    // reports success, so the browse code carries on as if the daemon had accepted the request.
    dt_dns_error dbBrowseRecordReconfirm (void*, uint32_t, uint32_t interface_index, const char* fullname, uint16_t rrtype,
                                          uint16_t, uint16_t, const void*)
    {
        dbBrowseReconfirmed.push_back (std::string (fullname) + "/" + std::to_string (rrtype) + "@"
                                       + std::to_string (interface_index));
        return DT_DNS_OK;
    }

    // Both names end in a dot, the form used for pushed advertisements and resolve answers here.
    // Device updates from the domain manager spell the same types without that dot.
    const char* const dbBrowseArc = "_netaudio-arc._udp.";
    const char* const dbBrowseCmc = "_netaudio-cmc._udp.";

    /** An environment on a frozen clock, the loopback DNS-SD service (reconfirmations
        recorded) and a browse handle for every type whose callbacks are recorded. */
    class DbBrowseTest : public ::testing::Test
    {
    protected:
        // The clock and the DNS-SD service are in place before the environment and the browse
        // handle are created, so neither ever works with the real ones. A failed ASSERT here keeps
        // the test body from running.
        void SetUp() override
        {
            dbBrowseReconfirmed.clear();
            aud_time_set_source (&DbBrowseTest::readClock, this);
            loopback = dt_dns_loopback_new();
            // The function table is copied into the fixture so that one entry can be replaced
            // while the others still lead to the loopback. The copy is a member because its
            // address is handed out and has to stay valid until TearDown unsets it.
            service = *dt_dns_loopback_service (loopback);
            service.reconfirm_record = dbBrowseRecordReconfirm;
            dt_dns_service_set (&service);

            ASSERT_EQ (dapi_env_new (&env), AUD_SUCCESS);
            // Debug level lets the detailed messages through that the tests look for with
            // logged(). The lambda captures nothing, so that it converts to a plain function
            // pointer, and finds the fixture through callback_context instead.
            aud_log_t* logger = aud_env_get_logger (dapi_env_get_aud_env (env));
            aud_log_set_level (logger, AUD_LOG_SINK_CALLBACK, AUD_LOG_DEBUG);
            aud_log_set_callback (logger, [] (aud_log_t* l, const char*, unsigned, const char* text, size_t length) {
                static_cast<DbBrowseTest*> (l->callback_context)->lines.emplace_back (text, length);
            }, this);

            // The mask 0xFF lets every kind through, which gives the six browses the tests count
            // on. A mask of 0 is refused, as CreationChecksItsArguments shows.
            ASSERT_EQ (db_browse_new (env, 0xFF, &browse), AUD_SUCCESS);
            db_browse_set_context (browse, this);
            // No test relies on a known SAP port. The one in use is read back with
            // db_browse_get_sap_port after a start and is 0 again after a stop.
            db_browse_set_sap_endpoint (browse, 0, nullptr);
            // Each event becomes "name:change" with the change as a number: "StageA:0" when added,
            // "StageA:1" when modified, "StageA:2" when removed. Channel and label nodes are left
            // out, so comparisons of the list see devices and SDP sessions only.
            db_browse_set_node_changed_callback (browse, [] (db_browse* b, const db_node* node, db_node_change change) {
                auto* self = static_cast<DbBrowseTest*> (db_browse_get_context (b));
                if (node->kind == DB_NODE_DEVICE)
                    self->changes.push_back (std::string (node->device->name) + ":" + std::to_string ((int) change));
                else if (node->kind == DB_NODE_SDP)
                    self->changes.push_back (std::string (node->sdp->name) + ":" + std::to_string ((int) change));
            });
            db_browse_set_network_changed_callback (browse, [] (db_browse* b) {
                ++static_cast<DbBrowseTest*> (db_browse_get_context (b))->networkChanges;
            });
            db_browse_set_sockets_changed_callback (browse, [] (db_browse* b) {
                ++static_cast<DbBrowseTest*> (db_browse_get_context (b))->socketChanges;
            });
            // Fills in the defaults. A test alters only the fields it needs before it passes the
            // structure to db_browse_start_config.
            db_browse_config_init (&config);
        }

        // The order matters. Deleting the handle must end its operations, and the loopback has to
        // exist still to count them. The service is unset before the loopback behind it is
        // deleted, and the clock goes last because the environment may read it until it is gone.
        void TearDown() override
        {
            db_browse_delete (browse);
            EXPECT_EQ (dt_dns_loopback_live (loopback), 0) << "every DNS-SD operation is ended";
            EXPECT_EQ (dapi_env_delete (env), AUD_SUCCESS);
            dt_dns_service_set (nullptr);
            dt_dns_loopback_delete (loopback);
            aud_time_set_source (nullptr, nullptr);
        }

        // Static because the time source is a plain function with a context pointer, which here is
        // the fixture. It reads the current value of now, so a test moves time by changing that
        // member.
        static aud_error readClock (aud_time* out, void* context)
        {
            *out = static_cast<DbBrowseTest*> (context)->now;
            return AUD_SUCCESS;
        }

        // The wait is real time spent on sockets. It does not advance now, so turning the runtime
        // cannot by itself bring a deadline closer.
        void pumpOnce (int waitMs = 5)
        {
            aud_runtime* runtime = dapi_env_get_runtime (env);
            VrunDanteRuntimeTurn (runtime, waitMs);
        }

        /** Runs the runtime until `done` holds, at most about two seconds. */
        bool pumpUntil (const std::function<bool()>& done)
        {
            // The limit counts turns, 200 of 10 ms each, because the frozen clock could not
            // measure it. The condition is tested before each turn, so one that already holds
            // costs no waiting.
            for (int i = 0; i < 200; ++i)
            {
                if (done())
                    return true;
                pumpOnce (10);
            }
            // One more look after the last turn, so that what this turn achieved still counts.
            return done();
        }

        /** Runs a few passes with nothing expected to arrive. */
        void settle()
        {
            // Used ahead of checks that something did not happen: the turns give an unwanted
            // reaction the time to show itself.
            for (int i = 0; i < 5; ++i)
                pumpOnce (1);
        }

        // Passing false for added clears the add flag, which turns the push into a loss. The
        // expected result of 1 matches the single browse the handle runs for each type. A failed
        // ASSERT leaves only this helper and the calling test goes on.
        void advertise (const std::string& name, const char* type, uint32_t interface_index, bool added = true)
        {
            dt_dns_loopback_browse b;
            b.name = name;
            b.type = type;
            b.interface_index = interface_index;
            b.flags = added ? DT_DNS_FLAG_ADD : 0;
            ASSERT_EQ (dt_dns_loopback_push_browse (loopback, b), 1);
        }

        // Registers the answer for a later resolve of this exact name, type and interface, so
        // tests call it before they advertise. Without it the resolve stays open, which several
        // tests use on purpose to keep a seventh operation alive.
        void answerResolves (const std::string& name, const char* type, uint32_t interface_index, uint16_t port)
        {
            dt_dns_loopback_resolve a;
            a.name = name;
            a.type = type;
            a.interface_index = interface_index;
            a.host_target = "stage-a.local.";
            a.port = port;
            // The byte 0x0f is the length of the entry: "arcp_vers=2.8.1" has 15 characters, and
            // 16 with the length byte. The literal is split because the "a" that follows would
            // otherwise be read as another hex digit of the escape.
            a.txt = std::string ("\x0f" "arcp_vers=2.8.1", 16);
            dt_dns_loopback_add_service (loopback, a);
        }

        // Gives 0 both for an unknown device and for one without any kind, so a test that needs to
        // know a device is gone looks at num_devices instead.
        uint32_t flagsOf (const char* name) const
        {
            const db_device* device = db_network_find_device (db_browse_get_network (browse), name);
            return device != nullptr ? db_device_get_flags (device) : 0;
        }

        // Searches everything logged since SetUp. The lines are not cleared between steps, so a
        // match may come from an earlier one.
        bool logged (const std::string& text) const
        {
            for (const std::string& line : lines)
                if (line.find (text) != std::string::npos)
                    return true;
            return false;
        }

        // The start value is arbitrary to the tests, which only add to it. A time-out can run only
        // once a test has moved the seconds far enough.
        aud_time now { 700000, 0 };
        dt_dns_loopback* loopback = nullptr;
        dt_dns_service service {};
        dapi_env* env = nullptr;
        db_browse* browse = nullptr;
        db_browse_config config {};
        std::vector<std::string> lines, changes;
        int networkChanges = 0, socketChanges = 0;
    };
}

// One device is heard as a media device on one network and as a ConMon device on the other. The
// test follows its single node from creation through the loss of one kind to removal with the
// last.
TEST_F (DbBrowseTest, AdvertisementsOnTwoNetworksBecomeOneDeviceAndLossesAreReported)
{
    config.num_networks = 2;
    // The position in the array is the network number: interface 7 becomes network 0 and interface
    // 8 network 1. The presence words checked further down are indexed the same way.
    config.interface_indexes[0] = 7;
    config.interface_indexes[1] = 8;
    ASSERT_EQ (db_browse_start_config (browse, &config), AUD_SUCCESS);
    EXPECT_EQ (dt_dns_loopback_live (loopback), 6) << "one browse per service type";
    EXPECT_EQ (socketChanges, 1);
    // A running handle refuses a second start, even with the same configuration.
    EXPECT_EQ (db_browse_start_config (browse, &config), AUD_ERR_INVALIDSTATE);

    // Each type can be resolved on its own interface only. The flags therefore become complete
    // only if both resolves ran where the advertisement was heard.
    answerResolves ("StageA", dbBrowseArc, 7, 4440);
    answerResolves ("StageA", dbBrowseCmc, 8, 8800);
    advertise ("StageA", dbBrowseArc, 7);
    advertise ("StageA", dbBrowseCmc, 8);
    // 0x05 combines the media bit 0x01 and the ConMon bit 0x04. The two resolves may finish in
    // either order, so the test waits for both before it looks at details.
    ASSERT_TRUE (pumpUntil ([this] { return flagsOf ("StageA") == 0x05; }));
    EXPECT_EQ (changes.front(), "StageA:0");
    EXPECT_GT (networkChanges, 0);
    // Found with a lower-case name, since lookups ignore letter case. Each presence word holds
    // only the kind heard on its network, while the flags combine them.
    const db_device* device = db_network_find_device (db_browse_get_network (browse), "stagea");
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->presence.words[0], 0x01u);
    EXPECT_EQ (device->presence.words[1], 0x04u);
    EXPECT_EQ (device->media.port, 4440);
    EXPECT_EQ (device->conmon.port, 8800);
    // The answers named "stage-a.local."; the tree keeps the host without its ".local." ending.
    EXPECT_STREQ (device->target_host, "stage-a");
    settle();
    EXPECT_EQ (dt_dns_loopback_live (loopback), 6) << "answered resolves are ended";

    // Emptied so that the exact comparison below covers the loss alone: one kind goes, 0x05
    // becomes 0x01 and a single "modified" is reported.
    changes.clear();
    const int before = networkChanges;
    advertise ("StageA", dbBrowseCmc, 8, false);
    ASSERT_TRUE (pumpUntil ([this] { return flagsOf ("StageA") == 0x01; }));
    EXPECT_EQ (changes, (std::vector<std::string> { "StageA:1" }));
    EXPECT_GT (networkChanges, before);
    advertise ("StageA", dbBrowseArc, 7, false);
    // Waits on the device count, since flagsOf would return 0 for a device that is still listed
    // without a kind.
    ASSERT_TRUE (pumpUntil ([this] { return db_browse_get_network (browse)->num_devices == 0; }));
    EXPECT_EQ (changes.back(), "StageA:2");
}

// Starts without any configuration, so no interface is bound to a network yet. It also checks that
// an advertisement nobody resolves leads to a reconfirmation and never to a device.
TEST_F (DbBrowseTest, FirstAdvertisementFixesNetworkZeroAndSilentResolvesAreReconfirmed)
{
    ASSERT_EQ (db_browse_start_config (browse, nullptr), AUD_SUCCESS);
    // The first advertisement binds network 0 to interface 9. No answer is registered, so its
    // resolve stays open as the seventh live operation beside the six browses.
    advertise ("Quiet", dbBrowseArc, 9);
    ASSERT_TRUE (pumpUntil ([this] { return dt_dns_loopback_live (loopback) == 7; }));
    EXPECT_TRUE (logged ("No interface index filter defined for network 0, setting interface index to 9"));

    // Compares the number of operations ever started, not the live ones, so a resolve that was
    // started for interface 11 and ended quickly would still be noticed.
    const int started = dt_dns_loopback_started (loopback);
    advertise ("Elsewhere", dbBrowseArc, 11);
    settle();
    EXPECT_EQ (dt_dns_loopback_started (loopback), started) << "an unconfigured interface is ignored";
    EXPECT_TRUE (logged ("Ignoring advertisement Elsewhere."));
    EXPECT_TRUE (logged ("on invalid interface index 11"));

    // The time-out is 30 seconds and the frozen clock allows a test right at its edge: 29 seconds
    // after the advertisement nothing is reconfirmed, and the one second added next brings the
    // deadline.
    now.seconds += 29;
    settle();
    EXPECT_TRUE (dbBrowseReconfirmed.empty());
    now.seconds += 1;
    ASSERT_TRUE (pumpUntil ([] { return ! dbBrowseReconfirmed.empty(); })) << "the deadline timer runs the time-out";
    EXPECT_EQ (dbBrowseReconfirmed, (std::vector<std::string> { "Quiet._netaudio-arc._udp.local./12@9" }));
    // The resolve that timed out has been ended, which leaves the six browses. No device exists
    // because the tree gets its node from an answered resolve, not from the advertisement.
    EXPECT_EQ (dt_dns_loopback_live (loopback), 6);
    EXPECT_EQ (db_browse_get_network (browse)->num_devices, 0u);
}

// Stops the handle while one device is resolved and another is still waiting, starts it again from
// its stored configuration, and finally makes a start fail partway to see that nothing is left
// running.
TEST_F (DbBrowseTest, StopEndsEveryOperationAndStartingAgainBrowsesAfresh)
{
    config.interface_indexes[0] = 7;
    ASSERT_EQ (db_browse_start_config (browse, &config), AUD_SUCCESS);
    answerResolves ("StageA", dbBrowseArc, 7, 4440);
    advertise ("StageA", dbBrowseArc, 7);
    advertise ("StageB", dbBrowseArc, 7);           // never answered: its resolve runs on
    // StageA's resolve was answered and ended, StageB's is still open: six browses and one resolve
    // make seven. The stop therefore has both kinds of operation to end.
    ASSERT_TRUE (pumpUntil ([this] { return flagsOf ("StageA") == 0x01 && dt_dns_loopback_live (loopback) == 7; }));

    aud_fdsets sets;
    aud_fdsets_clear (&sets);
    EXPECT_EQ (db_browse_get_fdset (browse, &sets), AUD_ERR_NOTSUPPORTED) << "the runtime watches the sockets";

    changes.clear();
    ASSERT_EQ (db_browse_stop (browse), AUD_SUCCESS);
    EXPECT_EQ (dt_dns_loopback_live (loopback), 0);
    EXPECT_EQ (db_browse_get_network (browse)->num_devices, 0u);
    EXPECT_TRUE (changes.empty()) << "stopping clears the tree without callbacks";
    // A few turns after the stop, in case events for the ended operations are still on their way.
    settle();

    // A null configuration after an earlier start reuses what was stored then, here interface 7.
    // The answer for StageA is still registered with the loopback, so advertising it again is
    // enough.
    ASSERT_EQ (db_browse_start_config (browse, nullptr), AUD_SUCCESS);
    advertise ("StageA", dbBrowseArc, 7);
    ASSERT_TRUE (pumpUntil ([this] { return flagsOf ("StageA") == 0x01; })) << "the stored configuration is used again";
    ASSERT_EQ (db_browse_stop (browse), AUD_SUCCESS);

    // The injected failure hits the media browse, as the log line shows. The whole start is then
    // reported as failed and no browse stays alive, so the owner never has a half-started handle.
    dt_dns_loopback_fail_next_start (loopback, DT_DNS_ERR_UNKNOWN);
    EXPECT_EQ (db_browse_start_config (browse, nullptr), AUD_ERR_DNSSDFAIL);
    EXPECT_EQ (dt_dns_loopback_live (loopback), 0);
    EXPECT_TRUE (logged ("Error starting media device (_netaudio-arc._udp.) browse (dnssd err=-1)"));
}

// Follows one failed browse through a restart that fails, one that works and one with nothing to
// do. It shows that the failure is remembered until a restart succeeds or the handle is stopped.
TEST_F (DbBrowseTest, ABrowseEndedByAnErrorReplyStartsAgainWhenAskedAndFindsDevicesAgain)
{
    config.interface_indexes[0] = 7;
    ASSERT_EQ (db_browse_start_config (browse, &config), AUD_SUCCESS);
    // Starts at 99 so that the 0 expected afterwards can only have been written by the call.
    unsigned restarted = 99;
    EXPECT_EQ (db_browse_restart_failed (browse, &restarted), AUD_SUCCESS);
    EXPECT_EQ (restarted, 0u) << "nothing failed yet";
    const int started = dt_dns_loopback_started (loopback);

    // The daemon goes away: the routing type's browse gets an error reply and is ended.
    dt_dns_loopback_browse failure;
    failure.type = dbBrowseArc;
    failure.error = DT_DNS_ERR_NOT_RUNNING;
    ASSERT_EQ (dt_dns_loopback_push_browse (loopback, failure), 1);
    ASSERT_TRUE (pumpUntil ([this] { return dt_dns_loopback_live (loopback) == 5; }));
    EXPECT_TRUE (logged ("browse for type _netaudio-arc._udp. failed; it starts again later"));
    // Taken after the failure, so the later comparison shows a notification caused by the restart
    // and not by the browse that ended.
    const int socketChangesBefore = socketChanges;

    // The first restart cannot start it (still no daemon) and it stays failed.
    dt_dns_loopback_fail_next_start (loopback, DT_DNS_ERR_NOT_RUNNING);
    EXPECT_EQ (db_browse_restart_failed (browse, &restarted), AUD_ERR_DNSSDFAIL);
    EXPECT_EQ (restarted, 0u);
    EXPECT_EQ (dt_dns_loopback_live (loopback), 5);
    EXPECT_TRUE (logged ("Error restarting media device (_netaudio-arc._udp.) browse (dnssd err=-6)"));

    // The next one starts it, once; the other browses ran on untouched.
    EXPECT_EQ (db_browse_restart_failed (browse, &restarted), AUD_SUCCESS);
    EXPECT_EQ (restarted, 1u);
    EXPECT_EQ (dt_dns_loopback_live (loopback), 6);
    // Up by one although two restarts were tried: the loopback does not count a start that failed.
    // It also rules out that the five healthy browses were started again.
    EXPECT_EQ (dt_dns_loopback_started (loopback), started + 1);
    EXPECT_GT (socketChanges, socketChangesBefore) << "the owner hears of the new socket";
    EXPECT_EQ (db_browse_restart_failed (browse, &restarted), AUD_SUCCESS);
    EXPECT_EQ (restarted, 0u);

    answerResolves ("StageA", dbBrowseArc, 7, 4440);
    advertise ("StageA", dbBrowseArc, 7);
    ASSERT_TRUE (pumpUntil ([this] { return flagsOf ("StageA") == 0x01; })) << "devices are found again";

    // Stopping forgets the failure: nothing is restarted on a stopped browse.
    ASSERT_EQ (dt_dns_loopback_push_browse (loopback, failure), 1);
    ASSERT_TRUE (pumpUntil ([this] { return dt_dns_loopback_live (loopback) == 5; }));
    ASSERT_EQ (db_browse_stop (browse), AUD_SUCCESS);
    EXPECT_EQ (db_browse_restart_failed (browse, &restarted), AUD_SUCCESS);
    EXPECT_EQ (restarted, 0u);
    EXPECT_EQ (dt_dns_loopback_live (loopback), 0);
}

// Covers owners that run their own select loop. With a runtime attached the same call returns
// AUD_ERR_NOTSUPPORTED, as the stop test shows.
TEST_F (DbBrowseTest, OwnerWithoutRuntimeGetsTheSockets)
{
    config.interface_indexes[0] = 7;
    ASSERT_EQ (db_browse_start_config (browse, &config), AUD_SUCCESS);
    advertise ("StageB", dbBrowseArc, 7);
    ASSERT_TRUE (pumpUntil ([this] { return dt_dns_loopback_live (loopback) == 7; }));

    // The pointer is taken away for a single call only and put back right after it, because
    // TearDown deletes the handle with its runtime in place. The check in between is an EXPECT,
    // since a failed ASSERT would leave the test before the pointer is restored.
    aud_runtime* runtime = browse->runtime;
    browse->runtime = nullptr;
    aud_fdsets sets;
    aud_fdsets_clear (&sets);
    EXPECT_EQ (db_browse_get_fdset (browse, &sets), AUD_SUCCESS);
    browse->runtime = runtime;
    const int count = (int) sets.read.count;
    EXPECT_EQ (count, 6 + 1 + 1) << "six browses, one resolve and the SAP socket";
    EXPECT_TRUE (aud_fd_list_contains (&sets.read, browse->sap->socket));
}

// Takes a hand-built announcement the whole way: from a UDP socket through the runtime and the SAP
// browser into the tree.
TEST_F (DbBrowseTest, SapAnnouncementsReachTheTreeThroughTheRuntime)
{
    ASSERT_EQ (db_browse_start_config (browse, nullptr), AUD_SUCCESS);
    const uint16_t port = db_browse_get_sap_port (browse);
    ASSERT_NE (port, 0);

    const std::string sdp = "v=0\r\no=- 77 1 IN IP4 10.1.1.1\r\ns=AES67\r\nc=IN IP4 239.69.1.1/32\r\nt=0 0\r\n"
                            "m=audio 5004 RTP/AVP 97\r\na=rtpmap:97 L24/48000/2\r\n";
    // A SAP header: 0x20 stands for version 1 with an IPv4 origin and an announcement, followed by
    // no authentication data, the message hash 0xBEEF and the origin 10.1.1.1. After it come the
    // payload type, a zero byte that ends it, and the SDP text.
    std::vector<uint8_t> packet { 0x20, 0, 0xBE, 0xEF, 10, 1, 1, 1 };
    const std::string type = "application/sdp";
    packet.insert (packet.end(), type.begin(), type.end());
    packet.push_back (0);
    packet.insert (packet.end(), sdp.begin(), sdp.end());

    aud_socket sender = -1;
    ASSERT_EQ (aud_socket_open_udp (&sender, AF_INET), AUD_SUCCESS);
    aud_sockaddr to {};
    ASSERT_EQ (aud_sockaddr_from_string (&to, AF_INET, "127.0.0.1", port), AUD_SUCCESS);
    size_t length = packet.size();
    ASSERT_EQ (aud_socket_sendto (sender, packet.data(), &length, &to), AUD_SUCCESS);
    aud_socket_close (&sender);

    // SAP sessions are stored under key 0 and named after the message hash in lower-case hex, so
    // 0xBEEF becomes "beef". The session name in the SDP plays no part in the lookup.
    ASSERT_TRUE (pumpUntil ([this] { return db_network_find_sdp (db_browse_get_network (browse), 0, "beef") != nullptr; }));
    EXPECT_EQ (changes, (std::vector<std::string> { "beef:0" }));
    EXPECT_GT (networkChanges, 0);

    ASSERT_EQ (db_browse_stop (browse), AUD_SUCCESS);
    EXPECT_EQ (db_browse_get_sap_port (browse), 0);
    EXPECT_EQ (db_network_find_sdp (db_browse_get_network (browse), 0, "beef"), nullptr);
}

// Feeds domain changes straight into the registration callback and checks which browsers exist
// afterwards. The handle rebuilds them only when the resulting state differs from the current one.
TEST_F (DbBrowseTest, DomainChangesRebuildTheBrowsers)
{
    std::vector<int> phases;
    // The callback has to be a plain function and so cannot capture phases. The static pointer
    // gives it access and is valid only while this test body runs.
    static std::vector<int>* seen;
    seen = &phases;
    db_browse_set_domain_changed_callback (browse, [] (db_browse*, int phase) { seen->push_back (phase); });
    ASSERT_EQ (db_browse_start_config (browse, nullptr), AUD_SUCCESS);
    ASSERT_NE (browse->adhoc, nullptr);
    ASSERT_NE (browse->sap, nullptr);
    EXPECT_EQ (browse->domain_flags, DB_DOMAIN_FLAG_ADHOC | DB_DOMAIN_FLAG_SAP) << "no domain: ad-hoc and SAP";
    EXPECT_TRUE (browse->registration->notifications);

    dapi_change joined {};
    joined.kind = DAPI_CHANGE_DOMAIN_CHANGED;
    std::memset (joined.info.id, 0x11, sizeof (joined.info.id));
    // Asks for domain devices and nothing else, so both the ad-hoc and the SAP browser have to go.
    // The owner hears phase 0 and then phase 1, once each.
    joined.info.state = DB_DOMAIN_FLAG_DOMAIN_DEVICES;
    joined.info.value = 1;
    socketChanges = 0;
    browse->registration->callback (browse->registration, &joined);
    EXPECT_EQ (phases, (std::vector<int> { 0, 1 }));
    EXPECT_EQ (browse->adhoc, nullptr);
    EXPECT_EQ (browse->sap, nullptr);
    EXPECT_EQ (dt_dns_loopback_live (loopback), 0);
    EXPECT_GE (socketChanges, 1) << "the browsers that went had sockets";

    dapi_change again = joined;                      // nothing differs: nothing happens
    browse->registration->callback (browse->registration, &again);
    EXPECT_EQ (phases.size(), 2u);

    // A change of state within the same domain, with no identifier filled in. Only the ad-hoc flag
    // is set, so the six browses come back.
    dapi_change adhoc {};
    adhoc.kind = DAPI_CHANGE_DOMAIN_STATE;
    adhoc.info.state = DB_DOMAIN_FLAG_ADHOC;
    browse->registration->callback (browse->registration, &adhoc);
    EXPECT_NE (browse->adhoc, nullptr) << "the domain's state word asks for ad-hoc browsing";
    EXPECT_EQ (dt_dns_loopback_live (loopback), 6);

    // An identifier of 0xFF bytes and the state DAPI_DOMAIN_STATE_NONE describe having no domain.
    // The handle then returns to what it did at the start, ad-hoc and SAP browsing together.
    dapi_change left {};
    left.kind = DAPI_CHANGE_DOMAIN_CHANGED;
    std::memset (left.info.id, 0xFF, sizeof (left.info.id));
    left.info.state = DAPI_DOMAIN_STATE_NONE;
    socketChanges = 0;
    browse->registration->callback (browse->registration, &left);
    EXPECT_NE (browse->adhoc, nullptr);
    EXPECT_NE (browse->sap, nullptr);
    EXPECT_NE (db_browse_get_sap_port (browse), 0) << "leaving the domain restarts SAP browsing";
    EXPECT_EQ (dt_dns_loopback_live (loopback), 6);
    EXPECT_GE (socketChanges, 1);

    ASSERT_EQ (db_browse_stop (browse), AUD_SUCCESS);
    EXPECT_FALSE (browse->registration->notifications) << "a stopped handle follows no domain changes";
}

// A null environment and an empty kind mask are both refused, and the output pointer stays null,
// so there is nothing to delete afterwards.
TEST_F (DbBrowseTest, CreationChecksItsArguments)
{
    db_browse* other = nullptr;
    EXPECT_EQ (db_browse_new (nullptr, 0xFF, &other), AUD_ERR_INVALIDPARAMETER);
    EXPECT_EQ (db_browse_new (env, 0, &other), AUD_ERR_INVALIDPARAMETER);
    EXPECT_EQ (other, nullptr);

    // Two networks are accepted elsewhere in these tests, three are not. The refusal leaves the
    // handle unstarted.
    config.num_networks = 3;
    EXPECT_EQ (db_browse_start_config (browse, &config), AUD_ERR_INVALIDPARAMETER);
    EXPECT_FALSE (browse->started);
}

// ----------------------------------------------------------------------------------
// Inside a managed domain

namespace
{
    /** A TXT record of length-prefixed entries. */
    std::string dbBrowseDomainTxt (const std::vector<std::string>& entries)
    {
        std::string txt;
        // One length byte precedes each entry, so "process=0" becomes 0x09 and its nine
        // characters. An entry has to fit in 255 bytes, and an empty list gives an empty record.
        for (const auto& e : entries)
            txt += std::string (1, (char) e.size()) + e;
        return txt;
    }

    const std::string dbBrowseDomainSdp = "v=0\r\no=- 91 1 IN IP4 10.1.1.9\r\ns=Domain flow\r\nc=IN IP4 239.69.1.9/32\r\n"
                                          "t=0 0\r\nm=audio 5004 RTP/AVP 97\r\na=rtpmap:97 L24/48000/2\r\n";
}

// Plays the domain manager's side: it accepts the subscriptions, sends updates under their
// identifiers and checks both the reply and the tree. No runtime turn is needed, as the effect of
// a delivery is visible when the call returns.
TEST_F (DbBrowseTest, InAManagedDomainDevicesAndSessionsComeFromTheDomainManager)
{
    VSimulatedDomainPeer peer (env);
    ASSERT_EQ (db_browse_start_config (browse, nullptr), AUD_SUCCESS);
    // The registration's identifier serves as the port: the peer addresses its messages to it, and
    // the browsers' requests carry it as their source.
    const uint16_t port = dapi_client_get_id (browse->registration);

    // Entering a domain whose state word asks for domain devices and sessions replaces
    // ad-hoc and SAP browsing; once the mode is managed both browsers subscribe.
    peer.VenterDomain (0x11, DB_DOMAIN_FLAG_DOMAIN_DEVICES | DB_DOMAIN_FLAG_DOMAIN_SESSIONS, 1);
    EXPECT_EQ (browse->adhoc, nullptr);
    EXPECT_EQ (browse->sap, nullptr);
    ASSERT_NE (browse->domain_devices, nullptr);
    ASSERT_NE (browse->domain_sessions, nullptr);
    EXPECT_EQ (browse->domain_devices->state, DB_DOMAIN_BROWSE_SUBSCRIBED);
    // In this exchange 0x2009 subscribes to devices and 0x200C to sessions. One of each is
    // expected, so a browser that subscribed twice would be caught.
    const auto subscribe = peer.VsentOfType (0x2009);
    ASSERT_EQ (subscribe.size(), 1u);
    EXPECT_EQ (subscribe[0].kind, DAPI_MSG_KIND_REQUEST);
    EXPECT_EQ (subscribe[0].sourcePort, port);
    EXPECT_EQ (subscribe[0].second[0], 0x11) << "the domain identifier";
    EXPECT_EQ (subscribe[0].queryFlags(), 4) << "the network count, no name";
    EXPECT_EQ (dapi_be16 (subscribe[0].second.data() + 30), 1);
    ASSERT_EQ (peer.VsentOfType (0x200C).size(), 1u);
    // The browsers choose these identifiers. Each later update has to carry the matching one to be
    // accepted.
    const uint32_t devices = subscribe[0].subscriptionId();
    const uint32_t sessions = peer.VsentOfType (0x200C)[0].subscriptionId();

    // A device update is answered with status 0 and fills the tree.
    VSimulatedDomainPeer::Device amp { "Amp-1", 0x0A000009, 77,
                                       { { "_netaudio-arc._udp", dbBrowseDomainTxt ({ "arcp_vers=2.8.1", "router_vers=4.0.2" }), 4440 },
                                         { "_netaudio-cmc._udp", dbBrowseDomainTxt ({ "cmcp_vers=1.0.0", "process=0" }), 8800 } } };
    networkChanges = 0;
    peer.Vclear();
    ASSERT_EQ (peer.Vdeliver (VSimulatedDomainPeer::VdeviceUpdate (port, 41, devices, amp)), AUD_SUCCESS);
    ASSERT_EQ (peer.VsentOfType (0x200B).size(), 1u);
    EXPECT_EQ (peer.Vsent()[0].kind, DAPI_MSG_KIND_RESPONSE);
    // The reply repeats the sequence number 41 of the update, which is how the sender can match
    // the two.
    EXPECT_EQ (peer.Vsent()[0].sequence, 41);
    EXPECT_EQ (peer.Vsent()[0].word2, 0) << "accepted";
    const db_device* device = db_network_find_device (db_browse_get_network (browse), "Amp-1");
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (db_device_get_flags (device) & (DB_BROWSE_TYPE_MEDIA_DEVICE | DB_BROWSE_TYPE_CONMON_DEVICE),
               DB_BROWSE_TYPE_MEDIA_DEVICE | DB_BROWSE_TYPE_CONMON_DEVICE);
    EXPECT_GT (networkChanges, 0);

    // Updates the browser cannot take are answered with their status and change nothing.
    struct Refused
    {
        const char* what;
        std::vector<uint8_t> packet;
        uint16_t status;
    };
    // A copy of the same device without its record, so that the record is the only difference from
    // the update accepted above.
    VSimulatedDomainPeer::Device nameless = amp;
    nameless.withRecord = false;
    const Refused refused[] = {
        { "another subscription", VSimulatedDomainPeer::VdeviceUpdate (port, 42, devices + 7, amp), 5 },
        { "no device record", VSimulatedDomainPeer::VdeviceUpdate (port, 43, devices, nameless), 1 },
        { "a body too short", VSimulatedDomainPeer::Vvalue32 (port, 0x200B, 44, devices), 5 },
    };
    for (const auto& r : refused)
    {
        // Emptied before each delivery, so the one message found afterwards has to be the answer
        // to this packet.
        peer.Vclear();
        peer.Vdeliver (r.packet);
        ASSERT_EQ (peer.Vsent().size(), 1u) << r.what;
        EXPECT_EQ (peer.Vsent()[0].word2, r.status) << r.what;
    }
    EXPECT_NE (db_network_find_device (db_browse_get_network (browse), "Amp-1"), nullptr);

    // A part that goes clears its kind; a device without services goes away.
    amp.services.pop_back();
    peer.Vdeliver (VSimulatedDomainPeer::VdeviceUpdate (port, 45, devices, amp));
    // Looked up again after the update, so that the check does not depend on the old pointer still
    // being valid.
    device = db_network_find_device (db_browse_get_network (browse), "Amp-1");
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (db_device_get_flags (device) & DB_BROWSE_TYPE_CONMON_DEVICE, 0u);
    amp.services.clear();
    peer.Vdeliver (VSimulatedDomainPeer::VdeviceUpdate (port, 46, devices, amp));
    EXPECT_EQ (db_network_find_device (db_browse_get_network (browse), "Amp-1"), nullptr);

    // Sessions: an SDP stores the session under key 1, an empty one removes it.
    peer.Vdeliver (VSimulatedDomainPeer::VsessionUpdate (port, 47, sessions, "Domain flow", dbBrowseDomainSdp));
    EXPECT_NE (db_network_find_sdp (db_browse_get_network (browse), 1, "Domain flow"), nullptr);
    peer.Vdeliver (VSimulatedDomainPeer::VsessionUpdate (port, 48, sessions, "Domain flow", ""));
    EXPECT_EQ (db_network_find_sdp (db_browse_get_network (browse), 1, "Domain flow"), nullptr);
}

// Subscribes to devices only and follows that subscription as the connection drops, returns and is
// ended by the manager, until the domain is left.
TEST_F (DbBrowseTest, DomainBrowsersFollowTheModeAndLeavingRestartsAdhocBrowsing)
{
    VSimulatedDomainPeer peer (env);
    ASSERT_EQ (db_browse_start_config (browse, nullptr), AUD_SUCCESS);
    const uint16_t port = dapi_client_get_id (browse->registration);
    peer.VenterDomain (0x22, DB_DOMAIN_FLAG_DOMAIN_DEVICES, 1);
    ASSERT_NE (browse->domain_devices, nullptr);
    // Uses at(), which throws if no subscription was sent, so the test fails with a clear error
    // instead of reading past the end.
    const uint32_t first = peer.VsentOfType (0x2009).at (0).subscriptionId();
    peer.Vdeliver (VSimulatedDomainPeer::VdeviceUpdate (port, 1, first,
                                                        { "Amp-2", 0x0A000002, 5, { { "_netaudio-arc._udp", "\x0f" "arcp_vers=2.8.1", 4440 } } }));
    ASSERT_NE (db_network_find_device (db_browse_get_network (browse), "Amp-2"), nullptr);

    // The connection goes: the subscription is dropped with the devices; it comes back:
    // the browser subscribes again.
    peer.Vclear();
    peer.VsetManaged (false);
    EXPECT_EQ (browse->domain_devices->state, DB_DOMAIN_BROWSE_WAITING);
    ASSERT_EQ (peer.VsentOfType (0x200A).size(), 1u);
    EXPECT_EQ (peer.VsentOfType (0x200A)[0].subscriptionId(), first);
    EXPECT_EQ (db_network_find_device (db_browse_get_network (browse), "Amp-2"), nullptr);
    peer.VsetManaged (true);
    EXPECT_EQ (browse->domain_devices->state, DB_DOMAIN_BROWSE_SUBSCRIBED);
    ASSERT_EQ (peer.VsentOfType (0x2009).size(), 1u);
    // A new subscription gets a new identifier. An update that still carries the old one can thus
    // be told apart and refused.
    EXPECT_NE (peer.VsentOfType (0x2009)[0].subscriptionId(), first);

    // The manager ends the subscription: the browser waits for the next connection.
    const uint32_t second = peer.VsentOfType (0x2009)[0].subscriptionId();
    // The same message type that the browser sends to unsubscribe, now coming from the manager.
    // The browser goes back to waiting and does not subscribe again at once.
    peer.Vdeliver (VSimulatedDomainPeer::Vvalue32 (port, 0x200A, 9, second));
    EXPECT_EQ (browse->domain_devices->state, DB_DOMAIN_BROWSE_WAITING);

    // Leaving the domain restarts ad-hoc and SAP browsing and tells the owner.
    socketChanges = 0;
    peer.VleaveDomain();
    EXPECT_EQ (browse->domain_devices, nullptr);
    EXPECT_NE (browse->adhoc, nullptr);
    EXPECT_NE (browse->sap, nullptr);
    EXPECT_NE (db_browse_get_sap_port (browse), 0);
    EXPECT_GE (socketChanges, 1);
}
