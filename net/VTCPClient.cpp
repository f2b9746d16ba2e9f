/*
 * Keeps TCP connections open between requests and shares them by address. A send gets a connection
 * from vgetConnection, runs its exchange without the client lock and hands the connection back
 * through vreleaseConnection. Under the lock a caller counts as connecting, waiting for a connect
 * or using a connection, and VstopClient deletes the connections only when these counts are zero.
 * The timer callback prunes the connection and refusal tables between requests.
 */
#include "net/VTCPClient.h"

#include "core/VLog.h"
#include "net/VNetworkTimerManager.h"

VTCPClient::VTCPClient (const VTCPClientTimings& timingsToUse)
    : timings (timingsToUse)
{
}

VTCPClient::~VTCPClient()
{
    if (auto* timer = VNetworkTimerManager::VfindInstance())
        timer->VremoveTimerListener (this);
}

juce::String VTCPClient::VgetAddressKey (const juce::String& address, int port)
{
    return address + ":" + juce::String (port);
}

void VTCPClient::VstartClient()
{
    const juce::ScopedLock sl (clientLock);
    if (auto* timer = VNetworkTimerManager::VgetInstance())
        timer->VaddTimerListener (this);
    running = true;
    // The event stays set once signalled; left set, it would turn the next stop's wait into a busy
    // loop.
    callersLeft.reset();
    // A signalled abort would end the new run's connects too. Sockets of the earlier run keep the
    // old object through their shared pointer.
    if (abortSignal->VisSignalled())
        abortSignal = std::make_shared<VAbortSignal>();
}

void VTCPClient::VsetIdleTimeout (int milliseconds)
{
    // The tick passes the current value to each connection, so a change also applies to those
    // already open.
    const juce::ScopedLock sl (clientLock);
    idleTimeout = milliseconds;
}

void VTCPClient::VstopClient()
{
    if (auto* timer = VNetworkTimerManager::VfindInstance())
        timer->VremoveTimerListener (this);
    std::shared_ptr<VAbortSignal> abort;
    {
        const juce::ScopedLock sl (clientLock);
        // Cleared before the signal, so a caller released by the abort finds the client stopped
        // and does not connect again.
        running = false;
        abort = abortSignal;
    }

    // Every connect, write and reply wait in progress ends at once: a device that
    // never answers holds the stop no longer than its callers take to leave.
    abort->Vsignal();
    for (;;)
    {
        {
            const juce::ScopedLock sl (clientLock);
            if (! vhasCallers())
                break;
        }
        // A last caller leaving between the check and this wait is not missed, because the event
        // stays set.
        callersLeft.wait (-1);
    }

    // Declared outside the locked block, so the connections are destroyed after the lock is
    // released.
    std::map<juce::String, std::unique_ptr<VTCPClientConnection>> stopped;
    {
        const juce::ScopedLock sl (clientLock);
        stopped.swap (connections);
    }
}

bool VTCPClient::vhasCallers() const
{
    if (! connecting.empty() || waitingForConnect > 0)
        return true;
    for (auto& entry : connections)
        if (entry.second->VgetUserCount() > 0)
            return true;
    return false;
}

void VTCPClient::vnoteCallerLeft()
{
    if (! running && ! vhasCallers())
        callersLeft.signal();
}

VTCPClientConnection* VTCPClient::vhandOut (VTCPClientConnection& connection, bool idleCloseAllowed)
{
    // An inactive connection stays in the table and gives null for its address until it is
    // removed; no replacement is opened meanwhile.
    if (! connection.VisActive())
        return nullptr;
    connection.vaddUser();
    connection.VsetIdleCloseAllowed (idleCloseAllowed);
    return &connection;
}

VTCPClientConnection* VTCPClient::vgetConnection (const juce::String& address, int port, bool idleCloseAllowed)
{
    const auto key = VgetAddressKey (address, port);
    std::shared_ptr<PendingConnect> own;
    std::shared_ptr<VAbortSignal> abort;
    for (bool waited = false;; waited = true)
    {
        std::shared_ptr<PendingConnect> awaited;
        {
            const juce::ScopedLock sl (clientLock);
            // The count drops in the same locked section that looks at the tables again, so a
            // waiter that goes on to connect itself is never uncounted in between.
            if (waited)
            {
                --waitingForConnect;
                vnoteCallerLeft();
            }
            if (! running)
            {
                VUtility::VlogMessage (2, "VTCPClient->vgetConnection: TCP client service NOT running or exiting!");
                return nullptr;
            }
            const auto found = connections.find (key);
            if (found != connections.end())
                return vhandOut (*found->second, idleCloseAllowed);
            if (refusedAddresses.count (key) != 0)
                return nullptr;

            const auto inProgress = connecting.find (key);
            if (inProgress == connecting.end())
            {
                // The entry makes this caller the only one connecting to the key. The path from
                // here must reach the signal at the end, since waiters have no time-out.
                own = std::make_shared<PendingConnect>();
                connecting.emplace (key, own);
                abort = abortSignal;
                break;
            }
            // Another caller connects to this address: its result is this one's too.
            awaited = inProgress->second;
            ++waitingForConnect;
        }
        awaited->done.wait (-1);
    }

    // The connect may take its whole time-out: it runs without the lock.
    auto created = std::make_unique<VTCPClientConnection> (address, port, timings, abort);
    VTCPClientConnection* result = nullptr;
    {
        const juce::ScopedLock sl (clientLock);
        connecting.erase (key);
        // A connect cut short by a stop records no refusal, as it says nothing about the address.
        if (running && created->VisActive())
        {
            result = vhandOut (*created, idleCloseAllowed);
            connections.emplace (key, std::move (created));
        }
        else if (running)
        {
            refusedAddresses.emplace (key, timings.refusedTicks);
        }
        vnoteCallerLeft();
    }
    // Signalled after the tables hold the result, so woken waiters find the connection or the
    // refusal. The shared pointer keeps the event alive although its table entry is gone.
    own->done.signal();
    return result;
}

