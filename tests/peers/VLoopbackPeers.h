#pragma once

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

/** A UDP socket bound to 127.0.0.1 on a free port that keeps what arrives. */
class VLoopbackUdpSink
{
public:
    VLoopbackUdpSink();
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

namespace VLoopbackPorts
{
    /** A port that nothing on 127.0.0.1 used a moment ago (for TCP and UDP). */
    int VfindFreePort();
    /** Whether a peer can bind the port on 127.0.0.1 now (TCP listen, or UDP). */
    bool VcanBindTcp (int port);
    bool VcanBindUdp (int port);
}
