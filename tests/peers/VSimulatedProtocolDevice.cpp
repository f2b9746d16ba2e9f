/*
 * Plays a TCP peer on a loopback address: one thread accepts connections, cuts what arrives into
 * requests at an end byte, answers them from prepared replies and sends timed bytes to the open
 * connections. Callers leave their wishes in fields guarded by `lock`, and run() picks them up on
 * a later pass. While the thread runs, only it changes the list of connections, so it walks the
 * list without the lock and takes the lock to add or remove entries, because the getters read the
 * list too. Nothing is served before Vlisten() has succeeded, and a reply must be set before its
 * request arrives.
 */
#include "peers/VSimulatedProtocolDevice.h"
#include "support/VWaitBound.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <netinet/in.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
juce::uint32 nowMs()
{
    return juce::Time::getMillisecondCounter();
}

bool isLoopback (const std::string& address, sockaddr_in& out)
{
    out = {};
    out.sin_family = AF_INET;
    return inet_pton (AF_INET, address.c_str(), &out.sin_addr) == 1 && (ntohl (out.sin_addr.s_addr) >> 24) == 127;
}
} // namespace

VSimulatedProtocolDevice::VSimulatedProtocolDevice (const std::string& addressToUse, char end, int lifetime)
    : juce::Thread ("Simulated protocol device")
    , address (addressToUse)
    , requestEnd (end)
    , lifetimeMs (lifetime)
{
}

VSimulatedProtocolDevice::~VSimulatedProtocolDevice()
{
    // Its thread uses what goes below: it must have ended, however long a loaded
    // machine takes to let it see the stop.
    stopThread (-1);
    for (auto& connection : connections)
        ::close (connection.fd);
    if (listenFd >= 0)
        ::close (listenFd);
}

// Characters that are not hex digits are skipped, so "1B 0D" gives two bytes. A last digit without
// a partner is dropped. A "0x" prefix does not work: in "0x1B" the 0 pairs with the 1 and the B is
// left over.
std::string VSimulatedProtocolDevice::Vhex (const std::string& text)
{
    std::string bytes;
    std::string digits;
    for (char c : text)
    {
        if (std::isxdigit ((unsigned char) c) == 0)
            continue;
        digits += c;
        if (digits.size() == 2)
        {
            bytes += (char) std::stoi (digits, nullptr, 16);
            digits.clear();
        }
    }
    return bytes;
}

bool VSimulatedProtocolDevice::Vlisten (int wantedPort)
{
    sockaddr_in local {};
    if (! isLoopback (address, local) || wantedPort < 0 || wantedPort > 65535)
        return false;
    local.sin_port = htons ((uint16_t) wantedPort);
    listenFd = ::socket (AF_INET, SOCK_STREAM, 0);
    if (listenFd < 0)
        return false;
    const int reuse = 1;
    // Lets a port be bound again while old connections on it are still in TIME_WAIT.
    setsockopt (listenFd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof (reuse));
    if (::bind (listenFd, (sockaddr*) &local, sizeof (local)) != 0 || ::listen (listenFd, 8) != 0)
    {
        ::close (listenFd);
        listenFd = -1;
        return false;
    }
    // With a wanted port of 0 the system picks one, so the real number is read back from the
    // socket.
    socklen_t length = sizeof (local);
    getsockname (listenFd, (sockaddr*) &local, &length);
    port = ntohs (local.sin_port);
    // The thread starts last, because run() uses `listenFd` without the lock.
    return startThread();
}

void VSimulatedProtocolDevice::Vsend (const std::string& bytes, int afterMs)
{
    const juce::ScopedLock sl (lock);
    // The delay counts from the entry queued before, or from now when none is waiting. Two calls
    // at time 1000 with 100 and 50 are due at 1100 and 1150. Due times therefore never go down
    // along the queue.
    const auto base = queue.empty() ? nowMs() : queue.back().due;
    queue.push_back ({ bytes, base + (juce::uint32) juce::jmax (0, afterMs) });
}

void VSimulatedProtocolDevice::VsendRepeatedly (const std::string& bytes, int periodMs)
{
    const juce::ScopedLock sl (lock);
    repeated = bytes;
    repeatPeriodMs = periodMs;
    // The first copy is due at once, the next ones a period apart. A period of 0 or less turns
    // repeating off.
    nextRepeat = nowMs();
}

void VSimulatedProtocolDevice::VsetReply (const std::string& request, const std::string& reply)
{
    const juce::ScopedLock sl (lock);
    // The key must be the whole request with its end byte, as vreadFrom() looks it up that way.
    replies[request] = reply;
}

void VSimulatedProtocolDevice::VsetReplies (const std::string& request, const std::vector<std::string>& list)
{
    const juce::ScopedLock sl (lock);
    // Takes precedence over a reply set with VsetReply() for the same request. Each request uses
    // up one entry, but the last one stays and answers from then on. An empty list lets the
    // VsetReply() answer through.
    replySequences[request] = std::deque<std::string> (list.begin(), list.end());
}

