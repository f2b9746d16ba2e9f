/*
 * Plays back scripted HTTP answers over plain TCP or TLS and logs the requests it reads. One
 * thread accepts clients and gives each a thread of its own, which reads a single request, looks
 * up the answer, sends it with whatever delay, cut or odd framing it asks for, and closes. One
 * mutex guards the answers, the request log, the TLS sessions and the stop flag, and one condition
 * variable wakes both waiting tests and sleeping replies. A deadline set at construction also ends
 * accepting and pausing if nobody stops the server.
 */
#include "VFakeHttpServer.h"
#include "support/VWaitBound.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char above 127 can be.
std::string lowerCase (std::string text)
{
    std::transform (text.begin(), text.end(), text.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    return text;
}

// Strips blanks and tabs at both ends and a carriage return at the back. For "  a b " first is 2
// and last is 4, so three characters remain.
std::string trim (const std::string& text)
{
    const auto first = text.find_first_not_of (" \t");
    // A text of blanks alone has no first character to cut from.
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of (" \t\r");
    return text.substr (first, last - first + 1);
}

const char* reasonPhrase (int status)
{
    switch (status)
    {
        case 200: return "OK";
        case 204: return "No Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 500: return "Internal Server Error";
        // Clients act on the number, so a status without an entry still makes a well-formed status
        // line.
        default:  return "Status";
    }
}
} // namespace

VFakeHttpServer::VFakeHttpServer() : VFakeHttpServer (Options {}) {}

// On success the server is already listening and accepting when this returns. An unusable TLS
// credential throws, while a failed bind or listen leaves an object without listener or thread.
VFakeHttpServer::VFakeHttpServer (Options o) : options (std::move (o))
{
    // Set before any thread starts and not changed in this code afterwards, so the threads read it
    // without the lock.
    deadline = std::chrono::steady_clock::now() + options.lifetime;

    if (options.tls)
    {
        context = SSL_CTX_new (TLS_server_method());
        BIO* certificateBio = BIO_new_mem_buf (options.tls->certificatePem.data(), (int) options.tls->certificatePem.size());
        X509* certificate = PEM_read_bio_X509 (certificateBio, nullptr, nullptr, nullptr);
        BIO_free (certificateBio);
        BIO* keyBio = BIO_new_mem_buf (options.tls->keyPem.data(), (int) options.tls->keyPem.size());
        EVP_PKEY* key = PEM_read_bio_PrivateKey (keyBio, nullptr, nullptr, nullptr);
        BIO_free (keyBio);
        // The null checks come first, so a PEM text that could not be read does not reach the
        // calls that install it.
        const bool loaded = certificate != nullptr && key != nullptr
                            && SSL_CTX_use_certificate (context, certificate) == 1
                            && SSL_CTX_use_PrivateKey (context, key) == 1;
        // The context holds its own references to whatever was installed, so these are released on
        // success and failure alike; both functions accept null.
        X509_free (certificate);
        EVP_PKEY_free (key);
        if (! loaded)
        {
            // The destructor does not run for an object whose constructor throws, so the context
            // has to be freed here.
            SSL_CTX_free (context);
            throw std::runtime_error ("fake HTTP server: TLS credential not usable");
        }
    }

    listener = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    ::setsockopt (listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof (yes));

    sockaddr_in address {};
    address.sin_family = AF_INET;
    // Port 0 lets the system pick a free one, so servers running side by side do not collide.
    address.sin_port = 0;
    ::inet_pton (AF_INET, options.address.c_str(), &address.sin_addr);

    if (::bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
        || ::listen (listener, 16) != 0)
    {
        ::close (listener);
        // Keeps Vstop from closing a number that has already been given back. No acceptor was
        // started, so there is nothing to join either.
        listener = -1;
        return;
    }

    // Reads back the port the system chose, which VbaseUrl then puts into its address.
    socklen_t length = sizeof (address);
    ::getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length);
    port = ntohs (address.sin_port);
    // Started last: the thread uses the listener and the TLS context without a lock, so both must
    // be in place.
    acceptor = std::thread ([this] { acceptLoop(); });
}

