/*
 * Connects the application with the devices on the network. Incoming datagrams and TCP messages
 * enter through two handlers, are sorted by command, parsed and turned into listener calls.
 * Outgoing requests resolve the device's address, build a message and use an exchange with a
 * reply, the update connection or a UDP broadcast. A heartbeat can trigger a device information
 * request, whose answer opens the update connection that brings subscribed values. VstartService
 * must come first, because it sets the PC's MAC text and the stored request bytes these steps use.
 * The destructor shuts handlers out before it waits for running ones.
 */
#include "devices/VMarwenService.h"

#include "core/VAddressUtil.h"
#include "core/VLog.h"
#include "core/VMemoryUtil.h"
#include "core/VSystemSettings.h"
#include "devices/VMarwenBinaryMessage.h"
#include "devices/VMarwenServiceTexts.h"
#include "devices/VMarwenStringMessage.h"
#include "model/identity/VMarwenDeviceID.h"
#include "model/params/VDSPPeloraParameterID.h"
#include "net/VListenerCalls.h"
#include "net/VSocketUtil.h"
#include "net/VTCPMarwenClient.h"
#include "net/VUDPClient.h"
#include "net/VUDPMarwenServer.h"
#include "texts/VTextTables.h"

#include <cstring>
#include <exception>

namespace
{
/** A message object of the kind that carries the command ("Ok" is read as numeric). */
std::unique_ptr<VMarwenMessage> messageFor (int command)
{
    // Each branch returns an object, so callers use the result without a null check. They must
    // initialise it for writing or let it interpret a buffer before they touch its segments.
    switch (VMarwenMessage::VgetCommandKind (command))
    {
        case VMarwenMessage::kindString:    return std::make_unique<VMarwenStringMessage>();
        case VMarwenMessage::kindBinary:    return std::make_unique<VMarwenBinaryMessage>();
        case VMarwenMessage::kindNone:
        case VMarwenMessage::kindAny:
        case VMarwenMessage::kindNumeric:
        default:                            return std::make_unique<VMarwenNumericMessage>();
    }
}

/** Four address bytes, or zeros for none. */
void copyAddress (uint8_t* destination, const uint8_t* source)
{
    // The zeros matter: VsendDeviceEthernetSetupRequest fills an uninitialised block through this
    // function, and a skipped address would leave random bytes in it.
    if (source != nullptr)
        std::memcpy (destination, source, 4);
    else
        std::memset (destination, 0, 4);
}

const uint8_t* bytesOf (const juce::MemoryBlock& block)
{
    return static_cast<const uint8_t*> (block.getData());
}

/** A (un)subscription of every target, each with an empty value. */
void loadTargets (VMarwenNumericMessage& message, int command, const juce::StringArray& targets)
{
    // Initialising comes first, since the segments are added to the message it starts. The callers
    // check for an empty target list beforehand, so the message has at least one segment.
    message.VinitializeMessage (command);
    for (auto& target : targets)
        message.VaddSegment (command, target, juce::String());
}

/** The UDP "Run" message from this PC to one device, with its one flag set. */
void loadRunFlag (VMarwenStringMessage& message, const juce::String& sourceMac, const juce::String& destinationMac,
                  const char* flagPath)
{
    // A broadcast reaches every listener on the network, so the destination MAC tells which one is
    // meant and the source MAC tells it whom to answer. Test request and test answer both use this
    // layout and differ in the flag path and in who is the source.
    message.VinitializeMessage (VMarwenMessage::commandRun);
    message.VaddSegment (VMarwenMessage::commandRun, "/Int/SrcMac", sourceMac);
    message.VaddSegment (VMarwenMessage::commandRun, "/Int/DestMac", destinationMac);
    message.VaddSegment (VMarwenMessage::commandRun, flagPath, juce::String ("1"));
}
} // namespace

//==============================================================================
/** Counts a handler in, unless the service is going away. */
struct VMarwenServiceHandlerGuard
{
    // Counts first and reads the flag second. The destructor does the reverse, clearing alive and
    // then reading the counter, so either the handler sees false or the destructor sees the
    // handler counted. With the order swapped here, a handler could pass the check and still be
    // missed by the wait.
    VMarwenServiceHandlerGuard (std::atomic<bool>& alive, std::atomic<int>& running)
        : counter (running)
    {
        ++counter;
        entered = alive.load();
    }
    // Runs for refused handlers as well, because the constructor counted them too.
    ~VMarwenServiceHandlerGuard() { --counter; }

    std::atomic<int>& counter;
    // When this is false the handler must return at once, without using the service.
    bool entered = false;
};

//==============================================================================
VMarwenService::VMarwenService()
    : VMarwenService (Options())
{
}

// The bases receive *this and a lambda on it before the service's own members exist. They may keep
// them, but must not call back during construction, since vnotifyProgress uses the listener list.
VMarwenService::VMarwenService (const Options& optionsToUse)
    : juce::Thread ("Marwen Network Service")
    , VMarwenRequestTransport (optionsToUse, *this)
    , VMarwenDeviceFiles (*this, [this] (juce::int64 deviceID, bool started, bool finished, int caption, double fraction)
                          { vnotifyProgress (deviceID, started, finished, caption, fraction); })
    , VMarwenDeviceSettings (static_cast<VMarwenRequestTransport&> (*this))
{
}

VMarwenService::~VMarwenService()
{
    // Shuts the gate before anything is torn down: handlers arriving from now on leave at their
    // guard, so the wait at the end only concerns those already inside.
    alive = false;
    if (udpServer != nullptr)
        VstopService();
    // Signals the thread to exit and waits up to 10 seconds. run() also watches threadShouldExit,
    // so it ends even if VstopService was not called above.
    stopThread (10000);
    VstopClients();
    // Running handlers still use the listener lists and other members, so destruction must not go
    // on until the count is back to zero. There is no time limit: a listener that never returns
    // blocks here.
    while (handlersRunning.load() > 0)
        juce::Thread::sleep (5);
}

//==============================================================================
bool VMarwenService::VstartService (VDeviceID* identity, juce::Array<int>& failedPorts)
{
    // A running server is stopped first, so the method also works as a restart, possibly with
    // another identity.
    VstopService();
    failedPorts.clear();

    // A null identity is accepted and gives an empty MAC text.
    pcIdentity = identity;
    const auto macText = identity != nullptr ? VUtility::VgetMACAddressString (identity->VgetMAC()) : juce::String();

    // The request is built once and reused by vrequestDeviceInfo. Since the destination is the
    // any-MAC text rather than one device's address, the same bytes serve for all devices.
    VMarwenStringMessage request;
    request.VinitializeMessage (VMarwenMessage::commandDevInfo);
    request.VaddSegment (VMarwenMessage::commandDevInfo, "/Int/SrcMac", macText);
    request.VaddSegment (VMarwenMessage::commandDevInfo, "/Int/DestMac", juce::String (VMarwenReplyReader::anyMACText));
    int length = 0;
    const auto* bytes = request.VgetMessageBuffer (length);
    // Set before the server starts, because incoming datagrams are checked against this text from
    // the first one on.
    vsetPCMacText (macText);
    {
        // vrequestDeviceInfo may copy these bytes from a network thread. The spin lock is held for
        // the copy alone, as waiting threads keep the processor busy.
        const juce::SpinLock::ScopedLockType sl (requestLock);
        deviceInfoRequest.replaceAll (bytes, (size_t) length);
    }

    // Takes back the stop request that VstopService left behind at the top of this method.
    stopFlag = false;
    deviceInfoEnabled = true;

    // The server reports through this variable whether it got its port. If not, the port goes into
    // failedPorts and udpServer stays null, so VgetUDPServerPort returns 0; the MAC text and the
    // stored request are already replaced by then.
    bool bound = false;
    auto server = std::make_unique<VUDPMarwenServer> (bound, vgetOptions().udpServerPort);
    if (! bound)
    {
        failedPorts.add (vgetOptions().udpServerPort);
        return false;
    }
    // The listener is registered before the thread runs, so that no early datagram arrives without
    // a receiver.
    server->VaddServerListener (this);
    server->startThread();
    udpServer = std::move (server);
    return true;
}

