#include "net/VTCPFramedClient.h"

#include "core/VLog.h"
#include "net/VListenerCalls.h"
#include "net/VNetworkThreadCleanupManager.h"
#include "net/VNetworkTimerManager.h"
#include "net/VThreadStops.h"

#include <algorithm>
#include <vector>

VTCPFramedClient::VTCPFramedClient (const char* name, const VTCPFramedTimings& timingsToUse)
    : className (name)
    , timings (timingsToUse)
{
}

VTCPFramedClient::~VTCPFramedClient()
{
    if (auto* timer = VNetworkTimerManager::VfindInstance())
        timer->VremoveTimerListener (this);
    // `VstopClient` normally emptied the table; whatever is left must not leak. The
    // threads are asked to end together; one still running is never deleted under it.
    std::vector<VTCPFramedClientConnection*> left;
    for (auto& entry : connections)
        left.push_back (entry.second);
    connections.clear();
    const std::vector<juce::Thread*> threads (left.begin(), left.end());
    const auto running = VThreadStops::VstopAll (threads, timings.connectTimeoutMs + 1000);
    for (auto* connection : left)
    {
        if (std::find (running.begin(), running.end(), connection) != running.end())
        {
            vhandOver (connection);
            continue;
        }
        connection->VremoveListener (this);
        delete connection;
    }
}

juce::String VTCPFramedClient::VgetConnectionKey (const juce::String& address, int port)
{
    return address + ":" + juce::String (port);
}

void VTCPFramedClient::VstartClient()
{
    // Outside the client lock: a tick holds the timer's lock and then takes ours.
    if (auto* timer = VNetworkTimerManager::VgetInstance())
        timer->VaddTimerListener (this);
    const juce::ScopedLock sl (clientLock);
    running = true;
}

void VTCPFramedClient::VstopClient()
{
    if (auto* timer = VNetworkTimerManager::VfindInstance())
        timer->VremoveTimerListener (this);

    // The table is emptied under the lock and the threads are stopped outside it: a
    // connection's thread may be inside a listener that asks this client for a
    // connection, which is then refused at once instead of waiting for the lock.
    std::vector<VTCPFramedClientConnection*> stopping;
    {
        const juce::ScopedLock sl (clientLock);
        running = false;
        for (auto& entry : connections)
            stopping.push_back (entry.second);
        connections.clear();
    }

    // Every thread is asked to end first; then all are waited for together, under one
    // bound, so the stop lasts as long as the slowest thread, not the sum of them all.
    const std::vector<juce::Thread*> threads (stopping.begin(), stopping.end());
    for (auto* thread : VThreadStops::VstopAll (threads, timings.stopThreadWaitMs))
    {
        // Stuck (in a listener call): its raised user count must not hold the stop.
        // The clean-up manager deletes it once it has ended.
        auto* connection = static_cast<VTCPFramedClientConnection*> (thread);
        VUtility::VlogMessageString (1, className + "->VstopClient: Connection thread to "
                                            + VgetConnectionKey (connection->VgetAddress(), connection->VgetPort())
                                            + " did not end. Handing it to the clean-up.");
        vhandOver (connection);
        stopping.erase (std::remove (stopping.begin(), stopping.end(), connection), stopping.end());
    }

    // A caller still in an exchange holds its connection until the exchange ends.
    for (;;)
    {
        const bool inUse = std::any_of (stopping.begin(), stopping.end(),
                                        [] (VTCPFramedClientConnection* c) { return c->VgetUserCount() > 0; });
        if (! inUse)
            break;
        juce::Thread::sleep (timings.stopPassPauseMs);
    }

    for (auto* connection : stopping)
    {
        connection->VremoveListener (this);
        delete connection;
    }
}

void VTCPFramedClient::VcloseAllConnections()
{
    const juce::ScopedLock sl (clientLock);
    for (auto& entry : connections)
        entry.second->VmarkInactive();
}

void VTCPFramedClient::vsetIdleTimeout (int milliseconds)
{
    const juce::ScopedLock sl (clientLock);
    idleTimeout = milliseconds;
}

int VTCPFramedClient::VgetIdleTimeout() const
{
    const juce::ScopedLock sl (clientLock);
    return idleTimeout;
}

bool VTCPFramedClient::VisRunning() const
{
    const juce::ScopedLock sl (clientLock);
    return running;
}

