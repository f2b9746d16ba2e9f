/*
 * Tests logging in to a domain manager, mostly over real TLS connections to a simulated manager on
 * the loopback interface. A login object is given the server's address, API version and pin, then
 * credentials; its transfer advances only while the test runs passes of the event loop, and the
 * outcome arrives through a callback that records it. The response parsers, timer bounds and error
 * mapping are also called directly, without a server. The certificates are made once and shared by
 * the tests. Two tests replace the library's clock, which is global, and hand it back at the end.
 */
#include "dante/library/aud/aud_env.h"
#include "dante/library/aud/aud_event_loop.h"
#include "dante/library/aud/aud_log.h"
#include "dante/library/dapi/dapi_auth.h"
#include "dante/library/dapi/dapi_trust.h"
#include "dante/library/tls/tls_tcp_client.h"
#include "net/VNetTestSupport.h"
#include "peers/VSimulatedDomainManager.h"
#include "peers/VTestCertificates.h"
#include "support/VDescriptorFillers.h"
#include "support/VSkipUnlessCI.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>

using namespace std::chrono_literals;
using Credential = VTestCertificates::Credential;

namespace
{
    // Members are initialised in declaration order, so each authority must stay above the servers
    // it signs. The first two servers share authority and host name and differ in their keys, so
    // only the pin can tell them apart.
    struct Certificates
    {
        Credential authority = VTestCertificates::VmakeAuthority ("Test Domain CA");
        Credential server = VTestCertificates::VmakeServer (authority, "manager");
        Credential otherKey = VTestCertificates::VmakeServer (authority, "manager");
        Credential strangerAuthority = VTestCertificates::VmakeAuthority ("Stranger CA");
        Credential stranger = VTestCertificates::VmakeServer (strangerAuthority, "manager");
    };

    const Certificates& certificates()
    {
        // Built on the first call and kept until the program ends, so the credentials are
        // generated once and pointers to them stay valid in the test tables.
        static const Certificates made;
        return made;
    }

    /** A private environment whose log is collected and whose loop the test drives. */
    struct Environment
    {
        // Owned here: created in the constructor and deleted in the destructor, so whatever was
        // built on it must be deleted earlier.
        aud_env* env = nullptr;
        // Collects the text of each logged message without separators, so tests search it for
        // fragments.
        std::string log;

        Environment()
        {
            EXPECT_EQ (aud_env_new_private (AUD_ENV_HAS_LOGGER | AUD_ENV_HAS_EVENT_LOOP, &env), AUD_SUCCESS);
            aud_log_t* logger = aud_env_get_logger (env);
            // The most detailed level is collected, which gives weight to the checks that a token
            // or password is absent from the log.
            aud_log_set_level (logger, AUD_LOG_SINK_CALLBACK, AUD_LOG_VERBOSE);
            // The lambda captures nothing, as a plain function pointer is needed, and finds its
            // object through the callback context. The logger keeps that address, so an
            // Environment must not be copied or moved once built.
            aud_log_set_callback (logger, [] (aud_log_t* l, const char*, unsigned, const char* text, size_t length) {
                static_cast<Environment*> (l->callback_context)->log.append (text, length);
            }, this);
        }

        ~Environment() { aud_env_delete_private (env); }

        aud_event_loop* loop() const { return aud_env_get_event_loop (env); }

