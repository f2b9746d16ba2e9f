/*
 * Speaks the Boreline protocol for the PC. UDP servers receive heartbeats, device information and
 * DSP value changes, check each frame against the bytes that arrived and pass the contents to
 * device or DSP listeners; a background thread sends the PC's own heartbeat when announcing is on.
 * Outgoing UDP goes to one device or by broadcast, while TCP requests go through one exchange that
 * validates the reply and retries a busy device. The client pointers and the subscription set are
 * shared between threads and guarded by serviceLock. VstartClients must have run before anything
 * can be sent.
 */
#include "devices/boreline/VBorelineService.h"

#include "core/VLog.h"
#include "core/VSystemSettings.h"
#include "devices/boreline/VBorelineDSPAddress.h"
#include "model/identity/VBorelineDeviceID.h"
#include "model/params/VDSPPeloraParameterID.h"
#include "net/VListenerCalls.h"
#include "net/VSocketUtil.h"
#include "net/VTCPClient.h"
#include "net/VTCPServer.h"
#include "net/VUDPBorelineServer.h"
#include "net/VUDPClient.h"

// Stands in the device ID field of a frame that is meant for no single device; vprepareUDPFrame
// uses it when given a null device.
const uint8_t VBorelineService::broadcastID[6] = { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF };

VBorelineService::VBorelineService()
    : VBorelineService (Options())
{
}

VBorelineService::VBorelineService (const Options& optionsToUse)
    : juce::Thread ("Boreline Network Service")
    , options (optionsToUse)
{
}

// The order matters: the servers stop first so that no new messages arrive, then the heartbeat
// thread is given up to 10 seconds to finish, and only then are the clients it sends through taken
// away.
VBorelineService::~VBorelineService()
{
    VstopService();
    stopThread (10000);
    VstopClients();
    // A command that read this service before its family left finishes with it.
    life.VendAndWait();
}

//==============================================================================
bool VBorelineService::VstartClients()
{
    // Makes a repeated call a clean restart: clients from an earlier start are stopped before new
    // ones replace them.
    VstopClients();

    // The clients are set up and started in local variables, outside the lock. Other threads see
    // either null or a started client, never one that is half set up.
    auto tcp = std::make_shared<VTCPClient> (options.tcpTimings);
    tcp->VstartClient();
    auto udp = std::make_shared<VUDPClient>();
    if (options.broadcastOverride.isNotEmpty())
        udp->VsetBroadcastOverride (options.broadcastOverride);
    udp->VstartClient();

    const juce::ScopedLock sl (serviceLock);
    tcpClient = std::move (tcp);
    udpClient = std::move (udp);
    clientsStopped = false;
    return true;
}

bool VBorelineService::VstopClients()
{
    // Set before the pointers are taken, so the flag is already up by the time a caller can find a
    // client missing.
    clientsStopped = true;
    std::shared_ptr<VTCPClient> tcp;
    std::shared_ptr<VUDPClient> udp;
    {
        // The lock covers only the moving of the pointers. From then on the getters return null,
        // while VstopClient runs below without holding up other users of serviceLock.
        const juce::ScopedLock sl (serviceLock);
        tcp = std::move (tcpClient);
        udp = std::move (udpClient);
    }
    if (tcp != nullptr)
        tcp->VstopClient();
    if (udp != nullptr)
        udp->VstopClient();
    return true;
}

std::shared_ptr<VTCPClient> VBorelineService::vgetTCPClient() const
{
    // Returns a counted copy, not a reference. A caller in the middle of a send keeps the client
    // object alive even if VstopClients takes the member away, so fetch it once, test it and use
    // that copy.
    const juce::ScopedLock sl (serviceLock);
    return tcpClient;
}

std::shared_ptr<VUDPClient> VBorelineService::vgetUDPClient() const
{
    const juce::ScopedLock sl (serviceLock);
    return udpClient;
}

// Starts the servers, stopping any that already run. A port that cannot be bound does not end the
// start: it is added to failedPorts, its slot stays null and the other servers still run, but the
// result is false. If only the second port is taken, servers 0 and 2 run and failedPorts holds one
// entry. The two unnamed numbers are ignored.
bool VBorelineService::VstartService (VDeviceID* device, int, int, juce::Array<int>& failedPorts)
{
    VstopService();
    failedPorts.clear();

    heartbeatMessage.VinitializeMessage();
    heartbeatMessage.VloadCommand (commandHeartbeat, 0, (uint16_t) lastStatusWord);
    lastStatusWord = 0;

    // The device information is put into the message once, here, and later sends reuse it. Without
    // a device the message has no such data, and vsendSystemDeviceInfo refuses to send it.
    ownDeviceInfoMessage.VinitializeMessage();
    ownDeviceInfoMessage.VloadCommand (commandDeviceInfo, 0, 0);
    if (device != nullptr)
        ownDeviceInfoMessage.VloadDeviceInfo (*device);

    stopped = false;
    serversStarted = true;

    bool allStarted = true;
    const int ports[3] = { options.announcePort, options.valuePort, options.auxiliaryPort };
    for (int i = 0; i < 3; ++i)
    {
        bool bound = false;
        // The constructor reports through `bound` whether it got the port. An unbound server is
        // destroyed at the end of this pass, as it was never moved into its slot.
        auto server = std::make_unique<VUDPBorelineServer> (ports[i], bound);
        if (! bound)
        {
            failedPorts.add (ports[i]);
            allStarted = false;
            continue;
        }
        // The listener, the message key and the filter are all in place before startThread below,
        // so even the first datagram is handled under the full set of rules.
        server->VaddServerListener (this);
        // A device announcing itself again while every processor is busy keeps one
        // heartbeat waiting, its newest.
        server->VsetMessageKey (&VBorelineService::VgetAnnouncementKey);
        // Only the value port is filtered. Its frames pass through VfilterMessage, which drops
        // those of devices nobody subscribed to; the other two ports deliver everything they
        // receive.
        if (i == 1)
        {
            server->VaddMessageFilterListener (this);
            server->VenableMessageFilter();
        }
        server->startThread();
        servers[i] = std::move (server);
    }

    // Only the pointer is kept. The heartbeat reads the device's status through it each time, so
    // the device must stay alive for as long as this service may use it.
    ownDevice = device;
    VBorelineMessage::VsetLocalDevice (device);
    // The PC announces itself only when switched on: after start-up it stays quiet.
    announce = false;
    return allStarted;
}

