/*
 * Carries whole exchanges over one TCP stream on the callers' own threads. The constructor
 * connects and sets the active flag; sends and requests check it first, and giving the connection
 * up clears it for good. The exchange lock has to be re-entrant, as JUCE's is: a request calls the
 * plain send, and a failed write calls back into vinactivateConnection, while the lock is held.
 * The idle rule reads the user count, which has its own lock.
 */
#include "net/VTCPClientConnection.h"

#include "core/VLog.h"
#include "net/VNetworkTrace.h"

VTCPClientConnection::VTCPClientConnection (const juce::String& address, int port, const VTCPClientTimings& timingsToUse,
                                            std::shared_ptr<const VAbortSignal> abort)
    : remoteAddress (address)
    , remotePort (port)
    , abortSignal (std::move (abort))
    , socket (address, port)
    , timings (timingsToUse)
{
    // The signal goes in before the connect, so that it can cut that first wait short too.
    socket.VsetAbortSignal (abortSignal.get());
    const juce::ScopedLock sl (exchangeLock);
    if (! socket.Vconnect (timings.connectTimeoutMs))
    {
        VUtility::VlogMessageString (1, "VTCPClientConnection->VTCPClientConnection: Cannot form connection to remore host "
                                            + vdescribe());
        socket.Vclose();
    }
    // A failed connect still leaves an object, but an inactive one: its sends return false and its
    // requests -1.
    active = socket.VisConnected();
}

VTCPClientConnection::~VTCPClientConnection()
{
    const juce::ScopedLock sl (exchangeLock);
    socket.Vclose();
}

juce::String VTCPClientConnection::vdescribe() const
{
    return remoteAddress + ":" + juce::String (remotePort);
}

bool VTCPClientConnection::VsendMessage (const void* data, int length)
{
    const juce::ScopedLock sl (exchangeLock);
    if (! active.load())
    {
        VUtility::VlogMessage (1, "VTCPClientConnection->VsendMessage: Connective already inactive. Waiting for cleanup");
        return false;
    }

    idleTime = 0;
    const VTCPClientSocket::WriteSettings settings { "VTCPClientConnection", vdescribe(), timings.writeWaitMs,
                                                     timings.connectTimeoutMs };
    // The connection passes itself as the owner: when the write fails for good, the socket calls
    // vgiveUpConnection, so active is already false once this returns false.
    return socket.VwriteMessage (data, length, settings, *this);
}

int VTCPClientConnection::VsendMessageAndGetReply (const void* request, int requestLength, void* reply, int replyLength,
                                                   bool flushFirst, bool terminatorMode, uint8_t terminator)
{
    const juce::ScopedLock sl (exchangeLock);
    if (! active.load())
    {
        // Nothing was sent: a failure, never the "0 bytes read" of a request that
        // expects no reply.
        VUtility::VlogMessage (1, "VTCPClientConnection->VsendMessageAndGetReply: Connective already inactive. Waiting for cleanup");
        return -1;
    }

    try
    {
        if (flushFirst)
        {
            // Stale input from an earlier exchange must never reach this reply.
            uint8_t chunk[100];
            for (;;)
            {
                const int got = socket.Vreceive (chunk, (int) sizeof (chunk), 0);
                // A short read ends the flush: 250 stale bytes go in reads of 100, 100 and 50. The
                // wait of 0 means an empty socket adds no delay.
                if (got < (int) sizeof (chunk))
                    break;
                if (VNetworkTrace::VisOn())
                    VNetworkTrace::Vrecord (remoteAddress, remotePort, VNetworkTrace::kindIgnore, chunk, got);
            }
        }
    }
    catch (...)
    {
    }

    if (! VsendMessage (request, requestLength))
    {
        vinactivateConnection();
        VUtility::VlogMessage (1, "VTCPClientConnection->VsendMessageAndGetReply: Send Failure: Abort Read!");
        return -1;
    }

    auto* buffer = static_cast<uint8_t*> (reply);
    const int wanted = juce::jmax (0, replyLength);
    int received = 0;
    try
    {
        // The limit is read on the timings' clock before each readiness wait: bytes
        // that were on their way before it passed are still taken.
        auto& clock = timings.VgetClock();
        const auto start = clock.VgetMilliseconds();
        // A wanted length of 0, or a negative one raised to 0, is complete at once: nothing is
        // read and the connection stays active.
        bool complete = received >= wanted;
        while (! complete && clock.VgetMilliseconds() - start < (juce::int64) timings.replyLimitMs)
        {
            // A thread asked to stop, or a client being stopped, gives the wait up at
            // once rather than keeping its owner waiting for the whole reply limit.
            if (juce::Thread::currentThreadShouldExit() || socket.VisAborted())
            {
                VUtility::VlogMessageString (1, "VTCPClientConnection->VsendMessageAndGetReply: Stopped while waiting for remote reply. Only "
                                                    + juce::String (received) + " bytes read");
                vinactivateConnection();
                return received;
            }
            idleTime = 0;
            const bool connected = socket.VisConnected();
            const int got = connected ? socket.Vreceive (buffer + received, wanted - received, timings.stepMs) : 0;
            received += got;
            // The test on got keeps received - 1 from indexing before the buffer while nothing has
            // arrived. With terminator 13, a read of the bytes 79 75 13 ends the reply at 3 even
            // when 100 were wanted.
            complete = received >= wanted || (terminatorMode && got > 0 && buffer[received - 1] == terminator);
            // A peer that ended the stream sends nothing more.
            if (! complete && ! socket.VisConnected())
                break;
        }

        if (complete)
        {
            if (VNetworkTrace::VisOn() && received > 0)
                VNetworkTrace::Vrecord (remoteAddress, remotePort, VNetworkTrace::kindReceive, buffer, received);
            return received;
        }
    }
    catch (...)
    {
        vinactivateConnection();
        VUtility::VlogMessage (1, "VTCPClientConnection->VsendMessageAndGetReply: Read Exception: Abort Read!");
        return -1;
    }

    VUtility::VlogMessageString (1, "VTCPClientConnection->VsendMessageAndGetReply: Timeout on waiting for remote reply. Only "
                                        + juce::String (received) + " bytes read");
    // An incomplete reply costs the connection: its late bytes could otherwise be taken for the
    // reply to the next request.
    vinactivateConnection();
    return received;
}

void VTCPClientConnection::vinactivateConnection()
{
    const juce::ScopedLock sl (exchangeLock);
    active = false;
    socket.Vclose();
}

bool VTCPClientConnection::visIdleExpired (int idleTimeoutMs)
{
    // A connection with users stays, even an inactive one, so that the tick does not remove it
    // under a caller still holding it.
    if (VgetUserCount() >= 1)
        return false;
    if (! active.load() || idleTimeoutMs == -1)
        return true;
    if (! idleCloseAllowed.load())
        return false;

    idleTime += 1000;
    // The timeout must be exceeded, not just reached: with 5000, five idle ticks bring idleTime to
    // 5000 and keep the connection, and the sixth makes 6000 and closes it.
    if (idleTimeoutMs >= idleTime.load())
        return false;
    vinactivateConnection();
    return true;
}

void VTCPClientConnection::vaddUser()
{
    // A lock apart from exchangeLock lets users be counted while another thread holds the exchange
    // for a long reply.
    const juce::ScopedLock sl (userLock);
    ++userCount;
}

void VTCPClientConnection::vreleaseUser()
{
    const juce::ScopedLock sl (userLock);
    --userCount;
}

int VTCPClientConnection::VgetUserCount() const
{
    const juce::ScopedLock sl (userLock);
    return userCount;
}