bool VMarwenService::VstopService()
{
    // Can be called repeatedly or without a server; then only the flag and the wake-up remain.
    if (udpServer != nullptr)
    {
        // The server is told to stop first, then its thread gets up to 120 seconds to finish, and
        // only then is the object deleted. Deleting it earlier would pull it away from under its
        // own thread.
        udpServer->VstopServer();
        udpServer->stopThread (120000);
        udpServer.reset();
    }
    // The flag is set before the wake-up, so that run() finds it when it leaves its wait.
    stopFlag = true;
    notify();
    return true;
}

int VMarwenService::VgetUDPServerPort() const
{
    // Gives the port the server reports as bound, or 0 while there is no server.
    return udpServer != nullptr ? udpServer->VgetBoundPort() : 0;
}

void VMarwenService::run()
{
    // The thread itself handles no messages. It sleeps for up to a second at a time, and notify()
    // in VstopService cuts the current sleep short.
    while (! threadShouldExit() && ! stopFlag.load())
        wait (1000);
}

//==============================================================================
void VMarwenService::VaddDeviceServiceListener (VMarwenDeviceServiceListener* listener)
{
    // Three lists are kept apart: this one hears about device state, progress and information,
    // dspListeners get values and are asked for subscriptions, and controlListeners hear when this
    // PC is asked to reset or change its network setup.
    VUtility::VaddListenerOnce (deviceListeners, listener);
}

void VMarwenService::VremoveDeviceServiceListener (VMarwenDeviceServiceListener* listener)
{
    VUtility::VremoveListener (deviceListeners, listener);
}

void VMarwenService::VaddDSPServiceListener (VMarwenDSPServiceListener* listener)
{
    VUtility::VaddListenerOnce (dspListeners, listener);
}

void VMarwenService::VremoveDSPServiceListener (VMarwenDSPServiceListener* listener)
{
    VUtility::VremoveListener (dspListeners, listener);
}

void VMarwenService::VaddControlCommandListener (VMarwenControlCommandListener* listener)
{
    VUtility::VaddListenerOnce (controlListeners, listener);
}

void VMarwenService::VremoveControlCommandListener (VMarwenControlCommandListener* listener)
{
    VUtility::VremoveListener (controlListeners, listener);
}

//==============================================================================
//==============================================================================
// Events

void VMarwenService::vnotifyProgress (juce::int64 deviceID, bool started, bool finished, int caption, double fraction)
{
    // The caption number is resolved once, so that all listeners are given the same text.
    const auto text = VUtility::VgetCaptionText (caption);
    VUtility::VcallListenersNewestFirst (deviceListeners, [&] (VMarwenDeviceServiceListener& listener)
                                         { listener.VDeviceLocalProgressUpdate (deviceID, started, finished, text, fraction); });
}

void VMarwenService::vnotifyValues (juce::int64 deviceID, VMarwenMessage& reply)
{
    const uint8_t* path = nullptr;
    const uint8_t* value = nullptr;
    int pathLength = 0, valueLength = 0;
    // The reply must already be interpreted. Each call moves on to the next segment and points
    // path and value at it, so a second pass over the same message would not start from the
    // beginning.
    while (reply.VinterpretNextSegment (path, pathLength, value, valueLength))
    {
        // The key starts at 0 for each segment, so that none is carried over from the one before.
        // Listeners receive this key instead of the path and match it with their own parameters.
        juce::uint64 key = 0;
        VMarwenMessage::VdetermineTargetID (path, pathLength, key);
        const auto text = VMarwenReplyReader::VgetValueText (value, valueLength);
        VUtility::VcallListenersNewestFirst (dspListeners, [&] (VMarwenDSPServiceListener& listener)
                                             { listener.VDSPDataUpdated (deviceID, (juce::int64) key, text); });
    }
}

juce::StringArray VMarwenService::vgetSubscriptionList (juce::int64 deviceID)
{
    // One array goes through all DSP listeners, newest first, and each can add its targets.
    // Duplicates are not removed here. An empty result is meaningful: the update connection is
    // then opened with a keep-alive instead of a subscription.
    juce::StringArray targets;
    VUtility::VcallListenersNewestFirst (dspListeners, [&] (VMarwenDSPServiceListener& listener)
                                         { listener.VgetDeviceSubscriptionList (deviceID, targets); });
    return targets;
}

//==============================================================================
// Transport entry points

void VMarwenService::VudpMessageHandler (juce::MemoryBlock& message, int messageLength, uint8_t&)
{
    // The guard must live until the end of the method, because the destructor waits on its count.
    const VMarwenServiceHandlerGuard guard (alive, handlersRunning);
    if (! guard.entered)
        return;
    // One bad datagram costs just itself: an exception is logged and the message dropped. Without
    // the catch blocks it would travel on into the receiving code.
    try
    {
        // The reported length is held within the block: for a block of 100 bytes, 120 becomes 100
        // and -1 becomes 0.
        vhandleUdpMessage (bytesOf (message), juce::jlimit (0, (int) message.getSize(), messageLength));
    }
    catch (const std::exception& e)
    {
        VUtility::VlogMessageString (1, "VMarwenService->VudpMessageHandler: Exception detected! Skipping message... "
                                            + juce::String (e.what()));
    }
    catch (...)
    {
        VUtility::VlogMessage (1, "VMarwenService->VudpMessageHandler: Exception detected! Skipping message...");
    }
}

void VMarwenService::VmarwenMessageHandler (juce::int64 deviceID, const juce::String& ipAddress, int port,
                                            const juce::MemoryBlock& block, int length)
{
    // Same guard, length limit and exception handling as for UDP. Device ID, address and port come
    // from the connection here and not from the message text.
    const VMarwenServiceHandlerGuard guard (alive, handlersRunning);
    if (! guard.entered)
        return;
    try
    {
        vhandleConnectionMessage (deviceID, ipAddress, port, bytesOf (block),
                                  juce::jlimit (0, (int) block.getSize(), length));
    }
    catch (const std::exception& e)
    {
        VUtility::VlogMessageString (1, "VMarwenService->VmarwenMessageHandler: Exception detected! Skipping message... "
                                            + juce::String (e.what()));
    }
    catch (...)
    {
        VUtility::VlogMessage (1, "VMarwenService->VmarwenMessageHandler: Exception detected! Skipping message...");
    }
}

void VMarwenService::vhandleUdpMessage (const uint8_t* bytes, int length)
{
    // The command is read from the raw bytes before parsing, because it decides which message
    // class can parse them.
    const int command = VMarwenMessage::VextractMessageCommand (bytes, length);
    if (command == VMarwenMessage::commandNone)
    {
        VUtility::VlogMessage (1, "VMarwenService->VudpMessageHandler: Invalid command. Skipping message");
        return;
    }

    // The datagrams a device or another PC may send, each with its handler and what a failure is called.
    struct UdpHandler
    {
        int command;
        bool (VMarwenService::*handle) (VMarwenMessage&);
        const char* what;
    };
    // A new UDP command needs a row here and a handler of the same signature. The text completes
    // the log line "Error processing ...".
    static const UdpHandler handlers[] = {
        { VMarwenMessage::commandHeartBeat, &VMarwenService::vhandleHeartBeatMessage, "heartbeat message" },
        { VMarwenMessage::commandRun, &VMarwenService::vhandleUdpRunMessage, "UDP Run message" },
        { VMarwenMessage::commandReset, &VMarwenService::vhandleUdpResetMessage, "UDP device reset message" },
        { VMarwenMessage::commandSetEthernet, &VMarwenService::vhandleUdpEthernetSetupMessage, "UDP device ethernet setup message" },
    };
    for (const auto& handler : handlers)
    {
        if (handler.command != command)
            continue;
        auto message = messageFor (command);
        // The handler runs only if the bytes could be interpreted. A false from either one leads
        // to the same log line, so handlers return true for messages they merely ignore.
        if (! message->VinterpretMessageBuffer (bytes, length) || ! (this->*handler.handle) (*message))
            VUtility::VlogMessageString (1, "VMarwenService->VudpMessageHandler: Error processing " + juce::String (handler.what));
        return;
    }
    VUtility::VlogMessageString (1, "VMarwenService->VudpMessageHandler: Unexpected Message Command for UDP:"
                                        + juce::String (command));
}

