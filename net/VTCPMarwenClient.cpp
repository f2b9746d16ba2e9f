/*
 * Keeps one connection per device, address and port, and lends it to callers for requests, plain
 * messages and start-up messages. vgetConnection adds a use and vreleaseConnection takes it back,
 * both under clientLock, which also guards the table, the refused addresses and the counters.
 * Connects run outside that lock, one caller per key, while others for the same key sleep until it
 * ends. The network tick takes out connections that are due for removal and counts refusals down.
 * Stopping has two steps: VrequestStop empties the table and signals, then VfinishStop waits and
 * deletes.
 */
#include "net/VTCPMarwenClient.h"

#include "core/VLog.h"
#include "net/VMarwenNumericMessage.h"
#include "net/VListenerCalls.h"
#include "net/VNetworkThreadCleanupManager.h"
#include "net/VNetworkTimerManager.h"
#include "net/VThreadStops.h"

#include <algorithm>
#include <cstring>

VTCPMarwenClient::VTCPMarwenClient (const VTCPMarwenTimings& timingsToUse)
    : timings (timingsToUse)
{
}

VTCPMarwenClient::Lines::Lines (const VRepeatedLogLine::Clock& clock)
    : cannotConnect (1, clock), noConnection (1, clock), noWriteConnection (1, clock), noStartupConnection (1, clock)
{
}

VTCPMarwenClient::~VTCPMarwenClient()
{
    // Off the timer first, so that later ticks do not reach a client that is going away.
    if (auto* timer = VNetworkTimerManager::VfindInstance())
        timer->VremoveTimerListener (this);
    // `VstopClient` normally emptied the table; whatever is left must not leak. Every
    // thread is asked to end first and all are waited for together.
    abortSignal->Vsignal();
    // A connection is in one of three places: in the table, in stopping after VrequestStop, or in
    // lingering when VfinishStop ran out of time. Each step moves it on and keeps no second entry,
    // so nothing is deleted twice here. No lock is taken: by now no other thread may be using the
    // client.
    std::vector<VTCPMarwenClientConnection*> left (lingering);
    left.insert (left.end(), stopping.begin(), stopping.end());
    for (auto& entry : connections)
        left.push_back (entry.second);
    const std::vector<juce::Thread*> threads (left.begin(), left.end());
    const auto running = VThreadStops::VstopAll (threads, stopWaitMs);
    for (auto* connection : left)
    {
        if (std::find (running.begin(), running.end(), connection) == running.end())
        {
            delete connection;
            continue;
        }
        // Never deleted under its running thread: it hears from this client no more
        // and is left to the process's end.
        connection->VremoveProtocolListener (this, false);
        VUtility::VlogMessageString (1, "VTCPMarwenClient->~VTCPMarwenClient: Connection thread to "
                                            + VgetConnectionKey (connection->VgetDeviceID(), connection->VgetIPAddress(),
                                                                 connection->VgetPort())
                                            + " did not end. Left running.");
    }
}

// Device 7 at address A and port 80 gives "7:A:80". The device is part of the key, so two devices
// behind the same address and port have a connection each.
juce::String VTCPMarwenClient::VgetConnectionKey (juce::int64 deviceID, const juce::String& ipAddress, int port)
{
    return juce::String (deviceID) + ":" + ipAddress + ":" + juce::String (port);
}

void VTCPMarwenClient::VstartClient (bool async, const uint8_t* periodic, int periodicBytes)
{
    if (auto* timer = VNetworkTimerManager::VgetInstance())
        timer->VaddTimerListener (this);
    const juce::ScopedLock sl (clientLock);
    // Only the pointer is kept, so the bytes must stay valid for as long as connections use them.
    // Connections take these values when they are made; a later start does not change those that
    // exist.
    periodicMessage = periodic;
    periodicLength = periodic != nullptr ? periodicBytes : 0;
    isAsync = async;
    running = true;
    // After a stop a new signal is made instead of clearing the old one: connects and threads of
    // the stopped run may still hold that one and must go on seeing it set.
    if (abortSignal->VisSignalled())
        abortSignal = std::make_shared<VAbortSignal>();
}

