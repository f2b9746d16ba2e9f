/*
 * Reads a bound UDP socket and has a pool of processor threads run the message handlers. A
 * dispatch offers its messages to the pooled processors, starts a new one when all refuse, and
 * uses the waiting queue once the pool is full; a processor that has finished a batch refills
 * itself from that queue. Pool, queue and overflow state share poolLock, which must not be held
 * while detaching a processor, because detaching waits for a delivery that may need the lock. A
 * derived run starts with vbeginRun, loops while vshouldRun holds and ends with vendRun.
 */
#include "net/VUDPServer.h"

#include "core/VLog.h"
#include "core/VThreadName.h"
#include "net/VListenerCalls.h"
#include "net/VNetworkThreadCleanupManager.h"
#include "net/VNetworkTimerManager.h"
#include "net/VNetworkTrace.h"
#include "net/VSocketUtil.h"

#include <cerrno>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
juce::String quoted (juce::int64 value)
{
    return "\"" + juce::String (value) + "\"";
}
} // namespace

VUDPServer::VUDPServer (int portToBind, bool& success)
    : juce::Thread ("UDP Server Thread :" + juce::String (portToBind))
    , port (portToBind)
{
    const juce::ScopedLock sl (poolLock);
    // The thread calls this listener when it is told to exit; the destructor removes it once the
    // thread has been stopped.
    addListener (&exitWake);
    socket = std::make_unique<juce::DatagramSocket> (false);
    const int handle = socket->getRawSocketHandle();
    // JUCE makes its datagram sockets reusable; a UDP server must not be: a second
    // one on a port in use would bind too and silently share the port's datagrams.
    const int reuse = 0;
    // Evaluated left to right, so the reuse option is cleared before the bind, when it takes
    // effect. Port 0 passes the range test and lets the system pick a free port.
    const bool bound = handle >= 0
                       && setsockopt (handle, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof (reuse)) == 0
                       && port >= 0 && port < 65536
                       && socket->bindToPort (port);
    if (bound)
    {
        success = true;
        return;
    }

    VUtility::VlogMessageString (1, "VUDPServer->VUDPServer: Cannot create datagram and bind to port "
                                        + juce::String (port) + ". Abort!");
    // A null socket marks the failed bind for the other methods: vbeginRun refuses to run, reads
    // return 0 and vwaitForDatagram returns -1.
    socket.reset();
    success = false;
}

VUDPServer::~VUDPServer()
{
    // The reading thread goes first, so that it dispatches nothing into a pool being taken apart;
    // the socket goes last, since a handler still running may send through it.
    stopThread (2000);
    removeListener (&exitWake);
    vreleasePool();
    socket.reset();
}

void VUDPServer::vwake()
{
    // A loop can sleep in two places: the wake handle ends a poll in vwaitForDatagram, notify ends
    // a pause between two passes.
    wake.Vwake();
    notify();
}

void VUDPServer::VstopServer()
{
    {
        const juce::ScopedLock sl (poolLock);
        if (socket == nullptr)
        {
            VUtility::VlogMessageString (1, "VUDPServer->VstopServer: No socket to stop on port " + juce::String (port));
            return;
        }
        // The socket stays open and bound, and vbeginRun clears this flag, so the thread can be
        // started again.
        stopped = true;
    }
    vwake();
    vreleasePool();
}

void VUDPServer::vreleasePool()
{
    juce::Array<VUDPProcessor*> released;
    {
        const juce::ScopedLock sl (poolLock);
        // Emptied in one step, so the destructor's call after VstopServer finds only processors
        // added since.
        released.swapWith (pool);
    }

    // Outside the pool lock: detaching waits for a delivery in progress, and that
    // delivery's handler may itself ask the pool something.
    auto* cleanup = VNetworkThreadCleanupManager::VgetInstance();
    for (auto* processor : released)
    {
        processor->VdetachServer();
        cleanup->VaddThread (processor);
    }
}

