#include "dante/services/VLocalDanteServices.h"

#include "core/VLog.h"
#include "dante/library/dt_dnssd/dt_dns_avahi.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>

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
        ownerMark = vtakeOwnerMark (server->Vport(), manager->Vport());
        mode = Mode::own;
        return mode;
    }

    // A port is taken: another instance's services, or another program.
    const int error = managerUp ? serverError : managerError;
    Vstop();
    const int serverAnswer = Vprobe (options.serverPort, true, options.probeTimeoutMs);
    const int managerAnswer = Vprobe (options.managerPort, false, options.probeTimeoutMs);
    if (serverAnswer == 1 && managerAnswer == 1)
    {
        VUtility::VlogMessageString (3, "VLocalDanteServices->Vstart: using the local Dante services already running on 127.0.0.1 ports "
                                            + juce::String (options.serverPort) + " and " + juce::String (options.managerPort));
        mode = Mode::peer;
        const int mark = vtakeOwnerMark (options.serverPort, options.managerPort);
        if (mark >= 0)
        {
            ::close (mark);       // nobody holds it: not an instance of this application
            return mode;
        }
        watchStopping = false;
        watcher = std::thread ([this] { vwatchPeer(); });
        return mode;
    }
    {
        std::lock_guard<std::mutex> guard (lock);
        failure = "The local Dante services cannot start: UDP port "
                  + juce::String (managerUp ? options.serverPort : options.managerPort)
                  + " of 127.0.0.1 is not free (" + juce::String (std::strerror (error))
                  + ") and no Dante service answers there.";
    }
    VUtility::VlogMessageString (1, "VLocalDanteServices->Vstart: " + VgetFailure());
    mode = Mode::failed;
    return mode;
}

void VLocalDanteServices::Vstop()
{
    {
        std::lock_guard<std::mutex> guard (watchLock);
        watchStopping = true;
    }
    watchWake.notify_all();
    if (watcher.joinable())
        watcher.join();
    if (server != nullptr)
        server->Vstop();
    if (manager != nullptr)
        manager->Vstop();
    server.reset();
    manager.reset();
    choice.reset();
    if (ownerMark >= 0)
    {
        ::close (ownerMark);
        ownerMark = -1;
    }
    if (avahi != nullptr)
    {
        dt_dns_avahi_delete (avahi);
        avahi = nullptr;
    }
    mode = Mode::stopped;
}

int VLocalDanteServices::vtakeOwnerMark (uint16_t serverPort, uint16_t managerPort)
{
    const int fd = ::socket (AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const std::string name = "pelora-dante-services-" + std::to_string (serverPort) + "-" + std::to_string (managerPort);
    std::memcpy (address.sun_path + 1, name.data(), name.size());     // abstract: a leading 0
    const auto length = (socklen_t) (offsetof (sockaddr_un, sun_path) + 1 + name.size());
    if (::bind (fd, reinterpret_cast<const sockaddr*> (&address), length) != 0)
    {
        ::close (fd);
        return -1;
    }
    return fd;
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
        const int mark = vtakeOwnerMark (options.serverPort, options.managerPort);
        if (mark < 0)
            continue;
        ::close (mark);
        const juce::String reason = "The local Dante services of another instance of the application are gone.";
        VUtility::VlogMessageString (1, "VLocalDanteServices->vwatchPeer: " + reason);
        if (onPeerLost)
            onPeerLost (reason);
        return;
    }
}