VFakeHttpServer::~VFakeHttpServer()
{
    // Connection threads use the context until they end, so it is freed after all of them have
    // been joined.
    Vstop();
    if (context != nullptr)
        SSL_CTX_free (context);
}

// Replaces an earlier answer for the same pair. A reply already under way works on its own copy
// and is not affected.
void VFakeHttpServer::Vserve (const std::string& method, const std::string& path, Response response)
{
    const std::lock_guard<std::mutex> guard (lock);
    answers[{ method, path }] = std::move (response);
}

// Requests for this pair then fall through to a "*" entry for the path, to the fallback handler,
// or to 404.
void VFakeHttpServer::Vforget (const std::string& method, const std::string& path)
{
    const std::lock_guard<std::mutex> guard (lock);
    answers.erase ({ method, path });
}

// The handler runs on connection threads without the lock, so two clients at once can be inside it
// together.
void VFakeHttpServer::VserveOtherwise (std::function<Response (const Request&)> handler)
{
    const std::lock_guard<std::mutex> guard (lock);
    fallback = std::move (handler);
}

std::string VFakeHttpServer::VbaseUrl() const
{
    return (options.tls ? "https://" : "http://") + options.address + ":" + std::to_string (port);
}

// Returns a copy, since connection threads may append to the log at any moment.
std::vector<VFakeHttpServer::Request> VFakeHttpServer::VgetRequests() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return requests;
}

// Takes no lock itself: VgetRequests does, and locking the same std::mutex twice on one thread
// would deadlock.
std::vector<std::string> VFakeHttpServer::VgetRequestLines() const
{
    std::vector<std::string> lines;
    for (const auto& r : VgetRequests())
        lines.push_back (r.method + " " + r.path);
    return lines;
}

// The path is compared as it was received, query included, so "/a?x=1" does not count for "/a".
int VFakeHttpServer::VcountRequests (const std::string& method, const std::string& path) const
{
    const std::lock_guard<std::mutex> guard (lock);
    return (int) std::count_if (requests.begin(), requests.end(),
                                [&] (const Request& r) { return r.method == method && r.path == path; });
}

// Returns at once if enough requests are already logged, and false if the bound passes first.
bool VFakeHttpServer::VwaitForRequests (size_t count, std::chrono::milliseconds bound) const
{
    std::unique_lock<std::mutex> guard (lock);
    return changed.wait_for (guard, VWaitBound::Vbound (bound), [&] { return requests.size() >= count; });
}

// Stops in a fixed order: set the flag, wake the sleepers, join the acceptor, join the
// connections, close the listener. The acceptor goes first because it is the one that adds
// connections.
void VFakeHttpServer::Vstop()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        // Lets a second call, such as the destructor's after an explicit stop, return without
        // doing anything.
        if (stopping && ! acceptor.joinable())
            return;
        stopping = true;
    }
    changed.notify_all();

    if (acceptor.joinable())
        acceptor.join();

    // The threads are moved out under the lock but joined without it, because they need the lock
    // themselves to finish.
    std::vector<std::thread> ending;
    {
        const std::lock_guard<std::mutex> guard (lock);
        ending.swap (connections);
    }
    for (auto& t : ending)
        t.join();

    // Closed last, once the acceptor that polls this descriptor has ended.
    if (listener >= 0)
    {
        ::close (listener);
        listener = -1;
    }
}

// Sleeps for the given time unless the server stops or expires first, and returns false in those
// cases so the caller gives up the reply. A pause of 30 s with 2 s left to the deadline ends after
// 2 s with false.
bool VFakeHttpServer::pause (std::chrono::milliseconds time)
{
    std::unique_lock<std::mutex> guard (lock);
    const auto until = std::min (std::chrono::steady_clock::now() + time, deadline);
    // The predicate matters: the same condition variable is notified for each logged request, and
    // that must not cut a pause short.
    changed.wait_until (guard, until, [this] { return stopping; });
    return ! stopping && std::chrono::steady_clock::now() < deadline;
}