void VUDPServer::VaddServerListener (VServerListener* listener)
{
    if (listener != nullptr)
        serverListeners.addIfNotAlreadyThere (listener);
}

void VUDPServer::VremoveServerListener (VServerListener* listener)
{
    VUtility::VremoveListener (serverListeners, listener);
}

void VUDPServer::VaddMessageFilterListener (VMessageFilterListener* listener)
{
    if (listener != nullptr)
        filterListeners.addIfNotAlreadyThere (listener);
}

void VUDPServer::VremoveMessageFilterListener (VMessageFilterListener* listener)
{
    VUtility::VremoveListener (filterListeners, listener);
}

int VUDPServer::VgetBoundPort() const
{
    // Asks the socket rather than returning port, which stays 0 when the system was left to
    // choose.
    if (socket == nullptr)
        return 0;
    return socket->getBoundPort();
}

bool VUDPServer::venableBroadcast()
{
    const juce::ScopedLock sl (poolLock);
    // Without this option the system refuses a send to a broadcast address.
    const int on = 1;
    return socket != nullptr && socket->getRawSocketHandle() >= 0
           && setsockopt (socket->getRawSocketHandle(), SOL_SOCKET, SO_BROADCAST, &on, sizeof (on)) == 0;
}

int VUDPServer::vrequestReceiveBuffer (int bytes)
{
    const juce::ScopedLock sl (poolLock);
    if (socket == nullptr || socket->getRawSocketHandle() < 0)
        return 0;
    const int handle = socket->getRawSocketHandle();
    // The system may grant less than requested, so the size read back counts, not this call's
    // result. Linux caps the request and reports double: with a limit of 212992, asking for
    // 1048576 reads back as 425984.
    setsockopt (handle, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof (bytes));
    int granted = 0;
    socklen_t length = sizeof (granted);
    return getsockopt (handle, SOL_SOCKET, SO_RCVBUF, &granted, &length) == 0 ? granted : 0;
}

int VUDPServer::VgetProcessorCount() const
{
    const juce::ScopedLock sl (poolLock);
    return pool.size();
}

//==============================================================================
bool VUDPServer::VsendMessage (const juce::String& ipAddress, int remotePort, const void* data, unsigned int size)
{
    static const SendTexts texts { "VUDPServer->VsendMessage: Message size ",
                                   "VUDPServer->VsendMessage: Error writing UDP message to ",
                                   "VUDPServer->VsendMessage: Exception writing UDP message to ",
                                   "VUDPServer->VsendMessage: Error sending to UDP port ",
                                   "" };
    return vsendDatagram (ipAddress, remotePort, data, size, texts);
}

bool VUDPServer::vsendDatagram (const juce::String& ipAddress, int remotePort, const void* data, unsigned int size,
                                const SendTexts& texts)
{
    // Compared as unsigned, so a size beyond the int range is refused here and the casts to int
    // below cannot make it negative.
    if (size > (unsigned int) maximumDatagramSize)
    {
        VUtility::VlogMessageString (1, juce::String (texts.sizeText) + quoted (size) + " exceed system maximum of "
                                            + quoted (maximumDatagramSize));
        return false;
    }

    const auto destination = ipAddress + ":" + juce::String (remotePort);
    int lastResult = 0;
    bool ok = true;
    try
    {
        ok = VSocketUtil::VsendDatagram (socket.get(), ipAddress, remotePort, data, (int) size, 3000, lastResult);
    }
    catch (...)
    {
        VUtility::VlogMessageString (1, juce::String (texts.exceptionText) + destination + " : error="
                                            + juce::String (lastResult));
        VUtility::VlogMessageString (1, juce::String (texts.sendError) + destination + texts.sendErrorEnd);
        return false;
    }

    if (! ok)
    {
        VUtility::VlogMessageString (1, juce::String (texts.writeError) + destination + " : error="
                                            + juce::String (lastResult));
        VUtility::VlogMessageString (1, juce::String (texts.sendError) + destination + texts.sendErrorEnd);
        return false;
    }

    // Failed sends have returned by now, so the trace holds only datagrams that went out.
    if (VNetworkTrace::VisOn())
        VNetworkTrace::Vrecord (ipAddress, remotePort, VNetworkTrace::kindSend, data, (int) size);
    return true;
}