// Works in two passes: every server is first told to stop, and only then are the threads waited
// for. They wind down side by side, instead of each wait starting only after the one before it.
// Null slots are skipped, so the call also works when nothing was started.
bool VBorelineService::VstopService()
{
    announce = false;
    if (deviceRoleServer != nullptr)
    {
        deviceRoleServer->VremoveServerListener (this);
        deviceRoleServer->VstopServer();
    }
    for (int i = 0; i < 3; ++i)
    {
        if (servers[i] == nullptr)
            continue;
        // Mirrors VstartService, which registers the filter listener for index 1 alone.
        if (i == 1)
            servers[i]->VremoveMessageFilterListener (this);
        servers[i]->VstopServer();
    }
    if (deviceRoleServer != nullptr)
    {
        deviceRoleServer->stopThread (120000);
        deviceRoleServer.reset();
    }
    for (auto& server : servers)
    {
        if (server == nullptr)
            continue;
        // The server object may be destroyed only after its thread has ended, so the wait of up to
        // 120000 ms (two minutes) comes before the reset.
        server->stopThread (120000);
        server.reset();
    }
    stopped = true;
    serversStarted = false;
    // Wakes run() from its wait, so it sees `stopped` at once and not only after the rest of a
    // heartbeat interval.
    notify();
    return true;
}

int VBorelineService::VgetServerPort (int index) const
{
    // 0 stands for "no server here": a bad index, a port that failed to bind, or a stopped
    // service. A negative port from the server is also turned into 0.
    if (index < 0 || index > 2 || servers[index] == nullptr)
        return 0;
    return juce::jmax (0, servers[index]->VgetBoundPort());
}

void VBorelineService::VaddDeviceServiceListener (VBorelineDeviceServiceListener* listener)
{
    VUtility::VaddListenerOnce (deviceListeners, listener);
}

void VBorelineService::VremoveDeviceServiceListener (VBorelineDeviceServiceListener* listener)
{
    VUtility::VremoveListener (deviceListeners, listener);
}

// Takes ownership of the server. The old one is detached, stopped and waited for before the new
// one takes its place, so two never serve this listener together. Passing null just removes the
// current one. The new server is not started here.
void VBorelineService::VsetDeviceRoleServer (std::unique_ptr<VTCPServer> server)
{
    if (deviceRoleServer != nullptr)
    {
        deviceRoleServer->VremoveServerListener (this);
        deviceRoleServer->VstopServer();
        deviceRoleServer->stopThread (120000);
    }
    deviceRoleServer = std::move (server);
    if (deviceRoleServer != nullptr)
        deviceRoleServer->VaddServerListener (this);
}

void VBorelineService::VaddDSPServiceListener (VBorelineDSPServiceListener* listener)
{
    VUtility::VaddListenerOnce (dspListeners, listener);
}

void VBorelineService::VremoveDSPServiceListener (VBorelineDSPServiceListener* listener)
{
    VUtility::VremoveListener (dspListeners, listener);
    // The storage shrinks once less than half of it is used, never below 16 entries.
    if (dspListeners.size() >= 16)
        dspListeners.minimiseStorageOverheads();
}

// The set is read by VfilterMessage under the same lock, so a change applies from the next frame
// that is filtered.
void VBorelineService::VsubscribeDSPDevice (juce::int64 deviceID)
{
    const juce::ScopedLock sl (serviceLock);
    subscribedDevices.insert (deviceID);
}

void VBorelineService::VunsubscribeDSPDevice (juce::int64 deviceID)
{
    // Subscriptions are not counted: one call ends the device's subscription, however many times
    // it was subscribed. Callers that share a device have to agree on who ends it.
    const juce::ScopedLock sl (serviceLock);
    subscribedDevices.erase (deviceID);
}

