#include "net/VTCPMarwenClientConnection.h"

#include "core/VLog.h"
#include "core/VThreadName.h"
#include "net/VListenerCalls.h"
#include "net/VNetworkTrace.h"

#include <poll.h>

namespace
{
constexpr int restingBufferSize = VMarwenFrameReader::restingBytes;
/** The longest one readiness wait of a reply lasts on the system's clock. */
constexpr int idleWakeMs = 250;
} // namespace

VTCPMarwenClientConnection::VTCPMarwenClientConnection (juce::int64 id, const juce::String& address, int remotePort,
                                                        bool async, const uint8_t* periodic, int periodicBytes,
                                                        const VTCPMarwenTimings& timingsToUse,
                                                        std::shared_ptr<const VAbortSignal> abort,
                                                        VRepeatedLogLine* connectFailedLine)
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
        const auto line = "VTCPMarwenClientConnection->VTCPMarwenClientConnection: Cannot form connection to remore host "
                          + ipAddress + ":" + juce::String (port);
        // A client's connects fail for every device of a crowd that vanished: its line repeats.
        if (connectFailedLine != nullptr)
            connectFailedLine->Vlog (line);
        else
            VUtility::VlogMessageString (1, line);
        stream.Vclose();
    }
    active = stream.VisConnected();
    stopFlag = ! active.load();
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

int VTCPMarwenClientConnection::SocketSource::VreceiveInto (void* buffer, int maximum, int waitMs)
{
    return connection.stream.Vreceive (buffer, maximum, waitMs);
}

bool VTCPMarwenClientConnection::SocketSource::VshouldStop()
{
    return connection.vshouldEnd();
}

bool VTCPMarwenClientConnection::SocketSource::VisConnected()
{
    return connection.stream.VisConnected();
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
                                                     timings.connectTimeoutMs, writeAttempts };
    return stream.VwriteMessage (message, settings, *this);
}

void VTCPMarwenClientConnection::vstreamReplaced()
{
    reader.Vdrop();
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

        const int result = vreadNextStartStopFramingMessage (reply, replyLength, idleLimitMs, false,
                                                             timings.replyWholeLimitMs);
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
int VTCPMarwenClientConnection::VgetReceiveCapacity() const
{
    const juce::ScopedLock sl (connectionLock);
    return reader.VgetCapacity();
}

int VTCPMarwenClientConnection::vreadNextStartStopFramingMessage (juce::MemoryBlock& output, int& outputLength,
                                                                  int idleLimitMs, bool keepPartialFrame,
                                                                  int wholeLimitMs)
{
    const juce::ScopedLock sl (connectionLock);
    outputLength = 0;
    try
    {
        if (stopFlag.load())
        {
            reader.Vdrop();
            return -1;
        }

        VMarwenFrameReader::Settings settings;
        settings.maximumMessageSize = timings.maximumMessageSize;
        settings.idleLimitMs = idleLimitMs;
        settings.wholeLimitMs = wholeLimitMs;
        settings.stepWaitMs = vwaitStepMs();
        settings.keepPartialFrame = keepPartialFrame;
        const auto outcome = reader.Vread (source, timings.VgetClock(), settings, output, outputLength);
        if (outcome == VMarwenFrameReader::Outcome::message)
            return outputLength;
        if (outcome == VMarwenFrameReader::Outcome::oversized)
        {
            const juce::int64 limit = juce::jmax ((juce::int64) timings.maximumMessageSize, (juce::int64) output.getSize());
            VUtility::VlogMessageString (1, "VTCPMarwenClientConnection::vreadNextStartStopFramingMessage: No message end within "
                                                + juce::String (limit) + " bytes from " + vdescribe()
                                                + ". Dropping the connection.");
            VinactivateConnection();
        }
        return -1;
    }
    catch (...)
    {
        reader.Vdrop();
        outputLength = 0;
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
    // Signals given before this point were for flags the loop has looked at since,
    // except an ask out of turn that came after the pass took its flag (while the pass
    // waited for the last keep-alive's reply, say): its signal goes with the others, so
    // its flag is looked at here, or it would wait for the next keep-alive's turn.
    wake.Vconsume();
    if (periodicNow.load())
        return;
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
        const auto asksBefore = asksRequested.load();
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

            const bool askedNow = periodicNow.exchange (false);
            if ((askedNow || now > nextPeriodic) && periodicLength > 0)
            {
                nextPeriodic = now + timings.periodicIntervalMs;
                if (active.load())
                {
                    UseGuard use (*this);
                    int reply = -1;
                    {
                        const juce::ScopedLock sl (connectionLock);
                        const auto sizeBefore = block.getSize();
                        // Asked out of its turn, the message goes on the stream there is or
                        // not at all: the answer of a stream connected anew would say
                        // nothing of the one held.
                        const juce::ScopedValueSetter<int> attempts (writeAttempts, askedNow ? 1 : writeAttempts);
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
        asksDone = asksBefore;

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

void VTCPMarwenClientConnection::VsendPeriodicNow()
{
    // The flag before the count: an ask counted before a pass begins has its flag taken
    // by that pass at the latest.
    periodicNow = true;
    ++asksRequested;
    wake.Vsignal();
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
