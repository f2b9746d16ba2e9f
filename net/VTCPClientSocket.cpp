#include "net/VTCPClientSocket.h"

#include "core/VLog.h"
#include "net/VNetworkTrace.h"
#include "net/VSocketUtil.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

VTCPClientSocket::VTCPClientSocket (const juce::String& remoteAddress, int remotePort)
    : address (remoteAddress)
    , port (remotePort)
{
}

VTCPClientSocket::~VTCPClientSocket()
{
    Vclose();
}

namespace
{
/** The longest single wait while an abort signal without a descriptor may end it. */
constexpr int abortStepMs = 20;
} // namespace

int VTCPClientSocket::vwait (bool forReading, int timeoutMs) const
{
    if (abortSignal == nullptr)
        return VSocketUtil::VwaitForSocket (handle, forReading, timeoutMs);
    if (abortSignal->VisSignalled())
        return 0;
    if (abortSignal->VgetHandle() >= 0)
        return VSocketUtil::VwaitForSocketOrSignal (handle, forReading, timeoutMs, abortSignal->VgetHandle());
    // No descriptor to wait on: short steps, each after a look at the flag.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);
    for (;;)
    {
        if (abortSignal->VisSignalled())
            return 0;
        const auto now = juce::Time::getMillisecondCounter();
        const int left = now >= end ? 0 : (int) (end - now);
        const int ready = VSocketUtil::VwaitForSocket (handle, forReading, juce::jmin (left, abortStepMs));
        if (ready != 0 || left <= abortStepMs)
            return ready;
    }
}

bool VTCPClientSocket::Vconnect (int timeoutMs)
{
    if (port <= 0 || port > 65535)
        return false;
    // A socket that was connected before is replaced: the new stream starts afresh.
    vcloseStream();
    made = true;
    if (VisAborted())
        return false;

    sockaddr_in target {};
    target.sin_family = AF_INET;
    target.sin_port = htons ((uint16_t) port);
    uint32_t resolved = 0;
    if (! VSocketUtil::VresolveIPv4 (address, resolved))
        return false;
    target.sin_addr.s_addr = htonl (resolved);

    handle = ::socket (AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (handle < 0)
        return false;
    // The options every stream of this system had: no delay for small requests, and
    // room for a reply of a few tens of kilobytes.
    const int on = 1, room = 65536;
    ::setsockopt (handle, IPPROTO_TCP, TCP_NODELAY, &on, sizeof (on));
    ::setsockopt (handle, SOL_SOCKET, SO_RCVBUF, &room, sizeof (room));
    ::setsockopt (handle, SOL_SOCKET, SO_SNDBUF, &room, sizeof (room));

    int result = ::connect (handle, reinterpret_cast<const sockaddr*> (&target), sizeof (target));
    // An interrupted connect goes on by itself, as one in progress does.
    if (result != 0 && (errno == EINPROGRESS || errno == EINTR))
        result = vwait (false, timeoutMs) == 1 && VSocketUtil::VgetPendingError (handle) == 0 ? 0 : -1;

    if (result != 0)
    {
        vcloseStream();
        return false;
    }
    connected = true;
    dropped = false;
    return true;
}

void VTCPClientSocket::vcloseStream()
{
    if (handle >= 0)
        ::close (handle);
    handle = -1;
    connected = false;
    dropped = false;
}

void VTCPClientSocket::Vclose()
{
    vcloseStream();
    made = false;
}

bool VTCPClientSocket::VisConnected() const
{
    return handle >= 0 && connected && ! dropped;
}

int VTCPClientSocket::Vreceive (void* buffer, int maximum, int waitMs)
{
    if (! VisConnected() || maximum <= 0)
        return 0;

    const int ready = vwait (true, waitMs);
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
            ready = vwait (false, writeWaitMs);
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
    int attemptsLeft = juce::jmax (1, settings.attempts);
    while (attemptsLeft > 0)
    {
        const bool firstAttempt = attemptsLeft == juce::jmax (1, settings.attempts);
        --attemptsLeft;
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
            vcloseStream();
            owner.vstreamReplaced();
        }

        VUtility::VlogMessageString (1, settings.className
                                            + (exception ? "->VsendMessage: Exception writing TCP message to "
                                                         : "->VsendMessage: Error writing TCP message to ")
                                            + settings.target + " : error =" + juce::String (lastResult) + ". Retry "
                                            + juce::String (attemptsLeft) + "...");

        if (VisAborted())
            break;
        if (attemptsLeft > 0 && VhasSocket() && ! VisConnected())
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