//==============================================================================
void VBorelineService::run()
{
    stopped = false;
    if (announce.load())
        vsendSystemDeviceInfo();

    while (! threadShouldExit() && ! stopped.load())
    {
        // The wait returns early on notify(), so both stop conditions are tested again before
        // anything is sent.
        wait (options.heartbeatIntervalMs);
        if (threadShouldExit() || stopped.load())
            break;
        try
        {
            // Announcing can be switched while the loop runs; it is read anew on each pass, and a
            // pass with announcing off sends nothing but keeps the thread alive.
            if (announce.load() && ownDevice != nullptr)
                vsendSystemHeartBeat();
        }
        catch (...)
        {
            VUtility::VlogMessage (1, "VBorelineService->run: Exception detected! Skipping...");
            break;
        }
    }
}

VRepeatedLogLine::Clock VBorelineService::vlogClock() const
{
    // The clock is looked up each time the function is called, with the system clock as fallback.
    // The function holds `this`, so it must not be used after the service is gone.
    return [this] { return (options.clock != nullptr ? *options.clock : VNetworkClock::VgetSystemClock()).VgetMilliseconds(); };
}

bool VBorelineService::vsendSystemHeartBeat()
{
    if (vgetUDPClient() == nullptr)
    {
        VUtility::VlogMessage (1, "VBorelineService->vsendSystemHeartBeat: UDP Client not available. Send Aborted!");
        return false;
    }
    // The full status word is compared, but a heartbeat carries only its low 16 bits: 0x00010005
    // goes out as 0x0005.
    const uint32_t status = ownDevice != nullptr ? ownDevice->VgetStatusFlags() : 0;
    if (status != lastStatusWord)
    {
        lastStatusWord = status;
        heartbeatMessage.VloadCommand (commandHeartbeat, 0, (uint16_t) status);
    }
    if (! vudpSendCommand (nullptr, heartbeatMessage))
        heartbeatFailedLine.Vlog ("VBorelineService->vsendSystemHeartBeat: Error writing UDP message to remote");
    // True means that a send was tried. A failed datagram is only logged, since the next interval
    // brings another heartbeat.
    return true;
}

// Common frame for the UDP commands: checks that a client exists and that the caller is `ready`,
// then runs `send`. The result is false only when no attempt was made; a failed attempt is logged
// under the operation's name and still gives true, so callers can't take true as proof of
// delivery.
bool VBorelineService::vsendOverUDP (const char* operation, const std::function<bool()>& send, bool ready)
{
    const auto origin = juce::String ("VBorelineService->") + operation;
    if (! ready || vgetUDPClient() == nullptr)
    {
        clientMissingLine.Vlog (origin + ": UDP Client not available. Send Aborted!");
        return false;
    }
    if (! send())
        sendFailedLine.Vlog (origin + ": Error writing UDP message to remote");
    return true;
}

bool VBorelineService::vsendSystemDeviceInfo()
{
    return vsendOverUDP ("vsendSystemDeviceInfo",
                         [this] { return vudpSendCommandToAllInterfaces (nullptr, ownDeviceInfoMessage); }, ownDevice != nullptr);
}

bool VBorelineService::VsendDeviceInfoRequest()
{
    VBorelineCPUCommandMessage request;
    request.VinitializeMessage();
    request.VloadCommand (VBorelineCPUDeviceInfoMessage::requestCommand, 0, 0);
    return vsendOverUDP ("VsendDeviceInfoRequest", [&] { return vudpSendCommandToAllInterfaces (nullptr, request); });
}

//==============================================================================
const uint8_t* VBorelineService::vprepareUDPFrame (const VDeviceID* device, VBorelineMessage& message, uint32_t& size)
{
    // Cleared first, so a caller that gets a null frame also sees size 0.
    size = 0;
    // The message itself is changed: the ID and link type are written before the length and CRC
    // are computed, because a later change would leave the CRC stale. Sending the same message
    // again to another device therefore has to go through here again.
    message.VloadMessageDeviceIDs (device != nullptr ? device->VgetMAC() : broadcastID);
    message.VsetLinkType (VBorelineMessage::linkUDP);
    if (message.VupdateMessageLengthAndCRC() == 0)
        return nullptr;
    return message.VgetFrameBuffer (size);
}

bool VBorelineService::vudpSendCommand (const VDeviceID* device, VBorelineMessage& message)
{
    auto udp = vgetUDPClient();
    uint32_t size = 0;
    const auto* frame = vprepareUDPFrame (device, message, size);
    // A device's own address wins, next comes the configured broadcast override, and the limited
    // broadcast address is the last choice.
    const juce::String destination = device != nullptr ? device->VgetIPAddressText()
                                     : options.broadcastOverride.isNotEmpty() ? options.broadcastOverride
                                                                              : juce::String (VSocketUtil::limitedBroadcastAddress);
    if (udp == nullptr || frame == nullptr || ! udp->VsendMessage (destination, options.destinationPort, frame, size))
    {
        commandFailedLine.Vlog ("VBorelineService->vudpSendCommand: Error writing UDP message to remote");
        return false;
    }
    return true;
}

juce::StringArray VBorelineService::vgetLocalInterfaces() const
{
    // An empty list is a normal answer, not an error: callers then send without naming an
    // interface. Interfaces can be switched off altogether or supplied by a function in the
    // options; otherwise the system's addresses are used.
    if (! options.useInterfaces)
        return {};
    if (options.localInterfaces)
        return options.localInterfaces();
    return VSystemSettings::get().VgetLocalInterfaceAddresses();
}