// Must follow each non-null vgetConnection exactly once; a missing release leaves VstopClient
// waiting forever. The pointer is not to be used afterwards, as the tick may delete the
// connection.
void VTCPClient::vreleaseConnection (VTCPClientConnection* connection)
{
    const juce::ScopedLock sl (clientLock);
    connection->vreleaseUser();
    vnoteCallerLeft();
}

void VTCPClient::vremoveConnection (VTCPClientConnection* connection)
{
    const juce::ScopedLock sl (clientLock);
    for (auto it = connections.begin(); it != connections.end(); ++it)
    {
        if (it->second.get() == connection)
        {
            // Erasing deletes the connection, so no caller may still hold it.
            connections.erase (it);
            return;
        }
    }
}

bool VTCPClient::VsendMessage (const juce::String& address, int port, bool idleCloseAllowed, const void* message,
                               int length)
{
    auto* connection = vgetConnection (address, port, idleCloseAllowed);
    if (connection == nullptr)
    {
        VUtility::VlogMessage (1, "VTCPClient->VsendMessage: Failed to get connection! Aborted!");
        return false;
    }
    const bool written = connection->VsendMessage (message, length);
    vreleaseConnection (connection);
    return written;
}

int VTCPClient::VsendMessageAndGetReply (const juce::String& address, int port, bool idleCloseAllowed,
                                         const void* message, int length, void* reply, int replyLength,
                                         bool flushFirst, bool terminatorMode, uint8_t terminator)
{
    auto* connection = vgetConnection (address, port, idleCloseAllowed);
    if (connection == nullptr)
    {
        VUtility::VlogMessage (1, "VTCPClient->VsendMessageAndGetReply: Failed to get connection! Aborted!");
        return -1;
    }
    const int result = connection->VsendMessageAndGetReply (message, length, reply, replyLength, flushFirst,
                                                            terminatorMode, terminator);
    vreleaseConnection (connection);
    return result;
}

bool VTCPClient::VcheckTCPConnection (const juce::String& host, int port)
{
    if (port <= 0 || port > 65535)
        return false;
    juce::StreamingSocket socket;
    const bool connected = socket.connect (host, port, 3000);
    socket.close();
    return connected;
}

void VTCPClient::VcloseAllConnections()
{
    const juce::ScopedLock sl (clientLock);
    // Marked rather than erased, because callers may be in the middle of an exchange on them.
    for (auto& entry : connections)
        entry.second->VmarkInactive();
}

void VTCPClient::VnetworkTimerCallback()
{
    const juce::ScopedLock sl (clientLock);
    for (auto it = connections.begin(); it != connections.end();)
    {
        if (it->second->visIdleExpired (idleTimeout))
            it = connections.erase (it);
        else
            ++it;
    }

    for (auto it = refusedAddresses.begin(); it != refusedAddresses.end();)
    {
        // An entry of 3 goes to 2, then 1, and is erased at the third tick; a value of 1 or less
        // goes at the next tick.
        if (it->second >= 2)
        {
            --(it->second);
            ++it;
        }
        else
        {
            it = refusedAddresses.erase (it);
        }
    }
}

int VTCPClient::VgetConnectionCount() const
{
    const juce::ScopedLock sl (clientLock);
    return (int) connections.size();
}

int VTCPClient::VgetConnectingCount() const
{
    const juce::ScopedLock sl (clientLock);
    return (int) connecting.size();
}

int VTCPClient::VgetWaitingForConnectCount() const
{
    const juce::ScopedLock sl (clientLock);
    return waitingForConnect;
}

bool VTCPClient::VisAddressRefused (const juce::String& address, int port) const
{
    const juce::ScopedLock sl (clientLock);
    return refusedAddresses.count (VgetAddressKey (address, port)) != 0;
}