void VMarwenService::vhandleConnectionMessage (juce::int64 deviceID, const juce::String& ipAddress, int port,
                                               const uint8_t* bytes, int length)
{
    const int command = VMarwenMessage::VextractMessageCommand (bytes, length);
    if (command == VMarwenMessage::commandNone)
    {
        VUtility::VlogMessage (1, "VMarwenService->VmarwenMessageHandler: Invalid command. Skipping message");
        return;
    }

    // The matching message object is created for each command, including those that end in the
    // error line at the bottom.
    auto message = messageFor (command);
    if (command == VMarwenMessage::commandKeepAlive)
    {
        // Only the device's answer to the control connection's keep-alive says anything.
        if (port != vgetOptions().deviceControlPort || ! message->VinterpretMessageBuffer (bytes, length))
            return;

        // The port is collected while walking and used as soon as the status segment is met. The
        // order of segments therefore counts: if the status comes first, the port is still 0 and
        // vcheckAndCreateUpdateTCPConnection refuses it.
        int updatePort = 0;
        int32_t status = 0;
        bool statusRead = false;
        const uint8_t* path = nullptr;
        const uint8_t* value = nullptr;
        int pathLength = 0, valueLength = 0;
        while (message->VinterpretNextSegment (path, pathLength, value, valueLength))
        {
            if (VMarwenReplyReader::VisPath (path, pathLength, "/Sys/UpdatePort"))
            {
                updatePort = VMarwenReplyReader::VreadPort (value, valueLength);
            }
            else if (VMarwenReplyReader::VisPath (path, pathLength, "/Sys/Status"))
            {
                // With status 0x21 the test below gives 0x20 and nothing is opened; with 0x01 it
                // gives 0 and the update connection is checked. Device ID 99 is left out in either
                // case.
                status = VMarwenReplyReader::VreadInteger (value, valueLength);
                statusRead = true;
                // Bit 0x20: the device does not want an update connection now.
                if ((status & 0x20) == 0 && deviceID != 99)
                    vcheckAndCreateUpdateTCPConnection (deviceID, ipAddress, updatePort);
            }
        }
        // Listeners are told once, after all segments are read. The separate flag lets a status of
        // 0 be reported, while a message without any status stays silent.
        if (statusRead)
            VUtility::VcallListenersNewestFirst (deviceListeners, [&] (VMarwenDeviceServiceListener& listener)
                                                 { listener.VDeviceStatusReceived (deviceID, status); });
        return;
    }

    if (command == VMarwenMessage::commandUpdate || command == VMarwenMessage::commandUpdateStr)
    {
        if (! message->VinterpretMessageBuffer (bytes, length))
            return;
        // Device listeners learn of the update before its values reach the DSP listeners. This
        // happens even if the message holds no segments.
        VUtility::VcallListenersNewestFirst (deviceListeners, [&] (VMarwenDeviceServiceListener& listener)
                                             { listener.VDeviceUpdateReceived (deviceID); });
        vnotifyValues (deviceID, *message);
        return;
    }

    VUtility::VlogMessageString (1, "VMarwenService->VmarwenMessageHandler: Error Invalid message command detected. Command:"
                                        + juce::String (command));
}

//==============================================================================
// Announcements

bool VMarwenService::vparseSourceMacAddress (const juce::String& text, juce::int64& deviceID) const
{
    // Both wrappers judge addresses against the MAC text set by VstartService, so their answers
    // change when the service restarts with another identity.
    return VMarwenReplyReader::VparseSourceMacAddress (text, vgetPCMacText(), deviceID);
}

bool VMarwenService::visAddressedToThisPC (const juce::String& text) const
{
    return VMarwenReplyReader::VisAddressedTo (text, vgetPCMacText());
}

bool VMarwenService::vhandleHeartBeatMessage (VMarwenMessage& message)
{
    // An incomplete heartbeat is ignored without a log entry, which is why it returns true.
    const auto beat = VMarwenReplyReader::VreadHeartBeat (message, vgetPCMacText());
    if (! beat.VisComplete())
        return true;

    const auto id = beat.sender.deviceID;
    bool skip = false, networkInfoWanted = false, deviceInfoWanted = false;
    // All listeners share these three flags and can change them, newest first, so an older
    // listener may overrule a newer one. Each flag stays false unless somebody asks for more.
    VUtility::VcallListenersNewestFirst (deviceListeners, [&] (VMarwenDeviceServiceListener& listener)
                                         { listener.VDeviceHeartBeatReceived (id, skip, networkInfoWanted, deviceInfoWanted); });
    if (skip)
        return true;

    if (networkInfoWanted)
        VUtility::VcallListenersNewestFirst (deviceListeners, [&] (VMarwenDeviceServiceListener& listener)
                                             { listener.VDeviceNetworkInfoReceived (id, beat.model, beat.ipAddress, beat.gateway,
                                                                                    beat.subnetMask, beat.dhcp); });

    // The last operand performs the request, so its position matters. It is reached only if the
    // information is wanted and enabled, a control client exists and no control connection to the
    // device is open. Moved forward, it would query devices that need no query.
    auto control = vgetControlClient();
    if (deviceInfoWanted && deviceInfoEnabled.load() && control != nullptr
        && ! control->VhasConnection (id, beat.ipAddress, beat.controlPort)
        && ! vrequestDeviceInfo (id, beat.ipAddress, beat.controlPort, nullptr))
    {
        // A failed request is reported together with the network data from the heartbeat. The
        // status still goes out, as it came with the heartbeat and not with the failed reply.
        VUtility::VlogMessage (1, "VMarwenService::vhandleHeartBeatMessage: Error getting device info from device");
        VUtility::VcallListenersNewestFirst (deviceListeners, [&] (VMarwenDeviceServiceListener& listener)
                                             { listener.VDeviceInfoRequestFailed (id, beat.ipAddress, beat.gateway,
                                                                                  beat.subnetMask, beat.dhcp); });
        VUtility::VcallListenersNewestFirst (deviceListeners, [&] (VMarwenDeviceServiceListener& listener)
                                             { listener.VDeviceStatusReceived (id, beat.status); });
        return false;
    }

    // Reached when no request was needed or when it succeeded, so listeners hear any device
    // information before this status.
    VUtility::VcallListenersNewestFirst (deviceListeners, [&] (VMarwenDeviceServiceListener& listener)
                                         { listener.VDeviceStatusReceived (id, beat.status); });
    return true;
}

bool VMarwenService::vrequestDeviceInfo (juce::int64 deviceID, const juce::String& ipAddress, int port,
                                         VMarwenDeviceID* queried)
{
    // The bytes are copied under the lock and sent outside it. Holding a spin lock during a
    // network exchange would keep other threads spinning until the device answers.
    juce::MemoryBlock request;
    {
        const juce::SpinLock::ScopedLockType sl (requestLock);
        VUtility::VcopyMemoryBlock (request, deviceInfoRequest);
    }

    // ID and IP address are the only parts filled in, since the port is passed to vexchange
    // separately.
    Address address;
    address.id = deviceID;
    address.ipAddress = ipAddress;
    juce::MemoryBlock reply;
    // Only an "Ok" carries device information; an "Error" reply is a failed request.
    const int length = vexchange (address, request.getData(), (int) request.getSize(), port, reply, {});
    VMarwenStringMessage message;
    if (length <= 0 || ! message.VinterpretMessageBuffer (reply.getData(), length))
        return false;
    // Without a target object the reply is announced as ordinary device information. With one, the
    // reply must also come from the expected device.
    return queried != nullptr ? vhandleQueriedDeviceInfoMessage (message, deviceID, *queried)
                              : vhandleDeviceInfoMessage (message);
}