//==============================================================================
bool VUDPServer::vdispatchMessage (const void* data, int length, uint32_t sender)
{
    bool queued = false;
    {
        // Offering, the full-pool test and queuing happen under one hold of the lock. A processor
        // finishing meanwhile must wait for it in vrefillProcessor and then finds the message
        // queued; with a gap between the steps, it could go idle beside a waiting message.
        const juce::ScopedLock sl (poolLock);
        for (auto* processor : pool)
            if (processor->VprocessMessage (data, length, sender))
                return true;
        // With a limit of 4 and all processors busy, a pool of three gets a fourth processor,
        // while a pool of four queues the message.
        queued = pool.size() >= maximumProcessors;
        if (queued)
            vwaitForProcessor (data, length, sender);
    }
    if (queued)
    {
        // Done after the lock is released, so that writing the log holds up no dispatch or refill.
        // Dropped messages are older ones or not, but the dispatch still counts as done.
        vlogOverflow();
        return true;
    }

    auto processor = std::make_unique<VUDPProcessor> (this, &workSource);
    // Loaded before it joins the pool, so no other dispatch can claim it first and its thread
    // finds work at once.
    if (! processor->VprocessMessage (data, length, sender))
        return false;
    return vstartProcessor (std::move (processor));
}

bool VUDPServer::vdispatchBatch (VUDPMessageBatch& batch)
{
    // A pass that read no message wakes no processor.
    if (batch.VisEmpty())
        return true;
    bool queued = false;
    {
        const juce::ScopedLock sl (poolLock);
        // A refusal leaves the batch whole, so it can be offered to the next processor.
        for (auto* processor : pool)
            if (processor->VprocessBatch (batch))
                return true;
        queued = pool.size() >= maximumProcessors;
        if (queued)
        {
            // Queued singly, because each message has its own key and sender.
            for (int i = 0; i < batch.Vsize(); ++i)
                vwaitForProcessor (batch.VgetData (i), batch.VgetLength (i), batch.VgetSender (i));
            // The caller gets its batch back empty, just as when a processor takes it.
            batch.Vclear();
        }
    }
    if (queued)
    {
        vlogOverflow();
        return true;
    }

    auto processor = std::make_unique<VUDPProcessor> (this, &workSource);
    if (! processor->VprocessBatch (batch))
        return false;
    return vstartProcessor (std::move (processor));
}

void VUDPServer::vwaitForProcessor (const void* data, int length, uint32_t sender)
{
    // Runs with poolLock held by the dispatch, so a slow key function would stall every dispatch
    // and refill. Without a key function, each message gets key 0.
    const uint64_t key = messageKey ? messageKey (static_cast<const uint8_t*> (data), length) : 0;
    if (waiting.Vadd (data, length, key, sender) > 0 && ! overflowLogged)
    {
        // Only the first overflow of a burst notes the total for the log; later ones stay silent
        // until vrefillProcessor sees the queue empty.
        overflowLogged = true;
        overflowToLog = waiting.VgetDroppedCount();
    }
}

void VUDPServer::vlogOverflow()
{
    int64_t dropped = 0;
    {
        const juce::ScopedLock sl (poolLock);
        // Taking the count and leaving 0 in one step means that, of several threads arriving here,
        // one writes the line.
        std::swap (dropped, overflowToLog);
    }
    if (dropped > 0)
        VUtility::VlogMessageString (2, "VUDPServer->vdispatchMessage: Every processor busy and "
                                            + juce::String (waiting.VgetMaximumCount())
                                            + " messages waiting on port " + juce::String (port)
                                            + ": oldest dropped (" + juce::String (dropped) + " so far)");
}

