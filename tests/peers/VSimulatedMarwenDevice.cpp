/*
 * Plays a network device on loopback sockets and records what its clients send. One thread in run
 * does the serving: it takes the requests other threads left under lock, polls the sockets, cuts
 * each stream into messages from 0x1B to 0x0D and passes them to vserve. That records the message,
 * lets vresponseFor choose a reaction and carries it out, with vbuiltinAnswer working on the
 * files, blocks and values maps when no prepared response applies. Stops and resets go through
 * handshake, so their callers return only after the thread has acted or has ended.
 */
#include "peers/VSimulatedMarwenDevice.h"
#include "support/VWaitBound.h"

#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <chrono>
#include <thread>

namespace
{
/** One segment of a received message: its path and its value as sent. */
struct Segment
{
    std::string path;
    std::string value;
};

/** The segments of a message after the word, cut by the rules of its kind:
    'n' numeric (value to ';' or the end), 's' string (value to 0x00), 'b' binary
    (one segment, value to the end, decoded). */
std::vector<Segment> segmentsOf (const std::string& message, char kind)
{
    std::vector<Segment> segments;
    // The first space ends the word; a message without one has no segments.
    const auto space = message.find (' ');
    if (space == std::string::npos || message.size() < 2)
        return segments;
    const auto end = message.size() - 1; // the final 0x0D
    size_t position = space + 1;
    // Parsing ends at the first thing that does not start with a slash, and the segments found so
    // far are kept.
    while (position < end && message[position] == '/')
    {
        const auto colon = message.find (':', position);
        // A path without a colon is not reported as a segment, not even with an empty value.
        if (colon == std::string::npos || colon >= end)
            break;
        Segment segment { message.substr (position, colon - position), {} };
        position = colon + 1;
        if (kind == 'b')
        {
            std::string raw;
            // A value that fails to decode leaves the segment in the list with an empty value, so
            // callers still see its path.
            if (VSimulatedMarwenDevice::Vdecode (message.data() + position, end - position, raw))
                segment.value = std::move (raw);
            position = end;
        }
        else if (kind == 's')
        {
            const auto nul = message.find ('\0', position);
            const auto stop = nul == std::string::npos || nul > end ? end : nul;
            segment.value = message.substr (position, stop - position);
            // Steps over the 0x00, and the shared check below then skips the ';'. A last value
            // without a 0x00 runs up to the final 0x0D.
            position = stop < end ? stop + 1 : end;
        }
        else
        {
            auto stop = message.find (';', position);
            if (stop == std::string::npos || stop > end)
                stop = end;
            segment.value = message.substr (position, stop - position);
            position = stop;
        }
        if (position < end && message[position] == ';')
            ++position;
        segments.push_back (std::move (segment));
    }
    return segments;
}

// A word in neither set is read as numeric, which is how KeepAlive, Get and Set get their kind.
char kindOf (const std::string& word)
{
    static const std::set<std::string> strings { "DevInfo", "HeartBeat", "GetStr", "SetStr", "UpdateStr",
                                                 "GetFileInfo", "DeleteFile", "Run", "Reset", "SetEthernet" };
    static const std::set<std::string> binaries { "ProjectGroup", "Upload", "Download", "UploadFile", "DownloadFile" };
    if (strings.count (word) != 0)
        return 's';
    if (binaries.count (word) != 0)
        return 'b';
    return 'n';
}

/** "path[first end total]" split into the path and its three numbers. */
bool splitRange (const std::string& target, std::string& path, long long& first, long long& end, long long& total)
{
    // The last bracket is taken, so a path may hold '[' itself. An empty target has none and
    // returns before back() is reached.
    const auto open = target.rfind ('[');
    if (open == std::string::npos || target.back() != ']')
        return false;
    path = target.substr (0, open);
    // The range is half open: "/a[0 1024 4096]" gives the path "/a" and the first 1024 bytes of
    // 4096. An empty range, with first equal to end, passes.
    return std::sscanf (target.c_str() + open, "[%lld %lld %lld]", &first, &end, &total) == 3 && first >= 0
           && first <= end && end <= total;
}

std::string joinText (const std::vector<Segment>& segments)
{
    std::string joined;
    for (auto& segment : segments)
    {
        // Vtext has already closed each value with 0x00, so the ';' stands between segments and
        // not after the last.
        if (! joined.empty())
            joined += ';';
        joined += VSimulatedMarwenDevice::Vtext (segment.path, segment.value);
    }
    return joined;
}

bool bindSocket (int fd, const juce::String& address, int wantedPort, int& boundPort)
{
    const int reuse = 1;
    // Lets a port be bound again while connections of an earlier socket still linger on it.
    setsockopt (fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof (reuse));
    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_port = htons ((uint16_t) wantedPort);
    // The top byte of the address must be 127, so a device can be bound to loopback addresses
    // only.
    if (inet_pton (AF_INET, address.toRawUTF8(), &local.sin_addr) != 1 || (ntohl (local.sin_addr.s_addr) >> 24) != 127
        || ::bind (fd, (sockaddr*) &local, sizeof (local)) != 0)
        return false;
    socklen_t length = sizeof (local);
    // With a wanted port of 0 the system picks one, and only the socket itself can tell which.
    getsockname (fd, (sockaddr*) &local, &length);
    boundPort = ntohs (local.sin_port);
    return true;
}
} // namespace