void VSimulatedProtocolDevice::VsetReadLimit (long long bytes)
{
    const juce::ScopedLock sl (lock);
    // Counts the bytes read on each connection separately; a negative value means no limit.
    readLimit = bytes;
}

void VSimulatedProtocolDevice::VcloseAll()
{
    {
        const juce::ScopedLock sl (lock);
        closeRequested = true;
    }
    // The flag is set before asking, and run() takes the asks before it reads the flag, so an ask
    // that was taken has its close carried out in the same pass.
    if (handshake.Vask ([this] { return isThreadRunning(); }))
        return;
    // No thread serves any more: nothing else uses the connections.
    const juce::ScopedLock sl (lock);
    closeRequested = false;
    for (auto& connection : connections)
        if (connection.fd >= 0)
            ::close (connection.fd);
    connections.clear();
}

int VSimulatedProtocolDevice::VgetAcceptedCount() const
{
    const juce::ScopedLock sl (lock);
    return accepted;
}

int VSimulatedProtocolDevice::VgetOpenConnectionCount() const
{
    const juce::ScopedLock sl (lock);
    return (int) connections.size();
}

std::string VSimulatedProtocolDevice::VgetReceived (int number) const
{
    const juce::ScopedLock sl (lock);
    const auto found = receivedByConnection.find (number);
    // An unknown number and a connection that has sent nothing both give an empty string. The
    // bytes stay available after the connection has closed.
    return found != receivedByConnection.end() ? found->second : std::string();
}

std::vector<std::string> VSimulatedProtocolDevice::VgetRequests() const
{
    const juce::ScopedLock sl (lock);
    return requests;
}

bool VSimulatedProtocolDevice::VisQueueEmpty() const
{
    const juce::ScopedLock sl (lock);
    // run() takes entries out before it sends them, so an empty queue means the last bytes were
    // taken up, not that they have arrived.
    return queue.empty();
}

bool VSimulatedProtocolDevice::VwaitFor (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = nowMs() + (juce::uint32) VWaitBound::VboundMs (timeoutMs);
    while (! condition())
    {
        // The condition gets a last look at the deadline, in case it came true during the sleep.
        if (nowMs() >= end)
            return condition();
        juce::Thread::sleep (2);
    }
    return true;
}