        /** One pass of the library loop as its driver runs it: wait on the socket
            lists (at most 20 ms), dispatch, timers, deferred calls. */
        void runOnce()
        {
            // The lists are filled anew on each pass, since handlers run in the previous pass may
            // have changed which sockets are watched.
            aud_fd_list sets[AUD_SOCKET_LIST_COUNT] {};
            for (unsigned list = 0; list < AUD_SOCKET_LIST_COUNT; ++list)
                aud_socket_set_get_fdset (loop(), list, &sets[list], nullptr);
            // The three lists go to the poll in index order. With nothing ready the pass skips
            // dispatch but still runs timers and deferred calls, so time limits work on a silent
            // connection.
            const int ready = aud_fd_lists_poll (&sets[0], &sets[1], &sets[2], 20);
            aud_loop_stats stats {};
            if (ready > 0)
            {
                for (unsigned list = 0; list < AUD_SOCKET_LIST_COUNT; ++list)
                    aud_socket_set_dispatch (loop(), list, &sets[list], &stats);
                // Runs once all lists have been dispatched, not between them.
                aud_socket_set_cleanup (loop());
            }
            aud_time now {};
            // The time is read after the wait, so a timer that fell due during the poll fires in
            // this pass and not the next.
            aud_time_now (&now);
            aud_event_loop_process_timers (loop(), &now, &stats);
            aud_event_loop_run_deferred (loop(), &stats);
        }

        // Runs passes until the condition holds and returns false if the bound passes first. The
        // condition is tested before the clock, so one that already holds returns true without a
        // pass, and one met by the last pass still counts.
        bool runUntil (const std::function<bool()>& condition, std::chrono::milliseconds bound = 120000ms)
        {
            // Uses the steady clock and not the library's time, so the bound keeps working in
            // tests that replace the library's clock.
            const auto until = std::chrono::steady_clock::now() + bound;
            while (! condition())
            {
                if (std::chrono::steady_clock::now() >= until)
                    return false;
                runOnce();
            }
            return true;
        }
    };

    /** A login object trusting the test authority, with its results recorded. */
    struct Login
    {
        // Declared first and so destroyed last: the destructor body deletes the login object while
        // its environment still exists.
        Environment environment;
        dapi_auth* auth = nullptr;
        // Every callback adds an entry, so a login that reported twice in the same pass would show
        // as two results.
        std::vector<int> results;

        Login()
        {
            EXPECT_EQ (dapi_auth_new (environment.env, &auth), AUD_SUCCESS);
            // Without this the simulated manager's certificate would not be trusted, since it is
            // signed by the test's own authority.
            dapi_auth_set_ca_certificate (auth, certificates().authority.certificatePem.c_str());
            dapi_auth_set_context (auth, this);
            dapi_auth_set_callback (auth, [] (void* context, int result) { static_cast<Login*> (context)->results.push_back (result); });
        }

        ~Login() { dapi_auth_delete (auth); }

        /** Logs in to the manager and waits (bounded) for the one result. */
        int loginTo (const std::string& baseUrl, int version, const std::string& pin, const char* user = "user", const char* password = "secret")
        {
            // Identification has to come first: a login on an object that is not identified is
            // refused with AUD_ERR_INVALIDSTATE.
            EXPECT_EQ (dapi_auth_set_identified (auth, baseUrl.c_str(), version, pin.c_str()), AUD_SUCCESS);
            EXPECT_EQ (dapi_auth__login (auth, user, password), AUD_SUCCESS);
            // Waits for the list to become non-empty and never clears it, so each Login serves one
            // call. A second call would see the old result and return at once.
            EXPECT_TRUE (environment.runUntil ([this] { return ! results.empty(); })) << "no result";
            EXPECT_EQ (results.size(), 1u);
            // If no result came, the checks above have already failed; -1 avoids calling back() on
            // an empty vector.
            return results.empty() ? -1 : results.back();
        }
    };
}

