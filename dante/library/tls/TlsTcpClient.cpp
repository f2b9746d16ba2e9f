/*
 * Runs one TLS connection at a time as a chain of steps that alternate between two threads. An
 * asio operation completes on the worker thread, its handler only posts a function to the event
 * queue, and the library thread runs that function, which checks that it still belongs to the
 * current attempt or connection. That function then starts the next step: resolve, connect,
 * handshake, framed traffic. The state and the attempt number therefore change on the library
 * thread alone. Failures in these steps end in `close`, which joins the worker before it takes
 * anything apart.
 */
#include "dante/library/tls/TlsTcpClient.h"

#include "dante/library/tls/EventQueue.h"
#include "dante/library/tls/tls_connection.h"
#include "dante/library/tls/tls_fingerprint.h"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <thread>

class TlsTcpClient::Impl : public connection_cb, public std::enable_shared_from_this<TlsTcpClient::Impl>
{
public:
    using stream_type = tls_tcp_connection::stream_type;
    using results_type = asio::ip::tcp::resolver::results_type;

    // A `std::thread` destroyed while joinable ends the program, so the worker is joined before
    // the members go.
    ~Impl() override
    {
        stopWorker();
    }

    //==========================================================================
    void init (const std::string& ca)
    {
        if (state == stateConnecting || state == stateConnected)
            throw std::logic_error ("init while connecting or connected");
        // The new context is built aside and stored after the last step that can throw, so a
        // failed call leaves the previous context and state in place.
        auto created = std::make_unique<asio::ssl::context> (asio::ssl::context::sslv23_client);
        created->set_verify_mode (asio::ssl::verify_peer | asio::ssl::verify_fail_if_no_peer_cert);
        created->add_certificate_authority (asio::buffer (ca.data(), ca.size()));
        if (events == nullptr)
            events = std::make_unique<EventQueue>();
        context = std::move (created);
        state = stateIdle;
    }

    void setPin (const std::string& newPin)
    {
        pin = newPin;
        // The verify callback holds its own copy of the pin, so a stream that already exists needs
        // a new callback.
        if (stream != nullptr)
            installPeerCheck (*stream);
    }

    void connect (const std::string& host, uint16_t port)
    {
        if (state != stateIdle || context == nullptr)
            return;
        state = stateConnecting;
        // `close` cannot clear functions that a running `process` has already taken out of the
        // queue. If one of them closes attempt 1 and the listener starts attempt 2, the rest still
        // carry 1 and `isCurrent` drops them.
        ++attempt;
        peerHost = host;
        stream = std::make_unique<stream_type> (io, *context);
        installPeerCheck (*stream);

        const auto current = attempt;
        // The handler may use `this` because the worker is joined before the object goes. The
        // queued function may outlive the object, so it holds a weak pointer.
        std::weak_ptr<Impl> weak = shared_from_this();
        resolver.async_resolve (host, std::to_string (port), [this, weak, current] (const asio::error_code& ec, results_type results) {
            handOver ([weak, current, ec, results] {
                if (auto self = weak.lock(); self != nullptr && self->isCurrent (current))
                    self->resolved (ec, results);
            });
        });

        // Between two steps the I/O loop has nothing pending, for example after the resolve and
        // before `connectNext`. Without the guard `run` would return there and later completions
        // would have no thread.
        work.emplace (asio::make_work_guard (io));
        worker = std::thread ([this] { io.run(); });
        // The listener is told last: it may call `close` or delete the client, and the worker is
        // by then ready to be stopped.
        setState (stateConnecting);
    }

    void send (uint32_t type, const uint8_t* data, size_t length)
    {
        if (connection == nullptr)
            return;
        // Encoding copies the payload now, so the caller's buffer need not outlive the call; the
        // posted lambda keeps the connection alive until the frame is queued.
        auto frame = tls_frame_encode (type, data, length);
        asio::post (io, [c = connection, frame = std::move (frame)]() mutable { c->send (std::move (frame)); });
    }

    void close()
    {
        if (state != stateConnecting && state != stateConnected)
            return;

        // The I/O loop stops before any socket is touched here, so nothing below races
        // with the worker thread.
        closing = true;
        stopWorker();

        asio::error_code ignored;
        if (stream != nullptr)
            stream->next_layer().close (ignored);
        resolver.cancel();
        if (connection != nullptr)
            connection->close();

        // Let the aborted operations finish (they do nothing while closing) so that
        // no handler outlives the objects it refers to.
        io.restart();
        // A stopped context runs nothing until it is restarted, hence the restart before `poll`;
        // the one after it readies the loop for the next `connect`.
        io.poll();
        io.restart();
        connection.reset();
        stream.reset();

        // Aborted resolve, connect and handshake handlers run by `poll` still post their outcomes,
        // so the queue is cleared after it and before `closing` is reset.
        if (events != nullptr)
            events->clear();
        closing = false;
        // Everything is reset by now, so a listener may call `connect` again from inside this
        // report.
        setState (stateIdle);
    }

