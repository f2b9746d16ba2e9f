#pragma once

#include "devices/values/VGenericDSPServiceListener.h"
#include "net/VGenericProtocolListener.h"
#include "net/VNetworkClock.h"
#include "net/VTCPFramedTimings.h"

#include <juce_core/juce_core.h>
#include <atomic>
#include <map>
#include <memory>
#include <vector>

class VDeviceGenericParameterID;
class VGenericOutMessage;
class VGenericProtocolProcessing;
class VTCPGenericClient;
class VUDPClient;
class VUDPGenericServer;

/**
    The generic-protocol service ("Generic Control Network Service"): drives devices
    of other makers that speak a user-defined protocol (`VGenericProtocolDescription`).

    For every device address registered with a protocol it keeps the records
    (`VGenericProtocolProcessing`) that decode the device's messages into parameter
    values, send the protocol's start messages whenever a TCP connection to the device
    is opened, and send its periodic messages from the service thread every 200 ms. A
    protocol that asks for a UDP server gets one. Every decoded value goes to the
    listeners (the DSP proxy manager), with the create flag of the process proxy that
    decoded it. The value proxies send single writes and reads through
    `VsendDSPUDPCommand` and `VsendDSPTCPCommand` (`VGenericDSPServiceInterface`).

    Registrations, records and servers are keyed by the text "IP:port" (the
    protocol's `REMOTE_PORT` for TCP, its `UDP_SERVER_PORT` for the UDP server). A
    registration that cannot start its UDP server, or whose TCP key belongs to another
    protocol, or whose device refuses the connection, is refused with a text for the
    user (messages 239, 236, and 237 with 238).

    Owns: the TCP and UDP clients, the UDP servers and the records. Does not own: the
    protocol descriptions (they must outlive their registrations, until `VstopService`
    returns: it waits, for a bounded time, until no thread of the service uses a
    record any more, and the TCP connections keep their own copy of the framing) and
    the listeners.
    Threads: registration and life cycle on the message thread; the service thread
    sends periodic messages; incoming messages arrive on the TCP connections' and the
    UDP servers' threads; the value proxies' workers send. Two locks: the UDP-server
    lock (the server maps, held while a datagram goes out from a server) is taken
    before the protocol lock (every other map, the records and the flags); neither is
    held while a listener is called, a thread joined or a TCP connection opened. A
    record is used by one thread at a time through its busy flag and deleted only when
    released and not busy. An exception while handling a pass or a message is logged
    and the work goes on.

    Life cycle: `VstartClients`, `VresetService`, `startThread`; `VstopService` when
    leaving online mode; at the end `VshutdownService`, `stopThread (10000)`,
    `VstopClients`. Tests build their own instance with `Options` and drive the loop
    pass by pass (`VrunPass`).
*/
class VGenericDSPService : public VGenericProtocolListener,
                           public juce::Thread,
                           public VGenericDSPServiceInterface
{
public:
    struct Options
    {
        VTCPFramedTimings tcpTimings;           ///< waits of the TCP client
        std::shared_ptr<VNetworkClock> clock;   ///< the loop's pauses and the pauses between periodic messages
    };

    static constexpr int passMs = 200;
    static constexpr int purgePasses = 300;
    static constexpr int tcpIdleTimeoutMs = 500;
    /** How long `VstopService` waits for threads to let go of their records, beyond
        the TCP client's connect and write waits. */
    static constexpr int recordReleaseExtraMs = 1000;

    VGenericDSPService();
    explicit VGenericDSPService (const Options& options);
    ~VGenericDSPService() override;

    /** The application's service object. */
    static VGenericDSPService& VgetInstance();

    /** The key text of an address and port: "192.168.1.20:4001". */
    static juce::String VgetKey (const juce::String& address, int port);

    //==============================================================================
    // Life cycle (message thread)

    /** Replaces both clients by new, started ones; the service listens to the TCP client. */
    void VstartClients();
    /** Stops and deletes both clients. */
    bool VstopClients();

    /** Registers the device at `address` with the protocol (see the class comment);
        `deviceParameters` (may be null) become the device attributes of the records'
        identifiers. Registering the same protocol again for the same keys changes
        nothing and succeeds. False with `errorText` for the user otherwise. */
    bool VregisterGenericProtocolProcessing (const juce::String& address, const VGenericProtocolDescription* description,
                                             const VDeviceGenericParameterID* deviceParameters, juce::String& errorText);

    /** Disables periodic sending, closes every TCP connection, stops and deletes the
        UDP servers and releases every registration, then waits until no thread uses
        a record (a periodic pass stops at its next message); the thread keeps
        running. */
    bool VstopService();
    /** `VstopService` with decoding cut short; the service stays usable. */
    bool VresetService();
    /** `VstopService` and the end of the thread's loop. */
    bool VshutdownService();

    //==============================================================================
    // Requests of the value proxies (any thread)

    bool VsendDSPTCPCommand (const VGenericProtocolDescription& protocol, const VGenericMessageDefinition* message,
                             const VGenericMessageDefinition* reply, const VDSPGenericParameterID& parameter,
                             const juce::Array<juce::var>* dynamicValues, const juce::var& value) override;
    bool VsendDSPUDPCommand (const VGenericProtocolDescription& protocol, const VGenericMessageDefinition* message,
                             const VDSPGenericParameterID& parameter, const juce::Array<juce::var>* dynamicValues,
                             const juce::var& value) override;

    void VaddDSPServiceListener (VGenericDSPServiceListener* listener) override;
    void VremoveDSPServiceListener (VGenericDSPServiceListener* listener) override;
    int VgetListenerCount() const;

    //==============================================================================
    /** A message from a TCP connection (transport 0: remote address and port) or from
        a registration's UDP server (transport 1: the registered address and the
        server's port). Dropped silently when nothing registered decodes it. */
    void VgenericMessageReceivedHandler (int transport, const juce::String& address, int port,
                                         const uint8_t* data, int length) override;

    //==============================================================================
    /** One pass of the loop without its pause: due periodic messages, and every 300th
        pass the clean-up of released records. */
    void VrunPass();
    void run() override;

    //==============================================================================
    // State, for tests and diagnostics
    bool VisEnabled() const;
    int VgetRecordCount() const;
    /** The port the UDP server of that key bound; 0 without one. */
    int VgetUDPServerPort (const juce::String& key) const;
    int VgetTCPConnectionCount() const;

private:
    using Record = VGenericProtocolProcessing;
    using RecordMap = std::map<juce::String, Record*>;

    /** The start messages of a TCP key, copied for sending without a lock. */
    struct StartMessages
    {
        bool present = false;
        juce::Array<juce::MemoryBlock> messages;
        juce::Array<int> gaps;
    };

    std::shared_ptr<VTCPGenericClient> vgetTCPClient() const;
    std::shared_ptr<VUDPClient> vgetUDPClient() const;
    VNetworkClock& vclock() const;
    void vpause (int milliseconds);

    // Under the UDP-server lock, then the protocol lock.
    bool vstartUDPServer (const juce::String& address, const VGenericProtocolDescription& description,
                          const juce::String& key, int& boundPort);
    // Under the protocol lock.
    // Every record holds `owner` (the share of the description's owner, may be null).
    Record* vcreateRecord (RecordMap& map, const juce::String& key, const VGenericProtocolDescription& description,
                           const juce::String& address, int port, int localPort,
                           const VDeviceGenericParameterID* deviceParameters, const std::shared_ptr<const void>& owner);
    void vcreateIncomingProcessing (RecordMap& map, const juce::String& key, const VGenericProtocolDescription& description,
                                    const juce::String& address, int port, const VDeviceGenericParameterID* deviceParameters,
                                    const std::shared_ptr<const void>& owner);
    Record* vcreateOutgoingProcessing (RecordMap& map, const juce::String& key, const VGenericProtocolDescription& description,
                                       const juce::String& address, int localPort, const juce::OwnedArray<VGenericOutMessage>& entries,
                                       bool periodic, const VDeviceGenericParameterID* deviceParameters,
                                       const std::shared_ptr<const void>& owner);
    StartMessages vcopyStartMessages (const juce::String& tcpKey) const;
    void vpurgeReleasedProcessing();
    /** Waits until no record is busy, at most the connect and write waits and
        `recordReleaseExtraMs`; logs when time runs out. No lock held. */
    void vwaitForRecordsReleased();

    /** Encodes one message for the parameter with the protocol's sequence counter. */
    bool vencode (const VGenericProtocolDescription& protocol, const VGenericMessageDefinition* message,
                  const VDSPGenericParameterID& parameter, const juce::Array<juce::var>* dynamicValues,
                  const juce::var& value, const juce::var& dynamicPort, juce::MemoryBlock& bytes);
    void vreport (VDSPGenericParameterID& identifier, const juce::var& value, uint8_t create);
    void vdecodeIncoming (Record& record, int transport, const juce::String& address, const uint8_t* data, int length);

    void vsendPeriodicTCP();
    void vsendPeriodicUDP();

    const Options options;
    std::atomic<bool> stopFlag { false };
    std::atomic<bool> shutdownFlag { false };
    /** `enabled` for the periodic passes, read between their messages without a lock. */
    std::atomic<bool> sendingEnabled { false };
    int passCount = 0;

    mutable juce::CriticalSection clientLock;
    std::shared_ptr<VTCPGenericClient> tcpClient;
    std::shared_ptr<VUDPClient> udpClient;

    // The UDP-server lock and what it guards.
    mutable juce::CriticalSection serverLock;
    std::map<juce::String, std::unique_ptr<VUDPGenericServer>> udpServers;
    std::map<juce::String, int> udpServerPorts;
    std::map<int, VUDPGenericServer*> serversByPort;

    // The protocol lock and what it guards.
    mutable juce::CriticalSection protocolLock;
    bool enabled = false;
    std::map<juce::String, const VGenericProtocolDescription*> tcpProtocols;
    std::map<juce::String, const VGenericProtocolDescription*> udpServerProtocols;
    std::map<juce::String, juce::String> udpIncomingKeys;   ///< registered address ":" bound port -> UDP-server key
    RecordMap incomingTCPRecords, tcpStartRecords, tcpPeriodicRecords, incomingUDPRecords, udpPeriodicRecords;
    std::vector<std::unique_ptr<Record>> records;
    std::map<const VGenericProtocolDescription*, int32_t> sequenceNumbers;

    juce::Array<VGenericDSPServiceListener*, juce::CriticalSection> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGenericDSPService)
};
