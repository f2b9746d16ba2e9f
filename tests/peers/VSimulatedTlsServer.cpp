/*
 * Plays the server side of TLS connections for client tests. The constructor loads the credential,
 * binds the listener and starts the thread; `run` accepts a client, and `serve` does the
 * handshake, lends the test function a `Session` and closes the connection. Test functions
 * therefore run on the server's thread, one after another, while a further client waits in the
 * listen queue. The test's thread follows progress through atomic counters, and `held` belongs to
 * the server's thread until the destructor has joined it.
 */
#include "VSimulatedTlsServer.h"
#include "support/VWaitBound.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
    int remainingMs (std::chrono::steady_clock::time_point until)
    {
        // Clamped to 0 because poll takes a negative time-out as waiting without end.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (until - std::chrono::steady_clock::now()).count();
        return left > 0 ? (int) left : 0;
    }
}

//==============================================================================
VSimulatedTlsServer::Session::Session (SSL* s, int fd, std::chrono::milliseconds t) : ssl (s), socket (fd), timeout (t) {}

bool VSimulatedTlsServer::Session::waitReadable()
{
    // Bytes OpenSSL has already decrypted no longer show on the socket. After reading 1 byte of a
    // 100-byte record, 99 are pending here and poll could time out although they are at hand.
    if (SSL_pending (ssl) > 0)
        return true;
    pollfd entry { socket, POLLIN, 0 };
    return poll (&entry, 1, (int) timeout.count()) == 1;
}

bool VSimulatedTlsServer::Session::VreadExact (void* buffer, size_t length)
{
    auto* out = static_cast<uint8_t*> (buffer);
    size_t done = 0;
    while (done < length)
    {
        // The time-out starts afresh with each wait, so it bounds a silence, not the whole read.
        if (! waitReadable())
            return false;
        const int n = SSL_read (ssl, out + done, (int) (length - done));
        if (n <= 0)
        {
            // These two mean that no application data is complete yet, for example when part of a
            // record has arrived, so the loop waits again.
            const int reason = SSL_get_error (ssl, n);
            if (reason == SSL_ERROR_WANT_READ || reason == SSL_ERROR_WANT_WRITE)
                continue;
            return false;
        }
        done += (size_t) n;
    }
    return true;
}

bool VSimulatedTlsServer::Session::VreadHttpHead (std::string& head)
{
    head.clear();
    char c = 0;
    while (head.size() < 65536)
    {
        // Reading byte by byte stops right after the blank line, so a body that follows is left
        // for `VreadExact`.
        if (! VreadExact (&c, 1))
            return false;
        head += c;
        // The head keeps its terminator: "GET / HTTP/1.1" with a blank line after it returns at 18
        // bytes.
        if (head.size() >= 4 && head.compare (head.size() - 4, 4, "\r\n\r\n") == 0)
            return true;
    }
    return false;
}

bool VSimulatedTlsServer::Session::Vwrite (const void* data, size_t length)
{
    const auto* in = static_cast<const uint8_t*> (data);
    size_t done = 0;
    while (done < length)
    {
        // There is no poll here; the send time-out set in `serve` bounds the wait. A length of 0
        // skips the loop and returns true.
        const int n = SSL_write (ssl, in + done, (int) (length - done));
        if (n <= 0)
            return false;
        done += (size_t) n;
    }
    return true;
}

bool VSimulatedTlsServer::Session::VwaitForClose()
{
    // One deadline is shared by all the waits below, unlike in `VreadExact`.
    const auto until = std::chrono::steady_clock::now() + timeout;
    uint8_t scratch[4096];
    for (;;)
    {
        pollfd entry { socket, POLLIN, 0 };
        if (SSL_pending (ssl) == 0 && poll (&entry, 1, remainingMs (until)) != 1)
            return false;
        const int n = SSL_read (ssl, scratch, sizeof (scratch));
        if (n <= 0)
        {
            const int reason = SSL_get_error (ssl, n);
            if (reason == SSL_ERROR_WANT_READ || reason == SSL_ERROR_WANT_WRITE)
                continue;
            // A TLS close, a plain TCP end and a reset all count as closed.
            return true;
        }
    }
}

