#include "net/VTCPMarwenClientConnection.h"

#include "core/VLog.h"
#include "core/VThreadName.h"
#include "net/VListenerCalls.h"
#include "net/VNetworkTrace.h"

#include <cstring>
#include <poll.h>

namespace
{
constexpr uint8_t startByte = 0x1B;
constexpr uint8_t endByte = 0x0D;
constexpr int restingBufferSize = 1024;
/** The longest one readiness wait of a reply lasts on the system's clock. */
constexpr int idleWakeMs = 250;
} // namespace

VTCPMarwenClientConnection::VTCPMarwenClientConnection (juce::int64 id, const juce::String& address, int remotePort,
                                                        bool async, const uint8_t* periodic, int periodicBytes,
                                                        const VTCPMarwenTimings& timingsToUse,
                                                        std::shared_ptr<const VAbortSignal> abort)
    : juce::Thread ("TCP_Marwen_" + juce::String (remotePort))
    , deviceID (id)
    , ipAddress (address)
    , port (remotePort)
    , stream (address, remotePort)
    , isAsync (async)
    , periodicMessage (periodic)
    , periodicLength (periodic != nullptr ? juce::jmax (0, periodicBytes) : 0)
    , timings (timingsToUse)
    , abortSignal (std::move (abort))
{
    stream.VsetAbortSignal (abortSignal.get());
    const juce::ScopedLock sl (connectionLock);
    if (! stream.Vconnect (timings.connectTimeoutMs))
    {
        VUtility::VlogMessageString (1, "VTCPMarwenClientConnection->VTCPMarwenClientConnection: Cannot form connection to remore host "
                                            + ipAddress + ":" + juce::String (port));
        stream.Vclose();
    }
    active = stream.VisConnected();
    stopFlag = ! active.load();
    vsetReceiveCapacity (restingBufferSize);
    shrinkCountdown = -1;
}

VTCPMarwenClientConnection::VTCPMarwenClientConnection (WithoutSocket, bool async, const VTCPMarwenTimings& timingsToUse)
    : juce::Thread ("TCP_Marwen_0")
    , deviceID (0)
    , port (0)
    , stream ({}, 0)
    , isAsync (async)
    , periodicMessage (nullptr)
    , periodicLength (0)
    , timings (timingsToUse)
{
    active = true;
    stopFlag = false;
    vsetReceiveCapacity (restingBufferSize);
}

bool VTCPMarwenClientConnection::vonSystemClock() const noexcept
{
    return timings.clock == nullptr || timings.clock.get() == &VNetworkClock::VgetSystemClock();
}

int VTCPMarwenClientConnection::vwaitStepMs() const noexcept
{
    // A wait for a reply ends as soon as bytes come or the client stops; the step only
    // bounds how long a stop of the connection alone, or a clock of its own that
    // jumped, goes unnoticed. (The background read waits for its bytes before it
    // takes the lock, and reads them without a wait.)
    return vonSystemClock() ? juce::jmax (timings.stepMs, (int) idleWakeMs) : timings.stepMs;
}

int VTCPMarwenClientConnection::vreceive (void* buffer, int maximum, int waitMs)
{
    return stream.Vreceive (buffer, maximum, waitMs);
}

VTCPMarwenClientConnection::~VTCPMarwenClientConnection()
{
    stopThread (timings.connectTimeoutMs + 1000);
    const juce::ScopedLock sl (connectionLock);
    stream.Vclose();
}

juce::String VTCPMarwenClientConnection::vdescribe() const
{
    return juce::String (deviceID) + "@" + ipAddress + ":" + juce::String (port);
}

void VTCPMarwenClientConnection::vtrace (int kind, const void* data, int length)
{
    if (VNetworkTrace::VisOn())
        VNetworkTrace::Vrecord (ipAddress, port, kind, data, length);
}

//==============================================================================
bool VTCPMarwenClientConnection::VsendMessage (const void* data, int length)
{
    VTCPClientSocket::BytesSource message (data, length);
    return VsendMessage (message);
}

