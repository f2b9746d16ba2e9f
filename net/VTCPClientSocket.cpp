#include "net/VTCPClientSocket.h"

#include "core/VLog.h"
#include "net/VNetworkTrace.h"
#include "net/VSocketUtil.h"

#include <cerrno>
#include <sys/socket.h>

VTCPClientSocket::VTCPClientSocket (const juce::String& remoteAddress, int remotePort)
    : address (remoteAddress)
    , port (remotePort)
{
}

VTCPClientSocket::~VTCPClientSocket()
{
    Vclose();
}

bool VTCPClientSocket::Vconnect (int timeoutMs)
{
    if (port <= 0 || port > 65535)
        return false;
    if (socket == nullptr)
        socket = std::make_unique<juce::StreamingSocket>();
    dropped = false;
    return socket->connect (address, port, timeoutMs);
}

void VTCPClientSocket::Vclose()
{
    if (socket != nullptr && socket->isConnected())
        socket->close();
    socket.reset();
    dropped = false;
}

bool VTCPClientSocket::VisConnected() const
{
    return socket != nullptr && socket->isConnected() && ! dropped;
}

int VTCPClientSocket::vhandle() const
{
    return socket != nullptr ? socket->getRawSocketHandle() : -1;
}

int VTCPClientSocket::Vreceive (void* buffer, int maximum, int waitMs)
{
    if (! VisConnected() || maximum <= 0)
        return 0;

    const int handle = vhandle();
    const int ready = VSocketUtil::VwaitForSocket (handle, true, waitMs);
    if (ready == 0)
        return 0;
    if (ready < 0)
    {
        dropped = true;
        return 0;
    }

    const auto received = ::recv (handle, buffer, (size_t) maximum, MSG_DONTWAIT);
    if (received > 0)
        return (int) received;
    // Readable with nothing to read: the peer ended the stream, or it broke.
    if (received == 0 || VSocketUtil::VisConnectionLostError (errno))
        dropped = true;
    return 0;
}

bool VTCPClientSocket::VwriteMessage (const void* data, int length, const WriteSettings& settings, Owner& owner)
{
    BytesSource message (data, length);
    return VwriteMessage (message, settings, owner);
}

int VTCPClientSocket::vsendChunk (const uint8_t* bytes, int length, int writeWaitMs, int& lastResult)
{
    // The send never blocks: it goes first, and only when the socket is full does the
    // write wait, at most the writable wait, for room. A peer that stops reading holds
    // the caller no longer than that per wait.
    int done = 0;
    int ready = 1;
    while (done < length)
    {
        if (! VisConnected())
        {
            lastResult = -1;
            break;
        }
        const int result = VSocketUtil::VsendOnSocket (vhandle(), bytes + done, length - done);
        if (result >= 0)
        {
            lastResult = result;
            done += result;
            ready = 1;
            continue;
        }
        const int error = errno;
        if ((error == EAGAIN || error == EWOULDBLOCK) && ready >= 0)
        {
            // Room came (1) or the socket broke (-1: the next send says how); none came
            // within the wait (0) ends the attempt.
            ready = VSocketUtil::VwaitForSocket (vhandle(), false, writeWaitMs);
            if (ready == 0)
                break;
            continue;
        }
        lastResult = -1;
        if (VSocketUtil::VisConnectionLostError (error))
            dropped = true;
        break;
    }
    return done;
}

bool VTCPClientSocket::VwriteMessage (Source& message, const WriteSettings& settings, Owner& owner)
{
    int attemptsLeft = 3;
    while (attemptsLeft > 0)
    {
        --attemptsLeft;
        const bool firstAttempt = attemptsLeft == 2;
        // The trace records the message whole: its chunks are kept only while it is on.
        const bool tracing = VNetworkTrace::VisOn();
        juce::MemoryBlock traced;
        int lastResult = 0;
        juce::int64 sent = 0;
        bool written = true;
        bool exception = false;
        try
        {
            message.Vrewind();
            const uint8_t* chunk = nullptr;
            int chunkLength = 0;
            while (written && message.VnextChunk (chunk, chunkLength))
            {
                if (chunkLength <= 0)
                    continue;
                const int done = vsendChunk (chunk, chunkLength, settings.writeWaitMs, lastResult);
                sent += done;
                written = done == chunkLength;
                if (tracing && written)
                    traced.append (chunk, (size_t) chunkLength);
            }
        }
        catch (...)
        {
            written = false;
            exception = true;
        }

        if (written)
        {
            if (tracing)
                VNetworkTrace::Vrecord (address, port, firstAttempt ? VNetworkTrace::kindSend : VNetworkTrace::kindResend,
                                        traced.getData(), (int) traced.getSize());
            return true;
        }

        // Part of the message is in the stream already: writing it again from its
        // first byte into the same stream would corrupt the peer's framing, so the
        // stream is closed and the next attempt starts a new one.
        if (sent > 0 && VisConnected())
        {
            VUtility::VlogMessageString (1, settings.className + "->VsendMessage: Write to " + settings.target
                                                + " stopped after " + juce::String (sent) + " of "
                                                + juce::String (message.VgetTotalLength()) + " bytes. Closing the stream.");
            socket->close();
            owner.vstreamReplaced();
        }

        VUtility::VlogMessageString (1, settings.className
                                            + (exception ? "->VsendMessage: Exception writing TCP message to "
                                                         : "->VsendMessage: Error writing TCP message to ")
                                            + settings.target + " : error =" + juce::String (lastResult) + ". Retry "
                                            + juce::String (attemptsLeft) + "...");

        if (attemptsLeft > 0 && socket != nullptr && ! VisConnected())
        {
            if (Vconnect (settings.connectTimeoutMs))
            {
                owner.vstreamReplaced();
            }
            else
            {
                VUtility::VlogMessageString (1, settings.className + "->VsendMessage: Cannot form connection to remote host "
                                                    + settings.target + ". Abort message sent");
                owner.vgiveUpConnection();
            }
        }
    }

    owner.vgiveUpConnection();
    VUtility::VlogMessageString (1, settings.className + "->VsendMessage: All retry failed writing TCP message to "
                                        + address + ":" + juce::String (port) + ". Inactivating the connection.");
    return false;
}