// Opens no socket and starts no thread; the listen calls and VopenUdp do that.
VSimulatedMarwenDevice::VSimulatedMarwenDevice (const std::string& addressToUse, int lifetime)
    : juce::Thread ("Simulated first-line device")
    , address (addressToUse)
    , lifetimeMs (lifetime)
{
}

VSimulatedMarwenDevice::~VSimulatedMarwenDevice()
{
    // Its thread uses what goes below: it must have ended, however long a loaded
    // machine takes to let it see the stop.
    stopThread (-1);
    for (auto& connection : connections)
        if (connection.fd >= 0)
            ::close (connection.fd);
    for (int fd : { listenFd, updateListenFd, wanListenFd, udpFd })
        if (fd >= 0)
            ::close (fd);
}

std::string VSimulatedMarwenDevice::Vframe (const std::string& word, const std::string& segments)
{
    // The space is written even without segments, because VgetWord needs it to find the end of the
    // word.
    return "\x1b" + word + " " + segments + "\r";
}

std::string VSimulatedMarwenDevice::Vtext (const std::string& path, const std::string& value)
{
    // The 0x00 is built as a string of length one, since appending the literal "\0" would add
    // nothing.
    return path + ":" + value + std::string (1, '\0');
}

std::string VSimulatedMarwenDevice::VbinaryFrame (const std::string& word, const std::string& path, const std::string& value)
{
    // An empty value is sent as no bytes at all, where Vencode would give the single byte 0x0C;
    // Vdecode turns both into an empty value.
    return Vframe (word, path + ":" + (value.empty() ? std::string() : Vencode (value)));
}

std::string VSimulatedMarwenDevice::Vencode (const std::string& raw)
{
    // Runs of up to 254 non-zero bytes, each led by its length + 1; a zero ends a run.
    std::string out (1, '\0');
    // Where the code byte of the current run belongs. It is filled in once the run's length is
    // known, so a placeholder is pushed first.
    size_t codeAt = 0;
    int code = 1;
    for (unsigned char byte : raw)
    {
        // 41 00 42 becomes 0F 4C 0F 4F: two runs of one byte, each with code 2, everything XORed
        // with 0x0D. Neither a code nor a copied byte is 0 before the XOR, so 0x0D never appears
        // in the output and cannot end the frame early.
        if (byte == 0)
        {
            out[codeAt] = (char) (code ^ 0x0D);
            codeAt = out.size();
            out.push_back ('\0');
            code = 1;
            continue;
        }
        out.push_back ((char) (byte ^ 0x0D));
        // A full run of 254 bytes is closed with code 255, which tells Vdecode that no zero
        // follows it.
        if (++code == 255)
        {
            out[codeAt] = (char) (255 ^ 0x0D);
            codeAt = out.size();
            out.push_back ('\0');
            code = 1;
        }
    }
    // The last run is always closed, even with no bytes in it, and Vdecode counts on that when it
    // cuts its last byte.
    out[codeAt] = (char) (code ^ 0x0D);
    return out;
}

bool VSimulatedMarwenDevice::Vdecode (const std::string& encoded, std::string& raw)
{
    return Vdecode (encoded.data(), encoded.size(), raw);
}

bool VSimulatedMarwenDevice::Vdecode (const char* encoded, size_t length, std::string& raw)
{
    // Sized once and written in place: a 1 MiB upload piece grown group by group
    // spent most of the device's time reallocating and clearing.
    raw.resize (length);
    size_t position = 0, count = 0;
    while (position < length)
    {
        const size_t code = (unsigned char) encoded[position] ^ 0x0D;
        // Code 0 stands for a raw 0x0D, which Vencode never writes; the second test catches a run
        // that would read past the input. Either way the caller gets an empty result.
        if (code == 0 || position + code > length)
        {
            raw.clear();
            return false;
        }
        // count never passes position, since a group of code bytes yields at most code bytes, so
        // the writes stay within the size set above.
        char* out = &raw[count];
        const char* in = encoded + position + 1;
        for (size_t i = 0; i + 1 < code; ++i)
            out[i] = (char) (in[i] ^ 0x0D);
        count += code - 1;
        position += code;
        if (code < 255)
            raw[count++] = '\0';
    }
    // Each group shorter than 255 added a zero, but the last one had none in the source. 0F 4C 0F
    // 4F decodes to 41 00 42 00 and is cut to 41 00 42.
    raw.resize (count > 0 ? count - 1 : 0);
    return true;
}

std::string VSimulatedMarwenDevice::VgetWord (const std::string& message)
{
    if (message.empty() || message[0] != '\x1b')
        return {};
    const auto space = message.find (' ');
    // For 0x1B followed by "Run " the space is at 4 and the word is the 3 characters from 1.
    // Without a space the word is empty.
    return space == std::string::npos ? std::string() : message.substr (1, space - 1);
}

bool VSimulatedMarwenDevice::vlistenOn (int& fd, int& boundPort, int wantedPort)
{
    {
        // An open descriptor counts as success and wantedPort is then ignored, so Vlisten after
        // Vbind keeps the port already bound.
        const juce::ScopedLock sl (lock);
        if (fd >= 0)
            return true;
    }
    const int made = ::socket (AF_INET, SOCK_STREAM, 0);
    if (made < 0)
        return false;
    if (! bindSocket (made, address, wantedPort, boundPort))
    {
        ::close (made);
        return false;
    }
    // The serving thread reads the descriptors under the lock on every pass.
    const juce::ScopedLock sl (lock);
    // Stored only once bound, so the serving thread never polls a socket that failed to bind.
    fd = made;
    return true;
}