void VTCPMarwenClient::VsetCloseAfterUse()
{
    const juce::ScopedLock sl (clientLock);
    // Takes effect at the next tick, which passes the limit to each connection's removal check.
    idleLimit = -1;
}

void VTCPMarwenClient::VstopClient()
{
    VrequestStop();
    // The deadline is a time on the system clock, the one VfinishStop compares it with, and not on
    // the clock in the timings. As the halves are separate, several clients can be asked first and
    // then share one deadline.
    VfinishStop (VNetworkClock::VgetSystemClock().VgetMilliseconds() + stopWaitMs);
}

void VTCPMarwenClient::VrequestStop()
{
    if (auto* timer = VNetworkTimerManager::VfindInstance())
        timer->VremoveTimerListener (this);

    // The table is emptied under the lock and the threads are asked outside it: a
    // connection's thread may be in a listener that calls back into this client.
    std::vector<VTCPMarwenClientConnection*> asked;
    // A copy, because VstartClient may put a new signal in place once the lock is released; the
    // one to set is that of the connections taken out here.
    std::shared_ptr<VAbortSignal> abort;
    {
        const juce::ScopedLock sl (clientLock);
        // Cleared in the same hold of the lock as the table, so a connect that ends later sees it
        // and does not enter its connection into the emptied table.
        running = false;
        for (auto& entry : connections)
            asked.push_back (entry.second);
        connections.clear();
        stopping.insert (stopping.end(), asked.begin(), asked.end());
        abort = abortSignal;
        // No connect has ended here; the count changes so that sleeping waiters pass their check,
        // go round and find the client stopped.
        ++connectsEnded;
    }
    vwakeWaiters();

    // Every connect, wait and thread of these connections ends at once: none is
    // waited for one by one, and a device that never answers holds nobody up.
    abort->Vsignal();
    for (auto* connection : asked)
        VThreadStops::VaskToEnd (*connection);
}

void VTCPMarwenClient::VfinishStop (juce::int64 deadline)
{
    std::vector<VTCPMarwenClientConnection*> asked;
    {
        // The list is taken over whole, so a second call finds it empty and no connection is
        // handled by two calls.
        const juce::ScopedLock sl (clientLock);
        asked.swap (stopping);
    }

    auto hasEnded = [] (VTCPMarwenClientConnection* connection)
    {
        // Both parts are needed: the thread may have ended while a request on another thread still
        // uses the connection.
        return ! connection->isThreadRunning() && connection->VgetUseCount() == 0;
    };
    auto& clock = VNetworkClock::VgetSystemClock();
    for (;;)
    {
        // Callers that are connecting or waiting are counted too, as they will still take this
        // client's lock when they come back.
        bool ended = VgetConnectingCount() == 0 && VgetWaitingCount() == 0;
        for (auto* connection : asked)
            ended = ended && hasEnded (connection);
        // A deadline already past gives one check without a sleep.
        if (ended || clock.VgetMilliseconds() >= deadline)
            break;
        juce::Thread::sleep (2);
    }

    // Checked again, as the loop may have stopped at the deadline: of three connections with one
    // still running, two are deleted and one goes to lingering for the destructor. One that has
    // ended gets no new user, since it left the table in VrequestStop.
    std::vector<VTCPMarwenClientConnection*> ended;
    {
        const juce::ScopedLock sl (clientLock);
        for (auto* connection : asked)
        {
            if (hasEnded (connection))
                ended.push_back (connection);
            else
                lingering.push_back (connection);
        }
    }
    for (auto* connection : ended)
    {
        connection->VremoveProtocolListener (this);
        delete connection;
    }
}

