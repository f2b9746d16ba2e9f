#include "net/VTCPMarwenRequestPoller.h"

#include "core/VLog.h"
#include "net/VNetworkTrace.h"
#include "net/VSocketUtil.h"
#include "net/VTCPMarwenClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <limits>

namespace
{
/** Bytes taken from a socket in one read. */
constexpr int readChunkBytes = 4096;
/** The reply block at rest, as the control connection's. */
constexpr int restingReplyBytes = 1024;
} // namespace

//==============================================================================
/** The bytes of the read at hand: taken once, with no wait and no stream behind them. */
class VTCPMarwenRequestPoller::ReplyReader::Chunk : public VMarwenFrameReader::Source
{
public:
    Chunk (const uint8_t* bytesToGive, int lengthToGive) : bytes (bytesToGive), left (std::max (0, lengthToGive)) {}

    int VreceiveInto (void* buffer, int maximum, int) override
    {
        const int n = std::min (left, maximum);
        if (n <= 0)
            return 0;
        std::memcpy (buffer, bytes, (size_t) n);
        bytes += n;
        left -= n;
        return n;
    }
    bool VshouldStop() override   { return false; }
    bool VisConnected() override  { return false; }

    int VgetLeft() const noexcept { return left; }

private:
    const uint8_t* bytes;
    int left;
};

VTCPMarwenRequestPoller::ReplyReader::ReplyReader (const VTCPMarwenTimings& timingsToUse, int maximum)
    : timings (timingsToUse)
    , reply ((size_t) restingReplyBytes)
    , maximumBytes (std::max (1, maximum))
{
}

VTCPMarwenRequestPoller::ReplyReader::~ReplyReader() = default;

VTCPMarwenRequestPoller::ReplyReader::Step VTCPMarwenRequestPoller::ReplyReader::Vtake (const uint8_t* bytes, int length)
{
    if (bytes != nullptr && length > 0)
    {
        received += length;
        if (received > maximumBytes)
            return Step::tooLong;
        held.append (bytes, (size_t) length);
    }

    // The framing's own limit lies beyond what the reader takes: it ends a long reply
    // itself, so that the exchange's log line names the device.
    VMarwenFrameReader::Settings settings;
    settings.maximumMessageSize = maximumBytes + readChunkBytes;
    settings.keepPartialFrame = true;
    // What the buffer has no room for now waits for the next call.
    Chunk chunk (static_cast<const uint8_t*> (held.getData()), (int) held.getSize());
    int taken = 0;
    const auto outcome = framing.Vread (chunk, timings.VgetClock(), settings, reply, taken);
    const auto used = held.getSize() - (size_t) chunk.VgetLeft();
    if (used == held.getSize())
        held.reset();
    else if (used > 0)
        held.removeSection (0, used);
    if (outcome != VMarwenFrameReader::Outcome::message || taken <= 0)
        return Step::waiting;
    const int result = taken;
    replyLength = result;
    if (! busySeen && VTCPMarwenClient::VisBusyReply (reply.getData(), result))
    {
        busySeen = true;
        return Step::busy;
    }
    return Step::reply;
}

//==============================================================================
struct VTCPMarwenRequestPoller::Exchange
{
    enum class Phase
    {
        connecting,
        writing,
        reading,
        busyPause,
        ended
    };

    Request request;
    VBackOff::Key key;
    Phase phase = Phase::connecting;
    int handle = -1;
    juce::int64 deadline = 0;   ///< the idle bound of the phase (or the end of the busy pause)
    /** The whole-life bound, from the write of the request (none before it, nor in the
        busy pause). */
    juce::int64 endsAt = std::numeric_limits<juce::int64>::max();
    int written = 0;
    juce::int64 received = 0;
    std::unique_ptr<ReplyReader> reader;
    int replyLength = 0;        ///< > 0 once the reply came (in `reader`)
    bool refused = false;       ///< the address refused the connect

    ~Exchange() { vclose(); }

    void vclose()
    {
        if (handle >= 0)
            ::close (handle);
        handle = -1;
    }