// Nothing interrupts the poll, so it is limited to 20 ms and the stop flag and deadline are looked
// at between rounds.
void VFakeHttpServer::acceptLoop()
{
    for (;;)
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            if (stopping || std::chrono::steady_clock::now() >= deadline)
                return;
        }

        pollfd p { listener, POLLIN, 0 };
        // A timeout and an error both lead back to the checks above.
        if (::poll (&p, 1, 20) <= 0)
            continue;

        const int client = ::accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;

        const std::lock_guard<std::mutex> guard (lock);
        // Finished threads stay in this list until Vstop joins them.
        connections.emplace_back ([this, client]
                                  {
                                      if (context == nullptr)
                                      {
                                          serve (client);
                                          ::close (client);
                                          return;
                                      }

                                      // Bounds the handshake and later TLS reads and writes, which
                                      // block inside OpenSSL. A timeout of 1500 ms becomes 1
                                      // second and 500000 microseconds.
                                      const timeval bound { (time_t) (options.ioTimeout.count() / 1000),
                                                            (suseconds_t) ((options.ioTimeout.count() % 1000) * 1000) };
                                      ::setsockopt (client, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof (bound));
                                      ::setsockopt (client, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof (bound));
                                      SSL* ssl = SSL_new (context);
                                      SSL_set_fd (ssl, client);
                                      // The handshake runs on the client's own thread, so a client
                                      // that stalls in it does not keep others from being
                                      // accepted.
                                      if (SSL_accept (ssl) == 1)
                                      {
                                          {
                                              const std::lock_guard<std::mutex> guard (lock);
                                              // From here on receive, send and serve find the
                                              // session by its descriptor and use TLS.
                                              sessions[client] = ssl;
                                          }
                                          serve (client);
                                          {
                                              const std::lock_guard<std::mutex> guard (lock);
                                              // Removed before the descriptor is closed: the
                                              // system may hand the same number to the next
                                              // client, which would otherwise find a freed
                                              // session.
                                              sessions.erase (client);
                                          }
                                      }
                                      else
                                      {
                                          // Counted after SSL_accept returns, so the client may
                                          // know of its refusal a moment earlier than this number
                                          // shows it.
                                          ++failedHandshakes;
                                      }
                                      // OpenSSL keeps errors in a queue for each thread, and a
                                      // failed handshake leaves entries in it.
                                      ERR_clear_error();
                                      // Does not close the socket: SSL_set_fd leaves the
                                      // descriptor with the caller, hence the separate close.
                                      SSL_free (ssl);
                                      ::close (client);
                                  });
    }
}

// A hang-up also counts as readable; the read that follows then reports it.
bool VFakeHttpServer::waitReadable (int client, std::chrono::milliseconds bound)
{
    pollfd p { client, POLLIN, 0 };
    return ::poll (&p, 1, (int) bound.count()) > 0;
}

// Null means plain TCP. The pointer stays valid after the lock is released because the session is
// erased and freed by the same thread that asks for it.
SSL* VFakeHttpServer::sessionOf (int client) const
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto found = sessions.find (client);
    return found != sessions.end() ? found->second : nullptr;
}

// Gives the number of bytes read, or zero or less when the client has closed, failed or stayed
// silent past the timeout. Callers treat all of those alike.
long VFakeHttpServer::receive (int client, char* buffer, size_t size)
{
    if (SSL* ssl = sessionOf (client))
    {
        // OpenSSL may already hold decrypted bytes while the socket has none left, and polling
        // would then wait for data that has in fact arrived.
        if (SSL_pending (ssl) == 0 && ! waitReadable (client, options.ioTimeout))
            return -1;
        const int n = SSL_read (ssl, buffer, (int) size);
        return n > 0 ? n : -1;
    }
    if (! waitReadable (client, options.ioTimeout))
        return -1;
    return (long) ::recv (client, buffer, size, 0);
}