bool VSimulatedMarwenDevice::Vbind (int wantedPort)
{
    // Binds without listening: the port is known and held, but connections to it are refused until
    // Vlisten is called.
    return vlistenOn (listenFd, port, wantedPort);
}

bool VSimulatedMarwenDevice::Vlisten (int wantedPort)
{
    if (! Vbind (wantedPort) || ::listen (listenFd, 8) != 0)
        return false;
    // One thread serves all sockets, so whichever open call comes first starts it.
    return isThreadRunning() || startThread();
}

bool VSimulatedMarwenDevice::VlistenUpdates()
{
    if (! vlistenOn (updateListenFd, updatePort, 0) || ::listen (updateListenFd, 8) != 0)
        return false;
    return isThreadRunning() || startThread();
}

bool VSimulatedMarwenDevice::VlistenWan()
{
    if (! vlistenOn (wanListenFd, wanPort, 0) || ::listen (wanListenFd, 8) != 0)
        return false;
    return isThreadRunning() || startThread();
}

bool VSimulatedMarwenDevice::VopenUdp()
{
    if (udpFd < 0)
    {
        udpFd = ::socket (AF_INET, SOCK_DGRAM, 0);
        if (udpFd < 0)
            return false;
        if (! bindSocket (udpFd, address, 0, udpPort))
        {
            ::close (udpFd);
            // Back to -1, so that a later call tries again instead of taking the closed descriptor
            // for an open one.
            udpFd = -1;
            return false;
        }
    }
    return isThreadRunning() || startThread();
}

void VSimulatedMarwenDevice::VstopListening()
{
    {
        const juce::ScopedLock sl (lock);
        // The closing is left to the serving thread, which may be polling this very descriptor.
        stopListeningRequested = true;
    }
    // Asked after the lock is released, because run needs the lock to carry the request out.
    if (handshake.Vask ([this] { return isThreadRunning(); }))
        return;
    // No thread serves any more: nothing else uses the listener.
    const juce::ScopedLock sl (lock);
    // Withdrawn, or a thread started later would close the listener opened for it.
    stopListeningRequested = false;
    if (listenFd >= 0)
        ::close (listenFd);
    listenFd = -1;
}

void VSimulatedMarwenDevice::VsetIdentity (const Identity& newIdentity)
{
    const juce::ScopedLock sl (lock);
    identity = newIdentity;
    // Switches the fallback in vresponseFor from a plain Ok to the built-in answers, and lets
    // vhandleDatagram reply to UDP tests.
    actsAsDevice = true;
}

VSimulatedMarwenDevice::Identity VSimulatedMarwenDevice::VgetIdentity() const
{
    const juce::ScopedLock sl (lock);
    // The gaps are filled in a copy, so an identity set before the ports were opened still reports
    // the ports bound later.
    auto result = identity;
    if (result.ip.empty())
        result.ip = address.toStdString();
    if (result.controlPort == 0)
        result.controlPort = port;
    if (result.updatePort == 0)
        result.updatePort = updatePort;
    return result;
}

void VSimulatedMarwenDevice::VsetServicePort (int portToUse)
{
    const juce::ScopedLock sl (lock);
    servicePort = portToUse;
}

void VSimulatedMarwenDevice::VsetResponse (const std::string& word, const Response& response)
{
    const juce::ScopedLock sl (lock);
    // Stays in force for each later message with this word, whereas a queued response is used once
    // and goes first.
    standing[word] = response;
}

void VSimulatedMarwenDevice::VqueueResponse (const std::string& word, const Response& response)
{
    const juce::ScopedLock sl (lock);
    queued[word].push_back (response);
}

void VSimulatedMarwenDevice::VpushToAll (const std::string& bytes)
{
    const juce::ScopedLock sl (lock);
    // Sent on the next pass of run, to the connections open at that time.
    pushes.push_back (bytes);
}

void VSimulatedMarwenDevice::VpushUpdate (const std::string& bytes)
{
    const juce::ScopedLock sl (lock);
    updatePushes.push_back (bytes);
}

void VSimulatedMarwenDevice::VresetAll()
{
    {
        const juce::ScopedLock sl (lock);
        resetRequested = true;
    }
    if (handshake.Vask ([this] { return isThreadRunning(); }))
        return;
    // No thread serves any more: nothing else uses the connections.
    const juce::ScopedLock sl (lock);
    // Withdrawn for the same reason as in VstopListening: a later thread would reset its first
    // connections.
    resetRequested = false;
    for (auto& connection : connections)
        if (connection.fd >= 0)
            vreset (connection.fd);
    connections.clear();
}

void VSimulatedMarwenDevice::VsetFile (const std::string& path, const std::string& content)
{
    const juce::ScopedLock sl (lock);
    files[path] = content;
}

std::string VSimulatedMarwenDevice::VgetFile (const std::string& path) const
{
    const juce::ScopedLock sl (lock);
    auto found = files.find (path);
    return found != files.end() ? found->second : std::string();
}

