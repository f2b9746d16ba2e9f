/*
 * Runs the TLS client against simulated servers on the local machine and checks its states, its
 * framing, its peer checks and its handling of misuse. A test starts a server with a session
 * function that plays the remote side, then connects a client and turns its event loop by hand.
 * The client's callbacks append to vectors, and the loop runs until a condition on those vectors,
 * or on a flag set by the session, holds. One test uses the C++ class with a listener; the others
 * that connect go through the C handle.
 */
#include "dante/library/tls/TlsTcpClient.h"
#include "dante/library/tls/tls_fingerprint.h"
#include "dante/library/tls/tls_frame.h"
#include "dante/library/tls/tls_tcp_client.h"
#include "peers/VSimulatedTlsServer.h"
#include "peers/VTestCertificates.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <thread>
#include <chrono>
#include <string>
#include <sys/select.h>
#include <vector>

using namespace std::chrono_literals;
using Credential = VTestCertificates::Credential;
using Session = VSimulatedTlsServer::Session;

namespace
{
    /** One authority and the server certificates the tests present, made once. */
    struct Certificates
    {
        // Members are initialised in the order they are declared, so each authority has to stand
        // above the credentials it signs.
        Credential authority = VTestCertificates::VmakeAuthority ("Test Domain CA");
        Credential server = VTestCertificates::VmakeServer (authority, "manager");
        // Has the same signer and name as server, so a test that pins this key can fail only on
        // the pin.
        Credential otherKey = VTestCertificates::VmakeServer (authority, "manager");
        // Signed by the accepted authority but made out to elsewhere.invalid, which isolates the
        // host check when a test connects to 127.0.0.1.
        Credential otherHost = VTestCertificates::VmakeServer (authority, "elsewhere", { "elsewhere.invalid" }, {});
        Credential strangerAuthority = VTestCertificates::VmakeAuthority ("Stranger CA");
        Credential stranger = VTestCertificates::VmakeServer (strangerAuthority, "manager");
    };

    const Certificates& certificates()
    {
        // Built on the first call and kept until the program ends, so references and pointers into
        // it stay valid in the tests and their servers.
        static const Certificates made;
        return made;
    }

    // Writes the three words with the highest byte first, whatever the byte order of the machine:
    // type 0x1234 becomes 00 00 12 34. The result is always 12 bytes.
    std::vector<uint8_t> header (uint32_t sync, uint32_t type, uint32_t length)
    {
        std::vector<uint8_t> bytes;
        for (uint32_t value : { sync, type, length })
            for (int shift = 24; shift >= 0; shift -= 8)
                bytes.push_back ((uint8_t) (value >> shift));
        return bytes;
    }

    // Builds a frame as the server sends it, with the sync word the client expects to receive. An
    // empty payload gives a header alone, with length 0.
    std::vector<uint8_t> frame (uint32_t type, const std::string& payload)
    {
        auto bytes = header (TLS_FRAME_SYNC_EXPECTED, type, (uint32_t) payload.size());
        bytes.insert (bytes.end(), payload.begin(), payload.end());
        return bytes;
    }

    struct Message
    {
        uint32_t type;
        std::string payload;
        bool operator== (const Message& other) const { return type == other.type && payload == other.payload; }
    };

    /** A handle with its callbacks recorded, driven like the library's event loop. */
    struct Client
    {
        tls_tcp_client* handle = nullptr;
        std::vector<int> states;
        std::vector<Message> messages;

        // The callbacks are lambdas without captures, as a C function pointer requires, so they
        // find the object through the context pointer. That pointer is this, so a Client must stay
        // at the address where it was built. The callbacks are set before init, so nothing can be
        // reported before they are in place.
        explicit Client (const std::string& ca = certificates().authority.certificatePem)
        {
            EXPECT_EQ (tls_tcp_client_new (nullptr, &handle), AUD_SUCCESS);
            tls_tcp_client_set_context (handle, this);
            tls_tcp_client_set_state_callback (handle, [] (tls_tcp_client*, int state, void* context) {
                static_cast<Client*> (context)->states.push_back (state);
            });
            tls_tcp_client_set_data_callback (handle, [] (tls_tcp_client*, uint32_t type, const uint8_t* data, size_t length, void* context) {
                // Copies by length rather than up to a zero byte, so binary payloads are recorded
                // whole.
                static_cast<Client*> (context)->messages.push_back ({ type, std::string (reinterpret_cast<const char*> (data), length) });
            });
            EXPECT_EQ (tls_tcp_client_init (handle, ca.c_str()), AUD_SUCCESS);
        }

        ~Client() { tls_tcp_client_delete (&handle); }

