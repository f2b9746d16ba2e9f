#include "dante/services/VLocalDanteServices.h"

#include "core/VLog.h"
#include "dante/library/dt_dnssd/dt_dns_avahi.h"
#include "dante/services/VDanteServiceSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace
{
    std::unique_ptr<VLocalDanteServices>& localDanteServicesInstance()
    {
        static std::unique_ptr<VLocalDanteServices> instance;
        return instance;
    }

    std::mutex& localDanteServicesInstanceLock()
    {
        static std::mutex instanceLock;
        return instanceLock;
    }

    /** Whether the folder is one only this user can enter: a real folder (no link) of
        this user with mode 0700. */
    bool localDanteServicesPrivateFolder (const std::string& folder)
    {
        struct stat status {};
        return ! folder.empty() && ::lstat (folder.c_str(), &status) == 0 && S_ISDIR (status.st_mode)
               && status.st_uid == ::geteuid() && (status.st_mode & 07777) == 0700;
    }

    bool localDanteServicesMarkAddress (const std::string& path, sockaddr_un& address)
    {
        address = {};
        address.sun_family = AF_UNIX;
        if (path.empty() || path.size() >= sizeof (address.sun_path))
            return false;
        std::memcpy (address.sun_path, path.data(), path.size());
        return true;
    }

    void localDanteServicesPut16 (uint8_t* at, uint16_t value, bool bigEndian)
    {
        at[bigEndian ? 0 : 1] = (uint8_t) (value >> 8);
        at[bigEndian ? 1 : 0] = (uint8_t) value;
    }
}

VLocalDanteServices& VLocalDanteServices::VgetInstance()
{
    std::lock_guard<std::mutex> guard (localDanteServicesInstanceLock());
    auto& instance = localDanteServicesInstance();
    if (instance == nullptr)
        instance = std::make_unique<VLocalDanteServices>();
    return *instance;
}

void VLocalDanteServices::VdeleteInstance()
{
    std::unique_ptr<VLocalDanteServices> old;
    {
        std::lock_guard<std::mutex> guard (localDanteServicesInstanceLock());
        old = std::move (localDanteServicesInstance());
    }
}

bool VLocalDanteServices::VhasInstance()
{
    std::lock_guard<std::mutex> guard (localDanteServicesInstanceLock());
    return localDanteServicesInstance() != nullptr;
}

VLocalDanteServices::VLocalDanteServices() = default;

VLocalDanteServices::~VLocalDanteServices()
{
    Vstop();
}

juce::String VLocalDanteServices::VgetFailure() const
{
    std::lock_guard<std::mutex> guard (lock);
    return failure;
}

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

    const bool managerUp = manager->Vstart();
    const int managerError = errno;
    const bool serverUp = managerUp && server->Vstart();
    const int serverError = errno;
    if (managerUp && serverUp)
    {
        VUtility::VlogMessageString (3, "VLocalDanteServices->Vstart: local Dante services on 127.0.0.1 ports "
                                            + juce::String (server->Vport()) + " and " + juce::String (manager->Vport()));
        ownerMark.Vhold (OwnerMark::VpathFor (options.markFolder, server->Vport(), manager->Vport()));
        mode = Mode::own;
        return mode;
    }

    // A port is taken: another instance's services, or another program.
    const int error = managerUp ? serverError : managerError;
    Vstop();
    juce::String refusal = vcheckHolder (options.serverPort, options.managerPort);
    if (refusal.isEmpty())
    {
        VUtility::VlogMessageString (3, "VLocalDanteServices->Vstart: using the local Dante services of another instance on 127.0.0.1 ports "
                                            + juce::String (options.serverPort) + " and " + juce::String (options.managerPort));
        mode = Mode::peer;
        watchStopping = false;
        watcher = std::thread ([this] { vwatchPeer(); });
        return mode;
    }
    {
        std::lock_guard<std::mutex> guard (lock);
        failure = "The local Dante services cannot start: UDP port "
                  + juce::String (managerUp ? options.serverPort : options.managerPort)
                  + " of 127.0.0.1 is not free (" + juce::String (std::strerror (error)) + "). " + refusal;
    }
    VUtility::VlogMessageString (1, "VLocalDanteServices->Vstart: " + VgetFailure());
    mode = Mode::failed;
    return mode;
}

