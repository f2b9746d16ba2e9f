/*
 * Runs one client TCP stream: the constructor connects, a background thread cuts received bytes
 * into messages for the listeners, and callers write from their own threads. The exchange lock
 * keeps reads, writes and closing apart, while the active and stop flags are atomics that can be
 * looked at without it. The frame reader and the socket call back into this object for bytes, for
 * the question whether to give up, and when the stream changes or is lost. Clearing the active
 * flag alone only stops reading and writing; the stop flag ends the thread's loop.
 */
#include "net/VTCPFramedClientConnection.h"

#include "core/VLog.h"
#include "core/VThreadName.h"
#include "net/VListenerCalls.h"
#include "net/VNetworkTrace.h"

#include <cxxabi.h>
#include <poll.h>

// The thread is not started here: it reads through the pure virtual `vreadFramedMessage`, which
// can be called only once the derived part is built.
VTCPFramedClientConnection::VTCPFramedClientConnection (const char* name, const char* threadNamePrefix,
                                                        const juce::String& remoteAddress, int remotePort,
                                                        bool hasFraming, const VTCPFramedTimings& timingsToUse)
    : juce::Thread (juce::String (threadNamePrefix) + juce::String (remotePort))
    , className (name)
    , timings (timingsToUse)
    , reader (timingsToUse.readStepMs)
    , address (remoteAddress)
    , port (remotePort)
    , stream (remoteAddress, remotePort)
{
    const juce::ScopedLock sl (exchangeLock);
    if (! stream.Vconnect (timings.connectTimeoutMs))
    {
        VUtility::VlogMessageString (1, className + "->VTCPClientConnection: Cannot form connection to remore host "
                                            + address + ":" + juce::String (port));
        stream.Vclose();
    }
    else if (! hasFraming)
    {
        VUtility::VlogMessageString (1, className + "->VTCPClientConnection: Null framing type! Abort!");
        stream.Vclose();
    }
    // The failure branches have closed the stream, so one question settles every outcome. The
    // flags start as opposites but may part later: `VmarkInactive` clears `active` and leaves
    // `stopFlag` alone.
    active = stream.VisConnected();
    stopFlag = ! active.load();
}

VTCPFramedClientConnection::~VTCPFramedClientConnection()
{
    stopThread (timings.connectTimeoutMs + 1000);
    const juce::ScopedLock sl (exchangeLock);
    stream.Vclose();
}

//==============================================================================
void VTCPFramedClientConnection::run()
{
    VThreadName::VsetCurrent (getThreadName());
    {
        const juce::ScopedLock sl (exchangeLock);
        if (! stream.VhasSocket())
        {
            VUtility::VlogMessageString (1, className + "->run: Not able to run background processing Thread on TCP port "
                                                + juce::String (port));
            return;
        }
        // Cleared in the same lock hold as the socket check, so an inactivation cannot slip in
        // between and have its stop request wiped out.
        stopFlag = false;
    }

    uint8_t message[bufferSize];
    bool foundNone = false;
    while (! threadShouldExit() && ! stopFlag.load())
    {
        // After a read that found nothing the thread sleeps until the device sends;
        // after a message it reads again once its pause has passed.
        if (foundNone)
        {
            vwaitForBytes();
            if (threadShouldExit() || stopFlag.load())
                break;
        }
        // Stays -1 when the connection is inactive or the read throws, so the loop then goes to
        // sleep instead of spinning.
        int length = -1;
        try
        {
            if (active.load())
            {
                const UserGuard use (*this);
                {
                    // The lock covers the read alone, so senders on other threads can write while
                    // the listeners work through the message.
                    const juce::ScopedLock sl (exchangeLock);
                    length = vreadFramedMessage (message, timings.readStepMs);
                }
                if (length > 0)
                {
                    if (VNetworkTrace::VisOn())
                        VNetworkTrace::Vrecord (address, port, VNetworkTrace::kindReceive, message, length);
                    vcallListeners (message, length);
                }
            }
        }
        catch (const abi::__forced_unwind&)
        {
            throw;   // a thread stopped by force must unwind
        }
        catch (...)
        {
            VUtility::VlogMessageString (1, className + "->run: Exception detected! Skipping message...");
        }

        // A length of 25 or 0 pauses and reads again; only -1 leads to `vwaitForBytes` on the next
        // pass.
        foundNone = length < 0;
        if (! foundNone && ! stopFlag.load())
            wait (timings.threadPauseMs);
    }
}

