#pragma once

#include "core/VRepeatedLogLine.h"
#include "net/VMarwenNumericMessage.h"
#include "net/VTCPClientSocket.h"
#include "net/VTCPMarwenTimings.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

class VDeviceID;
class VMarwenMessage;
class VMarwenProtocolListener;
class VMarwenStringMessage;
class VTCPMarwenClient;
class VUDPClient;

/** Ports, waits and broadcast destination of the first-line service; the defaults are the system's. */
struct VMarwenServiceOptions
{
    int udpServerPort = 19153;      ///< the device broadcasts arrive here (0: any free port)
    int udpDestinationPort = 19153; ///< where this PC's broadcasts go
    int deviceControlPort = 19150;  ///< keep-alive replies on it are read; address-only queries go to it
    juce::String broadcastOverride; ///< sent here in place of every broadcast address (tests)
    VTCPMarwenTimings timings;      ///< waits of the TCP clients; its clock also times the read pauses
    /** IDs whose control connection's last answered keep-alive is noted at most (the
        notes that hold a live unit to its address). */
    int keepAliveNotes = 16384;
};

/**
    The request and reply transport of the first-line service: the control, update and
    group TCP clients and the UDP client, and every request that goes to one device over
    its control connection or to all of them by broadcast.

    Owns: the clients and the PC's MAC text (for the broadcasts' source). Does not own:
    the listener the TCP connections hand what they read on their own to.

    Threads: `VstartClients` and `VstopClients` belong to the message thread; requests run
    on any thread and block it until the device answered or the transport gave up. The
    lock only guards the client pointers and the MAC text, for a copy; no lock is held
    while a client is called. A request that fails is logged and returns false.
*/
class VMarwenRequestTransport
{
public:
    VMarwenRequestTransport (const VMarwenServiceOptions& options, VMarwenProtocolListener& connectionListener);
    ~VMarwenRequestTransport() = default;

    //==============================================================================
    // Life cycle (message thread)

    /** Stops existing clients, then creates the control, update, group and UDP clients. */
    bool VstartClients();
    /** Leaves the clients' listener lists, stops the clients (every connection asked to
        end before any is waited for, all under one bound) and deletes them. */
    bool VstopClients();
    /** True once the clients were stopped, until they are started again: nothing can
        be sent meanwhile. (A service never started is not stopped: its requests fail
        one by one.) */
    bool VisStopped() const noexcept { return clientsStopped.load(); }

    //==============================================================================
    // Request primitives and builders (any thread; true when the device answered "Ok",
    // or for the no-reply forms when the message was written)

    /** The request on the device's control connection; true for an "Ok" reply, whose
        length (never more than `reply` holds) goes to `replyLength`. */
    bool vtcpSendControlCommandAndGetReply (VDeviceID* device, const VMarwenMessage& message, juce::MemoryBlock& reply,
                                            int& replyLength);
    /** The same for a request made as it is written (a file piece stuffed on the way
        out); a repeated attempt sends it again whole. */
    bool vtcpSendControlCommandAndGetReply (VDeviceID* device, VTCPClientSocket::Source& message,
                                            juce::MemoryBlock& reply, int& replyLength);
    bool vtcpSendControlCommandNoReply (VDeviceID* device, const VMarwenMessage& message);

    bool VsendTCPCommand (VDeviceID* device, const juce::String& path, const juce::String& value);
    bool VsendTCPCommandNoReply (VDeviceID* device, const juce::String& path, const juce::String& value);
    bool VsendTCPStringCommand (VDeviceID* device, int command, const juce::String& path, const juce::String& value);
    bool VsendTCPStringCommandNoReply (VDeviceID* device, int command, const juce::String& path,
                                       const juce::String& value);
    bool VsendTCPBinaryCommand (VDeviceID* device, int command, const juce::String& path, const void* data, int length);
    /** "SetStr" with one segment per pair, up to the shorter list's end. */
    bool VsendTCPMultiSegmentStringCommand (VDeviceID* device, const juce::StringArray& paths,
                                            const juce::StringArray& values);

    /** The message to port 19153 through every local interface (or the default
        connection without interfaces); true when at least one send went out. */
    bool vudpSendBroadcastCommandToAllInterfaces (const VMarwenMessage& message);

