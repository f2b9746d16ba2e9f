/*
 * Hears devices announce themselves in UDP heartbeats, asks them for their information over TCP
 * and opens their control and update connections. A heartbeat goes through the listeners' verdict,
 * then to the request poller, whose reply is judged again before a worker of the opener pool
 * connects. Replies and updates that arrive over TCP enter by a second entry point and reach the
 * same listeners. The poller and opener pool are shared under requestLock, the keep-alive notes
 * under keepAliveLock; both are released before a client or listener is called. Stopping discovery
 * comes first, joining its threads last.
 */
#include "devices/marwen/VMarwenDiscovery.h"

#include "core/VAddressUtil.h"
#include "core/VLog.h"
#include "core/VMemoryUtil.h"
#include "core/VSystemSettings.h"
#include "devices/marwen/VMarwenReplyReader.h"
#include "devices/marwen/VMarwenRequestTransport.h"
#include "devices/marwen/VMarwenServiceTexts.h"
#include "devices/marwen/VMarwenStringMessage.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/params/VDSPPeloraParameterID.h"
#include "net/VConnectionOpeners.h"
#include "net/VListenerCalls.h"
#include "net/VMarwenNumericMessage.h"
#include "net/VSocketUtil.h"
#include "net/VTCPMarwenClient.h"
#include "net/VTCPMarwenRequestPoller.h"
#include "net/VUDPClient.h"
#include "net/VUDPMarwenServer.h"
#include "texts/VTextTables.h"

#include <algorithm>
#include <exception>
#include <limits>

namespace
{
const uint8_t* bytesOf (const juce::MemoryBlock& block)
{
    return static_cast<const uint8_t*> (block.getData());
}

/** A (un)subscription of every target, each with an empty value. */
void loadTargets (VMarwenNumericMessage& message, int command, const juce::StringArray& targets)
{
    // The command that opens the message is repeated in each segment, so one loop serves both
    // subscribing and unsubscribing. An empty list gives a message without segments, which the
    // callers avoid by testing the list first.
    message.VinitializeMessage (command);
    for (auto& target : targets)
        message.VaddSegment (command, target, juce::String());
}

/** Whether the model has a first-line definition a proxy can be made of. */
bool hasFirstLineDefinition (const juce::String& model)
{
    // An empty model is answered without a look in the library. vnoteNoProxy passes one when a
    // device was refused its place, where no model is involved.
    if (model.isEmpty())
        return false;
    const auto definition = VDefinitionLibraryManager::VgetInstance().VgetSharedDefinition (model);
    // Two things must hold: the library knows the model, and its definition is of the first-line
    // kind. A model known only as another kind of device counts as having none.
    return definition != nullptr && definition->VasFirstLineDeviceDefinition() != nullptr;
}

// Gathers the limits for the record of devices whose answer made no proxy. The definition test is
// handed over as a function, so the record can ask again later and let a device through once its
// model's definition has come.
VNoProxyAnswers::Options noProxyOptions()
{
    VNoProxyAnswers::Options options;
    options.firstBackOffMs = VMarwenDiscovery::noProxyFirstBackOffMs;
    options.longestBackOffMs = VMarwenDiscovery::noProxyLongestBackOffMs;
    options.maximumEntries = VMarwenDiscovery::maximumNoProxyAnswers;
    options.hasDefinition = hasFirstLineDefinition;
    return options;
}

/** The UDP "Run" message from this PC to one device, with its one flag set. */
void loadRunFlag (VMarwenStringMessage& message, const juce::String& sourceMac, const juce::String& destinationMac,
                  const char* flagPath)
{
    // The source and destination MAC texts go in front of the flag. The flag's path tells a test
    // request ("/Int/UdpTest") from its answer ("/Int/UdpTestResp"); the rest of the two messages
    // is built alike.
    message.VinitializeMessage (VMarwenMessage::commandRun);
    message.VaddSegment (VMarwenMessage::commandRun, "/Int/SrcMac", sourceMac);
    message.VaddSegment (VMarwenMessage::commandRun, "/Int/DestMac", destinationMac);
    message.VaddSegment (VMarwenMessage::commandRun, flagPath, juce::String ("1"));
}
} // namespace

//==============================================================================
/** Counts a handler in, unless the service is going away. */
struct VMarwenDiscovery::HandlerGuard
{
    HandlerGuard (const std::atomic<bool>& alive, std::atomic<int>& running)
        : counter (running)
    {
        // Counted in before `alive` is read, and the order matters. Whoever clears `alive` and
        // then waits for the count to reach zero either finds this handler counted or makes it see
        // false here. Read the other way round, a handler could pass the test and be counted only
        // after the wait had ended.
        ++counter;
        entered = alive.load();
    }
    // Counts down whether or not the handler entered, as the constructor counted it in either way.
    ~HandlerGuard() { --counter; }

    std::atomic<int>& counter;
    // To be tested right after the guard is made: when false, the handler must return without
    // touching the listeners or the transport.
    bool entered = false;
};

// Only keeps the references and sets the no-proxy limits; sockets and threads begin in
// vstartDiscovery. The transport and the listener must outlive this object.
VMarwenDiscovery::VMarwenDiscovery (VMarwenRequestTransport& transportToUse, VServerListener& listener)
    : transport (transportToUse)
    , datagramListener (listener)
    , noProxyAnswers (noProxyOptions())
{
}

// Prepares the request bytes, then the poller and opener pool, and binds the UDP port last, so the
// first heartbeat finds everything in place. When the port cannot be bound it is added to
// failedPorts and the result is false; the poller and the pool exist by then and stay until
// vstopDiscovery takes them.
bool VMarwenDiscovery::vstartDiscovery (VDeviceID* identity, juce::Array<int>& failedPorts)
{
    pcIdentity = identity;
    // Without an identity the MAC text is empty, and both the request and the transport get that
    // empty text.
    const auto macText = identity != nullptr ? VUtility::VgetMACAddressString (identity->VgetMAC()) : juce::String();

    // One request serves all devices: its destination is the any-MAC text, so the bytes are built
    // once here and copied for each request instead of being made anew for every heartbeat.
    VMarwenStringMessage request;
    request.VinitializeMessage (VMarwenMessage::commandDevInfo);
    request.VaddSegment (VMarwenMessage::commandDevInfo, "/Int/SrcMac", macText);
    request.VaddSegment (VMarwenMessage::commandDevInfo, "/Int/DestMac", juce::String (VMarwenReplyReader::anyMACText));
    int length = 0;
    const auto* bytes = request.VgetMessageBuffer (length);
    transport.vsetPCMacText (macText);
    {
        // The bytes are replaced under the lock because vqueueDeviceInfoRequest and
        // vrequestDeviceInfo copy them on other threads.
        const juce::SpinLock::ScopedLockType sl (requestLock);
        deviceInfoRequest.replaceAll (bytes, (size_t) length);
    }

    // Set only after the request bytes are stored: vqueueDeviceInfoRequest queues nothing while
    // this is false, so no device is sent an empty request.
    deviceInfoEnabled = true;

    {
        // The poller carries the information exchanges, the pool the connects that follow them.
        // They are separate because a connect may block for seconds, and the poller's other
        // exchanges would wait for it.
        VTCPMarwenRequestPoller::Options requests;
        requests.threadName = "Marwen DevInfo";
        requests.maximumInFlight = maximumDeviceInfoRequestsInFlight;
        requests.maximumWaiting = maximumWaitingDeviceInfoRequests;
        requests.maximumAddresses = maximumDeviceInfoAddresses;
        requests.replyIdleLimitMs = deviceInfoReplyIdleMs;
        requests.firstBackOffMs = deviceInfoFirstBackOffMs;
        requests.longestBackOffMs = deviceInfoLongestBackOffMs;
        requests.timings = transport.vgetOptions().timings;
        auto poller = std::make_shared<VTCPMarwenRequestPoller> (requests);
        VConnectionOpeners::Options openers;
        openers.threadName = "Marwen Connect";
        openers.workers = connectionOpenerWorkers;
        openers.maximumWaiting = maximumWaitingConnectionOpens;
        openers.maximumInFlightPerAddress = connectionOpensPerAddress;
        openers.maximumRecords = maximumDeviceInfoAddresses;
        openers.firstBackOffMs = deviceInfoFirstBackOffMs;
        openers.longestBackOffMs = deviceInfoLongestBackOffMs;
        // The pool takes the clock and step of the poller's timings, so that the back-offs of
        // both, which have the same first and longest times, run by one clock.
        openers.clock = requests.timings.clock;
        openers.stepMs = requests.timings.stepMs;
        auto pool = std::make_shared<VConnectionOpeners> (openers);
        // Both objects are built before the lock is taken, and the spin lock is held only for the
        // move. They are put in place as a pair, so no thread finds a new poller beside an old
        // pool.
        const juce::SpinLock::ScopedLockType sl (requestLock);
        infoRequests = { std::move (poller), std::move (pool) };
    }

    // The server's constructor reports through this flag whether it got the port. On failure the
    // server is dropped unstarted when the method returns.
    bool bound = false;
    auto server = std::make_unique<VUDPMarwenServer> (bound, transport.vgetOptions().udpServerPort);
    if (! bound)
    {
        failedPorts.add (transport.vgetOptions().udpServerPort);
        return false;
    }
    // The listener and the message key are set before the thread starts, so the first datagram
    // received already finds both.
    server->VaddServerListener (&datagramListener);
    // A device announcing itself again while every processor is busy keeps one
    // heartbeat waiting, its newest.
    server->VsetMessageKey (&VMarwenDiscovery::VgetAnnouncementKey);
    server->startThread();
    // Stored last: VgetUDPServerPort answers 0 until a server is bound and running.
    udpServer = std::move (server);
    return true;
}