        /** Runs the wake-up socket until the condition holds or the bound passes. */
        bool driveUntil (const std::function<bool()>& condition, std::chrono::milliseconds bound = 5000ms)
        {
            // The condition is tested before the clock and before any wait, so a condition that
            // already holds returns true without processing anything, even with no time left.
            aud_fd_list sockets {};
            EXPECT_EQ (tls_tcp_client_add_fds (handle, &sockets), AUD_SUCCESS);
            const auto until = std::chrono::steady_clock::now() + bound;
            while (! condition())
            {
                if (std::chrono::steady_clock::now() >= until)
                    return false;
                // select() overwrites the set and may change the timeout, so both are rebuilt on
                // each turn. The wait is cut into 20 ms slices because a condition may depend on a
                // flag set by the server's session, which does not wake this socket.
                fd_set read;
                FD_ZERO (&read);
                FD_SET (sockets.sockets[0], &read);
                timeval wait { 0, 20000 };
                if (select (sockets.sockets[0] + 1, &read, nullptr, nullptr, &wait) == 1)
                    tls_tcp_client_process (handle);
            }
            return true;
        }

        /** Runs the wake-up socket for a while, whatever happens. */
        void driveFor (std::chrono::milliseconds time)
        {
            driveUntil ([] { return false; }, time);
        }

        // True means only that the attempt has ended, in success or failure, so callers look at
        // the last state to tell which. When a client is used again, connect must have recorded
        // CONNECTING before it returns, or the previous outcome would end the wait at once.
        bool connectTo (const VSimulatedTlsServer& server, const char* host = "127.0.0.1")
        {
            tls_tcp_client_connect (handle, host, server.Vport());
            return driveUntil ([this] { return ! states.empty() && states.back() != TLS_TCP_CLIENT_CONNECTING; });
        }
    };
}

//==============================================================================
TEST (TlsTcpClientTest, ExchangesFramesBothWaysOnceConnected)
{
    std::vector<uint8_t> received (TLS_FRAME_HEADER_SIZE + 5);
    // Set after the buffer has been filled, so once the test loads true it can read received
    // without a lock.
    std::atomic<bool> read { false };
    VSimulatedTlsServer server (certificates().server, [&] (Session& session) {
        session.Vwrite (frame (7, "hello"));
        session.Vwrite (frame (8, ""));
        // The explicit length is needed because the text starts with a zero byte and would
        // otherwise become an empty string.
        session.Vwrite (frame (9, std::string ("\0\1\2", 3)));
        read = session.VreadExact (received.data(), received.size());
        session.VwaitForClose();
    });

    Client client;
    ASSERT_TRUE (client.connectTo (server));
    EXPECT_EQ (client.states, (std::vector<int> { TLS_TCP_CLIENT_CONNECTING, TLS_TCP_CLIENT_CONNECTED }));
    ASSERT_TRUE (client.driveUntil ([&] { return client.messages.size() == 3; }));
    EXPECT_EQ (client.messages[0], (Message { 7, "hello" }));
    EXPECT_EQ (client.messages[1], (Message { 8, "" })) << "a zero-length frame is delivered empty";
    EXPECT_EQ (client.messages[2], (Message { 9, std::string ("\0\1\2", 3) }));

    const uint8_t data[] = { 'w', 'o', 'r', 'l', 'd' };
    tls_tcp_client_send (client.handle, 0x1234, data, sizeof (data));
    ASSERT_TRUE (client.driveUntil ([&] { return read.load(); }));
    // Spells out the 17 bytes due on the wire: the sync word, 00 00 12 34 for the type, 00 00 00
    // 05 for the length, then the five letters.
    const auto expected = [&] {
        auto bytes = header (TLS_FRAME_SYNC_SENT, 0x1234, 5);
        bytes.insert (bytes.end(), data, data + 5);
        return bytes;
    }();
    EXPECT_EQ (received, expected) << "sent frames carry the sending sync word";

    aud_sockaddr remote {}, local {};
    ASSERT_EQ (tls_tcp_client_get_endpoint (client.handle, 1, &remote), AUD_SUCCESS);
    ASSERT_EQ (tls_tcp_client_get_endpoint (client.handle, 0, &local), AUD_SUCCESS);
    // The address is stored in network byte order while INADDR_LOOPBACK is in host order, hence
    // the conversion.
    EXPECT_EQ (ntohl (remote.addr.sin_addr.s_addr), INADDR_LOOPBACK);
    EXPECT_EQ (aud_sockaddr_get_port (&remote), server.Vport());
    EXPECT_NE (aud_sockaddr_get_port (&local), 0);
}

