/*
 * Feeds SAP announcements to a browser and checks which sessions it lists in the network, under
 * which names and for how long. Most tests hand a built packet straight to the packet handler; one
 * sends it through a real UDP socket. The network reports back through two callbacks that record
 * into the fixture, so a test can see both the resulting state and the events that led to it.
 * Library time comes from a clock owned by the fixture, which lets a test cross an hour by
 * changing a number and then running the event loop's timers.
 */
#include "dante/library/aud/aud_event_loop.h"
#include "dante/library/aud/aud_socket.h"
#include "dante/library/aud/aud_address.h"
#include "dante/library/aud/aud_log.h"
#include "dante/library/db/db_sap_browse.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <string>
#include <vector>

namespace
{
    // Replaces the library's time source for as long as it lives. The source keeps a pointer to
    // this object, so a copied or moved clock would still be read at the old address.
    struct DbSapClock
    {
        aud_time now { 500000, 0 };
        static aud_error read (aud_time* out, void* context) { *out = static_cast<DbSapClock*> (context)->now; return AUD_SUCCESS; }
        DbSapClock()  { aud_time_set_source (read, this); }
        ~DbSapClock() { aud_time_set_source (nullptr, nullptr); }
    };

    // Builds an announcement or a deletion whose SDP differs only in the origin line. The same id
    // means the same session, and version says which description is newer; the hash is chosen
    // independently, so tests can make hash and origin disagree.
    std::vector<uint8_t> dbSapAnnouncement (uint16_t hash, uint64_t version, bool deletion = false, uint64_t id = 77)
    {
        const std::string sdp = "v=0\r\no=- " + std::to_string (id) + " " + std::to_string (version)
                              + " IN IP4 10.1.1.1\r\ns=AES67\r\nc=IN IP4 239.69.1.1/32\r\nt=0 0\r\n"
                                "m=audio 5004 RTP/AVP 97\r\na=rtpmap:97 L24/48000/2\r\n";
        // The top three bits of the first byte hold SAP version 1, giving 0x20, and 0x04 marks a
        // deletion. The hash goes out high byte first, 0xBEEF as BE EF, followed by the source
        // 10.1.1.1.
        std::vector<uint8_t> p { (uint8_t) (deletion ? 0x24 : 0x20), 0, (uint8_t) (hash >> 8), (uint8_t) hash, 10, 1, 1, 1 };
        const std::string type = "application/sdp";
        p.insert (p.end(), type.begin(), type.end());
        // The payload type ends with a zero byte, and the SDP text starts right after it.
        p.push_back (0);
        p.insert (p.end(), sdp.begin(), sdp.end());
        return p;
    }

    class DbSapBrowseTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            db_browse_config_init (&config);
            ASSERT_EQ (aud_event_loop_new (&loop), AUD_SUCCESS);
            ASSERT_EQ (db_network_new (&config, 0xFF, &network), AUD_SUCCESS);
            // Registered before the first packet can arrive, so that the first node is recorded
            // too.
            db_network_set_callbacks (network, this, &DbSapBrowseTest::onNode, &DbSapBrowseTest::onNetwork);
            ASSERT_EQ (db_sap_browse_new (loop, nullptr, network, &browser), AUD_SUCCESS);
        }
        void TearDown() override
        {
            // The browser was created on the loop and the network, so it is deleted before either
            // of them.
            db_sap_browse_delete (browser);
            db_network_delete (network);
            aud_event_loop_delete (loop);
        }

        // Writes name and change as text, for example "beef:0" for a session that appears and
        // "beef:1" for one replaced in place.
        static void onNode (void* context, const db_node* node, db_node_change change)
        {
            static_cast<DbSapBrowseTest*> (context)->changes.push_back (std::string (node->sdp->name) + ":" + std::to_string ((int) change));
        }
        static void onNetwork (void* context) { ++static_cast<DbSapBrowseTest*> (context)->networkChanges; }

        aud_error hear (const std::vector<uint8_t>& packet)
        {
            return db_sap_browse_handle_packet (browser, packet.data(), packet.size());
        }

        // As a member it is constructed before SetUp runs and destroyed after TearDown, so
        // everything created in between sees the same time.
        DbSapClock clock;
        db_browse_config config {};
        aud_event_loop* loop = nullptr;
        db_network* network = nullptr;
        db_sap_browse* browser = nullptr;
        std::vector<std::string> changes;
        int networkChanges = 0;
    };
}

