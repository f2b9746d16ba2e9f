#pragma once

#include "devices/marwen/VMarwenControlCommandListener.h"
#include "devices/values/VMarwenDSPServiceListener.h"
#include "devices/marwen/VMarwenDeviceServiceListener.h"
#include "devices/marwen/VMarwenReplyReader.h"
#include "devices/marwen/VMarwenRequestTransport.h"
#include "devices/marwen/VNoProxyAnswers.h"
#include "model/identity/VMarwenDeviceID.h"
#include "net/VBroadcastAnswerLimit.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <vector>

class VDeviceID;
class VDSPParameterID;
class VMarwenMessage;
class VConnectionOpeners;
class VTCPMarwenRequestPoller;
class VServerListener;
class VUDPMarwenServer;

/**
    Discovery and heartbeats of the first-line service: the UDP server that receives
    what devices broadcast to port 19153, the heartbeats it turns into device events,
    the device information fetched over TCP when a listener wants it, the commands a
    device or another PC addresses to this PC, and the update connection per device
    with the DSP subscriptions, reads and values that go to the DSP listeners.

    Owns: the UDP server, the device-information request and the poller that carries
    it for heartbeats, the workers that open an answering device's connections, the
    notes of answered keep-alives, the answers that made no proxy (such a device
    keeps no connection and is asked again only after a back-off), and the bound of
    the broadcasts that answer other devices' UDP tests. Does not own: the PC identity, the listeners, the transport the
    requests go through (it outlives this) and the server listener the UDP server hands
    datagrams to (it stops the server, `vstopDiscovery`, before it goes).

    Threads: the start, the stop and the listener lists belong to the message thread;
    the handlers run on the UDP server's processor threads and the TCP connections'
    threads; requests run on any thread and block it until the device answered or the
    transport gave up. A heartbeat never waits for the network: the device information
    it asks for goes to one poller thread of its own (`VTCPMarwenRequestPoller`), which
    holds every such request in flight on a connection of its own, each ending after
    5 s without a received byte, one per address and port, an address that did not
    answer backing off, shared by the heartbeat's sender and the address it names;
    that thread reports the answer or the failure, and then the heartbeat's status.
    It waits on no network meanwhile: the control and update connections an answer
    opens are opened by workers of their own (`InfoRequests`); the listeners'
    calls, which may wait for the message thread, are the only wait left there. Every
    announcement it hands the listeners (heartbeat, request, answer) carries what it
    knows of the ID's control connection: where the client holds it and when its
    keep-alive was last answered there, so that the gate keeps a live unit's address.
    No lock is held while a listener or a client is called. A message that fails is logged and
    dropped; no exception leaves a handler.

    It is the first-line service the value proxies send through
    (`VMarwenDSPServiceInterface`).
*/
class VMarwenDiscovery : public VMarwenDSPServiceInterface
{
public:
    VMarwenDiscovery (VMarwenRequestTransport& transport, VServerListener& datagramListener);
    ~VMarwenDiscovery() override = default;

    static constexpr int readBatchSize = 20;    ///< DSP multiple reads go in requests of 20 entries
    static constexpr int readBatchPauseMs = 20; ///< pause after each of those requests

    /** The port the UDP server is bound to (0 without server). */
    int VgetUDPServerPort() const;

    /** Whether a heartbeat from `sender` (IPv4, first octet in the high byte; 0 when
        unknown) may name `named` as its unit's address, `directedBroadcasts` being the
        PC's interfaces' broadcast addresses. No unit can be at 0.0.0.0 (which reaches
        the PC itself), at a multicast address, at the limited broadcast or at an
        interface's directed broadcast; a loopback address names a unit only in a
        datagram from a loopback sender (the PC's own simulated units), since from the
        LAN it would make the application connect to the PC's own local services. */
    static bool VmayNameUnitAddress (uint32_t sender, uint32_t named, const std::vector<uint32_t>& directedBroadcasts);