    /** Whether a device's TCP port can be connected to (1 to 65535): a device known
        only from its heartbeats has told none (0). */
    static bool VisPort (int port) noexcept   { return port >= 1 && port <= 65535; }

protected:
    //==============================================================================
    // Shared steps of the service's parts (the service and the parts it delegates to)

    friend class VMarwenDeviceFiles;
    friend class VMarwenDeviceSettings;
    friend class VMarwenDiscovery;

    /** A message object of the kind that carries the command ("Ok" is read as numeric). */
    static std::unique_ptr<VMarwenMessage> vmakeMessage (int command);

    /** Where a first-line device is reached. */
    struct Address
    {
        juce::int64 id = 0;
        juce::String ipAddress;
        int controlPort = 0;
        int updatePort = 0;
        juce::String macText;
    };

    /** The address of a first-line identity; false for no device or another kind, with
        the operation's "Null device" line logged when an operation is named. */
    static bool vgetAddress (VDeviceID* device, Address& address, const juce::String& operation);

    std::shared_ptr<VTCPMarwenClient> vgetControlClient() const;
    std::shared_ptr<VTCPMarwenClient> vgetUpdateClient() const;
    /** The update client when there is one and the device has an ID; else logs the failure. */
    std::shared_ptr<VTCPMarwenClient> vgetUpdateClientFor (juce::int64 deviceID, const char* operation) const;
    std::shared_ptr<VUDPClient> vgetUDPClient() const;
    juce::String vgetPCMacText() const;
    void vsetPCMacText (const juce::String& macText);
    const VMarwenServiceOptions& vgetOptions() const    { return options; }
    /** The keep-alive a new connection opens with (built by `VstartClients`). */
    const VMarwenNumericMessage& vgetKeepAliveMessage() const    { return keepAliveMessage; }

    /** One request and reply on the control connection: the reply's length when it came
        back and is "Ok", else 0. `failureText` is logged on failure when given, as a
        repeated line of its own text (`failureLines`). A port
        outside 1 to 65535 (a device that never told its own) fails without a connect. */
    int vexchange (const Address& address, const VMarwenMessage& request, juce::MemoryBlock& reply,
                   const juce::String& failureText);
    int vexchange (const Address& address, const void* request, int requestLength, int port,
                   juce::MemoryBlock& reply, const juce::String& failureText);
    int vexchange (const Address& address, VTCPClientSocket::Source& request, int port, juce::MemoryBlock& reply,
                   const juce::String& failureText);

    bool vsendBuilt (const char* operation, bool built, VDeviceID* device, const VMarwenMessage& message, bool reply);
    /** One segment (value "0") with a reply: true with the reply parsed into `parsed`,
        which reads from `reply` (so the caller keeps both). */
    bool vqueryString (VDeviceID* device, int command, const juce::String& path, const char* operation,
                       juce::MemoryBlock& reply, VMarwenStringMessage& parsed);
    /** The UDP fallback of reset and network settings. */
    bool vbroadcastFallback (const VMarwenMessage& message);
    bool vsendSet (VDeviceID* device, const char* path, const juce::String& value);
    bool vsendSetString (VDeviceID* device, const char* path, const juce::String& value);
    static juce::String vflag (int value)     { return value != 0 ? "1" : "0"; }

private:
    int vexchangeFailed (const juce::String& failureText);
    bool vsendBroadcastToUniverse (const VMarwenMessage& message);

    const VMarwenServiceOptions options;
    VMarwenProtocolListener& connectionListener;

    mutable juce::SpinLock stateLock;          // the pointers and text below, for a copy
    std::shared_ptr<VTCPMarwenClient> controlClient, updateClient, groupClient;
    std::shared_ptr<VUDPClient> udpClient;
    std::atomic<bool> clientsStopped { false };
    juce::String pcMacText;
    VMarwenNumericMessage keepAliveMessage;

    /** The broadcast's failures, which a flood of UDP tests or a dead network repeats:
        each written once per 10 s of the timings' clock, with its count. */
    VRepeatedLogLine::Clock vlogClock() const;
    VRepeatedLogLine genericFailedLine { 1, vlogClock() };
    VRepeatedLogLine interfaceFailedLine { 1, vlogClock() };
    VRepeatedLogLine noInterfaceLine { 1, vlogClock() };
    /** The failures of the requests, one kind per text (each names its operation): a
        device that refuses what it is asked, or drops its connection, repeats them at
        every request. */
    VRepeatedLogLineKinds failureLines { 1, vlogClock() };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VMarwenRequestTransport)
};
