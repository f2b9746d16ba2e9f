#pragma once

#include "VSimulatedTlsServer.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

/**
    The HTTPS login service of a domain manager, on 127.0.0.1: it reads each request
    (head and body, bounded), records it, and answers every request with the same
    scripted status and body, then closes the connection. Built on
    VSimulatedTlsServer, so every wait is bounded and it stops by itself.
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

private:
    void serve (VSimulatedTlsServer::Session& session);

    int status;
    std::string body;
    mutable std::mutex lock;
    std::vector<Request> requests;
    std::unique_ptr<VSimulatedTlsServer> server;
};
