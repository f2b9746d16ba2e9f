#pragma once

#include "core/VRepeatedLogLine.h"
#include "net/VAbortSignal.h"
#include "net/VBackOff.h"
#include "net/VMarwenFrameReader.h"
#include "net/VPlaceShares.h"
#include "net/VTCPMarwenTimings.h"
#include "net/VWakeEvent.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <vector>

/**
    One thread that carries many one-shot request-and-reply exchanges with devices of
    the first product line at once: each opens a connection of its own, writes its
    request, takes the first whole message (0x1B up to the first 0x0D, cut as the
    control connection cuts it) as the reply, and closes the connection. Meant for the
    device information that announcements ask for, where many devices that never
    answer must not keep one that does from being asked.

    - Every exchange in flight is a non-blocking socket in one `poll` of the thread,
      which sleeps until a socket is ready, a deadline comes, a request is added or the
      poller stops; it never wakes for nothing on the system's clock (on a clock a
      test moves by hand it looks again after a step).
    - An exchange ends when its connect and request take longer than
      `replyIdleLimitMs`, or when no byte came for that long once the request was
      written (each received chunk starts it again). Whatever comes, it ends
      `exchangeLimitMs` after its request was written, as a time-out: a device that
      drips its reply holds its place no longer. The bounds of the reply start with
      the write, never earlier, so that a thread held elsewhere (its `finish` included)
      never ends an exchange in the pass that wrote its request. A reply saying the
      device is busy is followed, after the busy pause, by the same request once more
      on the same connection, as the control client does; its reply is taken as it is,
      and both bounds start again when it is written. A reply longer than
      `maximumReplyBytes` ends the exchange.
    - At most `maximumInFlight` exchanges run, at most `maximumInFlightPerAddress` of
      them with one address whatever its ports and at most `maximumInFlightPerSender`
      for one sender (the address the announcement that asked came from; sender 0,
      unknown, is one sender); up to `maximumWaiting` requests wait for a place, one per
      address and port (and one per confirmed device there, `Request::confirmed`). Requests of addresses never asked go first. When the waiting
      places are full, the sender's share is looked at first: a request of a sender
      that has nothing running or waiting takes the place of the newest waiting request
      of the sender that holds the most (more than one). Then the address's: a request
      of an address that has nothing running or waiting takes the place of the newest
      waiting request of the address that holds the most (more than one); otherwise a
      request of an address never asked takes the place of the retry that came last.
      Neither of these takes the place of a request whose sender holds less than its
      own, so that one sender inventing addresses trades places only with itself.
      After each finish, waiting requests start while places are free.
    - An address and port that did not answer is asked again only after a back-off
      that starts at `firstBackOffMs` and doubles with each further failure up to
      `longestBackOffMs`; an answer ends it. The records are kept per address and port,
      so devices of any number claiming one address cost one exchange per back-off
      step, at most `maximumAddresses` of them, given out as `VBackOff::Table` admits
      keys from outside, by the request's sender: past the bound a request for an
      address and port without a record is `backingOff` until a record falls due,
      unless its sender holds at least two records fewer than the sender holding the
      most (a unit announcing from its own address among one flooding sender's keys
      is asked at once). Whatever the number of keys, the exchanges that strangers
      cause stay within about 2 x `maximumAddresses` per `firstBackOffMs` (3,277 a
      second as the service sets it), beside those in flight. A confirmed
      device's record there is its own (`VBackOff`): what other IDs claiming the address
      did is not held against it, `VresetBackOff` ends it, and a connect the address
      refuses, which held nothing, starts none (a unit whose port does not listen yet
      as it boots is asked again at its next announcement).

    Its failure lines, which a stranger can make at every request, are written as
    repeated lines (`VRepeatedLogLine`).

    The request's bytes are recorded in the network capture as "Send" and each reply
    as "Recv", as the control connection records them.

    Threads: `Vadd`, the counts and `Vstop` from any thread. A request's `finish` runs
    on the poller's thread with no lock held (the exchanges in flight wait meanwhile,
    their bounds not running out from under them); it never waits on the network (what
    it would connect to goes to another thread), and it may take the message-manager
    lock, which gives up once the poller is asked to stop. Its `dropped` runs on the thread whose `Vadd` took its place. After `Vstop`
    no callback of a request still waiting or in flight is called; `Vjoin` waits for
    the thread (call it once whatever a running `finish` waits for has been ended).
    Bad input (an address that is no number, a port out of range, junk or an endless
    reply) ends that exchange as failed; nothing from outside sizes an allocation
    beyond the bounds above.
*/
class VTCPMarwenRequestPoller : private juce::Thread
{
public:
    struct Options
    {
        juce::String threadName = "Marwen DevInfo";   ///< at most 15 characters, as the system keeps it
        int maximumInFlight = 256;
        int maximumInFlightPerAddress = 16;
        int maximumInFlightPerSender = 16;
        int maximumWaiting = 256;
        int maximumAddresses = 16384;
        int replyIdleLimitMs = 5000;
        int exchangeLimitMs = 10000;
        int firstBackOffMs = 10000;
        int longestBackOffMs = 60000;
        int maximumReplyBytes = 64 * 1024;
        /** The clock of the deadlines and back-offs, the busy pause and the step on a
            clock of its own. */
        VTCPMarwenTimings timings;
    };