//==============================================================================
TEST (DapiAuthTest, PostsPercentEncodedCredentialsAndKeepsTheToken)
{
    const auto& server = certificates().server;
    VSimulatedDomainManager manager (server, 200, R"({"authToken":"tok-SECRET-4711","servicePort":4443})");
    Login login;
    // The user and password contain the two characters that separate fields in a form. Left
    // unencoded, "a&b" would end the user name after "a" and start another field.
    ASSERT_EQ (login.loginTo (manager.VgetBaseUrl(), 2, server.pin, "a&b", "x=y"), DAPI_AUTH_OK);

    const auto requests = manager.VgetRequests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].method, "POST");
    EXPECT_EQ (requests[0].path, "/dapi/v2/login");
    EXPECT_EQ (requests[0].contentType, "application/x-www-form-urlencoded");
    EXPECT_EQ (requests[0].body, "username=a%26b&password=x%3Dy") << "\"&\" and \"=\" in the values cannot change the form";

    EXPECT_EQ (dapi_auth_get_state (login.auth), DAPI_AUTH_STATE_TOKEN);
    const char* token = nullptr;
    size_t length = 0;
    ASSERT_EQ (dapi_auth_get_token (login.auth, &token, &length), AUD_SUCCESS);
    // The token is handed out as a pointer and a length, so the string is built from both and does
    // not rely on a terminator.
    EXPECT_EQ (std::string (token, length), "tok-SECRET-4711");
    uint16_t port = 0;
    ASSERT_EQ (dapi_auth_get_service_port (login.auth, &port), AUD_SUCCESS);
    EXPECT_EQ (port, 4443);

    const auto& log = login.environment.log;
    EXPECT_NE (log.find ("dapi_auth__login: Attempting to login on: " + manager.VgetBaseUrl() + "/dapi/v2/login"), std::string::npos) << log;
    // The log gives the length of the token, 15 characters here, in place of its text.
    EXPECT_NE (log.find ("Received authToken from server: 15 characters"), std::string::npos) << log;
    EXPECT_EQ (log.find ("tok-SECRET"), std::string::npos) << "the token is never logged:\n" << log;
    EXPECT_EQ (log.find ("x=y"), std::string::npos) << log;
    // The password is searched for in its encoded form too, since logging the request body would
    // reveal it as x%3Dy.
    EXPECT_EQ (log.find ("x%3Dy"), std::string::npos) << log;

    // Dropping the token goes back one step only: the server stays identified, but the token can
    // no longer be fetched.
    dapi_auth_drop_token (login.auth);
    EXPECT_EQ (dapi_auth_get_state (login.auth), DAPI_AUTH_STATE_IDENTIFIED);
    EXPECT_EQ (dapi_auth_get_token (login.auth, &token, &length), AUD_ERR_INVALIDSTATE);
}

