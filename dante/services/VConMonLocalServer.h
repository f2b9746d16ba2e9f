#pragma once

#include "dante/services/VDanteDeviceDirectory.h"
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
#include <string>
#include <thread>
#include <vector>

/**
    The local ConMon server: the service through which the Dante layer's ConMon client
    reaches the Dante devices, on UDP 127.0.0.1 port 8900, on a thread of its own. It
    speaks the local message protocol (little-endian header of 10 bytes, versions
    0x1200 to 0x1FFF; an older client is refused with status 3, "Invalid version").

    Every request with a valid header gets exactly one answer at once:
    - Connect: the server data (the host name as the local Dante device name, the DNS
      domain, a device id made from the active interface's MAC, the process id, and the
      active interface as its one network); Disconnect, keepalive (NULL), Register,
      Deregister, Clear remote: status 1;
    - Subscribe and Unsubscribe: status 1; a subscription to a named device carries its
      record, whose status follows the device's DNS-SD presence (2, "resolved", while its
      services are seen, else 16, "unresolved"); each later change of presence reaches
      the client as a Subscriptions Changed event;
    - Send Message to a device known from DNS-SD: its manufacturer-versions, versions and
      interface queries are answered with status 1 and then the matching status body as
      a Named Channel Message from the device (built from its DNS-SD records; the
      interface status waits for the device's address); every other control message or
      query, which would need the device's own control-and-monitoring service, gets
      status 9 ("Not Supported"); a device DNS-SD does not report gets 13 ("Not Found");
      the local device (no name, or the server's own) gets 9; a request for a device
      DNS-SD has not reported yet waits for it up to the request's own time-out (at most
      `maxWaitMs`; `maxWaiting` at a time, of which one client holds at most
      `maxWaitingPerClient`);
    - any other request: 9 ("Not Supported"), or the validation's own status.
    A datagram without a valid header (too short, length field not its size, version
    outside 0x1000..0x1FFF) or that is no request is dropped unanswered.

    A Connect is taken only from a socket of the user who runs the server
    (`VLocalSenderCheck`); any other sender gets status 11 and holds no place. Datagrams
    are read in batches of up to `batchSize`, each handled with those from clients'
    addresses first; refusals to senders that hold no place (a refused Connect, a request
    that is not connected) are answered within the check's share of refusals and past it
    dropped unanswered, before any look-up. The place keeps the sockets that held the
    client's address at its Connect: every later request from that address, and every
    event, answer or status sent to it, first asks again; when another user's socket could
    send from the address, or none of those sockets holds it any more (the client closed
    it and something else took the port), the place and its waiting requests are dropped,
    and the request is answered as one from a sender that is not connected. At most
    `maxClients` clients, each with at most `maxSubscriptions` named subscriptions and
    `maxPendingQueries` interface queries waiting for an address; past them the answer is
    status 12 ("No Buffers"). A client that asked for keepalives (Connect's time-out) and
    stays silent for three of its intervals is forgotten; when the table is full, a
    Connect takes the place of the client silent longest if it has been silent for
    `idleReplaceMs`.

    A change of the active interface sends Networks Changed to every client. DNS-SD
    browses on the interface the user chose, and on every interface while none is
    chosen.
*/
class VConMonLocalServer
{
public:
    static constexpr uint16_t defaultPort = 8900;
    static constexpr uint16_t protocolVersion = 0x1503;
    static constexpr int maxClients = 8;
    static constexpr size_t maxSubscriptions = 96;
    static constexpr size_t maxPendingQueries = 64;
    static constexpr int idleReplaceMs = 31000;
    static constexpr size_t maxWaiting = 64;
    static constexpr size_t maxWaitingPerClient = maxWaiting / maxClients;
    static constexpr int maxWaitMs = 10000;

    static constexpr uint16_t statusNotSupported = 9;
    static constexpr uint16_t statusNotConnected = 11;
    static constexpr uint16_t statusNoBuffers = 12;
    static constexpr uint16_t statusNotFound = 13;

    struct Options
    {
        uint16_t port = defaultPort;           ///< 0: any free port (tests)
        const dt_dns_service* dnssd = nullptr; ///< none: no device is known
        std::shared_ptr<VNetworkClock> clock;
        juce::String deviceName;               ///< the host name when empty
        juce::String dnsDomain;                ///< the resolver's search domain when empty
        /** Where the datagrams go instead of the socket when set (tests, fuzz targets). */
        std::function<void (const uint8_t*, size_t, const sockaddr_in&)> send;
        /** Who owns a sender's socket; the kernel's tables when not set. */
        VLocalSocketOwner::Lookup ownerLookup;
    };

    VConMonLocalServer (VDanteInterfaceChoice& choice, Options options);
    ~VConMonLocalServer();