TEST_F (DbSapBrowseTest, HashesVersionsAndTheNameOfAReplacedSession)
{
    ASSERT_EQ (hear (dbSapAnnouncement (0xBEEF, 1)), AUD_SUCCESS);
    // A node is named after its hash in lower-case hex without leading zeros: 0xBEEF becomes
    // "beef", and 0x0010 further down becomes "10".
    ASSERT_NE (db_network_find_sdp (network, 0, "beef"), nullptr);
    EXPECT_EQ (changes, (std::vector<std::string> { "beef:0" }));
    EXPECT_EQ (networkChanges, 1);

    // the same hash again, and an equal version under another hash, change nothing
    ASSERT_EQ (hear (dbSapAnnouncement (0xBEEF, 5)), AUD_SUCCESS);
    ASSERT_EQ (hear (dbSapAnnouncement (0x5555, 1)), AUD_SUCCESS);
    EXPECT_EQ (changes.size(), 1u);
    EXPECT_EQ (browser->num_entries, 1u);

    // a newer version under a new hash replaces the node in place and keeps its name
    ASSERT_EQ (hear (dbSapAnnouncement (0x1234, 2)), AUD_SUCCESS);
    EXPECT_EQ (changes, (std::vector<std::string> { "beef:0", "beef:1" }));
    ASSERT_EQ (network->num_sdps, 1u);
    EXPECT_EQ (db_network_find_sdp (network, 0, "beef")->sdp->session.session_version, 2u);
    ASSERT_EQ (browser->num_entries, 1u);
    // The entry now carries the new hash while the node is still called "beef", so a name can no
    // longer be derived from the current hash.
    EXPECT_EQ (browser->entries[0].hash, 0x1234);

    // a deletion by hash, and one by origin that is older than what is held
    ASSERT_EQ (hear (dbSapAnnouncement (0x2222, 1, false, 88)), AUD_SUCCESS);
    // This deletion names origin 77 with version 1, but version 2 is held, so both sessions stay.
    ASSERT_EQ (hear (dbSapAnnouncement (0x3333, 1, true)), AUD_SUCCESS);
    EXPECT_EQ (network->num_sdps, 2u);
    ASSERT_EQ (hear (dbSapAnnouncement (0x1234, 2, true)), AUD_SUCCESS);
    // The hash 0x9999 is unknown, but the origin matches and version 1 equals the one held, which
    // is enough to delete it.
    ASSERT_EQ (hear (dbSapAnnouncement (0x9999, 1, true, 88)), AUD_SUCCESS);
    EXPECT_EQ (network->num_sdps, 0u);
    EXPECT_EQ (browser->num_entries, 0u);

    // bad datagrams are refused and change nothing
    EXPECT_EQ (hear ({ 0x20, 0, 1, 1 }), AUD_ERR_NODATA);
    auto broken = dbSapAnnouncement (0x4444, 1);
    // Removing the final CR and LF leaves the last line without its end, which the SDP parser
    // refuses.
    broken.pop_back();
    broken.pop_back();
    EXPECT_EQ (hear (broken), AUD_ERR_INVALIDDATA);
    EXPECT_EQ (network->num_sdps, 0u);
}

TEST_F (DbSapBrowseTest, ASessionOfAnotherOriginNeverTakesOverAKeptName)
{
    aud_log_t* log = nullptr;
    ASSERT_EQ (aud_log_new (&log), AUD_SUCCESS);
    std::vector<std::string> lines;
    aud_log_set_level (log, AUD_LOG_SINK_CALLBACK, AUD_LOG_WARNING);
    // The lambda captures nothing and finds the vector through the log's callback context. The
    // text is taken with its length, not up to a terminator.
    aud_log_set_callback (log, [] (aud_log_t* l, const char*, unsigned, const char* text, size_t length) {
        static_cast<std::vector<std::string>*> (l->callback_context)->emplace_back (text, length);
    }, &lines);
    browser->log = log;

    // A is named after its first hash and keeps that name through its newer version
    ASSERT_EQ (hear (dbSapAnnouncement (0x0010, 1, false, 77)), AUD_SUCCESS);
    ASSERT_EQ (hear (dbSapAnnouncement (0x0020, 2, false, 77)), AUD_SUCCESS);
    // B, of another origin, arrives with A's first hash, twice
    ASSERT_EQ (hear (dbSapAnnouncement (0x0010, 1, false, 88)), AUD_SUCCESS);
    // The repeat checks that the refusal is logged once and not for each announcement: one line is
    // expected below.
    ASSERT_EQ (hear (dbSapAnnouncement (0x0010, 1, false, 88)), AUD_SUCCESS);

    ASSERT_EQ (network->num_sdps, 1u);
    const db_sdp_node* node = db_network_find_sdp (network, 0, "10");
    ASSERT_NE (node, nullptr);
    EXPECT_EQ (node->sdp->session.session_id, 77u);
    EXPECT_EQ (node->sdp->session.session_version, 2u);
    EXPECT_EQ (changes, (std::vector<std::string> { "10:0", "10:1" }));
    EXPECT_EQ (browser->num_entries, 1u);
    ASSERT_EQ (lines.size(), 1u);
    EXPECT_NE (lines[0].find ("\"10\""), std::string::npos) << lines[0];

    // once A has gone, B's next announcement is listed under the name
    ASSERT_EQ (hear (dbSapAnnouncement (0x0020, 2, true, 77)), AUD_SUCCESS);
    EXPECT_EQ (network->num_sdps, 0u);
    ASSERT_EQ (hear (dbSapAnnouncement (0x0010, 1, false, 88)), AUD_SUCCESS);
    node = db_network_find_sdp (network, 0, "10");
    ASSERT_NE (node, nullptr);
    EXPECT_EQ (node->sdp->session.session_id, 88u);

    // The browser lives until TearDown, so it must let go of the log before the log is deleted.
    browser->log = nullptr;
    aud_log_delete (log);
}