// Sends one frame over every local interface. A broadcast also goes out once without a named
// interface, so with 2 interfaces it makes 3 datagrams and a receiver may see the same message
// more than once. For a given device there are 2, one for each interface.
bool VBorelineService::vudpSendCommandToAllInterfaces (const VDeviceID* device, VBorelineMessage& message)
{
    VSystemSettings::get().VinitializeDefaults();
    auto udp = vgetUDPClient();
    uint32_t size = 0;
    const auto* frame = vprepareUDPFrame (device, message, size);
    if (frame == nullptr || size == 0)
    {
        VUtility::VlogMessage (1, "VBorelineService::vudpSendCommandToAllInterfaces: empty message. Abort!");
        return false;
    }

    const juce::String destination = device != nullptr ? device->VgetIPAddressText()
                                                       : juce::String (VSocketUtil::limitedBroadcastAddress);
    // The override replaces the target only for the generic send of a broadcast. The sends by
    // interface below keep `destination`, the limited broadcast address.
    const juce::String generic = device == nullptr && options.broadcastOverride.isNotEmpty() ? options.broadcastOverride
                                                                                             : destination;
    auto sendGeneric = [&]
    {
        const bool sent = udp != nullptr && udp->VsendMessage (generic, options.destinationPort, frame, size);
        if (! sent)
            genericFailedLine.Vlog ("VBorelineService::vudpSendCommandToAllInterfaces: *** Error writing UDP message to generic interface");
        return sent;
    };

    // Success needs one datagram that went out; one failure among several does not
    // fail the call, failing everywhere does.
    bool anySent = false;
    if (device == nullptr)
        anySent = sendGeneric();

    const auto interfaces = vgetLocalInterfaces();
    // With no interfaces, the generic send is the only way out. For a broadcast it is the second
    // one, and success of either is enough.
    if (interfaces.isEmpty())
        return sendGeneric() || anySent;

    for (auto& interfaceAddress : interfaces)
    {
        if (udp != nullptr && udp->VsendMessageToInterface (destination, interfaceAddress, options.destinationPort, frame, size))
            anySent = true;
        else
            interfaceFailedLine.Vlog ("VBorelineService::vudpSendCommandToAllInterfaces: *** Error writing UDP message to interface :"
                                      + interfaceAddress);
    }
    return anySent;
}

bool VBorelineService::vudpSendBroadcastCommandToSpecificInterfaces (const VDeviceID* device,
                                                                     const juce::String& interfaceAddress,
                                                                     VBorelineMessage& message)
{
    uint32_t size = 0;
    // The frame always carries the broadcast ID, even when a device is given; `device` only
    // selects the IP address the datagram is sent to.
    const auto* frame = vprepareUDPFrame (nullptr, message, size);
    auto udp = vgetUDPClient();
    if (udp == nullptr)
    {
        VUtility::VlogMessageString (1, "VBorelineService::vudpSendBroadcastCommandToSpecificInterfaces: *** Null udp client object :"
                                            + interfaceAddress);
        return false;
    }
    const juce::String destination = device != nullptr ? device->VgetIPAddressText()
                                                       : juce::String (VSocketUtil::limitedBroadcastAddress);
    // An address that is not among the local interfaces can't be sent from, so the datagram then
    // takes the ordinary route, where the broadcast override applies again.
    const bool known = vgetLocalInterfaces().contains (interfaceAddress);
    bool sent = false;
    if (frame != nullptr)
    {
        if (known)
            sent = udp->VsendMessageToInterface (destination, interfaceAddress, options.destinationPort, frame, size);
        else
            sent = udp->VsendMessage (device == nullptr && options.broadcastOverride.isNotEmpty() ? options.broadcastOverride
                                                                                                  : destination,
                                      options.destinationPort, frame, size);
    }
    if (! sent)
    {
        specificFailedLine.Vlog ("VBorelineService::vudpSendBroadcastCommandToSpecificInterfaces: *** Error writing UDP message to interface :"
                                 + interfaceAddress);
        return false;
    }
    return true;
}

bool VBorelineService::VsendDeviceUDPTestResponse (const VDeviceID* device)
{
    VBorelineCPUCommandMessage answer;
    answer.VinitializeMessage();
    answer.VloadCommand (commandUDPTestResponse, 0, 0);
    return vsendOverUDP ("VsendDeviceUDPTestResponse", [&] { return vudpSendCommand (device, answer); });
}

//==============================================================================
void VBorelineService::VfilterMessage (int origin, const uint8_t* frame, int frameLength, bool& drop)
{
    // The subscription check applies to origin 0 alone; frames of another origin are dropped
    // without looking at their ID.
    if (origin != 0)
    {
        drop = true;
        return;
    }
    const auto id = (juce::int64) VBorelineMessage::VgetDeviceID (frame, frameLength, (size_t) juce::jmax (0, frameLength));
    const juce::ScopedLock sl (serviceLock);
    // Device IDs are compared as 64-bit numbers, the same form VsubscribeDSPDevice stores. With an
    // empty set every frame is dropped.
    drop = subscribedDevices.count (id) == 0;
}