int VTCPFramedClient::VgetConnectionCount() const
{
    const juce::ScopedLock sl (clientLock);
    return (int) connections.size();
}

bool VTCPFramedClient::VisAddressRefused (const juce::String& address, int port) const
{
    const juce::ScopedLock sl (clientLock);
    return refused.count (VgetConnectionKey (address, port)) != 0;
}

//==============================================================================
bool VTCPFramedClient::visUsableFor (VTCPFramedClientConnection&, const VGenericProtocolDescription*)
{
    return true;
}

VTCPFramedClientConnection* VTCPFramedClient::vgetFramedConnection (const juce::String& address, int port,
                                                                    const VGenericProtocolDescription* protocol,
                                                                    bool idleCloseAllowed, bool create, bool& created)
{
    const auto key = VgetConnectionKey (address, port);
    const juce::ScopedLock sl (clientLock);
    if (! running)
    {
        VUtility::VlogMessageString (2, className + "->vgetConnection: TCP client service NOT running or exiting!");
        return nullptr;
    }

    created = false;
    VTCPFramedClientConnection* connection = nullptr;
    const auto found = connections.find (key);
    if (found != connections.end())
    {
        connection = found->second;
        if (! visUsableFor (*connection, protocol))
            return nullptr;
    }
    else
    {
        if (refused.count (key) != 0 || ! create)
            return nullptr;

        connection = vcreateConnection (address, port, protocol);
        created = true;
        if (! connection->VisActive())
        {
            refused.emplace (key, timings.refusedTicks);
            VNetworkThreadCleanupManager::VgetInstance()->VaddThread (connection);
            return nullptr;
        }
        connections.emplace (key, connection);
        connection->VaddListener (this);
    }

    if (! connection->VisActive())
        return nullptr;

    connection->vaddUser();
    connection->VsetIdleCloseAllowed (idleCloseAllowed);
    connection->startThread();
    return connection;
}

void VTCPFramedClient::vreleaseConnection (VTCPFramedClientConnection* connection)
{
    if (connection == nullptr)
        return;
    const juce::ScopedLock sl (clientLock);
    connection->vreleaseUser();
}

void VTCPFramedClient::vhandOver (VTCPFramedClientConnection* connection)
{
    // A stuck connection is why it is handed over: its call is not waited for.
    connection->VremoveListener (this, false);
    // Its thread ends at its next check instead of reading on until the clean-up
    // manager reaches it.
    connection->signalThreadShouldExit();
    connection->notify();
    VNetworkThreadCleanupManager::VgetInstance()->VaddThread (connection);
}

void VTCPFramedClient::VnetworkTimerCallback()
{
    // Decided and taken out of the table under the lock; inactivated (which waits for
    // the connection's exchange lock) and handed over after it is released.
    std::vector<std::pair<VTCPFramedClientConnection*, bool>> removed;
    {
        const juce::ScopedLock sl (clientLock);
        for (auto it = connections.begin(); it != connections.end();)
        {
            bool inactivateFirst = false;
            if (it->second->visIdleExpired (idleTimeout, inactivateFirst))
            {
                removed.emplace_back (it->second, inactivateFirst);
                it = connections.erase (it);
            }
            else
            {
                ++it;
            }
        }

        for (auto it = refused.begin(); it != refused.end();)
        {
            if (it->second <= 1)
            {
                it = refused.erase (it);
            }
            else
            {
                --(it->second);
                ++it;
            }
        }
    }

    for (auto& entry : removed)
    {
        if (entry.second)
            entry.first->vinactivateConnection();
        vhandOver (entry.first);
    }
}

//==============================================================================
void VTCPFramedClient::vaddProtocolListener (VGenericProtocolListener* listener)
{
    if (listener != nullptr)
        protocolListeners.addIfNotAlreadyThere (listener);
}

void VTCPFramedClient::vremoveProtocolListener (VGenericProtocolListener* listener)
{
    VUtility::VremoveListener (protocolListeners, listener);
}

void VTCPFramedClient::vpassOnToProtocolListeners (int transport, const juce::String& address, int port,
                                                   const uint8_t* data, int length)
{
    VUtility::VcallListenersNewestFirst (protocolListeners, [&] (VGenericProtocolListener& listener)
                                         { listener.VgenericMessageReceivedHandler (transport, address, port, data, length); });
}