void VSimulatedMarwenDevice::VsetBlock (const std::string& target, const std::string& content)
{
    const juce::ScopedLock sl (lock);
    blocks[target] = content;
}

std::string VSimulatedMarwenDevice::VgetBlock (const std::string& target) const
{
    const juce::ScopedLock sl (lock);
    auto found = blocks.find (target);
    return found != blocks.end() ? found->second : std::string();
}

void VSimulatedMarwenDevice::VsetValue (const std::string& target, const std::string& value)
{
    const juce::ScopedLock sl (lock);
    values[target] = value;
}

std::string VSimulatedMarwenDevice::VgetValue (const std::string& target) const
{
    const juce::ScopedLock sl (lock);
    auto found = values.find (target);
    return found != values.end() ? found->second : std::string();
}

void VSimulatedMarwenDevice::VsetFileReadFault (const std::string& path, size_t position)
{
    const juce::ScopedLock sl (lock);
    // Counted from the start of the file. A DownloadFile piece that covers this position goes out
    // with that byte inverted, while the stored file stays intact.
    readFaults[path] = position;
}

void VSimulatedMarwenDevice::VsetClock (VNetworkClock* clockToUse)
{
    const juce::ScopedLock sl (lock);
    // Only the pointer is kept, so the clock must live as long as messages are served; null brings
    // back the system counter.
    clock = clockToUse;
}

std::vector<VSimulatedMarwenDevice::Received> VSimulatedMarwenDevice::VgetReceived() const
{
    const juce::ScopedLock sl (lock);
    return received;
}

void VSimulatedMarwenDevice::VsetRecordedMessageLimit (size_t bytes)
{
    const juce::ScopedLock sl (lock);
    recordedMessageLimit = bytes;
}

int VSimulatedMarwenDevice::VcountReceived (const std::string& word) const
{
    const juce::ScopedLock sl (lock);
    int count = 0;
    // Reads the words from the recorded bytes, so a message cut before the space after its word is
    // not counted.
    for (auto& message : received)
        if (VgetWord (message.bytes) == word)
            ++count;
    return count;
}

int VSimulatedMarwenDevice::VgetUnansweredCount() const
{
    const juce::ScopedLock sl (lock);
    return unanswered;
}

void VSimulatedMarwenDevice::vnoteUnanswered()
{
    const juce::ScopedLock sl (lock);
    ++unanswered;
}

int VSimulatedMarwenDevice::VgetAcceptedCount() const
{
    const juce::ScopedLock sl (lock);
    return accepted;
}

int VSimulatedMarwenDevice::VgetOpenConnectionCount() const
{
    const juce::ScopedLock sl (lock);
    // A connection closed during the current pass is still counted until run removes it at the end
    // of that pass.
    return (int) connections.size();
}

bool VSimulatedMarwenDevice::VholdsControlAndUpdate() const
{
    const juce::ScopedLock sl (lock);
    int control = 0, update = 0, open = 0;
    for (const auto& connection : connections)
    {
        if (connection.fd < 0)
            continue;
        ++open;
        if (connection.update)
        {
            ++update;
            continue;
        }
        // A connection that is not for updates counts as control only once a KeepAlive has been
        // recorded for its number.
        const bool keptAlive = std::any_of (received.begin(), received.end(), [&connection] (const Received& message)
                                            { return message.connection == connection.number && VgetWord (message.bytes) == "KeepAlive"; });
        control += keptAlive ? 1 : 0;
    }
    // Exactly these two: a third open connection, even a silent one, makes the result false.
    return open == 2 && control == 1 && update == 1;
}

std::vector<std::string> VSimulatedMarwenDevice::VgetDatagrams() const
{
    const juce::ScopedLock sl (lock);
    return datagrams;
}

bool VSimulatedMarwenDevice::VwaitFor (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) VWaitBound::VboundMs (timeoutMs);
    while (! condition())
    {
        // Asked once more at the deadline, so a condition that came true during the last sleep
        // still counts.
        if (juce::Time::getMillisecondCounter() >= end)
            return condition();
        juce::Thread::sleep (5);
    }
    return true;
}

//==============================================================================
bool VSimulatedMarwenDevice::vsendToService (const std::string& bytes)
{
    int destinationPort = 0;
    {
        const juce::ScopedLock sl (lock);
        destinationPort = servicePort;
    }
    // Nothing is sent before VopenUdp has made the socket and VsetServicePort has named a port.
    if (udpFd < 0 || destinationPort <= 0)
        return false;
    sockaddr_in destination {};
    destination.sin_family = AF_INET;
    destination.sin_port = htons ((uint16_t) destinationPort);
    inet_pton (AF_INET, "127.0.0.1", &destination.sin_addr);
    return ::sendto (udpFd, bytes.data(), bytes.size(), MSG_NOSIGNAL, (sockaddr*) &destination, sizeof (destination))
           == (ssize_t) bytes.size();
}

bool VSimulatedMarwenDevice::VsendDatagram (const std::string& bytes)
{
    return vsendToService (bytes);
}

bool VSimulatedMarwenDevice::VsendHeartBeat (const std::string& destination)
{
    return vsendToService (VheartBeatFrame (VgetIdentity(), destination));
}