juce::String VLocalDanteServices::vcheckHolder (uint16_t serverPort, uint16_t managerPort) const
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
    if (! OwnerMark::VisHeldByThisUser (OwnerMark::VpathFor (options.markFolder, serverPort, managerPort)))
        return "Another program holds UDP ports " + juce::String (serverPort) + " and " + juce::String (managerPort)
               + " of 127.0.0.1: they are not the Dante services of another instance of this application, and are not taken for them.";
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

std::string VLocalDanteServices::OwnerMark::VpathFor (const std::string& markFolder, uint16_t serverPort,
                                                     uint16_t managerPort)
{
    std::string folder = markFolder;
    if (folder.empty())
    {
        const char* runtime = std::getenv ("XDG_RUNTIME_DIR");
        if (runtime != nullptr && localDanteServicesPrivateFolder (runtime))
            folder = runtime;
        else
            folder = "/tmp/pelora-" + std::to_string ((unsigned long) ::geteuid());
    }
    ::mkdir (folder.c_str(), 0700);
    if (! localDanteServicesPrivateFolder (folder))
    {
        VUtility::VlogMessageString (2, "VLocalDanteServices: " + juce::String (folder)
                                            + " is no folder of this user alone (mode 0700): no owner mark for the local Dante services");
        return {};
    }
    return folder + "/pelora-dante-services-" + std::to_string (serverPort) + "-" + std::to_string (managerPort);
}

bool VLocalDanteServices::OwnerMark::Vhold (const std::string& markPath)
{
    Vrelease();
    sockaddr_un address {};
    if (! localDanteServicesMarkAddress (markPath, address))
        return false;
    const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // Whoever holds the ports holds the mark: one found at the path was left by an
    // instance that ended.
    ::unlink (markPath.c_str());
    if (::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0 || ::listen (fd, 16) != 0)
    {
        VUtility::VlogMessageString (2, "VLocalDanteServices: cannot hold the owner mark " + juce::String (markPath) + ": "
                                            + juce::String (std::strerror (errno)));
        ::close (fd);
        return false;
    }
    socketFd = fd;
    path = markPath;
    wakeFd = ::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);
    thread = std::thread ([this] {
        for (;;)
        {
            const int fds[2] = { socketFd, wakeFd };
            bool ready[2] = {};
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
    VDanteServiceSocket::Vwake (wakeFd);
    if (thread.joinable())
        thread.join();
    if (socketFd >= 0)
    {
        ::unlink (path.c_str());
        ::close (socketFd);
        socketFd = -1;
    }
    if (wakeFd >= 0)
    {
        ::close (wakeFd);
        wakeFd = -1;
    }
}

bool VLocalDanteServices::OwnerMark::VisHeldByThisUser (const std::string& markPath)
{
    sockaddr_un address {};
    if (! localDanteServicesMarkAddress (markPath, address))
        return false;
    const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool held = false;
    if (::connect (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0)
    {
        ucred peer {};
        socklen_t length = sizeof (peer);
        held = ::getsockopt (fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::geteuid();
    }
    ::close (fd);
    return held;
}

void VLocalDanteServices::vwatchPeer()
{
    for (;;)
    {
        {
            std::unique_lock<std::mutex> guard (watchLock);
            if (watchWake.wait_for (guard, std::chrono::milliseconds (options.peerProbeIntervalMs),
                                    [this] { return watchStopping; }))
                return;
        }
        if (OwnerMark::VisHeldByThisUser (OwnerMark::VpathFor (options.markFolder, options.serverPort, options.managerPort)))
            continue;
        const juce::String reason = "The local Dante services of another instance of the application are gone.";
        VUtility::VlogMessageString (1, "VLocalDanteServices->vwatchPeer: " + reason);
        if (onPeerLost)
            onPeerLost (reason);
        return;
    }
}