    /** Called once an exchange has ended: the reply (valid during the call) and its
        length, or null and 0 when none came. Returns true when the device answered,
        which clears the address's back-off; false starts its next step. */
    using Finish = std::function<bool (const uint8_t* reply, int length)>;

    struct Request
    {
        juce::int64 deviceID = 0;   ///< names the device in log lines only
        juce::String ipAddress;     ///< a dotted IPv4 address
        int port = 0;
        /** The address the announcement that asks came from (IPv4, the first byte
            highest); 0 when unknown, which counts as one sender of its own. */
        uint32_t sender = 0;
        juce::MemoryBlock message;  ///< the request's bytes
        Finish finish;
        /** Its waiting place went to a request of a sender or an address that held
            nothing, or of an address never asked: it will not be sent, and no `finish`
            follows. */
        std::function<void()> dropped;
        /** It goes ahead of every waiting request (a device's own address asked
            whether it still answers for it); shares and places hold for it as for any. */
        bool first = false;
        /** The device is confirmed: its back-off, and the one request of it waiting or
            running, are its own at the address and port; a stranger's are the address
            and port's, whatever ID it names. */
        bool confirmed = false;
    };

    enum class Added
    {
        queued,     ///< it waits or runs; `finish` follows
        pending,    ///< a request of the address and port waits or runs already
        backingOff, ///< the address did not answer lately and its back-off runs
        full,       ///< every waiting place is taken by requests that go before it
        stopped     ///< the poller was stopped
    };

    /**
        The bytes of one exchange as they come from the device, cut into messages as
        the control connection cuts them (0x1B up to the first 0x0D; bytes before a
        start byte dropped). The first reply saying the device is busy asks for the
        request to go again; the next whole message is the reply, taken as it is. More
        than `maximumBytes` received in all without a reply ends the exchange.
        Owned by one exchange; not locked.
    */
    class ReplyReader
    {
    public:
        ReplyReader (const VTCPMarwenTimings& timings, int maximumBytes);
        ~ReplyReader();

        enum class Step
        {
            waiting,    ///< no whole message yet
            busy,       ///< the first reply said the device is busy (held in `VgetReply`)
            reply,      ///< the reply (held in `VgetReply`)
            tooLong     ///< past the byte bound without a reply
        };

        /** The bytes of one read, or none to look at what is held; after `busy` or
            `reply`, what is held after that message stays for the next call. */
        Step Vtake (const uint8_t* bytes, int length);

        const uint8_t* VgetReply() const noexcept   { return static_cast<const uint8_t*> (reply.getData()); }
        int VgetReplyLength() const noexcept        { return replyLength; }

    private:
        class Chunk;
        const VTCPMarwenTimings timings;
        VMarwenFrameReader framing;
        juce::MemoryBlock held;     ///< bytes received that the framing had no room for yet
        juce::MemoryBlock reply;
        int replyLength = 0;
        const int maximumBytes;
        juce::int64 received = 0;
        bool busySeen = false;

        JUCE_DECLARE_NON_COPYABLE (ReplyReader)
    };

    explicit VTCPMarwenRequestPoller (Options options);
    /** Stops the poller and waits for its thread. */
    ~VTCPMarwenRequestPoller() override;

