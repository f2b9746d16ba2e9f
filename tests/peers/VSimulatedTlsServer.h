#pragma once

#include "VTestCertificates.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

/**
    A TLS server on 127.0.0.1 (a port the system picks) for tests of TLS and HTTPS
    clients. It presents the credential it is given, serves one connection at a time on
    its own thread, and hands each handshaken connection to the test's session function.
    Every wait is bounded: reads give up after the I/O time-out, and the server stops by
    itself when its lifetime ends (or when it is destroyed).

    With `handshake` off it accepts TCP connections and holds them without ever
    answering, so a client's handshake stays pending.
*/
class VSimulatedTlsServer
{
public:
    struct Options
    {
        bool handshake = true;
        // Long enough for a sanitizer build's handshake on a machine loaded many times
        // over; a client that behaves closes or answers long before, so only a failing
        // case waits it out.
        std::chrono::milliseconds ioTimeout { 60000 };
        std::chrono::milliseconds lifetime { 180000 };
    };

    /** One handshaken connection, as the session function sees it. */
    class Session
    {
    public:
        Session (SSL* ssl, int socket, std::chrono::milliseconds timeout);

        /** Reads exactly `length` bytes; false on time-out, close or error. */
        bool VreadExact (void* buffer, size_t length);
        /** Reads up to the blank line that ends an HTTP head (at most 64 KiB). */
        bool VreadHttpHead (std::string& head);
        bool Vwrite (const void* data, size_t length);
        bool Vwrite (const std::vector<uint8_t>& bytes) { return Vwrite (bytes.data(), bytes.size()); }
        /** True when the client closes the connection within the time-out; bytes it
            sends meanwhile are read and dropped. */
        bool VwaitForClose();

    private:
        bool waitReadable();
        SSL* ssl;
        int socket;
        std::chrono::milliseconds timeout;
    };

    using SessionFunction = std::function<void (Session&)>;

    VSimulatedTlsServer (const VTestCertificates::Credential& credential, SessionFunction session);
    VSimulatedTlsServer (const VTestCertificates::Credential& credential, SessionFunction session, Options options);
    ~VSimulatedTlsServer();

    uint16_t Vport() const { return port; }

    /** Connections accepted at the TCP level so far. */
    int VgetAccepted() const { return accepted; }
    /** Sessions whose function returned. */
    int VgetFinished() const { return finished; }
    /** Waits until this many sessions have finished; false once the bound passes
        (`bound` raised to the test support's floor, support/VWaitBound.h). */
    bool VwaitForFinished (int count, std::chrono::milliseconds bound = std::chrono::milliseconds (60000)) const;

private:
    void run();
    void serve (int client);

    Options options;
    SessionFunction session;
    SSL_CTX* context = nullptr;
    int listener = -1;
    uint16_t port = 0;
    std::vector<int> held;
    std::atomic<bool> stopping { false };
    std::atomic<int> accepted { 0 };
    std::atomic<int> finished { 0 };
    std::thread thread;
};