bool VSimulatedProtocolDevice::VsendDatagram (int port, const std::string& bytes, const std::string& address)
{
    sockaddr_in target {};
    if (! isLoopback (address, target) || port <= 0 || port > 65535)
        return false;
    target.sin_port = htons ((uint16_t) port);
    const int fd = ::socket (AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return false;
    const auto sent = ::sendto (fd, bytes.data(), bytes.size(), 0, (sockaddr*) &target, sizeof (target));
    ::close (fd);
    // True means that the system took the whole datagram, not that anyone received it.
    return sent == (ssize_t) bytes.size();
}

//==============================================================================
void VSimulatedProtocolDevice::vsendToAll (const std::string& bytes)
{
    for (auto& connection : connections)
    {
        size_t sent = 0;
        while (sent < bytes.size())
        {
            // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise
            // SIGPIPE and end the test process. One call may take only part of the bytes, hence
            // the loop.
            const auto result = ::send (connection.fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (result <= 0)
                break;
            sent += (size_t) result;
        }
    }
}

void VSimulatedProtocolDevice::vreadFrom (Connection& connection)
{
    long long limit = -1;
    {
        const juce::ScopedLock sl (lock);
        limit = readLimit;
    }
    if (limit >= 0 && connection.readCount >= limit)
    {
        // Reading has stopped; only a hang-up or error brings us here.
        ::close (connection.fd);
        connection.fd = -1;
        return;
    }

    char chunk[65536];
    size_t wanted = sizeof (chunk);
    // Never reads past the limit: with a limit of 100 and 90 bytes read, at most 10 more are
    // taken. The rest stays in the socket's buffer.
    if (limit >= 0)
        wanted = (size_t) juce::jmin ((long long) wanted, limit - connection.readCount);
    const auto count = ::recv (connection.fd, chunk, wanted, MSG_DONTWAIT);
    if (count <= 0)
    {
        // A count of 0 means the peer has closed its side. The entry is only marked with -1 here;
        // run() removes it after its loop, so that the indexes it is using stay valid.
        if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
        {
            ::close (connection.fd);
            connection.fd = -1;
        }
        return;
    }
    connection.readCount += count;

    // Answers are collected under the lock and sent after it is released, so that a slow send does
    // not hold up the getters.
    std::vector<std::string> answers;
    {
        const juce::ScopedLock sl (lock);
        receivedByConnection[connection.number].append (chunk, (size_t) count);
        connection.pending.append (chunk, (size_t) count);
        // One read can hold several requests or part of one. With ';' as the end byte, "A;B;C"
        // gives "A;" and "B;", while "C" waits in `pending` for the next read.
        for (auto end = connection.pending.find (requestEnd); end != std::string::npos;
             end = connection.pending.find (requestEnd))
        {
            const auto request = connection.pending.substr (0, end + 1);
            connection.pending.erase (0, end + 1);
            requests.push_back (request);
            const auto sequence = replySequences.find (request);
            if (sequence != replySequences.end() && ! sequence->second.empty())
            {
                answers.push_back (sequence->second.front());
                if (sequence->second.size() > 1)
                    sequence->second.pop_front();
                continue;
            }
            const auto reply = replies.find (request);
            if (reply != replies.end())
                answers.push_back (reply->second);
        }
    }
    for (auto& answer : answers)
    {
        size_t sent = 0;
        while (sent < answer.size())
        {
            const auto result = ::send (connection.fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
            if (result <= 0)
                break;
            sent += (size_t) result;
        }
        if (sent < answer.size())
            continue;
        // Counted once the peer's kernel has every byte (bounded: a peer that stopped
        // reading leaves the answer uncounted).
        for (int attempt = 0; attempt < 5000; ++attempt)
        {
            int unacknowledged = -1;
            if (ioctl (connection.fd, SIOCOUTQ, &unacknowledged) != 0 || unacknowledged == 0)
                break;
            juce::Thread::sleep (1);
        }
        int unacknowledged = -1;
        // Asked again, because the loop also ends when the call fails or after 5000 tries of about
        // 1 ms each.
        if (ioctl (connection.fd, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged == 0)
        {
            const juce::ScopedLock sl (lock);
            ++deliveredAnswers;
        }
    }
}

int VSimulatedProtocolDevice::VgetDeliveredAnswerCount() const
{
    const juce::ScopedLock sl (lock);
    return deliveredAnswers;
}

void VSimulatedProtocolDevice::run()
{
    const auto end = nowMs() + (juce::uint32) lifetimeMs;
    while (! threadShouldExit() && nowMs() < end)
    {
        std::vector<std::string> toSend;
        bool closeNow = false;
        // Taken before the requests are read: a close asked up to here is carried out
        // in this pass, and confirmed once it is.
        const auto closesTaken = handshake.Vtake();
        {
            const juce::ScopedLock sl (lock);
            const auto now = nowMs();
            // Looking at the front is enough, since the due times are in order.
            while (! queue.empty() && queue.front().due <= now)
            {
                toSend.push_back (queue.front().bytes);
                queue.pop_front();
            }
            if (repeatPeriodMs > 0 && now >= nextRepeat)
            {
                toSend.push_back (repeated);
                // Counted from now rather than from the missed time, so a late pass sends one copy
                // and not a burst.
                nextRepeat = now + (juce::uint32) repeatPeriodMs;
            }
            closeNow = closeRequested;
            closeRequested = false;
        }
        // Sending comes before closing, so bytes due in the same pass as a close still go out
        // first.
        for (auto& bytes : toSend)
            vsendToAll (bytes);
        if (closeNow)
        {
            const juce::ScopedLock sl (lock);
            for (auto& connection : connections)
                if (connection.fd >= 0)
                    ::close (connection.fd);
            connections.clear();
        }
        handshake.Vanswer (closesTaken);

        std::vector<pollfd> fds;
        // The listening socket takes slot 0, so connection i is at slot i + 1.
        fds.push_back ({ listenFd, POLLIN, 0 });
        long long limit = -1;
        {
            const juce::ScopedLock sl (lock);
            limit = readLimit;
        }
        for (auto& connection : connections)
        {
            // With no events asked for, poll() still reports a hang-up or an error, which is how a
            // connection past its read limit gets closed.
            const bool reading = limit < 0 || connection.readCount < limit;
            fds.push_back ({ connection.fd, (short) (reading ? POLLIN : 0), 0 });
        }
        // The 2 ms wait also sets how soon queued bytes and close requests are noticed when the
        // sockets are quiet.
        if (poll (fds.data(), (nfds_t) fds.size(), 2) <= 0)
            continue;

        if ((fds[0].revents & POLLIN) != 0)
        {
            const int fd = ::accept (listenFd, nullptr, nullptr);
            if (fd >= 0)
            {
                const juce::ScopedLock sl (lock);
                // Numbers start at 1 and are not reused after a close.
                connections.push_back ({ fd, ++accepted, {}, {}, 0 });
                receivedByConnection[accepted];
            }
        }

        // A connection accepted in this pass has no slot in `fds` yet; the bound on `fds` leaves
        // it for the next pass.
        for (size_t index = 1; index < fds.size() && index - 1 < connections.size(); ++index)
            if ((fds[index].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
                vreadFrom (connections[index - 1]);

        const juce::ScopedLock sl (lock);
        connections.erase (std::remove_if (connections.begin(), connections.end(),
                                           [] (const Connection& c) { return c.fd < 0; }),
                           connections.end());
    }
}
