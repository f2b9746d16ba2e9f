#pragma once

#include <functional>
#include <string>

/**
    Small loopback peers for tests of code that opens its own servers and sends its
    own datagrams: a TCP client that connects to a server under test, a UDP sink that
    catches datagrams, and free-port and bind checks. Plain POSIX sockets, never the
    product's classes; every wait is bounded and every socket closes with its object.
*/
class VLoopbackTcpPeer
{
public:
    /** Connects to 127.0.0.1:port (up to `timeoutMs`); check `VisConnected`. */
    explicit VLoopbackTcpPeer (int port, int timeoutMs = 2000);
    ~VLoopbackTcpPeer();

    bool VisConnected() const noexcept    { return fd >= 0; }
    bool Vsend (const std::string& bytes);
    /** Reads until `count` bytes came, the peer closed or `timeoutMs` passed. */
    std::string Vread (size_t count, int timeoutMs = 2000);
    void Vclose();

private:
    int fd = -1;
};

/** A UDP socket bound to 127.0.0.1 (or another loopback address: a second host) on
    a free port that keeps what arrives. */
class VLoopbackUdpSink
{
public:
    explicit VLoopbackUdpSink (const char* loopbackAddress = "127.0.0.1");
    ~VLoopbackUdpSink();

    int VgetPort() const noexcept         { return port; }
    /** One datagram (up to 65535 bytes), or "" after `timeoutMs` without one. */
    std::string Vreceive (int timeoutMs = 2000);
    /** One datagram, also an empty one: false after `timeoutMs` without one; the
        sender's port in `sourcePort`. */
    bool VreceiveFrom (std::string& bytes, int& sourcePort, int timeoutMs = 2000);
    /** Sends one datagram from this socket to 127.0.0.1:port. */
    bool VsendTo (int port, const std::string& bytes);

private:
    int fd = -1;
    int port = 0;
};

/** A TCP port on 127.0.0.1 that refuses connections for as long as the object
    lives: a socket bound to a port the system picks (read back), never listening.
    Nobody else can take the port meanwhile, as they could a port merely found free. */
class VLoopbackClosedPort
{
public:
    VLoopbackClosedPort();
    ~VLoopbackClosedPort();

    int VgetPort() const noexcept         { return port; }

private:
    int fd = -1;
    int port = 0;
};

namespace VLoopbackPorts
{
    /** A port that nothing on 127.0.0.1 used a moment ago (for TCP and UDP), picked
        at random outside the system's range of ephemeral ports where there is room:
        no socket the system numbers itself (a client's, or one bound to port 0, as a
        busy benchmark opens by the thousand) can take it before the test binds it,
        only another explicit bind. */
    int VfindFreePort();
    /** Hands `open` free ports until it says that the code under test could bind the
        port (up to `attempts` ports): a port another process took between the pick
        and the bind is given up for another. The port that held, or 0. */
    int VopenOnFreePort (const std::function<bool (int port)>& open, int attempts = 5);
    /** Whether a peer can bind the port on 127.0.0.1 now (TCP listen, or UDP). */
    bool VcanBindTcp (int port);
    bool VcanBindUdp (int port);
}