bool VMarwenService::vhandleDeviceInfoMessage (VMarwenMessage& message)
{
    // True means that the reply was handled. One that VreadDeviceInfo rejects causes no event and
    // no connection, but is not reported as a failure either.
    VMarwenDeviceID identity;
    juce::int64 id = 0;
    if (VMarwenReplyReader::VreadDeviceInfo (message, vgetPCMacText(), identity, id))
    {
        VUtility::VcallListenersNewestFirst (deviceListeners, [&] (VMarwenDeviceServiceListener& listener)
                                             { listener.VDeviceInfoReceived (id, identity, true, false); });
        // Follows the announcement on purpose of order: opening the connection asks the DSP
        // listeners for their targets, and by then the device is known to the device listeners.
        vcheckAndCreateUpdateTCPConnection (id, identity.VgetIPAddressText(), (int) identity.VgetUpdatePort());
    }
    return true;
}

bool VMarwenService::vhandleQueriedDeviceInfoMessage (VMarwenMessage& message, juce::int64 expectedID,
                                                      VMarwenDeviceID& identity)
{
    // The caller's identity object is given to the reader before the IDs are compared, so it may
    // have changed even if another device answered. The event and the connection follow only when
    // both IDs agree.
    juce::int64 id = 0;
    if (VMarwenReplyReader::VreadDeviceInfo (message, vgetPCMacText(), identity, id) && id == expectedID)
    {
        // The final true marks information that was asked for explicitly; vhandleDeviceInfoMessage
        // passes false in that place.
        VUtility::VcallListenersNewestFirst (deviceListeners, [&] (VMarwenDeviceServiceListener& listener)
                                             { listener.VDeviceInfoReceived (id, identity, true, true); });
        vcheckAndCreateUpdateTCPConnection (id, identity.VgetIPAddressText(), (int) identity.VgetUpdatePort());
    }
    return true;
}

bool VMarwenService::vhandleUdpRunMessage (VMarwenMessage& message)
{
    // The two cases are independent. A test request from another station is answered by broadcast,
    // while an answer to this PC's own test is passed to the listeners.
    const auto run = VMarwenReplyReader::VreadUdpRun (message, vgetPCMacText());
    if (run.testRequest)
        vsendUdpTestResponse (run.sender.sourceText);
    // An ID of 0 stands for no usable sender, so such an answer is dropped.
    if (run.testAnswer && run.sender.deviceID != 0)
    {
        const auto id = run.sender.deviceID;
        VUtility::VcallListenersNewestFirst (deviceListeners, [&] (VMarwenDeviceServiceListener& listener)
                                             { listener.VDeviceUdpTestResponseReceived (id); });
    }
    return true;
}

bool VMarwenService::vhandleUdpResetMessage (VMarwenMessage& message)
{
    // The callback accepts each segment and looks at none, since only the sender and the
    // addressing found during the walk matter here.
    const auto sender = VMarwenReplyReader::VwalkSegments (message, vgetPCMacText(),
                                                           [] (int, const uint8_t*, int, const uint8_t*, int) { return true; });
    // compare_exchange_strong changes resetting from false to true for exactly one caller. If
    // several reset datagrams arrive together, the listeners are asked just once.
    bool expected = false;
    if (sender.deviceID != 0 && sender.addressed && resetting.compare_exchange_strong (expected, true))
        VUtility::VcallListenersNewestFirst (controlListeners, [] (VMarwenControlCommandListener& listener)
                                             { listener.VresetRequested(); });
    // Once a reset is under way, further reset messages count as handled even if they are meant
    // for somebody else. Before that, an unsuitable one returns false and gets logged.
    return resetting.load();
}

bool VMarwenService::vhandleUdpEthernetSetupMessage (VMarwenMessage& message)
{
    // All three conditions must hold: readable data, a known sender, and this PC as the
    // destination. Unlike a reset, each valid setup message is passed on, so repeats reach the
    // listeners again.
    const auto setup = VMarwenReplyReader::VreadEthernetSetup (message, vgetPCMacText());
    if (! setup.valid || setup.sender.deviceID == 0 || ! setup.sender.addressed)
        return false;
    VUtility::VcallListenersNewestFirst (controlListeners, [&] (VMarwenControlCommandListener& listener)
                                         { listener.VethernetSetupRequested (setup.ipAddress, setup.gateway, setup.subnetMask,
                                                                            setup.dhcp, setup.dnsServer); });
    return true;
}

bool VMarwenService::vsendUdpTestResponse (const juce::String& requesterMacText)
{
    // Without the requester's MAC the answer could not name its destination, so nothing is sent.
    // This is not treated as an error.
    if (requesterMacText.isEmpty())
        return true;
    VMarwenStringMessage answer;
    // The roles are swapped compared with the request: this PC is now the source and the requester
    // the destination. The different flag path keeps an answer from being taken for a new request.
    loadRunFlag (answer, vgetPCMacText(), requesterMacText, "/Int/UdpTestResp");
    vudpSendBroadcastCommandToAllInterfaces (answer);
    return true;
}

bool VMarwenService::vcheckAndCreateUpdateTCPConnection (juce::int64 deviceID, const juce::String& ipAddress,
                                                         int updatePort)
{
    // Returns true only if this call opened the connection. False covers a missing client, a bad
    // port, a failed send and also a connection that already exists, so a caller cannot take it as
    // an error by itself.
    auto update = vgetUpdateClientFor (deviceID, "vcheckAndCreateUpdateTCPConnection");
    if (update == nullptr)
        return false;
    // Ports from 1 to 65535 pass. A port of 0 is what a keep-alive reply leaves when it named none
    // before its status.
    if (updatePort < 1 || updatePort > 65535)
    {
        VUtility::VlogMessageString (1, "VMarwenService::vcheckAndCreateUpdateTCPConnection: No valid update port: "
                                            + juce::String (updatePort));
        return false;
    }
    // Checked before the listeners are asked, so an existing connection costs no subscription
    // round and is not subscribed a second time.
    if (update->VhasConnection (deviceID, ipAddress, updatePort))
        return false;

    const auto targets = vgetSubscriptionList (deviceID);
    if (targets.isEmpty())
    {
        // With nothing to subscribe to, a keep-alive serves as the first message, so the
        // connection is set up all the same.
        int length = 0;
        const auto* keepAlive = vgetKeepAliveMessage().VgetMessageBuffer (length);
        if (! update->VsendMessage (deviceID, ipAddress, updatePort, false, keepAlive, length))
        {
            VUtility::VlogMessage (1, "VMarwenService::vcheckAndCreateUpdateTCPConnection: Error connectin update TCP connection");
            return false;
        }
        return true;
    }

    // All targets go into one subscription, sent as the startup message of the new connection.
    VMarwenNumericMessage subscribe;
    loadTargets (subscribe, VMarwenMessage::commandSubscribe, targets);
    int length = 0;
    const auto* bytes = subscribe.VgetMessageBuffer (length);
    // A connection that could not be opened or written is no opened connection: callers
    // that report the opening must not report it as done.
    if (! update->VsendStartupMessage (deviceID, ipAddress, updatePort, bytes, length))
    {
        VUtility::VlogMessage (1, "VMarwenService::vcheckAndCreateUpdateTCPConnection: Error sending initial startup subscription message");
        return false;
    }
    return true;
}

bool VMarwenService::vunscribeAllforUpdateTCPConnection (juce::int64 deviceID, const juce::String& ipAddress,
                                                         int updatePort)
{
    // Meant to run before the update connection is closed. Having nothing to end counts as
    // success.
    auto update = vgetUpdateClientFor (deviceID, "vunscribeAllforUpdateTCPConnection");
    if (update == nullptr)
        return false;
    // Without a connection there is nothing subscribed to end.
    const auto targets = update->VhasConnection (deviceID, ipAddress, updatePort) ? vgetSubscriptionList (deviceID)
                                                                                   : juce::StringArray();
    if (targets.isEmpty())
        return true;

    VMarwenNumericMessage unsubscribe;
    loadTargets (unsubscribe, VMarwenMessage::commandUnsubscribe, targets);
    int length = 0;
    const auto* bytes = unsubscribe.VgetMessageBuffer (length);
    // A failed send is logged but does not change the result, so the closing done by
    // VcloseDeviceUpdateConnection goes on regardless.
    if (! update->VsendMessage (deviceID, ipAddress, updatePort, false, bytes, length))
        VUtility::VlogMessage (1, "VMarwenService::vunscribeAllforUpdateTCPConnection: Error sending unsubscribe all message");
    return true;
}