    /** The device information heartbeats ask for: exchanges at once, requests waiting
        for a place, the reply bound (without a received byte, the connect within the
        first), the back-off of an address and port that did not answer (doubling from
        the first to the longest), and the addresses whose asking is remembered. */
    static constexpr int maximumDeviceInfoRequestsInFlight = 256;
    static constexpr int maximumWaitingDeviceInfoRequests = 256;
    static constexpr int deviceInfoReplyIdleMs = 5000;
    static constexpr int deviceInfoFirstBackOffMs = 10000;
    static constexpr int deviceInfoLongestBackOffMs = 60000;
    static constexpr int maximumDeviceInfoAddresses = 16384;
    /** A device whose answer made no proxy (`VNoProxyAnswers`) is asked again at its
        address only after a back-off from the interval at which known devices are
        asked, doubling to 10 min; the devices remembered so at most. */
    static constexpr int noProxyFirstBackOffMs = 10000;
    static constexpr int noProxyLongestBackOffMs = 600000;
    static constexpr int maximumNoProxyAnswers = 16384;
    /** The devices whose answer made no proxy, remembered now (tests). */
    int VgetNoProxyAnswerCount() const      { return noProxyAnswers.VgetCount(); }
    /** The workers that open the connections of answered devices, the devices that wait
        for one, and the workers one answering address takes at most. */
    static constexpr int connectionOpenerWorkers = 8;
    static constexpr int maximumWaitingConnectionOpens = 1024;
    static constexpr int connectionOpensPerAddress = 4;
    /** Those opens now (tests and the bench): waiting, running and kept for a later try. */
    struct ConnectionOpenCounts
    {
        int waiting = 0, running = 0, keptAside = 0;
    };
    ConnectionOpenCounts VgetConnectionOpenCounts() const;
    /** Those requests now (tests and the bench): in flight, waiting, the threads that
        carry them, the exchanges begun and the addresses remembered. */
    struct DeviceInfoRequestCounts
    {
        int inFlight = 0, waiting = 0, threads = 0;
        juce::int64 asked = 0;
        int addresses = 0;
    };
    DeviceInfoRequestCounts VgetDeviceInfoRequestCounts() const;
    /** How often the address and port was asked for a heartbeat's device information. */
    int VgetDeviceInfoAskedCount (const juce::String& ipAddress, int port) const;
    /** Whether the control client holds a connection of the device at the address and
        port (tests: a connection its device reset goes at the client's next look). */
    bool VholdsControlConnection (juce::int64 deviceID, const juce::String& ipAddress, int port) const;
    /** Whether an anchor's ask over its held connection has not been carried out yet
        (tests: what the ask finds is known once it has). */
    bool VhasHeldAskPending() const;

    /** What a first-line message read by the UDP server is about, for its waiting
        queue: a heartbeat gives a key of its sender's MAC text, anything else 0. */
    static uint64_t VgetAnnouncementKey (const uint8_t* message, int length);

    //==============================================================================
    // Listeners (message thread, at start-up and shut-down; null and duplicates ignored)

    void VaddDeviceServiceListener (VMarwenDeviceServiceListener* listener);
    void VremoveDeviceServiceListener (VMarwenDeviceServiceListener* listener);
    void VaddDSPServiceListener (VMarwenDSPServiceListener* listener) override;
    void VremoveDSPServiceListener (VMarwenDSPServiceListener* listener) override;
    void VaddControlCommandListener (VMarwenControlCommandListener* listener);
    void VremoveControlCommandListener (VMarwenControlCommandListener* listener);

    //==============================================================================
    // Requests on the update connection (the control connection's are the transport's)

    /** The message on the device's update connection, opened first when missing. */
    bool vtcpSendAysncCommand (VDeviceID* device, const VMarwenMessage& message);

    //==============================================================================
    // Network tests