void VBorelineService::VudpMessageHandler (juce::MemoryBlock& message, int messageLength, uint8_t& result, uint32_t sender)
{
    // Takes the smaller of the reported length and the block's real size, so no reader below is
    // told of bytes the block doesn't have: 1500 reported for a 600-byte block counts as 600.
    const int length = juce::jmin (messageLength, (int) message.getSize());
    const auto* frame = static_cast<const uint8_t*> (message.getData());
    // The PC hears its own broadcasts too. They are left here, before any listener is called, and
    // `result` keeps the value the caller gave it.
    if (ownDevice != nullptr && VBorelineMessage::VisOwnMessage (frame, length, (size_t) juce::jmax (0, length)))
        return;

    try
    {
        // The payload type picks the handler. DSP frames report resultHandled even if the handler
        // found them too short, because it has logged that itself; only CPU messages give a finer
        // result.
        switch (VBorelineMessage::VgetPayloadType (frame, length, (size_t) juce::jmax (0, length)))
        {
            case VBorelineMessage::payloadCPU:
                result = vhandleUDPCPUMessage (message, length, sender);
                break;
            case VBorelineMessage::payloadDSP:
                vhandleDSPWriteFrame (frame, length, "VudpMessageHandler");
                result = resultHandled;
                break;
            case VBorelineMessage::payloadDSPMultiple:
                vhandleDSPMultiWriteFrame (frame, length, "VudpMessageHandler");
                result = resultHandled;
                break;
            case VBorelineMessage::payloadPCData:
                result = resultHandled;
                break;
            default:
                result = resultUnknownPayload;
                break;
        }
    }
    catch (...)
    {
        VUtility::VlogMessage (1, "VBorelineService->VudpMessageHandler: Exception detected! Skipping message...");
    }
}

namespace
{
/** L of a received frame, or -1 when the frame is shorter than its length field says
    (a frame is never read past the bytes that arrived). */
int borelineServiceFrameLength (const uint8_t* frame, int frameSize)
{
    if (frame == nullptr || frameSize < VBorelineMessage::frameOverhead)
        return -1;
    const int declared = (int) VBorelineField::VreadNumber (frame + VBorelineMessage::lengthOffset, 2);
    // The length field leaves out two bytes of the frame: a declared 36 needs 38 received bytes.
    // With 37 the answer is -1; extra bytes after the frame are accepted.
    return declared + 2 <= frameSize ? declared : -1;
}
} // namespace

// Decodes one parameter write and reports it to the DSP listeners. Unlike the multi-write handler
// it doesn't ask first whether anyone monitors the device. Returns false only for a frame that is
// too short.
bool VBorelineService::vhandleDSPWriteFrame (const uint8_t* frame, int frameSize, const char* name)
{
    // Address at 19-32, value at 33-36: L is at least 36.
    constexpr int writeLength = VBorelineMessage::headerLength + VBorelineDSPAddress::entrySize;
    const int length = borelineServiceFrameLength (frame, frameSize);
    // Also catches the -1 of an incomplete frame, so one test covers both a cut-off frame and one
    // that declares too little.
    if (length < writeLength)
    {
        VUtility::VlogMessageString (1, juce::String ("VBorelineService->") + name + ": DSP write message too short ("
                                            + juce::String (frameSize) + " bytes). Skipping message");
        return false;
    }
    const auto deviceID = (juce::int64) VBorelineMessage::VgetDeviceID (frame, length, (size_t) frameSize);
    VDSPPeloraParameterID parameterID;
    const uint8_t* address = frame + VBorelineMessage::payloadOffset;
    VBorelineDSPAddress::VreadAddress (address, parameterID);
    // The four bytes are read as an unsigned number and then taken as signed, so 0xFFFFFFFF
    // reaches the listeners as -1.
    const auto value = (int32_t) VBorelineField::VreadNumber (address + VBorelineDSPAddress::addressSize, 4);
    // The parameter ID is a local object passed by pointer. A listener that needs it after the
    // callback must copy it.
    vcallDSPListeners ([&] (VBorelineDSPServiceListener& l) { l.VDSPBorelineDataUpdated (deviceID, &parameterID, value); });
    return true;
}