void VTCPFramedClientConnection::vwaitForBytes()
{
    // Signals given before this point were for flags the loop looks at after the wait.
    wake.Vconsume();
    // `poll` skips a negative descriptor, so with -1 left here only the wake descriptor or the
    // deadline ends the sleep.
    int socketHandle = -1;
    if (active.load() && vreadsSocket())
    {
        // Only to look at the stream: a writer holding the lock keeps the thread asleep here.
        const juce::ScopedLock sl (exchangeLock);
        if (stream.VisConnected())
            socketHandle = stream.VgetHandle();
    }
    // A stop raised just before `Vconsume` has lost its signal; without this second look the
    // thread could sleep through it with no deadline.
    if (threadShouldExit() || stopFlag.load())
        return;

    // In the fallback a pause of 0 ms still gives a deadline 1 ms ahead, which keeps the loop from
    // running hot.
    auto& clock = timings.VgetClock();
    // Without an event descriptor a stop is only a flag: it is looked at after each pause.
    const auto deadline = wake.VgetHandle() >= 0 ? VNetworkClock::never
                                                 : clock.VgetMilliseconds() + juce::jmax (1, timings.threadPauseMs);
    pollfd descriptors[] = { { socketHandle, POLLIN, 0 }, { wake.VgetHandle(), POLLIN, 0 } };
    clock.VpollUntil (descriptors, 2, deadline);
}

// The bytes lie in the buffer of `run`, which the next read overwrites: a listener must copy what
// it wants to keep.
void VTCPFramedClientConnection::vcallListeners (const uint8_t* data, int length)
{
    VUtility::VcallListenersNewestFirst (listeners, [&] (VGenericProtocolListener& listener)
    {
        listener.VgenericMessageReceivedHandler (VGenericProtocolListener::transportTCP, address, port, data, length);
    });
}

//==============================================================================
bool VTCPFramedClientConnection::VsendMessage (const void* data, int length)
{
    const juce::ScopedLock sl (exchangeLock);
    if (! active.load())
    {
        VUtility::VlogMessageString (1, className + "->VsendMessage: Connective already inactive. Waiting for cleanup");
        return false;
    }

    // Only sending resets the idle time. Received messages do not, so a connection that merely
    // listens can still run out.
    idleTime = 0;
    const VTCPClientSocket::WriteSettings settings { className, address + ":" + juce::String (port), timings.writeWaitMs,
                                                     timings.connectTimeoutMs };
    return stream.VwriteMessage (data, length, settings, *this);
}

void VTCPFramedClientConnection::vstreamReplaced()
{
    // Bytes held from the old stream must not be joined to the new one: half a message left over
    // would corrupt the first message that follows.
    reader.VdropPending();
    // The thread may sleep on the old socket: it looks again.
    wake.Vsignal();
}

void VTCPFramedClientConnection::vgiveUpConnection()
{
    // Can run inside `VwriteMessage` with the exchange lock already held by this thread; taking it
    // again works because a JUCE `CriticalSection` is re-entrant.
    vinactivateConnection();
}

bool VTCPFramedClientConnection::visSocketConnected() const
{
    const juce::ScopedLock sl (exchangeLock);
    return stream.VisConnected();
}

//==============================================================================
int VTCPFramedClientConnection::VreceiveStep (uint8_t* buffer, int maximum)
{
    return stream.Vreceive (buffer, maximum, timings.readStepMs);
}