VTCPMarwenClientConnection* VTCPMarwenClient::vgetConnection (juce::int64 deviceID, const juce::String& ipAddress,
                                                              int port, bool closeWhenIdle, bool create, bool& created)
{
    // The caller must give a non-null result back with vreleaseConnection. Null comes back when
    // the client is stopped, the address is refused, the connection in the table is inactive, the
    // connect fails, or there is none and create is false. An inactive connection is not replaced
    // here: it blocks its key until the tick takes it out.
    const auto key = VgetConnectionKey (deviceID, ipAddress, port);
    created = false;
    // Hands out a connection of the table (under the lock), or null.
    auto handOut = [&] (VTCPMarwenClientConnection* candidate) -> VTCPMarwenClientConnection*
    {
        if (candidate == nullptr || ! candidate->VisConnectionActive())
            return nullptr;
        // The use is added under clientLock, so the tick cannot judge the connection between the
        // lookup and this line. The idle flag of the latest caller wins. startThread does nothing
        // when the thread runs already.
        candidate->VacquireUse();
        candidate->VsetCloseWhenIdle (closeWhenIdle);
        candidate->startThread();
        return candidate;
    };

    std::shared_ptr<VAbortSignal> abort;
    bool async = false;
    const uint8_t* periodic = nullptr;
    int periodicBytes = 0;
    // Two callers for the same key: the first enters the key and leaves the loop to connect; the
    // second counts itself as waiting and sleeps. When the connect ends, the second goes round,
    // finds the connection in the table and gets it with created false.
    for (bool waited = false;; waited = true)
    {
        uint64_t seen = 0;
        {
            const juce::ScopedLock sl (clientLock);
            // Taken back before the checks that may return, so that VfinishStop does not wait for
            // a caller that has already left.
            if (waited)
                --waiting;
            if (! running)
            {
                VUtility::VlogMessage (2, "VTCPMarwenClient->vgetConnection: TCP client service NOT running or exiting!");
                return nullptr;
            }
            const auto found = connections.find (key);
            if (found != connections.end())
                return handOut (found->second);
            // A connect to the address that failed is the waiters' failure too.
            if (refusedAddresses.count (key) != 0 || ! create)
                return nullptr;
            // The insert succeeds for one caller only, and that one connects. What the connect
            // needs is copied here because the lock is released before it.
            if (connectingKeys.insert (key).second)
            {
                ++connecting;
                abort = abortSignal;
                async = isAsync;
                periodic = periodicMessage;
                periodicBytes = periodicLength;
                break;
            }
            // Another caller connects to the address: its connection will be this one's.
            ++waiting;
            // Read under clientLock, where the count is also raised. If it is 5 here and a connect
            // ends before the sleep begins, the check below sees 6 and does not sleep.
            seen = connectsEnded.load();
        }
        std::unique_lock<std::mutex> hold (connectEndLock);
        // A connect to any address changes the count, so a waiter may wake for another key's end;
        // it then goes round and waits again.
        connectEnd.wait (hold, [&] { return connectsEnded.load() != seen; });
    }

    // The connect may take the whole connect time-out: it runs without the lock, so
    // that requests to other devices, and the heartbeats asking whether a device has a
    // connection, never wait for a device that does not answer.
    auto* connection = new VTCPMarwenClientConnection (deviceID, ipAddress, port, async, periodic, periodicBytes,
                                                       timings, abort, &lines.cannotConnect);
    // Kept apart from keep: once in the table the connection stays there even if handOut finds it
    // inactive and gives null.
    VTCPMarwenClientConnection* result = nullptr;
    bool keep = false;
    {
        const juce::ScopedLock sl (clientLock);
        // The counters, the key and the outcome change in one hold of the lock. A waiter that sees
        // the new count also finds the result, and no other caller can start a second connect in
        // between.
        --connecting;
        connectingKeys.erase (key);
        ++connectsEnded;
        // A failure is noted only while the client runs: a connect cut off by a stop says nothing
        // about the address.
        if (running && ! connection->VisConnectionActive())
        {
            // Addresses announced by anyone: the list of refused ones has a bound too.
            if ((int) refusedAddresses.size() >= maximumRefusedAddresses)
                refusedAddresses.erase (refusedAddresses.begin());
            // Until the tick has counted this down, requests for the key get null at once instead
            // of waiting through another connect.
            refusedAddresses.emplace (key, timings.refusedTicks);
        }
        else if (running)
        {
            const auto found = connections.find (key);
            if (found != connections.end())
            {
                // Only one caller connects to an address at a time; kept for safety:
                // a connection already in the table is the one kept.
                result = handOut (found->second);
            }
            else
            {
                connections.emplace (key, connection);
                // The listener is added before handOut starts the thread, so that the first
                // message read already has a receiver.
                connection->VaddProtocolListener (this);
                keep = true;
                created = true;
                result = handOut (connection);
            }
        }
    }
    vwakeWaiters();
    // Reached after a failed connect, after a stop, or when the table already had a connection.
    // The cleanup manager takes the connection over, outside clientLock.
    if (! keep)
    {
        connection->VremoveProtocolListener (this);
        VNetworkThreadCleanupManager::VgetInstance()->VaddThread (connection);
    }
    return result;
}