    juce::String vdescribe() const
    {
        return request.ipAddress + ":" + juce::String (request.port);
    }
};

//==============================================================================
VTCPMarwenRequestPoller::VTCPMarwenRequestPoller (Options optionsToUse)
    : juce::Thread (optionsToUse.threadName)
    , options ([&]
               {
                   auto o = optionsToUse;
                   o.maximumInFlight = std::max (1, o.maximumInFlight);
                   o.maximumWaiting = std::max (1, o.maximumWaiting);
                   o.maximumAddresses = std::max (o.maximumInFlight + o.maximumWaiting + 1, o.maximumAddresses);
                   o.maximumInFlightPerAddress = std::max (1, o.maximumInFlightPerAddress);
                   o.maximumInFlightPerSender = std::max (1, o.maximumInFlightPerSender);
                   o.replyIdleLimitMs = std::max (1, o.replyIdleLimitMs);
                   o.exchangeLimitMs = std::max (o.replyIdleLimitMs, o.exchangeLimitMs);
                   o.firstBackOffMs = std::max (0, o.firstBackOffMs);
                   o.longestBackOffMs = std::max (o.firstBackOffMs, o.longestBackOffMs);
                   o.maximumReplyBytes = std::max (restingReplyBytes, o.maximumReplyBytes);
                   return o;
               }())
{
    startThread();
}

VTCPMarwenRequestPoller::Lines::Lines (const VRepeatedLogLine::Clock& clock)
    : cannotConnect (1, clock), noConnection (1, clock), sendFailure (1, clock), timeout (1, clock), busy (1, clock),
      tooLong (1, clock)
{
}

VTCPMarwenRequestPoller::~VTCPMarwenRequestPoller()
{
    Vstop();
    waitForThreadToExit (-1);
}

VBackOff::Key VTCPMarwenRequestPoller::vkey (const juce::String& ipAddress, int port, uint64_t confirmedID)
{
    return { confirmedID, ipAddress, port };
}

VBackOff::Key VTCPMarwenRequestPoller::vkey (const Request& request)
{
    return vkey (request.ipAddress, request.port, request.confirmed ? (uint64_t) request.deviceID : 0);
}

bool VTCPMarwenRequestPoller::vonSystemClock() const noexcept
{
    return options.timings.clock == nullptr || options.timings.clock.get() == &VNetworkClock::VgetSystemClock();
}

juce::int64 VTCPMarwenRequestPoller::vnow() const
{
    return options.timings.VgetClock().VgetMilliseconds();
}

//==============================================================================
bool VTCPMarwenRequestPoller::vmayGive (const Records::Record& record)
{
    // A record something waits for or runs on stays.
    return ! record.extra.pending;
}

void VTCPMarwenRequestPoller::vchangeShare (const Request& request, int inFlightChange, int waitingChange)
{
    shares.Vchange (request.ipAddress, request.sender, inFlightChange, waitingChange);
}

bool VTCPMarwenRequestPoller::vhasRoom (const Request& request) const
{
    return inFlightCount < options.maximumInFlight
           && shares.VhasRoom (request.ipAddress, request.sender, options.maximumInFlightPerAddress,
                               options.maximumInFlightPerSender);
}

VTCPMarwenRequestPoller::Added VTCPMarwenRequestPoller::vcheck (const VBackOff::Key& key, const juce::String& ipAddress,
                                                                uint32_t sender, juce::int64 now, bool& isFresh,
                                                                VPlaceShares::Place& place) const
{
    const auto* found = records.Vfind (key);
    isFresh = found == nullptr || ! found->backOff.VhasFailed();
    place = {};
    if (stopped)
        return Added::stopped;
    if (found != nullptr && found->extra.pending)
        return Added::pending;
    if (found != nullptr && found->backOff.VholdsAt (now))
        return Added::backingOff;
    // Past the bound a key from outside waits for a record to fall due, unless its
    // sender holds less than the one holding the most.
    if (found == nullptr && ! records.VwouldAdmit (key, sender, now, vmayGive))
        return Added::backingOff;
    if ((int) (fresh.size() + retries.size()) < options.maximumWaiting)
        return Added::queued;

    // Full: a sender or an address holding nothing takes a crowded one's place, and a
    // request of an address never asked may take the place of the retry that came last.
    place = shares.VchooseDisplaced<Waiting> ({ &fresh, &retries }, isFresh ? 0 : 1, { 0, 1 }, ipAddress, sender,
                                              [] (const Waiting& w)
                                              { return VPlaceShares::Holder { &w.request.ipAddress, w.request.sender, w.order }; });
    return place.displaces ? Added::queued : Added::full;
}