std::string VSimulatedMarwenDevice::VheartBeatFrame (const Identity& me, const std::string& destination)
{
    const std::vector<Segment> segments {
        { "/Int/SrcMac", me.mac }, { "/Int/DestMac", destination }, { "/Sys/Ip", me.ip },
        { "/Sys/CtrlPort", std::to_string (me.controlPort) }, { "/Sys/Status", std::to_string (me.status) },
        { "/Dev/Model", me.model }, { "/Sys/Gateway", me.gateway }, { "/Sys/Subnet", me.subnet }, { "/Sys/Dhcp", "0" }
    };
    return Vframe ("HeartBeat", joinText (segments));
}

std::string VSimulatedMarwenDevice::VdeviceInfoFrame (const Identity& me, const std::string& requester)
{
    std::vector<Segment> segments { { "/Int/SrcMac", me.mac }, { "/Int/DestMac", requester }, { "/Sys/Mac", me.mac },
                                    { "/Sys/Ip", me.ip }, { "/Sys/Gateway", me.gateway }, { "/Sys/Subnet", me.subnet },
                                    { "/Sys/CtrlPort", std::to_string (me.controlPort) },
                                    { "/Sys/UpdatePort", std::to_string (me.updatePort) },
                                    { "/Dev/Model", me.model }, { "/Dev/Name", me.name },
                                    { "/Sys/Version", me.version }, { "/Dev/SerialNumber", me.serial } };
    // The DNS segment is left out altogether when unset, not sent empty.
    if (! me.dns.empty())
        segments.push_back ({ "/Sys/DNSIp", me.dns });
    return Vframe ("Ok", joinText (segments));
}

std::string VSimulatedMarwenDevice::VkeepAliveFrame (const Identity& me)
{
    // Written in the numeric form, with ';' between the segments and no 0x00, to match what kindOf
    // says of KeepAlive.
    return Vframe ("KeepAlive", "/Sys/UpdatePort:" + std::to_string (me.updatePort) + ";/Sys/Status:"
                                    + std::to_string (me.status));
}

void VSimulatedMarwenDevice::vhandleDatagram (const std::string& datagram)
{
    bool device = false;
    Identity me;
    {
        const juce::ScopedLock sl (lock);
        // Kept before any test, so datagrams the device does not answer can be read back too.
        datagrams.push_back (datagram);
        device = actsAsDevice;
    }
    if (! device || VgetWord (datagram) != "Run")
        return;
    me = VgetIdentity();

    // A UDP test addressed to this device is answered to the requester.
    std::string requester, destination;
    bool test = false;
    for (auto& segment : segmentsOf (datagram, 's'))
    {
        if (segment.path == "/Int/SrcMac")
            requester = segment.value;
        else if (segment.path == "/Int/DestMac")
            destination = segment.value;
        else if (segment.path == "/Int/UdpTest")
            test = true;
    }
    // Both the test segment and this device's own address are needed; a test meant for another
    // device gets no reply.
    if (test && destination == me.mac)
        vsendToService (Vframe ("Run", joinText ({ { "/Int/SrcMac", me.mac }, { "/Int/DestMac", requester },
                                                   { "/Int/UdpTestResp", "1" } })));
}