void VBorelineService::vhandleDSPMultiWriteFrame (const uint8_t* frame, int frameSize, const char* name)
{
    const int length = borelineServiceFrameLength (frame, frameSize);
    // The 2 is the entry count that precedes the entries. A frame with a count and no entries
    // passes this test and simply yields none.
    if (length < VBorelineMessage::headerLength + 2)
    {
        VUtility::VlogMessageString (1, juce::String ("VBorelineService->") + name + ": DSP multi-write message too short ("
                                            + juce::String (frameSize) + " bytes). Skipping message");
        return;
    }
    const auto deviceID = (juce::int64) VBorelineMessage::VgetDeviceID (frame, length, (size_t) frameSize);
    // The listeners are asked first whether any of them watches the device, which saves decoding
    // up to 70 entries that nobody wants.
    bool monitored = false;
    vcallDSPListeners ([&] (VBorelineDSPServiceListener& l)
    {
        // Each listener gets its own fresh flag, so one that isn't interested can't undo another's
        // yes.
        bool watches = false;
        l.VDSPBorelineDeviceMonitored (deviceID, watches);
        monitored = monitored || watches;
    });
    if (! monitored)
        return;

    // At most the entries the frame declares, the entries it carries and 70.
    const int declared = (int) VBorelineField::VreadNumber (frame + VBorelineMessage::payloadOffset, 2);
    // Works out how many whole entries fit: with an 18-byte header and 18-byte entries, a length
    // of 56 leaves 36 bytes, so 2 entries. A partial entry at the end is dropped by the integer
    // division.
    const int carried = (length - VBorelineMessage::headerLength - 2) / VBorelineDSPAddress::entrySize;
    const int count = juce::jmin (declared, carried, VBorelineDSPAddress::maximumEntries);
    // Logged only when the frame carries fewer entries than it declares. Being cut at the maximum
    // alone is not reported.
    if (count < declared && count < VBorelineDSPAddress::maximumEntries)
        VUtility::VlogMessageString (1, juce::String ("VBorelineService->") + name + ": DSP multi-write message declares "
                                            + juce::String (declared) + " entries but carries " + juce::String (carried));

    const uint8_t* entry = frame + VBorelineMessage::payloadOffset + 2;
    for (int i = 0; i < count; ++i, entry += VBorelineDSPAddress::entrySize)
    {
        VDSPPeloraParameterID parameterID;
        VBorelineDSPAddress::VreadAddress (entry, parameterID);
        const auto value = (int32_t) VBorelineField::VreadNumber (entry + VBorelineDSPAddress::addressSize, 4);
        // Entries are reported one at a time in frame order, so if an address occurs twice the
        // later value arrives last.
        vcallDSPListeners ([&] (VBorelineDSPServiceListener& l) { l.VDSPBorelineDataUpdated (deviceID, &parameterID, value); });
    }
}

// Gives heartbeats of one device the same key, so a waiting one can be replaced by a newer one.
// Everything else gets 0, which marks a message without a key: other commands carry content that
// must not be dropped in favour of a later frame.
uint64_t VBorelineService::VgetAnnouncementKey (const uint8_t* frame, int length)
{
    const auto available = (size_t) juce::jmax (0, length);
    if (VBorelineMessage::VgetPayloadType (frame, length, available) != VBorelineMessage::payloadCPU
        || ! VBorelineMessage::VisFieldInside (frame, length, available, VBorelineMessage::payloadOffset, 2)
        || VBorelineCPUMessage::VgetCPUCommand (frame, length, available) != commandHeartbeat)
        return 0;
    // The device's 48-bit ID, marked so that it is never 0.
    return VBorelineMessage::VgetDeviceID (frame, length, available) | (1ULL << 63);
}

// Checks the frame's result code and command, then acts on the command. Notifications go to the
// device listeners with the ID from the header, and the returned code tells the caller how the
// message fared. A frame that isn't marked as successful is refused before its command is looked
// at.
uint8_t VBorelineService::vhandleUDPCPUMessage (juce::MemoryBlock& message, int length, uint32_t sender)
{
    auto* frame = static_cast<uint8_t*> (message.getData());
    // A datagram too short for its result code or command is a bad frame (the readers
    // log why); it is never read past its end.
    const auto available = (size_t) juce::jmax (0, length);
    const uint8_t code = VBorelineMessage::VgetResultCode (frame, length, available);
    if (! VBorelineMessage::VisFieldInside (frame, length, available, VBorelineMessage::resultCodeOffset, 1)
        || code != VBorelineMessage::resultSuccess)
        return resultFrameError;

    const uint16_t command = VBorelineCPUMessage::VgetCPUCommand (frame, length, available);
    if (! VBorelineMessage::VisFieldInside (frame, length, available, VBorelineMessage::payloadOffset, 2))
        return resultFrameError;
    const auto deviceID = (juce::int64) VBorelineMessage::VgetDeviceID (frame, length, available);
    switch (command)
    {
        // Both answers go to the whole LAN: anyone's datagrams must not make one each.
        case VBorelineCPUDeviceInfoMessage::requestCommand:
            // When broadcastAnswers refuses, only the answer is left out; the request still counts
            // as handled. The PC also answers only while its servers are started.
            if (serversStarted.load() && broadcastAnswers.Vadmit (&command, (int) sizeof (command)))
                vsendSystemDeviceInfo();
            return resultHandled;

        // Known commands that need no action here. Listing them keeps them out of the
        // unexpected-command log line below.
        case 0x0032:
        case 0x8001:
        case 0x8032:
            return resultHandled;

        case commandUDPTestRequest:
            // The null device makes this answer a broadcast, so it passes the same limiter as the
            // device information above.
            if (broadcastAnswers.Vadmit (&command, (int) sizeof (command)))
                VsendDeviceUDPTestResponse (nullptr);
            return resultHandled;

        case commandHeartbeat:
        {
            // A heartbeat carries its status word in the sequence field, 4 bytes into the payload.
            // The value is used only once the check below has shown that both its bytes arrived.
            const uint16_t status = VBorelineCPUMessage::VgetCPUPayloadSequence (frame, length, available);
            if (! VBorelineMessage::VisFieldInside (frame, length, available, VBorelineMessage::payloadOffset + 4, 2))
                return resultFrameError;
            vcallDeviceListeners ([&] (VBorelineDeviceServiceListener& l) { l.VDeviceHeartBeatReceived (deviceID, status, sender); });
            return resultHandled;
        }

        case commandNotification8002:
            vcallDeviceListeners ([&] (VBorelineDeviceServiceListener& l) { l.VDeviceNotification8002 (deviceID); });
            return resultHandled;

        case commandDeviceInfo:
        {
            // Laid over the received bytes only: a frame shorter than the record is
            // refused (with a log line) and never read past its end.
            VBorelineCPUDeviceInfoMessage info;
            if (! info.VinitializeMessage (frame, (uint32_t) length))
            {
                infoTooShortLine.Vlog ("VBorelineService->vhandleUDPCPUMessage: Device Info Message too short ("
                                       + juce::String (length) + " bytes). Skipping Device Info");
                return resultInvalidDeviceInfo;
            }
            VBorelineDeviceID identity;
            info.VreadDeviceInfo (identity);
            // The ID appears twice, in the frame header and inside the record. Both must agree, or
            // one device's details could be filed under another's ID.
            if ((juce::int64) identity.VgetID() != deviceID)
            {
                infoMismatchLine.Vlog ("VBorelineService->vhandleUDPCPUMessage: Received invalid Device Info Message : id="
                                       + juce::String (deviceID) + " Not match with Device Info Data! Skipping Device Info");
                return resultInvalidDeviceInfo;
            }
            // `identity` is a local object that ends with this case, so listeners must copy what
            // they want to keep.
            vcallDeviceListeners ([&] (VBorelineDeviceServiceListener& l) { l.VDeviceInfoReceived (deviceID, identity, true, sender); });
            return resultHandled;
        }

        case commandNotification8035:
            vcallDeviceListeners ([&] (VBorelineDeviceServiceListener& l) { l.VDeviceNotification8035 (deviceID); });
            return resultHandled;

        case commandUDPTestResponse:
            vcallDeviceListeners ([&] (VBorelineDeviceServiceListener& l) { l.VDeviceUDPTestResponseReceived (deviceID); });
            return resultHandled;

        default:
            unexpectedCommandLine.Vlog ("VBorelineService->vhandleUDPCPUMessage: Unexpected CPU command received :"
                                        + juce::String::formatted ("0x%4x", (unsigned) command));
            return resultUnknownCommand;
    }
}