bool VTCPFramedClientConnection::VshouldGiveUp()
{
    return threadShouldExit() || stopFlag.load();
}

int VTCPFramedClientConnection::vreadNextIPFramingMessage (uint8_t* output, int waitLimitMs)
{
    try
    {
        return reader.VreadIPFramingMessage (*this, output, waitLimitMs);
    }
    catch (...)
    {
        // The failure may have struck in the middle of a message, so the partial bytes go and the
        // next read begins with new ones.
        reader.VdropPending();
        VUtility::VlogMessageString (1, className + "::vreadNextIPFramingMessage: Exception detected! Skipping message...");
        return -1;
    }
}

int VTCPFramedClientConnection::vreadNextStopFramingMessage (uint8_t* output, int waitLimitMs,
                                                             const juce::MemoryBlock& stop)
{
    try
    {
        return reader.VreadStopFramingMessage (*this, stop, output, waitLimitMs);
    }
    catch (...)
    {
        reader.VdropPending();
        VUtility::VlogMessageString (1, className + "::vreadNextStopFramingMessage: Exception detected! Skipping message...");
        return -1;
    }
}

int VTCPFramedClientConnection::vreadNextStartStopFramingMessage (uint8_t* output, int waitLimitMs,
                                                                  const juce::MemoryBlock& start,
                                                                  const juce::MemoryBlock& stop)
{
    try
    {
        return reader.VreadStartStopFramingMessage (*this, start, stop, output, waitLimitMs);
    }
    catch (...)
    {
        reader.VdropPending();
        VUtility::VlogMessageString (1, className + "::vreadNextStartStopFramingMessage: Exception detected! Skipping message...");
        return -1;
    }
}

//==============================================================================
bool VTCPFramedClientConnection::visIdleExpired (int idleTimeoutMs, bool& inactivateFirst)
{
    inactivateFirst = false;
    if (VgetUserCount() >= 1)
        return false;
    // Comes before the idle-close check, so -1 removes even a connection that forbids idle
    // closing.
    if (! active.load() || idleTimeoutMs == -1)
        return true;
    if (! idleCloseAllowed.load())
        return false;

    // Each call counts as 1000 ms, whatever time really passed. With a time-out of 2000 the calls
    // reach 1000, 2000 and 3000, and only the third removes the connection, since an equal value
    // still stays.
    idleTime += 1000;
    if (idleTimeoutMs >= idleTime.load())
        return false;
    inactivateFirst = true;
    return true;
}

void VTCPFramedClientConnection::vinactivateConnection()
{
    const juce::ScopedLock sl (exchangeLock);
    // The flags are set before the signals, so a woken thread finds them. `Vsignal` ends the sleep
    // in `vwaitForBytes`, `notify` the pause at the end of the loop.
    stopFlag = true;
    active = false;
    stream.Vclose();
    wake.Vsignal();
    notify();
}

// The client's look-up calls this under the client lock, which the tick also holds while it
// decides, so a connection cannot be removed between being found and being counted.
void VTCPFramedClientConnection::vaddUser()
{
    const juce::ScopedLock sl (userLock);
    ++userCount;
}

void VTCPFramedClientConnection::vreleaseUser()
{
    const juce::ScopedLock sl (userLock);
    --userCount;
}

// The count has its own lock so that the tick need not wait behind a read or write.
int VTCPFramedClientConnection::VgetUserCount() const
{
    const juce::ScopedLock sl (userLock);
    return userCount;
}

void VTCPFramedClientConnection::VaddListener (VGenericProtocolListener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void VTCPFramedClientConnection::VremoveListener (VGenericProtocolListener* listener, bool waitForCalls)
{
    // The direct removal does not wait, so a call already under way may still be running when this
    // returns.
    if (waitForCalls)
        VUtility::VremoveListener (listeners, listener);
    else
        listeners.removeAllInstancesOf (listener);
}