std::string VSimulatedMarwenDevice::vbuiltinAnswer (const Connection& connection, const std::string& message)
{
    const auto word = VgetWord (message);
    const auto segments = segmentsOf (message, kindOf (word));
    const auto me = VgetIdentity();
    // Held to the end, because the branches below read and change maps that the test's thread also
    // uses.
    const juce::ScopedLock sl (lock);
    const auto ok = Vframe ("Ok");
    const auto error = Vframe ("Error", "/Int/Error:1");

    // The empty answer makes vserve send nothing and count the message as unanswered.
    if (connection.update)
        return {};

    if (word == "DevInfo")
    {
        std::string requester;
        for (auto& segment : segments)
            if (segment.path == "/Int/SrcMac")
                requester = segment.value;
        return VdeviceInfoFrame (me, requester);
    }
    if (word == "KeepAlive")
        return VkeepAliveFrame (me);
    if (word == "UploadFile")
    {
        std::string path;
        long long first = 0, end = 0, total = 0;
        // The decoded value must fill the range exactly: "[4 8 10]" needs 4 bytes. A value that
        // failed to decode is empty and is refused here unless the range is empty too.
        if (segments.size() != 1 || ! splitRange (segments[0].path, path, first, end, total)
            || (long long) segments[0].value.size() != end - first)
            return error;
        auto& file = files[path];
        // The piece at 0 starts the file afresh, so nothing of an older version shows between the
        // pieces.
        if (first == 0)
            file.clear();
        // Takes the full size from the first piece on, with zeros where pieces are still to come.
        // After 4 of 10 bytes the file is already 10 long.
        file.resize ((size_t) total);
        file.replace ((size_t) first, (size_t) (end - first), segments[0].value);
        return ok;
    }
    if (word == "DownloadFile")
    {
        std::string path;
        long long first = 0, end = 0, total = 0;
        if (segments.size() != 1 || ! splitRange (segments[0].path, path, first, end, total))
            return error;
        auto found = files.find (path);
        // A range beyond the stored content is an error, not a shortened piece. The total the
        // client names is not compared with the real size.
        if (found == files.end() || (long long) found->second.size() < end)
            return error;
        auto piece = found->second.substr ((size_t) first, (size_t) (end - first));
        auto fault = readFaults.find (path);
        if (fault != readFaults.end() && (long long) fault->second >= first && (long long) fault->second < end)
            piece[fault->second - (size_t) first] = (char) ~piece[fault->second - (size_t) first];
        // The path goes back with its range, as the client wrote it.
        return VbinaryFrame ("Ok", segments[0].path, piece);
    }
    if (word == "GetFileInfo")
    {
        auto found = segments.empty() ? files.end() : files.find (segments[0].path);
        if (found == files.end())
            return error;
        const auto hash = juce::MD5 (found->second.data(), found->second.size()).toHexString().toStdString();
        return Vframe ("Ok", joinText ({ { "/CPU/File/Info/size", std::to_string (found->second.size()) },
                                         { "/CPU/File/Info/hash", hash } }));
    }
    if (word == "DeleteFile")
    {
        // Deleting a file the device does not hold leaves it without that file: done.
        if (segments.empty())
            return error;
        files.erase (segments[0].path);
        return ok;
    }
    if (word == "Upload" || word == "ProjectGroup")
    {
        if (segments.size() != 1)
            return error;
        // The whole target is the key here; unlike UploadFile, a range in brackets would stay part
        // of it.
        blocks[segments[0].path] = segments[0].value;
        return ok;
    }
    if (word == "Download")
    {
        auto found = segments.empty() ? blocks.end() : blocks.find (segments[0].path);
        // A block stored under this name goes first; the directory is built from the presets only
        // when there is none.
        if (found == blocks.end() && ! segments.empty() && segments[0].path == "/Dev/PresetInfo")
            return VbinaryFrame ("Ok", "/Dev/PresetInfo", vpresetDirectory());
        if (found == blocks.end())
            return error;
        return VbinaryFrame ("Ok", found->first, found->second);
    }
    // Told to install its firmware the device goes to work (and restarts) without an answer.
    for (auto& segment : segments)
    {
        // Tested ahead of the SetStr branch, which would answer Ok. The value is kept, so a test
        // can see the order arrived.
        if (segment.path == "/Dev/FirmwareRun" && (word == "Run" || word == "SetStr"))
        {
            values[segment.path] = segment.value;
            return {};
        }
    }
    if (word == "Set" || word == "SetStr")
    {
        // The number to delete counts from 0 and the block names from 1, so the value "4" removes
        // /Dev/Preset/5. Segments are applied in the order sent.
        for (auto& segment : segments)
        {
            // A preset the device is told to delete goes; the target keeps no value.
            if (segment.path == "/Dev/PresetDelete")
                blocks.erase ("/Dev/Preset/" + std::to_string (std::atoi (segment.value.c_str()) + 1));
            else
                values[segment.path] = segment.value;
        }
        return ok;
    }
    if (word == "Get" || word == "GetStr")
    {
        std::string joined;
        for (auto& segment : segments)
        {
            auto found = values.find (segment.path);
            // A target never set is answered with an empty value, not with an error.
            const auto value = found != values.end() ? found->second : std::string();
            if (! joined.empty())
                joined += ';';
            joined += word == "Get" ? segment.path + ":" + value : Vtext (segment.path, value);
        }
        return Vframe ("Ok", joined);
    }
    // Words with no branch of their own, such as Reset, are acknowledged without any effect.
    return ok;
}

// Reads blocks without locking; vbuiltinAnswer calls it with the lock held.
std::string VSimulatedMarwenDevice::vpresetDirectory() const
{
    // One 80-byte record per preset block held: number (2 bytes), value length (4),
    // a zero byte, the name (32) and the hash (32) from the block's own header, and
    // 9 bytes of padding; all numbers high byte first.
    std::string directory;
    for (int number = 0; number < 200; ++number)
    {
        auto found = blocks.find ("/Dev/Preset/" + std::to_string (number + 1));
        // Gaps in the numbering are skipped, and so are blocks too short to hold their 80-byte
        // header.
        if (found == blocks.end() || found->second.size() < 80)
            continue;
        const auto& block = found->second;
        std::string record (80, '\0');
        // The record counts from 0, one less than the block's name: /Dev/Preset/5 is written as 00
        // 04.
        record[0] = (char) (number >> 8);
        record[1] = (char) number;
        // The header is not part of the value: a block of 300 bytes gives 220, written as 00 00 00
        // DC.
        const auto valueLength = (uint32_t) (block.size() - 80);
        for (int i = 0; i < 4; ++i)
            record[(size_t) (2 + i)] = (char) (valueLength >> (24 - 8 * i));
        // Name and hash sit at the same offsets in block and record: 7 to 38 and 39 to 70.
        record.replace (7, 32, block.substr (7, 32));
        record.replace (39, 32, block.substr (39, 32));
        directory += record;
    }
    return directory;
}

VSimulatedMarwenDevice::Response VSimulatedMarwenDevice::vresponseFor (const std::string& word, bool update)
{
    const juce::ScopedLock sl (lock);
    // The order of precedence is queued, standing, built-in, then the default. An emptied queue
    // stays in the map, hence the second test.
    auto waiting = queued.find (word);
    if (waiting != queued.end() && ! waiting->second.empty())
    {
        auto response = waiting->second.front();
        waiting->second.pop_front();
        return response;
    }
    auto found = standing.find (word);
    if (found != standing.end())
        return found->second;
    if (actsAsDevice)
        return { Action::builtin, {}, 0, 0 };
    // Without an identity, an update connection stays silent where a control connection gets Ok.
    if (update)
        return { Action::silent, {}, 0, 0 };
    return { Action::reply, Vframe ("Ok"), 0, 0 };
}