    bool endpoint (bool remote, aud_sockaddr* address) const
    {
        if (state != stateConnected || connection == nullptr || address == nullptr)
            return false;
        asio::error_code ec;
        auto& socket = connection->socket();
        const auto end = remote ? socket.remote_endpoint (ec) : socket.local_endpoint (ec);
        if (ec || ! end.address().is_v4())
            return false;
        aud_sockaddr_init (address, htonl (end.address().to_v4().to_uint()), end.port());
        return true;
    }

    void process()
    {
        if (events != nullptr)
            events->process();
    }

    //==========================================================================
    // connection_cb: called on the I/O thread; each only hands over.
    void on_connection_opened (std::shared_ptr<connection_base> c) override
    {
        handOverFor (c, [] (Impl& self) { self.setState (stateConnected); });
    }

    void on_message (std::shared_ptr<connection_base> c, uint32_t type, std::vector<uint8_t> payload) override
    {
        // `std::function` needs a copyable callable, and copies of the lambda share this one
        // payload instead of duplicating its bytes.
        auto shared = std::make_shared<std::vector<uint8_t>> (std::move (payload));
        handOverFor (c, [type, shared] (Impl& self) {
            // The local copy keeps the listener alive if it replaces or removes itself during the
            // call.
            if (auto l = self.listener)
                l->on_data (type, *shared);
        });
    }

    void on_connection_closed (std::shared_ptr<connection_base> c, int) override
    {
        handOverFor (c, [] (Impl& self) { self.close(); });
    }

    std::shared_ptr<ITlsTcpClientListener> listener;
    std::unique_ptr<EventQueue> events;
    int state = stateCreated;

private:
    bool isCurrent (uint64_t which) const { return ! closing && which == attempt; }

    void handOver (EventQueue::Function function)
    {
        if (events != nullptr)
            events->post (std::move (function));
    }

    /** Runs `action` on the library thread unless the client is closing or the
        connection is no longer the current one. */
    template <typename Action>
    void handOverFor (std::shared_ptr<connection_base> c, Action action)
    {
        std::weak_ptr<Impl> weak = shared_from_this();
        // Holding `c` keeps its address from being reused, so the pointer comparison cannot
        // mistake a later connection for this one.
        handOver ([weak, c, action] {
            auto self = weak.lock();
            if (self != nullptr && ! self->closing && self->connection == c)
                action (*self);
        });
    }

    void setState (int newState)
    {
        state = newState;
        // The listener may delete the client: keep both alive for the call.
        auto self = shared_from_this();
        if (auto l = listener)
            l->on_state (newState);
    }

    void stopWorker()
    {
        // `stop` makes `run` return even with operations pending. The `joinable` test lets `close`
        // and the destructor both call this, in either state of the worker.
        work.reset();
        io.stop();
        if (worker.joinable())
            worker.join();
    }

