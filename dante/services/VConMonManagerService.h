#pragma once

#include "dante/services/VDanteInterfaceChoice.h"
#include "dante/services/VDanteServiceSocket.h"
#include "dante/services/VLocalSocketOwner.h"
#include "net/VNetworkClock.h"
#include "net/VWakeEvent.h"

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct dgcp2_packet;

/**
    The local ConMon manager: the service that offers the machine's network interfaces
    to the Dante layer and keeps the one it chose. It answers the control protocol
    (protocol 0x1001, 20-byte header) on UDP 127.0.0.1 port 8850 on a thread of its own:

    - register (opcode 1): a response with the capabilities (one interface supported),
      then the options event (0x100) and the state event (0x101) to that client;
    - keepalive (opcode 0): an empty response; from a client that is not registered the
      status 0x81 ("Not connected"), which the client does not count as a sign of life;
    - SET_CONFIG (0x110): the first interface of the configuration, found by its MAC
      among the offered ones, becomes the chosen interface (kept across starts by the
      interface choice); the response (status 1) carries the state "Changing" with the
      new interface pending, and then every client, the asking one too, gets the state
      event "Ready" with the new interface current; when no offered interface matches,
      the response is 0x101 ("Invalid Data") with the state unchanged;
    - disconnect (opcode 2): an empty response; the client is forgotten;
    - any other opcode: status 0x31 ("Unrecognised opcode").

    Datagrams that are not requests of this protocol with a header whose length field
    matches the datagram are dropped unanswered. Registration is taken only from a socket
    of the user who runs the service (`VLocalSenderCheck`); any other sender gets 0x81
    ("Not connected"). Datagrams are read in batches of up to `batchSize`, each handled
    with those from registered addresses first; the 0x81 answers to senders that are not
    registered (a refused registration or SET_CONFIG, a keepalive) are sent within the
    check's share of refusals and past it dropped unanswered, before any look-up. A
    registration keeps the sockets that held the client's address when it was made: every
    later request from that address, and every event sent to it, first asks again; when
    another user's socket could send from the address, or none of those sockets holds it
    any more (a port can change hands), the client is forgotten and the request is
    answered as one from a client that is not registered (SET_CONFIG and keepalive 0x81,
    nothing kept or chosen). At most `maxClients` clients are registered (a further one
    gets 0x82, "Too many clients"); a client silent for `silenceMs` is forgotten. The
    interfaces are read again when the routing netlink reports a link or IPv4 address
    change; options and state events go to every client whenever what they carry changed.
*/
class VConMonManagerService
{
public:
    static constexpr uint16_t defaultPort = 8850;
    static constexpr int maxClients = 8;
    static constexpr int silenceMs = 31000;
    static constexpr uint16_t supportedInterfaces = 1;

    struct Options
    {
        uint16_t port = defaultPort;     ///< 0: any free port (tests)
        std::shared_ptr<VNetworkClock> clock;
        /** The offered interfaces; the machine's when empty. */
        std::function<std::vector<VDanteServiceInterface>()> readInterfaces;
        bool watchNetlink = true;
        juce::String deviceName;         ///< the local Dante device name in the state
        /** Where the datagrams go instead of the socket when set (tests, fuzz targets). */
        std::function<void (const uint8_t*, size_t, const sockaddr_in&)> send;
        /** Who owns a sender's socket; the kernel's tables when not set. */
        VLocalSocketOwner::Lookup ownerLookup;
    };

    VConMonManagerService (VDanteInterfaceChoice& choice, Options options);
    ~VConMonManagerService();

    /** Reads the interfaces, binds the socket and starts the thread; false (errno set)
        when the port cannot be bound. */
    bool Vstart();
    void Vstop();
    bool VisRunning() const { return thread.joinable(); }

    int VgetSocket() const { return socketFd; }
    uint16_t Vport() const;
    int VgetNumberOfClients() const;
    /** How many refusals were dropped unanswered past their share (any thread). */
    juce::int64 VgetShedRefusals() const { return senders->VgetShed(); }

    /** Handles one received datagram as the service's thread does; only while the
        service is not started (tests and fuzz targets, with `Options::send`). */
    void VhandleDatagram (const uint8_t* data, size_t size, const sockaddr_in& from);

    /** Asks the thread to read the interfaces again (as a netlink report does). */
    void VreadInterfacesAgain();

    // Body writers of the manager's messages (exposed for the fuzz seeds and tests).
    static bool VwriteCapabilities (dgcp2_packet& packet);
    static bool VwriteOptions (dgcp2_packet& packet, const std::vector<VDanteServiceInterface>& offered);
    struct Process
    {
        juce::String name;
        uint32_t id = 0;
    };
    /** `status` 1 ("Ready") or 2 ("Changing", with the `pending` interfaces). */
    static bool VwriteState (dgcp2_packet& packet, const juce::String& deviceName, uint16_t status,
                             const std::vector<VDanteServiceInterface>& active,
                             const std::vector<VDanteServiceInterface>& pending, const std::vector<Process>& processes);

private:
    struct Client
    {
        sockaddr_in address {};
        std::vector<VLocalSocket> holders;   ///< the sockets that held the address at its registration
        uint8_t id[10] {};            ///< client port and identifier as the header carries them
        juce::int64 lastHeard = 0;
        Process process;
    };

    VDanteInterfaceChoice& choice;
    Options options;
    int socketFd = -1;
    sockaddr_in boundAddress {};     ///< the socket's address while it is open
    int netlinkFd = -1;
    VWakeEvent wake;
    std::atomic<bool> stopping { false };
    std::atomic<bool> rereadWanted { false };
    std::thread thread;
    mutable std::mutex clientLock;
    std::vector<Client> clients;
    uint16_t eventSequence = 0;
    std::vector<VDanteServiceInterface> sentOptions;
    std::vector<VDanteServiceInterface> sentActive;

    /** The datagrams read at once, and the batches read in one turn at most. */
    static constexpr int batchSize = 64;
    static constexpr int batchesPerTurn = 16;

    void run();
    /** Handles a turn's datagrams, those from registered addresses first. */
    void vhandleBatch (const VDanteServiceSocket::Batch& batch, int count);
    void vhandle (const uint8_t* data, size_t size, const sockaddr_in& from);
    void vreadInterfaces();
    void vsendChanges();
    void vexpireClients();
    juce::int64 vnow() const;
    void vsend (const uint8_t* data, size_t size, const sockaddr_in& to);
    void vanswer (const dgcp2_packet& request, const sockaddr_in& to, uint16_t status, dgcp2_packet& answer);
    void vsendEvent (const Client& client, uint16_t type);
    std::vector<Process> vprocesses() const;
    /** The service's own address, as the owner look-ups name it. */
    sockaddr_in vself() const;
    /** Whether the registered client at that address still holds its registration (asked
        of the kernel); one that does not is forgotten. Service thread. */
    bool vholdsPlace (const sockaddr_in& address);
    void vforget (const sockaddr_in& address);
    std::unique_ptr<VLocalSenderCheck> senders;
};