//==============================================================================
// Request primitives

bool VMarwenService::vtcpSendAysncCommand (VDeviceID* device, const VMarwenMessage& message)
{
    // Sends over the update connection and waits for no reply here. True means the message was
    // handed over, not that the device acted on it.
    Address address;
    if (! vgetAddress (device, address, "vtcpSendAysncCommand"))
        return false;
    auto update = vgetUpdateClientFor (address.id, "vtcpSendAysncCommand");
    if (update == nullptr)
        return false;

    // The result is ignored because false is also the answer for an existing connection; the send
    // below decides. If the connection is new, the startup subscription or keep-alive goes out
    // before this message.
    vcheckAndCreateUpdateTCPConnection (address.id, address.ipAddress, address.updatePort);
    int length = 0;
    const auto* bytes = message.VgetMessageBuffer (length);
    if (bytes == nullptr || ! update->VsendMessage (address.id, address.ipAddress, address.updatePort, false, bytes, length))
    {
        VUtility::VlogMessageString (1, VMarwenServiceTexts::asyncWriteError ("vtcpSendAysncCommand"));
        return false;
    }
    return true;
}

//==============================================================================
// Tests and settings

bool VMarwenService::VperformUdpTest (VDeviceID* device)
{
    // True says that the device address was found and the broadcast handed over. The device's
    // answer arrives later as a Run datagram and reaches listeners through
    // VDeviceUdpTestResponseReceived.
    Address address;
    if (! vgetAddress (device, address, "VperformUdpTest"))
        return false;
    VMarwenStringMessage message;
    loadRunFlag (message, vgetPCMacText(), address.macText, "/Int/UdpTest");
    vudpSendBroadcastCommandToAllInterfaces (message);
    return true;
}

bool VMarwenService::VperformUdpTestOnInterface (VDeviceID* device, const juce::String& interfaceAddress)
{
    Address address;
    if (! vgetAddress (device, address, "VperformUdpTestOnInterface"))
        return false;
    VMarwenStringMessage message;
    loadRunFlag (message, vgetPCMacText(), address.macText, "/Int/UdpTest");

    // Unlike VperformUdpTest, this method fetches the bytes itself, because it calls the UDP
    // client directly for one interface.
    int length = 0;
    const auto* bytes = message.VgetMessageBuffer (length);
    if (bytes == nullptr || length <= 0)
    {
        VUtility::VlogMessage (1, "VMarwenService::vudpSendBroadcastCommandToSpecificInterfaces: empty message. Abort!");
        return true;
    }

    // An address that is not among the local interfaces is replaced by an empty one, while the log
    // line still shows what the caller asked for.
    const auto known = VSystemSettings::get().VgetLocalInterfaceAddresses().contains (interfaceAddress);
    auto udp = vgetUDPClient();
    if (udp == nullptr
        || ! udp->VsendMessageToInterface (VSocketUtil::limitedBroadcastAddress, known ? interfaceAddress : juce::String(),
                                           vgetOptions().udpDestinationPort, bytes, (unsigned int) length))
        VUtility::VlogMessageString (1, "VMarwenService::vudpSendBroadcastCommandToSpecificInterfaces: *** Error writing UDP message to interface :"
                                            + interfaceAddress);
    // Send failures are only logged, so false is returned solely when the device address could not
    // be resolved.
    return true;
}

bool VMarwenService::VrunDeviceTcpTest (VDeviceID* device)
{
    return VsendTCPStringCommand (device, VMarwenMessage::commandRun, "/Int/TcpTest", "1");
}

//==============================================================================
// Reads

bool VMarwenService::VsendDeviceCTLMultipleRead (VDeviceID* device, const juce::Array<VDSPParameterID*>& parameters)
{
    return vsendMultipleRead (device, parameters, true);
}

bool VMarwenService::VsendDeviceDSPMultipleRead (VDeviceID* device, const juce::Array<VDSPParameterID*>& parameters)
{
    return vsendMultipleRead (device, parameters, false);
}

bool VMarwenService::vsendMultipleRead (VDeviceID* device, const juce::Array<VDSPParameterID*>& parameters, bool control)
{
    // Besides saving a request, this keeps the loop below finite: for control reads the step is
    // parameters.size(), and a step of 0 would never move on if the loop were entered.
    if (parameters.isEmpty())
        return true;

    const juce::String operation (control ? "VsendDeviceCTLMultipleRead" : "VsendDeviceDSPMultipleRead");
    if (! control)
        VUtility::VlogMessageString (1, "VMarwenService::VsendDeviceDSPMultipleRead: ************ Using DSP Periodic Sync ************ Trying to sync number of parameters : "
                                            + juce::String (parameters.size()));

    Address address;
    if (! vgetAddress (device, address, operation))
        return false;

    // The control parameters go in one request; DSP parameters in batches of 20 entries.
    const int command = control ? VMarwenMessage::commandGetStr : VMarwenMessage::commandGet;
    // With 45 DSP parameters the loop starts at 0, 20 and 40 and sends 20, 20 and 5 entries.
    // Control reads take the full size as their step and run once.
    const int batch = control ? parameters.size() : readBatchSize;
    for (int start = 0; start < parameters.size(); start += batch)
    {
        auto request = messageFor (command);
        request->VinitializeMessage (command);
        // Entries of another type or with an empty path are left out of the request, yet they use
        // up places in the batch, so a batch can carry fewer than 20 segments.
        for (int i = start; i < juce::jmin (start + batch, parameters.size()); ++i)
            if (auto* parameter = dynamic_cast<VDSPPeloraParameterID*> (parameters[i]))
                if (parameter->VgetParameterPath().isNotEmpty())
                    request->VaddSegment (command, parameter->VgetParameterPath(), juce::String());

        juce::MemoryBlock reply;
        // A failed batch ends the read. Values from earlier batches have already reached the
        // listeners, so false does not mean that nothing was updated.
        const int length = vexchange (address, *request, reply, VMarwenServiceTexts::sendError (operation));
        if (length <= 0)
            return false;

        // The parser is chosen by the command of the request, so the reply must be of the same
        // kind: string for control reads, numeric for DSP reads.
        auto parsed = messageFor (command);
        if (! parsed->VinterpretMessageBuffer (reply.getData(), length))
            return false;
        vnotifyValues (address.id, *parsed);

        // The pause follows each DSP batch, including the last, and goes through the configured
        // clock rather than a direct sleep.
        if (! control)
            vgetOptions().timings.VgetClock().Vsleep (readBatchPauseMs);
    }
    return true;
}

bool VMarwenService::vreadEnableAndHash (VDeviceID* device, const char* enablePath, const juce::String& filePath,
                                         bool& enabled, juce::String& hash, const char* operation)
{
    // Both outputs are cleared before anything can fail, so the caller never sees old values after
    // an early return.
    enabled = false;
    hash = {};
    VMarwenNumericMessage request;
    request.VinitializeMessage (VMarwenMessage::commandGet);
    request.VaddSegment (VMarwenMessage::commandGet, enablePath, juce::String ("0"));

    Address address;
    if (! vgetAddress (device, address, operation))
        return false;
    juce::MemoryBlock reply;
    const int length = vexchange (address, request, reply, VMarwenServiceTexts::writeError (operation));
    if (length <= 0)
        return false;

    // If the reply cannot be interpreted, enabled stays false and the method still returns true: a
    // disabled state and an unreadable answer look the same to the caller.
    VMarwenNumericMessage parsed;
    if (parsed.VinterpretMessageBuffer (reply.getData(), length))
    {
        const uint8_t* path = nullptr;
        const uint8_t* value = nullptr;
        int pathLength = 0, valueLength = 0;
        while (parsed.VinterpretNextSegment (path, pathLength, value, valueLength))
            if (value != nullptr && VMarwenReplyReader::VisPath (path, pathLength, enablePath))
                enabled = VMarwenReplyReader::VisOne (value, valueLength);
    }

    // The file is queried only for an enabled function. When it is disabled, hash stays empty and
    // no second request is made.
    if (enabled)
    {
        int32_t size = 0;
        // If this query fails the result is false although enabled remains true. The size is
        // needed for the call but is not passed on.
        if (! VreadDeviceFileInfo (device, filePath, size, hash))
        {
            VUtility::VlogMessageString (1, "VMarwenService->" + juce::String (operation) + ": Error reading file hash");
            return false;
        }
    }
    return true;
}

