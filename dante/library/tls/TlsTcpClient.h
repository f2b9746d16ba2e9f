#pragma once

// The framed TLS connection of the domain handler: one TCP connection wrapped in TLS
// over which typed messages travel in the 12-byte framing of tls_frame.h.
//
// Network work runs on a worker thread that exists between `connect` and the close
// that follows it; every outcome (resolve, connect and handshake completions, the
// connection opening, each received message, a failure) is handed to the library's
// thread through an `EventQueue`, so the listener is only ever called from `process`,
// `connect` or `close`, on the library thread. Failures of any kind close the client
// and report state 1; the text printed on standard error is the only detail.
//
// The peer must present a certificate that chains to the authority given to `init`
// and that names the host given to `connect` (a DNS name or an IP address). With a
// pin set, the server's own certificate must also carry exactly that public-key pin.
//
// States: 0 created, 1 initialised (idle), 2 connecting, 3 connected. A client can
// connect again after a close. Destruction closes without telling the listener.
// All operations run on the library thread; the listener may call back into the client.

#include "dante/library/aud/aud_address.h"
#include "dante/library/aud/aud_socket.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/** What the client reports to its user, on the library thread. */
class ITlsTcpClientListener
{
public:
    virtual void on_state (int state) = 0;
    virtual void on_data (uint32_t type, const std::vector<uint8_t>& payload) = 0;
    virtual ~ITlsTcpClientListener() = default;
};

class TlsTcpClient
{
public:
    static constexpr int stateCreated    = 0;
    static constexpr int stateIdle       = 1;
    static constexpr int stateConnecting = 2;
    static constexpr int stateConnected  = 3;

    TlsTcpClient();
    ~TlsTcpClient();

    /** The listener (null removes it); held shared. */
    void set_listener (std::shared_ptr<ITlsTcpClientListener> listener);

    /** Trusts the authority of the PEM text and readies the client (state 1). Throws
        asio::system_error (TLS or socket failures, "add_certificate_authority" for a
        certificate that cannot be read) or std::runtime_error (the event queue); a
        client that is connecting or connected throws std::logic_error. */
    void init (const std::string& ca_certificate_pem);

    /** The server's public-key pin (an empty text accepts any certificate the
        authority signed for the host); used from the next handshake on. */
    void set_pinned_public_key (const std::string& pin);

    /** Starts connecting (state 1 only; otherwise nothing happens). */
    void connect (const std::string& host, uint16_t port);

    /** Queues one frame when a connection exists; dropped otherwise. */
    void send (uint32_t type, const uint8_t* data, size_t length);

    /** Closes a connecting or connected client and reports state 1; nothing in other
        states. */
    void close();

    int get_state() const;

    /** The IPv4 address and port of the remote (true) or local end; false unless
        connected. */
    bool get_endpoint (bool remote, aud_sockaddr* address) const;

    /** The event queue's socket, for the caller's `select` (-1 before `init`). */
    aud_socket event_socket() const;

    /** Runs the work the worker thread handed over; call when `event_socket` is
        readable. */
    void process();

    class Impl;

private:
    std::shared_ptr<Impl> impl;

    TlsTcpClient (const TlsTcpClient&) = delete;
    TlsTcpClient& operator= (const TlsTcpClient&) = delete;
};