void VTCPMarwenClient::vwakeWaiters()
{
    // Taken before the wake, so that no waiter is between its check and its sleep.
    {
        // Callers raise connectsEnded first and call this after releasing clientLock, which the
        // woken waiters need at once.
        const std::lock_guard<std::mutex> hold (connectEndLock);
    }
    connectEnd.notify_all();
}

void VTCPMarwenClient::vreleaseConnection (VTCPMarwenClientConnection* connection)
{
    // The caller must not touch the connection afterwards: without users it may be taken out by
    // the next tick.
    const juce::ScopedLock sl (clientLock);
    connection->VreleaseUse();
}

void VTCPMarwenClient::vremoveConnection (VTCPMarwenClientConnection* connection, bool inactivateFirst)
{
    // Expects a connection that is already out of the table, so that no request can pick it up
    // while it is handed over. From here on it belongs to the cleanup manager.
    if (inactivateFirst)
        connection->VinactivateConnection();
    connection->VremoveProtocolListener (this);
    VNetworkThreadCleanupManager::VgetInstance()->VaddThread (connection);
}

//==============================================================================
bool VTCPMarwenClient::VisBusyReply (const void* reply, int length)
{
    // A busy reply is an error message whose first segment has the error target as its path and
    // the two characters 10 as its value. The command is looked at first, so other replies are not
    // parsed.
    if (VMarwenMessage::VextractMessageCommand (reply, length) != VMarwenMessage::commandError)
        return false;

    VMarwenNumericMessage message;
    if (! message.VinterpretMessageBuffer (reply, length))
        return false;

    const uint8_t* path = nullptr;
    const uint8_t* value = nullptr;
    int pathLength = 0;
    int valueLength = 0;
    if (! message.VinterpretNextSegment (path, pathLength, value, valueLength) || value == nullptr)
        return false;

    static const juce::String errorTarget = VMarwenMessage::VgetTargetString (2);
    // The lengths are compared before the bytes, because path and value are given by pointer and
    // length. The values 1 and 100 both fail on the length, before the second character is read.
    return pathLength == (int) errorTarget.length()
           && std::memcmp (path, errorTarget.toRawUTF8(), (size_t) pathLength) == 0
           && valueLength == 2 && value[0] == '1' && value[1] == '0';
}

int VTCPMarwenClient::VsendMessageAndGetReply (juce::int64 deviceID, const juce::String& ipAddress, int port,
                                               const void* request, int requestLength, juce::MemoryBlock& reply,
                                               int& replyLength)
{
    // Wrapped as a source, so that both overloads share the busy handling below.
    VTCPClientSocket::BytesSource message (request, requestLength);
    return VsendMessageAndGetReply (deviceID, ipAddress, port, message, reply, replyLength);
}