VTCPMarwenRequestPoller::Added VTCPMarwenRequestPoller::VwouldTake (const juce::String& ipAddress, int port, uint32_t sender,
                                                                    uint64_t confirmedID) const
{
    const juce::ScopedLock sl (lock);
    bool isFresh = false;
    VPlaceShares::Place place;
    return vcheck (vkey (ipAddress, port, confirmedID), ipAddress, sender, vnow(), isFresh, place);
}

void VTCPMarwenRequestPoller::VresetBackOff (uint64_t deviceID, const juce::String& ipAddress)
{
    const juce::ScopedLock sl (lock);
    records.VresetDevice (deviceID, ipAddress);
}

bool VTCPMarwenRequestPoller::VwasRefused (const juce::String& ipAddress, int port, uint64_t confirmedID) const
{
    const juce::ScopedLock sl (lock);
    const auto* found = records.Vfind (vkey (ipAddress, port, confirmedID));
    return found != nullptr && found->extra.refused && ! found->extra.pending;
}

VTCPMarwenRequestPoller::Added VTCPMarwenRequestPoller::Vadd (Request request)
{
    Request displaced;
    bool hasDisplaced = false, startsNow = false;
    {
        const juce::ScopedLock sl (lock);
        const auto key = vkey (request);
        const auto now = vnow();
        bool isFresh = false;
        VPlaceShares::Place place;
        const auto verdict = vcheck (key, request.ipAddress, request.sender, now, isFresh, place);
        if (verdict != Added::queued)
            return verdict;
        if (place.displaces)
        {
            // It goes; its device asks again with a later announcement.
            auto& queue = place.queue == 0 ? fresh : retries;
            displaced = std::move (queue[place.index].request);
            queue.erase (queue.begin() + (std::ptrdiff_t) place.index);
            hasDisplaced = true;
            vchangeShare (displaced, 0, -1);
            if (auto* other = records.Vfind (vkey (displaced)))
                other->extra.pending = false;
        }
        auto* record = records.Vadmit (key, request.sender, now, vmayGive);
        if (record == nullptr)
            return Added::backingOff;   // not reached: the check above admits it
        record->extra.pending = true;
        // The thread is woken only for a request it can start: one that waits for its
        // share wakes nothing (a finish looks at the waiting requests anyway).
        startsNow = vhasRoom (request);
        vchangeShare (request, 0, 1);
        if (request.first)
            fresh.push_front ({ std::move (request), nextOrder++ });
        else
            (isFresh ? fresh : retries).push_back ({ std::move (request), nextOrder++ });
    }
    if (hasDisplaced && displaced.dropped)
    {
        try
        {
            displaced.dropped();
        }
        catch (...)
        {
            VUtility::VlogMessage (1, "VTCPMarwenRequestPoller::Vadd: A displaced request's handler failed");
        }
    }
    if (startsNow)
        wake.Vwake();
    return Added::queued;
}

void VTCPMarwenRequestPoller::Vstop()
{
    std::deque<Waiting> forgotten, forgottenRetries;
    {
        const juce::ScopedLock sl (lock);
        stopped = true;
        forgotten.swap (fresh);
        forgottenRetries.swap (retries);
        shares.VforgetWaiting();
    }
    stopSignal.Vsignal();
    signalThreadShouldExit();
    // What the forgotten requests hold goes here, without the lock.
}

bool VTCPMarwenRequestPoller::Vjoin (int timeoutMs)
{
    return waitForThreadToExit (timeoutMs);
}

