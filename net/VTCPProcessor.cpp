/*
 * Serves accepted TCP connections, one thread each: run() loops over vreadMore, which waits for
 * bytes and appends them, and vcut, which decides what the front of the held bytes is. A whole
 * message goes through vhandleMessage to the server and its reply out through vwrite; vdropFront
 * then moves the leftover bytes to the front, where they are cut again before another read. The
 * cutting rules are plain functions behind VcutHeldBytes, picked by a kind number that each
 * subclass passes. Stop, busy and idle state sits under processorLock, writing and the
 * connection's end under writeLock; where both are held, writeLock is taken first.
 */
#include "net/VTCPProcessor.h"

#include "core/VLog.h"
#include "core/VThreadName.h"
#include "net/VNetworkTrace.h"
#include "net/VSocketUtil.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>

namespace
{
constexpr uint8_t tcpProcessorEscape = 0x1B;
constexpr uint8_t tcpProcessorCarriageReturn = 0x0D;
constexpr uint8_t tcpProcessorFrameStart = 0x04;
constexpr uint8_t tcpProcessorFrameEnd = 0x05;

/** Index of the first `value` at or after `from`, or -1. */
int tcpProcessorFind (const uint8_t* bytes, int count, int from, uint8_t value)
{
    // A search can start at the end of the bytes, as for a lone 0x1B (count 1, from 1). Past the
    // end, the subtraction below would wrap to a huge size_t.
    if (from >= count)
        return -1;
    const auto* found = static_cast<const uint8_t*> (std::memchr (bytes + from, value, (size_t) (count - from)));
    return found != nullptr ? (int) (found - bytes) : -1;
}
} // namespace

// The handle is read from the member after the move, which relies on `socket` being declared
// before `socketHandle`. The thread is not started here.
VTCPProcessor::VTCPProcessor (std::unique_ptr<juce::StreamingSocket> acceptedSocket, std::shared_ptr<VServerProcessListener> owner,
                              int recordedPort, const VTCPServerTimings& serverTimings, const char* name,
                              int resting, bool isFramed)
    : juce::Thread ("TCP Processor Thread")
    , timings (serverTimings)
    , socket (std::move (acceptedSocket))
    , socketHandle (socket != nullptr ? socket->getRawSocketHandle() : -1)
    , server (std::move (owner))
    , port (recordedPort)
    , className (name)
    , restingSize (resting)
    , framed (isFramed)
{
    if (socket != nullptr)
        peerAddress = socket->getHostName();
}

VTCPProcessor::~VTCPProcessor()
{
    stopThread (10000);
    // Does nothing more to a socket that run() already closed on its way out.
    vcloseConnection();
}

void VTCPProcessor::vlog (int level, const juce::String& text) const
{
    VUtility::VlogMessageString (level, juce::String (className) + text);
}

//==============================================================================
void VTCPProcessor::VstopProcessor()
{
    // The flag is set before the signal, so a thread woken by it finds the stop when it looks at
    // the flags.
    VUtility::VlogMessage (4, "VTCPProcessor->VstopProcessor: Stopping TCP Processor Thread.");
    {
        const juce::ScopedLock sl (processorLock);
        stopRequested = true;
    }
    wake.Vsignal();
}

bool VTCPProcessor::VcheckIdleTimeout (int limitMs)
{
    {
        const juce::ScopedLock sl (processorLock);
        if (stopRequested || loopEnded)
            return true;
        // While the handler runs no idle time is counted, so a slow handler does not get its
        // connection retired.
        if (busy)
            return false;
        // Counts calls, not measured time: with a limit of 5000 the fifth idle call reaches 5000
        // and passes, the sixth reaches 6000 and stops the processor.
        idleMs += 1000;
        if (idleMs <= limitMs)
            return false;
    }
    VstopProcessor();
    return true;
}

bool VTCPProcessor::VisStopped() const
{
    const juce::ScopedLock sl (processorLock);
    return stopRequested || loopEnded;
}

bool VTCPProcessor::VisBusy() const
{
    const juce::ScopedLock sl (processorLock);
    return busy;
}

int VTCPProcessor::VgetIdleMs() const
{
    const juce::ScopedLock sl (processorLock);
    return idleMs;
}

