#pragma once

#include "VTestCertificates.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

/**
    A plain HTTP/1.1 server on a loopback address (127.0.0.1 unless told otherwise)
    and a port the system picks, for tests of the download services.

    Each method and path gets a scripted answer: a status, extra headers, a body sent
    with a Content-Length, with none (the close ends it) or chunked, a delay before
    the answer, a close without any answer, or a connection held silent. A path
    without an answer gets what the fallback handler answers (`VserveOtherwise`, on
    the connection's thread), else 404 with an empty body; the method "*" matches
    any method.
    Every request is logged (method, path, headers, body, time of arrival).

    Each connection carries one request and is served on its own thread, so a silent
    connection does not hold up the next. Every wait is bounded: reads give up after
    the I/O time-out, held connections end at `Vstop`, and the server stops by itself
    when its lifetime ends (or when it is destroyed).

    TLS mode (`Options::tls` holds a credential, for example a self-signed one from
    `VTestCertificates::VmakeAuthority`): every connection is handshaken first and the
    base URL is "https://"; a client that refuses the certificate ends the handshake
    and is counted by `VgetFailedHandshakes`.
*/
typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

class VFakeHttpServer
{
public:
    enum class BodyMode
    {
        contentLength,  // "Content-Length: n", then the body
        none,           // no length; the server closes after the body
        chunked         // "Transfer-Encoding: chunked", the body in small chunks
    };

    struct Response
    {
        int status = 200;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        BodyMode mode = BodyMode::contentLength;
        std::chrono::milliseconds delay { 0 };
        bool closeSilently = false;    // read the request, then close without a byte
        bool holdSilent = false;       // read the request, then never answer
        /** When set, the head announces this length but only `body` is sent before
            the close (a cut transfer). */
        long long announcedLength = -1;
        /** When above 0, the answer goes out in pieces of this size with `pieceDelay`
            between them (a slow transfer). */
        size_t pieceSize = 0;
        std::chrono::milliseconds pieceDelay { 0 };

        static Response ok (std::string body) { Response r; r.body = std::move (body); return r; }
        static Response withStatus (int status, std::string body = {}) { Response r; r.status = status; r.body = std::move (body); return r; }
    };

    struct Request
    {
        std::string method;
        std::string path;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        std::chrono::steady_clock::time_point time;
    };

    struct Options
    {
        std::string address = "127.0.0.1";
        std::chrono::milliseconds ioTimeout { 3000 };
        std::chrono::milliseconds lifetime { 20000 };
        /** Serve HTTPS with this certificate and key. */
        std::optional<VTestCertificates::Credential> tls;
    };

    VFakeHttpServer();
    explicit VFakeHttpServer (Options options);
    ~VFakeHttpServer();

    /** Sets the answer for a method ("GET", "*" for any) and a path ("/a.zip"). */
    void Vserve (const std::string& method, const std::string& path, Response response);
    void Vserve (const std::string& path, Response response) { Vserve ("*", path, std::move (response)); }
    /** Removes the answer; the path gets 404 again. */
    void Vforget (const std::string& method, const std::string& path);
    /** Answers every request that has no scripted answer (a file server, a CGI
        gateway); called on the connection's thread, outside the server's lock. */
    void VserveOtherwise (std::function<Response (const Request&)> handler);

    uint16_t Vport() const { return port; }
    /** "http://<address>:<port>" ("https://" in TLS mode), no trailing slash. */
    std::string VbaseUrl() const;

    std::vector<Request> VgetRequests() const;
    /** "GET /a.zip" lines of every request so far, in arrival order. */
    std::vector<std::string> VgetRequestLines() const;
    int VcountRequests (const std::string& method, const std::string& path) const;
    /** Waits until this many requests have arrived; false once the bound passes
        (`bound` raised to the test support's floor, support/VWaitBound.h). */
    bool VwaitForRequests (size_t count, std::chrono::milliseconds bound = std::chrono::milliseconds (5000)) const;

    /** Connections whose TLS handshake failed (the client refused the certificate). */
    int VgetFailedHandshakes() const { return failedHandshakes.load(); }

    /** Stops accepting, ends held connections and joins every thread. */
    void Vstop();

private:
    void acceptLoop();
    void serve (int client);
    bool readRequest (int client, Request& request);
    bool waitReadable (int client, std::chrono::milliseconds bound);
    long receive (int client, char* buffer, size_t size);
    bool send (int client, const std::string& bytes);
    bool pause (std::chrono::milliseconds time);   // false when the server stops meanwhile
    Response answerFor (const Request& request) const;
    SSL* sessionOf (int client) const;

    SSL_CTX* context = nullptr;
    std::map<int, SSL*> sessions;
    std::atomic<int> failedHandshakes { 0 };

    Options options;
    int listener = -1;
    uint16_t port = 0;
    std::chrono::steady_clock::time_point deadline;

    mutable std::mutex lock;
    mutable std::condition_variable changed;
    bool stopping = false;
    std::map<std::pair<std::string, std::string>, Response> answers;
    std::function<Response (const Request&)> fallback;
    std::vector<Request> requests;
    std::vector<std::thread> connections;
    std::thread acceptor;
};