    bool VperformUdpTest (VDeviceID* device);
    bool VperformUdpTestOnInterface (VDeviceID* device, const juce::String& interfaceAddress);
    bool VrunDeviceTcpTest (VDeviceID* device);

    //==============================================================================
    // Multiple reads (values go to the DSP listeners)

    /** The control parameters of the list in one "GetStr" request. */
    bool VsendDeviceCTLMultipleRead (VDeviceID* device, const juce::Array<VDSPParameterID*>& parameters);
    /** The DSP parameters in "Get" requests of 20 list entries, pausing 20 ms after each. */
    bool VsendDeviceDSPMultipleRead (VDeviceID* device, const juce::Array<VDSPParameterID*>& parameters);

    //==============================================================================
    // DSP subscription, reads and writes

    bool VsendDSPSubscriptionMessage (VDeviceID* device, const juce::StringArray& targets) override;
    bool VsendDSPUnsubscriptionMessage (VDeviceID* device, const juce::StringArray& targets) override;
    /** True with the value when the reply's first segment has the expected key. */
    bool VsendDSPRead (VDeviceID* device, const juce::String& target, juce::int64 expectedKey, int32_t& value) override;
    bool VsendCTLRead (VDeviceID* device, const juce::String& target, juce::int64 expectedKey, juce::String& value) override;
    bool VsendDSPWrite (VDeviceID* device, const juce::String& target, int32_t value) override;
    bool VsendCTLWrite (VDeviceID* device, const juce::String& target, const juce::String& value) override;
    /** "Get <target>:" */
    static void VobtainDSPReadCommandString (const juce::String& target, juce::String& text);
    /** "Set <target>:<value>" */
    static void VobtainDSPWriteCommandString (const juce::String& target, int32_t value, juce::String& text);
    /** The same two texts for the value proxies. */
    void VobtainDSPReadCommandText (const juce::String& target, juce::String& text) const override
    {
        VobtainDSPReadCommandString (target, text);
    }
    void VobtainDSPWriteCommandText (const juce::String& target, int32_t value, juce::String& text) const override
    {
        VobtainDSPWriteCommandString (target, value, text);
    }

    //==============================================================================
    // Device information and the update connection

    bool VsendDeviceInfoRequest (VDeviceID* device);
    /** Asks a device known by its address (control port 19150); `identity` is filled and
        reported only when the reply comes from `deviceID`. */
    bool VsendWanDeviceInfoQueryRequest (juce::int64 deviceID, const juce::String& ipAddress,
                                         VMarwenDeviceID& identity);
    bool VopenDeviceUpdateConnection (VDeviceID* device);
    bool VcloseDeviceUpdateConnection (VDeviceID* device, bool alsoControl);
    /** The device's control and update connections at the address (any port) are
        closed, and its keep-alive note there dropped: it left that address, or another
        unit answers for it there. Any thread; no network wait. */
    void VdropDeviceAt (juce::int64 deviceID, const juce::String& ipAddress);

protected:
    //==============================================================================
    // The service's steps (message thread, network threads at the entry points)

    /** Stores the PC identity (not owned; its MAC names this PC), builds the
        device-information request and binds the UDP server. False, with the port in
        `failedPorts`, when it cannot be bound. */
    bool vstartDiscovery (VDeviceID* pcIdentity, juce::Array<int>& failedPorts);
    /** Stops and deletes the UDP server; requests of heartbeats still waiting are
        dropped and no more are taken. */
    void vstopDiscovery();
    /** Waits until the device-information poller has ended: after the clients have
        stopped, which ends a control connection's connect its report may be in. */
    void vjoinDeviceInfoRequests();

    /** One datagram from UDP port 19153, from `sender` (IPv4, 0 when unknown). */
    void vreceiveDatagram (const juce::MemoryBlock& message, int messageLength, uint32_t sender);
    /** A message a device connection read on its own: a keep-alive reply or a pushed update. */
    void vreceiveConnectionMessage (juce::int64 deviceID, const juce::String& ipAddress, int port,
                                    const juce::MemoryBlock& block, int length);