    /** Queues the request (see the class comment); only `queued` calls it back. */
    Added Vadd (Request request);
    /** What `Vadd` would answer now for the address asked by the sender (for the
        confirmed device `confirmedID`, 0: a stranger), without building a request. */
    Added VwouldTake (const juce::String& ipAddress, int port, uint32_t sender, uint64_t confirmedID = 0) const;
    /** The confirmed device's own back-off at the address (every port) ends: it was
        silent for its offline time and is heard there again. */
    void VresetBackOff (uint64_t deviceID, const juce::String& ipAddress);
    /** Whether the last exchange with the confirmed device at the address and port
        found its connect refused (and none waits or runs now). */
    bool VwasRefused (const juce::String& ipAddress, int port, uint64_t confirmedID) const;

    /** Refuses new requests, forgets the waiting ones, ends the exchanges in flight
        without a callback and asks the thread to end; does not wait for it. */
    void Vstop();
    /** Waits until the thread has ended (`timeoutMs` -1: no limit); true when it has. */
    bool Vjoin (int timeoutMs = -1);

    struct Counts
    {
        int inFlight = 0;       ///< exchanges running now (their `finish` included)
        int waiting = 0;        ///< requests waiting for a place
        int connecting = 0;     ///< exchanges whose connect has not completed
        int threads = 0;        ///< 1 while the thread runs
        juce::int64 asked = 0;  ///< exchanges begun
        int addresses = 0;      ///< addresses and ports with a record
    };
    Counts VgetCounts() const;
    /** The exchanges running and the requests waiting of one address, all its ports. */
    Counts VgetCountsOf (const juce::String& ipAddress) const;
    
    /** Exchanges begun with the address and port while its records were kept. */
    int VgetAskedCount (const juce::String& ipAddress, int port) const;

private:
    struct Exchange;
    /** What is kept of an address and port beside its back-off. */
    struct Asking
    {
        int asked = 0;
        bool pending = false;       ///< a request waits or runs
        bool refused = false;       ///< the last exchange's connect was refused
    };
    using Records = VBackOff::Table<Asking>;

    /** A waiting request and when it came, the newest the highest. */
    struct Waiting
    {
        Request request;
        juce::int64 order = 0;
    };
    void run() override;
    /** Whether a record may give its place to another key. */
    static bool vmayGive (const Records::Record& record);
    Added vcheck (const VBackOff::Key& key, const juce::String& ipAddress, uint32_t sender, juce::int64 now, bool& fresh,
                  VPlaceShares::Place& place) const;
    /** Under `lock`, for the request's address and sender. */
    void vchangeShare (const Request& request, int inFlightChange, int waitingChange);
    /** Under `lock`: whether the request may start now (a place free, its address's and
        its sender's share not full). */
    bool vhasRoom (const Request& request) const;
    /** Starts waiting requests while places are free; true when any started. */
    bool vstartWaiting (std::vector<std::unique_ptr<Exchange>>& inFlight);
    void vstep (Exchange& exchange, short events, juce::int64 now);
    void vfinish (std::unique_ptr<Exchange> exchange);
    /** The two lines of a connection that could not be made. */
    void vlogNoConnection (const Exchange& exchange);
    juce::int64 vnow() const;
    bool vonSystemClock() const noexcept;

    static VBackOff::Key vkey (const juce::String& ipAddress, int port, uint64_t confirmedID);
    static VBackOff::Key vkey (const Request& request);

    const Options options;
    const VBackOff::Steps steps { options.firstBackOffMs, options.longestBackOffMs };
    /** The failure lines of an exchange, which strangers can make at every request:
        written as repeated lines, on the poller's clock. */
    struct Lines
    {
        explicit Lines (const VRepeatedLogLine::Clock& clock);
        VRepeatedLogLine cannotConnect, noConnection, sendFailure, timeout, busy, tooLong;
    };
    Lines lines { [this] { return vnow(); } };
    VAbortSignal stopSignal;
    VWakeEvent wake;

    mutable juce::CriticalSection lock;   // everything below
    std::deque<Waiting> fresh, retries;
    juce::int64 nextOrder = 0;
    VPlaceShares shares;   ///< by address and by sender: those that hold a place
    Records records { options.maximumAddresses };
    bool stopped = false;
    juce::int64 asked = 0;
    int inFlightCount = 0;
    int connectingCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VTCPMarwenRequestPoller)
};