TEST (TlsTcpClientTest, FramingFaultsCloseTheConnection)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* printed;
    };
    // Each row breaks one rule. The first has length 0, so nothing but its sync word is wrong; the
    // other two have the right sync word and a length over the limit, the last by a single byte.
    const Case cases[] = {
        { "the sending sync word", header (TLS_FRAME_SYNC_SENT, 1, 0), "Bad Sync String (expected=3105503013, received=3105503014).\n" },
        // Only the header arrives: a client that tried to read 2 MiB would wait for ever.
        { "a 2 MiB length", header (TLS_FRAME_SYNC_EXPECTED, 1, 2u * 1024u * 1024u), nullptr },
        { "a length just above 1 MiB", header (TLS_FRAME_SYNC_EXPECTED, 1, TLS_FRAME_MAX_PAYLOAD + 1), nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        bool closedByClient = false;
        VSimulatedTlsServer server (certificates().server, [&] (Session& session) {
            session.Vwrite (frame (2, "first"));
            session.Vwrite (c.bytes);
            closedByClient = session.VwaitForClose();
        });

        Client client;
        testing::internal::CaptureStderr();
        ASSERT_TRUE (client.connectTo (server));
        ASSERT_TRUE (client.driveUntil ([&] { return client.states.back() == TLS_TCP_CLIENT_DISCONNECTED; }));
        // Keeps the loop turning after the disconnect, so that a second report or a stray message
        // would show up in the exact comparisons below.
        client.driveFor (50ms);
        const auto printed = testing::internal::GetCapturedStderr();

        EXPECT_EQ (client.states, (std::vector<int> { TLS_TCP_CLIENT_CONNECTING, TLS_TCP_CLIENT_CONNECTED, TLS_TCP_CLIENT_DISCONNECTED }));
        // The good frame sent ahead of the faulty one must still be delivered, and the faulty one
        // must produce no message.
        EXPECT_EQ (client.messages, (std::vector<Message> { { 2, "first" } }));
        if (c.printed != nullptr)
        {
            EXPECT_NE (printed.find (c.printed), std::string::npos) << printed;
        }
        // The session function writes closedByClient as its last step, so the flag is read only
        // after the session has finished.
        EXPECT_TRUE (server.VwaitForFinished (1));
        EXPECT_TRUE (closedByClient);
    }
}