    /** Entry points called from now on return at once. */
    void vrefuseMessages()    { alive = false; }
    /** Waits until the entry points that are still running have returned. */
    void vwaitForMessageHandlers() const;

    /** A transfer's progress to the device listeners. */
    void vnotifyProgress (juce::int64 deviceID, bool started, bool finished, int caption, double fraction);

private:
    struct HandlerGuard;

    //==============================================================================
    // Handlers
    void vhandleUdpMessage (const uint8_t* bytes, int length, uint32_t sender);
    void vhandleConnectionMessage (juce::int64 deviceID, const juce::String& ipAddress, int port,
                                   const uint8_t* bytes, int length);
    bool vhandleHeartBeatMessage (VMarwenMessage& message, uint32_t sender);
    /** `peerAddress`: the address of the connection that carried the reply. */
    bool vhandleDeviceInfoMessage (VMarwenMessage& message, const juce::String& peerAddress);
    bool vhandleQueriedDeviceInfoMessage (VMarwenMessage& message, juce::int64 expectedID, VMarwenDeviceID& identity,
                                          const juce::String& peerAddress);
    /** The device listeners' verdict on one announcement, combined. */
    VAnnouncementVerdict vcheck (const VAnnouncement& announcement);
    /** Whether the listeners let the device be asked at the address (`request`). */
    bool vmayAsk (juce::int64 deviceID, const juce::String& ipAddress);
    /** The listeners' verdict of the device's answer from the peer (`answer`;
        `serial`: the serial number it carried): taken unless `skip`; when refused,
        whether for want of a place (`refusedPlace`) or as the other address of the
        ID's conflict (`conflict`); when taken, whether it is a site's own unit at its
        anchor (`unitAtAnchor`); its rank among the confirmed devices (0: none). */
    VAnnouncementVerdict vtakeAnswer (juce::int64 deviceID, const juce::String& peerAddress, const juce::String& serial);
    /** Whether the listeners let the device's connections open at the address now (`open`). */
    bool vmayOpen (juce::int64 deviceID, const juce::String& ipAddress);
    /** The confirmed device's anchor, as its listeners know it (0: none). */
    uint32_t vanchorOf (juce::int64 deviceID);
    /** Whether a listener says the ID's information, just received, made no proxy. */
    bool vmadeNoProxy (juce::int64 deviceID);
    /** The answer of the ID from the address made no proxy (`model`: the model it
        named, empty for an answer refused a place): it backs off. */
    void vnoteNoProxy (juce::int64 deviceID, const juce::String& ipAddress, const juce::String& model,
                       bool refusedPlace = false);
    bool vhandleUdpRunMessage (VMarwenMessage& message, uint32_t sender);
    bool vhandleUdpResetMessage (VMarwenMessage& message, uint32_t sender);
    bool vhandleUdpEthernetSetupMessage (VMarwenMessage& message, uint32_t sender);
    bool vsendUdpTestResponse (const juce::String& requesterMacText);
    bool vparseSourceMacAddress (const juce::String& text, juce::int64& deviceID) const;
    bool visAddressedToThisPC (const juce::String& text) const;
    bool vcheckAndCreateUpdateTCPConnection (juce::int64 deviceID, const juce::String& ipAddress, int updatePort);
    bool vunscribeAllforUpdateTCPConnection (juce::int64 deviceID, const juce::String& ipAddress, int updatePort);
    /** Asks for a device's information and reads the reply: as a queried device into
        `queried` when given, else as a device announced by a heartbeat. */
    bool vrequestDeviceInfo (juce::int64 deviceID, const juce::String& ipAddress, int port, VMarwenDeviceID* queried);
    /** A heartbeat's device-information exchange has ended (on the poller's thread;
        `reply` null when none came): the answer's events, its connections handed to
        `vopenConnectionsElsewhere`, or the failure's; then the heartbeat's status. True
        when the device the heartbeat named answered with its information. */
    bool vfinishHeartBeatDeviceInfo (juce::int64 deviceID, const juce::String& ipAddress, int port,
                                     const juce::String& gateway, const juce::String& subnetMask, bool dhcp,
                                     bool reportStatus, int32_t status, const uint8_t* reply, int length);
    /** Hands the poller the information request of a heartbeat's device, to
        `ipAddress` (the address it named, or its anchor), unless a connection is held
        there (`evenIfConnected`: whether or not); `reportStatus` false for a heartbeat
        not taken, whose status is not reported; `confirmed`: the device is, and its
        back-off at the address is its own. True when queued. */
    bool vqueueDeviceInfoRequest (const VMarwenReplyReader::HeartBeat& beat, uint32_t sender, const juce::String& ipAddress,
                                  bool evenIfConnected, bool reportStatus, bool confirmed);
    /** A request to `ipAddress` for the device got no answer of it (`answeredBy`: the
        ID that answered instead, 0 when none): the listeners' gate hears it. */
    void vnoteUnanswered (juce::int64 deviceID, const juce::String& ipAddress, juce::int64 answeredBy);
    /** The heartbeat's status to the device listeners, unless the service is going away. */
    void vnotifyStatus (juce::int64 deviceID, int32_t status);
    /** A keep-alive of the ID's control connection at the address was answered. */
    void vnoteKeepAliveAnswered (juce::int64 deviceID, const juce::String& ipAddress, int port);
    /** Opens the device's control connection, then its update connection, on a worker
        of `InfoRequests` (`VConnectionOpeners`: `unitAtAnchor` first, by `rank`; a newer
        job of the ID replaces a waiting one; what finds no place is tried again after a
        back-off), once the worker finds the device still at the address. */
    void vopenConnectionsElsewhere (juce::int64 deviceID, const juce::String& ipAddress, int controlPort,
                                    const juce::String& updateAddress, int updatePort, bool unitAtAnchor, uint64_t rank);
    /** Whether the confirmed device's last information request at the address and
        port found its connect refused. */
    bool vwasRefused (juce::int64 deviceID, const juce::String& ipAddress, int port) const;
    /** The confirmed device's own back-offs at the address (the information requests'
        and the openers') end: it comes back after its offline time. */
    void vresetBackOffs (juce::int64 deviceID, const juce::String& ipAddress);
    /** True while the connections an answer of the device asked for wait or are being
        opened: its heartbeats meanwhile ask nothing, as they would not once they stand. */
    bool vconnectionsOpening (juce::int64 deviceID) const;
    /** What is known of the ID's control connection, as values: where it is held
        while the client holds it, and when its keep-alive was last answered. */
    void vfillHeld (VAnnouncement& announcement);