bool VUDPServer::vrefillProcessor (VUDPProcessor& processor)
{
    // Lock order is poolLock, then the processor's own lock, as in the dispatches; taking them the
    // other way round could deadlock.
    const juce::ScopedLock sl (poolLock);
    return processor.vrefill ([this] (VUDPMessageBatch& batch)
    {
        const bool took = waiting.VtakeInto (batch, refillBatchSize) > 0;
        // The burst is over once the queue has drained: the next overflow is told again.
        if (waiting.VisEmpty())
            overflowLogged = false;
        // On false, vrefill makes the processor idle while poolLock still keeps dispatches out.
        return took;
    });
}

void VUDPServer::VsetMessageKey (MessageKey key)
{
    const juce::ScopedLock sl (poolLock);
    messageKey = std::move (key);
}

void VUDPServer::VsetPoolLimits (int processors, int waitingCount)
{
    const juce::ScopedLock sl (poolLock);
    // At least one: with 0, even an empty pool would count as full, and messages would queue with
    // no processor to take them. Lowering the limit ends no running processor; surplus ones leave
    // through the idle tick.
    maximumProcessors = juce::jmax (1, processors);
    waiting.VsetMaximumCount (waitingCount);
}

int VUDPServer::VgetMaximumProcessors() const
{
    const juce::ScopedLock sl (poolLock);
    return maximumProcessors;
}

int VUDPServer::VgetWaitingCount() const
{
    const juce::ScopedLock sl (poolLock);
    return waiting.Vsize();
}

int64_t VUDPServer::VgetDroppedCount() const
{
    const juce::ScopedLock sl (poolLock);
    return waiting.VgetDroppedCount();
}

bool VUDPServer::vstartProcessor (std::unique_ptr<VUDPProcessor> processor)
{
    // In the pool before its thread runs: whoever sees a message it delivered also
    // finds the processor that delivered it. It holds work, so no tick retires it.
    auto* started = processor.get();
    {
        const juce::ScopedLock sl (poolLock);
        pool.add (processor.release());
    }
    if (started->startThread())
        return true;

    {
        const juce::ScopedLock sl (poolLock);
        // Taken out before the delete, so that no dispatch meets a dangling pointer. The thread
        // never ran, so the clean-up manager is not needed; the messages it held are lost, which
        // false tells the caller.
        pool.removeFirstMatchingValue (started);
    }
    delete started;
    return false;
}

void VUDPServer::VincomingUDPMessageHandler (juce::MemoryBlock& message, int messageLength, uint8_t& result,
                                             uint32_t sender)
{
    // Runs on a processor's thread. Several processors may call at once, so listeners must cope
    // with parallel calls and with messages of different batches arriving out of order.
    VUtility::VcallListenersNewestFirst (serverListeners, [&] (VServerListener& listener)
                                         { listener.VudpMessageHandler (message, messageLength, result, sender); });
}

void VUDPServer::VincomingTCPMessageHandler (int, juce::MemoryBlock&, int, juce::MemoryBlock&, int&, bool&)
{
    VUtility::VlogMessage (1, "VUDPServer->VincomingTCPMessageHandler: Unexpected TCP message");
}

void VUDPServer::VnetworkTimerCallback()
{
    // Decided under the pool lock, detached after it: detaching waits for a delivery,
    // and a delivering processor takes the pool lock to refill.
    juce::Array<VUDPProcessor*> retired;
    {
        const juce::ScopedLock sl (poolLock);
        // Each call adds 1000 ms of idle time and more than 10000 retires, so an idle processor
        // goes on the eleventh tick. It refuses work from that moment, so no dispatch can load it
        // before it is removed.
        for (auto* processor : pool)
            if (processor->visIdleExpired())
                retired.add (processor);
    }
    for (auto* processor : retired)
        vremoveProcessor (processor);
}

