#pragma once

#include "dante/services/VConMonLocalServer.h"
#include "dante/services/VConMonManagerService.h"
#include "dante/services/VDanteInterfaceChoice.h"
#include "net/VNetworkClock.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

struct dt_dns_avahi;

/**
    The local Dante services the Dante layer talks to, run by the application itself:
    the ConMon server (`VConMonLocalServer`, 127.0.0.1 port 8900) and the ConMon manager
    (`VConMonManagerService`, 127.0.0.1 port 8850), each on a thread of its own, with
    the interface choice they share. They start before Dante processing.

    `Vstart` binds both ports. When either is taken, it asks both ports whether a
    service answers (a keepalive each, `probeTimeoutMs`): when both answer, the services
    there are used (`Mode::peer`). Otherwise the services cannot run (`Mode::failed`,
    `VgetFailure` says why).

    An instance that runs the services also holds an abstract local socket named after
    the two ports ("pelora-dante-services-<server>-<manager>"), which the system frees
    when the process ends, however it ends. A peer that holds that name is another
    instance of the application: a watcher thread looks every `peerProbeIntervalMs`
    whether the name is still held and calls `onPeerLost` once when it is not. (Services
    of some other kind are used without being watched.) The watch sends nothing to the
    services.

    DNS-SD: the server gets a layer over the Avahi client of its own (its own client on
    its own thread), unless the options give a service (tests give the loopback stand-in).

    One instance per process (`VgetInstance`, message thread); `Vstop` ends everything.
*/
class VLocalDanteServices
{
public:
    enum class Mode { stopped, own, peer, failed };

    struct Options
    {
        uint16_t serverPort = VConMonLocalServer::defaultPort;
        uint16_t managerPort = VConMonManagerService::defaultPort;
        /** The DNS-SD service of the server; its own Avahi client when null and `useAvahi`. */
        const dt_dns_service* dnssd = nullptr;
        bool useAvahi = true;
        std::function<std::vector<VDanteServiceInterface>()> readInterfaces;
        bool watchNetlink = true;
        /** Where the interface choice is kept; none when empty. */
        juce::File choiceFile;
        std::shared_ptr<VNetworkClock> clock;
        /** Who owns a sender's socket (both services); the kernel's tables when not set. */
        VLocalSocketOwner::Lookup ownerLookup;
        int probeTimeoutMs = 500;
        int peerProbeIntervalMs = 1000;
    };

    static VLocalDanteServices& VgetInstance();
    /** Stops and deletes the instance (tests, shut-down). */
    static void VdeleteInstance();
    static bool VhasInstance();

    VLocalDanteServices();
    ~VLocalDanteServices();

    /** Starts the services (or finds another instance's); a second call while running
        answers the mode in force. */
    Mode Vstart (Options options);
    void Vstop();

    Mode VgetMode() const { return mode; }
    juce::String VgetFailure() const;
    VConMonLocalServer* VgetServer() const { return server.get(); }
    VConMonManagerService* VgetManager() const { return manager.get(); }
    VDanteInterfaceChoice* VgetChoice() const { return choice.get(); }

    /** Called on the watcher thread when the other instance's services went. */
    std::function<void (const juce::String& reason)> onPeerLost;

    /** Whether a service answers on that port: the ConMon server (`conmon` true) or the
        manager. -1: refused; 0: no answer in time; 1: answered. */
    static int Vprobe (uint16_t port, bool conmon, int timeoutMs);

private:
    Options options;
    std::atomic<Mode> mode { Mode::stopped };
    juce::String failure;
    mutable std::mutex lock;
    std::unique_ptr<VDanteInterfaceChoice> choice;
    std::unique_ptr<VConMonManagerService> manager;
    std::unique_ptr<VConMonLocalServer> server;
    dt_dns_avahi* avahi = nullptr;
    int ownerMark = -1;            ///< the abstract socket held while the services run here
    std::thread watcher;
    std::mutex watchLock;
    std::condition_variable watchWake;
    bool watchStopping = false;

    void vwatchPeer();
    /** Binds the abstract name of these ports: the socket, or -1 when it is held. */
    static int vtakeOwnerMark (uint16_t serverPort, uint16_t managerPort);
};
