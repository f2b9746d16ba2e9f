#pragma once

#include "model/ids/VUnique32BitID.h"
#include "control/logic/VCTLByteStreamModules.h"
#include "net/VGenericProtocolListener.h"
#include "net/VServerListener.h"
#include "net/VTCPControllerClient.h"
#include "net/VTCPServer.h"
#include "net/VUDPClient.h"
#include "net/VUDPControllerServer.h"

#include <atomic>
#include <limits>
#include <deque>
#include <map>
#include <memory>

/**
    The network modules of the control schematic: byte streams over UDP (BUDPIN,
    BUDPOUT, BUDPIO) and TCP (BTCPIN, a server; BTCPOUT, a client).

    Data arrives on the transport's threads and only waits in the module's receive
    queue, guarded by the queue lock alone (a callback never takes the module lock,
    so it never waits for a pass; a pass takes the module lock, then the queue lock).
    One received block leaves per pass. The queue holds at most `maxQueuedBlocks`:
    a block arriving at a full queue is dropped, and one level-2 line is logged per
    overflow episode (an episode ends when a block is queued again), so no host on
    the network can make the queue grow without end.

    Module listeners hear once per queued block, on the receiving thread, and at the
    end of a pass that leaves a block queued; both calls come without a lock held.

    Transport objects exist from a successful initialisation to the next release;
    release stops their threads outside the module lock.
*/
class VCTLNetworkModule : public VCTLByteStreamModule
{
public:
    static constexpr int maxQueuedBlocks = 1024;

    /** Blocks waiting in the receive queue. */
    int VgetQueuedCount() const;

protected:
    explicit VCTLNetworkModule (const char* className) : className (className) {}

    /** From a transport thread: queues a copy of the bytes (nothing for an empty or
        absent block), then tells the module listeners. */
    void vqueueReceived (const void* data, int length, const char* handler);
    bool vhasQueued() const;
    void vclearQueue();

    /** The send step's first half: when input 0 is present and updated, its block
        (no block reads empty) becomes `lastSent`, is reported as parameter
        `parameter` and true comes back. */
    bool vtakeSendBlock (VCTLIOBuffers& buffers, uint8_t parameter,
                         juce::Array<const juce::String*>& changedPaths, juce::StringArray& changedTexts);

    /** The receive step: the oldest queued block (if any) goes to output 0 and is
        reported as `parameter`. True when a block is still queued after it. */
    bool vreceiveStep (VCTLIOBuffers& buffers, uint8_t parameter,
                       juce::Array<const juce::String*>& changedPaths, juce::StringArray& changedTexts);

    /** The text setting (0, 255, 0, parameter); empty when missing. */
    juce::String vreadText (uint8_t parameter) const;

    /** One level-1 log line. */
    static void vlogText (const juce::String& text);

    const char* const className;
    juce::MemoryBlock lastSent, lastReceived;

private:
    mutable juce::CriticalSection queueLock;
    std::deque<juce::MemoryBlock> queue;
    bool overflowing = false;
};

//==============================================================================
/** The UDP receiver and sender of the schematic's server modules: BUDPIN receives
    on its port, BUDPIO also sends its Tx blocks from that port to its remote. */
class VCTLUDPServerModule : public VCTLNetworkModule,
                            public VServerListener
{
public:
    /** The server while one exists (valid until the next release). */
    VUDPControllerServer* VgetServer() const noexcept   { return server.get(); }

    void VtcpConnectionCreatedHandler (VTCPProcessor*, int) override {}
    void VtcpConnectionRemovedHandler (VTCPProcessor*, int) override {}
    void VtcpMessageHandler (int, juce::MemoryBlock&, int, juce::MemoryBlock&, int&, bool&) override {}
    void VudpMessageHandler (juce::MemoryBlock& message, int messageLength, uint8_t& result, uint32_t sender) override;

protected:
    using VCTLNetworkModule::VCTLNetworkModule;

    /** Creates the server on `port` (> 0) and starts it; false (logged) when it
        could not bind, the failed server then staying until release. */
    bool vopenServer (int port);
    /** Stops and deletes the server outside the module lock. */
    void vcloseServer();

    std::unique_ptr<VUDPControllerServer> server;
};

class VCTLBUDPIN_CComponent : public VCTLUDPServerModule
{
public:
    VCTLBUDPIN_CComponent() : VCTLUDPServerModule ("VCTLBUDPIN_CComponent") {}
    ~VCTLBUDPIN_CComponent() override;
    void VinitializeProcessControl() override;
    void VreleaseProcessControl() override;
    /** Only while a block waits. */
    bool VisProcessRequired (const VCTLIOBuffers& buffers) override;
    void VprocessControlModule (VCTLIOBuffers&, int32_t, juce::Array<const juce::String*>&, juce::StringArray&) override;

private:
    int port = 1024;
};

class VCTLBUDPIO_CComponent : public VCTLUDPServerModule
{
public:
    VCTLBUDPIO_CComponent() : VCTLUDPServerModule ("VCTLBUDPIO_CComponent") {}
    ~VCTLBUDPIO_CComponent() override;
    void VinitializeProcessControl() override;
    void VreleaseProcessControl() override;
    bool VisProcessRequired (const VCTLIOBuffers& buffers) override;
    void VprocessControlModule (VCTLIOBuffers&, int32_t, juce::Array<const juce::String*>&, juce::StringArray&) override;

private:
    juce::String remoteAddress;
    int remotePort = 1024, localPort = 0;
};