TEST (DapiAuthTest, LoginAnswersGiveTheirResults)
{
    // One answer of the manager and what must come of it. The port is 0 wherever the login fails,
    // as nothing may be reported from a refused answer.
    struct Case
    {
        int version;
        int status;
        const char* body;
        int result;
        uint16_t port;
        bool throughPeer = false;   // also logged in against the loopback manager
    };
    // Version 1 takes the port from the text after the colon in "service", version 2 from the
    // number in "servicePort". In version 1 an error of "401" is a refusal, while "500" does not
    // stop a login if token and service are present. A port above 65535 makes the answer
    // malformed, so 70000 is not cut down to 4464.
    const Case cases[] = {
        { 2, 200, R"({"authToken":"t1","servicePort":4443})", DAPI_AUTH_OK, 4443, true },
        { 1, 200, R"({"authToken":"t1","service":"host:4443"})", DAPI_AUTH_OK, 4443, true },
        { 2, 403, R"({"authToken":"t1","servicePort":4443})", DAPI_AUTH_UNAUTHORISED, 0, true },
        { 2, 401, "", DAPI_AUTH_UNAUTHORISED, 0, true },                 // a refusal without a body stays a refusal
        { 2, 500, "{}", DAPI_AUTH_CONNECT_FAILED, 0 },
        { 1, 200, R"({"error":"401"})", DAPI_AUTH_UNAUTHORISED, 0, true },
        { 1, 200, R"({"error":"500","authToken":"t1","service":"h:4443"})", DAPI_AUTH_OK, 4443, true },
        { 1, 200, R"({"error":"500"})", DAPI_AUTH_MALFORMED, 0 },
        { 1, 200, R"({"authToken":"t1","service":"host4443"})", DAPI_AUTH_MALFORMED, 0, true },
        { 1, 200, R"({"authToken":"t1","service":"host:70000"})", DAPI_AUTH_MALFORMED, 0 },  // not a 16-bit port
        { 2, 200, R"({"authToken":"t1","servicePort":65536})", DAPI_AUTH_MALFORMED, 0 },
        { 2, 200, R"({"authToken":"","servicePort":4443})", DAPI_AUTH_MALFORMED, 0 },
        { 2, 200, R"({"authToken":"t1"})", DAPI_AUTH_MALFORMED, 0 },
        { 2, 200, R"({"authToken":7,"servicePort":4443})", DAPI_AUTH_MALFORMED, 0 },
        { 2, 200, "not json", DAPI_AUTH_MALFORMED, 0 },
        { 2, 200, "", DAPI_AUTH_MALFORMED, 0, true },                    // success without a token is no login
    };
    const auto& server = certificates().server;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.version) + " " + std::to_string (c.status) + " " + c.body);
        char readToken[DAPI_AUTH_TOKEN_MAX + 1] {};
        size_t readLength = 0;
        uint16_t readPort = 0;
        // The parser is first called directly with the status and body, which covers every row
        // without a connection.
        EXPECT_EQ (dapi_auth_read_token_response (nullptr, c.version, c.status, c.body, std::strlen (c.body), readToken, &readLength, &readPort), c.result);
        EXPECT_EQ (readPort, c.port);
        if (! c.throughPeer)
            continue;

        // The chosen rows then repeat the answer over a real connection, which also checks the
        // path, the state and the stored port.
        VSimulatedDomainManager manager (server, c.status, c.body);
        Login login;
        EXPECT_EQ (login.loginTo (manager.VgetBaseUrl(), c.version, server.pin), c.result);
        // Exactly one request: a refused or malformed answer must not make the login post the
        // credentials again.
        ASSERT_EQ (manager.VgetRequests().size(), 1u);
        EXPECT_EQ (manager.VgetRequests()[0].path, c.version == 1 ? "/api/login" : "/dapi/v2/login");
        EXPECT_EQ (dapi_auth_get_state (login.auth), c.result == DAPI_AUTH_OK ? DAPI_AUTH_STATE_TOKEN : DAPI_AUTH_STATE_IDENTIFIED);
        uint16_t port = 0;
        // After a failure the getter reports an invalid state and leaves the port at the 0 it was
        // given, which is the value the table expects.
        EXPECT_EQ (dapi_auth_get_service_port (login.auth, &port), c.result == DAPI_AUTH_OK ? AUD_SUCCESS : AUD_ERR_INVALIDSTATE);
        EXPECT_EQ (port, c.port);
        const char* token = nullptr;
        size_t length = 0;
        if (dapi_auth_get_token (login.auth, &token, &length) == AUD_SUCCESS)
        {
            EXPECT_EQ (std::string (token, length), "t1");
        }
        // Searches for the token with its closing quote, as it stands in the JSON body, so the
        // check fails if the raw answer is logged.
        EXPECT_EQ (login.environment.log.find ("t1\""), std::string::npos) << login.environment.log;
    }
}

// Covers two servers that fail the checks of the TLS connection and one that is not there at all.
TEST (DapiAuthTest, UntrustedOrUnreachableServersFailTheLogin)
{
    const auto& certs = certificates();
    const std::string body = R"({"authToken":"t1","servicePort":4443})";
    struct Case
    {
        const char* name;
        const Credential* presented;
        std::string pin;
        int result;
    };
    // Each row breaks one check only. The first server matches its pin but has a foreign signer;
    // the second has the right signer but is compared with another server's pin. The different
    // results show which check refused it.
    const Case cases[] = {
        { "signed by another authority", &certs.stranger, certs.stranger.pin, DAPI_AUTH_CA_CERTIFICATE },
        { "a key other than the pinned one", &certs.otherKey, certs.server.pin, DAPI_AUTH_CONNECTION_ERROR },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VSimulatedDomainManager manager (*c.presented, 200, body);
        Login login;
        EXPECT_EQ (login.loginTo (manager.VgetBaseUrl(), 2, c.pin), c.result);
        EXPECT_EQ (dapi_auth_get_state (login.auth), DAPI_AUTH_STATE_IDENTIFIED);
        EXPECT_TRUE (manager.VgetRequests().empty()) << "the credentials never reach an unchecked server";
    }

    uint16_t deadPort = 0;
    {
        // The manager exists just long enough to learn a port number. It is destroyed at the end
        // of the block, so the login below finds nobody listening there and fails to connect,
        // which is a different result from a failed check.
        VSimulatedDomainManager gone (certs.server, 200, body);
        deadPort = gone.Vport();
    }
    Login login;
    EXPECT_EQ (login.loginTo ("https://127.0.0.1:" + std::to_string (deadPort), 2, certs.server.pin), DAPI_AUTH_CONNECT_FAILED);
}