VTCPMarwenRequestPoller::Counts VTCPMarwenRequestPoller::VgetCounts() const
{
    Counts counts;
    {
        const juce::ScopedLock sl (lock);
        counts.inFlight = inFlightCount;
        counts.waiting = (int) (fresh.size() + retries.size());
        counts.connecting = connectingCount;
        counts.asked = asked;
        counts.addresses = records.VgetCount();
    }
    counts.threads = isThreadRunning() ? 1 : 0;
    return counts;
}

VTCPMarwenRequestPoller::Counts VTCPMarwenRequestPoller::VgetCountsOf (const juce::String& ipAddress) const
{
    Counts counts;
    const juce::ScopedLock sl (lock);
    const auto share = shares.VgetShare (ipAddress);
    counts.inFlight = share.inFlight;
    counts.waiting = share.waiting;
    return counts;
}

int VTCPMarwenRequestPoller::VgetAskedCount (const juce::String& ipAddress, int port) const
{
    const juce::ScopedLock sl (lock);
    int asked = 0;
    records.VforEach ([&] (const VBackOff::Key& key, const Records::Record& record)
                      { asked += key.address == ipAddress && key.port == port ? record.extra.asked : 0; });
    return asked;
}

//==============================================================================
// The poller's thread

bool VTCPMarwenRequestPoller::vstartWaiting (std::vector<std::unique_ptr<Exchange>>& inFlight)
{
    std::vector<std::unique_ptr<Exchange>> started;
    // The start of the bounds is read before the exchanges are counted as connecting:
    // whoever sees the count and then moves the clock moves it past that start.
    const auto now = vnow();
    {
        const juce::ScopedLock sl (lock);
        // In order, new addresses first, each waiting request whose address and sender
        // have room (one passed over finds none later in the pass either).
        for (auto* queue : { &fresh, &retries })
            for (size_t i = 0; i < queue->size() && inFlightCount < options.maximumInFlight && ! stopped;)
            {
                if (! vhasRoom ((*queue)[i].request))
                {
                    ++i;
                    continue;
                }
                auto exchange = std::make_unique<Exchange>();
                exchange->request = std::move ((*queue)[i].request);
                queue->erase (queue->begin() + (std::ptrdiff_t) i);
                vchangeShare (exchange->request, 1, -1);
                exchange->key = vkey (exchange->request);
                if (auto* record = records.Vfind (exchange->key))
                    ++record->extra.asked;
                ++asked;
                ++inFlightCount;
                ++connectingCount;
                started.push_back (std::move (exchange));
            }
    }

    for (auto& exchange : started)
    {
        // The connect and the write within the idle bound; the bounds of the reply
        // start with the write.
        exchange->deadline = now + options.replyIdleLimitMs;
        exchange->reader = std::make_unique<ReplyReader> (options.timings, options.maximumReplyBytes);

        in_addr address {};
        const auto& ip = exchange->request.ipAddress;
        const int port = exchange->request.port;
        // A number only: a name would wait for the resolver on this thread.
        if (port > 0 && port <= 65535 && ::inet_aton (ip.toRawUTF8(), &address) != 0)
            exchange->handle = ::socket (AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (exchange->handle >= 0)
        {
            const int on = 1;
            ::setsockopt (exchange->handle, IPPROTO_TCP, TCP_NODELAY, &on, sizeof (on));
            sockaddr_in target {};
            target.sin_family = AF_INET;
            target.sin_port = htons ((uint16_t) port);
            target.sin_addr = address;
            const int result = ::connect (exchange->handle, reinterpret_cast<const sockaddr*> (&target), sizeof (target));
            if (result != 0 && errno != EINPROGRESS && errno != EINTR)
            {
                exchange->refused = errno == ECONNREFUSED;
                exchange->vclose();
            }
        }
        if (exchange->handle < 0)
        {
            vlogNoConnection (*exchange);
            exchange->phase = Exchange::Phase::ended;
        }
        inFlight.push_back (std::move (exchange));
    }
    return ! started.empty();
}

void VTCPMarwenRequestPoller::vstep (Exchange& exchange, short events, juce::int64 now)
{
    using Phase = Exchange::Phase;
    auto fail = [&] (VRepeatedLogLine& kind, const juce::String& line)
    {
        kind.Vlog (line);
        exchange.phase = Phase::ended;
        exchange.replyLength = 0;
    };

    if (exchange.phase == Phase::connecting)
    {
        if (events == 0)
            return;
        const int error = VSocketUtil::VgetPendingError (exchange.handle);
        if (error != 0 || (events & (POLLERR | POLLHUP)) != 0)
        {
            exchange.refused = error == ECONNREFUSED;
            vlogNoConnection (exchange);
            exchange.phase = Phase::ended;
            exchange.replyLength = 0;
            return;
        }
        exchange.phase = Phase::writing;
        exchange.written = 0;
    }

    if (exchange.phase == Phase::writing)
    {
        const auto* bytes = static_cast<const uint8_t*> (exchange.request.message.getData());
        const int length = (int) exchange.request.message.getSize();
        while (exchange.written < length)
        {
            const int sent = VSocketUtil::VsendOnSocket (exchange.handle, bytes + exchange.written, length - exchange.written);
            if (sent > 0)
            {
                exchange.written += sent;
                continue;
            }
            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                return;   // the rest when the socket has room again
            fail (lines.sendFailure, "VTCPMarwenClientConnection->VsendMessageAndGetReply: Send Failure: Abort Read!");
            return;
        }
        if (VNetworkTrace::VisOn())
            VNetworkTrace::Vrecord (exchange.request.ipAddress, exchange.request.port, VNetworkTrace::kindSend, bytes, length);
        // The device can answer from now on: both bounds of its reply start here, so
        // that however long this thread was held before the write, the pass that wrote
        // the request never ends it.
        exchange.phase = Phase::reading;
        exchange.deadline = now + options.replyIdleLimitMs;
        exchange.endsAt = now + options.exchangeLimitMs;
        events = 0;   // a reply an earlier read left is looked for first
    }

    if (exchange.phase != Phase::reading)
        return;

    const uint8_t* bytes = nullptr;
    int got = 0;
    uint8_t chunk[readChunkBytes];
    if ((events & (POLLIN | POLLERR | POLLHUP)) != 0)
    {
        const auto read = ::recv (exchange.handle, chunk, sizeof (chunk), MSG_DONTWAIT);
        if (read == 0 || (read < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
        {
            fail (lines.timeout, "VTCPMarwenClientConnection->VsendMessageAndGetReply: Timeout on Read. Abort Read!");
            return;
        }
        if (read > 0)
        {
            bytes = chunk;
            got = (int) read;
            exchange.received += got;
            exchange.deadline = now + options.replyIdleLimitMs;
        }
    }

    const auto step = exchange.reader->Vtake (bytes, got);
    if (step == ReplyReader::Step::waiting)
        return;
    if (step == ReplyReader::Step::tooLong)
    {
        fail (lines.tooLong, "VTCPMarwenRequestPoller: No reply end within " + juce::String (options.maximumReplyBytes) + " bytes from "
              + juce::String (exchange.request.deviceID) + "@" + exchange.vdescribe() + ". Dropping the connection.");
        return;
    }
    const int length = exchange.reader->VgetReplyLength();
    if (VNetworkTrace::VisOn())
        VNetworkTrace::Vrecord (exchange.request.ipAddress, exchange.request.port, VNetworkTrace::kindReceive,
                                exchange.reader->VgetReply(), length);
    if (step == ReplyReader::Step::busy)
    {
        lines.busy.Vlog ("VTCPMarwenClient->VsendMessageAndGetReply: Detect device busy and temperory not accepting command. IP:"
                         + exchange.vdescribe());
        exchange.phase = Phase::busyPause;
        exchange.deadline = now + options.timings.busyRetryDelayMs;
        exchange.endsAt = std::numeric_limits<juce::int64>::max();
        return;
    }
    exchange.replyLength = length;
    exchange.phase = Phase::ended;
}

void VTCPMarwenRequestPoller::vlogNoConnection (const Exchange& exchange)
{
    lines.cannotConnect.Vlog ("VTCPMarwenClientConnection->VTCPMarwenClientConnection: Cannot form connection to remore host "
                              + exchange.vdescribe());
    lines.noConnection.Vlog ("VTCPMarwenClient->VsendMessageAndGetReply: Failed to get connection to IP :" + exchange.vdescribe());
}

void VTCPMarwenRequestPoller::vfinish (std::unique_ptr<Exchange> exchange)
{
    // The device is done with: its connection goes before its handler runs.
    exchange->vclose();
    const auto endedAt = vnow();
    bool answered = false;
    if (exchange->request.finish)
    {
        try
        {
            const auto* reply = exchange->replyLength > 0 ? exchange->reader->VgetReply() : nullptr;
            answered = exchange->request.finish (reply, exchange->replyLength);
        }
        catch (const std::exception& e)
        {
            VUtility::VlogMessageString (1, "VTCPMarwenRequestPoller: A reply's handler failed: " + juce::String (e.what()));
        }
        catch (...)
        {
            VUtility::VlogMessage (1, "VTCPMarwenRequestPoller: A reply's handler failed");
        }
    }

    // Its place is given back once its handler has run, so that a request counted
    // neither in flight nor waiting has had its answer taken.
    const juce::ScopedLock sl (lock);
    --inFlightCount;
    vchangeShare (exchange->request, -1, 0);
    auto* record = records.Vfind (exchange->key);
    if (record == nullptr)
        return;
    record->extra.pending = false;
    record->extra.refused = ! answered && exchange->refused;
    // A connect a confirmed device's address refused held nothing: its host is there,
    // its port not yet (a unit booting), and its next announcement asks again.
    if (answered || (exchange->refused && exchange->key.deviceID != 0))
        records.Vreset (exchange->key);
    else
        records.Vfail (exchange->key, endedAt, steps);
    // Records held past the bound while everything waited or ran go once they may.
    records.Vtrim (vmayGive);
}

void VTCPMarwenRequestPoller::run()
{
    using Phase = Exchange::Phase;
    std::vector<std::unique_ptr<Exchange>> inFlight;
    std::vector<pollfd> polled;
    std::vector<size_t> polledExchanges;   // the exchange of each socket polled, by its place in `inFlight`

    auto countConnecting = [&]
    {
        int connecting = 0;
        for (auto& exchange : inFlight)
            if (exchange->phase == Phase::connecting)
                ++connecting;
        const juce::ScopedLock sl (lock);
        connectingCount = connecting;
    };

    // The counts are brought up to date before any handler reports, so that whoever
    // hears a report finds them so.
    auto finishEnded = [&]
    {
        countConnecting();
        for (size_t i = 0; i < inFlight.size() && ! threadShouldExit();)
        {
            if (inFlight[i]->phase != Phase::ended)
            {
                ++i;
                continue;
            }
            auto exchange = std::move (inFlight[i]);
            inFlight.erase (inFlight.begin() + (std::ptrdiff_t) i);
            vfinish (std::move (exchange));
        }
    };

    while (! threadShouldExit() && ! stopSignal.VisSignalled())
    {
        // A free place never idles while a request waits: requests start while places
        // are free, and those that end as they begin (no connection could be made) give
        // theirs to the next.
        for (bool started = true; started && ! threadShouldExit();)
        {
            started = vstartWaiting (inFlight);
            finishEnded();
        }
        countConnecting();
        if (threadShouldExit())
            break;

        const auto before = vnow();
        polled.clear();
        polledExchanges.clear();
        polled.push_back ({ stopSignal.VgetHandle(), POLLIN, 0 });
        polled.push_back ({ wake.VgetHandle(), POLLIN, 0 });
        juce::int64 nearest = std::numeric_limits<juce::int64>::max();
        for (size_t k = 0; k < inFlight.size(); ++k)
        {
            auto& exchange = *inFlight[k];
            nearest = std::min (nearest, exchange.deadline);
            if (exchange.phase != Phase::busyPause)
                nearest = std::min (nearest, exchange.endsAt);
            short events = 0;
            if (exchange.phase == Phase::connecting || exchange.phase == Phase::writing)
                events = POLLOUT;
            else if (exchange.phase == Phase::reading)
                events = POLLIN;
            if (events == 0)
                continue;
            polled.push_back ({ exchange.handle, events, 0 });
            polledExchanges.push_back (k);
        }

        int timeout = -1;
        if (! inFlight.empty())
            timeout = (int) juce::jlimit ((juce::int64) 0, (juce::int64) std::numeric_limits<int>::max(), nearest - before);
        // A clock of its own may jump at any time, and without event descriptors (the
        // system gave none) nothing else would end the wait: then look again after a step.
        const bool withoutDescriptors = stopSignal.VgetHandle() < 0 || wake.VgetHandle() < 0;
        if (withoutDescriptors || (! vonSystemClock() && ! inFlight.empty()))
        {
            const int step = std::max (1, options.timings.stepMs);
            timeout = timeout < 0 ? step : std::min (timeout, step);
        }

        const int ready = ::poll (polled.data(), (nfds_t) polled.size(), timeout);
        if (ready < 0 && errno != EINTR)
            VUtility::VlogMessageString (1, "VTCPMarwenRequestPoller: poll failed: " + juce::String (std::strerror (errno)));
        if (threadShouldExit() || stopSignal.VisSignalled())
            break;
        if ((polled[1].revents & POLLIN) != 0)
            wake.Vdrain();

        const auto now = vnow();
        std::vector<bool> moved (inFlight.size(), false);
        for (size_t i = 0; i < polledExchanges.size(); ++i)
        {
            const auto events = polled[i + 2].revents;
            if (events == 0)
                continue;
            const auto k = polledExchanges[i];
            auto& exchange = *inFlight[k];
            const auto deadlineBefore = exchange.deadline;
            const auto phaseBefore = exchange.phase;
            const auto receivedBefore = exchange.received;
            vstep (exchange, events, now);
            moved[k] = exchange.phase != phaseBefore || exchange.deadline != deadlineBefore
                       || exchange.received != receivedBefore;
        }

        // The idle bound ends only an exchange that brought nothing since before the
        // wait, so that what was on its way before the bound passed is still taken; the
        // whole-life bound ends one that passed it before the wait, however its bytes
        // trickle.
        for (size_t k = 0; k < inFlight.size(); ++k)
        {
            auto& exchange = *inFlight[k];
            if (exchange.phase == Phase::ended)
                continue;
            const bool lifeOver = exchange.phase != Phase::busyPause && before >= exchange.endsAt;
            if (! lifeOver && (moved[k] || before < exchange.deadline))
                continue;
            switch (exchange.phase)
            {
                case Phase::busyPause:
                    // The repeated request starts the bounds once more as it is written.
                    exchange.phase = Phase::writing;
                    exchange.written = 0;
                    exchange.deadline = now + options.replyIdleLimitMs;
                    vstep (exchange, POLLOUT, now);
                    break;
                case Phase::connecting:
                    vlogNoConnection (exchange);
                    exchange.phase = Phase::ended;
                    break;
                case Phase::writing:
                    lines.sendFailure.Vlog ("VTCPMarwenClientConnection->VsendMessageAndGetReply: Send Failure: Abort Read!");
                    exchange.phase = Phase::ended;
                    break;
                case Phase::reading:
                    lines.timeout.Vlog ("VTCPMarwenClientConnection->VsendMessageAndGetReply: Timeout on Read. Abort Read!");
                    exchange.phase = Phase::ended;
                    break;
                case Phase::ended:
                    break;
            }
        }
        finishEnded();
    }

    // Stopped: what runs ends without a word. The counts change under the lock; the
    // connections close after it, so no caller asking to add waits on the closing.
    {
        const juce::ScopedLock sl (lock);
        for (auto& exchange : inFlight)
            vchangeShare (exchange->request, -1, 0);
        inFlightCount -= (int) inFlight.size();
        connectingCount = 0;
    }
    inFlight.clear();
}
