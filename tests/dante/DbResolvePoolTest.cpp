/*
 * Runs a pool of DNS-SD resolves against an in-process loopback service and checks what reaches
 * the device tree. Names enter the pool directly or as browse replies, a process pass starts them,
 * an answer is pushed into the loopback, and a second pass is given the socket of the resolve that
 * has become ready. The fixture installs its own copy of the service table, which has to stay in
 * place from before the pool exists until after it is deleted. Time is a plain value that the
 * tests pass in and advance by hand, so timeouts are checked to the second.
 */
#include "dante/library/db/db_resolve_pool.h"
#include "dante/library/dt_dnssd/dt_dns_loopback.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // Kept at namespace scope because the reconfirm callback ignores its context argument. It
    // outlives each fixture, so SetUp has to clear it.
    std::vector<std::string> dbResolveReconfirmed;

    // Joins name and record type into one string, so a test can compare the complete list of
    // calls, including how many there were.
    dt_dns_error dbResolveCountReconfirm (void*, uint32_t, uint32_t, const char* fullname, uint16_t rrtype, uint16_t,
                                          uint16_t, const void*)
    {
        dbResolveReconfirmed.push_back (std::string (fullname) + "/" + std::to_string (rrtype));
        return DT_DNS_OK;
    }

    /** The loopback DNS-SD stand-in, with reconfirmations recorded. */
    class DbResolvePoolTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            dbResolveReconfirmed.clear();
            loopback = dt_dns_loopback_new();
            // The table is copied by value: replacing one entry below leaves the loopback's own
            // table as it was, and the other calls still go to the loopback.
            service = *dt_dns_loopback_service (loopback);
            service.reconfirm_record = dbResolveCountReconfirm;
            dt_dns_service_set (&service);
            db_browse_config_init (&config);
            // Answers and browse replies on interface 3 match this entry; 8 and 9 are used in the
            // tests as interfaces that do not.
            config.interface_indexes[0] = 3;
            ASSERT_EQ (db_network_new (&config, 0xFF, &network), AUD_SUCCESS);
            ASSERT_EQ (db_resolve_pool_new (network, nullptr, &config, 1, &pool), AUD_SUCCESS);
        }
        void TearDown() override
        {
            // The pool goes first, while the service is still installed and the loopback still
            // exists. The live count is read between the two deletions, since after the loopback
            // is gone there is nothing left to ask.
            db_resolve_pool_delete (pool);
            EXPECT_EQ (dt_dns_loopback_live (loopback), 0) << "every resolve is ended";
            db_network_delete (network);
            dt_dns_service_set (nullptr);
            dt_dns_loopback_delete (loopback);
        }

        // Searches the running resolves and not the waiting ones, so -1 means waiting, ended or
        // never queued. Tests use it both to get a socket to report as ready and to prove that a
        // resolve has gone.
        int socketOf (const std::string& name) const
        {
            for (const db_resolve* r : pool->running)
                if (name == r->name)
                    return r->socket;
            return -1;
        }

        // The interface is a parameter so that a test can answer from the wrong one. A failed
        // ASSERT in here leaves this helper but not the calling test.
        void answer (const std::string& name, uint32_t interface_index)
        {
            dt_dns_loopback_resolve a;
            a.name = name;
            a.type = "_netaudio-arc._udp.";
            a.interface_index = interface_index;
            a.host_target = "box.local.";
            a.port = 4440;
            // One length byte, 0x0f, and the 15 characters of the entry make 16 bytes. The literal
            // is split because the hex escape would otherwise swallow the following 'a' as another
            // digit.
            a.txt = std::string ("\x0f" "arcp_vers=2.8.1", 16);
            ASSERT_EQ (dt_dns_loopback_push_resolve (loopback, a), 1);
        }

        dt_dns_loopback* loopback = nullptr;
        dt_dns_service service {};
        db_browse_config config {};
        db_network* network = nullptr;
        db_resolve_pool* pool = nullptr;
        aud_time now { 1000, 0 };
    };
}