TEST (DapiAuthTest, AnOversizedResponseIsRefused)
{
    const auto& server = certificates().server;
    // The token alone is as long as the permitted response, so the JSON around it takes the whole
    // body over the limit.
    const std::string huge = R"({"authToken":")" + std::string (DAPI_AUTH_RESPONSE_MAX, 'x') + R"(","servicePort":1})";
    VSimulatedDomainManager manager (server, 200, huge);
    Login login;
    // The result is a connection error and not a malformed answer, so the body was refused for its
    // size before being judged as JSON.
    EXPECT_EQ (login.loginTo (manager.VgetBaseUrl(), 2, server.pin), DAPI_AUTH_CONNECTION_ERROR);
    EXPECT_EQ (dapi_auth_get_state (login.auth), DAPI_AUTH_STATE_IDENTIFIED);
}

TEST (DapiAuthTest, AManagerThatNeverAnswersEndsTheLoginAtItsLimit)
{
    // The library's clock is the test's: the limit passes without waiting for it.
    static std::atomic<int32_t> seconds { 1000000 };
    // Installed before the login object exists, so its start and its limit are measured on the
    // same clock. The lambda can read the counter without a capture because the counter is static.
    aud_time_set_source ([] (aud_time* now, void*) { *now = { seconds.load(), 0 }; return AUD_SUCCESS; }, nullptr);
    {
        const auto& server = certificates().server;
        VSimulatedDomainManager manager (server, 200, R"({"authToken":"t1","servicePort":4443})");
        // The manager accepts the request but holds back its answer, so only the time limit can
        // end the login.
        manager.VsetStalling (true);
        Login login;
        ASSERT_EQ (dapi_auth_set_identified (login.auth, manager.VgetBaseUrl().c_str(), 2, server.pin.c_str()), AUD_SUCCESS);
        ASSERT_EQ (dapi_auth__login (login.auth, "user", "secret"), AUD_SUCCESS);
        // The clock moves only after the request has arrived; otherwise the limit could expire
        // while the connection was still being set up.
        ASSERT_TRUE (login.environment.runUntil ([&] { return manager.VgetRequests().size() == 1; }));

        // Short of the limit the login waits on.
        seconds += (int32_t) (DAPI_AUTH_LOGIN_LIMIT_MS / 1000) - 1;
        // The condition never holds, so this simply runs the loop for 200 ms of real time. With
        // the limit of 30 s the clock stands at 29 s, and a timer that fired early would leave a
        // result.
        login.environment.runUntil ([] { return false; }, 200ms);
        EXPECT_TRUE (login.results.empty());
        EXPECT_EQ (dapi_auth_get_state (login.auth), DAPI_AUTH_STATE_ACQUIRING);

        // This brings the total to 31 s, one second past the limit.
        seconds += 2;
        ASSERT_TRUE (login.environment.runUntil ([&] { return ! login.results.empty(); }))
            << "the limit passed and the login still waits";
        // Comparing the whole vector checks both the value and that there is just one result.
        EXPECT_EQ (login.results, std::vector<int> { DAPI_AUTH_CONNECTION_ERROR });
        EXPECT_EQ (dapi_auth_get_state (login.auth), DAPI_AUTH_STATE_IDENTIFIED);
        EXPECT_NE (login.environment.log.find ("Login timed out after 30 s"), std::string::npos) << login.environment.log;
        EXPECT_TRUE (VwaitUntil ([&] { return manager.VhasClientClosed(); })) << "the connection is given up";
    }
    // Runs after the inner block has destroyed the login and its environment, so their clean-up
    // still sees the test's clock.
    aud_time_set_source (nullptr, nullptr);
}

