#pragma once

#include <juce_core/juce_core.h>
#include <memory>

/**
    The socket of one TCP client connection, and the one write that every TCP client
    connection uses: the whole message, with up to three attempts.

    - A write never blocks: every chunk waits at most the writable wait, then goes out
      with a non-blocking send (never SIGPIPE).
    - An attempt that fails after part of the message went out closes the socket: the
      next attempt connects anew and writes the whole message into the new stream. A
      peer never receives a message begun again inside one stream.
    - Before the next attempt a socket that is no longer connected (closed above, or
      ended or reset by the peer) is connected again, and the owner drops the bytes it
      still holds from the old stream. When that connect fails the owner gives the
      connection up, and the attempts left fail at once.
    - A message written is recorded in the network trace ("Send" at the first
      attempt, "Re-S" at a later one).

    Not locked: the owning connection calls everything under its exchange lock.
*/
class VTCPClientSocket
{
public:
    /** What a write asks of the connection that owns the socket. */
    class Owner
    {
    public:
        virtual ~Owner() = default;
        /** The stream was closed or replaced: bytes received from the old one and not
            yet delivered must go. */
        virtual void vstreamReplaced() = 0;
        /** Give the connection up for good (it closes the socket, `Vclose`). */
        virtual void vgiveUpConnection() = 0;
    };

    /** The log texts and waits of one connection's writes. */
    struct WriteSettings
    {
        juce::String className;      ///< what every log line starts with ("VTCPGenericClientConnection")
        juce::String target;         ///< how most log lines name the peer ("127.0.0.1:4000")
        int writeWaitMs = 3000;      ///< the wait for the socket to become writable, per chunk
        int connectTimeoutMs = 3000; ///< a reconnect between attempts
    };

    VTCPClientSocket (const juce::String& address, int port);
    ~VTCPClientSocket();

    /** Creates the socket when there is none and connects it (a bad port fails). */
    bool Vconnect (int timeoutMs);
    /** Closes and deletes the socket. */
    void Vclose();
    bool VhasSocket() const noexcept     { return socket != nullptr; }
    /** A socket exists, is connected and has not been found ended by its peer. */
    bool VisConnected() const;

    /** One readiness wait of at most `waitMs`, then one non-blocking read of at most
        `maximum` bytes. Returns the bytes read, or 0 when none came (also without a
        connected socket, without waiting). A stream that its peer ended or broke
        counts as no longer connected from then on. */
    int Vreceive (void* buffer, int maximum, int waitMs);

    /** Writes every byte of the message (see the class comment); true when it went out whole. */
    bool VwriteMessage (const void* data, int length, const WriteSettings& settings, Owner& owner);

    const juce::String& VgetAddress() const noexcept    { return address; }
    int VgetPort() const noexcept                        { return port; }

private:
    int vhandle() const;

    const juce::String address;
    const int port;
    std::unique_ptr<juce::StreamingSocket> socket;
    bool dropped = false;   ///< the peer ended or broke the stream

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VTCPClientSocket)
};