    //==============================================================================
    // Events (no lock held)
    void vnotifyValues (juce::int64 deviceID, VMarwenMessage& reply);
    juce::StringArray vgetSubscriptionList (juce::int64 deviceID);

    //==============================================================================
    // Shared steps of the requests
    bool vsendMultipleRead (VDeviceID* device, const juce::Array<VDSPParameterID*>& parameters, bool control);
    bool vsendSubscription (VDeviceID* device, const juce::StringArray& targets, int command, const char* operation);
    bool vsendSingleRead (VDeviceID* device, const juce::String& target, juce::int64 expectedKey, bool control,
                          const std::function<void (const uint8_t*, int)>& readValue);

    //==============================================================================
    VMarwenRequestTransport& transport;
    VServerListener& datagramListener;
    /** Another device's UDP test of this PC is answered by broadcast: the same answer
        at most once a second, at most 10 different ones a second. */
    VBroadcastAnswerLimit testAnswers { "VMarwenService::vsendUdpTestResponse: Too many UDP tests to answer, answer not sent",
                                        transport.vlogClock() };
    /** A heartbeat that fails or whose information request fails, and datagrams that
        are no command of this port, which any stranger can repeat. */
    VRepeatedLogLine infoFailedLine { 1, transport.vlogClock() };
    VRepeatedLogLine heartBeatFailedLine { 1, transport.vlogClock() };
    VRepeatedLogLine invalidDatagramLine { 1, transport.vlogClock() };
    VRepeatedLogLine unexpectedDatagramLine { 1, transport.vlogClock() };
    /** A heartbeat naming an address where no unit can be: one line a sender (the
        senders told apart are bounded). */
    VRepeatedLogLineKinds noUnitAddressLines { 1, transport.vlogClock() };