// curl's sockets at descriptors far past the system's FD_SETSIZE, as a site of
// thousands of connections hands them out, are watched by the loop like any other: the
// login call returns at once and the loop carries the transfer to its token.
TEST (DapiAuthTest, ALoginOnADescriptorPastTheSelectLimitIsCarriedByTheLoop)
{
    // Must come before the manager and the login: the system hands out the lowest free descriptor,
    // so with the low ones occupied, sockets opened later get numbers from 1100 up. FD_SETSIZE is
    // commonly 1024.
    VDescriptorFillers fillers (1100);
    if (! fillers.VisValid())
        VSKIP_UNLESS_CI (fillers.VgetProblem());
    const auto& server = certificates().server;
    VSimulatedDomainManager manager (server, 200, R"({"authToken":"t1","servicePort":4443})");
    Login login;
    // The steps of loginTo are written out here because the checks below have to run between the
    // call and the first pass of the loop.
    ASSERT_EQ (dapi_auth_set_identified (login.auth, manager.VgetBaseUrl().c_str(), 2, server.pin.c_str()), AUD_SUCCESS);
    ASSERT_EQ (dapi_auth__login (login.auth, "user", "secret"), AUD_SUCCESS);
    EXPECT_TRUE (login.results.empty()) << "the login's call waited for its answer instead of the loop";
    // Points at the loop's own lists, not a copy, so the same pointer shows the sockets now and
    // their absence at the end.
    const aud_fd_list* lists = login.environment.loop()->sockets->watched;
    ASSERT_GT (lists[AUD_SOCKET_LIST_READ].count + lists[AUD_SOCKET_LIST_WRITE].count, 0u) << "curl's connection is watched";
    // Stepping from the read list to the write list relies on the two constants being neighbours
    // in that order.
    for (unsigned list = AUD_SOCKET_LIST_READ; list <= AUD_SOCKET_LIST_WRITE; ++list)
        for (uint32_t i = 0; i < lists[list].count; ++i)
            EXPECT_GE (lists[list].sockets[i], 1100);

    ASSERT_TRUE (login.environment.runUntil ([&] { return ! login.results.empty(); }));
    EXPECT_EQ (login.results, std::vector<int> { DAPI_AUTH_OK });
    EXPECT_EQ (dapi_auth_get_state (login.auth), DAPI_AUTH_STATE_TOKEN);
    EXPECT_EQ (lists[AUD_SOCKET_LIST_READ].count + lists[AUD_SOCKET_LIST_WRITE].count, 0u) << "no handler outlives the transfer";
}