int VTCPMarwenClient::VsendMessageAndGetReply (juce::int64 deviceID, const juce::String& ipAddress, int port,
                                               VTCPClientSocket::Source& request, juce::MemoryBlock& reply,
                                               int& replyLength)
{
    bool created = false;
    auto* connection = vgetConnection (deviceID, ipAddress, port, false, true, created);
    if (connection == nullptr)
    {
        lines.noConnection.Vlog ("VTCPMarwenClient->VsendMessageAndGetReply: Failed to get connection to IP :"
                                 + ipAddress + ":" + juce::String (port));
        replyLength = 0;
        return -1;
    }

    // The source must be able to give its message again, as a busy reply leads to a second send of
    // the same one.
    int result = connection->VsendMessageAndGetReply (request, reply, replyLength, timings.replyIdleLimitMs);
    if (result > 0 && VisBusyReply (reply.getData(), replyLength))
    {
        VUtility::VlogMessageString (1, "VTCPMarwenClient->VsendMessageAndGetReply: Detect device busy and temperory not accepting command. IP:"
                                            + ipAddress + ":" + juce::String (port));
        // The pause runs on the calling thread without clientLock, so other devices are not held
        // up, and the use is kept through it. There is one retry only: a second busy reply goes to
        // the caller as the result.
        timings.VgetClock().Vsleep (timings.busyRetryDelayMs);
        result = connection->VsendMessageAndGetReply (request, reply, replyLength, timings.replyIdleLimitMs);
    }

    vreleaseConnection (connection);
    return result;
}

bool VTCPMarwenClient::VsendMessage (juce::int64 deviceID, const juce::String& ipAddress, int port, bool closeWhenIdle,
                                     const void* message, int length)
{
    bool created = false;
    auto* connection = vgetConnection (deviceID, ipAddress, port, closeWhenIdle, true, created);
    if (connection == nullptr)
    {
        lines.noWriteConnection.Vlog ("VTCPMarwenClient->VsendMessage: Failed to get connection! Aborted!");
        return false;
    }
    const bool written = connection->VsendMessage (message, length);
    vreleaseConnection (connection);
    return written;
}

bool VTCPMarwenClient::VsendStartupMessage (juce::int64 deviceID, const juce::String& ipAddress, int port,
                                            const void* message, int length)
{
    bool created = false;
    auto* connection = vgetConnection (deviceID, ipAddress, port, false, true, created);
    bool ok = false;
    if (connection != nullptr)
    {
        // A connection that existed before counts as success and nothing is sent; only the call
        // that opened it sends the message.
        ok = ! created || connection->VsendMessage (message, length);
        vreleaseConnection (connection);
    }
    // One line for both failures: no connection, or a first message that could not be sent.
    if (! ok)
        lines.noStartupConnection.Vlog ("VTCPMarwenClient->VsendStartupMessage: Failed to get connection! Aborted!");
    return ok;
}

bool VTCPMarwenClient::VopenConnection (juce::int64 deviceID, const juce::String& ipAddress, int port)
{
    bool created = false;
    auto* connection = vgetConnection (deviceID, ipAddress, port, false, true, created);
    if (connection == nullptr)
        return false;
    // The use is given back at once; the connection stays in the table for later requests until a
    // tick finds it due for removal.
    vreleaseConnection (connection);
    return true;
}

bool VTCPMarwenClient::VhasConnection (juce::int64 deviceID, const juce::String& ipAddress, int port)
{
    const auto key = VgetConnectionKey (deviceID, ipAddress, port);
    const juce::ScopedLock sl (clientLock);
    // Says only that the table has an entry, which may be inactive and awaiting the tick;
    // VhasLiveConnection asks for an active one as well.
    return running && connections.count (key) != 0;
}

bool VTCPMarwenClient::VhasLiveConnection (juce::int64 deviceID, const juce::String& ipAddress, int port)
{
    const auto key = VgetConnectionKey (deviceID, ipAddress, port);
    const juce::ScopedLock sl (clientLock);
    const auto found = connections.find (key);
    return running && found != connections.end() && found->second->VisConnectionActive();
}

bool VTCPMarwenClient::VsendPeriodicNow (juce::int64 deviceID, const juce::String& ipAddress, int port)
{
    const auto key = VgetConnectionKey (deviceID, ipAddress, port);
    const juce::ScopedLock sl (clientLock);
    const auto found = connections.find (key);
    if (! running || found == connections.end() || ! found->second->VisConnectionActive())
        return false;
    // Only a flag and a wake: nothing waits here for the connection or the device.
    found->second->VsendPeriodicNow();
    return true;
}

bool VTCPMarwenClient::VhasAskPending()
{
    const juce::ScopedLock sl (clientLock);
    for (const auto& entry : connections)
        if (entry.second->VisAskPending())
            return true;
    return false;
}