    /** The interfaces' directed broadcast addresses, read again at most every
        `broadcastListRefreshMs` of the service's clock (a flood reads no interface list
        per datagram). */
    static constexpr int64_t broadcastListRefreshMs = 10000;
    std::vector<uint32_t> vgetDirectedBroadcasts();
    mutable juce::SpinLock broadcastListLock;
    std::vector<uint32_t> directedBroadcasts;
    int64_t broadcastListReadAt = 0;
    bool broadcastListRead = false;

    mutable juce::SpinLock requestLock;        // the device information request, for a copy
    juce::MemoryBlock deviceInfoRequest;

    std::unique_ptr<VUDPMarwenServer> udpServer;
    /** The poller of the heartbeats' device-information requests, and the workers that
        open the control and update connections an answer opens (each a connect that may
        wait seconds: never on the poller's thread). Those of an earlier start wait in
        `stoppedInfoRequests` until they are joined. */
    struct InfoRequests
    {
        std::shared_ptr<VTCPMarwenRequestPoller> poller;
        std::shared_ptr<VConnectionOpeners> connectionOpeners;
    };
    InfoRequests infoRequests;
    std::vector<InfoRequests> stoppedInfoRequests;
    VDeviceID* pcIdentity = nullptr;

    /** The last answered keep-alive of each ID's control connection, on the timings'
        clock: at most the options' `keepAliveNotes` IDs, in `keepAliveOrder` the one
        heard longest ago first. A note holds its unit while its connection is held and
        was answered within two periods; past the bound a note that holds nothing goes
        (one of an ended connection, or the one heard longest ago), never one that holds,
        and when every note holds, the new one is not kept. */
    struct KeepAliveAnswer
    {
        juce::String ipAddress;
        int port = 0;
        int64_t at = 0;
        std::list<juce::int64>::iterator heard;
    };
    mutable juce::SpinLock keepAliveLock;
    std::map<juce::int64, KeepAliveAnswer> keepAliveAnswers;
    std::list<juce::int64> keepAliveOrder;
    VRepeatedLogLine keepAliveFullLine { 1, transport.vlogClock() };
    /** Under `keepAliveLock`: notes the answer when its ID has a note, the bound leaves
        room, or the note heard longest ago no longer holds (it goes); false otherwise. */
    bool vkeepNote (juce::int64 deviceID, const juce::String& ipAddress, int port, int64_t now);
    /** Under `keepAliveLock`. */
    void vforgetNote (std::map<juce::int64, KeepAliveAnswer>::iterator note);

    /** Answers that made no proxy, and their back-off, on the timings' clock. */
    VNoProxyAnswers noProxyAnswers;

    std::atomic<bool> deviceInfoEnabled { false };
    std::atomic<bool> resetting { false };
    std::atomic<bool> alive { true };
    std::atomic<int> handlersRunning { 0 };

    juce::Array<VMarwenDeviceServiceListener*, juce::CriticalSection> deviceListeners;
    juce::Array<VMarwenDSPServiceListener*, juce::CriticalSection> dspListeners;
    juce::Array<VMarwenControlCommandListener*, juce::CriticalSection> controlListeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VMarwenDiscovery)
};
