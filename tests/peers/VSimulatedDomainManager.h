#pragma once

#include "VSimulatedTlsServer.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

/**
    The HTTPS login service of a domain manager, on 127.0.0.1: it reads each request
    (head and body, bounded), records it, and answers every request with the same
    scripted status and body, then closes the connection. Built on
    VSimulatedTlsServer, so every wait is bounded and it stops by itself.

    Told to stall, it reads and records each request but never answers: it holds the
    connection until the client closes it (at most three of the server's read bounds).
*/
class VSimulatedDomainManager
{
public:
    struct Request
    {
        std::string method;
        std::string path;
        std::string contentType;
        std::string body;
    };

    VSimulatedDomainManager (const VTestCertificates::Credential& credential, int status, std::string body);

    /** "https://127.0.0.1:<port>". */
    std::string VgetBaseUrl() const;
    uint16_t Vport() const { return server->Vport(); }

    /** The requests read so far. */
    std::vector<Request> VgetRequests() const;

    /** Requests read from now on get no answer. */
    void VsetStalling (bool shouldStall) { stalling = shouldStall; }
    /** Whether a stalled client closed its connection. */
    bool VhasClientClosed() const { return clientClosed; }

private:
    void serve (VSimulatedTlsServer::Session& session);

    int status;
    std::string body;
    mutable std::mutex lock;
    std::vector<Request> requests;
    std::atomic<bool> stalling { false };
    std::atomic<bool> clientClosed { false };
    std::unique_ptr<VSimulatedTlsServer> server;
};