// Repeats until all bytes are out, since a single call may take fewer than it was given. False
// means the client can no longer be written to.
bool VFakeHttpServer::send (int client, const std::string& bytes)
{
    if (SSL* ssl = sessionOf (client))
    {
        size_t written = 0;
        while (written < bytes.size())
        {
            const int n = SSL_write (ssl, bytes.data() + written, (int) (bytes.size() - written));
            if (n <= 0)
                return false;
            written += (size_t) n;
        }
        return true;
    }

    size_t done = 0;
    while (done < bytes.size())
    {
        // Without MSG_NOSIGNAL, writing to a client that has gone would raise SIGPIPE and end the
        // test process.
        const auto n = ::send (client, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += (size_t) n;
    }
    return true;
}

// Reads up to the blank line, splits request line and headers, then collects as many body bytes as
// Content-Length announces. False means the request was malformed, too long or cut off.
bool VFakeHttpServer::readRequest (int client, Request& request)
{
    std::string data;
    char buffer[4096];
    size_t headEnd = std::string::npos;

    while ((headEnd = data.find ("\r\n\r\n")) == std::string::npos)
    {
        // Checked before each read, so the data can pass 65536 by at most one buffer of 4096
        // bytes.
        if (data.size() > 65536)
            return false;
        const auto n = receive (client, buffer, sizeof (buffer));
        if (n <= 0)
            return false;
        data.append (buffer, (size_t) n);
    }

    const auto head = data.substr (0, headEnd);
    // The last read may have run past the blank line; those bytes already belong to the body.
    std::string body = data.substr (headEnd + 4);

    // Without any header this is npos: the request line is then the whole head and the header loop
    // does not run.
    size_t lineEnd = head.find ("\r\n");
    const auto requestLine = head.substr (0, lineEnd);
    const auto firstSpace = requestLine.find (' ');
    // If there was no first space, npos + 1 wraps to 0 and this search just starts over; the check
    // below refuses the line.
    const auto secondSpace = requestLine.find (' ', firstSpace + 1);
    if (firstSpace == std::string::npos || secondSpace == std::string::npos)
        return false;

    request.method = requestLine.substr (0, firstSpace);
    // In "GET /a HTTP/1.1" the spaces are at 3 and 6, which gives the two characters "/a".
    request.path = requestLine.substr (firstSpace + 1, secondSpace - firstSpace - 1);
    request.time = std::chrono::steady_clock::now();

    // Stays zero without a Content-Length header, and the request then gets an empty body, even if
    // the client sent one in chunks.
    size_t contentLength = 0;
    while (lineEnd != std::string::npos)
    {
        const auto start = lineEnd + 2;
        lineEnd = head.find ("\r\n", start);
        const auto line = head.substr (start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        const auto colon = line.find (':');
        // Skipping is fine here because lineEnd has already moved on to the next line.
        if (colon == std::string::npos)
            continue;
        auto name = trim (line.substr (0, colon));
        auto value = trim (line.substr (colon + 1));
        // Text that is no number counts as 0, values above 16 MiB are lowered to that, and of
        // several such headers the last one wins. The value has to be read before it is moved into
        // the list below.
        if (lowerCase (name) == "content-length")
            contentLength = std::min<size_t> (std::strtoull (value.c_str(), nullptr, 10), 16 * 1024 * 1024);
        request.headers.emplace_back (std::move (name), std::move (value));
    }

    while (body.size() < contentLength)
    {
        const auto n = receive (client, buffer, sizeof (buffer));
        if (n <= 0)
            return false;
        body.append (buffer, (size_t) n);
    }
    // Drops whatever the client sent beyond the announced length.
    request.body = body.substr (0, contentLength);
    return true;
}

// Looks for the exact method and path first, then for "*" with that path, then asks the fallback
// handler, and answers 404 if there is none.
VFakeHttpServer::Response VFakeHttpServer::answerFor (const Request& request) const
{
    std::function<Response (const Request&)> handler;
    {
        const std::lock_guard<std::mutex> guard (lock);
        auto exact = answers.find ({ request.method, request.path });
        if (exact != answers.end())
            return exact->second;
        auto any = answers.find ({ "*", request.path });
        if (any != answers.end())
            return any->second;
        // Copied so that it can be called after the lock is released; a handler may then use the
        // server's own methods without a deadlock.
        handler = fallback;
    }
    return handler ? handler (request) : Response::withStatus (404);
}

void VFakeHttpServer::serve (int client)
{
    Request request;
    // A request that could not be read is neither logged nor answered.
    if (! readRequest (client, request))
        return;

    // The answer is chosen before the request is logged, so a fallback handler does not yet find
    // the current request in the log.
    const auto response = answerFor (request);
    {
        const std::lock_guard<std::mutex> guard (lock);
        // Logged before the first byte goes out, so a client that has its reply can count on its
        // request being listed.
        requests.push_back (request);
    }
    changed.notify_all();

    if (response.delay.count() > 0 && ! pause (response.delay))
        return;

    // The client sees the connection end without a status line.
    if (response.closeSilently)
        return;

    if (response.holdSilent)
    {
        // Never answers; the connection ends when the server stops or expires.
        pause (options.lifetime);
        return;
    }

    std::string head = "HTTP/1.1 " + std::to_string (response.status) + " " + reasonPhrase (response.status) + "\r\n";
    for (const auto& h : response.headers)
        head += h.first + ": " + h.second + "\r\n";
    // Matches what happens: one request is served per connection.
    head += "Connection: close\r\n";

    std::string out;
    switch (response.mode)
    {
        // An announced length of zero or more replaces the real one. With 100 announced for a body
        // of 10 bytes the client waits for 90 that do not come.
        case BodyMode::contentLength:
            head += "Content-Length: "
                    + std::to_string (response.announcedLength >= 0 ? (unsigned long long) response.announcedLength
                                                                     : (unsigned long long) response.body.size())
                    + "\r\n\r\n";
            out = head + response.body;
            break;
        // Neither a length nor chunks: the end of the connection is what marks the end of the
        // body.
        case BodyMode::none:
            out = head + "\r\n" + response.body;
            break;
        case BodyMode::chunked:
        {
            head += "Transfer-Encoding: chunked\r\n\r\n";
            out = head;
            // Seven bytes a chunk: a body of 10 becomes chunks of 7 and 3, closed by the zero
            // chunk below. An empty body sends just that zero chunk.
            for (size_t i = 0; i < response.body.size(); i += 7)
            {
                const auto piece = response.body.substr (i, 7);
                char size[32];
                // Chunk sizes are written in hexadecimal, as the format demands.
                std::snprintf (size, sizeof (size), "%zx\r\n", piece.size());
                out += size + piece + "\r\n";
            }
            out += "0\r\n\r\n";
            break;
        }
    }

    if (response.pieceSize == 0)
    {
        send (client, out);
    }
    else
    {
        // Head and body are cut as one stream, so a small piece size splits the status line and
        // headers too.
        for (size_t at = 0; at < out.size(); at += response.pieceSize)
        {
            // There is no pause before the first piece. If the server stops during one, the client
            // is left with a partial reply.
            if (at > 0 && ! pause (response.pieceDelay))
                return;
            if (! send (client, out.substr (at, response.pieceSize)))
                return;
        }
    }
    // Sends the TLS closing message before the write side of the socket is shut, so the client can
    // tell a finished reply from a broken one.
    if (SSL* ssl = sessionOf (client))
        SSL_shutdown (ssl);
    ::shutdown (client, SHUT_WR);

    // Let the client read everything before the socket closes (a close with unread
    // input would reset the connection under the client's feet).
    char drain[512];
    // Ends when the client closes, an error occurs or 200 ms pass in silence. Under TLS these are
    // raw encrypted bytes, which does not matter since they are thrown away.
    while (waitReadable (client, std::chrono::milliseconds (200)) && ::recv (client, drain, sizeof (drain), 0) > 0)
    {
    }
}
