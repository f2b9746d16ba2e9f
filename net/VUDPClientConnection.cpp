/*
 * Owns one bound UDP socket from construction until it is idle for too long or a send fails. The
 * constructor picks the real send address and sets active only when every bind step worked; after
 * a failure nothing sets it again. exchangeLock guards the socket and the idle time, userLock the
 * user count, and where both are needed exchangeLock comes first. VUDPClient adds a user before
 * each send and releases it afterwards, which keeps the idle check from closing the socket in
 * between.
 */
#include "net/VUDPClientConnection.h"

#include "core/VLog.h"
#include "net/VNetworkTrace.h"
#include "net/VSocketUtil.h"

#include <sys/socket.h>

namespace
{
constexpr int maximumDatagramSize = 2048;
} // namespace

VUDPClientConnection::VUDPClientConnection (const juce::String& destinationAddress, const juce::String& interface,
                                            int destinationPort, int localPort, const juce::String& broadcastOverride)
    : destination (destinationAddress)
    , interfaceAddress (interface)
    , port (destinationPort)
    , sendAddress (destinationAddress)
{
    // On this platform a datagram to the limited broadcast leaves by the default route
    // whatever the bound address, so it goes to the interface's own broadcast address.
    if (destination == VSocketUtil::limitedBroadcastAddress)
        sendAddress = broadcastOverride.isNotEmpty() ? broadcastOverride
                                                     : VSocketUtil::VgetDirectedBroadcastAddress (interfaceAddress);

    const juce::ScopedLock sl (exchangeLock);
    socket = std::make_unique<juce::DatagramSocket> (true);
    const int handle = socket->getRawSocketHandle();
    // Not reusable (JUCE makes its datagram sockets so): a local port in use fails
    // here rather than sharing another socket's datagrams.
    const int reuse = 0;
    // The steps run left to right and stop at the first failure. The reuse option has to be
    // changed before the bind to have an effect on it, and the port range is checked before the
    // port is used; local port 0 lets the system choose one.
    const bool ok = handle >= 0
                    && setsockopt (handle, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof (reuse)) == 0
                    && localPort >= 0 && localPort < 65536
                    && (interfaceAddress.isNotEmpty() ? socket->bindToPort (localPort, interfaceAddress)
                                                      : socket->bindToPort (localPort));
    if (ok)
        active = true;
    else
        VUtility::VlogMessageString (1, "VUDPClientConnection::VUDPClientConnection: Error binding to local port : "
                                            + juce::String (localPort));
}

VUDPClientConnection::~VUDPClientConnection()
{
    const juce::ScopedLock sl (exchangeLock);
    socket.reset();
}

bool VUDPClientConnection::VsendMessage (const void* data, unsigned int size)
{
    // Checked before the lock and without inactivating: 2048 bytes pass, 2049 are refused, and the
    // connection stays usable for the next message.
    if (size > (unsigned int) maximumDatagramSize)
    {
        VUtility::VlogMessageString (1, "VUDPClientConnection->VsendMessage: Message size \"" + juce::String (size)
                                            + "\" exceed system maximum of \"" + juce::String (maximumDatagramSize) + "\"");
        return false;
    }

    const juce::ScopedLock sl (exchangeLock);
    if (! active.load())
    {
        VUtility::VlogMessage (1, "VUDPClientConnection->VsendMessage: Connective already inactive. Waiting for cleanup");
        return false;
    }

    const auto where = destination + ":" + juce::String (port) + " to interface : " + interfaceAddress;
    // Reset before the write and whatever its result, so the idle time counts from the last
    // attempt. The idle check changes it under the same exchangeLock.
    idleTime = 0;
    int lastResult = 0;
    bool ok = true;
    bool exception = false;
    try
    {
        ok = VSocketUtil::VsendDatagram (socket.get(), sendAddress, port, data, (int) size, 3000, lastResult);
    }
    catch (...)
    {
        // An exception is turned into an ordinary failure, so the caller gets false and still
        // reaches its vreleaseConnection call.
        ok = false;
        exception = true;
    }

    if (ok)
    {
        if (VNetworkTrace::VisOn())
            VNetworkTrace::Vrecord (destination, port, VNetworkTrace::kindSend, data, (int) size);
        return true;
    }

    VUtility::VlogMessageString (1, juce::String (exception ? "VUDPClientConnection->VsendMessage: Exception writing UDP message to "
                                                            : "VUDPClientConnection->VsendMessage: Error writing UDP message to ")
                                        + where + " : error=" + juce::String (lastResult));
    // Takes exchangeLock a second time on this thread, which works because a JUCE CriticalSection
    // is re-entrant.
    vinactivateConnection();
    VUtility::VlogMessageString (1, "VUDPClientConnection->VsendMessage: Error sending to UDP port " + where
                                        + "!! Inactivating the connection.");
    return false;
}

bool VUDPClientConnection::visIdleExpired (int timeoutMs)
{
    const juce::ScopedLock sl (exchangeLock);
    const juce::ScopedLock ul (userLock);
    // A connection in use is kept and gains no idle time, even if its send has just failed; it can
    // be removed on a later call, once it is released.
    if (users > 0)
        return false;
    if (! active.load())
        return true;

    // Each call stands for one tick of 1000 ms. With a timeout of 2000 the sums are 1000, 2000 and
    // 3000, and only the third is greater, so the connection expires on the third idle call.
    idleTime += 1000;
    if (timeoutMs < idleTime)
    {
        vinactivateConnection();
        return true;
    }
    return false;
}

void VUDPClientConnection::vinactivateConnection()
{
    const juce::ScopedLock sl (exchangeLock);
    socket.reset();
    active = false;
}

void VUDPClientConnection::vcloseSocket()
{
    const juce::ScopedLock sl (exchangeLock);
    socket.reset();
}

bool VUDPClientConnection::VisActive() const
{
    // Reads the atomic without exchangeLock, so the client's lookup does not wait here for a send
    // in progress.
    return active.load();
}

void VUDPClientConnection::vaddUser()
{
    const juce::ScopedLock sl (userLock);
    ++users;
}

void VUDPClientConnection::vreleaseUser()
{
    const juce::ScopedLock sl (userLock);
    --users;
}