    void installPeerCheck (stream_type& s)
    {
        SSL* ssl = s.native_handle();
        // The certificate must name the host we asked for: an IP address as an IP
        // entry, anything else as a DNS name (also sent as the server name).
        asio::error_code ec;
        const auto ip = asio::ip::make_address (peerHost, ec);
        X509_VERIFY_PARAM* param = SSL_get0_param (ssl);
        X509_VERIFY_PARAM_set_hostflags (param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        if (! ec)
            X509_VERIFY_PARAM_set1_ip_asc (param, ip.to_string().c_str());
        else
        {
            X509_VERIFY_PARAM_set1_host (param, peerHost.c_str(), 0);
            SSL_set_tlsext_host_name (ssl, peerHost.c_str());
        }

        // OpenSSL calls this for the certificates of the chain, not just the server's. The pin can
        // only narrow the result: a certificate that failed the ordinary checks stays refused.
        s.set_verify_callback ([p = pin] (bool preverified, asio::ssl::verify_context& context) {
            if (p.empty() || ! preverified)
                return preverified;
            X509_STORE_CTX* store = context.native_handle();
            // Depth 0 is the server's own certificate; the authorities above it are not compared
            // with the pin.
            if (X509_STORE_CTX_get_error_depth (store) != 0)
                return true;
            char text[TLS_PIN_TEXT_SIZE];
            size_t length = 0;
            if (get_x509_fingerprint (X509_STORE_CTX_get_current_cert (store), text, &length) != 0)
                return false;
            return p == std::string (text, length);
        });
    }

    void resolved (const asio::error_code& ec, const results_type& results)
    {
        if (ec || results.empty())
        {
            std::fprintf (stderr, "Resolve failed: %s\n", ec ? ec.message().c_str() : "no address");
            close();
            return;
        }
        if (state != stateConnecting)
            return;
        // `next` points into `endpoints`, so the results are stored in the member before the
        // iterator is taken, and both last through the later attempts.
        endpoints = results;
        next = endpoints.begin();
        connectNext();
    }

    void connectNext()
    {
        const auto current = attempt;
        std::weak_ptr<Impl> weak = shared_from_this();
        // Expects `next` to be a valid entry. `async_connect` opens a closed socket for the
        // protocol of that address, so IPv6 and IPv4 results can follow one another.
        stream->next_layer().async_connect (next->endpoint(), [this, weak, current] (const asio::error_code& ec) {
            handOver ([weak, current, ec] {
                if (auto self = weak.lock(); self != nullptr && self->isCurrent (current))
                    self->connected (ec);
            });
        });
    }

    void connected (const asio::error_code& ec)
    {
        if (ec)
        {
            asio::error_code ignored;
            // Closing lets the next attempt open a fresh socket. With two addresses, the first
            // failure moves on to the second; a second failure reaches the end, and its error is
            // the one printed.
            stream->next_layer().close (ignored);
            if (++next != endpoints.end())
            {
                connectNext();
                return;
            }
            std::fprintf (stderr, "Connect failed: %s\n", ec.message().c_str());
            close();
            return;
        }
        if (state != stateConnecting)
            return;
        const auto current = attempt;
        std::weak_ptr<Impl> weak = shared_from_this();
        stream->async_handshake (asio::ssl::stream_base::client, [this, weak, current] (const asio::error_code& hec) {
            handOver ([weak, current, hec] {
                if (auto self = weak.lock(); self != nullptr && self->isCurrent (current))
                    self->handshaken (hec);
            });
        });
    }

    void handshaken (const asio::error_code& ec)
    {
        if (ec)
        {
            std::fprintf (stderr, "Handshake failed: %s\n", ec.message().c_str());
            close();
            return;
        }
        std::weak_ptr<connection_cb> owner = shared_from_this();
        // The member is set before `start` is posted because `handOverFor` drops reports from a
        // connection that is not the current one. The move leaves `stream` null, and the weak
        // owner avoids a cycle of shared pointers.
        connection = std::make_shared<tls_tcp_connection> (std::move (stream), owner, TLS_FRAME_SYNC_EXPECTED);
        // Every stream operation runs on the I/O thread from here on.
        asio::post (io, [c = connection] { c->start(); });
    }

    std::atomic<bool> closing { false };
    // Declared ahead of the resolver, stream and connection, so it is destroyed after them: their
    // sockets and handlers still need the context when they go.
    asio::io_context io;
    asio::ip::tcp::resolver resolver { io };
    std::unique_ptr<asio::ssl::context> context;
    std::unique_ptr<stream_type> stream;
    std::shared_ptr<connection_base> connection;
    std::thread worker;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    std::string pin;
    std::string peerHost;
    uint64_t attempt = 0;
    results_type endpoints;
    results_type::const_iterator next;
};

//==============================================================================
TlsTcpClient::TlsTcpClient() : impl (std::make_shared<Impl>()) {}

TlsTcpClient::~TlsTcpClient()
{
    // Removing the listener first makes the state report inside `close` silent. If a listener's
    // call led here, `setState` still holds the implementation until that call returns.
    impl->listener = nullptr;
    impl->close();
}

void TlsTcpClient::set_listener (std::shared_ptr<ITlsTcpClientListener> listener) { impl->listener = std::move (listener); }
void TlsTcpClient::init (const std::string& ca) { impl->init (ca); }
void TlsTcpClient::set_pinned_public_key (const std::string& pin) { impl->setPin (pin); }
void TlsTcpClient::connect (const std::string& host, uint16_t port) { impl->connect (host, port); }
void TlsTcpClient::send (uint32_t type, const uint8_t* data, size_t length) { impl->send (type, data, length); }
void TlsTcpClient::close() { impl->close(); }
int TlsTcpClient::get_state() const { return impl->state; }
bool TlsTcpClient::get_endpoint (bool remote, aud_sockaddr* address) const { return impl->endpoint (remote, address); }
// The queue is created once and kept by later `init` calls, so this socket stays the same across
// reconnects.
aud_socket TlsTcpClient::event_socket() const { return impl->events != nullptr ? impl->events->receive_socket() : AUD_SOCKET_INVALID; }
void TlsTcpClient::process() { impl->process(); }