//==============================================================================
bool VTCPProcessor::VsendData (const void* data, int length)
{
    // Without a failure text a failed write is reported by the result alone, except that a partly
    // sent message is still logged by vwrite.
    return vwrite (data, length, nullptr);
}

bool VTCPProcessor::vwrite (const void* data, int length, const char* failureText)
{
    const auto* bytes = static_cast<const uint8_t*> (data);
    const int total = juce::jmax (0, length);

    // Held for the whole message, waits included, so chunks of two writers cannot interleave;
    // another writer or vcloseConnection waits until this one is through.
    const juce::ScopedLock sl (writeLock);
    if (connectionEnded || socketHandle < 0 || (total > 0 && bytes == nullptr))
    {
        if (failureText != nullptr)
            vlog (4, failureText);
        return false;
    }

    // Every chunk waits at most the writable wait and the send itself never blocks,
    // so a peer that stops reading holds the writer no longer than that.
    int sent = 0;
    while (sent < total)
    {
        const int ready = VSocketUtil::VwaitForSocket (socketHandle, false, timings.writeWaitMs);
        if (ready <= 0)
            break;
        const int result = VSocketUtil::VsendOnSocket (socketHandle, bytes + sent, total - sent);
        if (result < 0)
        {
            // The socket can refuse bytes although it was reported writable; that is no failure,
            // so the loop waits again.
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            break;
        }
        sent += result;
    }

    // A length of 0 or less also ends here as a success, with nothing sent, provided the
    // connection is still open.
    if (sent == total)
        return true;

    if (failureText != nullptr)
        vlog (4, failureText);

    // If nothing went out, the stream is still at a message boundary, so the connection stays
    // usable and only this write fails.
    if (sent > 0)
    {
        // The stream holds the start of a message now; anything written after it would
        // be read as its rest. The connection ends here instead.
        vlog (1, "->VsendData: Write stopped after " + juce::String (sent) + " of " + juce::String (total)
                     + " bytes. Closing the connection.");
        ::shutdown (socketHandle, SHUT_RDWR);
        // Later writers stop at the check on top of this function, and run() leaves its loop
        // before it handles messages still held.
        connectionEnded = true;
        {
            const juce::ScopedLock psl (processorLock);
            stopRequested = true;
        }
        wake.Vsignal();
    }
    return false;
}

void VTCPProcessor::vcloseConnection()
{
    // Waits for a write in progress, so the handle is not closed under it. With the flag set,
    // later writes fail before they touch a handle number the system may have given to something
    // else.
    const juce::ScopedLock sl (writeLock);
    connectionEnded = true;
    if (socket != nullptr && socket->isConnected())
        socket->close();
}

void VTCPProcessor::vtrace (int kind, const void* data, int length)
{
    if (VNetworkTrace::VisOn())
        VNetworkTrace::Vrecord (peerAddress, port, kind, data, length);
}