// Walks one object from empty to identified and back by reset, checking which getters answer in
// each state. No connection is made, since both login calls are refused at once.
TEST (DapiAuthTest, StatesAndGetters)
{
    Environment environment;
    dapi_auth* auth = nullptr;
    EXPECT_EQ (dapi_auth_new (nullptr, &auth), AUD_ERR_INVALIDPARAMETER);
    ASSERT_EQ (dapi_auth_new (environment.env, &auth), AUD_SUCCESS);

    int version = 0;
    const char* text = nullptr;
    size_t length = 0;
    uint16_t port = 0;
    EXPECT_EQ (dapi_auth_get_state (auth), DAPI_AUTH_STATE_EMPTY);
    EXPECT_EQ (dapi_auth_get_api_version (auth, &version), AUD_ERR_INVALIDSTATE);
    EXPECT_EQ (dapi_auth_get_pin (auth, &text, &length), AUD_ERR_INVALIDSTATE);
    EXPECT_EQ (dapi_auth__login (auth, "u", "p"), AUD_ERR_INVALIDSTATE) << "not identified";
    EXPECT_EQ (dapi_auth_set_callback (nullptr, nullptr), AUD_ERR_INVALIDPARAMETER);

    // Version 3 is accepted and can be read back here; it is the login that turns it down.
    ASSERT_EQ (dapi_auth_set_identified (auth, "https://127.0.0.1:1", 3, "sha256//x"), AUD_SUCCESS);
    EXPECT_EQ (dapi_auth_get_api_version (auth, &version), AUD_SUCCESS);
    EXPECT_EQ (version, 3);
    ASSERT_EQ (dapi_auth_get_pin (auth, &text, &length), AUD_SUCCESS);
    EXPECT_EQ (std::string (text, length), "sha256//x");
    EXPECT_EQ (dapi_auth_get_token (auth, &text, &length), AUD_ERR_INVALIDSTATE);
    EXPECT_EQ (dapi_auth_get_service_port (auth, &port), AUD_ERR_INVALIDSTATE);
    // The state allows a login now, so the error is AUD_ERR_FAULT for the version and no longer
    // AUD_ERR_INVALIDSTATE.
    EXPECT_EQ (dapi_auth__login (auth, "u", "p"), AUD_ERR_FAULT) << "only API versions 1 and 2 log in";

    dapi_auth_reset (auth);
    EXPECT_EQ (dapi_auth_get_state (auth), DAPI_AUTH_STATE_EMPTY);
    EXPECT_EQ (dapi_auth_get_api_version (auth, &version), AUD_ERR_INVALIDSTATE);
    // Has to come before the end of the test, where the environment that the object was created on
    // is deleted.
    dapi_auth_delete (auth);
}

TEST (DapiAuthTest, TimerFollowsCurlsTimeOutWithinItsBounds)
{
    // A negative delay gives 980 ms, a delay of 0 stays 0, and anything above 1000 ms is cut to
    // 1000, so the loop comes back to curl at least once a second.
    const std::pair<long, uint32_t> delays[] = { { -1, 980 }, { -500, 980 }, { 0, 0 }, { 250, 250 }, { 1000, 1000 }, { 5000, 1000 } };
    for (const auto& [curl, armed] : delays)
        EXPECT_EQ (dapi_auth_timer_delay_ms (curl), armed) << curl;

    // The timer itself is armed that far from now.
    static aud_time fixed { 1000000, 0 };
    // With the clock standing still, the armed deadline can be compared exactly.
    aud_time_set_source ([] (aud_time* now, void*) { *now = fixed; return AUD_SUCCESS; }, nullptr);
    {
        Environment environment;
        dapi_auth* auth = nullptr;
        ASSERT_EQ (dapi_auth_new (environment.env, &auth), AUD_SUCCESS);
        aud_time deadline { 2000000, 0 };
        for (const auto& [curl, armed] : { std::pair<long, int32_t> { -1, 980000 }, { 5000, 1000000 } })
        {
            // Arming again must replace the earlier timer. The second deadline is the later one,
            // so a first timer left in place would still be reported and fail the comparison.
            ASSERT_EQ (dapi_auth__arm_timer (auth, curl), AUD_SUCCESS);
            // Put back to a far-off time in each round, so that the deadline of the previous round
            // cannot pass for the new one.
            deadline = { 2000000, 0 };
            aud_event_loop_next_deadline (environment.loop(), &deadline);
            // Splits the microseconds into whole seconds and a remainder: 980000 gives 0 s and
            // 980000, while 1000000 gives 1 s and 0.
            const aud_time expected { fixed.seconds + armed / 1000000, armed % 1000000 };
            EXPECT_EQ (aud_time_compare (deadline, expected), 0) << curl;
        }
        dapi_auth_delete (auth);
    }
    aud_time_set_source (nullptr, nullptr);
}

