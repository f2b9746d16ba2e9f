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
}

void VTCPClient::VsetIdleTimeout (int milliseconds)
{
    const juce::ScopedLock sl (clientLock);
    idleTimeout = milliseconds;
}

void VTCPClient::VstopClient()
{
    if (auto* timer = VNetworkTimerManager::VfindInstance())
        timer->VremoveTimerListener (this);
    {
        const juce::ScopedLock sl (clientLock);
        running = false;
    }

    for (;;)
    {
        bool inUse = false;
        {
            const juce::ScopedLock sl (clientLock);
            for (auto& entry : connections)
                inUse = inUse || entry.second->VgetUserCount() > 0;
        }
        if (! inUse)
            break;
        juce::Thread::sleep (timings.stopPollMs);
    }

    const juce::ScopedLock sl (clientLock);
    connections.clear();
}

VTCPClientConnection* VTCPClient::vgetConnection (const juce::String& address, int port, bool idleCloseAllowed)
{
    const auto key = VgetAddressKey (address, port);
    const juce::ScopedLock sl (clientLock);
    if (! running)
    {
        VUtility::VlogMessage (2, "VTCPClient->vgetConnection: TCP client service NOT running or exiting!");
        return nullptr;
    }

    VTCPClientConnection* connection = nullptr;
    const auto found = connections.find (key);
    if (found != connections.end())
    {
        connection = found->second.get();
    }
    else
    {
        if (refusedAddresses.count (key) != 0)
            return nullptr;
        auto created = std::make_unique<VTCPClientConnection> (address, port, timings);
        if (! created->VisActive())
        {
            refusedAddresses.emplace (key, timings.refusedTicks);
            return nullptr;
        }
        connection = created.get();
        connections.emplace (key, std::move (created));
    }

    if (! connection->VisActive())
        return nullptr;
    connection->vaddUser();
    connection->VsetIdleCloseAllowed (idleCloseAllowed);
    return connection;
}

void VTCPClient::vreleaseConnection (VTCPClientConnection* connection)
{
    const juce::ScopedLock sl (clientLock);
    connection->vreleaseUser();
}

void VTCPClient::vremoveConnection (VTCPClientConnection* connection)
{
    const juce::ScopedLock sl (clientLock);
    for (auto it = connections.begin(); it != connections.end(); ++it)
    {
        if (it->second.get() == connection)
        {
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

bool VTCPClient::VisAddressRefused (const juce::String& address, int port) const
{
    const juce::ScopedLock sl (clientLock);
    return refusedAddresses.count (VgetAddressKey (address, port)) != 0;
}