/** Sends each Tx block (an empty one too, as a zero-length datagram) from its local
    port to the remote address and port. */
class VCTLBUDPOUTCComponent : public VCTLNetworkModule
{
public:
    VCTLBUDPOUTCComponent() : VCTLNetworkModule ("VCTLBUDPOUTCComponent") {}
    ~VCTLBUDPOUTCComponent() override;
    void VinitializeProcessControl() override;
    void VreleaseProcessControl() override;
    void VprocessControlModule (VCTLIOBuffers&, int32_t, juce::Array<const juce::String*>&, juce::StringArray&) override;

    VUDPClient* VgetClient() const noexcept   { return client.get(); }

private:
    juce::String remoteAddress;
    int remotePort = 1024, localPort = 0;
    std::unique_ptr<VUDPClient> client;
};

//==============================================================================
/** A TCP server: receives from every connected client, sends each Tx block to all
    clients or to the one heard last. Connections get IDs from the module's own
    allocator; the map of IDs is guarded by its own lock, as the server's threads
    change it while a pass reads it. When the last sender's connection closes, the
    module forgets it, so a later client that takes the freed ID receives nothing
    until it sends. */
class VCTLBTCPIN_CComponent : public VCTLNetworkModule,
                              public VServerListener
{
public:
    /** The idle time-out before a valid code has been read. */
    static constexpr int defaultIdleTimeoutMs = 10000;

    VCTLBTCPIN_CComponent() : VCTLNetworkModule ("VCTLBTCPIN_CComponent") {}
    ~VCTLBTCPIN_CComponent() override;
    void VinitializeProcessControl() override;
    void VreleaseProcessControl() override;
    /** A block waits or Tx arrived updated. */
    bool VisProcessRequired (const VCTLIOBuffers& buffers) override;
    void VprocessControlModule (VCTLIOBuffers&, int32_t, juce::Array<const juce::String*>&, juce::StringArray&) override;
    /** Channel 255 only: 3 the destination ("0": all), 4 the time-out code (0 10 s,
        1 1 min, 2 5 min, 3 never; another code changes nothing), handed to the
        running server at once. */
    void VsetParameterValue (uint8_t channel, uint8_t aux, uint8_t parameter, const juce::String& text) override;

    void VtcpConnectionCreatedHandler (VTCPProcessor* processor, int port) override;
    void VtcpConnectionRemovedHandler (VTCPProcessor* processor, int port) override;
    void VtcpMessageHandler (int connectionHandle, juce::MemoryBlock& message, int messageLength,
                             juce::MemoryBlock& reply, int& replyLength, bool& flag) override;
    void VudpMessageHandler (juce::MemoryBlock&, int, uint8_t&, uint32_t) override {}

    /** The time-out of a code; -1 for an unknown code. */
    static int VidleTimeoutForCode (int code) noexcept;

    /** The waits of the server the next initialisation creates (tests shorten them). */
    void VsetServerTimings (const VTCPServerTimings& timings)   { serverTimings = timings; }
    VTCPServer* VgetServer() const noexcept                     { return server.get(); }
    int VgetIdleTimeoutMs() const noexcept                      { return idleTimeoutMs.load(); }
    int VgetLastSender() const noexcept                         { return lastSender.load(); }
    int VgetConnectionCount() const;

private:
    void vforgetConnections();

    int port = 1024;
    bool toAll = false;
    std::atomic<int> idleTimeoutMs { defaultIdleTimeoutMs };
    std::atomic<int> lastSender { -1 };
    std::unique_ptr<VTCPServer> server;
    VTCPServerTimings serverTimings;

    mutable juce::CriticalSection connectionLock;   // the map and the allocator
    VUnique32BitID connectionIDs;
    std::map<int, VTCPProcessor*> connections;       // identity only, never dereferenced
};

/** A TCP client: sends each Tx block to its remote server, passes on what comes
    back and shows whether a connection is being made and whether it stands. */
class VCTLBTCPOUTCComponent : public VCTLNetworkModule,
                              public VGenericProtocolListener
{
public:
    VCTLBTCPOUTCComponent() : VCTLNetworkModule ("VCTLBTCPOUTCComponent") {}
    ~VCTLBTCPOUTCComponent() override;
    void VinitializeProcessControl() override;
    void VreleaseProcessControl() override;
    /** Always: the connection state is polled every pass. */
    bool VisProcessRequired (const VCTLIOBuffers&) override   { return true; }
    void VprocessControlModule (VCTLIOBuffers&, int32_t, juce::Array<const juce::String*>&, juce::StringArray&) override;

    void VgenericMessageReceivedHandler (int transport, const juce::String& address, int port,
                                         const uint8_t* data, int length) override;

    /** The waits of the client the next initialisation creates (tests shorten them). */
    void VsetClientTimings (const VTCPFramedTimings& timings)   { clientTimings = timings; }
    VTCPControllerClient* VgetClient() const noexcept           { return client.get(); }

private:
    bool vconnectedNow();

    juce::String remoteAddress;
    int remotePort = 1024;
    bool keepConnected = true;
    bool connecting = false, connected = false;
    std::unique_ptr<VTCPControllerClient> client;
    VTCPFramedTimings clientTimings;
};