//==============================================================================
const uint8_t* VBorelineService::vprepareTCPFrame (const VDeviceID& device, VBorelineMessage& message, uint32_t& size,
                                                  bool extended)
{
    // Stays 0 when there is no buffer, so null and 0 go together as in vprepareUDPFrame.
    size = 0;
    // As for UDP, the ID and link type go in before the length and CRC are computed.
    message.VloadMessageDeviceIDs (device.VgetMAC());
    message.VsetLinkType (VBorelineMessage::linkTCP);
    if (extended)
        message.VupdateExtendedMessageLengthAndCRC();
    else
        message.VupdateMessageLengthAndCRC();
    uint32_t bufferSize = 0;
    auto* buffer = message.VgetBuffer (bufferSize);
    if (buffer == nullptr)
        return nullptr;
    // The stored length leaves out two bytes of the frame, so a length of 36 means 38 bytes to
    // send. The result can exceed the message's buffer; the callers compare the two before
    // sending. `extended` selects the wider length field for both writing and reading.
    size = (extended ? message.VreadExtendedMessageLength() : (uint32_t) message.VreadMessageLength()) + 2;
    return buffer;
}

// Sends a request over TCP and waits for a valid reply, blocking the calling thread meanwhile.
// True means that a complete frame with a correct CRC and a success code is in `reply`. A failed
// transfer, a malformed reply or an error code ends the call at once; only a busy device is asked
// again. On false, the contents of `reply` must not be used.
bool VBorelineService::vexchange (const char* name, const VDeviceID* device, VBorelineMessage& request,
                                  VBorelineMessage& reply, bool clipLength, bool checkReplyBuffer, bool extended)
{
    const juce::String prefix = juce::String ("VBorelineService->") + name + ": ";
    if (device == nullptr)
    {
        VUtility::VlogMessageString (1, prefix + "Null device to send to! Operation aborted!");
        return false;
    }

    const juce::String address = device->VgetIPAddressText();
    uint32_t sendLength = 0;
    const auto* frame = vprepareTCPFrame (*device, request, sendLength, extended);
    uint32_t requestBufferSize = 0;
    request.VgetBuffer (requestBufferSize);
    // A length beyond the request's own buffer would send memory that isn't part of the message.
    // With clipLength the send is cut to the buffer, otherwise the exchange is refused.
    if (frame == nullptr || sendLength > requestBufferSize)
    {
        if (clipLength && frame != nullptr)
        {
            sendLength = requestBufferSize;
        }
        else
        {
            VUtility::VlogMessageString (1, prefix + "Outgoing message length too large");
            return false;
        }
    }

    uint32_t replyBufferSize = 0;
    auto* replyBuffer = reply.VgetBuffer (replyBufferSize);
    auto& clock = options.clock != nullptr ? *options.clock : VNetworkClock::VgetSystemClock();

    // Allows one retry: the first busy answer takes the counter from 1 to 0 and the loop goes
    // round, the second takes it to -1 and ends it. So a request is sent at most twice.
    for (int attemptsLeft = 1;;)
    {
        // Fetched again for each attempt, because the clients may have been stopped or replaced
        // during the busy wait. The local copy keeps this client alive for the attempt.
        auto tcp = vgetTCPClient();
        // Bytes waiting from before (an answer to a request that expects none, a late
        // answer) are dropped first, so they never stand for this request's reply.
        const int received = replyBuffer == nullptr ? -1
                             : options.exchange != nullptr
                                 ? options.exchange (frame, (int) sendLength, replyBuffer, (int) replyBufferSize)
                             : tcp == nullptr
                                 ? -1
                                 : tcp->VsendMessageAndGetReply (address, options.devicePort, true, frame, (int) sendLength,
                                                                 replyBuffer, (int) replyBufferSize, true, false, 0);
        // No bytes at all counts as a failure just like an error value, since every request made
        // here expects an answer.
        if (received < 1)
        {
            exchangeWriteLine.Vlog (prefix + (clipLength ? "Error writing TCP message to remote"
                                                         : "Error writing TCP message to remote. Checking whether need to retry..."));
            return false;
        }

        // The length field is read only from bytes that arrived (a short reply counts as
        // length 0), and a frame must lie within them: bytes left in the buffer by an
        // earlier exchange are never checked as if they were part of this reply. A reply
        // holds at least the header, and the buffer at least an empty frame.
        const int declared = received >= VBorelineMessage::headerLength ? (int) reply.VreadMessageLength() : 0;
        // The declared frame must fit the buffer as well as the received bytes: with 20 bytes
        // received, a declared 18 passes (18 + 2 = 20), while 19 is refused. The CRC is checked
        // last, once the length it relies on is known to be sound.
        if (received < VBorelineMessage::headerLength || (checkReplyBuffer && replyBufferSize < (uint32_t) VBorelineMessage::frameOverhead)
            || declared > (int) replyBufferSize - 2 || declared + 2 > received || ! reply.VvalidateMessageCRC())
        {
            exchangeLengthLine.Vlog (prefix + "Error in message length:" + juce::String (declared)
                                     + " Larger than available buffer:" + juce::String ((int) replyBufferSize)
                                     + " Or wrong CRC code");
            return false;
        }

        const uint8_t code = VBorelineMessage::VgetResultCode (replyBuffer, declared, (size_t) received);
        if (code == VBorelineMessage::resultSuccess)
            return true;
        // Any code other than success or busy is final; repeating the same request is not expected
        // to change it.
        if (code != VBorelineMessage::resultBusy)
        {
            exchangeResultLine.Vlog (prefix + "Error in reply result code :" + juce::String ((int) code));
            return false;
        }

        exchangeBusyLine.Vlog (prefix + "Device Busy waiting to retry");
        // The pause follows every busy answer, including the last one, so a device that stays busy
        // costs two delays before the call fails.
        clock.Vsleep (options.busyRetryDelayMs);
        if (--attemptsLeft < 0)
        {
            exchangeRetriesLine.Vlog (prefix + "Failed after all retry");
            return false;
        }
    }
}