TEST_F (DbResolvePoolTest, AtMostSixteenRunAndAnswersReachTheTree)
{
    // Twenty names against a limit of sixteen: one pass starts 16 and leaves 4 waiting.
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ (db_resolve_pool_queue (pool, 0, 0, ("Dev" + std::to_string (i)).c_str()), AUD_SUCCESS);
    ASSERT_EQ (db_resolve_pool_process (pool, nullptr, 0, &now), AUD_SUCCESS);
    EXPECT_EQ (pool->running.size(), 16u);
    EXPECT_EQ (pool->waiting.size(), 4u);

    answer ("Dev0", 3);
    const int ready = socketOf ("Dev0");
    ASSERT_NE (ready, -1);
    // Dev0's answer ends its resolve and the same pass refills the slot: 16 - 1 + 1 running, 4 - 1
    // waiting.
    ASSERT_EQ (db_resolve_pool_process (pool, &ready, 1, &now), AUD_SUCCESS);
    const db_device* device = db_network_find_device (network, "Dev0");
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->media.port, 4440);
    EXPECT_EQ (device->media.info.arcp_vers.minor, 8);
    EXPECT_STREQ (device->target_host, "box");
    EXPECT_TRUE (pool->network_changed);
    EXPECT_EQ (pool->running.size(), 16u) << "the next waiting resolve started";
    EXPECT_EQ (pool->waiting.size(), 3u);

    // an answer on another interface is ignored and the resolve goes on
    answer ("Dev1", 8);
    const int other = socketOf ("Dev1");
    ASSERT_EQ (db_resolve_pool_process (pool, &other, 1, &now), AUD_SUCCESS);
    EXPECT_EQ (db_network_find_device (network, "Dev1"), nullptr);
    EXPECT_NE (socketOf ("Dev1"), -1);

    // a lost advertisement takes its resolve, running or waiting
    db_resolve_pool_forget (pool, 0, "Dev1");
    db_resolve_pool_forget (pool, 0, "Dev19");
    // Before the two calls there were 16 running and 3 waiting, 19 in all. The sum is checked, 19
    // - 2 = 17, so the test does not depend on whether a waiting resolve has already moved into
    // the freed slot.
    EXPECT_EQ (socketOf ("Dev1"), -1);
    EXPECT_EQ (pool->running.size() + pool->waiting.size(), 17u);
}

TEST_F (DbResolvePoolTest, UnansweredResolvesTimeOutAndAreReconfirmed)
{
    ASSERT_EQ (db_resolve_pool_queue (pool, 0, 0, "Quiet"), AUD_SUCCESS);
    ASSERT_EQ (db_resolve_pool_process (pool, nullptr, 0, &now), AUD_SUCCESS);
    aud_time deadline {};
    ASSERT_TRUE (db_resolve_pool_next_deadline (pool, &deadline));
    EXPECT_EQ (deadline.seconds, now.seconds + 30);

    // Started at 1000, the resolve is due at 1030. At 1029 it must still run, and at exactly 1030
    // it must be gone, so the limit itself counts as expired.
    now.seconds += 29;
    ASSERT_EQ (db_resolve_pool_process (pool, nullptr, 0, &now), AUD_SUCCESS);
    EXPECT_EQ (pool->running.size(), 1u);
    EXPECT_TRUE (dbResolveReconfirmed.empty());
    now.seconds += 1;
    ASSERT_EQ (db_resolve_pool_process (pool, nullptr, 0, &now), AUD_SUCCESS);
    EXPECT_TRUE (pool->running.empty());
    // The name is made of instance, type and domain, and 12 is the DNS number of the PTR record,
    // the one that advertised the instance. Comparing the whole list also shows that it was
    // reconfirmed once.
    EXPECT_EQ (dbResolveReconfirmed, (std::vector<std::string> { "Quiet._netaudio-arc._udp.local./12" }));
    EXPECT_FALSE (db_resolve_pool_next_deadline (pool, &deadline));
    EXPECT_EQ (network->num_devices, 0u);
}

