/*
 * Checks how a DDM discovery is stopped and deleted, and how a delete that fails partway can be
 * called again. A Fixture builds a private environment with an event loop, opens a UDP socket and
 * joins a UDP discovery and an mDNS browse into one discovery, while FakeDnssd stands in for the
 * DNS-SD calls. The tests then judge the teardown from what it leaves behind: the calls the fake
 * recorded in order, the log lines the callback collected, the state fields, and whether the
 * socket and its read handler still exist. Pointers into the discovery are read only before a
 * delete succeeds.
 */
#include "dante/library/aud/aud_env.h"
#include "dante/library/aud/aud_event_loop.h"
#include "dante/library/aud/aud_log.h"
#include "dante/library/aud/aud_socket_set.h"
#include "dante/library/ddm/ddm_discovery.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <string>
#include <vector>

namespace
{
    /** A DNS-SD layer that records what the teardown asks of it. */
    struct FakeDnssd
    {
        std::vector<std::string> calls;
        // Handed back only after the call is recorded, so a test can make the context deletion
        // fail and later let it succeed.
        aud_error deleteResult = AUD_SUCCESS;

        static aud_error stopBrowse (void* context, void* browse)
        {
            // The cast holds because the fixture passes its browseName array as the browse handle,
            // which makes the recorded entry "stop browse".
            static_cast<FakeDnssd*> (context)->calls.push_back ("stop " + std::string (static_cast<const char*> (browse)));
            return AUD_SUCCESS;
        }

        static aud_error deleteContext (void* context)
        {
            auto* self = static_cast<FakeDnssd*> (context);
            self->calls.push_back ("delete context");
            return self->deleteResult;
        }
    };

    const ddm_dnssd_ops fakeOps { FakeDnssd::stopBrowse, FakeDnssd::deleteContext };

    struct LogLine
    {
        unsigned level;
        std::string text;
    };

    /** A private environment with its log lines collected, and a discovery built on it. */
    struct Fixture
    {
        aud_env* env = nullptr;
        std::vector<LogLine> log;
        FakeDnssd dnssd;
        // Serves as the opaque browse handle, so it must outlive the discovery that holds its
        // address.
        char browseName[8] = "browse";
        aud_socket socket = AUD_SOCKET_INVALID;
        ddm_udp_discovery* udp = nullptr;
        ddm_discovery* discovery = nullptr;

        Fixture()
        {
            // Constructors cannot use the fatal ASSERT macros, so a failure here is recorded and
            // construction goes on.
            EXPECT_EQ (aud_env_new_private (AUD_ENV_HAS_LOGGER | AUD_ENV_HAS_EVENT_LOOP, &env), AUD_SUCCESS);
            aud_log_t* logger = aud_env_get_logger (env);
            aud_log_set_level (logger, AUD_LOG_SINK_CALLBACK, AUD_LOG_VERBOSE);
            // A lambda without captures converts to a plain function pointer, so the fixture
            // travels as the callback context. Its address must therefore stay the same while the
            // logger is in use.
            aud_log_set_callback (logger, [] (aud_log_t* l, const char*, unsigned level, const char* text, size_t length) {
                static_cast<Fixture*> (l->callback_context)->log.push_back ({ level, std::string (text, length) });
            }, this);

            EXPECT_EQ (aud_socket_open_udp (&socket, AF_INET), AUD_SUCCESS);
            EXPECT_EQ (ddm_udp_discovery_new (env, socket, 4, &udp), AUD_SUCCESS);
            ddm_mdns_browse* mdns = nullptr;
            EXPECT_EQ (ddm_mdns_browse_new (&fakeOps, &dnssd, browseName, &mdns), AUD_SUCCESS);
            EXPECT_EQ (ddm_discovery_new (env, udp, mdns, &discovery), AUD_SUCCESS);
            aud_time later { 3600, 0 };
            // Arms the timer so that a stop has something pending to cancel.
            aud_timer_set_oneshot (discovery->timer, nullptr, &later);
        }

        // The members outlive this body, so lines logged while the environment is deleted still
        // reach a live vector.
        ~Fixture() { aud_env_delete_private (env); }

        bool logged (unsigned level, const std::string& text) const
        {
            for (const auto& line : log)
                if (line.level == level && line.text == text)
                    return true;
            return false;
        }

        // F_GETFD fails on a closed descriptor. The answer holds only until another open reuses
        // the same number.
        bool socketOpen() const { return fcntl (socket, F_GETFD) != -1; }
    };
}