TEST (TlsTcpClientTest, PeerCheckFollowsTheAuthorityTheHostAndThePin)
{
    const auto& certs = certificates();
    struct Case
    {
        const char* name;
        const Credential* presented;
        std::string pin;
        bool accepted;
    };
    // The pin narrows the other checks and never replaces them: an empty pin adds no demand, a
    // wrong pin refuses a certificate that would otherwise pass, and in the last row a matching
    // pin does not rescue an unknown authority.
    const Case cases[] = {
        { "signed by the authority, no pin", &certs.server, "", true },
        { "signed by the authority, its own pin", &certs.server, certs.server.pin, true },
        { "signed by the authority, the pin of another key", &certs.server, certs.otherKey.pin, false },
        { "the authority's pin is not the server's", &certs.server, certs.authority.pin, false },
        { "signed by the authority for another host", &certs.otherHost, "", false },
        { "signed by another authority", &certs.stranger, "", false },
        { "signed by another authority, its own pin", &certs.stranger, certs.stranger.pin, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VSimulatedTlsServer server (*c.presented, [] (Session& session) { session.VwaitForClose(); });
        Client client;
        ASSERT_EQ (tls_tcp_client_set_pinned_public_key (client.handle, c.pin.c_str()), AUD_SUCCESS);
        testing::internal::CaptureStderr();
        // This holds for refused rows too, since DISCONNECTED also ends the wait; the state
        // comparison below tells the two outcomes apart.
        ASSERT_TRUE (client.connectTo (server));
        const auto printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ (client.states.back(), c.accepted ? TLS_TCP_CLIENT_CONNECTED : TLS_TCP_CLIENT_DISCONNECTED);
        if (! c.accepted)
        {
            EXPECT_NE (printed.find ("Handshake failed: "), std::string::npos) << printed;
        }
    }
}

TEST (TlsTcpClientTest, DnsNamesAreCheckedAgainstTheCertificate)
{
    VSimulatedTlsServer server (certificates().server, [] (Session& session) { session.VwaitForClose(); });
    Client client;
    ASSERT_TRUE (client.connectTo (server, "localhost"));
    EXPECT_EQ (client.states.back(), TLS_TCP_CLIENT_CONNECTED);
}

TEST (TlsTcpClientTest, ConnectWhileConnectingDoesNothingAndEarlySendsAreDropped)
{
    // Holds exactly one frame with a five-byte payload. "early" and "late!" are equally long, so
    // an early frame that slipped through would fill the buffer and fail the text comparison
    // instead of stalling the read.
    std::vector<uint8_t> first (TLS_FRAME_HEADER_SIZE + 5);
    std::atomic<bool> read { false };
    VSimulatedTlsServer server (certificates().server, [&] (Session& session) {
        read = session.VreadExact (first.data(), first.size());
        session.VwaitForClose();
    });

    Client client;
    const uint8_t early[] = { 'e', 'a', 'r', 'l', 'y' };
    // Sent before any connect, and again below while connecting: both must be dropped, not queued
    // for later delivery.
    tls_tcp_client_send (client.handle, 1, early, sizeof (early));

    tls_tcp_client_connect (client.handle, "127.0.0.1", server.Vport());
    tls_tcp_client_connect (client.handle, "127.0.0.1", server.Vport());
    tls_tcp_client_send (client.handle, 1, early, sizeof (early));
    // back() needs a non-empty vector, so this relies on connect having recorded CONNECTING before
    // it returned.
    ASSERT_TRUE (client.driveUntil ([&] { return client.states.back() == TLS_TCP_CLIENT_CONNECTED; }));
    tls_tcp_client_connect (client.handle, "127.0.0.1", server.Vport());

    const uint8_t late[] = { 'l', 'a', 't', 'e', '!' };
    tls_tcp_client_send (client.handle, 2, late, sizeof (late));
    ASSERT_TRUE (client.driveUntil ([&] { return read.load(); }));

    EXPECT_EQ (client.states, (std::vector<int> { TLS_TCP_CLIENT_CONNECTING, TLS_TCP_CLIENT_CONNECTED }));
    // Three connect calls, one while connecting and one when already connected, must lead to a
    // single accepted connection.
    EXPECT_EQ (server.VgetAccepted(), 1);
    EXPECT_EQ (std::string (first.begin() + TLS_FRAME_HEADER_SIZE, first.end()), "late!");
}

TEST (TlsTcpClientTest, ClosingDuringAPendingConnectReportsDisconnectedOnce)
{
    VSimulatedTlsServer::Options options;
    // The server accepts the TCP connection but does not answer the handshake, which holds the
    // client in the connecting state for as long as the test needs.
    options.handshake = false;
    VSimulatedTlsServer server (certificates().server, nullptr, options);

    int reports = 0;
    struct Listener : ITlsTcpClientListener
    {
        std::vector<int>* states;
        void on_state (int state) override { states->push_back (state); }
        void on_data (uint32_t, const std::vector<uint8_t>&) override { ADD_FAILURE() << "no data expected"; }
    };
    // Declared before the client, so it is destroyed after it and the listener's pointer stays
    // valid throughout the client's life.
    std::vector<int> states;
    auto listener = std::make_shared<Listener>();
    listener->states = &states;

    TlsTcpClient client;
    client.set_listener (listener);
    client.init (certificates().authority.certificatePem);
    client.connect ("127.0.0.1", server.Vport());
    const auto until = std::chrono::steady_clock::now() + 5s;
    // Waiting for the accept makes sure that close() lands after the TCP connection is made but
    // before TLS is established. The 5 s limit keeps a failure from hanging the test.
    while (server.VgetAccepted() == 0 && std::chrono::steady_clock::now() < until)
    {
        std::this_thread::sleep_for (5ms);
        client.process();
    }
    ASSERT_EQ (server.VgetAccepted(), 1);
    EXPECT_EQ (client.get_state(), TlsTcpClient::stateConnecting);

    client.close();
    // Gives the abandoned attempt about 100 ms to finish; a late result from it would add a third
    // state and fail the comparison.
    for (int i = 0; i < 20; ++i)
    {
        std::this_thread::sleep_for (5ms);
        client.process();
    }
    reports = (int) states.size();
    EXPECT_EQ (states, (std::vector<int> { TlsTcpClient::stateConnecting, TlsTcpClient::stateIdle }));
    EXPECT_EQ (reports, 2);
    EXPECT_EQ (client.get_state(), TlsTcpClient::stateIdle);
    client.close();
    EXPECT_EQ (states.size(), 2u) << "closing an idle client reports nothing";
}

TEST (TlsTcpClientTest, ReconnectsAfterAFailedConnect)
{
    // A port nobody listens on: bind a socket, note its port, close it.
    uint16_t deadPort = 0;
    {
        VSimulatedTlsServer probe (certificates().server, nullptr);
        deadPort = probe.Vport();
    }
    VSimulatedTlsServer server (certificates().server, [] (Session& session) { session.VwaitForClose(); });

    Client client;
    testing::internal::CaptureStderr();
    tls_tcp_client_connect (client.handle, "127.0.0.1", deadPort);
    ASSERT_TRUE (client.driveUntil ([&] { return client.states.back() == TLS_TCP_CLIENT_DISCONNECTED; }));
    const auto printed = testing::internal::GetCapturedStderr();
    EXPECT_NE (printed.find ("Connect failed: "), std::string::npos) << printed;

    // The same handle connects again without another init, so a failed attempt must leave its
    // settings and callbacks usable.
    ASSERT_TRUE (client.connectTo (server));
    EXPECT_EQ (client.states, (std::vector<int> { TLS_TCP_CLIENT_CONNECTING, TLS_TCP_CLIENT_DISCONNECTED,
                                                  TLS_TCP_CLIENT_CONNECTING, TLS_TCP_CLIENT_CONNECTED }));
}

TEST (TlsTcpClientTest, HandleRejectsMisuse)
{
    EXPECT_EQ (tls_tcp_client_new (nullptr, nullptr), AUD_ERR_INVALIDPARAMETER);
    EXPECT_EQ (tls_tcp_client_init (nullptr, "x"), AUD_ERR_INVALIDPARAMETER);
    EXPECT_EQ (tls_tcp_client_process (nullptr), AUD_ERR_INVALIDPARAMETER);
    // These two calls return nothing to compare; the test is that they come back without crashing.
    tls_tcp_client_connect (nullptr, "127.0.0.1", 1);
    tls_tcp_client_delete (nullptr);

    tls_tcp_client* handle = nullptr;
    ASSERT_EQ (tls_tcp_client_new (nullptr, &handle), AUD_SUCCESS);
    aud_fd_list sockets {};
    EXPECT_EQ (tls_tcp_client_add_fds (handle, &sockets), AUD_ERR_INVALIDSTATE) << "no wake-up socket before init";

    testing::internal::CaptureStderr();
    EXPECT_EQ (tls_tcp_client_init (handle, "not a certificate"), AUD_ERR_FAULT);
    const auto printed = testing::internal::GetCapturedStderr();
    // rfind with position 0 can match only at the start, so the output has to begin with this
    // text.
    EXPECT_EQ (printed.rfind ("Failed to initialise tls_tcp_client: ", 0), 0u) << printed;

    // A failed init must leave the handle fit for another try with a valid certificate.
    ASSERT_EQ (tls_tcp_client_init (handle, certificates().authority.certificatePem.c_str()), AUD_SUCCESS);
    EXPECT_EQ (tls_tcp_client_add_fds (handle, &sockets), AUD_SUCCESS);
    // Adding the same socket again succeeds but must not create a second entry.
    EXPECT_EQ (tls_tcp_client_add_fds (handle, &sockets), AUD_SUCCESS);
    EXPECT_EQ (sockets.count, 1u) << "the wake-up socket is listed once";

    aud_sockaddr address {};
    EXPECT_EQ (tls_tcp_client_get_endpoint (handle, 1, &address), AUD_ERR_NOTCONN);
    // A null pin is accepted rather than treated as a bad parameter.
    EXPECT_EQ (tls_tcp_client_set_pinned_public_key (handle, nullptr), AUD_SUCCESS);
    tls_tcp_client_delete (&handle);
    EXPECT_EQ (handle, nullptr);
}

TEST (TlsTcpClientTest, PinTextOfACertificate)
{
    const auto& server = certificates().server;
    // The BIO reads straight from the string without copying it, which works because the
    // certificates outlive the test. The parsed certificate is a separate object, so the BIO can
    // be freed first, and the test must free the certificate itself.
    BIO* bio = BIO_new_mem_buf (server.certificatePem.data(), (int) server.certificatePem.size());
    X509* certificate = PEM_read_bio_X509 (bio, nullptr, nullptr, nullptr);
    BIO_free (bio);
    ASSERT_NE (certificate, nullptr);

    char text[TLS_PIN_TEXT_SIZE];
    size_t length = 0;
    ASSERT_EQ (get_x509_fingerprint (certificate, text, &length), 0);
    EXPECT_EQ (length, 52u);
    // Building a string from text reads up to a zero byte, so the function has to terminate what
    // it writes as well as report the length.
    EXPECT_EQ (std::string (text), server.pin);
    EXPECT_EQ (get_x509_fingerprint (nullptr, text, &length), -1);
    X509_free (certificate);
}
