#pragma once

#include "net/VAbortSignal.h"

#include <juce_core/juce_core.h>

/**
    The socket of one TCP client connection, and the one write that every TCP client
    connection uses: the whole message, with up to three attempts (as many as the
    write's settings say).

    - A write never blocks: each non-blocking send (never SIGPIPE) that finds the
      socket full waits at most the writable wait for room.
    - A message may come whole or a chunk at a time (`Source`), so that a large one
      is made as it goes out; an attempt asks for it again from its first byte.
    - An attempt that fails after part of the message went out closes the socket: the
      next attempt connects anew and writes the whole message into the new stream. A
      peer never receives a message begun again inside one stream.
    - Before the next attempt a socket that is no longer connected (closed above, or
      ended or reset by the peer) is connected again, and the owner drops the bytes it
      still holds from the old stream. When that connect fails the owner gives the
      connection up, and the attempts left fail at once.
    - A message written is recorded in the network trace ("Send" at the first
      attempt, "Re-S" at a later one).
    - An owner that may have to give up at once (a client being stopped) hands in an
      abort signal: once it is set, a connect, a wait or a further attempt in progress
      ends at once and fails.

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

    /** A message handed to the write a chunk at a time, so that it need never exist
        whole in memory (a file piece stuffed as it goes out). Each attempt starts it
        again from its first byte, and it must give the same bytes every time. */
    class Source
    {
    public:
        virtual ~Source() = default;
        /** Back to the message's first byte. */
        virtual void Vrewind() = 0;
        /** The next bytes, valid until the next call; false once the message is out. */
        virtual bool VnextChunk (const uint8_t*& bytes, int& length) = 0;
        /** The whole message's length, without moving on (for a log line). */
        virtual int VgetTotalLength() = 0;
    };

    /** A message that lies whole in memory: one chunk. */
    class BytesSource : public Source
    {
    public:
        BytesSource (const void* data, int length) noexcept
            : bytes (static_cast<const uint8_t*> (data)), length (juce::jmax (0, length)) {}
        void Vrewind() override                { given = false; }
        bool VnextChunk (const uint8_t*& chunk, int& chunkLength) override
        {
            if (given || length == 0)
                return false;
            given = true;
            chunk = bytes;
            chunkLength = length;
            return true;
        }
        int VgetTotalLength() override         { return length; }

    private:
        const uint8_t* const bytes;
        const int length;
        bool given = false;
    };

    /** The log texts and waits of one connection's writes. */
    struct WriteSettings
    {
        juce::String className;      ///< what every log line starts with ("VTCPGenericClientConnection")
        juce::String target;         ///< how most log lines name the peer ("127.0.0.1:4000")
        int writeWaitMs = 3000;      ///< the wait for the socket to become writable, per chunk
        int connectTimeoutMs = 3000; ///< a reconnect between attempts
        int attempts = 3;            ///< 1: only on the stream there is, never a new one
    };

    VTCPClientSocket (const juce::String& address, int port);
    ~VTCPClientSocket();

    /** Creates the socket when there is none and connects it (a bad port fails); the
        abort flag ends the wait early. */
    bool Vconnect (int timeoutMs);
    /** The signal that ends waits early (not owned; must outlive the socket). */
    void VsetAbortSignal (const VAbortSignal* signal) noexcept   { abortSignal = signal; }
    bool VisAborted() const noexcept    { return abortSignal != nullptr && abortSignal->VisSignalled(); }
    /** Closes and deletes the socket. */
    void Vclose();
    /** A socket was made (by `Vconnect`) and not closed for good since (`Vclose`). */
    bool VhasSocket() const noexcept     { return made; }
    /** A socket exists, is connected and has not been found ended by its peer. */
    bool VisConnected() const;
    /** The socket's descriptor, -1 when there is none: for a wait beside other
        descriptors, until the owner next closes or replaces the stream. */
    int VgetHandle() const noexcept      { return handle; }

    /** One readiness wait of at most `waitMs`, then one non-blocking read of at most
        `maximum` bytes. Returns the bytes read, or 0 when none came (also without a
        connected socket, without waiting). A stream that its peer ended or broke
        counts as no longer connected from then on. */
    int Vreceive (void* buffer, int maximum, int waitMs);

    /** Writes every byte of the message (see the class comment); true when it went out whole. */
    bool VwriteMessage (const void* data, int length, const WriteSettings& settings, Owner& owner);
    /** The same for a message given a chunk at a time: every attempt rewinds it. */
    bool VwriteMessage (Source& message, const WriteSettings& settings, Owner& owner);

    const juce::String& VgetAddress() const noexcept    { return address; }
    int VgetPort() const noexcept                        { return port; }

private:
    int vhandle() const noexcept        { return handle; }
    /** One readiness wait of at most `timeoutMs` that the abort signal ends: as
        `VSocketUtil::VwaitForSocket`, and 0 once aborted. */
    int vwait (bool forReading, int timeoutMs) const;
    /** Sends one chunk within the writes' waits: the bytes that went out (all of them,
        or fewer when the attempt must end); `lastResult` as the log line wants it. */
    int vsendChunk (const uint8_t* bytes, int length, int writeWaitMs, int& lastResult);

    const juce::String address;
    const int port;
    /** Closes the stream only: the next attempt of a write connects anew. */
    void vcloseStream();

    int handle = -1;        ///< a non-blocking stream socket, or -1
    bool made = false;      ///< `Vconnect` made a socket, and `Vclose` has not ended it
    bool connected = false;
    bool dropped = false;   ///< the peer ended or broke the stream
    const VAbortSignal* abortSignal = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VTCPClientSocket)
};
