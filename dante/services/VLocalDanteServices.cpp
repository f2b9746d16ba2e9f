/*
 * Either runs the local Dante services, a manager and a ConMon server, in this process or relies
 * on those of another instance. vstart builds both on one VDanteInterfaceChoice and starts them;
 * when a port is taken it undoes this and lets vcheckHolder judge the holder. An instance that
 * runs them holds an owner mark, a listening abstract Unix socket whose random part is recorded in
 * a folder; another instance finds it there and watches it from a thread. VbeginStart and
 * VfinishStart put the start on its own thread, and Vstop takes everything down.
 */
#include "dante/services/VLocalDanteServices.h"

#include "core/VAppDataFolder.h"
#include "core/VLog.h"
#include "dante/VDanteInstanceSlot.h"
#include "dante/library/dt_dnssd/dt_dns_avahi.h"
#include "dante/services/VDanteServiceSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace
{
    constexpr const char* localDanteServicesMarkPrefix = "pelora-dante-services-";
    constexpr size_t localDanteServicesRandomBytes = 16;

    /** The abstract-namespace address of a mark's name: a leading zero byte, then the
        name; its length is the address's length. */
    socklen_t localDanteServicesMarkAddress (const std::string& name, sockaddr_un& address)
    {
        address = {};
        address.sun_family = AF_UNIX;
        // Returning 0 tells callers that the name cannot be used. The longest name built here has
        // a 22-character prefix, two 5-digit ports, two hyphens and 32 random digits: 66
        // characters, which fit.
        if (name.empty() || name.size() + 1 > sizeof (address.sun_path))
            return 0;
        std::memcpy (address.sun_path + 1, name.data(), name.size());
        // An abstract name is every byte the length covers, zeros included, so the length must
        // stop at the name's end; sizeof (address) would mean a different name. For 66 characters
        // it is 2 + 1 + 66 = 69.
        return (socklen_t) (offsetof (sockaddr_un, sun_path) + 1 + name.size());
    }

    /** The record of the mark of the services on those ports in the network namespace of
        the calling thread (named by the namespace's inode): instances in two namespaces
        that share the folder keep a record each. */
    std::string localDanteServicesRecordPath (const std::string& folder, uint16_t serverPort, uint16_t managerPort)
    {
        std::string path = folder + "/mark-" + std::to_string (serverPort) + "-" + std::to_string (managerPort);
        struct stat status {};
        // The thread's own namespace is asked first, as threads of one process may be in different
        // ones; the process's entry serves where thread-self is absent. With ports 5000 and 6000
        // and inode 77 the record is mark-5000-6000-77.
        if (::stat ("/proc/thread-self/ns/net", &status) == 0 || ::stat ("/proc/self/ns/net", &status) == 0)
            path += "-" + std::to_string ((unsigned long long) status.st_ino);
        return path;
    }

    std::string localDanteServicesMarkName (uint16_t serverPort, uint16_t managerPort, const std::string& random)
    {
        return localDanteServicesMarkPrefix + std::to_string (serverPort) + "-" + std::to_string (managerPort) + "-" + random;
    }

    /** A new random part: 16 bytes from the kernel in hexadecimal; empty on failure. */
    std::string localDanteServicesRandom()
    {
        uint8_t bytes[localDanteServicesRandomBytes] = {};
        size_t got = 0;
        while (got < sizeof (bytes))
        {
            const ssize_t n = ::getrandom (bytes + got, sizeof (bytes) - got, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return {};
            got += (size_t) n;
        }
        static const char digits[] = "0123456789abcdef";
        std::string text;
        for (const uint8_t b : bytes)
        {
            text.push_back (digits[b >> 4]);
            text.push_back (digits[b & 15]);
        }
        return text;
    }

    std::string localDanteServicesMode (mode_t mode)
    {
        char text[8];
        std::snprintf (text, sizeof (text), "%04o", (unsigned) (mode & 07777));
        return text;
    }

    /** The random part recorded in the file, or what is wrong with the record
        (`found` false: there is none). */
    std::string localDanteServicesReadRecord (const std::string& path, std::string& random, bool& found)
    {
        found = true;
        // O_NOFOLLOW makes a symbolic link fail with ELOOP, and O_NONBLOCK keeps the open from
        // hanging on a pipe at that path. The checks that follow use the open descriptor, so they
        // judge the very file that is read.
        const int fd = ::open (path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
        {
            found = errno != ENOENT;
            return errno == ELOOP ? std::string ("it is a symbolic link") : std::string (std::strerror (errno));
        }
        struct stat status {};
        std::string problem;
        // Room for 32 digits, one line end and the final zero. At most 33 bytes are read, so a
        // record with more digits comes out longer than 32 and is refused below.
        char text[2 * localDanteServicesRandomBytes + 2] = {};
        ssize_t length = 0;
        if (::fstat (fd, &status) != 0)
            problem = std::strerror (errno);
        else if (! S_ISREG (status.st_mode))
            problem = "it is not a file";
        else if (status.st_uid != ::geteuid())
            problem = "it belongs to uid " + std::to_string ((unsigned long) status.st_uid);
        else if ((status.st_mode & 0077) != 0)
            problem = "its mode is " + localDanteServicesMode (status.st_mode) + ", not 0600";
        else if ((length = ::read (fd, text, sizeof (text) - 1)) < 0)
            problem = std::strerror (errno);
        ::close (fd);
        // A failed read leaves length at -1; returning here keeps that from the string's
        // constructor.
        if (! problem.empty())
            return problem;
        std::string value (text, (size_t) length);
        while (! value.empty() && (value.back() == '\n' || value.back() == '\r'))
            value.pop_back();
        const bool wellFormed = value.size() == 2 * localDanteServicesRandomBytes
                                && std::all_of (value.begin(), value.end(), [] (char c) { return std::isxdigit ((unsigned char) c) != 0; });
        if (! wellFormed)
            return "it holds no mark name";
        random = value;
        return {};
    }

    void localDanteServicesPut16 (uint8_t* at, uint16_t value, bool bigEndian)
    {
        at[bigEndian ? 0 : 1] = (uint8_t) (value >> 8);
        at[bigEndian ? 1 : 0] = (uint8_t) value;
    }
}

VLocalDanteServices& VLocalDanteServices::VgetInstance()
{
    return VDanteInstanceSlot<VLocalDanteServices>::Vget();
}

void VLocalDanteServices::VdeleteInstance()
{
    VDanteInstanceSlot<VLocalDanteServices>::Vdelete();
}

bool VLocalDanteServices::VhasInstance()
{
    return VDanteInstanceSlot<VLocalDanteServices>::Vfind() != nullptr;
}

VLocalDanteServices::VLocalDanteServices() = default;

VLocalDanteServices::~VLocalDanteServices()
{
    // Joins the threads; destroying a std::thread that is still joinable would end the process.
    Vstop();
}

juce::String VLocalDanteServices::VgetFailure() const
{
    std::lock_guard<std::mutex> guard (lock);
    return failure;
}

// Sends one request to the port on loopback and answers 1 when a reply at least as long as the
// request comes in time, -1 when the kernel reports the port as refused, and 0 otherwise, as on
// silence or a local error. Blocks for up to timeoutMs while it waits for the reply.
int VLocalDanteServices::Vprobe (uint16_t port, bool conmon, int timeoutMs)
{
    const int fd = ::socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons (port);
    to.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    int result = 0;
    // Connecting a UDP socket sends nothing, but makes the kernel report a refused port as
    // ECONNREFUSED and drop datagrams from other addresses.
    if (::connect (fd, reinterpret_cast<const sockaddr*> (&to), sizeof (to)) == 0)
    {
        // A keepalive of each protocol: the ConMon server's 10-byte little-endian NULL
        // request, the manager's 20-byte big-endian opcode 0 of protocol 0x1001.
        uint8_t request[20] = {};
        size_t size = conmon ? 10 : 20;
        if (conmon)
        {
            localDanteServicesPut16 (request, 0x1503, false);
            localDanteServicesPut16 (request + 2, 10, false);
            localDanteServicesPut16 (request + 4, 1, false);
        }
        else
        {
            localDanteServicesPut16 (request, 0x1001, true);
            localDanteServicesPut16 (request + 2, 20, true);
            localDanteServicesPut16 (request + 4, 1, true);
        }
        if (::send (fd, request, size, MSG_NOSIGNAL) == (ssize_t) size)
        {
            pollfd wait { fd, POLLIN, 0 };
            if (::poll (&wait, 1, timeoutMs) > 0)
            {
                uint8_t answer[2048];
                const ssize_t got = ::recv (fd, answer, sizeof (answer), MSG_DONTWAIT);
                result = got >= (ssize_t) size ? 1 : (got < 0 && errno == ECONNREFUSED ? -1 : 0);
            }
        }
        else if (errno == ECONNREFUSED)
        {
            result = -1;
        }
    }
    ::close (fd);
    return result;
}

VLocalDanteServices::Mode VLocalDanteServices::Vstart (Options startOptions)
{
    // The manager's scan of the interfaces is the first reading; it is kept for Dante
    // processing, which starts right after the services.
    const VNetworkInterfaces::ScopedReading reading;
    const auto started = vstart (std::move (startOptions));
    // Taken only now, since vstart locks the same mutex to write the failure and would deadlock
    // under it.
    std::lock_guard<std::mutex> guard (lock);
    interfaceReading = reading.Vtake();
    return started;
}

VNetworkInterfaces::Reading VLocalDanteServices::VtakeInterfaceReading()
{
    std::lock_guard<std::mutex> guard (lock);
    return std::exchange (interfaceReading, {});
}

VLocalDanteServices::Mode VLocalDanteServices::vstart (Options startOptions)
{
    if (mode != Mode::stopped)
        return mode;
    options = std::move (startOptions);
    choice = std::make_unique<VDanteInterfaceChoice> (options.choiceFile);

    VConMonManagerService::Options managerOptions;
    managerOptions.port = options.managerPort;
    managerOptions.clock = options.clock;
    managerOptions.readInterfaces = options.readInterfaces;
    managerOptions.watchNetlink = options.watchNetlink;
    managerOptions.deviceName = VConMonLocalServer::VgetHostDeviceName();
    managerOptions.ownerLookup = options.ownerLookup;
    manager = std::make_unique<VConMonManagerService> (*choice, managerOptions);

    const dt_dns_service* dnssd = options.dnssd;
    // A DNS-SD service given in the options comes first. One made here belongs to this object,
    // which deletes it in Vstop after the server that uses it. With neither, the server gets a
    // null pointer.
    if (dnssd == nullptr && options.useAvahi)
    {
        avahi = dt_dns_avahi_new();
        dnssd = avahi != nullptr ? dt_dns_avahi_service (avahi) : nullptr;
    }
    VConMonLocalServer::Options serverOptions;
    serverOptions.port = options.serverPort;
    serverOptions.dnssd = dnssd;
    serverOptions.clock = options.clock;
    serverOptions.ownerLookup = options.ownerLookup;
    server = std::make_unique<VConMonLocalServer> (*choice, serverOptions);

    // The manager goes first, and the server is not tried without it. Each errno is copied at
    // once, because later calls, Vstop among them, may change it.
    const bool managerUp = manager->Vstart();
    const int managerError = errno;
    const bool serverUp = managerUp && server->Vstart();
    const int serverError = errno;
    if (managerUp && serverUp)
    {
        VUtility::VlogMessageString (3, "VLocalDanteServices->Vstart: local Dante services on 127.0.0.1 ports "
                                            + juce::String (server->Vport()) + " and " + juce::String (manager->Vport()));
        // The result is not checked: without a mark these services still run, but vcheckHolder in
        // another instance refuses them as a peer.
        ownerMark.Vhold (options.markFolder, server->Vport(), manager->Vport());
        mode = Mode::own;
        return mode;
    }

    // A port is taken: another instance's services, or another program.
    const int error = managerUp ? serverError : managerError;
    // Gives up whichever half did start, since the services are run as a pair. It also sets mode
    // to stopped, so the final mode is assigned only after it.
    Vstop();
    juce::String refusal = vcheckHolder (options.serverPort, options.managerPort);
    if (refusal.isEmpty())
    {
        VUtility::VlogMessageString (3, "VLocalDanteServices->Vstart: using the local Dante services of another instance on 127.0.0.1 ports "
                                            + juce::String (options.serverPort) + " and " + juce::String (options.managerPort));
        mode = Mode::peer;
        // Vstop has just set this flag; left so, the watcher would end at its first wait. No
        // watcher runs at this point, so no lock is needed.
        watchStopping = false;
        watcher = std::thread ([this] { vwatchPeer(); });
        return mode;
    }
    {
        // The lock is released at the end of this block because VgetFailure, called below, takes
        // it again.
        std::lock_guard<std::mutex> guard (lock);
        failure = "The local Dante services cannot start: UDP port "
                  + juce::String (managerUp ? options.serverPort : options.managerPort)
                  + " of 127.0.0.1 is not free (" + juce::String (std::strerror (error)) + "). " + refusal;
    }
    VUtility::VlogMessageString (1, "VLocalDanteServices->Vstart: " + VgetFailure());
    mode = Mode::failed;
    return mode;
}

// Decides whether the holder of both ports can serve as the peer. An empty answer means yes and
// leaves its mark in peerMarkName; other text is the refusal that vstart puts into the failure.
// The tests run in turn: the owner of each socket, an answer to a probe on each port, then the
// owner mark.
juce::String VLocalDanteServices::vcheckHolder (uint16_t serverPort, uint16_t managerPort)
{
    // Who holds each port, as the kernel says: both must be sockets of this user.
    for (const uint16_t port : { serverPort, managerPort })
    {
        sockaddr_in bound {};
        bound.sin_family = AF_INET;
        bound.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        bound.sin_port = htons (port);
        const sockaddr_in none {};
        const auto owner = options.ownerLookup ? options.ownerLookup (bound, none, VLocalSocketOwner::Reach::senders)
                                               : VLocalSocketOwner::VlookUpBound (bound);
        if (owner.found && ! owner.VisThisUser())
            return "Another program holds UDP port " + juce::String (port) + " of 127.0.0.1 ("
                   + juce::String (owner.Vdescribe()) + ", not this user): it is not taken for the Dante services.";
    }
    const int serverAnswer = Vprobe (serverPort, true, options.probeTimeoutMs);
    const int managerAnswer = Vprobe (managerPort, false, options.probeTimeoutMs);
    if (serverAnswer != 1 || managerAnswer != 1)
        return "No Dante service answers there.";
    // Sockets of this user answer: the mark tells whether an instance of this
    // application runs them here. What was found is said as found: the first instance
    // may be this user's own, whose mark could not be made.
    const auto mark = OwnerMark::Vfind (options.markFolder, serverPort, managerPort);
    if (! mark.held)
        return "UDP ports " + juce::String (serverPort) + " and " + juce::String (managerPort)
               + " of 127.0.0.1 are held by sockets of this user (uid " + juce::String ((int) ::geteuid())
               + ") that answer like the Dante services, but " + juce::String (mark.reason)
               + ": they are not taken for the Dante services of another instance of this application.";
    peerMarkName = mark.name;
    return {};
}

void VLocalDanteServices::VbeginStart (Options startOptions)
{
    if (starter.joinable() || mode != Mode::stopped)
        return;
    starter = std::thread ([this, startOptions = std::move (startOptions)]() mutable { Vstart (std::move (startOptions)); });
}

VLocalDanteServices::Mode VLocalDanteServices::VfinishStart()
{
    // Joining before mode is read means the start has ended; with no start begun, the present mode
    // is returned.
    if (starter.joinable())
        starter.join();
    return mode;
}

void VLocalDanteServices::Vstop()
{
    // A start begun on its own thread ends first; that thread itself stops here when a
    // port is taken.
    if (starter.joinable() && starter.get_id() != std::this_thread::get_id())
        starter.join();
    {
        // Set under watchLock so that the change cannot fall between the watcher's test of the
        // flag and its wait, where the wake-up would be lost.
        std::lock_guard<std::mutex> guard (watchLock);
        watchStopping = true;
    }
    watchWake.notify_all();
    if (watcher.joinable())
        watcher.join();
    // The mark goes before the ports: once they are free, another instance may take
    // them and leave its own mark at the path.
    ownerMark.Vrelease();
    if (server != nullptr)
        server->Vstop();
    if (manager != nullptr)
        manager->Vstop();
    // Both were built on *choice, and the server on the Avahi service too, so they are destroyed
    // before these. The null tests let vstart call this after half a start, and the destructor
    // after an earlier stop.
    server.reset();
    manager.reset();
    choice.reset();
    if (avahi != nullptr)
    {
        dt_dns_avahi_delete (avahi);
        avahi = nullptr;
    }
    mode = Mode::stopped;
}

std::string VLocalDanteServices::OwnerMark::VfolderFor (const std::string& markFolder)
{
    // The folder is made if absent, and an existing one is left as it is. A failure is not
    // reported here but found by VcheckFolder, which Vhold and Vfind run next.
    std::string folder = markFolder;
    if (folder.empty())
    {
        const auto data = VAppDataFolder::VgetDataFolder();
        data.createDirectory();
        folder = data.getChildFile ("DanteServices").getFullPathName().toStdString();
    }
    ::mkdir (folder.c_str(), 0700);
    return folder;
}

std::string VLocalDanteServices::OwnerMark::VcheckFolder (const std::string& folder)
{
    struct stat status {};
    // lstat looks at the entry itself, so a symbolic link is seen as one instead of as its target.
    // The texts returned are clauses, as Vfind puts them after the folder's name.
    if (folder.empty() || ::lstat (folder.c_str(), &status) != 0)
        return "it cannot be made (" + std::string (std::strerror (errno)) + ")";
    if (S_ISLNK (status.st_mode))
        return "it is a symbolic link";
    if (! S_ISDIR (status.st_mode))
        return "it is not a folder";
    if (status.st_uid != ::geteuid())
        return "it belongs to uid " + std::to_string ((unsigned long) status.st_uid);
    // The mode must match exactly, special bits included: 0750 and 01700 are both refused.
    if ((status.st_mode & 07777) != 0700)
        return "its mode is " + localDanteServicesMode (status.st_mode) + ", not 0700";
    return {};
}

// Listens on a fresh abstract name, records its random part in a file and leaves a thread to
// accept callers. The socket, path and name become members only once the record is in place; a
// failure before that logs, closes what was opened and returns false with no mark held.
bool VLocalDanteServices::OwnerMark::Vhold (const std::string& markFolder, uint16_t serverPort, uint16_t managerPort)
{
    Vrelease();
    const auto folder = VfolderFor (markFolder);
    if (const auto problem = VcheckFolder (folder); ! problem.empty())
    {
        VUtility::VlogMessageString (2, "VLocalDanteServices: " + juce::String (folder)
                                            + " is no folder of this user alone (mode 0700): no owner mark for the local Dante services");
        return false;
    }
    // A new name at each start: one another user saw while an instance held it names
    // nothing the next time.
    const auto random = localDanteServicesRandom();
    const auto markName = localDanteServicesMarkName (serverPort, managerPort, random);
    sockaddr_un address {};
    const socklen_t length = random.empty() ? 0 : localDanteServicesMarkAddress (markName, address);
    const int fd = length > 0 ? ::socket (AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0) : -1;
    // bind alone would not do: VisHeldByThisUser connects to the name, which needs a listener, and
    // SO_PEERCRED then gives it the credentials taken at listen.
    if (fd < 0 || ::bind (fd, reinterpret_cast<const sockaddr*> (&address), length) != 0 || ::listen (fd, 16) != 0)
    {
        VUtility::VlogMessageString (2, "VLocalDanteServices: cannot hold the owner mark " + juce::String (markName) + ": "
                                            + juce::String (std::strerror (errno)));
        if (fd >= 0)
            ::close (fd);
        return false;
    }

    // The record is written beside its place and renamed over it: a reader finds the
    // old name or the new one whole, and the name is held before it is recorded.
    const auto path = localDanteServicesRecordPath (folder, serverPort, managerPort);
    const auto temporary = path + "." + std::to_string ((long) ::getpid()) + ".new";
    const std::string content = random + "\n";
    ::unlink (temporary.c_str());      // left by a process of this number that ended
    // O_EXCL makes sure the file is a new one with this owner and mode, which
    // localDanteServicesReadRecord demands before it reads a record.
    const int file = ::open (temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    const bool written = file >= 0 && ::write (file, content.data(), content.size()) == (ssize_t) content.size();
    // Kept before close, which may change errno; rename's own error is used when the write went
    // well.
    const int writeError = errno;
    if (file >= 0)
        ::close (file);
    if (! written || ::rename (temporary.c_str(), path.c_str()) != 0)
    {
        VUtility::VlogMessageString (2, "VLocalDanteServices: cannot hold the owner mark " + juce::String (path) + ": "
                                            + juce::String (std::strerror (written ? errno : writeError)));
        ::unlink (temporary.c_str());
        ::close (fd);
        return false;
    }
    socketFd = fd;
    recordPath = path;
    name = markName;
    wake.Vopen();
    thread = std::thread ([this] {
        for (;;)
        {
            const int fds[2] = { socketFd, wake.VgetHandle() };
            bool ready[2] = {};
            // The wake handle ends the wait early for Vrelease. On any other return the queue is
            // emptied: the socket is non-blocking, so accept4 gives -1 once no caller is left.
            VDanteServiceSocket::Vwait (fds, ready, 2, 1000);
            if (ready[1])
                return;
            // Another instance only asks who listens: its connection is closed at once.
            for (int taken = ::accept4 (socketFd, nullptr, nullptr, SOCK_CLOEXEC); taken >= 0;
                 taken = ::accept4 (socketFd, nullptr, nullptr, SOCK_CLOEXEC))
                ::close (taken);
        }
    });
    return true;
}

void VLocalDanteServices::OwnerMark::Vrelease()
{
    // The thread is stopped before its socket is closed; otherwise it could go on using a
    // descriptor number that was given out again. socketFd is -1 after a release, so a second call
    // leaves the record alone.
    wake.Vwake();
    if (thread.joinable())
        thread.join();
    if (socketFd >= 0)
    {
        // The record goes with the mark, unless another instance recorded its own since.
        std::string random;
        bool found = false;
        // The record holds only the random part, so it is compared with the tail of the name: for
        // 66 characters, the 32 from position 34 on. A record that cannot be read stays in place.
        // The size test keeps the subtraction from wrapping.
        if (localDanteServicesReadRecord (recordPath, random, found).empty() && name.size() >= random.size()
            && name.compare (name.size() - random.size(), random.size(), random) == 0)
            ::unlink (recordPath.c_str());
        ::close (socketFd);
        socketFd = -1;
    }
    wake.Vclose();
    name.clear();
    recordPath.clear();
}

VLocalDanteServices::OwnerMark::Finding VLocalDanteServices::OwnerMark::Vfind (const std::string& markFolder,
                                                                            uint16_t serverPort, uint16_t managerPort)
{
    // Reasons are written as clauses without a capital or full stop, because vcheckHolder sets
    // them in the middle of its sentence.
    Finding finding;
    const auto folder = VfolderFor (markFolder);
    if (const auto problem = VcheckFolder (folder); ! problem.empty())
    {
        finding.reason = "their owner mark cannot be kept in " + folder + ": " + problem;
        return finding;
    }
    const auto path = localDanteServicesRecordPath (folder, serverPort, managerPort);
    std::string random;
    bool found = false;
    if (const auto problem = localDanteServicesReadRecord (path, random, found); ! problem.empty())
    {
        finding.reason = found ? "the record of their owner mark, " + path + ", cannot be read (" + problem + ")"
                               : "no instance of this application recorded an owner mark for them in " + folder
                                     + " for this network namespace";
        return finding;
    }
    finding.name = localDanteServicesMarkName (serverPort, managerPort, random);
    // The record alone proves nothing, since it outlives an instance that crashed; what counts is
    // a process listening on the recorded name. holder stays -1 when none was reached, and
    // otherwise carries the listener's uid for the reason below.
    long holder = -1;
    finding.held = VisHeldByThisUser (finding.name, &holder);
    if (! finding.held)
        finding.reason = holder < 0 ? "no process holds their owner mark (recorded in " + path + ") in this network namespace"
                                    : "their owner mark (recorded in " + path + ") is held by a process of uid "
                                          + std::to_string (holder) + ", not this user";
    return finding;
}

// Connects to the name and lets the kernel say whose process listens there; no data is exchanged.
// Abstract names belong to a network namespace, so a holder in another one is not found.
bool VLocalDanteServices::OwnerMark::VisHeldByThisUser (const std::string& markName, long* holder)
{
    if (holder != nullptr)
        *holder = -1;
    sockaddr_un address {};
    const socklen_t length = localDanteServicesMarkAddress (markName, address);
    if (length == 0)
        return false;
    const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool held = false;
    if (::connect (fd, reinterpret_cast<const sockaddr*> (&address), length) == 0)
    {
        ucred peer {};
        socklen_t size = sizeof (peer);
        if (::getsockopt (fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0)
        {
            held = peer.uid == ::geteuid();
            if (holder != nullptr)
                *holder = (long) peer.uid;
        }
    }
    ::close (fd);
    return held;
}

// Runs on the watcher thread in peer mode and ends on Vstop or at the first loss, so onPeerLost is
// called at most once per start. mode stays peer until Vstop.
void VLocalDanteServices::vwatchPeer()
{
    for (;;)
    {
        {
            std::unique_lock<std::mutex> guard (watchLock);
            // wait_for returns the flag: true means stopping, false means the interval has passed
            // and a check is due.
            if (watchWake.wait_for (guard, std::chrono::milliseconds (options.peerProbeIntervalMs),
                                    [this] { return watchStopping; }))
                return;
        }
        // The name is the one found at the start, so a peer that restarted counts as gone: its new
        // mark has new random digits.
        if (OwnerMark::VisHeldByThisUser (peerMarkName))
            continue;
        const juce::String reason = "The local Dante services of another instance of the application are gone.";
        VUtility::VlogMessageString (1, "VLocalDanteServices->vwatchPeer: " + reason);
        // The callback runs on the thread that Vstop joins, so it must not call Vstop or wait for
        // a thread that does.
        if (onPeerLost)
            onPeerLost (reason);
        return;
    }
}