bool VTCPMarwenClientConnection::VsendMessage (VTCPClientSocket::Source& message)
{
    const juce::ScopedLock sl (connectionLock);
    if (! active.load())
    {
        VUtility::VlogMessage (1, "VTCPMarwenClientConnection->VsendMessage: Connective already inactive. Waiting for cleanup");
        return false;
    }

    idleCounter = 0;
    const VTCPClientSocket::WriteSettings settings { "VTCPMarwenClientConnection", vdescribe(), timings.writeWaitMs,
                                                     timings.connectTimeoutMs };
    return stream.VwriteMessage (message, settings, *this);
}

void VTCPMarwenClientConnection::vstreamReplaced()
{
    vdropHeldBytes();
    // The thread may sleep on the old socket: it looks again.
    wake.Vsignal();
}

void VTCPMarwenClientConnection::vgiveUpConnection()
{
    VinactivateConnection();
}

int VTCPMarwenClientConnection::VsendMessageAndGetReply (const void* request, int requestLength, juce::MemoryBlock& reply,
                                                         int& replyLength, int idleLimitMs)
{
    VTCPClientSocket::BytesSource message (request, requestLength);
    return VsendMessageAndGetReply (message, reply, replyLength, idleLimitMs);
}

int VTCPMarwenClientConnection::VsendMessageAndGetReply (VTCPClientSocket::Source& request, juce::MemoryBlock& reply,
                                                         int& replyLength, int idleLimitMs)
{
    replyLength = 0;
    if (isAsync)
    {
        VUtility::VlogMessage (1, "VTCPMarwenClientConnection->VsendMessageAndGetReply: Trying to send message and get reply on an async connection. This operation is NOT supported. Abort send!");
        return -1;
    }

    const juce::ScopedLock sl (connectionLock);
    if (! active.load())
    {
        VUtility::VlogMessage (1, "VTCPMarwenClientConnection->VsendMessageAndGetReply: Connection already inactive. Waiting for cleanup");
        return -1;
    }

    try
    {
        if (! VsendMessage (request))
        {
            VinactivateConnection();
            VUtility::VlogMessage (1, "VTCPMarwenClientConnection->VsendMessageAndGetReply: Send Failure: Abort Read!");
            return -1;
        }

        const int result = vreadNextStartStopFramingMessage (reply, replyLength, idleLimitMs);
        if (result > 0)
        {
            vtrace (VNetworkTrace::kindReceive, reply.getData(), result);
            return result;
        }

        replyLength = 0;
        VinactivateConnection();
        VUtility::VlogMessage (1, "VTCPMarwenClientConnection->VsendMessageAndGetReply: Timeout on Read. Abort Read!");
        return -1;
    }
    catch (...)
    {
        replyLength = 0;
        VinactivateConnection();
        VUtility::VlogMessage (1, "VTCPMarwenClientConnection->VsendMessageAndGetReply: Read Exception: Abort Read!");
        return -1;
    }
}

//==============================================================================
void VTCPMarwenClientConnection::vdropHeldBytes()
{
    receiveFill = 0;
    partialSearched = 0;
}

void VTCPMarwenClientConnection::vsetReceiveCapacity (int newCapacity)
{
    receiveBuffer.realloc ((size_t) newCapacity);
    receiveCapacity = newCapacity;
    receiveFill = juce::jmin (receiveFill, receiveCapacity);
}

int VTCPMarwenClientConnection::VgetReceiveCapacity() const
{
    const juce::ScopedLock sl (connectionLock);
    return receiveCapacity;
}

bool VTCPMarwenClientConnection::vreadStep (int waitMs)
{
    if (receiveFill >= receiveCapacity)
        return false;

    const int received = juce::jlimit (0, receiveCapacity - receiveFill,
                                       vreceive (receiveBuffer + receiveFill, receiveCapacity - receiveFill, waitMs));
    receiveFill += received;
    return received > 0;
}