void VUDPServer::vremoveProcessor (VUDPProcessor* processor)
{
    processor->VdetachServer();
    {
        const juce::ScopedLock sl (poolLock);
        // The pool holds plain pointers, so it drops this one before the clean-up manager takes
        // the thread over.
        pool.removeFirstMatchingValue (processor);
    }
    VNetworkThreadCleanupManager::VgetInstance()->VaddThread (processor);
}

//==============================================================================
bool VUDPServer::vbeginRun (const char* noSocketText, bool joinNetworkTick)
{
    if (socket == nullptr)
    {
        VUtility::VlogMessageString (1, juce::String (noSocketText) + juce::String (port));
        return false;
    }
    // Uses the bound port, so a server built with port 0 shows its real number. Five digits make
    // 14 characters, within the 15 Linux allows for a thread name.
    VThreadName::VsetCurrent ("UDP Srv :" + juce::String (VgetBoundPort()));
    stopped = false;
    if (! joinNetworkTick)
        return true;
    // The ticks drive the retirement of idle processors; a run that declines them here has to
    // arrange its own.
    if (auto* timer = VNetworkTimerManager::VgetInstance())
        timer->VaddTimerListener (this);
    return true;
}

void VUDPServer::vendRun()
{
    // Undoes the registration of vbeginRun, so a server whose run has ended gets no more ticks
    // from it.
    if (auto* timer = VNetworkTimerManager::VfindInstance())
        timer->VremoveTimerListener (this);
}

bool VUDPServer::vshouldRun() const
{
    return ! threadShouldExit() && ! stopped.load();
}

int VUDPServer::vwaitForDatagram (int timeoutMs)
{
    // Returns 1 when a read is worth trying, 0 on a timeout or a wake-up, and -1 on an error or
    // without a socket.
    if (socket == nullptr)
        return -1;
    const int handle = socket->getRawSocketHandle();
    // Nothing can interrupt this wait, so an endless one is cut into slices of 20 ms, between
    // which the caller can check its stop flags.
    if (wake.VgetHandle() < 0)
        return VSocketUtil::VwaitForSocket (handle, true, timeoutMs < 0 ? 20 : timeoutMs);
    pollfd handles[2] = { { handle, POLLIN, 0 }, { wake.VgetHandle(), POLLIN, 0 } };
    int result = 0;
    for (;;)
    {
        // A signal restarts the wait with the full timeout, so the total may exceed timeoutMs.
        result = ::poll (handles, 2, timeoutMs);
        if (result >= 0 || errno != EINTR)
            break;
    }
    if (result < 0)
        return -1;
    // Looked at before the socket, so a stop wins when both are ready; the datagram stays queued.
    if ((handles[1].revents & POLLIN) != 0)
    {
        // A stop: the caller looks at its flags. Drained, so that a loop that goes on
        // (a stop of the server alone, before a restart) waits again.
        wake.Vdrain();
        return 0;
    }
    const auto events = handles[0].revents;
    if ((events & (POLLERR | POLLNVAL)) != 0)
    {
        // Reading the pending error also clears it, so the next wait does not spin on it.
        VSocketUtil::VgetPendingError (handle);
        return -1;
    }
    // A hang-up counts as readable, leaving it to the read to find out what happened.
    return (events & (POLLIN | POLLHUP)) != 0 ? 1 : 0;
}

int VUDPServer::vreadDatagram (void* buffer, int maximum)
{
    Source ignored;
    return vreadDatagram (buffer, maximum, ignored);
}