//==============================================================================
VTCPProcessor::ReadResult VTCPProcessor::vreadMore (int wanted)
{
    // Only a full buffer grows. With 2048 bytes held and a frame that needs 5002, doubling gives
    // 4096 and the larger 5002 is taken; with no size known, `wanted` is 0 and it doubles.
    if ((int) received.getSize() - held <= 0)
    {
        // Framed kinds grow a full buffer (doubling, or to the frame's size), up to the
        // largest message the timings allow.
        const int ceiling = timings.maximumMessageSize + 2;
        // The 2 extra bytes leave room for a second-line frame that declares exactly the maximum,
        // since such a frame is 2 bytes longer than its declared length.
        const int current = (int) received.getSize();
        if (! framed || current >= ceiling)
            return ReadResult::nothing;
        const auto grown = juce::jmin ((juce::int64) ceiling, juce::jmax ((juce::int64) current * 2, (juce::int64) wanted));
        // MemoryBlock keeps its content when it grows, so the held bytes survive.
        received.setSize ((size_t) grown, false);
    }

    // Sleeps until the peer sends or ends the stream, or a stop. A signal given before
    // the look at the flags below was for a flag seen there.
    wake.Vconsume();
    if (threadShouldExit() || VisStopped())
        return ReadResult::nothing;
    auto& clock = timings.VgetClock();
    // Without an event descriptor a stop is only a flag: it is looked at in steps.
    const auto deadline = wake.VgetHandle() >= 0 ? VNetworkClock::never
                                                 : clock.VgetMilliseconds() + juce::jmax (1, timings.stepMs);
    pollfd descriptors[] = { { socketHandle, POLLIN, 0 }, { wake.VgetHandle(), POLLIN, 0 } };
    const int ready = clock.VpollUntil (descriptors, 2, deadline);
    if (ready < 0 || (descriptors[0].revents & POLLNVAL) != 0)
        return ReadResult::closed;
    // Woken by the stop signal or the deadline, not the socket: run() goes round and looks at its
    // flags again. A hang-up or error goes on to recv, which still delivers bytes that arrived
    // before it.
    if ((descriptors[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
        return ReadResult::nothing;

    auto* target = static_cast<uint8_t*> (received.getData()) + held;
    // Does not block even if the readiness was false; that case ends as `nothing` below.
    const auto count = ::recv (socketHandle, target, received.getSize() - (size_t) held, MSG_DONTWAIT);
    if (count > 0)
    {
        held += (int) count;
        return ReadResult::bytes;
    }
    // Readable with nothing to read: the peer ended its side of the stream.
    if (count == 0)
        return ReadResult::closed;
    return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? ReadResult::nothing : ReadResult::closed;
}

void VTCPProcessor::run()
{
    VThreadName::VsetCurrent (getThreadName());
    if (socket == nullptr || socketHandle < 0)
    {
        vlog (1, "->run: Cannot Start TCP Server Thread. Socket is null");
        const juce::ScopedLock sl (processorLock);
        // No loop will run, so the processor must count as stopped here for its server to drop it.
        loopEnded = true;
        return;
    }

    vlog (4, "->run: Start TCP Server Thread");
    received.setSize ((size_t) restingSize, true);
    reply.setSize ((size_t) restingSize, true);
    held = 0;

    bool needBytes = true;
    int wanted = 0;
    while (! threadShouldExit() && ! VisStopped())
    {
        {
            // A reply that was cut short ends the connection while more messages may be held; they
            // must not reach the server.
            const juce::ScopedLock sl (writeLock);
            if (connectionEnded)
                break;
        }

        // needBytes is set when the held bytes hold no whole message yet. If frames of 302 and 50
        // bytes arrive in one read, the first cut leaves 50 held and needBytes false, so the
        // second is cut without a wait. Waiting there could last forever, as the peer may send
        // nothing until it has its answer.
        if (held == 0 || needBytes)
        {
            const auto result = vreadMore (wanted);
            if (result == ReadResult::closed)
                break;
            if (result == ReadResult::nothing)
            {
                // With a full buffer that may not grow, vreadMore returns at once without waiting,
                // and the loop would spin.
                if (framed && held >= timings.maximumMessageSize + 2)
                {
                    vlog (1, "->run: Receive buffer full without a whole message. Closing the connection.");
                    break;
                }
                continue;
            }
        }

        try
        {
            const auto cut = vcut (static_cast<const uint8_t*> (received.getData()), held);
            if (cut.kind == VTCPProcessor::Cut::needMore)
            {
                needBytes = true;
                // Lets vreadMore grow a full buffer straight to the frame's size instead of
                // doubling step by step.
                wanted = cut.wanted;
                continue;
            }
            if (cut.kind == VTCPProcessor::Cut::close)
            {
                vlog (1, "->run: " + cut.reason + " Closing the connection.");
                break;
            }

            // A discard may name more bytes than are held and is limited to them; a message is
            // removed by its frame length, not by the length handed to the server.
            const int removed = cut.kind == VTCPProcessor::Cut::discard ? juce::jmin (held, cut.drop) : cut.frameLength;
            if (cut.kind == VTCPProcessor::Cut::discard)
                vtrace (VNetworkTrace::kindIgnore, received.getData(), removed);
            else
                vhandleMessage (cut);

            // Runs after the message is traced and copied, because both read it from the front of
            // the buffer.
            vdropFront (removed);
            needBytes = held == 0;
            wanted = 0;
            if (cut.kind == VTCPProcessor::Cut::message && held > 0 && std::strcmp (className, "VTCPBorelineProcessor") == 0)
                vlog (4, "->run: Still has data in buffer size " + juce::String (held));
        }
        catch (...)
        {
            vlog (1, "->run: Exception in Message Processing");
            const juce::ScopedLock sl (processorLock);
            // An exception from the handler skips the place where busy is cleared, and a processor
            // left busy would never be retired as idle.
            busy = false;
        }
    }

    {
        const juce::ScopedLock sl (processorLock);
        // From here VisStopped() is true even if the peer closed and nobody asked for a stop.
        loopEnded = true;
    }
    vcloseConnection();
    vlog (4, "->run: Stopped TCP Server Thread");
}

bool VTCPProcessor::vhandleMessage (const Cut& cut)
{
    vtrace (VNetworkTrace::kindReceive, received.getData(), cut.frameLength);

    // The handler gets a copy of the whole frame, while handedLength may be shorter: a 302-byte
    // second-line frame is handed over with length 300.
    juce::MemoryBlock message (received.getData(), (size_t) cut.frameLength);
    const auto replySizeBefore = reply.getSize();
    const auto receivedSizeBefore = received.getSize();
    // Except for the control kind, which starts at 0, this is the reply block's size. A handler
    // without a reply must set it to 0, or the whole block is sent.
    int replyLength = vreplyLengthPreset ((int) reply.getSize());
    bool flag = false;
    {
        const juce::ScopedLock sl (processorLock);
        busy = true;
    }

    if (server != nullptr)
        server->VincomingTCPMessageHandler (connectionHandle.load(), message, cut.handedLength, reply, replyLength, flag);

    {
        const juce::ScopedLock sl (processorLock);
        busy = false;
        // Idle time starts again when the handler is done, not when the message arrived.
        idleMs = 0;
    }

    if (replyLength > 0)
        vwriteReply (replyLength);

    vrestBuffers (reply.getSize() > replySizeBefore || received.getSize() > receivedSizeBefore);
    return true;
}

void VTCPProcessor::vdropFront (int count)
{
    auto* bytes = static_cast<uint8_t*> (received.getData());
    if (count < held)
        std::memmove (bytes, bytes + count, (size_t) (held - count));
    // The scanned count is an offset from the old front, so it starts again at 0; kept, it could
    // skip an end byte among the moved bytes.
    held = juce::jmax (0, held - count);
    scannedCount = 0;
}

void VTCPProcessor::vwriteReply (int replyLength)
{
    // The handler sets length and block separately; a length beyond the block would read past its
    // end, so nothing is sent.
    if (replyLength > (int) reply.getSize())
    {
        vlog (4, "->run: No reply message generated!");
        return;
    }
    if (vwrite (reply.getData(), replyLength, "->run: Error writing response back! ignore"))
        vtrace (VNetworkTrace::kindSend, reply.getData(), replyLength);
}

// Gives back memory after large messages: once ten messages in a row pass without growth while a
// block is above its resting size, both return to it. Growth restarts the count, so a connection
// with steady large replies does not keep reallocating.
void VTCPProcessor::vrestBuffers (bool grew)
{
    // The control kind keeps its blocks as they are.
    if (! framed)
        return;
    if (grew)
    {
        messagesWithoutGrowth = 0;
        return;
    }
    if ((int) reply.getSize() <= restingSize && (int) received.getSize() <= restingSize)
        return;
    if (++messagesWithoutGrowth < 10)
        return;
    messagesWithoutGrowth = 0;
    reply.setSize ((size_t) restingSize, true);
    // Shrinking cuts off the tail, so it waits while more bytes are held. The message just handled
    // still counts as held here, since vdropFront runs later.
    if (held <= restingSize)
        received.setSize ((size_t) restingSize, false);
}

//==============================================================================
VTCPMarwenProcessor::VTCPMarwenProcessor (std::unique_ptr<juce::StreamingSocket> s, std::shared_ptr<VServerProcessListener> owner,
                                          int recordedPort, const VTCPServerTimings& t)
    : VTCPProcessor (std::move (s), std::move (owner), recordedPort, t, "VTCPMarwenProcessor", 1024, true)
{
}

// Cuts one step per call. For 00 00 1B 41 0D the first call discards 2 bytes, and the next finds
// 0x0D at index 2 and returns a message of 3.
static VTCPProcessor::Cut tcpCutFirstLine (const uint8_t* bytes, int count, int& scannedCount, int maximumMessageSize)
{
    VTCPProcessor::Cut cut;
    const int start = tcpProcessorFind (bytes, count, 0, tcpProcessorEscape);
    if (start != 0)
    {
        cut.kind = VTCPProcessor::Cut::discard;
        cut.drop = start < 0 ? count : start;
        return cut;
    }
    const int end = tcpProcessorFind (bytes, count, juce::jmax (1, scannedCount), tcpProcessorCarriageReturn);
    if (end > 0)
    {
        cut.kind = VTCPProcessor::Cut::message;
        cut.frameLength = cut.handedLength = end + 1;
        return cut;
    }
    // The next search starts here. If 500 bytes had no end and 200 more arrive, only the new 200
    // are searched, so a long message in small pieces is not scanned from its start each time.
    scannedCount = count;
    if (count > maximumMessageSize)
    {
        cut.kind = VTCPProcessor::Cut::close;
        cut.reason = "Message of more than " + juce::String (maximumMessageSize) + " bytes without its end.";
    }
    return cut;
}

// Not framed: the buffer stays at 1024 bytes, which is what bounds one message.
VTCPControllerProcessor::VTCPControllerProcessor (std::unique_ptr<juce::StreamingSocket> s,
                                                  std::shared_ptr<VServerProcessListener> owner, int recordedPort,
                                                  const VTCPServerTimings& t)
    : VTCPProcessor (std::move (s), std::move (owner), recordedPort, t, "VTCPControllerProcessor", 1024, false)
{
}

// Takes everything held, so nothing is left over and each message is exactly what one read
// brought.
static VTCPProcessor::Cut tcpCutControl (int count)
{
    VTCPProcessor::Cut cut;
    cut.kind = VTCPProcessor::Cut::message;
    cut.frameLength = cut.handedLength = count;
    return cut;
}

VTCPMarwen3rdPartyControlProcessor::VTCPMarwen3rdPartyControlProcessor (std::unique_ptr<juce::StreamingSocket> s,
                                                                        std::shared_ptr<VServerProcessListener> owner,
                                                                        int recordedPort, const VTCPServerTimings& t)
    : VTCPProcessor (std::move (s), std::move (owner), recordedPort, t, "VTCPMarwen3rdPartyControlProcessor", 1024, true)
{
}

// 0x0D bytes at the front are discarded in a step of their own, so an empty line never reaches the
// server: 0D 0D 41 0D gives a discard of 2, then a message of 2.
static VTCPProcessor::Cut tcpCutTextLine (const uint8_t* bytes, int count, int& scannedCount, int maximumMessageSize)
{
    VTCPProcessor::Cut cut;
    int skipped = 0;
    while (skipped < count && bytes[skipped] == tcpProcessorCarriageReturn)
        ++skipped;
    if (skipped > 0)
    {
        cut.kind = VTCPProcessor::Cut::discard;
        cut.drop = skipped;
        return cut;
    }
    const int end = tcpProcessorFind (bytes, count, scannedCount, tcpProcessorCarriageReturn);
    if (end >= 0)
    {
        cut.kind = VTCPProcessor::Cut::message;
        cut.frameLength = cut.handedLength = end + 1;
        return cut;
    }
    scannedCount = count;
    // Looked at only after the search failed, so a line whose end has arrived is accepted first.
    if (count > maximumMessageSize)
    {
        cut.kind = VTCPProcessor::Cut::close;
        cut.reason = "Line of more than " + juce::String (maximumMessageSize) + " bytes without its end.";
    }
    return cut;
}

VTCPBorelineProcessor::VTCPBorelineProcessor (std::unique_ptr<juce::StreamingSocket> s, std::shared_ptr<VServerProcessListener> owner,
                                              int recordedPort, const VTCPServerTimings& t)
    : VTCPProcessor (std::move (s), std::move (owner), recordedPort, t, "VTCPBorelineProcessor", 2048, true)
{
}

static VTCPProcessor::Cut tcpCutSecondLine (const uint8_t* bytes, int count, int maximumMessageSize)
{
    VTCPProcessor::Cut cut;
    // Reading the first byte relies on VcutHeldBytes having turned away an empty buffer.
    if (bytes[0] != tcpProcessorFrameStart)
    {
        // Not the start of a frame: drop up to the next possible start.
        const int next = tcpProcessorFind (bytes, count, 1, tcpProcessorFrameStart);
        cut.kind = VTCPProcessor::Cut::discard;
        cut.drop = next < 0 ? count : next;
        return cut;
    }

    constexpr int shortHeader = 3;
    constexpr int longHeader = 25;
    if (count < shortHeader)
    {
        cut.wanted = shortHeader;
        return cut;
    }

    // Big-endian: 01 2C declares 300, so the frame is 302 bytes, its 0x05 is at index 301 and the
    // server is given 300.
    juce::int64 declared = ((juce::int64) bytes[1] << 8) | bytes[2];
    int header = shortHeader;
    if (declared == 0xFFFF)
    {
        header = longHeader;
        if (count < longHeader)
        {
            cut.wanted = longHeader;
            return cut;
        }
        // Widened before the shift, so a first byte of 0x80 or more gives a large positive length
        // for the limit below, not a negative one.
        declared = ((juce::int64) bytes[21] << 24) | ((juce::int64) bytes[22] << 16) | ((juce::int64) bytes[23] << 8)
                   | (juce::int64) bytes[24];
    }

    // Comes before the cast to int and before `wanted` is set, so a declared length can neither
    // overflow nor make the buffer grow past the limit.
    if (declared > maximumMessageSize)
    {
        cut.kind = VTCPProcessor::Cut::close;
        cut.reason = "Frame declares " + juce::String (declared) + " bytes, more than "
                     + juce::String (maximumMessageSize) + ".";
        return cut;
    }

    const int frameSize = (int) declared + 2;
    // Happens for a short length of 0 (2 bytes against a header of 3) or an extended length below
    // 23 (22 gives 24 against 25).
    if (frameSize < header)
    {
        // Shorter than its own header: it cannot end where it says.
        cut.kind = VTCPProcessor::Cut::discard;
        cut.drop = count;
        return cut;
    }
    if (count < frameSize)
    {
        cut.wanted = frameSize;
        return cut;
    }
    if (bytes[frameSize - 1] != tcpProcessorFrameEnd)
    {
        // A frame that does not end where its length says goes with the rest of the buffer.
        cut.kind = VTCPProcessor::Cut::discard;
        cut.drop = count;
        return cut;
    }

    cut.kind = VTCPProcessor::Cut::message;
    cut.frameLength = frameSize;
    cut.handedLength = (int) declared;
    return cut;
}

//==============================================================================
VTCPProcessor::Cut VTCPProcessor::VcutHeldBytes (int kind, const uint8_t* held, int count, int& scannedCount,
                                                 int maximumMessageSize)
{
    // An empty result means `needMore`, and the cutters below can count on at least one byte.
    if (held == nullptr || count <= 0)
        return {};
    switch (kind)
    {
        case 1:  return tcpCutFirstLine (held, count, scannedCount, maximumMessageSize);
        case 4:  return tcpCutControl (count);
        case 5:  return tcpCutTextLine (held, count, scannedCount, maximumMessageSize);
        default: return tcpCutSecondLine (held, count, maximumMessageSize);
    }
}

VTCPProcessor::Cut VTCPMarwenProcessor::vcut (const uint8_t* held, int count)
{
    // Passes the member scannedCount by reference, so the search position lasts from one read to
    // the next until vdropFront resets it.
    return VcutHeldBytes (1, held, count, scannedCount, timings.maximumMessageSize);
}

VTCPProcessor::Cut VTCPControllerProcessor::vcut (const uint8_t* held, int count)
{
    return VcutHeldBytes (4, held, count, scannedCount, timings.maximumMessageSize);
}

VTCPProcessor::Cut VTCPMarwen3rdPartyControlProcessor::vcut (const uint8_t* held, int count)
{
    return VcutHeldBytes (5, held, count, scannedCount, timings.maximumMessageSize);
}

VTCPProcessor::Cut VTCPBorelineProcessor::vcut (const uint8_t* held, int count)
{
    // Any number other than 1, 4 or 5 selects the second-line rules, which leave scannedCount
    // alone because they go by declared lengths.
    return VcutHeldBytes (0, held, count, scannedCount, timings.maximumMessageSize);
}