int VTCPMarwenClientConnection::vreadNextStartStopFramingMessage (juce::MemoryBlock& output, int& outputLength,
                                                                  int idleLimitMs, bool keepPartialFrame)
{
    const juce::ScopedLock sl (connectionLock);
    outputLength = 0;
    try
    {
        if ((size_t) receiveCapacity < output.getSize())
        {
            vsetReceiveCapacity ((int) output.getSize());
            shrinkCountdown = 10;
        }

        if (stopFlag.load())
        {
            vdropHeldBytes();
            return -1;
        }

        // The largest message accepted: the caller's reply block may ask for more.
        const juce::int64 limit = juce::jmax ((juce::int64) timings.maximumMessageSize, (juce::int64) output.getSize());
        auto dropOversized = [&]()
        {
            VUtility::VlogMessageString (1, "VTCPMarwenClientConnection::vreadNextStartStopFramingMessage: No message end within "
                                                + juce::String (limit) + " bytes from " + vdescribe()
                                                + ". Dropping the connection.");
            vdropHeldBytes();
            vsetReceiveCapacity (restingBufferSize);
            shrinkCountdown = -1;
            VinactivateConnection();
            return -1;
        };

        auto shouldStop = [this]() { return threadShouldExit() || stopFlag.load() || stream.VisAborted(); };

        // The idle time is read on the timings' clock. The clock is read before each
        // readiness wait, so bytes that were on their way before the clock reached the
        // limit are still taken: an empty wait ends the read only when the limit had
        // passed before it began. An idle limit of 0 takes what has arrived and ends at
        // the first read without bytes, and a stream the peer ended ends it too.
        auto& clock = timings.VgetClock();
        juce::int64 lastProgress = clock.VgetMilliseconds();
        const int stepWaitMs = idleLimitMs > 0 ? vwaitStepMs() : 0;
        auto readOrIdleOut = [&]()
        {
            const auto before = clock.VgetMilliseconds();
            if (vreadStep (stepWaitMs))
            {
                lastProgress = clock.VgetMilliseconds();
                return false;
            }
            return before - lastProgress >= (juce::int64) idleLimitMs || ! stream.VisConnected();
        };

        // Start search. A frame kept from an earlier call starts the buffer, and the
        // bytes already searched for its end are not searched again.
        int start = -1;
        int scan = 0;
        const int alreadySearched = juce::jmin (partialSearched, receiveFill);
        partialSearched = 0;
        bool idledOut = false;
        juce::int64 discarded = 0;
        for (;;)
        {
            for (; scan < receiveFill; ++scan)
                if (receiveBuffer[scan] == startByte)
                    break;
            if (scan < receiveFill)
            {
                start = scan;
                break;
            }
            if (idledOut || shouldStop())
                break;

            // Nothing held can begin a message: let it go so the buffer never fills with junk.
            discarded += receiveFill;
            vdropHeldBytes();
            scan = 0;
            if (discarded > limit)
                return dropOversized();

            idledOut = readOrIdleOut();
        }

        // End search.
        int end = -1;
        if (start >= 0)
        {
            if (start == 0)
                scan = juce::jmax (scan, alreadySearched);
            idledOut = false;
            for (;;)
            {
                for (; scan < receiveFill; ++scan)
                    if (receiveBuffer[scan] == endByte)
                        break;
                if (scan < receiveFill)
                {
                    end = scan;
                    break;
                }
                if (idledOut || shouldStop())
                    break;

                if (receiveFill == receiveCapacity)
                {
                    if (start > 0)
                    {
                        std::memmove (receiveBuffer, receiveBuffer + start, (size_t) (receiveFill - start));
                        receiveFill -= start;
                        scan -= start;
                        start = 0;
                    }
                    if (receiveFill == receiveCapacity)
                    {
                        if (receiveCapacity >= limit)
                            return dropOversized();
                        vsetReceiveCapacity ((int) juce::jmin ((juce::int64) receiveCapacity * 2, limit));
                        shrinkCountdown = 10;
                    }
                }

                idledOut = readOrIdleOut();
            }
        }

        if (start < 0 || end < 0)
        {
            if (keepPartialFrame && start >= 0 && ! shouldStop())
            {
                // The frame's end may come with a later segment: keep it (from its start
                // byte on) for the next call. The size limit above still bounds it.
                if (start > 0)
                    std::memmove (receiveBuffer, receiveBuffer + start, (size_t) (receiveFill - start));
                receiveFill -= start;
                partialSearched = receiveFill;
            }
            else
            {
                vdropHeldBytes();
            }
            return -1;
        }

        const int length = end - start + 1;
        if (output.getSize() < (size_t) length)
            output.setSize ((size_t) length);
        output.copyFrom (receiveBuffer + start, 0, (size_t) length);
        outputLength = length;

        const int rest = receiveFill - end - 1;
        if (rest > 0)
            std::memmove (receiveBuffer, receiveBuffer + end + 1, (size_t) rest);
        receiveFill = rest;

        if (rest == 0 && shrinkCountdown >= 0)
        {
            --shrinkCountdown;
            if (shrinkCountdown == 0 && receiveCapacity > restingBufferSize)
            {
                vsetReceiveCapacity (restingBufferSize);
                shrinkCountdown = -1;
            }
        }
        return length;
    }
    catch (...)
    {
        vdropHeldBytes();
        VUtility::VlogMessage (1, "VTCPMarwenClientConnection::vreadNextStartStopFramingMessage: Exception detected! Skipping message...");
        return -1;
    }
}