bool VMarwenService::VreadDeviceControllerInfo (VDeviceID* device, const juce::String& path, bool& enabled,
                                                juce::String& hash)
{
    return vreadEnableAndHash (device, "/Dev/Controller/Enable", path, enabled, hash, "VreadDeviceControllerInfo");
}

bool VMarwenService::VreadDeviceSchedulerInfo (VDeviceID* device, const juce::String& path, bool& enabled,
                                               juce::String& hash)
{
    return vreadEnableAndHash (device, "/Dev/Scheduler/Enable", path, enabled, hash, "VreadDeviceSchedulerInfo");
}

bool VMarwenService::VreadDeviceRTClock (VDeviceID* device, juce::String& clock)
{
    // The caller's clock text is replaced only if a reply contains the path with a value; in all
    // other cases it keeps its content and the result is false.
    juce::MemoryBlock reply;
    VMarwenStringMessage parsed;
    if (! vqueryString (device, VMarwenMessage::commandGetStr, "/Sys/Clock", "VreadDeviceRTClock", reply, parsed))
        return false;

    const uint8_t* path = nullptr;
    const uint8_t* value = nullptr;
    int pathLength = 0, valueLength = 0;
    // Other segments are skipped, and the first match ends the search.
    while (parsed.VinterpretNextSegment (path, pathLength, value, valueLength))
    {
        if (value != nullptr && VMarwenReplyReader::VisPath (path, pathLength, "/Sys/Clock"))
        {
            clock = VMarwenReplyReader::VgetValueText (value, valueLength);
            return true;
        }
    }
    return false;
}

//==============================================================================
// Device information reads

bool VMarwenService::vreadTargets (VDeviceID* device, const char* operation, const juce::StringArray& numericTargets,
                                   const juce::StringArray& stringTargets,
                                   const std::function<void (const juce::String&, const uint8_t*, int)>& store)
{
    // Up to two requests are built, numeric before string. The flag array records the kind of each
    // slot, since slot 0 holds the string request when there are no numeric targets, as in
    // VreadDeviceConfigInfo.
    std::unique_ptr<VMarwenMessage> requests[2];
    bool numericRequest[2] = {};
    int count = 0;
    if (! numericTargets.isEmpty())
    {
        numericRequest[count] = true;
        requests[count++] = std::make_unique<VMarwenNumericMessage>();
    }
    if (! stringTargets.isEmpty())
        requests[count++] = std::make_unique<VMarwenStringMessage>();

    for (int r = 0; r < count; ++r)
    {
        const bool numeric = numericRequest[r];
        const int command = numeric ? VMarwenMessage::commandGet : VMarwenMessage::commandGetStr;
        requests[r]->VinitializeMessage (command);
        for (auto& target : numeric ? numericTargets : stringTargets)
            requests[r]->VaddSegment (command, target, juce::String ("0"));
    }

    Address address;
    if (! vgetAddress (device, address, operation))
        return false;

    // The requests go out one after the other. If the second gets no reply the result is false,
    // although store has already received the values of the first.
    for (int r = 0; r < count; ++r)
    {
        juce::MemoryBlock reply;
        const int length = vexchange (address, *requests[r], reply, VMarwenServiceTexts::writeError (operation));
        if (length <= 0)
            return false;

        auto parsed = messageFor (requests[r]->VgetCommand());
        // An unreadable reply is passed over without failing the whole read. True therefore means
        // that each request got a reply, not that each target got a value.
        if (! parsed->VinterpretMessageBuffer (reply.getData(), length))
            continue;
        const uint8_t* path = nullptr;
        const uint8_t* value = nullptr;
        int pathLength = 0, valueLength = 0;
        // store is called for each segment found, in reply order, and picks its target by path. A
        // reply may thus leave out targets or arrange them differently.
        while (parsed->VinterpretNextSegment (path, pathLength, value, valueLength))
            store (VMarwenReplyReader::VgetValueText (path, pathLength), value, valueLength);
    }
    return true;
}

bool VMarwenService::VreadDeviceAmpInfo (VDeviceID* device, VMarwenDeviceID::AmplifierInfo& info)
{
    // What the reply does not carry stays: the first 21 values are cleared, the rest
    // (power, standby, impedances, mutes) keep what the caller had.
    info.microphoneName = {};
    for (int i = 0; i < 4; ++i)
    {
        info.channelNames[i] = {};
        info.outputStatus[i] = info.outputConfiguration[i] = info.channelTest[i] = 0;
    }
    info.inputStatus = info.testTone = info.testVolume = info.startTest = 0;

    const juce::String prefix ("/CPU/TOVIL-AMP/");
    // The order of this list is the decoding table for the callback below: 0 input status, 1-4
    // output status, 5-8 configuration, 9-12 channel test, 13-17 single values, 18-21 impedance,
    // 22 master mute, 23-26 channel mutes. Inserting a path shifts everything behind it, so the
    // index ranges have to be changed along with it.
    juce::StringArray numeric { prefix + "InStatus" };
    // Replaces the percent sign by the channel number, so "Out%Status" gives "Out1Status" to
    // "Out4Status" before the next group begins.
    for (auto* group : { "Out%Status", "Out%Config", "Ch%Test" })
        for (int i = 1; i <= 4; ++i)
            numeric.add (prefix + juce::String (group).replace ("%", juce::String (i)));
    for (auto* name : { "TestTone", "TestVol", "StartTest", "InPower", "Standby" })
        numeric.add (prefix + name);
    for (int i = 1; i <= 4; ++i)
        numeric.add (prefix + "Ch" + juce::String (i) + "Impedance");
    numeric.add (prefix + "MasterMute");
    for (int i = 1; i <= 4; ++i)
        numeric.add (prefix + "Ch" + juce::String (i) + "Mute");
    juce::StringArray texts { prefix + "MicName" };
    for (int i = 1; i <= 4; ++i)
        texts.add (prefix + "Ch" + juce::String (i) + "Name");

    return vreadTargets (device, "VreadDeviceAmpInfo", numeric, texts,
                         [&] (const juce::String& path, const uint8_t* value, int length)
    {
        // Number and text are both prepared for each segment; the path then decides which of the
        // two is used.
        const auto number = VMarwenReplyReader::VreadInteger (value, length);
        const auto text = VMarwenReplyReader::VgetUTF8Text (value, length);
        // Index 0 is the microphone and 1-4 are the channels, so "Ch2Name" at index 2 goes to
        // channelNames[1]. An unknown path gives -1 and matches neither branch.
        if (const int t = texts.indexOf (path); t == 0)
            info.microphoneName = text;
        else if (t > 0)
            info.channelNames[t - 1] = text;

        // "Ch3Test" is at index 11 and goes to channelTest[2], since 11 - 9 = 2; "Ch2Mute" at
        // index 24 goes to channelMute[1]. A path from the text list gives -1 and falls through
        // all branches.
        const int n = numeric.indexOf (path);
        if (n == 0)
            info.inputStatus = number;
        else if (n >= 1 && n <= 4)
            info.outputStatus[n - 1] = number;
        else if (n >= 5 && n <= 8)
            info.outputConfiguration[n - 5] = number;
        else if (n >= 9 && n <= 12)
            info.channelTest[n - 9] = number;
        else if (n == 13)
            info.testTone = number;
        else if (n == 14)
            info.testVolume = number;
        else if (n == 15)
            info.startTest = number;
        else if (n == 16)
            info.inputPower = number;
        else if (n == 17)
            info.standby = number != 0;
        else if (n >= 18 && n <= 21)
            info.channelImpedance[n - 18] = number;
        else if (n == 22)
            info.masterMute = number != 0;
        else if (n >= 23 && n <= 26)
            info.channelMute[n - 23] = number != 0;
    });
}