void VSimulatedMarwenDevice::vserve (Connection& connection, const std::string& message)
{
    // An index and not a reference, because a later push_back may move the records.
    size_t index = 0;
    {
        const juce::ScopedLock sl (lock);
        const auto now = clock != nullptr ? clock->VgetMilliseconds() : (juce::int64) juce::Time::getMillisecondCounter();
        // Recorded before the response goes out, so a client that has its answer can already find
        // the message here. The limit shortens only the record; the full message is still
        // answered.
        received.push_back ({ connection.number, message.substr (0, recordedMessageLimit), now, connection.update, 0,
                              connection.wan });
        index = received.size() - 1;
    }

    // What the peer sent beyond this message before the answer: it did not wait for it.
    const auto noteUnread = [&]
    {
        int waiting = 0;
        // Adds what still waits in the socket to what run has already read into pending.
        ioctl (connection.fd, FIONREAD, &waiting);
        const juce::ScopedLock sl (lock);
        received[index].unreadAtReply = connection.pending.size() + (size_t) juce::jmax (0, waiting);
    };

    const auto response = vresponseFor (VgetWord (message), connection.update);
    // A pause is what the test measures the client against: sleep_for sleeps it whole,
    // where a plain nanosleep ends early at any signal the process receives.
    switch (response.action)
    {
        case Action::reply:
            // The pause comes before noteUnread, so bytes sent during it are counted. It holds up
            // the only serving thread, and other connections wait as well.
            if (response.delayMs > 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (response.delayMs));
            noteUnread();
            vsendAll (connection.fd, response.bytes);
            break;
        case Action::builtin:
        {
            if (response.delayMs > 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (response.delayMs));
            // Worked out after the pause, so it reflects values and files changed in the meantime.
            const auto answer = vbuiltinAnswer (connection, message);
            noteUnread();
            if (! answer.empty())
                vsendAll (connection.fd, answer);
            else
                vnoteUnanswered();
            break;
        }
        case Action::split:
        {
            // A splitAt beyond the end sends everything in the first part and leaves the second
            // empty. The delay applies twice, before each part.
            const auto cut = std::min (response.splitAt, response.bytes.size());
            std::this_thread::sleep_for (std::chrono::milliseconds (response.delayMs));
            noteUnread();
            vsendAll (connection.fd, response.bytes.substr (0, cut));
            std::this_thread::sleep_for (std::chrono::milliseconds (response.delayMs));
            vsendAll (connection.fd, response.bytes.substr (cut));
            break;
        }
        case Action::silent:
            vnoteUnanswered();
            break;
        case Action::drop:
            ::close (connection.fd);
            // Marks the connection as closed: run stops serving its remaining messages and removes
            // it at the end of the pass.
            connection.fd = -1;
            vnoteUnanswered();
            break;
        case Action::reset:
            vreset (connection.fd);
            connection.fd = -1;
            vnoteUnanswered();
            break;
    }
}

void VSimulatedMarwenDevice::vsendAll (int fd, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size())
    {
        // May take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a peer that has gone
        // into an error return instead of a SIGPIPE that ends the process.
        const auto result = ::send (fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        {
            // A loaded machine may leave the reader unscheduled for a while: only a
            // peer that stopped reading for long loses the rest of the answer.
            pollfd writable { fd, POLLOUT, 0 };
            if (poll (&writable, 1, 10000) <= 0)
                return;
            continue;
        }
        if (result <= 0)
            return;
        sent += (size_t) result;
    }
}

void VSimulatedMarwenDevice::vreset (int fd)
{
    // Lingering switched on with a time of 0 makes close send a reset instead of the normal end of
    // stream, and unsent data is discarded.
    const linger hard { 1, 0 };
    setsockopt (fd, SOL_SOCKET, SO_LINGER, &hard, sizeof (hard));
    ::close (fd);
}

void VSimulatedMarwenDevice::vaccept (int fd, bool update, bool wan)
{
    const int connected = ::accept (fd, nullptr, nullptr);
    if (connected < 0)
        return;
    const juce::ScopedLock sl (lock);
    // Numbered from 1 in order of acceptance; the records in received refer to a connection by
    // this number.
    Connection connection { connected, ++accepted, {} };
    connection.update = update;
    connection.wan = wan;
    connections.push_back (std::move (connection));
}

