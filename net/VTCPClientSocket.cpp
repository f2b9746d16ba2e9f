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
    const auto* bytes = static_cast<const uint8_t*> (data);
    const int total = juce::jmax (0, length);
    int attemptsLeft = 3;
    while (attemptsLeft > 0)
    {
        --attemptsLeft;
        const bool firstAttempt = attemptsLeft == 2;
        int lastResult = 0;
        int remaining = total;
        bool written = true;
        bool exception = false;
        try
        {
            // Every chunk waits at most the writable wait and the send itself never
            // blocks, so a peer that stops reading holds the caller no longer than that.
            while (remaining > 0)
            {
                if (! VisConnected())
                {
                    lastResult = -1;
                    written = false;
                    break;
                }
                const int ready = VSocketUtil::VwaitForSocket (vhandle(), false, settings.writeWaitMs);
                if (ready == 0)
                {
                    written = false;
                    break;
                }
                const int result = VSocketUtil::VsendOnSocket (vhandle(), bytes + (total - remaining), remaining);
                if (result < 0)
                {
                    const int error = errno;
                    if ((error == EAGAIN || error == EWOULDBLOCK) && ready == 1)
                        continue;
                    lastResult = -1;
                    if (VSocketUtil::VisConnectionLostError (error))
                        dropped = true;
                    written = false;
                    break;
                }
                lastResult = result;
                remaining -= result;
            }
        }
        catch (...)
        {
            written = false;
            exception = true;
        }

        if (written)
        {
            if (VNetworkTrace::VisOn())
                VNetworkTrace::Vrecord (address, port, firstAttempt ? VNetworkTrace::kindSend : VNetworkTrace::kindResend,
                                        data, total);
            return true;
        }

        // Part of the message is in the stream already: writing it again from its
        // first byte into the same stream would corrupt the peer's framing, so the
        // stream is closed and the next attempt starts a new one.
        const int sent = total - remaining;
        if (sent > 0 && VisConnected())
        {
            VUtility::VlogMessageString (1, settings.className + "->VsendMessage: Write to " + settings.target
                                                + " stopped after " + juce::String (sent) + " of " + juce::String (total)
                                                + " bytes. Closing the stream.");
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