TEST (DdmDiscoveryTest, StopLogsCancelsAndLeavesTheDiscoveryStopped)
{
    Fixture f;
    ASSERT_EQ (f.udp->registrations[0].handle, f.discovery) << "the discovery registered itself";
    ASSERT_TRUE (aud_timer_is_scheduled (f.discovery->timer));

    EXPECT_EQ (ddm_discovery_stop (f.discovery), AUD_SUCCESS);
    EXPECT_TRUE (f.logged (AUD_LOG_INFO, "ddm_discovery_stop: Stopping discovery\n"));
    EXPECT_TRUE (f.logged (AUD_LOG_INFO, "ddm_discovery_mark_dns_complete: DDM DNS discovery complete\n"));
    EXPECT_EQ (f.discovery->state, DDM_DISCOVERY_STOPPED);
    EXPECT_FALSE (aud_timer_is_scheduled (f.discovery->timer));
    EXPECT_EQ (f.udp->registrations[0].handle, nullptr);
    EXPECT_EQ (f.discovery->mdns->state, DDM_DISCOVERY_STOPPED);
    EXPECT_EQ (f.discovery->mdns->browse, nullptr);
    // Stopping ends the browse but keeps the DNS-SD context, which is released by a delete.
    EXPECT_EQ (f.dnssd.calls, (std::vector<std::string> { "stop browse" }));

    EXPECT_EQ (ddm_discovery_delete (f.discovery), AUD_SUCCESS);
}

TEST (DdmDiscoveryTest, UrlDiscoveryDeleteTearsEverythingDown)
{
    Fixture f;
    ddm_client_url_discovery* url = nullptr;
    ASSERT_EQ (ddm_client_url_discovery_new (f.env, f.discovery, &url), AUD_SUCCESS);
    // Proves the read handler was registered, so that finding none after the delete shows a
    // removal.
    ASSERT_NE (aud_socket_set_find (aud_event_loop_get_socket_set (aud_env_get_event_loop (f.env)), f.socket, AUD_SOCKET_LIST_READ), nullptr);

    EXPECT_EQ (ddm_client_url_discovery_delete (url), AUD_SUCCESS);
    EXPECT_TRUE (f.logged (AUD_LOG_INFO, "ddm_discovery_stop: Stopping discovery\n"));
    // The order matters in this comparison: the browse ends before the context it belongs to is
    // deleted.
    EXPECT_EQ (f.dnssd.calls, (std::vector<std::string> { "stop browse", "delete context" }));
    EXPECT_FALSE (f.socketOpen()) << "the UDP socket is closed";
    EXPECT_EQ (aud_socket_set_find (aud_event_loop_get_socket_set (aud_env_get_event_loop (f.env)), f.socket, AUD_SOCKET_LIST_READ), nullptr)
        << "its read handler is removed";
}

TEST (DdmDiscoveryTest, AFailedDnssdDeleteIsReportedAndCanBeRetried)
{
    Fixture f;
    ddm_client_url_discovery* url = nullptr;
    ASSERT_EQ (ddm_client_url_discovery_new (f.env, f.discovery, &url), AUD_SUCCESS);
    f.dnssd.deleteResult = AUD_ERR_INVALIDSTATE;

    // The fake's error comes up unchanged through both delete levels.
    EXPECT_EQ (ddm_client_url_discovery_delete (url), AUD_ERR_INVALIDSTATE);
    EXPECT_TRUE (f.logged (AUD_LOG_ERROR, "ddm_discovery_delete: Unable to delete mDNS discovery\n"));
    EXPECT_TRUE (f.logged (AUD_LOG_ERROR, "ddm_client_url_discovery_delete: Unable to delete DDM discovery\n"));
    EXPECT_TRUE (url->stopping);
    EXPECT_EQ (url->discovery, f.discovery) << "the object is kept";
    // The UDP part is already gone when the mDNS deletion fails, and the cleared pointer lets the
    // retry skip it.
    EXPECT_EQ (f.discovery->udp, nullptr) << "what was freed is not freed again";

    // A second attempt finishes the job without touching the freed UDP object.
    f.dnssd.deleteResult = AUD_SUCCESS;
    EXPECT_EQ (ddm_client_url_discovery_delete (url), AUD_SUCCESS);
    // Checks just the last call, so the test does not settle whether the retry stops the browse
    // again.
    EXPECT_EQ (f.dnssd.calls.back(), "delete context");
}