TEST_F (DbSapBrowseTest, SessionsExpireAnHourAfterTheyWereAdded)
{
    ASSERT_EQ (hear (dbSapAnnouncement (0xBEEF, 1)), AUD_SUCCESS);
    clock.now.seconds += 1800;
    // A different id makes this a second session and not a replacement of the first. It starts its
    // hour at 501800, against 500000 for "beef".
    ASSERT_EQ (hear (dbSapAnnouncement (0xCAFE, 1, false, 99)), AUD_SUCCESS);
    const int before = networkChanges;

    // At 503599 both sessions are still listed; one second later the first has had its 3600
    // seconds and goes. The second follows at 505400.
    clock.now.seconds += 1799;
    aud_event_loop_process_timers (loop, &clock.now, nullptr);
    EXPECT_EQ (network->num_sdps, 2u);
    clock.now.seconds += 1;
    aud_event_loop_process_timers (loop, &clock.now, nullptr);
    EXPECT_EQ (network->num_sdps, 1u);
    EXPECT_EQ (db_network_find_sdp (network, 0, "beef"), nullptr);
    EXPECT_EQ (networkChanges, before + 1);
    clock.now.seconds += 1800;
    aud_event_loop_process_timers (loop, &clock.now, nullptr);
    EXPECT_EQ (network->num_sdps, 0u);
}

TEST_F (DbSapBrowseTest, ReceivesAnnouncementsOnItsSocket)
{
    // Port 0 lets the system choose a free port, so the test does not collide with another
    // listener. The real number has to be asked for after opening.
    db_sap_browse_set_port (browser, 0);
    ASSERT_EQ (db_sap_browse_open (browser, 0, nullptr), AUD_SUCCESS);
    const uint16_t port = db_sap_browse_get_bound_port (browser);
    ASSERT_NE (port, 0);

    aud_socket sender = -1;
    ASSERT_EQ (aud_socket_open_udp (&sender, AF_INET), AUD_SUCCESS);
    aud_sockaddr to {};
    ASSERT_EQ (aud_sockaddr_from_string (&to, AF_INET, "127.0.0.1", port), AUD_SUCCESS);
    const auto packet = dbSapAnnouncement (0xBEEF, 1);
    size_t length = packet.size();
    ASSERT_EQ (aud_socket_sendto (sender, packet.data(), &length, &to), AUD_SUCCESS);

    pollfd ready { browser->socket, POLLIN, 0 };
    // Waits up to two seconds for the datagram, so that processing does not run before there is
    // something to read.
    ASSERT_EQ (poll (&ready, 1, 2000), 1);
    EXPECT_EQ (db_sap_browse_process (browser), AUD_SUCCESS);
    EXPECT_NE (db_network_find_sdp (network, 0, "beef"), nullptr);
    aud_socket_close (&sender);

    // An open browser refuses to be opened again; stopping it brings the bound port back to 0.
    EXPECT_EQ (db_sap_browse_open (browser, 0, nullptr), AUD_ERR_INVALIDSTATE);
    db_sap_browse_stop (browser);
    EXPECT_EQ (db_sap_browse_get_bound_port (browser), 0);
}
