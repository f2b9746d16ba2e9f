#pragma once

#include "peers/VPeerHandshake.h"

#include <juce_core/juce_core.h>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

/**
    A simulated third-party device for tests of the framed TCP connections and the
    generic UDP server: a TCP server on a loopback address and a free port.

    - It sends scripted byte streams to every open connection, piece by piece with
      pauses between pieces, or one message again and again.
    - It keeps what each connection sent, and cuts it into requests at its own end
      byte; a request found in its reply table is answered.
    - It can stop reading a connection after a number of bytes (a peer that stops
      reading) and close every connection.
    - It sends datagrams from a socket of its own.

    It builds its bytes itself, never with the product's code. One thread serves all
    connections; it stops by itself when the object is deleted or after `lifetimeMs`.
*/
class VSimulatedProtocolDevice : private juce::Thread
{
public:
    explicit VSimulatedProtocolDevice (const std::string& address = "127.0.0.1", char requestEnd = '\r',
                                       int lifetimeMs = 30000);
    ~VSimulatedProtocolDevice() override;

    /** Binds to the port (0: a free one), listens and starts serving. */
    bool Vlisten (int wantedPort = 0);
    int VgetPort() const noexcept       { return port; }

    /** Queues bytes for every open connection, `afterMs` after the piece queued before
        (or after now when nothing is waiting). */
    void Vsend (const std::string& bytes, int afterMs = 0);
    /** Sends the bytes to every open connection every `periodMs` (0 stops). */
    void VsendRepeatedly (const std::string& bytes, int periodMs);
    /** Answers a request (its bytes up to and with the end byte) with `reply`. */
    void VsetReply (const std::string& request, const std::string& reply);
    /** Answers each repetition of a request with the next reply of the list; the last
        answers every repetition after it. */
    void VsetReplies (const std::string& request, const std::vector<std::string>& replies);
    /** Reads at most this many bytes of each connection, then nothing more (-1: all). */
    void VsetReadLimit (long long bytes);
    /** Closes every open connection; each is closed when the call returns. */
    void VcloseAll();

    int VgetAcceptedCount() const;
    int VgetOpenConnectionCount() const;
    /** Every byte connection `number` (1 for the first accepted) sent. */
    std::string VgetReceived (int number) const;
    /** The requests of all connections, in order, each cut at the end byte. */
    std::vector<std::string> VgetRequests() const;
    /** True while no queued piece is waiting. */
    bool VisQueueEmpty() const;
    /** Answers sent whole and taken in by the peer's end of the connection (its
        kernel acknowledged every byte): a client reading them finds them waiting. */
    int VgetDeliveredAnswerCount() const;

    /** Sends one datagram from a socket of its own to a loopback address. */
    static bool VsendDatagram (int port, const std::string& bytes, const std::string& address = "127.0.0.1");

    /** Polls the condition every few milliseconds until it holds; false once the bound
        passes (`timeoutMs` raised to the test support's floor, support/VWaitBound.h). */
    static bool VwaitFor (const std::function<bool()>& condition, int timeoutMs);

    /** Bytes from hex pairs ("41 0D 0A"). */
    static std::string Vhex (const std::string& text);

private:
    struct Connection
    {
        int fd;
        int number;
        std::string received;
        std::string pending;
        long long readCount = 0;
    };

    struct Piece
    {
        std::string bytes;
        juce::uint32 due;
    };

    void run() override;
    void vsendToAll (const std::string& bytes);
    void vreadFrom (Connection& connection);

    const std::string address;
    const char requestEnd;
    const int lifetimeMs;
    int listenFd = -1;
    int port = 0;

    mutable juce::CriticalSection lock;
    std::deque<Piece> queue;
    std::string repeated;
    int repeatPeriodMs = 0;
    juce::uint32 nextRepeat = 0;
    std::map<std::string, std::string> replies;
    std::map<std::string, std::deque<std::string>> replySequences;
    long long readLimit = -1;
    bool closeRequested = false;
    VPeerHandshake handshake;
    std::vector<Connection> connections;
    std::vector<std::string> requests;
    std::map<int, std::string> receivedByConnection;
    int accepted = 0;
    int deliveredAnswers = 0;

    JUCE_DECLARE_NON_COPYABLE (VSimulatedProtocolDevice)
};