int VUDPServer::vreadDatagram (void* buffer, int maximum, Source& source)
{
    // Cleared first, so that an empty or failed read does not leave the previous sender in place.
    source = {};
    if (socket == nullptr || maximum <= 0)
        return 0;
    // One non-blocking receive: the caller has waited already, and a busy site sends
    // hundreds of datagrams a second, so no further readiness check per datagram.
    for (;;)
    {
        sockaddr_in from {};
        socklen_t fromLength = sizeof (from);
        // A datagram longer than maximum is cut and its rest lost. A result of 0 can mean an empty
        // datagram as well as an empty queue.
        const auto received = ::recvfrom (socket->getRawSocketHandle(), buffer, (size_t) maximum, MSG_DONTWAIT,
                                          reinterpret_cast<sockaddr*> (&from), &fromLength);
        if (received >= 0)
        {
            if (from.sin_family == AF_INET)
                source = { ntohl (from.sin_addr.s_addr), (int) ntohs (from.sin_port) };
            return (int) received;
        }
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
}

int VUDPServer::vreadDatagrams (uint8_t* buffers, int slotSize, int count, int* lengths, uint32_t* senders)
{
    constexpr int maximumCount = 64;
    if (socket == nullptr || buffers == nullptr || lengths == nullptr || slotSize <= 0 || count <= 0)
        return 0;
    // The arrays below have 64 entries, so a request for 100 reads at most 64; such a short count
    // does not mean the queue is empty.
    count = juce::jmin (count, maximumCount);
    iovec parts[maximumCount];
    mmsghdr headers[maximumCount];
    sockaddr_in from[maximumCount];
    for (int i = 0; i < count; ++i)
    {
        // Slots are evenly spaced whatever the datagrams' lengths: with a slotSize of 2048, the
        // one at index 3 starts at byte 6144. The caller's buffer must hold count times slotSize
        // bytes.
        parts[i] = { buffers + (size_t) i * (size_t) slotSize, (size_t) slotSize };
        headers[i] = {};
        headers[i].msg_hdr.msg_iov = &parts[i];
        headers[i].msg_hdr.msg_iovlen = 1;
        if (senders != nullptr)
        {
            // Filled in only when senders are wanted; the loop after the read touches these
            // entries under the same test.
            from[i] = {};
            headers[i].msg_hdr.msg_name = &from[i];
            headers[i].msg_hdr.msg_namelen = sizeof (from[i]);
        }
    }
    for (;;)
    {
        // Takes what is queued, up to count, without waiting for the rest to arrive.
        const int received = ::recvmmsg (socket->getRawSocketHandle(), headers, (unsigned int) count, MSG_DONTWAIT, nullptr);
        if (received >= 0)
        {
            for (int i = 0; i < received; ++i)
            {
                // Capped at the slot size, so a caller going by this length cannot run into the
                // next slot.
                lengths[i] = (int) juce::jmin ((unsigned int) slotSize, headers[i].msg_len);
                // An address that is too short or not IPv4 is reported as 0, the batch's mark for
                // an unknown sender.
                if (senders != nullptr)
                    senders[i] = headers[i].msg_hdr.msg_namelen >= sizeof (sockaddr_in) && from[i].sin_family == AF_INET
                                     ? ntohl (from[i].sin_addr.s_addr)
                                     : 0;
            }
            return received;
        }
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
}

void VUDPServer::vtraceReceived (const char* address, const void* data, int length, int kind)
{
    // With tracing off, a message costs no more than this test.
    if (VNetworkTrace::VisOn())
        VNetworkTrace::Vrecord (address, port, kind, data, length);
}

bool VUDPServer::visFilteredOut (const uint8_t* frame, int length)
{
    bool drop = false;
    for (int i = filterListeners.size() - 1; i >= 0; --i)
    {
        // A fresh flag for each filter, so none can take back another's drop. One vote is enough,
        // yet the remaining filters still see the frame; without filters nothing is dropped.
        bool thisDrop = false;
        filterListeners.getUnchecked (i)->VfilterMessage (0, frame, length, thisDrop);
        drop = drop || thisDrop;
    }
    return drop;
}