    /** Binds the socket and starts the thread; false (errno set) when the port cannot be
        bound. */
    bool Vstart();
    void Vstop();
    bool VisRunning() const { return thread.joinable(); }

    int VgetSocket() const { return socketFd; }
    uint16_t Vport() const;
    int VgetNumberOfClients() const;
    /** How many refusals were dropped unanswered past their share (any thread). */
    juce::int64 VgetShedRefusals() const { return senders->VgetShed(); }
    juce::String VgetDeviceName() const { return options.deviceName; }
    /** How many devices DNS-SD reports (any thread). */
    int VgetNumberOfKnownDevices() const { return knownDevices.load(); }

    /** Handles one received datagram as the server's thread does; only while the server
        is not started (tests and fuzz targets, with `Options::send`). */
    void VhandleDatagram (const uint8_t* data, size_t size, const sockaddr_in& from);

    /** The host name as a Dante device name: its first label, at most 31 characters. */
    static juce::String VgetHostDeviceName();

    // Status bodies of a device known from DNS-SD (big-endian, exposed for tests).
    static std::vector<uint8_t> VmanufacturerVersionsBody (const VDanteKnownDevice& device);
    static std::vector<uint8_t> VversionsBody (const VDanteKnownDevice& device);
    static std::vector<uint8_t> VinterfaceBody (const VDanteKnownDevice& device, uint32_t netmask);

private:
    struct Subscription
    {
        uint16_t channelType = 0;
        std::string name;
    };

    struct Client
    {
        sockaddr_in address {};
        std::vector<VLocalSocket> holders;           ///< the sockets that held the address at its Connect
        uint16_t version = protocolVersion;
        juce::int64 lastHeard = 0;
        int keepaliveSeconds = 0;
        std::vector<Subscription> subscriptions;
        std::vector<std::string> pendingInterface;   ///< devices whose address is awaited
    };

    VDanteInterfaceChoice& choice;
    Options options;
    int socketFd = -1;
    sockaddr_in boundAddress {};     ///< the socket's address while it is open
    VWakeEvent wake;
    int choiceListener = -1;
    std::atomic<bool> stopping { false };
    std::atomic<int> knownDevices { 0 };
    std::thread thread;
    mutable std::mutex clientLock;     ///< the count read from other threads
    std::vector<Client> clients;
    /** A Send Message for a device DNS-SD has not reported yet, held until it does or
        until the request's time-out (at most `maxWaitMs`). */
    struct Waiting
    {
        sockaddr_in client {};
        std::string name;
        std::vector<uint8_t> request;
        juce::int64 deadline = 0;
    };
    std::vector<Waiting> waiting;      ///< server thread only
    std::unique_ptr<VDanteDeviceDirectory> directory;
    std::vector<VDanteServiceInterface> networks;
    uint32_t browsedIndex = 0;
    uint8_t serverId[8] {};
    uint16_t processId = 0;
    uint16_t messageSequence = 0;

    /** The datagrams read at once, and the batches read in one turn at most. */
    static constexpr int batchSize = 64;
    static constexpr int batchesPerTurn = 16;

    void run();
    /** Handles a turn's datagrams, those from clients' addresses first. */
    void vhandleBatch (const VDanteServiceSocket::Batch& batch, int count);
    juce::int64 vnow() const;
    void vhandle (const uint8_t* data, size_t size, const sockaddr_in& from);
    void vconnect (const uint8_t* data, size_t size, const sockaddr_in& from);
    void vsubscribe (Client& client, const uint8_t* data, size_t size, bool subscribe);
    void vsendMessage (Client& client, const uint8_t* data, size_t size);
    void vsend (const uint8_t* data, size_t size, const sockaddr_in& to);
    void vrespond (const sockaddr_in& to, uint16_t version, const uint8_t* request, uint16_t status,
                   const std::vector<uint8_t>& payload = {});
    void vsendStatus (const Client& client, const VDanteKnownDevice& device, const std::vector<uint8_t>& body);
    void vpresenceChanged (const VDanteKnownDevice& device, bool present);
    void vaddressKnown (const VDanteKnownDevice& device);
    void vcheckNetworks (bool force);
    void vexpireClients();
    void vexpireWaiting();
    Client* vfindClient (const sockaddr_in& from);
    /** The server's own address, as the owner look-ups name it. */
    sockaddr_in vself() const;
    /** Whether the client at that address still holds its place (asked of the kernel);
        a place it no longer holds is dropped with its waiting requests. Server thread. */
    bool vholdsPlace (const sockaddr_in& address);
    void vdropClient (const sockaddr_in& address);
    std::vector<uint8_t> vsubscriptionRecord (uint16_t channelType, const std::string& name) const;
    std::vector<uint8_t> vnetworkRecords() const;
    uint32_t vnetmaskFor (uint32_t address) const;
    std::unique_ptr<VLocalSenderCheck> senders;
};