void VTCPMarwenClient::VinactivateConnection (juce::int64 deviceID, const juce::String& ipAddress, int port)
{
    const auto key = VgetConnectionKey (deviceID, ipAddress, port);
    const juce::ScopedLock sl (clientLock);
    const auto found = connections.find (key);
    // Only the flag is cleared, which does not wait for the connection's own lock. The entry stays
    // in the table until the tick, and requests for its key get null meanwhile.
    if (found != connections.end())
        found->second->VclearActiveFlag();
}

void VTCPMarwenClient::VinactivateConnectionsOf (juce::int64 deviceID, const juce::String& ipAddress)
{
    // Walks the table instead of looking up a key, because the port is left open: connections to
    // all ports of this device and address are meant.
    const juce::ScopedLock sl (clientLock);
    for (auto& entry : connections)
        if (entry.second->VgetDeviceID() == deviceID && entry.second->VgetIPAddress() == ipAddress)
            entry.second->VclearActiveFlag();
}

void VTCPMarwenClient::VinactivateAllConnections()
{
    const juce::ScopedLock sl (clientLock);
    for (auto& entry : connections)
        entry.second->VclearActiveFlag();
}

int VTCPMarwenClient::VgetConnectingCount() const
{
    // VfinishStop polls this count and the waiting one, so they are taken under the lock that
    // guards their changes.
    const juce::ScopedLock sl (clientLock);
    return connecting;
}

int VTCPMarwenClient::VgetWaitingCount() const
{
    const juce::ScopedLock sl (clientLock);
    return waiting;
}

int VTCPMarwenClient::VgetConnectionCount() const
{
    const juce::ScopedLock sl (clientLock);
    return (int) connections.size();
}

bool VTCPMarwenClient::VisAddressRefused (juce::int64 deviceID, const juce::String& ipAddress, int port) const
{
    const juce::ScopedLock sl (clientLock);
    return refusedAddresses.count (VgetConnectionKey (deviceID, ipAddress, port)) != 0;
}

//==============================================================================
void VTCPMarwenClient::VaddListener (VMarwenProtocolListener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void VTCPMarwenClient::VremoveListener (VMarwenProtocolListener* listener)
{
    VUtility::VremoveListener (listeners, listener);
}

void VTCPMarwenClient::VmarwenMessageHandler (juce::int64 deviceID, const juce::String& ipAddress, int port,
                                              const juce::MemoryBlock& block, int length)
{
    // clientLock is not taken here, so a listener may call back into the client.
    VUtility::VcallListenersNewestFirst (listeners, [&] (VMarwenProtocolListener& listener)
                                         { listener.VmarwenMessageHandler (deviceID, ipAddress, port, block, length); });
}

void VTCPMarwenClient::VnetworkTimerCallback()
{
    // Decided and taken out of the table under the lock; inactivated (which waits for
    // the connection's lock) and handed over after it is released.
    std::vector<std::pair<VTCPMarwenClientConnection*, bool>> removed;
    {
        const juce::ScopedLock sl (clientLock);
        for (auto it = connections.begin(); it != connections.end();)
        {
            const auto verdict = it->second->VcheckForRemoval (idleLimit);
            if (verdict == VTCPMarwenClientConnection::Removal::keep)
            {
                ++it;
                continue;
            }
            // The verdict is stored with the connection, as the inactivation it may ask for
            // happens after the lock is released.
            removed.emplace_back (it->second, verdict == VTCPMarwenClientConnection::Removal::inactivateAndRemove);
            // erase gives the next entry, so the iterator is advanced by hand only for connections
            // that are kept.
            it = connections.erase (it);
        }

        for (auto it = refusedAddresses.begin(); it != refusedAddresses.end();)
        {
            // An address entered with 3 goes to 2, then 1, and is erased at the third tick; after
            // that the next request may connect again.
            if (--(it->second) <= 0)
                it = refusedAddresses.erase (it);
            else
                ++it;
        }
    }

    for (auto& entry : removed)
        vremoveConnection (entry.first, entry.second);
}