//==============================================================================
VSimulatedTlsServer::VSimulatedTlsServer (const VTestCertificates::Credential& credential, SessionFunction s)
    : VSimulatedTlsServer (credential, std::move (s), Options())
{
}

VSimulatedTlsServer::VSimulatedTlsServer (const VTestCertificates::Credential& credential, SessionFunction s, Options o)
    : options (o), session (std::move (s))
{
    context = SSL_CTX_new (TLS_server_method());
    BIO* certificateBio = BIO_new_mem_buf (credential.certificatePem.data(), (int) credential.certificatePem.size());
    X509* certificate = PEM_read_bio_X509 (certificateBio, nullptr, nullptr, nullptr);
    BIO_free (certificateBio);
    BIO* keyBio = BIO_new_mem_buf (credential.keyPem.data(), (int) credential.keyPem.size());
    EVP_PKEY* key = PEM_read_bio_PrivateKey (keyBio, nullptr, nullptr, nullptr);
    BIO_free (keyBio);
    const bool loaded = certificate != nullptr && key != nullptr
                        && SSL_CTX_use_certificate (context, certificate) == 1
                        && SSL_CTX_use_PrivateKey (context, key) == 1;
    // The context holds its own references, so these are released whether or not loading worked.
    X509_free (certificate);
    EVP_PKEY_free (key);
    if (! loaded)
        throw std::runtime_error ("simulated TLS server: credential not usable");

    listener = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    socklen_t length = sizeof (address);
    // The address still has port 0 at the bind, so the system picks one; `getsockname` then writes
    // it back into `address`.
    if (bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0 || listen (listener, 4) != 0
        || getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length) != 0)
        throw std::runtime_error ("simulated TLS server: cannot listen");
    port = ntohs (address.sin_port);
    // Started last, because `run` uses the context, the listener and the options at once.
    thread = std::thread ([this] { run(); });
}

VSimulatedTlsServer::~VSimulatedTlsServer()
{
    // The flag is looked at between connections, so a session under way ends first and can delay
    // the join. The descriptors are closed after it, since the thread still uses them.
    stopping = true;
    if (thread.joinable())
        thread.join();
    for (int fd : held)
        ::close (fd);
    ::close (listener);
    SSL_CTX_free (context);
}

bool VSimulatedTlsServer::VwaitForFinished (int count, std::chrono::milliseconds bound) const
{
    const auto until = std::chrono::steady_clock::now() + VWaitBound::Vbound (bound);
    while (finished < count)
    {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return true;
}

void VSimulatedTlsServer::run()
{
    const auto until = std::chrono::steady_clock::now() + options.lifetime;
    while (! stopping && std::chrono::steady_clock::now() < until)
    {
        pollfd entry { listener, POLLIN, 0 };
        if (poll (&entry, 1, 20) != 1)
            continue;
        const int client = accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        ++accepted;
        // The descriptor has to stay open: closing it would fail the client's handshake instead of
        // leaving it pending.
        if (! options.handshake)
        {
            held.push_back (client);
            continue;
        }
        serve (client);
        // Also counts a failed handshake, since `serve` returns in both cases; held connections
        // are not counted.
        ++finished;
    }
}

void VSimulatedTlsServer::serve (int client)
{
    // Splits milliseconds into seconds and microseconds: 1500 ms gives 1 s and 500000 µs.
    // `SSL_accept` and `SSL_write` block on the socket itself, so they need this bound.
    timeval bound { (time_t) (options.ioTimeout.count() / 1000), (suseconds_t) ((options.ioTimeout.count() % 1000) * 1000) };
    setsockopt (client, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof (bound));
    setsockopt (client, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof (bound));

    SSL* ssl = SSL_new (context);
    SSL_set_fd (ssl, client);
    if (SSL_accept (ssl) == 1)
    {
        // Lives on this stack frame, so the test function must not keep the reference after it
        // returns.
        Session s (ssl, client, options.ioTimeout);
        if (session)
            session (s);
        // A single call sends the close notice without waiting for the client's.
        SSL_shutdown (ssl);
    }
    // The error queue belongs to the thread; an entry left over could make `SSL_get_error`
    // misjudge the next connection.
    ERR_clear_error();
    // `SSL_set_fd` leaves the descriptor with the caller, so it is closed separately.
    SSL_free (ssl);
    ::close (client);
}