bool VMarwenService::VreadDeviceUSBInfo (VDeviceID* device, VMarwenDeviceID::USBInfo& info)
{
    // The whole structure is reset first, in contrast to the amplifier read, so a value missing
    // from the reply shows its default and not the caller's earlier one.
    info = {};
    return vreadTargets (device, "VreadDeviceUSBInfo", { "/CPU/USB/Enable", "/CPU/USB/ID" }, { "/CPU/USB/Name" },
                         [&] (const juce::String& path, const uint8_t* value, int length)
    {
        if (path == "/CPU/USB/Enable")
            info.enabled = VMarwenReplyReader::VisOne (value, length);
        else if (path == "/CPU/USB/ID")
            info.id = VMarwenReplyReader::VreadInteger (value, length);
        else if (path == "/CPU/USB/Name")
            info.name = VMarwenReplyReader::VgetUTF8Text (value, length);
    });
}

bool VMarwenService::VreadDeviceBluetoothInfo (VDeviceID* device, VMarwenDeviceID::BluetoothInfo& info)
{
    info = {};
    return vreadTargets (device, "VreadDeviceBluetoothInfo",
                         { "/CPU/BT/Enable", "/CPU/BT/Pairing", "/CPU/BT/LED", "/CPU/BT/ConnectionMode",
                           "/CPU/BT/SupportedProfile", "/CPU/BT/PIN" },
                         { "/CPU/BT/BroadcastName", "/CPU/BT/PinCode" },
                         [&] (const juce::String& path, const uint8_t* value, int length)
    {
        // Computed for each segment, but used only by the four on/off settings; modes and texts
        // are converted in their own branches.
        const bool flag = VMarwenReplyReader::VisOne (value, length);
        if (path == "/CPU/BT/Enable")
            info.enabled = flag;
        else if (path == "/CPU/BT/Pairing")
            info.pairing = flag;
        else if (path == "/CPU/BT/LED")
            info.led = flag;
        else if (path == "/CPU/BT/PIN")
            info.pinInUse = flag;
        else if (path == "/CPU/BT/ConnectionMode")
            info.connectionMode = VMarwenReplyReader::VreadInteger (value, length);
        else if (path == "/CPU/BT/SupportedProfile")
            info.supportedProfile = VMarwenReplyReader::VreadInteger (value, length);
        else if (path == "/CPU/BT/BroadcastName")
            info.broadcastName = VMarwenReplyReader::VgetUTF8Text (value, length);
        else if (path == "/CPU/BT/PinCode")
            info.pinCode = VMarwenReplyReader::VgetUTF8Text (value, length);
    });
}

bool VMarwenService::VreadDeviceResourceInfo (VDeviceID* device, int32_t& temperature, int32_t& programMemory1,
                                              int32_t& dataMemory1, int32_t& externalMemory1, int32_t& programMemory2,
                                              int32_t& dataMemory2, int32_t& externalMemory2, int32_t& dspErrors)
{
    // This array and the target list below run in parallel, and their order is not that of the
    // parameters. Index 2 pairs "/CPU/DMDA/Used/1" with dataMemory1. A change to one list needs
    // the same change in the other.
    int32_t* outs[] = { &programMemory1, &programMemory2, &dataMemory1, &dataMemory2,
                        &externalMemory1, &externalMemory2, &temperature, &dspErrors };
    const juce::StringArray targets { "/CPU/PMDA/Used/1", "/CPU/PMDA/Used/2", "/CPU/DMDA/Used/1", "/CPU/DMDA/Used/2",
                                      "/CPU/ExtMem/Used/1", "/CPU/ExtMem/Used/2", "/CPU/Temperature", "/CPU/DspErr/Write" };
    // Zeroed up front, so a counter missing from the reply reads as 0.
    for (auto* out : outs)
        *out = 0;
    return vreadTargets (device, "VreadDeviceResourceInfo", targets, {},
                         [&] (const juce::String& path, const uint8_t* value, int length)
    {
        if (const int i = targets.indexOf (path); i >= 0)
            *outs[i] = VMarwenReplyReader::VreadInteger (value, length);
    });
}

bool VMarwenService::VreadDeviceConfigInfo (VDeviceID* device, juce::String& projectID, juce::String& netlistHash,
                                            int32_t& netlistSize, juce::String& schematicHash, int32_t& schematicSize)
{
    projectID = netlistHash = schematicHash = {};
    netlistSize = schematicSize = 0;
    // With no numeric targets, a single string request is sent. The two sizes arrive as text in it
    // and are converted to integers in the callback.
    return vreadTargets (device, "VreadDeviceConfigInfo", {},
                         { "/Dev/ProjectID", "/Dev/Netlist/Hash", "/Dev/Netlist/Size", "/Dev/Schematic/Hash",
                           "/Dev/Schematic/Size" },
                         [&] (const juce::String& path, const uint8_t* value, int length)
    {
        if (path == "/Dev/ProjectID")
            projectID = VMarwenReplyReader::VgetUTF8Text (value, length);
        else if (path == "/Dev/Netlist/Hash")
            netlistHash = VMarwenReplyReader::VgetValueText (value, length);
        else if (path == "/Dev/Netlist/Size")
            netlistSize = VMarwenReplyReader::VreadInteger (value, length);
        else if (path == "/Dev/Schematic/Hash")
            schematicHash = VMarwenReplyReader::VgetValueText (value, length);
        else if (path == "/Dev/Schematic/Size")
            schematicSize = VMarwenReplyReader::VreadInteger (value, length);
    });
}

//==============================================================================
// Files and block uploads

//==============================================================================
// DSP subscription, reads and writes

bool VMarwenService::vsendSubscription (VDeviceID* device, const juce::StringArray& targets, int command,
                                        const char* operation)
{
    // The address is checked here before the list is looked at, and again in vtcpSendAysncCommand,
    // which works from the device itself.
    Address address;
    if (! vgetAddress (device, address, operation))
        return false;
    // An empty list is an error here, whereas vunscribeAllforUpdateTCPConnection takes it as
    // nothing to do.
    if (targets.isEmpty())
    {
        VUtility::VlogMessageString (1, "VMarwenService::" + juce::String (operation)
                                            + ": empty subscription list! Operation aborted!");
        return false;
    }
    VMarwenNumericMessage message;
    // Sent over the update connection, because that is where the subscribed values come back as
    // Update messages and reach vnotifyValues.
    loadTargets (message, command, targets);
    return vtcpSendAysncCommand (device, message);
}

bool VMarwenService::VsendDSPSubscriptionMessage (VDeviceID* device, const juce::StringArray& targets)
{
    return vsendSubscription (device, targets, VMarwenMessage::commandSubscribe, "VsendDSPSubscriptionMessage");
}

bool VMarwenService::VsendDSPUnsubscriptionMessage (VDeviceID* device, const juce::StringArray& targets)
{
    return vsendSubscription (device, targets, VMarwenMessage::commandUnsubscribe, "VsendDSPUnsubscriptionMessage");
}

bool VMarwenService::vsendSingleRead (VDeviceID* device, const juce::String& target, juce::int64 expectedKey,
                                      bool control, const std::function<void (const uint8_t*, int)>& readValue)
{
    // The control flag selects the command and with it the message kind of request and reply, as
    // well as the name used in log texts.
    const int command = control ? VMarwenMessage::commandGetStr : VMarwenMessage::commandGet;
    const juce::String operation (control ? "VsendCTLRead" : "VsendDSPRead");
    auto request = messageFor (command);
    request->VinitializeMessage (command);
    request->VaddSegment (command, target, juce::String());

    Address address;
    if (! vgetAddress (device, address, operation))
        return false;
    juce::MemoryBlock reply;
    const int replyLength = vexchange (address, *request, reply, VMarwenServiceTexts::sendError (operation));
    auto parsed = messageFor (command);
    // The length is tested first, so an exchange that failed is never handed to the parser.
    if (replyLength <= 0 || ! parsed->VinterpretMessageBuffer (reply.getData(), replyLength))
        return false;
    // A late reply of another request names another target: no value for this one.
    const uint8_t* value = nullptr;
    int length = 0;
    if (! VMarwenReplyReader::VreadKeyedValue (*parsed, expectedKey, value, length))
        return false;
    // Called only after a matching value was found, so the caller's variable stays untouched on
    // failure.
    readValue (value, length);
    return true;
}

