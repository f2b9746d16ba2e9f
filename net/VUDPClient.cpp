/*
 * Sends datagrams through a map of cached connections, each found by a text key of its four
 * address parts. A send looks up or creates the connection and counts itself as a user under
 * clientLock, writes without that lock, then takes it again to uncount itself. The timer callback
 * and the stop loop both ask visIdleExpired which connections may go, and one with users is kept.
 * clientLock is taken before a connection's own locks, and that order must stay.
 */
#include "net/VUDPClient.h"

#include "core/VLog.h"
#include "net/VNetworkTimerManager.h"

VUDPClient::VUDPClient (int localPort)
    : defaultLocalPort (localPort)
{
}

VUDPClient::~VUDPClient()
{
    if (auto* timer = VNetworkTimerManager::VfindInstance())
        timer->VremoveTimerListener (this);
}

// The parts are joined in a fixed order, so an empty interface still leaves its place: "host", no
// interface, port 5000 and local port 0 give "host::5000:0".
juce::String VUDPClient::VgetConnectionKey (const juce::String& destination, const juce::String& interfaceAddress,
                                            int port, int localPort)
{
    return destination + ":" + interfaceAddress + ":" + juce::String (port) + ":" + juce::String (localPort);
}

void VUDPClient::VstartClient()
{
    if (auto* timer = VNetworkTimerManager::VgetInstance())
        timer->VaddTimerListener (this);
    const juce::ScopedLock sl (clientLock);
    running = true;
}

void VUDPClient::VstopClient()
{
    if (auto* timer = VNetworkTimerManager::VfindInstance())
        timer->VremoveTimerListener (this);
    {
        // Once this is cleared under the lock, vgetConnection hands out nothing more, so the
        // number of users can only fall while the loop below waits.
        const juce::ScopedLock sl (clientLock);
        running = false;
    }

    for (;;)
    {
        // With a timeout of 0 the first look at an unused connection adds 1000 ms of idle time,
        // closes its socket and reports it expired. Only a connection with a send in progress
        // keeps the loop going.
        bool inUse = false;
        {
            const juce::ScopedLock sl (clientLock);
            for (auto& entry : connections)
                if (! entry.second->visIdleExpired (0))
                    inUse = true;
        }
        if (! inUse)
            break;
        // Sleeps without clientLock, because a finishing send needs that lock in
        // vreleaseConnection; holding it here would make the wait endless.
        juce::Thread::sleep (1000);
    }

    const juce::ScopedLock sl (clientLock);
    connections.clear();
}

// Read only when a connection is created. The override is not part of the key, so connections
// already in the map keep their send address until they are removed.
void VUDPClient::VsetBroadcastOverride (const juce::String& address)
{
    const juce::ScopedLock sl (clientLock);
    broadcastOverride = address;
}

int VUDPClient::VgetConnectionCount() const
{
    const juce::ScopedLock sl (clientLock);
    return (int) connections.size();
}

VUDPClientConnection* VUDPClient::vgetConnection (const juce::String& destination, const juce::String& interfaceAddress,
                                                  int port, int localPort)
{
    const juce::ScopedLock sl (clientLock);
    if (! running)
    {
        VUtility::VlogMessage (2, "VUDPClient->vgetConnection: UDP client service NOT running or exiting!");
        return nullptr;
    }

    const auto key = VgetConnectionKey (destination, interfaceAddress, port, localPort);
    auto found = connections.find (key);
    if (found == connections.end())
        found = connections.emplace (key, std::make_unique<VUDPClientConnection> (destination, interfaceAddress, port,
                                                                                 localPort, broadcastOverride))
                    .first;

    auto* connection = found->second.get();
    // A failed connection stays in the map under its key, so sends to it are refused until the
    // timer callback erases it.
    if (! connection->VisActive())
        return nullptr;
    // Counted while clientLock is still held; otherwise the idle sweep could delete the connection
    // between the lookup and the send. Each non-null result needs one vreleaseConnection, after
    // which the pointer must not be used.
    connection->vaddUser();
    return connection;
}

void VUDPClient::vreleaseConnection (VUDPClientConnection* connection)
{
    const juce::ScopedLock sl (clientLock);
    connection->vreleaseUser();
}

bool VUDPClient::VsendMessage (const juce::String& destination, int port, int localPort, const void* data,
                               unsigned int size)
{
    auto* connection = vgetConnection (destination, {}, port, localPort);
    if (connection == nullptr)
    {
        VUtility::VlogMessage (1, "VUDPClient->VsendMessage: Failed to get connection! Aborted!");
        return false;
    }
    const bool ok = connection->VsendMessage (data, size);
    vreleaseConnection (connection);
    return ok;
}

bool VUDPClient::VsendMessage (const juce::String& destination, int port, const void* data, unsigned int size)
{
    return VsendMessage (destination, port, defaultLocalPort, data, size);
}

bool VUDPClient::VsendMessageToInterface (const juce::String& destination, const juce::String& interfaceAddress,
                                          int port, const void* data, unsigned int size)
{
    auto* connection = vgetConnection (destination, interfaceAddress, port, defaultLocalPort);
    if (connection == nullptr)
    {
        VUtility::VlogMessage (1, "VUDPClient->VsendMessageToInterface: Failed to get connection! Aborted!");
        return false;
    }
    const bool ok = connection->VsendMessage (data, size);
    vreleaseConnection (connection);
    return ok;
}

void VUDPClient::VnetworkTimerCallback()
{
    const juce::ScopedLock sl (clientLock);
    // Keys are collected first and erased afterwards, since erasing inside the loop would
    // invalidate the iterator it stands on.
    juce::StringArray expired;
    for (auto& entry : connections)
        if (entry.second->visIdleExpired (idleTimeout))
            expired.add (entry.first);
    for (auto& key : expired)
        connections.erase (key);
}
