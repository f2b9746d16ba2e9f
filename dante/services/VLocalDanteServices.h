#pragma once

#include "dante/services/VConMonLocalServer.h"
#include "dante/services/VConMonManagerService.h"
#include "core/VNetworkInterfaces.h"
#include "dante/services/VDanteInterfaceChoice.h"
#include "net/VNetworkClock.h"
#include "net/VWakeEvent.h"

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

    `Vstart` binds both ports. When either is taken, the program holding them is used
    as the services (`Mode::peer`) only when it is another instance of this application
    run by this user: both ports belong to sockets of this user (`VLocalSocketOwner`),
    both answer a keepalive (`probeTimeoutMs`), and the instance holds the owner mark.
    Otherwise the services cannot run (`Mode::failed`, `VgetFailure` says why: the port
    and who holds it).

    The owner mark is a listening local stream socket in the abstract namespace (no
    file: nothing to create first or leave behind) named
    "pelora-dante-services-<server>-<manager>-<random>", whose random part is new at each
    start and recorded in "mark-<server>-<manager>-<namespace>" of the mark folder (the
    network namespace's inode: one record per namespace), a folder of this user alone
    (mode 0700). Another user can neither read the record nor know the name
    before the services take it, cannot take it while they hold it, and cannot fake it: a
    second instance reads the record, connects and asks the kernel who listens
    (SO_PEERCRED). Abstract names belong to one network namespace, so the mark holds only
    where the services' ports are: an instance in another namespace sharing the folder
    finds no mark there. The owner answers connections on a thread of its own. A watcher
    thread of the second instance connects every `peerProbeIntervalMs` and calls
    `onPeerLost` once when the mark is gone. The watch sends nothing to the services.
    Where the mark cannot be made or found, `VgetFailure` says what was found (the
    folder's owner or mode, the record, who holds the name).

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
        /** Where the owner mark's name is recorded: a folder of this user with mode
            0700 (made when missing). Empty: "DanteServices" in the data folder. */
        std::string markFolder;
        /** Who owns a sender's socket (both services; also asked with a zero
            destination for the sockets holding the ports); the kernel's tables when
            not set. */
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
    /** `Vstart` on a thread of its own, so that the services come up while the caller
        goes on; `VfinishStart` waits for it and answers the mode. Nothing else may be
        asked of the instance in between (`Vstop` waits for the start first). */
    void VbeginStart (Options options);
    Mode VfinishStart();
    void Vstop();

    /** What the last start read of the machine's interfaces (the manager's scan, the
        resolver file), handed over once: Dante processing, which starts right after
        the services and looks the interfaces up again while it builds, answers from it
        (`VNetworkInterfaces::ScopedReading`). Asked after `VfinishStart`. */
    VNetworkInterfaces::Reading VtakeInterfaceReading();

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

    /** The owner mark of the services on two ports: held by the instance that runs
        them, asked by another. */
    class OwnerMark
    {
    public:
        OwnerMark() = default;
        ~OwnerMark() { Vrelease(); }
        OwnerMark (const OwnerMark&) = delete;
        OwnerMark& operator= (const OwnerMark&) = delete;

        /** The mark folder: `folder`, or "DanteServices" in the data folder when empty;
            made (mode 0700) when missing. */
        static std::string VfolderFor (const std::string& folder);
        /** What makes the folder unfit to record a mark ("it belongs to uid 1001", "its
            mode is 0755, not 0700", ...); empty when it is a folder of this user alone. */
        static std::string VcheckFolder (const std::string& folder);
        /** Takes the mark of the services on those ports: listens at a new name and
            records it in the folder (empty: the default), then answers connections on a
            thread of its own. False (logged) when the folder or the name cannot be used. */
        bool Vhold (const std::string& folder, uint16_t serverPort, uint16_t managerPort);
        void Vrelease();
        /** The name held (without the abstract namespace's leading zero byte). */
        const std::string& VgetName() const { return name; }

        /** What another instance finds of the mark of the services on those ports. */
        struct Finding
        {
            bool held = false;     ///< a process of this user holds it in this network namespace
            std::string name;      ///< the recorded name
            std::string reason;    ///< what was found, when not held
        };
        static Finding Vfind (const std::string& folder, uint16_t serverPort, uint16_t managerPort);
        /** Whether a process of this user listens at that name in this network namespace
            (SO_PEERCRED); `holder` gets the listener's uid, or -1 when none listens. */
        static bool VisHeldByThisUser (const std::string& name, long* holder = nullptr);

    private:
        int socketFd = -1;
        VWakeEvent wake;
        std::string recordPath;
        std::string name;
        std::thread thread;
    };

private:
    Options options;
    std::atomic<Mode> mode { Mode::stopped };
    std::thread starter;
    juce::String failure;
    mutable std::mutex lock;
    std::unique_ptr<VDanteInterfaceChoice> choice;
    std::unique_ptr<VConMonManagerService> manager;
    std::unique_ptr<VConMonLocalServer> server;
    dt_dns_avahi* avahi = nullptr;
    OwnerMark ownerMark;           ///< held while the services run here
    VNetworkInterfaces::Reading interfaceReading;   ///< under `lock`
    std::thread watcher;
    std::string peerMarkName;      ///< the other instance's mark, watched
    std::mutex watchLock;
    std::condition_variable watchWake;
    bool watchStopping = false;

    Mode vstart (Options options);
    void vwatchPeer();
    /** Why ports held by another program cannot be used; empty when they can. */
    juce::String vcheckHolder (uint16_t serverPort, uint16_t managerPort);
};