//==============================================================================
void VTCPMarwenClientConnection::vcallListeners (const juce::MemoryBlock& block, int length)
{
    VUtility::VcallListenersNewestFirst (listeners, [&] (VMarwenProtocolListener& listener)
                                         { listener.VmarwenMessageHandler (deviceID, ipAddress, port, block, length); });
}

bool VTCPMarwenClientConnection::vshouldEnd() const
{
    return threadShouldExit() || stopFlag.load() || stream.VisAborted();
}

void VTCPMarwenClientConnection::vwaitForWork (juce::int64 deadline)
{
    // Signals given before this point were for flags the loop has looked at since.
    wake.Vconsume();
    int socketHandle = -1;
    if (isAsync && active.load())
    {
        // Only to look at the stream: a writer holding the lock for its write keeps
        // the thread asleep here, not waking.
        const juce::ScopedLock sl (connectionLock);
        if (stream.VisConnected())
            socketHandle = stream.VgetHandle();
    }
    if (vshouldEnd())
        return;

    auto& clock = timings.VgetClock();
    const int abortHandle = abortSignal != nullptr ? abortSignal->VgetHandle() : -1;
    // Without an event descriptor a stop is only a flag: it is looked at in steps.
    if (wake.VgetHandle() < 0 || (abortSignal != nullptr && abortHandle < 0))
        deadline = juce::jmin (deadline, clock.VgetMilliseconds() + juce::jmax (1, timings.stepMs));

    pollfd descriptors[] = { { socketHandle, POLLIN, 0 }, { wake.VgetHandle(), POLLIN, 0 }, { abortHandle, POLLIN, 0 } };
    clock.VpollUntil (descriptors, 3, deadline);
}