// For callers that need the reply's contents. An oversized request is refused here, not cut, and
// the reply buffer must have room for at least an empty frame.
bool VBorelineService::vtcpSendCommandAndGetReply (const VDeviceID* device, VBorelineMessage& request,
                                                   VBorelineMessage& reply)
{
    return vexchange ("vtcpSendCommandAndGetReply", device, request, reply, false, true);
}

bool VBorelineService::vtcpSendCommand (const VDeviceID* device, VBorelineMessage& request)
{
    // The reply serves only to learn whether the device accepted the command; it is dropped on
    // return, so the caller gets nothing but the result.
    VBorelineCPUCommandMessage reply;
    reply.VinitializeMessage();
    return vexchange ("vtcpSendCommand", device, request, reply, true, false);
}

// True means only that the bytes were handed to the connection, not that the device accepted them.
// There is no retry, and if an answer does come, the next vexchange discards it before reading its
// own.
bool VBorelineService::vtcpSendCommandWithNoReply (const VDeviceID* device, VBorelineMessage& message)
{
    if (device == nullptr)
    {
        VUtility::VlogMessage (1, "VBorelineService->vtcpSendCommandWithNoReply: Null device to send to! Operation aborted!");
        return false;
    }
    uint32_t sendLength = 0;
    const auto* frame = vprepareTCPFrame (*device, message, sendLength, false);
    uint32_t bufferSize = 0;
    message.VgetBuffer (bufferSize);
    // Cuts the send to the message's buffer, as vexchange does with clipLength.
    sendLength = juce::jmin (sendLength, bufferSize);
    auto tcp = vgetTCPClient();
    if (tcp == nullptr || frame == nullptr
        || ! tcp->VsendMessage (device->VgetIPAddressText(), options.devicePort, true, frame, (int) sendLength))
    {
        VUtility::VlogMessage (1, "VBorelineService->vtcpSendCommand: Error writing TCP message with NO reply to remote");
        return false;
    }
    return true;
}