TEST (DapiAuthTest, ResultsMapToLibraryErrors)
{
    // The results are written as plain numbers, which fixes their values as well as the mapping.
    // Results 2 to 5 share one error, and an unknown number such as 99 falls back to
    // AUD_ERR_FAULT.
    const std::pair<int, aud_error> map[] = {
        { 0, AUD_SUCCESS }, { 1, AUD_ERR_POLICY }, { 2, AUD_ERR_CONNREFUSED }, { 3, AUD_ERR_CONNREFUSED },
        { 4, AUD_ERR_CONNREFUSED }, { 5, AUD_ERR_CONNREFUSED }, { 6, AUD_ERR_INVALIDDATA }, { 7, AUD_ERR_NOTSUPPORTED },
        { 8, AUD_ERR_FAULT }, { 99, AUD_ERR_FAULT },
    };
    for (const auto& [result, error] : map)
        EXPECT_EQ (dapi_auth_result_to_error (result), error) << result;
}

TEST (DapiAuthTest, IdentificationAnswersChooseTheApiVersion)
{
    struct Case
    {
        bool known;
        long status;
        const char* body;
        int result;
        int version;
    };
    // Entries that are not strings are skipped, so [3,"v2"] gives 2, but a list without any string
    // is malformed. For a known manager no answer is an error: version 1 is assumed unless the
    // list names a supported one, as ["v2"] does.
    const Case cases[] = {
        { false, 200, R"(["v1","v2"])", DAPI_AUTH_OK, 1 },
        { false, 200, R"([3,"v2"])", DAPI_AUTH_OK, 2 },
        { false, 200, R"(["v9"])", DAPI_AUTH_NOT_SUPPORTED, 0 },
        { false, 200, R"([1,2])", DAPI_AUTH_MALFORMED, 0 },
        { false, 200, R"({"v":"v2"})", DAPI_AUTH_MALFORMED, 0 },
        { false, 200, "", DAPI_AUTH_MALFORMED, 0 },
        { false, 200, "[", DAPI_AUTH_MALFORMED, 0 },
        { false, 404, R"(["v2"])", DAPI_AUTH_CONNECT_FAILED, 0 },
        { true, 404, "", DAPI_AUTH_OK, 1 },                       // a known manager skips the status
        { true, 200, "[", DAPI_AUTH_OK, 1 },
        { true, 200, R"(["v9"])", DAPI_AUTH_OK, 1 },
        { true, 200, R"(["v2"])", DAPI_AUTH_OK, 2 },
    };
    for (const auto& c : cases)
    {
        // Starts at 0, which is also the expected version in the failing rows, so a failure must
        // not leave a version behind.
        int version = 0;
        EXPECT_EQ (dapi_auth_read_identify_response (nullptr, c.known, c.status, c.body, std::strlen (c.body), &version), c.result)
            << c.known << " " << c.status << " " << c.body;
        EXPECT_EQ (version, c.version) << c.body;
    }
}

TEST (DapiAuthTest, BuiltInTrustAnchorsArePresent)
{
    const std::string pem = dapi_embedded_ca_certificate();
    EXPECT_EQ (pem.rfind ("-----BEGIN CERTIFICATE-----", 0), 0u);
    EXPECT_NE (pem.find ("-----END CERTIFICATE-----"), std::string::npos);
    const std::string pin = dapi_embedded_pin();
    // The prefix "sha256//" has 8 characters, and a 32-byte digest takes 44 in base64, together
    // 52.
    EXPECT_EQ (pin.size(), 52u);
    EXPECT_EQ (pin.rfind ("sha256//", 0), 0u);

    // The TLS client accepts the built-in authority as it stands.
    tls_tcp_client* client = nullptr;
    ASSERT_EQ (tls_tcp_client_new (nullptr, &client), AUD_SUCCESS);
    // The markers checked above say nothing about the content between them; initialising a client
    // shows that the certificate can be loaded.
    EXPECT_EQ (tls_tcp_client_init (client, pem.c_str()), AUD_SUCCESS);
    tls_tcp_client_delete (&client);
}