void VTCPMarwenClientConnection::run()
{
    VThreadName::VsetCurrent (systemThreadNamePrefix + juce::String (port));
    juce::MemoryBlock block (restingBufferSize);
    int length = 0;
    int16_t blockCountdown = -1;

    {
        const juce::ScopedLock sl (connectionLock);
        if (! stream.VhasSocket())
        {
            VUtility::VlogMessageString (1, "VTCPMarwenClientConnection->run: Not able to run background processing Thread on TCP port "
                                                + juce::String (port));
            return;
        }
    }

    stopFlag = false;
    juce::int64 nextPeriodic = 0;
    auto& clock = timings.VgetClock();

    while (! vshouldEnd())
    {
        bool handedOut = false;
        try
        {
            const auto now = clock.VgetMilliseconds();

            if (isAsync && active.load())
            {
                UseGuard use (*this);
                const auto sizeBefore = block.getSize();
                int result = -1;
                {
                    // What has arrived while the thread slept: taken without a wait, a
                    // frame whose end has not come kept for the next pass.
                    const juce::ScopedLock sl (connectionLock);
                    result = vreadNextStartStopFramingMessage (block, length, 0, true);
                }
                if (block.getSize() != sizeBefore)
                    blockCountdown = 10;
                if (result > 0)
                {
                    vtrace (VNetworkTrace::kindReceive, block.getData(), result);
                    vcallListeners (block, result);
                    handedOut = true;
                }
            }

            if (now > nextPeriodic && periodicLength > 0)
            {
                nextPeriodic = now + timings.periodicIntervalMs;
                if (active.load())
                {
                    UseGuard use (*this);
                    int reply = -1;
                    {
                        const juce::ScopedLock sl (connectionLock);
                        const auto sizeBefore = block.getSize();
                        if (isAsync)
                            VsendMessage (periodicMessage, periodicLength);
                        else
                            reply = VsendMessageAndGetReply (periodicMessage, periodicLength, block, length,
                                                             timings.periodicReplyIdleMs);
                        if (block.getSize() != sizeBefore)
                            blockCountdown = 10;
                    }
                    // The reply is the thread's own copy: listeners get it without the lock.
                    if (reply > 0)
                        vcallListeners (block, reply);
                }
            }

            if (blockCountdown >= 0)
            {
                --blockCountdown;
                if (blockCountdown == 0 && block.getSize() > (size_t) restingBufferSize)
                {
                    block.setSize (restingBufferSize);
                    blockCountdown = -1;
                }
            }
        }
        catch (...)
        {
            VUtility::VlogMessage (1, "VTCPMarwenClientConnection->run: Exception detected! Skipping message...");
        }

        // A message handed out may have more behind it: the next pass looks at once.
        // Otherwise the thread sleeps until the device sends, a stop, or the moment
        // after which the next periodic message is due.
        if (! handedOut && ! stopFlag.load())
            vwaitForWork (periodicLength > 0 ? nextPeriodic + 1 : VNetworkClock::never);
    }
}

//==============================================================================
VTCPMarwenClientConnection::Removal VTCPMarwenClientConnection::VcheckForRemoval (int idleLimitMs)
{
    if (VgetUseCount() >= 1)
        return Removal::keep;
    if (! active.load() || idleLimitMs == -1)
        return Removal::remove;
    if (! closeWhenIdle.load())
        return Removal::keep;

    idleCounter += 1000;
    return idleCounter.load() > idleLimitMs ? Removal::inactivateAndRemove : Removal::keep;
}

bool VTCPMarwenClientConnection::VisReadyForRemoval (int idleLimitMs)
{
    const auto verdict = VcheckForRemoval (idleLimitMs);
    if (verdict == Removal::inactivateAndRemove)
        VinactivateConnection();
    return verdict != Removal::keep;
}

void VTCPMarwenClientConnection::VinactivateConnection()
{
    const juce::ScopedLock sl (connectionLock);
    stopFlag = true;
    active = false;
    stream.Vclose();
    wake.Vsignal();
}

void VTCPMarwenClientConnection::VacquireUse()
{
    const juce::ScopedLock sl (useLock);
    ++useCount;
}

void VTCPMarwenClientConnection::VreleaseUse()
{
    const juce::ScopedLock sl (useLock);
    --useCount;
}

int VTCPMarwenClientConnection::VgetUseCount() const
{
    const juce::ScopedLock sl (useLock);
    return useCount;
}

void VTCPMarwenClientConnection::VaddProtocolListener (VMarwenProtocolListener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void VTCPMarwenClientConnection::VremoveProtocolListener (VMarwenProtocolListener* listener, bool waitForCalls)
{
    if (waitForCalls)
        VUtility::VremoveListener (listeners, listener);
    else
        listeners.removeAllInstancesOf (listener);
}