bool VMarwenService::VsendDSPRead (VDeviceID* device, const juce::String& target, juce::int64 expectedKey, int32_t& value)
{
    // Capturing the caller's variable by reference is fine because the callback runs before
    // vsendSingleRead returns.
    return vsendSingleRead (device, target, expectedKey, false, [&value] (const uint8_t* bytes, int length)
                            { value = VMarwenReplyReader::VreadInteger (bytes, length); });
}

bool VMarwenService::VsendCTLRead (VDeviceID* device, const juce::String& target, juce::int64 expectedKey,
                                   juce::String& value)
{
    return vsendSingleRead (device, target, expectedKey, true, [&value] (const uint8_t* bytes, int length)
                            { value = VMarwenReplyReader::VgetValueText (bytes, length); });
}

bool VMarwenService::VsendDSPWrite (VDeviceID* device, const juce::String& target, int32_t value)
{
    // The integer is sent as decimal text without scaling, so -5 becomes "-5".
    return VsendTCPCommand (device, target, juce::String (value));
}

bool VMarwenService::VsendCTLWrite (VDeviceID* device, const juce::String& target, const juce::String& value)
{
    return VsendTCPStringCommand (device, VMarwenMessage::commandSetStr, target, value);
}

namespace
{
/** The message without its start and end byte: "Get /Dev/Mute:". */
juce::String innerText (const VMarwenMessage& message)
{
    int length = 0;
    const auto* bytes = message.VgetMessageBuffer (length);
    // Fewer than three bytes leave nothing between the start and end byte. For "Get /Dev/Mute:"
    // the message has 16 bytes; the copy starts at the second and takes 14.
    if (bytes == nullptr || length < 3)
        return {};
    return juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + 1), length - 2);
}
} // namespace

void VMarwenService::VobtainDSPReadCommandString (const juce::String& target, juce::String& text)
{
    // Builds the same segment as VsendDSPRead but sends nothing; the caller just gets the text.
    VMarwenNumericMessage message;
    message.VinitializeMessage (VMarwenMessage::commandGet);
    message.VaddSegment (VMarwenMessage::commandGet, target, juce::String());
    text = innerText (message);
}

void VMarwenService::VobtainDSPWriteCommandString (const juce::String& target, int32_t value, juce::String& text)
{
    // Counterpart for writes, with the value as decimal text in the segment. Nothing is sent here
    // either.
    VMarwenNumericMessage message;
    message.VinitializeMessage (VMarwenMessage::commandSet);
    message.VaddSegment (VMarwenMessage::commandSet, target, juce::String (value));
    text = innerText (message);
}

//==============================================================================
// Device commands

bool VMarwenService::VsendRemoteResetRequest (VDeviceID* device)
{
    // The reset is first sent directly over TCP without any segment. Only if that fails is it
    // broadcast by UDP, where the source and destination MAC are needed to pick out the device.
    VMarwenStringMessage request;
    request.VinitializeMessage (VMarwenMessage::commandReset);
    if (vsendBuilt ("VsendSimpleTCPStringCommand", true, device, request, true))
        return true;

    Address address;
    if (! vgetAddress (device, address, {}))
        return false;
    VMarwenStringMessage fallback;
    fallback.VinitializeMessage (VMarwenMessage::commandReset);
    fallback.VaddSegment (VMarwenMessage::commandReset, "/Int/SrcMac", vgetPCMacText());
    fallback.VaddSegment (VMarwenMessage::commandReset, "/Int/DestMac", address.macText);
    // After a failed direct attempt, the result is that of the broadcast.
    return vbroadcastFallback (fallback);
}

bool VMarwenService::VsendDeviceEthernetSetupRequest (VDeviceID* device, const uint8_t* ipAddress,
                                                      const uint8_t* gateway, const uint8_t* subnetMask, uint8_t dhcp,
                                                      const uint8_t* dnsServer)
{
    // Fixed layout of 17 bytes: IP address at 0-3, gateway at 4-7, subnet mask at 8-11, DHCP at
    // 12, DNS server at 13-16. A null address becomes four zero bytes.
    uint8_t block[17];
    copyAddress (block, ipAddress);
    copyAddress (block + 4, gateway);
    copyAddress (block + 8, subnetMask);
    block[12] = dhcp;
    copyAddress (block + 13, dnsServer);
    // The fallback below starts only if this upload fails, so a successful call sends no
    // broadcast.
    if (VsendTCPBinaryCommand (device, VMarwenMessage::commandUpload, "/Sys/NetworkConfig", block, (int) sizeof (block)))
        return true;

    Address address;
    if (! vgetAddress (device, address, {}))
        return false;
    const int command = VMarwenMessage::commandSetEthernet;
    VMarwenStringMessage fallback;
    fallback.VinitializeMessage (command);
    fallback.VaddSegment (command, "/Int/SrcMac", vgetPCMacText());
    fallback.VaddSegment (command, "/Int/DestMac", address.macText);
    // The texts are made from the block and not from the arguments, so null addresses are already
    // zeros and both ways carry the same addresses.
    fallback.VaddSegment (command, "/Sys/Ip", VUtility::VgetIPAddressString (block));
    fallback.VaddSegment (command, "/Sys/Gateway", VUtility::VgetIPAddressString (block + 4));
    fallback.VaddSegment (command, "/Sys/Subnet", VUtility::VgetIPAddressString (block + 8));
    // The text form knows just "1" and "0", while the block carries the DHCP byte as given: 2
    // stays 2 there and becomes "1" here.
    fallback.VaddSegment (command, "/Sys/Dhcp", juce::String (dhcp != 0 ? "1" : "0"));
    fallback.VaddSegment (command, "/Sys/DNSIp", VUtility::VgetIPAddressString (block + 13));
    return vbroadcastFallback (fallback);
}

bool VMarwenService::VsendDeviceInfoRequest (VDeviceID* device)
{
    // Results reach the listeners through vhandleDeviceInfoMessage; the caller only learns whether
    // the request was answered.
    Address address;
    if (! vgetAddress (device, address, {}))
        return false;
    if (vrequestDeviceInfo (address.id, address.ipAddress, address.controlPort, nullptr))
        return true;
    VUtility::VlogMessage (1, "VMarwenService::VsendDeviceInfoRequest: Error getting device info from device");
    return false;
}

bool VMarwenService::VsendWanDeviceInfoQueryRequest (juce::int64 deviceID, const juce::String& ipAddress,
                                                     VMarwenDeviceID& identity)
{
    // There is no device object to ask for its port, so the configured control port is used. The
    // given ID is compared with the one in the reply before the listeners are told.
    if (vrequestDeviceInfo (deviceID, ipAddress, vgetOptions().deviceControlPort, &identity))
        return true;
    VUtility::VlogMessage (1, "VMarwenService::VsendWanDeviceInfoQueryRequest: Error getting device info from device");
    return false;
}

bool VMarwenService::VopenDeviceUpdateConnection (VDeviceID* device)
{
    Address address;
    if (! vgetAddress (device, address, {}))
        return false;
    // False is also returned when the connection is already open, so it does not prove a failure.
    return vcheckAndCreateUpdateTCPConnection (address.id, address.ipAddress, address.updatePort);
}

bool VMarwenService::VcloseDeviceUpdateConnection (VDeviceID* device, bool alsoControl)
{
    Address address;
    if (! vgetAddress (device, address, {}))
        return false;
    // The control connection is left alone unless the caller asks for it, so other requests can go
    // on after the updates have ended.
    if (alsoControl)
        if (auto control = vgetControlClient())
            control->VinactivateConnection (address.id, address.ipAddress, address.controlPort);
    if (auto update = vgetUpdateClient())
    {
        // The subscriptions are ended while the connection still exists. After
        // VinactivateConnection the check for an open connection could fail, and the device would
        // not be told.
        vunscribeAllforUpdateTCPConnection (address.id, address.ipAddress, address.updatePort);
        update->VinactivateConnection (address.id, address.ipAddress, address.updatePort);
    }
    return true;
}

//==============================================================================
// One-target setters