TEST_F (DbResolvePoolTest, FailuresAreReported)
{
    EXPECT_EQ (db_resolve_pool_queue (pool, 0, 6, "x"), AUD_ERR_INVALIDPARAMETER);
    // A DNS label holds at most 63 bytes, so 64 is the first length that cannot be a valid
    // instance name.
    EXPECT_EQ (db_resolve_pool_queue (pool, 0, 0, std::string (64, 'n').c_str()), AUD_ERR_INVALIDPARAMETER);

    ASSERT_EQ (db_resolve_pool_queue (pool, 0, 0, "A"), AUD_SUCCESS);
    ASSERT_EQ (db_resolve_pool_queue (pool, 0, 0, "B"), AUD_SUCCESS);
    // The failure hits A, the first in the queue. The pass still returns success but does not go
    // on to B, which starts in the next pass.
    dt_dns_loopback_fail_next_start (loopback, DT_DNS_ERR_UNKNOWN);
    ASSERT_EQ (db_resolve_pool_process (pool, nullptr, 0, &now), AUD_SUCCESS);
    EXPECT_TRUE (pool->running.empty()) << "a resolve that cannot start is dropped and the pass ends";
    EXPECT_EQ (pool->waiting.size(), 1u);
    ASSERT_EQ (db_resolve_pool_process (pool, nullptr, 0, &now), AUD_SUCCESS);
    EXPECT_EQ (pool->running.size(), 1u);

    dt_dns_loopback_resolve failed;
    failed.name = "B";
    failed.type = "_netaudio-arc._udp.";
    failed.interface_index = 3;
    failed.error = DT_DNS_ERR_NO_SUCH_NAME;
    ASSERT_EQ (dt_dns_loopback_push_resolve (loopback, failed), 1);
    const int ready = socketOf ("B");
    // Unlike a failed start, an error delivered as the answer becomes the result of the pass.
    EXPECT_EQ (db_resolve_pool_process (pool, &ready, 1, &now), AUD_ERR_DNSSDFAIL);
}

TEST_F (DbResolvePoolTest, BrowseRepliesQueueOrRemove)
{
    const char* arc = "_netaudio-arc._udp.";
    // An error reported by DNS-SD is passed on. The three replies after it return success although
    // nothing is queued, so the empty waiting list is what proves that they were skipped.
    EXPECT_EQ (db_resolve_pool_browse_reply (pool, DT_DNS_FLAG_ADD, 3, DT_DNS_ERR_UNKNOWN, "A", arc, "local."), AUD_ERR_DNSSDFAIL);
    ASSERT_EQ (db_resolve_pool_browse_reply (pool, DT_DNS_FLAG_ADD, 9, DT_DNS_OK, "Elsewhere", arc, "local."), AUD_SUCCESS);
    ASSERT_EQ (db_resolve_pool_browse_reply (pool, DT_DNS_FLAG_ADD, 3, DT_DNS_OK, "Odd", "_http._tcp.", "local."), AUD_SUCCESS);
    ASSERT_EQ (db_resolve_pool_browse_reply (pool, DT_DNS_FLAG_ADD, 3, DT_DNS_OK, std::string (32, 'n').c_str(), arc, "local."), AUD_SUCCESS);
    EXPECT_TRUE (pool->waiting.empty()) << "unconfigured interface, unknown type and long name are skipped";

    ASSERT_EQ (db_resolve_pool_browse_reply (pool, DT_DNS_FLAG_ADD, 3, DT_DNS_OK, "StageA", arc, "local."), AUD_SUCCESS);
    ASSERT_EQ (db_resolve_pool_browse_reply (pool, DT_DNS_FLAG_ADD, 1, DT_DNS_OK, "Local", arc, "local."), AUD_SUCCESS);
    ASSERT_EQ (pool->waiting.size(), 2u);
    EXPECT_EQ (pool->waiting[1]->network, 1u) << "the loopback interface is the local network";
    ASSERT_EQ (db_resolve_pool_process (pool, nullptr, 0, &now), AUD_SUCCESS);
    answer ("StageA", 3);
    const int ready = socketOf ("StageA");
    ASSERT_EQ (db_resolve_pool_process (pool, &ready, 1, &now), AUD_SUCCESS);
    ASSERT_NE (db_network_find_device (network, "StageA"), nullptr);

    // Flags without the ADD bit mean that the advertisement was lost. StageA is already resolved,
    // so its device leaves the tree; Local is still unanswered, so its running resolve ends
    // instead.
    ASSERT_EQ (db_resolve_pool_browse_reply (pool, 0, 3, DT_DNS_OK, "StageA", arc, "local."), AUD_SUCCESS);
    EXPECT_EQ (db_network_find_device (network, "StageA"), nullptr);
    ASSERT_EQ (db_resolve_pool_browse_reply (pool, 0, 1, DT_DNS_OK, "Local", arc, "local."), AUD_SUCCESS);
    EXPECT_TRUE (pool->running.empty()) << "a lost advertisement ends its resolve";
}