// Ends the sources in the order the work flows: first the UDP server, so no heartbeat queues a new
// request, then the poller, then the pool of connects. It does not wait for the poller and the
// pool; they are kept for vjoinDeviceInfoRequests. A second call finds nothing left to stop.
void VMarwenDiscovery::vstopDiscovery()
{
    if (udpServer != nullptr)
    {
        udpServer->VstopServer();
        // Waits up to 120000 ms, two minutes, for the server's thread: a handler it is in may be
        // busy with a listener.
        udpServer->stopThread (120000);
        udpServer.reset();
    }
    // The pair is swapped out under the lock and stopped outside it. From the swap on, other
    // threads find null pointers and queue nothing, while a thread that copied a pointer earlier
    // keeps its object alive.
    InfoRequests stopping;
    {
        const juce::SpinLock::ScopedLockType sl (requestLock);
        std::swap (stopping, infoRequests);
    }
    // Its exchanges end at once; a report it is in ends when the clients stop, and it is
    // joined then. The waiting opens go; a connect in progress ends with the clients too.
    if (stopping.poller != nullptr)
        stopping.poller->Vstop();
    // Called with 0 here and with -1 in vjoinDeviceInfoRequests: the waiting is left to that call,
    // since a connect in progress ends only when the clients stop.
    if (stopping.connectionOpeners != nullptr)
        stopping.connectionOpeners->Vstop (0);
    // Nothing was running, so no empty pair is added to the list to be joined.
    if (stopping.poller == nullptr && stopping.connectionOpeners == nullptr)
        return;
    const juce::SpinLock::ScopedLockType sl (requestLock);
    stoppedInfoRequests.push_back (std::move (stopping));
}

// Joins the threads of each pair stopped so far and of the current one. To be called after the
// clients have been stopped, as a connect or report in progress ends with them, and not from one
// of these threads, which would then wait for itself.
void VMarwenDiscovery::vjoinDeviceInfoRequests()
{
    std::vector<InfoRequests> all;
    {
        const juce::SpinLock::ScopedLockType sl (requestLock);
        all.swap (stoppedInfoRequests);
        // Copied, not moved: the current pair stays in its place, though its threads are stopped
        // below. After vstopDiscovery it holds two null pointers, which the loop passes over.
        all.push_back (infoRequests);
    }
    // The joining is done without requestLock. A report still running takes that lock, in
    // vopenConnectionsElsewhere for one, and would never end if it were held here.
    for (auto& requests : all)
    {
        if (requests.poller != nullptr)
        {
            requests.poller->Vstop();
            requests.poller->Vjoin (-1);
        }
        if (requests.connectionOpeners != nullptr)
            requests.connectionOpeners->Vstop (-1);
    }
}

// Copies the pointer under the lock and asks the poller without it, so a stop at the same time can
// neither destroy the poller under this call nor be held up by it. Without a poller the counts
// keep their initial values.
VMarwenDiscovery::DeviceInfoRequestCounts VMarwenDiscovery::VgetDeviceInfoRequestCounts() const
{
    std::shared_ptr<VTCPMarwenRequestPoller> poller;
    {
        const juce::SpinLock::ScopedLockType sl (requestLock);
        poller = infoRequests.poller;
    }
    DeviceInfoRequestCounts counts;
    if (poller != nullptr)
    {
        const auto polled = poller->VgetCounts();
        counts.inFlight = polled.inFlight;
        counts.waiting = polled.waiting;
        counts.threads = polled.threads;
        counts.asked = polled.asked;
        counts.addresses = polled.addresses;
    }
    return counts;
}

// Works as VgetDeviceInfoRequestCounts does, with the opener pool in the poller's place.
VMarwenDiscovery::ConnectionOpenCounts VMarwenDiscovery::VgetConnectionOpenCounts() const
{
    std::shared_ptr<VConnectionOpeners> openers;
    {
        const juce::SpinLock::ScopedLockType sl (requestLock);
        openers = infoRequests.connectionOpeners;
    }
    ConnectionOpenCounts counts;
    if (openers != nullptr)
    {
        const auto opens = openers->VgetCounts();
        counts.waiting = opens.waiting;
        counts.running = opens.running;
        counts.keptAside = opens.keptAside;
    }
    return counts;
}

bool VMarwenDiscovery::VholdsControlConnection (juce::int64 deviceID, const juce::String& ipAddress, int port) const
{
    const auto control = transport.vgetControlClient();
    return control != nullptr && control->VhasConnection (deviceID, ipAddress, port);
}

bool VMarwenDiscovery::VhasHeldAskPending() const
{
    const auto control = transport.vgetControlClient();
    return control != nullptr && control->VhasAskPending();
}

// Gives 0 both for an address not asked yet and when no poller is running.
int VMarwenDiscovery::VgetDeviceInfoAskedCount (const juce::String& ipAddress, int port) const
{
    std::shared_ptr<VTCPMarwenRequestPoller> poller;
    {
        const juce::SpinLock::ScopedLockType sl (requestLock);
        poller = infoRequests.poller;
    }
    return poller != nullptr ? poller->VgetAskedCount (ipAddress, port) : 0;
}

// Gives the UDP server a key by which a newer heartbeat replaces an older one of the same device
// still waiting. The result 0 stands for no key. Runs, resets and network settings get 0, because
// each of them asks for something of its own and must not be replaced by the next.
uint64_t VMarwenDiscovery::VgetAnnouncementKey (const uint8_t* bytes, int length)
{
    if (VMarwenMessage::VextractMessageCommand (bytes, length) != VMarwenMessage::commandHeartBeat)
        return 0;
    VMarwenStringMessage message;
    if (! message.VinterpretMessageBuffer (bytes, length))
        return 0;
    const uint8_t* path = nullptr;
    const uint8_t* value = nullptr;
    int pathLength = 0, valueLength = 0;
    // Only the first segment is looked at. A heartbeat that does not begin with its source MAC, or
    // gives it no value, gets no key and is treated as a message of its own.
    if (! message.VinterpretNextSegment (path, pathLength, value, valueLength)
        || ! VMarwenReplyReader::VisPath (path, pathLength, "/Int/SrcMac") || value == nullptr || valueLength <= 0)
        return 0;
    // The sender's MAC text as it came (FNV-1a): the same device, the same key.
    uint64_t key = 14695981039346656037ULL;
    // Each byte is XORed in and the result multiplied, modulo 2^64; the one-letter text "a" (0x61)
    // gives 0xaf63dc4c8601ec8c. The bytes are not normalised first, so the same MAC written in
    // another letter case gives another key.
    for (int i = 0; i < valueLength; ++i)
        key = (key ^ value[i]) * 1099511628211ULL;
    // A hash that happens to be 0 becomes 1, as 0 already means no key.
    return key != 0 ? key : 1;
}

// The port comes from the server itself; 0 means discovery is not running or could not bind.
int VMarwenDiscovery::VgetUDPServerPort() const
{
    return udpServer != nullptr ? udpServer->VgetBoundPort() : 0;
}

//==============================================================================
void VMarwenDiscovery::VaddDeviceServiceListener (VMarwenDeviceServiceListener* listener)
{
    VUtility::VaddListenerOnce (deviceListeners, listener);
}

void VMarwenDiscovery::VremoveDeviceServiceListener (VMarwenDeviceServiceListener* listener)
{
    VUtility::VremoveListener (deviceListeners, listener);
}

void VMarwenDiscovery::VaddDSPServiceListener (VMarwenDSPServiceListener* listener)
{
    VUtility::VaddListenerOnce (dspListeners, listener);
}

void VMarwenDiscovery::VremoveDSPServiceListener (VMarwenDSPServiceListener* listener)
{
    VUtility::VremoveListener (dspListeners, listener);
}

void VMarwenDiscovery::VaddControlCommandListener (VMarwenControlCommandListener* listener)
{
    VUtility::VaddListenerOnce (controlListeners, listener);
}

void VMarwenDiscovery::VremoveControlCommandListener (VMarwenControlCommandListener* listener)
{
    VUtility::VremoveListener (controlListeners, listener);
}

//==============================================================================
// Events

void VMarwenDiscovery::vnotifyProgress (juce::int64 deviceID, bool started, bool finished, int caption, double fraction)
{
    const auto text = VUtility::VgetCaptionText (caption);
    VUtility::VcallListenersNewestFirst (deviceListeners, [&] (VMarwenDeviceServiceListener& listener)
                                         { listener.VDeviceLocalProgressUpdate (deviceID, started, finished, text, fraction); });
}

// Turns each segment of a reply or update into one VDSPDataUpdated call. The key is derived from
// the segment's path and the value is given as text, whatever kind of message brought it. The
// message must have been interpreted before, and its segments are used up by the walk.
void VMarwenDiscovery::vnotifyValues (juce::int64 deviceID, VMarwenMessage& reply)
{
    const uint8_t* path = nullptr;
    const uint8_t* value = nullptr;
    int pathLength = 0, valueLength = 0;
    while (reply.VinterpretNextSegment (path, pathLength, value, valueLength))
    {
        // Starts at 0 for each segment, so a path that yields no key is not reported under the key
        // of the segment before it.
        juce::uint64 key = 0;
        VMarwenMessage::VdetermineTargetID (path, pathLength, key);
        const auto text = VMarwenReplyReader::VgetValueText (value, valueLength);
        VUtility::VcallListenersNewestFirst (dspListeners, [&] (VMarwenDSPServiceListener& listener)
                                             { listener.VDSPDataUpdated (deviceID, (juce::int64) key, text); });
    }
}

// Passes one array through all DSP listeners and returns what they made of it. An empty result
// matters to the callers: vcheckAndCreateUpdateTCPConnection then opens the connection with a
// keep-alive, and the unsubscribing has nothing to send.
juce::StringArray VMarwenDiscovery::vgetSubscriptionList (juce::int64 deviceID)
{
    juce::StringArray targets;
    VUtility::VcallListenersNewestFirst (dspListeners, [&] (VMarwenDSPServiceListener& listener)
                                         { listener.VgetDeviceSubscriptionList (deviceID, targets); });
    return targets;
}

//==============================================================================
// Entry points

void VMarwenDiscovery::vwaitForMessageHandlers() const
{
    // Looks at the count every 5 ms. It ends for good only once `alive` is false, as new handlers
    // could otherwise keep coming in. Called from inside a handler it would never return, since
    // that handler is counted too.
    while (handlersRunning.load() > 0)
        juce::Thread::sleep (5);
}

