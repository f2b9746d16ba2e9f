/*
 * Gives the network tests controlled surroundings: a clock that lets idle waits pass at once, a
 * recorder of captured messages, a readable log, and local sockets that leave connects hanging,
 * refuse them or never answer. The socket helpers bind to port 0, so the system picks a free port,
 * which is read back with `getsockname`. A failed set-up shows in `ok`, which a test has to check
 * before using the port.
 */
#include "VNetTestSupport.h"

#include "core/VAppDataFolder.h"
#include "core/VLog.h"
#include "core/VSystemSettings.h"
#include "support/VWaitBound.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// Loops until a descriptor is ready or the deadline lies within the stretch. With the clock and
// stretch end at 1000, a wait until 1500 is held; after `VextendStretch (600)` the end is 1600, so
// the next turn sets the clock to 1500 and returns 0.
int VStretchClock::VpollUntil (pollfd* descriptors, int count, juce::int64 deadline)
{
    ++waits;
    lastDeadline = deadline;
    bool counted = false;
    for (;;)
    {
        // Looks without waiting first, so a ready descriptor wins over a deadline that could pass
        // at once. A poll error is returned here too.
        const int ready = ::poll (descriptors, (nfds_t) count, 0);
        if (ready != 0)
            return ready;
        if (deadline != never && deadline <= stretchEnd.load())
        {
            // A deadline already behind the clock must not turn it back.
            if (now.load() < deadline)
                now = deadline;
            return 0;
        }
        // The loop turns about every 5 ms while held, yet the wait counts once.
        if (! counted)
        {
            ++held;
            counted = true;
        }
        // Held: a real wait on the descriptors, looking at the stretch now and then.
        if (const int woken = ::poll (descriptors, (nfds_t) count, 5); woken != 0)
            return woken;
    }
}

VTraceRecorder::VTraceRecorder()
{
    VNetworkTrace::VsetObserver (this);
    VNetworkTrace::VsetOn (true);
}

VTraceRecorder::~VTraceRecorder()
{
    // Capture goes off before the observer is withdrawn, the reverse of the constructor's order.
    VNetworkTrace::VsetOn (false);
    VNetworkTrace::VsetObserver (nullptr);
}

void VTraceRecorder::VmessageRecorded (const juce::String& address, int port, int kind, const juce::MemoryBlock& bytes)
{
    const juce::ScopedLock sl (lock);
    entries.push_back ({ address, port, kind, bytes });
}

std::vector<VTraceRecorder::Entry> VTraceRecorder::VgetEntries() const
{
    // The copy is made under the lock, so a test can walk it while other threads go on recording.
    const juce::ScopedLock sl (lock);
    return entries;
}

int VTraceRecorder::VcountKind (int kind) const
{
    const juce::ScopedLock sl (lock);
    int count = 0;
    for (auto& entry : entries)
        if (entry.kind == kind)
            ++count;
    return count;
}

void VNetworkTest::SetUp()
{
    VTempDataFolder::SetUp();
    VAppDataFolder::VgetDataFolder().createDirectory();
    VSystemSettings::get().VsetLogToFile (true);
    VSystemSettings::get().VsetLogLevel (4);
}

juce::String VNetworkTest::VreadLog() const
{
    return VUtility::VgetLogFile().loadFileAsString();
}

int VNetworkTest::VcountInLog (const juce::String& text) const
{
    const auto log = VreadLog();
    int count = 0;
    // Resumes behind each match, so overlapping occurrences count once: "aa" is found twice in
    // "aaaa".
    for (int at = log.indexOf (text); at >= 0; at = log.indexOf (at + text.length(), text))
        ++count;
    return count;
}

bool VwaitUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) VWaitBound::VboundMs (timeoutMs);
    while (! condition())
    {
        // The condition gets a last look at the bound, since it may have come true during the
        // final sleep.
        if (juce::Time::getMillisecondCounter() >= end)
            return condition();
        juce::Thread::sleep (5);
    }
    return true;
}

VUnansweringListener::VUnansweringListener (const char* on)
{
    listener = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    if (::inet_pton (AF_INET, on, &address.sin_addr) != 1)
        return;
    socklen_t length = sizeof (address);
    // On Linux a backlog of 0 still leaves room for one finished connection, which `filler` takes.
    // `getsockname` also writes the chosen port into `address`, which the connect below uses.
    if (listener < 0 || ::bind (listener, (sockaddr*) &address, sizeof (address)) != 0 || ::listen (listener, 0) != 0
        || ::getsockname (listener, (sockaddr*) &address, &length) != 0)
        return;
    port = ntohs (address.sin_port);
    // The one place in the queue is taken at once; later connects wait.
    filler = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ok = filler >= 0 && ::connect (filler, (sockaddr*) &address, sizeof (address)) == 0;
}

VUnansweringListener::~VUnansweringListener()
{
    if (filler >= 0)
        ::close (filler);
    if (listener >= 0)
        ::close (listener);
}

VRefusingPort::VRefusingPort()
{
    fd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    socklen_t length = sizeof (address);
    // Without a `listen`, the system refuses connects, while the bound socket keeps the port from
    // being given to another.
    ok = fd >= 0 && ::bind (fd, (sockaddr*) &address, sizeof (address)) == 0
         && ::getsockname (fd, (sockaddr*) &address, &length) == 0;
    port = ok ? ntohs (address.sin_port) : 0;
}

VRefusingPort::~VRefusingPort()
{
    if (fd >= 0)
        ::close (fd);
}

VSilentListeners::VSilentListeners (int count, const char* text)
{
    ok = true;
    // Ends at the first failure. If the second of three sockets can't be bound, `ports` holds one
    // real port and a 0, and `ok` is false.
    for (int i = 0; i < count && ok; ++i)
    {
        const int fd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        ::inet_pton (AF_INET, text, &address.sin_addr);
        socklen_t length = sizeof (address);
        ok = fd >= 0 && ::bind (fd, (sockaddr*) &address, sizeof (address)) == 0 && ::listen (fd, 8) == 0
             && ::getsockname (fd, (sockaddr*) &address, &length) == 0;
        // Kept even when the bind or listen failed, so that the destructor closes it.
        if (fd >= 0)
            fds.push_back (fd);
        ports.push_back (ok ? ntohs (address.sin_port) : 0);
    }
}

VSilentListeners::~VSilentListeners()
{
    for (const int fd : fds)
        ::close (fd);
}

int VcountThreadsNamed (const juce::String& prefix)
{
    // Linux lists each thread as a directory whose `comm` file holds its name and a newline, hence
    // the trim. A prefix longer than the 15 characters kept there matches nothing.
    int count = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*",
                                                            juce::File::findDirectories))
        if (entry.getFile().getChildFile ("comm").loadFileAsString().trim().startsWith (prefix))
            ++count;
    return count;
}
