#pragma once

#include "devices/values/V3rdPartyDSPServiceListener.h"
#include "net/VTCPClientTimings.h"

#include <juce_core/juce_core.h>
#include <atomic>
#include <memory>

class VDSP3rdPartyParameterID;
class VTCPClient;
class VUDPClient;

/**
    The raw-command service ("3rd Party Network Service"): puts the command blocks of
    third-party devices controlled by raw command strings (`VDSP3rdPartyParameterID`:
    address, port, transport, framing and command patterns) on the wire by TCP or
    UDP and, for reads, takes the reply back. TCP exchanges go through one plain TCP
    client (idle time-out 100 ms; a parameter with `TCP_KEEP` keeps its connection),
    datagrams through one UDP client from any free port. Reads are TCP only.

    Owns: the two clients. Does not own: the parameters and the listeners (the
    application registers none: the value proxies update themselves after a read).
    Threads: any number of proxy and test threads call it at once; it keeps no
    per-call state, and the TCP client serialises the exchanges of one connection.
    Its own thread only idles. Every failure is a false result and one log line.

    Life cycle: `VstartClients`, `VstartService`, `startThread`; at the end
    `VstopService`, `stopThread (10000)`, `VstopClients`.
*/
class V3rdPartyService : public juce::Thread,
                         public V3rdPartyServiceInterface
{
public:
    static constexpr int tcpIdleTimeoutMs = 100;
    /** What a test write of a parameter with a terminator reads at most. */
    static constexpr int testReplyLimit = 100;

    explicit V3rdPartyService (const VTCPClientTimings& tcpTimings = {});
    ~V3rdPartyService() override;

    /** The application's service object. */
    static V3rdPartyService& VgetInstance();

    //==============================================================================
    // Life cycle (message thread)

    /** Replaces both clients by new, started ones. */
    void VstartClients();
    /** Stops and deletes both clients (waiting for exchanges in progress). */
    bool VstopClients();
    bool VstartService();
    bool VstopService();

    //==============================================================================
    // Exchanges (any thread)

    bool VhasTCPClient() const override;
    bool vtcpSendCommandAndGetReply (const juce::String& address, int port, bool keepConnected,
                                     const juce::MemoryBlock& command, juce::MemoryBlock& reply,
                                     bool terminated, uint8_t terminatorByte) override;
    /** One datagram to address and port from any free local port. */
    bool vudpSendCommand (const juce::String& address, int port, const juce::MemoryBlock& command);

    bool VsendDSPWriteCommand (VDSP3rdPartyParameterID& parameter, const juce::MemoryBlock& command) override;
    /** Sends the request by TCP, checks the reply against the parameter's expected
        reply and decodes its value into `rawValue`; the listeners hear of it. */
    bool VsendDSPReadCommand (VDSP3rdPartyParameterID* parameter, const juce::MemoryBlock& request, int32_t& rawValue);
    bool VsendDSPTestWriteCommand (VDSP3rdPartyParameterID& parameter, const juce::MemoryBlock& command) override;
    /** As the read, without keeping the connection and without the listeners; the
        reply becomes the parameter's last reply block. */
    bool VsendDSPTestReadCommand (VDSP3rdPartyParameterID* parameter, const juce::MemoryBlock& request, int32_t& rawValue);

    /** True only when the address is a dotted IPv4 address other than 0.0.0.0, the
        port lies in 1..65535, the TCP client exists and a temporary connect succeeds;
        nothing is tried otherwise. */
    bool VcheckTCPConnection (const juce::String& address, int port) override;
    bool VcheckDeviceTCPConnection (const VDSP3rdPartyParameterID* parameter);
    /** Marks every TCP connection inactive; the next tick removes them. */
    bool VcloseAllTCPConnections();

    //==============================================================================
    // Listeners (null and duplicates ignored; called last added first)

    void VaddDSPServiceListener (V3rdPartyDSPServiceListener* listener);
    void VremoveDSPServiceListener (V3rdPartyDSPServiceListener* listener);
    void VcallDSPListeners (VDSP3rdPartyParameterID& parameter, const juce::MemoryBlock& reply) override;

    void run() override;

private:
    std::shared_ptr<VTCPClient> vgetTCPClient() const;
    std::shared_ptr<VUDPClient> vgetUDPClient() const;
    /** The read steps shared by the read and the test read. */
    bool vexchangeRead (VDSP3rdPartyParameterID& parameter, const juce::MemoryBlock& request, bool keepConnected,
                        juce::MemoryBlock& reply, int32_t& rawValue);

    const VTCPClientTimings tcpTimings;
    std::atomic<bool> stopFlag { false };
    mutable juce::CriticalSection clientLock;
    std::shared_ptr<VTCPClient> tcpClient;
    std::shared_ptr<VUDPClient> udpClient;
    juce::Array<V3rdPartyDSPServiceListener*, juce::CriticalSection> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V3rdPartyService)
};