// The entry for UDP datagrams. Exceptions stop here and cost one message; past this point they
// would reach the thread that received it.
void VMarwenDiscovery::vreceiveDatagram (const juce::MemoryBlock& message, int messageLength, uint32_t sender)
{
    const HandlerGuard guard (alive, handlersRunning);
    if (! guard.entered)
        return;
    try
    {
        // The reported length is held to the block's size, so parsing stays within the buffer:
        // 1500 for a block of 200 bytes is read as 200, and -1 as 0, which carries no command.
        vhandleUdpMessage (bytesOf (message), juce::jlimit (0, (int) message.getSize(), messageLength), sender);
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

// The entry for messages that come in over the TCP connections, with the same guard, length limit
// and exception handling as vreceiveDatagram.
void VMarwenDiscovery::vreceiveConnectionMessage (juce::int64 deviceID, const juce::String& ipAddress, int port,
                                                  const juce::MemoryBlock& block, int length)
{
    const HandlerGuard guard (alive, handlersRunning);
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

void VMarwenDiscovery::vhandleUdpMessage (const uint8_t* bytes, int length, uint32_t sender)
{
    // The command is read before the rest of the message is interpreted, because it decides which
    // kind of message object can interpret it.
    const int command = VMarwenMessage::VextractMessageCommand (bytes, length);
    if (command == VMarwenMessage::commandNone)
    {
        // Logged through a repeated-line object rather than directly, as stray datagrams can come
        // in any number.
        invalidDatagramLine.Vlog ("VMarwenService->VudpMessageHandler: Invalid command. Skipping message");
        return;
    }

    // The datagrams a device or another PC may send, each with its handler and what a failure is called.
    struct UdpHandler
    {
        int command;
        bool (VMarwenDiscovery::*handle) (VMarwenMessage&, uint32_t sender);
        const char* what;
    };
    // A further datagram is supported by adding a row here. Each handler gets a message already
    // interpreted and returns false only for what is to be logged as an error; a heartbeat that is
    // merely ignored returns true.
    static const UdpHandler handlers[] = {
        { VMarwenMessage::commandHeartBeat, &VMarwenDiscovery::vhandleHeartBeatMessage, "heartbeat message" },
        { VMarwenMessage::commandRun, &VMarwenDiscovery::vhandleUdpRunMessage, "UDP Run message" },
        { VMarwenMessage::commandReset, &VMarwenDiscovery::vhandleUdpResetMessage, "UDP device reset message" },
        { VMarwenMessage::commandSetEthernet, &VMarwenDiscovery::vhandleUdpEthernetSetupMessage, "UDP device ethernet setup message" },
    };
    for (const auto& handler : handlers)
    {
        if (handler.command != command)
            continue;
        // Every command a device sends here is of the text kind: its message lives on
        // the stack, with no allocation for each of a busy site's announcements.
        VMarwenStringMessage text;
        // Filled only for a command that is not of the text kind; otherwise the message on the
        // stack is used and nothing is allocated.
        std::unique_ptr<VMarwenMessage> other;
        if (VMarwenMessage::VgetCommandKind (command) != VMarwenMessage::kindString)
            other = VMarwenRequestTransport::vmakeMessage (command);
        VMarwenMessage& message = other != nullptr ? *other : static_cast<VMarwenMessage&> (text);
        if (! message.VinterpretMessageBuffer (bytes, length) || ! (this->*handler.handle) (message, sender))
        {
            const auto line = "VMarwenService->VudpMessageHandler: Error processing " + juce::String (handler.what);
            // Anyone can send heartbeats that fail: theirs is a repeated line.
            if (handler.command == VMarwenMessage::commandHeartBeat)
                heartBeatFailedLine.Vlog (line);
            else
                VUtility::VlogMessageString (1, line);
        }
        // The command was found, so its outcome is final. The line after the loop is reached only
        // by commands without a row in the table.
        return;
    }
    unexpectedDatagramLine.Vlog ("VMarwenService->VudpMessageHandler: Unexpected Message Command for UDP:" + juce::String (command));
}

// Sorts what comes over TCP into three cases: the answer to a keep-alive, which carries status and
// update port; updates, whose values go to the DSP listeners; and other commands, which are logged
// and dropped.
void VMarwenDiscovery::vhandleConnectionMessage (juce::int64 deviceID, const juce::String& ipAddress, int port,
                                               const uint8_t* bytes, int length)
{
    const int command = VMarwenMessage::VextractMessageCommand (bytes, length);
    if (command == VMarwenMessage::commandNone)
    {
        VUtility::VlogMessage (1, "VMarwenService->VmarwenMessageHandler: Invalid command. Skipping message");
        return;
    }

    auto message = VMarwenRequestTransport::vmakeMessage (command);
    if (command == VMarwenMessage::commandKeepAlive)
    {
        // Only the device's answer to the control connection's keep-alive says anything.
        if (port != transport.vgetOptions().deviceControlPort || ! message->VinterpretMessageBuffer (bytes, length))
            return;

        // The update port counts only if its segment comes before the status segment, because the
        // connection is opened while the status is being read. Until then it is 0, which
        // vcheckAndCreateUpdateTCPConnection turns down as no valid port.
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
                // A status of 0x21 has bit 0x20 set (0x21 & 0x20 = 0x20) and opens nothing; 0x01
                // leaves the bit clear and goes on to the address check.
                status = VMarwenReplyReader::VreadInteger (value, valueLength);
                statusRead = true;
                // Bit 0x20: the device does not want an update connection now. An
                // address in conflict with the device's anchor gets none.
                if ((status & 0x20) == 0 && deviceID != 99 && vmayAsk (deviceID, ipAddress))
                    vcheckAndCreateUpdateTCPConnection (deviceID, ipAddress, updatePort);
            }
        }
        // The answer comes over TCP once a period, flood or not: it says how long it
        // stands for, and the device's heartbeats need not fill the gap.
        const int periodMs = transport.vgetOptions().timings.periodicIntervalMs;
        // Noted before the listeners are told, so that an address check one of them starts in
        // response already finds this answer. An answer without a status segment is neither noted
        // nor reported.
        if (statusRead)
            vnoteKeepAliveAnswered (deviceID, ipAddress, port);
        if (statusRead)
            VUtility::VcallListenersNewestFirst (deviceListeners, [&] (VMarwenDeviceServiceListener& listener)
                                                 { listener.VDeviceKeepAliveReplyReceived (deviceID, status, periodMs); });
        return;
    }

    if (command == VMarwenMessage::commandUpdate || command == VMarwenMessage::commandUpdateStr)
    {
        if (! message->VinterpretMessageBuffer (bytes, length))
            return;
        // The device listeners hear first that the device is alive, then the DSP listeners get the
        // values.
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

bool VMarwenDiscovery::vparseSourceMacAddress (const juce::String& text, juce::int64& deviceID) const
{
    return VMarwenReplyReader::VparseSourceMacAddress (text, transport.vgetPCMacText(), deviceID);
}

bool VMarwenDiscovery::visAddressedToThisPC (const juce::String& text) const
{
    return VMarwenReplyReader::VisAddressedTo (text, transport.vgetPCMacText());
}

bool VMarwenDiscovery::VmayNameUnitAddress (uint32_t sender, uint32_t named, const std::vector<uint32_t>& directedBroadcasts)
{
    const auto isLoopback = [] (uint32_t address) { return (address >> 24) == 127; };
    if (named == 0 || named == 0xffffffffu || (named >> 28) == 0xe)
        return false;
    if (isLoopback (named))
        return isLoopback (sender);
    return std::find (directedBroadcasts.begin(), directedBroadcasts.end(), named) == directedBroadcasts.end();
}

// Keeps the list of broadcast addresses for broadcastListRefreshMs, as it is needed for each
// complete heartbeat and the interfaces seldom change.
std::vector<uint32_t> VMarwenDiscovery::vgetDirectedBroadcasts()
{
    const auto now = (int64_t) transport.vgetOptions().timings.VgetClock().VgetMilliseconds();
    {
        const juce::SpinLock::ScopedLockType sl (broadcastListLock);
        // The list is read again when it never was read, when it is too old, and when the clock
        // stands before the last reading; in that last case its age would be negative and look
        // fresh.
        if (broadcastListRead && now >= broadcastListReadAt && now - broadcastListReadAt < broadcastListRefreshMs)
            return directedBroadcasts;
    }
    // The interfaces are listed without the spin lock, which would keep other threads spinning
    // meanwhile. Two threads may do this at once; the one that stores last wins, and each returns
    // its own fresh list.
    std::vector<uint32_t> fresh;
    for (const auto& each : VSocketUtil::VlistBroadcastInterfaces())
        if (each.broadcast != 0)
            fresh.push_back (each.broadcast);
    const juce::SpinLock::ScopedLockType sl (broadcastListLock);
    directedBroadcasts = fresh;
    broadcastListReadAt = now;
    broadcastListRead = true;
    return fresh;
}

// Decides what one heartbeat leads to: nothing, an information request, or a status report.
// Returns true in each case, as an incomplete or unwanted heartbeat is not an error to log. The
// status is reported exactly here or by the queued request, not by both.
bool VMarwenDiscovery::vhandleHeartBeatMessage (VMarwenMessage& message, uint32_t sender)
{
    // The reader gets this PC's MAC text as well. A heartbeat that lacks what VisComplete asks for
    // is dropped without a line in the log.
    const auto beat = VMarwenReplyReader::VreadHeartBeat (message, transport.vgetPCMacText());
    if (! beat.VisComplete())
        return true;

    const auto named = VUtility::VgetIPAddressValue (beat.ipAddress);
    if (! VmayNameUnitAddress (sender, named, vgetDirectedBroadcasts()))
    {
        // Nothing is asked, listed or kept for it: not an error of the datagram.
        noUnitAddressLines.Vlog ("VMarwenService::vhandleHeartBeatMessage: a heartbeat from "
                                 + VUtility::VgetIPAddressString (sender) + " names " + beat.ipAddress
                                 + ", where no unit can be; ignored");
        return true;
    }

    // The announcement keeps apart where the datagram came from (`sender`) and what it claims
    // (`carried`), and vfillHeld adds where a live connection holds the device. The listeners
    // judge by all three.
    const auto id = beat.sender.deviceID;
    VAnnouncement heard;
    heard.deviceID = (uint64_t) id;
    heard.sender = sender;
    heard.carried.model = beat.model;
    heard.carried.ipAddress = beat.ipAddress;
    heard.carried.gateway = beat.gateway;
    heard.carried.subnetMask = beat.subnetMask;
    heard.carried.dhcp = beat.dhcp;
    heard.carried.controlPort = beat.controlPort;
    vfillHeld (heard);
    const auto verdict = vcheck (heard);
    // Back after its offline time: nothing it failed at that address before counts.
    if (verdict.afterSilence)
        vresetBackOffs (id, beat.ipAddress);
    // A rank of 0 marks a device not confirmed. Its anchor is not looked up, and its requests are
    // queued under the address instead of under its ID.
    const bool confirmed = verdict.rank != 0;
    // A confirmed device's own back-offs hold where it belongs (its anchor) and where
    // its connection is held; elsewhere what names its ID is asked as a stranger there
    // is, so that addresses naming many confirmed IDs cost one try a step.
    const auto anchor = confirmed ? vanchorOf (id) : 0;
    const auto ownBackOffAt = [&] (const juce::String& address)
    {
        const auto value = VUtility::VgetIPAddressValue (address);
        return confirmed && value != 0 && (value == anchor || value == heard.heldAt);
    };
    // The device's anchor is asked now, wherever the heartbeat said it is and whether
    // or not a connection is held there: its answer brings it back. A heartbeat that
    // is itself not taken reports no status.
    const auto askAt = verdict.askAt != 0 ? VUtility::VgetIPAddressString (verdict.askAt) : beat.ipAddress;
    // The listeners did not take this heartbeat. If they named an address to ask, that address is
    // asked whether the device still answers there; the status is not reported, since it may not
    // be the device's own.
    if (verdict.skip)
    {
        if (verdict.askAt != 0)
        {
            // The anchor is asked on the port its held connection answers at: what
            // names the device elsewhere may name another port. That connection is
            // asked too, at once, with a keep-alive: a port that refuses one new
            // connection (its clients' places taken) still answers over it.
            auto atAnchor = beat;
            if (heard.heldAt == verdict.askAt && heard.heldPort != 0)
            {
                atAnchor.controlPort = heard.heldPort;
                if (verdict.askHeld)
                    if (auto control = transport.vgetControlClient())
                        control->VsendPeriodicNow (id, askAt, heard.heldPort);
            }
            // Queued even though a connection may exist, since the question is whether the anchor
            // still answers, and without a status report. The same pair of flags puts the request
            // ahead of the others.
            vqueueDeviceInfoRequest (atAnchor, sender, askAt, true, false, ownBackOffAt (askAt));
        }
        return true;
    }
    // A confirmed unit whose port refused its last request (it boots, its port not
    // listening yet) is asked again at each heartbeat: a refused connect costs nothing.
    const bool own = ownBackOffAt (askAt);
    // Once the request is queued the status is left to it: it follows the answer, the failure or
    // the dropping of the request. If nothing was queued, control falls through and the status is
    // reported at once.
    if ((verdict.askInformation || (own && vwasRefused (id, askAt, beat.controlPort)))
        && vqueueDeviceInfoRequest (beat, sender, askAt, verdict.askAt != 0, true, own))
        return true;

    VUtility::VcallListenersNewestFirst (deviceListeners, [&] (VMarwenDeviceServiceListener& listener)
                                         { listener.VDeviceStatusReceived (id, beat.status); });
    return true;
}

// Hands one information request to the poller and returns true only if it was queued. Callers rely
// on that: with reportStatus set, true means the status will be reported later and must not be
// reported now.
bool VMarwenDiscovery::vqueueDeviceInfoRequest (const VMarwenReplyReader::HeartBeat& beat, uint32_t sender, const juce::String& ipAddress,
                                                bool evenIfConnected, bool reportStatus, bool confirmed)
{
    const auto id = beat.sender.deviceID;
    // Before vstartDiscovery has stored the request bytes this yields no client, and the method
    // ends the same way as without a control client.
    const auto control = deviceInfoEnabled.load() ? transport.vgetControlClient() : nullptr;
    std::shared_ptr<VTCPMarwenRequestPoller> poller;
    if (control != nullptr)
    {
        // The lock is held just to copy the pointer. The poller is then asked without it and lives
        // on through this call even if discovery stops meanwhile.
        const juce::SpinLock::ScopedLockType sl (requestLock);
        poller = infoRequests.poller;
    }
    // Whether the poller would take the request is the cheaper question, asked first:
    // a flood of devices finds their addresses asked already or backing off.
    // A device whose answer made no proxy at that address waits out its back-off.
    if (control == nullptr || poller == nullptr
        || poller->VwouldTake (ipAddress, beat.controlPort, sender, confirmed ? (uint64_t) id : 0) != VTCPMarwenRequestPoller::Added::queued
        || (! evenIfConnected
            && (noProxyAnswers.VbacksOff ((uint64_t) id, VUtility::VgetIPAddressValue (ipAddress),
                                          (int64_t) transport.vgetOptions().timings.VgetClock().VgetMilliseconds())
                || control->VhasConnection (id, ipAddress, beat.controlPort) || vconnectionsOpening (id))))
        return false;

    // The request may wait seconds for a device that does not answer: the poller
    // carries it, and reports this heartbeat's status after the answer. A device whose
    // address is asked already, backs off or finds no waiting place asks again with a
    // later heartbeat.
    VTCPMarwenRequestPoller::Request request;
    request.deviceID = id;
    request.ipAddress = ipAddress;
    request.port = beat.controlPort;
    request.sender = sender;
    // A device's own address asked about another goes ahead of strangers' requests.
    request.first = evenIfConnected && ! reportStatus;
    request.confirmed = confirmed;
    {
        // A copy for this request: the shared bytes may be replaced by a new start while this one
        // is waiting.
        const juce::SpinLock::ScopedLockType sl (requestLock);
        VUtility::VcopyMemoryBlock (request.message, deviceInfoRequest);
    }
    // Local names for the capture lists below. Some are references, but capturing them by copy
    // copies the strings, which is needed because the request outlives this heartbeat.
    const auto& ip = ipAddress;
    const auto& gateway = beat.gateway;
    const auto& subnet = beat.subnetMask;
    const int port = beat.controlPort;
    const bool dhcp = beat.dhcp;
    const int32_t status = beat.status;
    // Called with the reply, or with none if the exchange failed. What it returns tells the poller
    // whether the address answered, and with that whether it is to be backed off.
    request.finish = [this, id, ip, port, gateway, subnet, dhcp, status, reportStatus] (const uint8_t* reply, int length)
    { return vfinishHeartBeatDeviceInfo (id, ip, port, gateway, subnet, dhcp, reportStatus, status, reply, length); };
    // For a request that ends without having been carried out: the heartbeat was real all the
    // same, so its status still goes to the listeners.
    request.dropped = [this, id, status, reportStatus]
    {
        if (reportStatus)
            vnotifyStatus (id, status);
    };
    // VwouldTake above was only a look ahead. Another thread may have queued the same address
    // since, so the result of adding decides.
    return poller->Vadd (std::move (request)) == VTCPMarwenRequestPoller::Added::queued;
}

// Ends what ties a device to one address: its connections there in both clients and its keep-alive
// note. A note for another address stays, so a unit that has moved keeps its hold at the new
// place.
void VMarwenDiscovery::VdropDeviceAt (juce::int64 deviceID, const juce::String& ipAddress)
{
    for (auto client : { transport.vgetControlClient(), transport.vgetUpdateClient() })
        if (client != nullptr)
            client->VinactivateConnectionsOf (deviceID, ipAddress);
    const juce::SpinLock::ScopedLockType sl (keepAliveLock);
    const auto found = keepAliveAnswers.find (deviceID);
    if (found != keepAliveAnswers.end() && found->second.ipAddress == ipAddress)
        vforgetNote (found);
}

// Tells the listeners that a device did not answer at an address; the verdict they give is not
// used. `answeredBy` is 0 when nobody answered, otherwise the ID of the unit that answered there
// instead.
void VMarwenDiscovery::vnoteUnanswered (juce::int64 deviceID, const juce::String& ipAddress, juce::int64 answeredBy)
{
    VAnnouncement unanswered;
    unanswered.kind = VAnnouncement::Kind::unanswered;
    unanswered.deviceID = (uint64_t) deviceID;
    unanswered.sender = VUtility::VgetIPAddressValue (ipAddress);
    unanswered.answeredBy = (uint64_t) answeredBy;
    vcheck (unanswered);
}

void VMarwenDiscovery::vforgetNote (std::map<juce::int64, KeepAliveAnswer>::iterator note)
{
    // The note holds its place in the order list, so the list entry goes first; with the map entry
    // erased before it, that iterator would be gone. The caller holds keepAliveLock, and must not
    // use `note` afterwards.
    keepAliveOrder.erase (note->second.heard);
    keepAliveAnswers.erase (note);
}

// Stores or renews a device's note and returns false if the table is full of notes that still
// count. The caller holds keepAliveLock. The map and the list always change together: the list
// keeps the IDs with the one heard longest ago in front, and each note knows its own entry.
bool VMarwenDiscovery::vkeepNote (juce::int64 deviceID, const juce::String& ipAddress, int port, int64_t now)
{
    const auto& options = transport.vgetOptions();
    const auto found = keepAliveAnswers.find (deviceID);
    if (found != keepAliveAnswers.end())
    {
        found->second.ipAddress = ipAddress;
        found->second.port = port;
        found->second.at = now;
        // Moves the entry to the end of the list without a new allocation. The iterator kept in
        // the note stays valid through a splice.
        keepAliveOrder.splice (keepAliveOrder.end(), keepAliveOrder, found->second.heard);
        return true;
    }
    // A limit below 1 counts as 1. A full table therefore holds at least one note, and the front
    // of the list read below exists.
    if ((int) keepAliveAnswers.size() >= juce::jmax (1, options.keepAliveNotes))
    {
        // The note heard longest ago goes when it no longer holds its unit: its answer
        // is older than two periods, which no gate honours.
        const auto oldest = keepAliveAnswers.find (keepAliveOrder.front());
        // With a period of 5000 ms the oldest note gives way when its answer is more than 10000 ms
        // old; at exactly 10000 it stays. As the list is in order of hearing, no other note needs
        // a look if this one is too recent.
        if (oldest == keepAliveAnswers.end()
            || now - oldest->second.at <= 2 * (int64_t) juce::jmax (0, options.timings.periodicIntervalMs))
            return false;
        vforgetNote (oldest);
    }
    auto& note = keepAliveAnswers[deviceID];
    note = { ipAddress, port, now, keepAliveOrder.insert (keepAliveOrder.end(), deviceID) };
    return true;
}

// Remembers that a device answered over its control connection, which is what later holds it to
// that address. If the table is full of recent notes, those whose connection has ended are looked
// for, and the first one found makes room. If none is found the answer is logged and not noted.
void VMarwenDiscovery::vnoteKeepAliveAnswered (juce::int64 deviceID, const juce::String& ipAddress, int port)
{
    const auto now = (int64_t) transport.vgetOptions().timings.VgetClock().VgetMilliseconds();
    struct Note
    {
        juce::int64 id;
        juce::String ipAddress;
        int port;
        int64_t at;
    };
    // Every note was answered lately: the first, heard longest ago, whose connection
    // has ended gives its place. The client is asked without the lock, first about the
    // oldest few (a note that holds nothing is mostly among them), then about the rest.
    constexpr size_t oldestFirst = 64;
    const auto control = transport.vgetControlClient();
    size_t noted = 0;
    // Two rounds: the 64 oldest notes first, then all. With 200 notes and a dead one among the
    // oldest, the second round and its copy of the whole table are saved.
    for (const size_t batch : { oldestFirst, std::numeric_limits<size_t>::max() })
    {
        std::vector<Note> answeredLately;
        {
            const juce::SpinLock::ScopedLockType sl (keepAliveLock);
            // Tried at the start of each round as well, since other threads may have made room in
            // the meantime.
            if (vkeepNote (deviceID, ipAddress, port, now))
                return;
            noted = keepAliveAnswers.size();
            for (const auto id : keepAliveOrder)
            {
                if (answeredLately.size() >= batch)
                    break;
                const auto& note = keepAliveAnswers.at (id);
                answeredLately.push_back ({ id, note.ipAddress, note.port, note.at });
            }
        }
        for (const auto& note : answeredLately)
        {
            // A connection still there means the note is in use. Without a control client no
            // connection counts, and the notes may go.
            if (control != nullptr && control->VhasConnection (note.id, note.ipAddress, note.port))
                continue;
            const juce::SpinLock::ScopedLockType sl (keepAliveLock);
            const auto found = keepAliveAnswers.find (note.id);
            // The client was asked without the lock, so the device may have answered again since.
            // The note is dropped only if its time is still the one that was copied.
            if (found != keepAliveAnswers.end() && found->second.at == note.at)
                vforgetNote (found);
            // Tried after each dead note found, whether or not it was this thread that removed it.
            // The place may have been taken by another device in between, and then the search goes
            // on.
            if (vkeepNote (deviceID, ipAddress, port, now))
                return;
        }
        // Fewer notes than the round allowed means the whole table was seen: 40 notes end it after
        // the first round, while 64 or more lead to the second.
        if (answeredLately.size() < batch)
            break;
    }
    // Each note holds a live unit to its address: none goes for a newcomer.
    keepAliveFullLine.Vlog ("VMarwenService->VmarwenMessageHandler: Every one of the " + juce::String ((int) noted)
                            + " keep-alive answers noted holds a unit at its address; the answer of " + juce::String (deviceID)
                            + " at " + ipAddress + ":" + juce::String (port) + " is not noted");
}

// Adds to an announcement where the device is held: the address and port of its last keep-alive
// answer, provided that connection is still live. Otherwise the held fields are left as they were,
// and a note found to be outdated is removed.
void VMarwenDiscovery::vfillHeld (VAnnouncement& announcement)
{
    KeepAliveAnswer answer;
    {
        const juce::SpinLock::ScopedLockType sl (keepAliveLock);
        const auto found = keepAliveAnswers.find ((juce::int64) announcement.deviceID);
        if (found == keepAliveAnswers.end())
            return;
        answer = found->second;
    }
    // The client is asked without any lock: a connection it no longer holds, or one
    // that failed, holds nothing in place.
    const auto control = transport.vgetControlClient();
    if (control == nullptr || ! control->VhasLiveConnection ((juce::int64) announcement.deviceID, answer.ipAddress, answer.port))
    {
        const juce::SpinLock::ScopedLockType sl (keepAliveLock);
        const auto found = keepAliveAnswers.find ((juce::int64) announcement.deviceID);
        // Removed only if unchanged since it was copied. An answer that came while the client was
        // being asked has a new time, and its note stays.
        if (found != keepAliveAnswers.end() && found->second.at == answer.at)
            vforgetNote (found);
        return;
    }
    const auto& options = transport.vgetOptions();
    announcement.heldAt = VUtility::VgetIPAddressValue (answer.ipAddress);
    announcement.heldPort = answer.port;
    announcement.keepAliveAnsweredAt = answer.at;
    // Read after the client was asked. Together with the time of the answer and the period it lets
    // a listener work out how old the answer is without a clock of its own.
    announcement.heldReadAt = (int64_t) options.timings.VgetClock().VgetMilliseconds();
    announcement.keepAlivePeriodMs = options.timings.periodicIntervalMs;
}

// Reports the status for a request that was dropped. It has its own guard because it is called
// from the request's callback, outside the handler that queued it.
void VMarwenDiscovery::vnotifyStatus (juce::int64 id, int32_t status)
{
    const HandlerGuard guard (alive, handlersRunning);
    if (! guard.entered)
        return;
    VUtility::VcallListenersNewestFirst (deviceListeners, [&] (VMarwenDeviceServiceListener& listener)
                                         { listener.VDeviceStatusReceived (id, status); });
}

// Takes the result of a queued request: judges the answer, tells the listeners, and starts the
// connections or a back-off. Returns whether the address is to count as having answered, which is
// not the same as whether the device was taken. The calling thread also carries other exchanges,
// so nothing here may wait for a connect.
bool VMarwenDiscovery::vfinishHeartBeatDeviceInfo (juce::int64 id, const juce::String& ipAddress, int port,
                                                   const juce::String& gateway, const juce::String& subnetMask,
                                                   bool dhcp, bool reportStatus, int32_t status, const uint8_t* reply,
                                                   int length)
{
    const HandlerGuard guard (alive, handlersRunning);
    if (! guard.entered)
        return false;
    bool answered = false;
    try
    {
        // Only an "Ok" carries device information; an "Error" reply is a failed request.
        VMarwenStringMessage message;
        // The command is checked before interpreting, so an "Error" reply and an empty one take
        // the same path as no reply.
        const bool replied = reply != nullptr && length > 0
                             && VMarwenMessage::VextractMessageCommand (reply, length) == VMarwenMessage::commandOk
                             && message.VinterpretMessageBuffer (reply, length);
        if (! replied)
        {
            infoFailedLine.Vlog ("VMarwenService::vhandleHeartBeatMessage: Error getting device info from device");
            // The listeners hear of the missing answer in both cases, also when only the anchor
            // was asked. That is how they learn that a device has left its anchor.
            vnoteUnanswered (id, ipAddress, 0);
            // A device's anchor asked in place of the address its heartbeat named: the
            // heartbeat was not taken, and its settings are not the anchor's.
            if (! reportStatus)
                return false;
            VUtility::VcallListenersNewestFirst (deviceListeners, [&] (VMarwenDeviceServiceListener& listener)
                                                 { listener.VDeviceInfoRequestFailed (id, ipAddress, gateway, subnetMask, dhcp); });
            VUtility::VcallListenersNewestFirst (deviceListeners, [&] (VMarwenDeviceServiceListener& listener)
                                                 { listener.VDeviceStatusReceived (id, status); });
            // The heartbeat's handling failed, as it would have had it waited.
            heartBeatFailedLine.Vlog ("VMarwenService->VudpMessageHandler: Error processing heartbeat message");
            return false;
        }

        VMarwenDeviceID identity;
        juce::int64 answeredID = 0;
        // The ID the reply carries is kept apart from the one asked for. From here on it is
        // `answeredID` that is judged and connected, while `id` only serves for the back-off and
        // the status.
        const bool read = VMarwenReplyReader::VreadDeviceInfo (message, transport.vgetPCMacText(), identity, answeredID);
        // Another device answers at the address: the one asked for is not there.
        if (read && answeredID != id)
        {
            vnoteUnanswered (id, ipAddress, answeredID);
            // An anchor asked whether it still answers for a device, answering for
            // another (units that swapped addresses): the address answers, and is not
            // backed off, as that other unit is asked there next.
            answered = ! reportStatus;
        }
        // The answer came from the address the request connected to: one that answers
        // for its bound of devices already makes no further one, which stays known
        // only from its heartbeats.
        VAnnouncementVerdict taken;
        // An answer that could not be read counts as refused from the start: no listener is asked
        // about it and no connection is opened.
        taken.skip = true;
        if (read)
            taken = vtakeAnswer (answeredID, ipAddress, identity.VgetSerialNumber());
        if (! taken.skip)
        {
            // The device answered: from now on it is kept alive over its control
            // connection, opened as the request opened it (by a worker: a connect may
            // wait seconds, and exchanges in flight wait for this thread), and its later
            // heartbeats ask no more while that lives. The connection is the device's
            // that answered: heartbeats of other IDs claiming its address (invented
            // ones) open none of their own, and their address backs off.
            answered = answeredID == id;
            // Told before vmadeNoProxy is asked, because the listeners can say whether a proxy
            // came of the device only after they have had its information.
            VUtility::VcallListenersNewestFirst (deviceListeners, [&] (VMarwenDeviceServiceListener& listener)
                                                 { listener.VDeviceInfoReceived (answeredID, identity, true, false); });
            // An answer that made no proxy holds nothing open: its heartbeats would ask
            // it again at each of them without the connection, so it backs off.
            if (vmadeNoProxy (answeredID))
            {
                vnoteNoProxy (answeredID, ipAddress, identity.VgetModelName());
            }
            else
            {
                // The device has its proxy now, so an earlier record of it having made none must
                // not hold back its next requests.
                noProxyAnswers.Vforget ((uint64_t) answeredID);
                // The control connection goes to the address that answered, the update connection
                // to the one the device states for itself. The two can differ.
                vopenConnectionsElsewhere (answeredID, ipAddress, port, identity.VgetIPAddressText(),
                                           (int) identity.VgetUpdatePort(), taken.unitAtAnchor, taken.rank);
            }
        }
        else if (taken.refusedPlace)
        {
            // Recorded with an empty model: the device was refused for want of a place, so the
            // arrival of a definition would not change anything.
            vnoteNoProxy (answeredID, ipAddress, {}, true);
        }
        else if (taken.conflict)
        {
            // The device answered there, in conflict with its anchor: the address is
            // not asked while the conflict stands, and the user's choice of it is
            // asked at once, with no back-off.
            answered = answeredID == id;
        }
        // Reported last, after the listeners have had the device's information, and also when the
        // answer was refused or another unit gave it: the heartbeat itself had been taken.
        if (reportStatus)
            VUtility::VcallListenersNewestFirst (deviceListeners, [&] (VMarwenDeviceServiceListener& listener)
                                                 { listener.VDeviceStatusReceived (id, status); });
    }
    catch (...)
    {
        // An exception ends the handling but not the calling thread. The result is what had been
        // settled before it.
        infoFailedLine.Vlog ("VMarwenService::vhandleHeartBeatMessage: Error getting device info from device");
    }
    return answered;
}

bool VMarwenDiscovery::vwasRefused (juce::int64 deviceID, const juce::String& ipAddress, int port) const
{
    std::shared_ptr<VTCPMarwenRequestPoller> poller;
    {
        const juce::SpinLock::ScopedLockType sl (requestLock);
        poller = infoRequests.poller;
    }
    return poller != nullptr && poller->VwasRefused (ipAddress, port, (uint64_t) deviceID);
}

// Clears the back-offs in both places that keep them, the poller for requests and the opener pool
// for connects. With only one cleared, a returning device would be asked but not connected, or the
// reverse.
void VMarwenDiscovery::vresetBackOffs (juce::int64 deviceID, const juce::String& ipAddress)
{
    InfoRequests requests;
    {
        const juce::SpinLock::ScopedLockType sl (requestLock);
        requests = infoRequests;
    }
    if (requests.poller != nullptr)
        requests.poller->VresetBackOff ((uint64_t) deviceID, ipAddress);
    if (requests.connectionOpeners != nullptr)
        requests.connectionOpeners->VresetBackOff ((uint64_t) deviceID, ipAddress);
}

// Lets vqueueDeviceInfoRequest pass over a device whose answer was taken but whose connects still
// wait for a worker; each heartbeat in that time would otherwise ask it again.
bool VMarwenDiscovery::vconnectionsOpening (juce::int64 deviceID) const
{
    std::shared_ptr<VConnectionOpeners> openers;
    {
        const juce::SpinLock::ScopedLockType sl (requestLock);
        openers = infoRequests.connectionOpeners;
    }
    return openers != nullptr && openers->VisPending ((uint64_t) deviceID);
}

// Queues a job that opens the control connection and then the update connection on a worker of the
// pool. After discovery has stopped there is no pool, and nothing happens.
void VMarwenDiscovery::vopenConnectionsElsewhere (juce::int64 deviceID, const juce::String& ipAddress, int controlPort,
                                                  const juce::String& updateAddress, int updatePort, bool unitAtAnchor,
                                                  uint64_t rank)
{
    std::shared_ptr<VConnectionOpeners> openers;
    {
        const juce::SpinLock::ScopedLockType sl (requestLock);
        openers = infoRequests.connectionOpeners;
    }
    if (openers == nullptr)
        return;
    VConnectionOpeners::Job job;
    job.deviceID = (uint64_t) deviceID;
    job.ipAddress = ipAddress;
    job.port = controlPort;
    job.anchored = unitAtAnchor;
    job.rank = rank;
    // Its own back-off where it belongs; elsewhere the address's.
    job.ownBackOff = rank == 0 || vanchorOf (deviceID) == VUtility::VgetIPAddressValue (ipAddress);
    // Runs later on a worker, so all it needs is captured by copy apart from `this`; the guard at
    // its start counts it among the running handlers.
    job.run = [this, deviceID, ipAddress, controlPort, updateAddress, updatePort]
    {
        using Outcome = VConnectionOpeners::Outcome;
        const HandlerGuard guard (alive, handlersRunning);
        if (! guard.entered || transport.VisStopped())
            return Outcome::skipped;
        // The job may have waited: the device may have left the address meanwhile, or
        // another unit answers for it there now.
        if (! vmayOpen (deviceID, ipAddress))
            return Outcome::skipped;
        auto control = transport.vgetControlClient();
        if (control == nullptr)
            return Outcome::skipped;
        // A connect that did not complete ends the job: the update connection would
        // hold the worker for a second bound at an address that does not take one.
        if (! control->VopenConnection (deviceID, ipAddress, controlPort))
            return Outcome::notCompleted;
        // The result is not looked at, as false also means the connection existed already. The job
        // counts as opened once the control connection stands; the update connection is tried
        // again when a keep-alive answer brings the status.
        vcheckAndCreateUpdateTCPConnection (deviceID, updateAddress, updatePort);
        // The connects ran without a lock: a device that left the address meanwhile
        // had its connections there dropped before these were in the clients' tables,
        // so they go now, or they would stay open to whoever answers there.
        if (! vmayOpen (deviceID, ipAddress))
        {
            // Closes what this job has just opened at the control address. An update connection at
            // a different address is not covered by that call and is ended separately below.
            VdropDeviceAt (deviceID, ipAddress);
            if (updateAddress != ipAddress)
                if (auto update = transport.vgetUpdateClient())
                    update->VinactivateConnectionsOf (deviceID, updateAddress);
            return Outcome::skipped;
        }
        return Outcome::opened;
    };
    openers->Vadd (std::move (job));
}

// Asks one device directly and blocks the caller until the exchange is over, unlike the queued
// requests. True means a reply could be interpreted, not that the listeners took the device.
bool VMarwenDiscovery::vrequestDeviceInfo (juce::int64 deviceID, const juce::String& ipAddress, int port,
                                         VMarwenDeviceID* queried)
{
    // Asked first, so that an address in conflict with the device's anchor is not even connected
    // to.
    if (! vmayAsk (deviceID, ipAddress))
        return false;
    juce::MemoryBlock request;
    {
        const juce::SpinLock::ScopedLockType sl (requestLock);
        VUtility::VcopyMemoryBlock (request, deviceInfoRequest);
    }

    VMarwenRequestTransport::Address address;
    address.id = deviceID;
    address.ipAddress = ipAddress;
    juce::MemoryBlock reply;
    // Only an "Ok" carries device information; an "Error" reply is a failed request.
    const int length = transport.vexchange (address, request.getData(), (int) request.getSize(), port, reply, {});
    VMarwenStringMessage message;
    if (length <= 0 || ! message.VinterpretMessageBuffer (reply.getData(), length))
        return false;
    // With `queried` the reply must come from the expected device and its identity is handed back;
    // without it, whichever device answers is taken under its own ID.
    return queried != nullptr ? vhandleQueriedDeviceInfoMessage (message, deviceID, *queried, ipAddress)
                              : vhandleDeviceInfoMessage (message, ipAddress);
}

// Puts an announcement to each device listener and combines their verdicts into one. The
// announcement's kind tells them what is being asked: a heartbeat, an answer, a request about to
// be sent, a connection about to open, or an address that did not answer.
VAnnouncementVerdict VMarwenDiscovery::vcheck (const VAnnouncement& announcement)
{
    VAnnouncementVerdict verdict;
    VUtility::VcallListenersNewestFirst (deviceListeners, [&] (VMarwenDeviceServiceListener& listener)
                                         { verdict.Vcombine (listener.VcheckDeviceHeartBeat (announcement)); });
    return verdict;
}

// Asks whether a request may go to this address. The address is passed as a claimed one, not as a
// sender, because nothing has come from there yet.
bool VMarwenDiscovery::vmayAsk (juce::int64 deviceID, const juce::String& ipAddress)
{
    VAnnouncement request;
    request.kind = VAnnouncement::Kind::request;
    request.deviceID = (uint64_t) deviceID;
    request.carried.ipAddress = ipAddress;
    vfillHeld (request);
    return ! vcheck (request).skip;
}

// Asks whether a device's answer is to be taken. The address judged is the one the request was
// connected to, not the one the answer states, so a unit cannot claim a place other than where it
// was reached.
VAnnouncementVerdict VMarwenDiscovery::vtakeAnswer (juce::int64 deviceID, const juce::String& peerAddress,
                                                   const juce::String& serial)
{
    VAnnouncement answer;
    answer.kind = VAnnouncement::Kind::answer;
    answer.deviceID = (uint64_t) deviceID;
    answer.sender = VUtility::VgetIPAddressValue (peerAddress);
    answer.serial = serial;
    vfillHeld (answer);
    auto verdict = vcheck (answer);
    // Of the listeners' combined verdict: the reasons of a refusal only when it was
    // refused, the site's unit only when it was taken.
    verdict.refusedPlace = verdict.skip && verdict.refusedPlace;
    verdict.unitAtAnchor = ! verdict.skip && verdict.unitAtAnchor;
    verdict.conflict = verdict.skip && verdict.conflict;
    return verdict;
}

// Asked before a connection is opened and once more after it. Unlike vmayAsk it passes the address
// as the sender and does not look up where the device is held.
bool VMarwenDiscovery::vmayOpen (juce::int64 deviceID, const juce::String& ipAddress)
{
    VAnnouncement open;
    open.kind = VAnnouncement::Kind::open;
    open.deviceID = (uint64_t) deviceID;
    open.sender = VUtility::VgetIPAddressValue (ipAddress);
    return ! vcheck (open).skip;
}

uint32_t VMarwenDiscovery::vanchorOf (juce::int64 deviceID)
{
    uint32_t anchor = 0;
    VUtility::VcallListenersNewestFirst (deviceListeners, [&] (VMarwenDeviceServiceListener& listener)
                                         {
                                             // The first listener that knows an anchor decides,
                                             // the newest being asked first. Zero after the last
                                             // one means the device has none.
                                             if (anchor == 0)
                                                 anchor = listener.VgetAnchorAddress (deviceID);
                                         });
    return anchor;
}

bool VMarwenDiscovery::vmadeNoProxy (juce::int64 deviceID)
{
    bool none = false;
    VUtility::VcallListenersNewestFirst (deviceListeners, [&] (VMarwenDeviceServiceListener& listener)
                                         { none = listener.VmadeNoProxy (deviceID) || none; });
    return none;
}

// Records that an answer made no proxy, so the device is not asked there again before its back-off
// is over. The model is kept only if its definition is missing; if it is there, something else
// prevented the proxy and an empty text is stored.
void VMarwenDiscovery::vnoteNoProxy (juce::int64 deviceID, const juce::String& ipAddress, const juce::String& model,
                                     bool refusedPlace)
{
    // Only a missing definition can end before its time: once the definition is there.
    noProxyAnswers.Vnote ((uint64_t) deviceID, VUtility::VgetIPAddressValue (ipAddress),
                          hasFirstLineDefinition (model) ? juce::String() : model,
                          (int64_t) transport.vgetOptions().timings.VgetClock().VgetMilliseconds(), refusedPlace);
}

// Takes the answer of whichever device replied, for a request where the caller wants no identity
// back. Returns true even if the device was refused, as the exchange itself worked.
bool VMarwenDiscovery::vhandleDeviceInfoMessage (VMarwenMessage& message, const juce::String& peerAddress)
{
    VMarwenDeviceID identity;
    juce::int64 id = 0;
    if (VMarwenReplyReader::VreadDeviceInfo (message, transport.vgetPCMacText(), identity, id)
        && ! vtakeAnswer (id, peerAddress, identity.VgetSerialNumber()).skip)
    {
        VUtility::VcallListenersNewestFirst (deviceListeners, [&] (VMarwenDeviceServiceListener& listener)
                                             { listener.VDeviceInfoReceived (id, identity, true, false); });
        vcheckAndCreateUpdateTCPConnection (id, identity.VgetIPAddressText(), (int) identity.VgetUpdatePort());
    }
    return true;
}

// Differs from vhandleDeviceInfoMessage in two ways: an answer with another ID than the expected
// one is ignored, and the listeners are told the information was queried (the last flag is true).
bool VMarwenDiscovery::vhandleQueriedDeviceInfoMessage (VMarwenMessage& message, juce::int64 expectedID,
                                                      VMarwenDeviceID& identity, const juce::String& peerAddress)
{
    juce::int64 id = 0;
    if (VMarwenReplyReader::VreadDeviceInfo (message, transport.vgetPCMacText(), identity, id) && id == expectedID
        && ! vtakeAnswer (id, peerAddress, identity.VgetSerialNumber()).skip)
    {
        VUtility::VcallListenersNewestFirst (deviceListeners, [&] (VMarwenDeviceServiceListener& listener)
                                             { listener.VDeviceInfoReceived (id, identity, true, true); });
        vcheckAndCreateUpdateTCPConnection (id, identity.VgetIPAddressText(), (int) identity.VgetUpdatePort());
    }
    return true;
}

// One message may carry both flags, and each is handled on its own. A test request is answered by
// broadcast; a test answer is reported only if its sender's ID could be read.
bool VMarwenDiscovery::vhandleUdpRunMessage (VMarwenMessage& message, uint32_t)
{
    const auto run = VMarwenReplyReader::VreadUdpRun (message, transport.vgetPCMacText());
    if (run.testRequest)
        vsendUdpTestResponse (run.sender.sourceText);
    if (run.testAnswer && run.sender.deviceID != 0)
    {
        const auto id = run.sender.deviceID;
        VUtility::VcallListenersNewestFirst (deviceListeners, [&] (VMarwenDeviceServiceListener& listener)
                                             { listener.VDeviceUdpTestResponseReceived (id); });
    }
    return true;
}

bool VMarwenDiscovery::vhandleUdpResetMessage (VMarwenMessage& message, uint32_t)
{
    // The reset carries nothing but its sender, so the walk accepts each segment as it is and only
    // the sender found on the way is used.
    const auto sender = VMarwenReplyReader::VwalkSegments (message, transport.vgetPCMacText(),
                                                           [] (int, const uint8_t*, int, const uint8_t*, int) { return true; });
    bool expected = false;
    // Of several resets, which a broadcast easily produces, only the first turns the flag from
    // false to true and calls the listeners. While the flag is set, repeats return true without a
    // further call. A reset that is not for this PC leaves the flag alone.
    if (sender.deviceID != 0 && sender.addressed && resetting.compare_exchange_strong (expected, true))
        VUtility::VcallListenersNewestFirst (controlListeners, [] (VMarwenControlCommandListener& listener)
                                             { listener.VresetRequested(); });
    return resetting.load();
}

bool VMarwenDiscovery::vhandleUdpEthernetSetupMessage (VMarwenMessage& message, uint32_t)
{
    const auto setup = VMarwenReplyReader::VreadEthernetSetup (message, transport.vgetPCMacText());
    // Settings are passed on only if they were read as valid, their sender is known and they name
    // this PC. All other cases return false and are logged as an error.
    if (! setup.valid || setup.sender.deviceID == 0 || ! setup.sender.addressed)
        return false;
    VUtility::VcallListenersNewestFirst (controlListeners, [&] (VMarwenControlCommandListener& listener)
                                         { listener.VethernetSetupRequested (setup.ipAddress, setup.gateway, setup.subnetMask,
                                                                            setup.dhcp, setup.dnsServer); });
    return true;
}

// Broadcasts the answer to a test request, with the requester's MAC text as its destination.
// Returns true also when there is nobody to answer or when the answer is held back.
bool VMarwenDiscovery::vsendUdpTestResponse (const juce::String& requesterMacText)
{
    if (requesterMacText.isEmpty())
        return true;
    VMarwenStringMessage answer;
    loadRunFlag (answer, transport.vgetPCMacText(), requesterMacText, "/Int/UdpTestResp");
    // The answer goes to the whole LAN: anyone's datagrams must not make one each.
    int length = 0;
    const auto* bytes = answer.VgetMessageBuffer (length);
    if (testAnswers.Vadmit (bytes, length))
        transport.vudpSendBroadcastCommandToAllInterfaces (answer);
    return true;
}

// Opens the update connection if there is none and has the listeners' targets subscribed on it.
// True means this call opened it; false covers an existing connection as well as a failure, so
// false alone is no error.
bool VMarwenDiscovery::vcheckAndCreateUpdateTCPConnection (juce::int64 deviceID, const juce::String& ipAddress,
                                                         int updatePort)
{
    auto update = transport.vgetUpdateClientFor (deviceID, "vcheckAndCreateUpdateTCPConnection");
    if (update == nullptr)
        return false;
    // Ports 0 and 65536 are both turned down here; 0 is what a keep-alive answer without a port
    // leads to.
    if (updatePort < 1 || updatePort > 65535)
    {
        VUtility::VlogMessageString (1, "VMarwenService::vcheckAndCreateUpdateTCPConnection: No valid update port: "
                                            + juce::String (updatePort));
        return false;
    }
    if (update->VhasConnection (deviceID, ipAddress, updatePort))
        return false;

    const auto targets = vgetSubscriptionList (deviceID);
    // With nothing to subscribe to, a keep-alive is sent instead: sending is what opens the
    // connection, and an empty subscription would carry no segment.
    if (targets.isEmpty())
    {
        int length = 0;
        const auto* keepAlive = transport.vgetKeepAliveMessage().VgetMessageBuffer (length);
        if (! update->VsendMessage (deviceID, ipAddress, updatePort, false, keepAlive, length))
        {
            VUtility::VlogMessage (1, "VMarwenService::vcheckAndCreateUpdateTCPConnection: Error connectin update TCP connection");
            return false;
        }
        return true;
    }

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

// Ends the subscriptions before the connection is closed. A failed write is logged but still gives
// true, since the closing goes on regardless; false means only that there is no update client.
bool VMarwenDiscovery::vunscribeAllforUpdateTCPConnection (juce::int64 deviceID, const juce::String& ipAddress,
                                                         int updatePort)
{
    auto update = transport.vgetUpdateClientFor (deviceID, "vunscribeAllforUpdateTCPConnection");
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
    if (! update->VsendMessage (deviceID, ipAddress, updatePort, false, bytes, length))
        VUtility::VlogMessage (1, "VMarwenService::vunscribeAllforUpdateTCPConnection: Error sending unsubscribe all message");
    return true;
}

//==============================================================================
// The update connection's requests

bool VMarwenDiscovery::vtcpSendAysncCommand (VDeviceID* device, const VMarwenMessage& message)
{
    // Sends a message over the update connection without waiting for a reply; true means it was
    // written.
    VMarwenRequestTransport::Address address;
    if (! transport.vgetAddress (device, address, "vtcpSendAysncCommand"))
        return false;
    auto update = transport.vgetUpdateClientFor (address.id, "vtcpSendAysncCommand");
    if (update == nullptr)
        return false;

    // Makes sure the connection exists and has the listeners' subscriptions first. The result is
    // ignored because false also means it was open before; whether the connection works shows in
    // the write below.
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
// Network tests

bool VMarwenDiscovery::VperformUdpTest (VDeviceID* device)
{
    // The broadcast reaches every device, and the destination MAC names the one that is meant.
    // True says only that the test was sent out; the answer arrives as a UDP "Run" message and
    // reaches the listeners through vhandleUdpRunMessage.
    VMarwenRequestTransport::Address address;
    if (! transport.vgetAddress (device, address, "VperformUdpTest"))
        return false;
    VMarwenStringMessage message;
    loadRunFlag (message, transport.vgetPCMacText(), address.macText, "/Int/UdpTest");
    transport.vudpSendBroadcastCommandToAllInterfaces (message);
    return true;
}

bool VMarwenDiscovery::VperformUdpTestOnInterface (VDeviceID* device, const juce::String& interfaceAddress)
{
    VMarwenRequestTransport::Address address;
    if (! transport.vgetAddress (device, address, "VperformUdpTestOnInterface"))
        return false;
    VMarwenStringMessage message;
    loadRunFlag (message, transport.vgetPCMacText(), address.macText, "/Int/UdpTest");

    int length = 0;
    const auto* bytes = message.VgetMessageBuffer (length);
    if (bytes == nullptr || length <= 0)
    {
        VUtility::VlogMessage (1, "VMarwenService::vudpSendBroadcastCommandToSpecificInterfaces: empty message. Abort!");
        return true;
    }

    // An address that is not one of this PC's interfaces is not passed on; an empty text goes to
    // the UDP client in its place.
    const auto known = VSystemSettings::get().VgetLocalInterfaceAddresses().contains (interfaceAddress);
    auto udp = transport.vgetUDPClient();
    if (udp == nullptr
        || ! udp->VsendMessageToInterface (VSocketUtil::limitedBroadcastAddress, known ? interfaceAddress : juce::String(),
                                           transport.vgetOptions().udpDestinationPort, bytes, (unsigned int) length))
        VUtility::VlogMessageString (1, "VMarwenService::vudpSendBroadcastCommandToSpecificInterfaces: *** Error writing UDP message to interface :"
                                            + interfaceAddress);
    // A failed write is logged but not returned: false comes only from a device whose address
    // could not be determined.
    return true;
}

bool VMarwenDiscovery::VrunDeviceTcpTest (VDeviceID* device)
{
    return transport.VsendTCPStringCommand (device, VMarwenMessage::commandRun, "/Int/TcpTest", "1");
}

//==============================================================================
// Multiple reads

bool VMarwenDiscovery::VsendDeviceCTLMultipleRead (VDeviceID* device, const juce::Array<VDSPParameterID*>& parameters)
{
    return vsendMultipleRead (device, parameters, true);
}

bool VMarwenDiscovery::VsendDeviceDSPMultipleRead (VDeviceID* device, const juce::Array<VDSPParameterID*>& parameters)
{
    return vsendMultipleRead (device, parameters, false);
}

// Reads many parameters and hands the values to the DSP listeners rather than to the caller. It
// blocks through all batches and stops at the first one that fails; values from earlier batches
// have been delivered by then.
bool VMarwenDiscovery::vsendMultipleRead (VDeviceID* device, const juce::Array<VDSPParameterID*>& parameters, bool control)
{
    if (parameters.isEmpty())
        return true;

    const juce::String operation (control ? "VsendDeviceCTLMultipleRead" : "VsendDeviceDSPMultipleRead");
    if (! control)
        VUtility::VlogMessageString (1, "VMarwenService::VsendDeviceDSPMultipleRead: ************ Using DSP Periodic Sync ************ Trying to sync number of parameters : "
                                            + juce::String (parameters.size()));

    VMarwenRequestTransport::Address address;
    if (! transport.vgetAddress (device, address, operation))
        return false;

    // The control parameters go in one request; DSP parameters in batches of 20 entries.
    const int command = control ? VMarwenMessage::commandGetStr : VMarwenMessage::commandGet;
    // With 45 DSP parameters the loop starts at 0, 20 and 40 and sends 20, 20 and 5 entries. The
    // same 45 as control parameters make one request.
    const int batch = control ? parameters.size() : readBatchSize;
    for (int start = 0; start < parameters.size(); start += batch)
    {
        auto request = VMarwenRequestTransport::vmakeMessage (command);
        request->VinitializeMessage (command);
        // Parameters of another type and those without a path are passed over silently, so a batch
        // may carry fewer segments than entries.
        for (int i = start; i < juce::jmin (start + batch, parameters.size()); ++i)
            if (auto* parameter = dynamic_cast<VDSPPeloraParameterID*> (parameters[i]))
                if (parameter->VgetParameterPath().isNotEmpty())
                    request->VaddSegment (command, parameter->VgetParameterPath(), juce::String());

        juce::MemoryBlock reply;
        const int length = transport.vexchange (address, *request, reply, VMarwenServiceTexts::sendError (operation));
        if (length <= 0)
            return false;

        // The reply is interpreted as the kind of message the request was, text for control and
        // numeric for DSP parameters.
        auto parsed = VMarwenRequestTransport::vmakeMessage (command);
        if (! parsed->VinterpretMessageBuffer (reply.getData(), length))
            return false;
        vnotifyValues (address.id, *parsed);

        // A pause after each DSP batch, the last one included, leaves the device time between
        // requests. It goes through the transport's clock, like the other timings.
        if (! control)
            transport.vgetOptions().timings.VgetClock().Vsleep (readBatchPauseMs);
    }
    return true;
}

//==============================================================================
// DSP subscription, reads and writes

bool VMarwenDiscovery::vsendSubscription (VDeviceID* device, const juce::StringArray& targets, int command,
                                        const char* operation)
{
    // The device's address is checked before the list, so an unusable device gives false without
    // the line about an empty list.
    VMarwenRequestTransport::Address address;
    if (! transport.vgetAddress (device, address, operation))
        return false;
    if (targets.isEmpty())
    {
        VUtility::VlogMessageString (1, "VMarwenService::" + juce::String (operation)
                                            + ": empty subscription list! Operation aborted!");
        return false;
    }
    VMarwenNumericMessage message;
    loadTargets (message, command, targets);
    return vtcpSendAysncCommand (device, message);
}

bool VMarwenDiscovery::VsendDSPSubscriptionMessage (VDeviceID* device, const juce::StringArray& targets)
{
    return vsendSubscription (device, targets, VMarwenMessage::commandSubscribe, "VsendDSPSubscriptionMessage");
}

bool VMarwenDiscovery::VsendDSPUnsubscriptionMessage (VDeviceID* device, const juce::StringArray& targets)
{
    return vsendSubscription (device, targets, VMarwenMessage::commandUnsubscribe, "VsendDSPUnsubscriptionMessage");
}

// Asks for one target and passes the bytes of its value to `readValue`. That is called only when
// everything before it succeeded, so on false the caller's variable keeps its old content.
bool VMarwenDiscovery::vsendSingleRead (VDeviceID* device, const juce::String& target, juce::int64 expectedKey,
                                      bool control, const std::function<void (const uint8_t*, int)>& readValue)
{
    const int command = control ? VMarwenMessage::commandGetStr : VMarwenMessage::commandGet;
    const juce::String operation (control ? "VsendCTLRead" : "VsendDSPRead");
    auto request = VMarwenRequestTransport::vmakeMessage (command);
    request->VinitializeMessage (command);
    request->VaddSegment (command, target, juce::String());

    VMarwenRequestTransport::Address address;
    if (! transport.vgetAddress (device, address, operation))
        return false;
    juce::MemoryBlock reply;
    const int replyLength = transport.vexchange (address, *request, reply, VMarwenServiceTexts::sendError (operation));
    auto parsed = VMarwenRequestTransport::vmakeMessage (command);
    if (replyLength <= 0 || ! parsed->VinterpretMessageBuffer (reply.getData(), replyLength))
        return false;
    // A late reply of another request names another target: no value for this one.
    const uint8_t* value = nullptr;
    int length = 0;
    if (! VMarwenReplyReader::VreadKeyedValue (*parsed, expectedKey, value, length))
        return false;
    // Called while the interpreted reply still exists. The function must convert the bytes at once
    // and not keep the pointer.
    readValue (value, length);
    return true;
}

bool VMarwenDiscovery::VsendDSPRead (VDeviceID* device, const juce::String& target, juce::int64 expectedKey, int32_t& value)
{
    // DSP values are asked for as numbers with "Get" and read as an integer; VsendCTLRead uses the
    // text form and keeps the value as a string.
    return vsendSingleRead (device, target, expectedKey, false, [&value] (const uint8_t* bytes, int length)
                            { value = VMarwenReplyReader::VreadInteger (bytes, length); });
}

bool VMarwenDiscovery::VsendCTLRead (VDeviceID* device, const juce::String& target, juce::int64 expectedKey,
                                   juce::String& value)
{
    return vsendSingleRead (device, target, expectedKey, true, [&value] (const uint8_t* bytes, int length)
                            { value = VMarwenReplyReader::VgetValueText (bytes, length); });
}

bool VMarwenDiscovery::VsendDSPWrite (VDeviceID* device, const juce::String& target, int32_t value)
{
    // The number travels as decimal text, -5 as "-5". The transport chooses the command here,
    // while VsendCTLWrite names the text form itself.
    return transport.VsendTCPCommand (device, target, juce::String (value));
}

bool VMarwenDiscovery::VsendCTLWrite (VDeviceID* device, const juce::String& target, const juce::String& value)
{
    return transport.VsendTCPStringCommand (device, VMarwenMessage::commandSetStr, target, value);
}

namespace
{
/** The message without its start and end byte: "Get /Dev/Mute:". */
juce::String innerText (const VMarwenMessage& message)
{
    int length = 0;
    const auto* bytes = message.VgetMessageBuffer (length);
    // Below three bytes there is nothing between the start and end byte, and the result is empty.
    // For the text in the example, 14 characters long, the message has 16 bytes: the copy starts
    // at the second and takes 16 - 2 = 14.
    if (bytes == nullptr || length < 3)
        return {};
    return juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + 1), length - 2);
}
} // namespace

// Builds the same kind of message a read sends, but only returns its text; nothing goes to a
// device.
void VMarwenDiscovery::VobtainDSPReadCommandString (const juce::String& target, juce::String& text)
{
    VMarwenNumericMessage message;
    message.VinitializeMessage (VMarwenMessage::commandGet);
    message.VaddSegment (VMarwenMessage::commandGet, target, juce::String());
    text = innerText (message);
}

void VMarwenDiscovery::VobtainDSPWriteCommandString (const juce::String& target, int32_t value, juce::String& text)
{
    VMarwenNumericMessage message;
    message.VinitializeMessage (VMarwenMessage::commandSet);
    message.VaddSegment (VMarwenMessage::commandSet, target, juce::String (value));
    text = innerText (message);
}

//==============================================================================
// Device information and the update connection

bool VMarwenDiscovery::VsendDeviceInfoRequest (VDeviceID* device)
{
    // Passing no identity means the answer counts under whatever ID replies. An address that
    // cannot be determined gives false before anything is sent.
    VMarwenRequestTransport::Address address;
    if (! transport.vgetAddress (device, address, {}))
        return false;
    if (vrequestDeviceInfo (address.id, address.ipAddress, address.controlPort, nullptr))
        return true;
    VUtility::VlogMessage (1, "VMarwenService::VsendDeviceInfoRequest: Error getting device info from device");
    return false;
}

bool VMarwenDiscovery::VsendWanDeviceInfoQueryRequest (juce::int64 deviceID, const juce::String& ipAddress,
                                                     VMarwenDeviceID& identity)
{
    // There is no device object to take a port from, so the general control port from the options
    // is used. `identity` is filled from the reply, and a reply under another ID is not reported
    // to the listeners.
    if (vrequestDeviceInfo (deviceID, ipAddress, transport.vgetOptions().deviceControlPort, &identity))
        return true;
    VUtility::VlogMessage (1, "VMarwenService::VsendWanDeviceInfoQueryRequest: Error getting device info from device");
    return false;
}

bool VMarwenDiscovery::VopenDeviceUpdateConnection (VDeviceID* device)
{
    VMarwenRequestTransport::Address address;
    if (! transport.vgetAddress (device, address, {}))
        return false;
    // Also false when the connection is open already, so a caller cannot take false as proof that
    // the device has none.
    return vcheckAndCreateUpdateTCPConnection (address.id, address.ipAddress, address.updatePort);
}

// Closes the device's update connection and, if asked, its control connection. Once the address is
// known the result is true, whether or not there was anything to close.
bool VMarwenDiscovery::VcloseDeviceUpdateConnection (VDeviceID* device, bool alsoControl)
{
    VMarwenRequestTransport::Address address;
    if (! transport.vgetAddress (device, address, {}))
        return false;
    if (alsoControl)
        if (auto control = transport.vgetControlClient())
            control->VinactivateConnection (address.id, address.ipAddress, address.controlPort);
    if (auto update = transport.vgetUpdateClient())
    {
        // Unsubscribing must come before the closing, as it is sent over the very connection that
        // ends in the next step.
        vunscribeAllforUpdateTCPConnection (address.id, address.ipAddress, address.updatePort);
        update->VinactivateConnection (address.id, address.ipAddress, address.updatePort);
    }
    return true;
}

