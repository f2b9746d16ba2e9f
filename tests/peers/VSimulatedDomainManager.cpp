/*
 * Plays a login service over HTTPS for tests: each TLS session is handed to serve, which parses
 * one request, stores it and sends back the scripted status and body. The request list is shared
 * between serve and VgetRequests under a mutex, while the stalling and closed flags are atomics.
 * Stalling is checked after a request is stored, so a stalled request still shows up in the list.
 */
#include "VSimulatedDomainManager.h"

#include <cctype>
#include <cstdlib>

namespace
{
    // Names are compared without case and the first match wins. A missing header gives an empty
    // string, which strtol later turns into a length of 0.
    std::string headerValue (const std::string& head, const std::string& name)
    {
        size_t start = 0;
        while (start < head.size())
        {
            const size_t end = head.find ("\r\n", start);
            const std::string line = head.substr (start, end == std::string::npos ? std::string::npos : end - start);
            const size_t colon = line.find (':');
            if (colon != std::string::npos && colon == name.size())
            {
                bool same = true;
                for (size_t i = 0; i < colon && same; ++i)
                    same = std::tolower ((unsigned char) line[i]) == std::tolower ((unsigned char) name[i]);
                if (same)
                {
                    size_t value = colon + 1;
                    while (value < line.size() && line[value] == ' ')
                        ++value;
                    return line.substr (value);
                }
            }
            if (end == std::string::npos)
                break;
            start = end + 2;
        }
        return {};
    }

    const char* reasonOf (int status)
    {
        switch (status)
        {
            case 200: return "OK";
            case 401: return "Unauthorized";
            case 403: return "Forbidden";
            case 500: return "Internal Server Error";
            default:  return "Status";
        }
    }
}

VSimulatedDomainManager::VSimulatedDomainManager (const VTestCertificates::Credential& credential, int s, std::string b)
    : status (s), body (std::move (b))
{
    // The server is created last and, as the last member, destroyed first, because its callback
    // uses the other fields through this.
    server = std::make_unique<VSimulatedTlsServer> (credential, [this] (VSimulatedTlsServer::Session& session) { serve (session); });
}

std::string VSimulatedDomainManager::VgetBaseUrl() const
{
    return "https://127.0.0.1:" + std::to_string (server->Vport());
}

std::vector<VSimulatedDomainManager::Request> VSimulatedDomainManager::VgetRequests() const
{
    std::lock_guard<std::mutex> guard (lock);
    return requests;
}

void VSimulatedDomainManager::serve (VSimulatedTlsServer::Session& session)
{
    std::string head;
    if (! session.VreadHttpHead (head))
        return;
    Request request;
    const size_t space = head.find (' ');
    const size_t secondSpace = head.find (' ', space + 1);
    request.method = head.substr (0, space);
    // For "POST /login HTTP/1.1" the spaces are at 4 and 11, so the path is the 6 characters from
    // 5.
    request.path = head.substr (space + 1, secondSpace - space - 1);
    request.contentType = headerValue (head, "Content-Type");
    const long length = std::strtol (headerValue (head, "Content-Length").c_str(), nullptr, 10);
    // A length outside 1 to 65536 leaves the body unread and empty, but the request is still
    // recorded.
    if (length > 0 && length <= 65536)
    {
        request.body.resize ((size_t) length);
        if (! session.VreadExact (&request.body[0], (size_t) length))
            return;
    }
    {
        // Recording comes before the answer, so a client that has its answer can already find its
        // request in VgetRequests.
        std::lock_guard<std::mutex> guard (lock);
        requests.push_back (request);
    }
    if (stalling)
    {
        for (int i = 0; i < 3 && ! clientClosed; ++i)
            clientClosed = session.VwaitForClose();
        return;
    }
    const std::string answer = "HTTP/1.1 " + std::to_string (status) + " " + reasonOf (status) + "\r\n"
                               "Content-Type: application/json\r\n"
                               "Content-Length: " + std::to_string (body.size()) + "\r\n"
                               "Connection: close\r\n\r\n" + body;
    session.Vwrite (answer.data(), answer.size());
}