void VSimulatedMarwenDevice::run()
{
    // Large reads: a 1 MiB upload piece then takes a few wake-ups rather than sixteen.
    std::vector<char> chunk (1 << 20);
    // The thread ends by itself after lifetimeMs, even when nobody stops it.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) lifetimeMs;
    while (! threadShouldExit() && juce::Time::getMillisecondCounter() < end)
    {
        std::vector<std::string> toPush, toPushUpdates;
        bool resetNow = false;
        bool stopListening = false;
        // Taken before the requests are read: every stop asked up to here is carried
        // out in this pass, and confirmed once it is.
        const auto stopsTaken = handshake.Vtake();
        int listener = -1, updateListener = -1, wanListener = -1;
        {
            const juce::ScopedLock sl (lock);
            // Taken out under the lock and sent after it, so a client slow to read does not block
            // the threads that call the setters.
            toPush.swap (pushes);
            toPushUpdates.swap (updatePushes);
            resetNow = resetRequested;
            resetRequested = false;
            stopListening = stopListeningRequested;
            stopListeningRequested = false;
            if (stopListening && listenFd >= 0)
            {
                ::close (listenFd);
                listenFd = -1;
            }
            listener = listenFd;
            updateListener = updateListenFd;
            wanListener = wanListenFd;
        }
        for (auto& bytes : toPush)
            for (auto& connection : connections)
                vsendAll (connection.fd, bytes);
        for (auto& bytes : toPushUpdates)
            for (auto& connection : connections)
                if (connection.update)
                    vsendAll (connection.fd, bytes);
        if (resetNow)
        {
            const juce::ScopedLock sl (lock);
            for (auto& connection : connections)
                if (connection.fd >= 0)
                    vreset (connection.fd);
            connections.clear();
        }
        // Confirmed only now, with the listener closed and the connections reset, so the waiting
        // caller finds both done.
        handshake.Vanswer (stopsTaken);

        // Listening sockets and the UDP socket first, then one entry per connection.
        std::vector<pollfd> fds;
        std::vector<int> kinds; // 0 control listener, 1 update listener, 2 UDP, 3 connection, 4 information listener
        for (auto [fd, kind] : { std::pair<int, int> { listener, 0 }, { updateListener, 1 }, { udpFd, 2 }, { wanListener, 4 } })
            if (fd >= 0)
            {
                fds.push_back ({ fd, POLLIN, 0 });
                kinds.push_back (kind);
            }
        // From here on, entry firstConnection + i of fds belongs to connections[i], which the loop
        // below relies on.
        const size_t firstConnection = fds.size();
        for (auto& connection : connections)
        {
            fds.push_back ({ connection.fd, POLLIN, 0 });
            kinds.push_back (3);
        }
        // The 10 ms limit also bounds how long a stop, a push or a reset waits when the sockets
        // are quiet.
        if (poll (fds.data(), (nfds_t) fds.size(), 10) <= 0)
            continue;

        for (size_t index = 0; index < firstConnection; ++index)
        {
            if ((fds[index].revents & POLLIN) == 0)
                continue;
            if (kinds[index] == 2)
            {
                char datagram[65536];
                const auto count = ::recv (udpFd, datagram, sizeof (datagram), MSG_DONTWAIT);
                if (count > 0)
                    vhandleDatagram (std::string (datagram, (size_t) count));
            }
            else
            {
                // New connections go to the end of the list, so the positions of those already
                // polled stay right; they are polled themselves on the next pass.
                vaccept (fds[index].fd, kinds[index] == 1, kinds[index] == 4);
            }
        }

        for (size_t index = firstConnection; index < fds.size(); ++index)
        {
            // Errors and hang-ups count as well as data, because recv is what reveals them.
            if (fds[index].revents == 0)
                continue;
            const size_t which = index - firstConnection;
            if (which >= connections.size())
                break;
            auto& connection = connections[which];
            if (connection.fd < 0)
                continue;
            const auto count = ::recv (connection.fd, chunk.data(), chunk.size(), MSG_DONTWAIT);
            if (count <= 0)
            {
                // 0 means the peer closed its side. An error closes the connection too, unless it
                // only says that there is nothing to read yet.
                if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                {
                    ::close (connection.fd);
                    connection.fd = -1;
                }
                continue;
            }
            connection.pending.append (chunk.data(), (size_t) count);
            // One read may bring several messages; they are served in order until only an
            // incomplete one or nothing is left.
            for (;;)
            {
                const auto start = connection.pending.find ('\x1b');
                if (start == std::string::npos)
                {
                    // Bytes outside a message are dropped without an answer.
                    connection.pending.clear();
                    connection.searched = 0;
                    break;
                }
                // Search only the bytes that came since the last search.
                const auto stop = connection.pending.find ('\r', std::max (start, connection.searched));
                if (stop == std::string::npos)
                {
                    // Drops what precedes the message but keeps its beginning. Everything held has
                    // now been searched, so the next search starts at the first new byte.
                    connection.pending.erase (0, start);
                    connection.searched = connection.pending.size();
                    break;
                }
                std::string message;
                if (start == 0 && stop + 1 == connection.pending.size())
                {
                    // The usual case, one whole message held: take it without a copy.
                    message.swap (connection.pending);
                }
                else
                {
                    message = connection.pending.substr (start, stop - start + 1);
                    connection.pending.erase (0, stop + 1);
                }
                // pending has changed, so the old search position no longer fits it.
                connection.searched = 0;
                vserve (connection, message);
                if (connection.pending.empty())
                {
                    // Give the buffer back, so the next piece does not grow one again.
                    message.clear();
                    connection.pending.swap (message);
                }
                // The response closed the connection, so messages still in pending are left
                // unserved.
                if (connection.fd < 0)
                    break;
            }
        }

        // Closed connections leave the list only after the loops, as removing them earlier would
        // shift the positions that fds is matched against.
        const juce::ScopedLock sl (lock);
        connections.erase (std::remove_if (connections.begin(), connections.end(),
                                           [] (const Connection& c) { return c.fd < 0; }),
                           connections.end());
    }
}
