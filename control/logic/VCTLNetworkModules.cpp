/*
 * Carries byte blocks between UDP or TCP sockets and the input and output buffers of schematic
 * modules. A block received on a transport thread goes through vqueueReceived into the queue, and
 * VnotifyDataPending asks for a pass; VprocessControlModule then runs vreceiveStep, which hands
 * out one block, and asks for another pass while more wait. In the other direction vtakeSendBlock
 * copies an updated input into lastSent, and the module passes that to its server or client.
 * Initialisation begins with a release, so it can be repeated on a running module. Release
 * detaches the transport under the module lock, stops it without that lock, and only then clears
 * what the callbacks could still have filled.
 */
#include "control/logic/VCTLNetworkModules.h"

#include "core/VLog.h"
#include "core/VMemoryUtil.h"
#include "net/VNetworkTimerManager.h"
#include "net/VTCPControllerClient.h"
#include "net/VTCPProcessor.h"
#include "net/VTCPServer.h"
#include "net/VUDPClient.h"
#include "net/VUDPControllerServer.h"

namespace
{
/** The protocol kind of control-logic TCP connections. */
constexpr int networkModuleControllerKind = 4;
/** The wait for a transport thread to end. */
constexpr int networkModuleThreadStopMs = 120000;
} // namespace

//==============================================================================
int VCTLNetworkModule::VgetQueuedCount() const
{
    const juce::ScopedLock sl (queueLock);
    return (int) queue.size();
}

// Limits the queue by dropping the newcomer, so blocks already waiting keep their order and
// content. Logging and notifying wait until the queue lock is released, so neither a slow log nor
// a listener that starts a pass can hold up or deadlock against the queue.
void VCTLNetworkModule::vqueueReceived (const void* data, int length, const char* handler)
{
    if (length <= 0 || data == nullptr)
        return;
    bool queued = false, overflowStarted = false;
    {
        const juce::ScopedLock sl (queueLock);
        if ((int) queue.size() >= maxQueuedBlocks)
        {
            // True only for the first drop of a run. With 1024 blocks waiting, two more arrivals
            // are both dropped but give one log line; once a pass has taken a block and another
            // has been queued, the next drop logs again.
            overflowStarted = ! overflowing;
            overflowing = true;
        }
        else
        {
            queue.emplace_back (data, (size_t) length);
            overflowing = false;
            queued = true;
        }
    }
    if (overflowStarted)
        VUtility::VlogMessageString (2, juce::String (className) + "::" + handler + ": Receive queue full ("
                                            + juce::String (maxQueuedBlocks) + " blocks). Received data dropped.");
    if (queued)
        VnotifyDataPending();
}

bool VCTLNetworkModule::vhasQueued() const
{
    const juce::ScopedLock sl (queueLock);
    return ! queue.empty();
}

void VCTLNetworkModule::vclearQueue()
{
    // Declared before the lock and therefore destroyed after it: the swap is quick, and the memory
    // of up to 1024 blocks is freed once the queue lock is open again.
    std::deque<juce::MemoryBlock> dropped;
    const juce::ScopedLock sl (queueLock);
    dropped.swap (queue);
    overflowing = false;
}

// Returns true for an empty block as well, because an updated input counts as a send request
// whatever it holds. Callers that must not send empty data test the size of lastSent themselves.
// The caller holds the module lock, which guards lastSent.
bool VCTLNetworkModule::vtakeSendBlock (VCTLIOBuffers& buffers, uint8_t parameter,
                                        juce::Array<const juce::String*>& changedPaths, juce::StringArray& changedTexts)
{
    const int id = vgetInputBuffer (0);
    if (! buffers.VisValid (id) || ! buffers.VisUpdated (id))
        return false;
    const auto* block = vblockOf (buffers.VgetValue (id));
    // The bytes are copied into lastSent, so what is reported here and what the caller sends
    // afterwards are the same data, independent of the buffer.
    VUtility::VcopyMemoryBlock (lastSent, block != nullptr ? *block : juce::MemoryBlock());
    vreport (moduleWideChannel, parameter, VbytesText (lastSent), changedPaths, changedTexts);
    return true;
}

// Takes at most one block, so that blocks arriving close together appear on output 0 in separate
// passes instead of overwriting one another. With three blocks queued and no new arrivals, three
// successive calls return true, true and false.
bool VCTLNetworkModule::vreceiveStep (VCTLIOBuffers& buffers, uint8_t parameter,
                                      juce::Array<const juce::String*>& changedPaths, juce::StringArray& changedTexts)
{
    bool taken = false;
    {
        const juce::ScopedLock sl (queueLock);
        if (! queue.empty())
        {
            // Only the move out of the queue happens under the queue lock; writing the buffer and
            // building the report text come later, so the receiving thread is not held up by them.
            lastReceived = std::move (queue.front());
            queue.pop_front();
            taken = true;
        }
    }
    if (taken)
    {
        vwriteBlock (buffers, 0, lastReceived);
        vreport (moduleWideChannel, parameter, VbytesText (lastReceived), changedPaths, changedTexts);
    }
    // The queue is looked at again instead of reusing the earlier state, so a block that arrived
    // while the output was being written is counted too.
    return vhasQueued();
}

juce::String VCTLNetworkModule::vreadText (uint8_t parameter) const
{
    // Binary data, objects and arrays are treated like a missing setting, so they cannot turn into
    // a meaningless address text. Numbers and other plain values are converted to text.
    juce::var value;
    if (! vreadSetting (settingModuleType, moduleWideChannel, 0, parameter, value) || value.isVoid()
        || value.isBinaryData() || value.isObject() || value.isArray())
        return {};
    return value.toString();
}

void VCTLNetworkModule::vlogText (const juce::String& text)
{
    VUtility::VlogMessageString (1, text);
}

//==============================================================================
void VCTLUDPServerModule::VudpMessageHandler (juce::MemoryBlock& message, int messageLength, uint8_t& result, uint32_t)
{
    // The smaller of the announced length and the real block size is used, so the copy cannot read
    // past the block. A length of zero or less is discarded by vqueueReceived.
    vqueueReceived (message.getData(), juce::jmin (messageLength, (int) message.getSize()), "VudpMessageHandler");
    result = 0;
}

// Called by the initialisers with the module lock held, after a release has removed any earlier
// server. The log line uses className, so it names the concrete module although the code is
// shared.
bool VCTLUDPServerModule::vopenServer (int portToOpen)
{
    bool ok = false;
    server = std::make_unique<VUDPControllerServer> (portToOpen, ok);
    if (! ok)
    {
        vlogText (juce::String (className) + "::VinitializeProcessControl: Error setting up TCP Server Port : "
                  + juce::String (portToOpen));
        return false;
    }
    // Registered before the thread starts: the first datagram already finds its listener, and the
    // list is not changed while the thread runs.
    server->VaddServerListener (this);
    server->startThread();
    return true;
}

void VCTLUDPServerModule::vcloseServer()
{
    // The pointer is taken out under the module lock, so a pass sees either a usable server or
    // null. The stop below may wait up to 120000 ms, and holding the lock that long would block
    // passes and parameter changes.
    std::unique_ptr<VUDPControllerServer> old;
    {
        const juce::ScopedLock sl (VgetModuleLock());
        old = std::move (server);
    }
    if (old == nullptr)
        return;
    // The server's listener list may change only while its thread does not run.
    old->VstopServer();
    old->stopThread (networkModuleThreadStopMs);
    old->VremoveServerListener (this);
    old.reset();
}

//==============================================================================
VCTLBUDPIN_CComponent::~VCTLBUDPIN_CComponent() { VCTLBUDPIN_CComponent::VreleaseProcessControl(); }

void VCTLBUDPIN_CComponent::VinitializeProcessControl()
{
    VCTLBUDPIN_CComponent::VreleaseProcessControl();
    const juce::ScopedLock sl (VgetModuleLock());
    vpath (moduleWideChannel, 0);
    port = vreadInteger (settingModuleType, moduleWideChannel, 1);
    // A port of 0 or below is not an error: the module then runs without a server and is still set
    // pending. If opening fails, the method leaves before that step.
    if (port > 0 && ! vopenServer (port))
        return;
    vsetPending (true);
}

// Also called by the destructor, with the class name spelled out because virtual calls no longer
// reach derived classes there; the server thus stops while the members its callbacks use still
// exist.
void VCTLBUDPIN_CComponent::VreleaseProcessControl()
{
    vcloseServer();
    const juce::ScopedLock sl (VgetModuleLock());
    // Has to follow vcloseServer: with the server thread still running, a late datagram could be
    // queued after the clearing and show up after the next initialisation.
    vclearQueue();
    lastSent.reset();
    lastReceived.reset();
    port = 1024;
    VCTLNumericModule::VreleaseProcessControl();
}

bool VCTLBUDPIN_CComponent::VisProcessRequired (const VCTLIOBuffers&)
{
    return vhasQueued();
}

void VCTLBUDPIN_CComponent::VprocessControlModule (VCTLIOBuffers& buffers, int32_t extra,
                                                   juce::Array<const juce::String*>& changedPaths, juce::StringArray& changedTexts)
{
    bool stillQueued = false;
    {
        const juce::ScopedLock sl (VgetModuleLock());
        // The result is kept until the module lock is released, because a listener told about
        // pending data may want to start the next pass at once.
        stillQueued = vreceiveStep (buffers, 0, changedPaths, changedTexts);
        VCTLCompilableComponent::VprocessControlModule (buffers, extra, changedPaths, changedTexts);
    }
    if (stillQueued)
        VnotifyDataPending();
}

//==============================================================================
VCTLBUDPIO_CComponent::~VCTLBUDPIO_CComponent() { VCTLBUDPIO_CComponent::VreleaseProcessControl(); }

void VCTLBUDPIO_CComponent::VinitializeProcessControl()
{
    VCTLBUDPIO_CComponent::VreleaseProcessControl();
    const juce::ScopedLock sl (VgetModuleLock());
    vpath (moduleWideChannel, 0);
    vpath (moduleWideChannel, 1);
    remoteAddress = vreadText (2);
    remotePort = vreadInteger (settingModuleType, moduleWideChannel, 3);
    localPort = vreadInteger (settingModuleType, moduleWideChannel, 4);
    // Sending uses the same server object as receiving. With a local port of 0 there is no server,
    // so Tx blocks are still taken and reported but nothing leaves the module.
    if (localPort > 0 && ! vopenServer (localPort))
        return;
    vsetPending (true);
}

void VCTLBUDPIO_CComponent::VreleaseProcessControl()
{
    vcloseServer();
    const juce::ScopedLock sl (VgetModuleLock());
    vclearQueue();
    lastSent.reset();
    lastReceived.reset();
    remotePort = 1024;
    localPort = 0;
    VCTLNumericModule::VreleaseProcessControl();
}

bool VCTLBUDPIO_CComponent::VisProcessRequired (const VCTLIOBuffers& buffers)
{
    // Two independent reasons for a pass: a received block is waiting, or the base class asks for
    // one on account of the buffers.
    return vhasQueued() || VCTLCompilableComponent::VisProcessRequired (buffers);
}

void VCTLBUDPIO_CComponent::VprocessControlModule (VCTLIOBuffers& buffers, int32_t extra,
                                                   juce::Array<const juce::String*>& changedPaths, juce::StringArray& changedTexts)
{
    bool stillQueued = false;
    {
        const juce::ScopedLock sl (VgetModuleLock());
        // The order of the conditions matters: vtakeSendBlock runs first, so the input is consumed
        // and reported even without a server. An empty block stops at the size test and is not
        // sent.
        if (vtakeSendBlock (buffers, 0, changedPaths, changedTexts) && server != nullptr && lastSent.getSize() > 0
            && ! server->VsendMessage (remoteAddress, remotePort, lastSent.getData(), (unsigned int) lastSent.getSize()))
        {
            vlogText ("VCTLBUDPIO_CComponent::VprocessControlModule: Error sending UDP message to remote "
                      + remoteAddress + ":" + juce::String (remotePort));
        }
        stillQueued = vreceiveStep (buffers, 1, changedPaths, changedTexts);
        VCTLCompilableComponent::VprocessControlModule (buffers, extra, changedPaths, changedTexts);
    }
    if (stillQueued)
        VnotifyDataPending();
}

//==============================================================================
VCTLBUDPOUTCComponent::~VCTLBUDPOUTCComponent() { VCTLBUDPOUTCComponent::VreleaseProcessControl(); }

void VCTLBUDPOUTCComponent::VinitializeProcessControl()
{
    VCTLBUDPOUTCComponent::VreleaseProcessControl();
    const juce::ScopedLock sl (VgetModuleLock());
    vpath (moduleWideChannel, 0);
    remoteAddress = vreadText (1);
    remotePort = vreadInteger (settingModuleType, moduleWideChannel, 2);
    localPort = vreadInteger (settingModuleType, moduleWideChannel, 3);
    // Without a usable remote no client is created. A pass can still run in that state: it reports
    // the Tx block and skips the send because client is null.
    if (remoteAddress.isEmpty() || remotePort <= 0)
    {
        vlogText ("VCTLBUDPOUTCComponent::VinitializeProcessControl: Empty IP address or invalid port. Port : "
                  + juce::String (remotePort));
        return;
    }
    client = std::make_unique<VUDPClient>();
    client->VstartClient();
    vsetPending (true);
}

// There is no queue to clear here, since this module registers for no incoming data. The settings
// are reset in the same locked section that detaches the client; only stopping it happens outside
// the lock.
void VCTLBUDPOUTCComponent::VreleaseProcessControl()
{
    std::unique_ptr<VUDPClient> old;
    {
        const juce::ScopedLock sl (VgetModuleLock());
        old = std::move (client);
        lastSent.reset();
        remotePort = 1024;
        localPort = 0;
        VCTLNumericModule::VreleaseProcessControl();
    }
    if (old != nullptr)
        old->VstopClient();
}

void VCTLBUDPOUTCComponent::VprocessControlModule (VCTLIOBuffers& buffers, int32_t extra,
                                                   juce::Array<const juce::String*>& changedPaths, juce::StringArray& changedTexts)
{
    const juce::ScopedLock sl (VgetModuleLock());
    // Unlike the UDP module that also receives, this one does not test for an empty block, so a
    // zero length is passed to the client as well.
    if (vtakeSendBlock (buffers, 0, changedPaths, changedTexts) && client != nullptr
        && ! client->VsendMessage (remoteAddress, remotePort, localPort, lastSent.getData(), (unsigned int) lastSent.getSize()))
    {
        vlogText ("VCTLBUDPOUTCComponent::VprocessControlModule: Error sending UDP message to remote "
                  + remoteAddress + ":" + juce::String (remotePort));
    }
    VCTLCompilableComponent::VprocessControlModule (buffers, extra, changedPaths, changedTexts);
}

//==============================================================================
VCTLBTCPIN_CComponent::~VCTLBTCPIN_CComponent() { VCTLBTCPIN_CComponent::VreleaseProcessControl(); }

// The result 0 is a valid setting that means no time-out, so callers must test for a value of at
// least 0, not for a value above 0. Code 1 gives 60000 ms, code 3 gives 0 and code 7 gives -1,
// which leaves the current time-out as it is.
int VCTLBTCPIN_CComponent::VidleTimeoutForCode (int code) noexcept
{
    switch (code)
    {
        case 0:  return 10000;
        case 1:  return 60000;
        case 2:  return 300000;
        case 3:  return 0;
        default: return -1;
    }
}

void VCTLBTCPIN_CComponent::VinitializeProcessControl()
{
    VCTLBTCPIN_CComponent::VreleaseProcessControl();
    const juce::ScopedLock sl (VgetModuleLock());
    vpath (moduleWideChannel, 0);
    vpath (moduleWideChannel, 1);
    port = vreadInteger (settingModuleType, moduleWideChannel, 2);
    // Setting 0 selects all connections; another number selects the last sender.
    // VsetParameterValue applies the same rule to the text of the parameter.
    toAll = vreadInteger (settingModuleType, moduleWideChannel, 3) == 0;
    const int timeout = VidleTimeoutForCode (vreadInteger (settingModuleType, moduleWideChannel, 4));
    // An unknown code keeps the previous time-out. Release does not reset idleTimeoutMs, so a
    // value set earlier also survives a new initialisation.
    if (timeout >= 0)
        idleTimeoutMs = timeout;
    if (port > 0)
    {
        bool ok = false;
        server = std::make_unique<VTCPServer> (port, networkModuleControllerKind, ok, serverTimings);
        if (! ok)
        {
            vlogText ("VCTLBTCPIN_CComponent::VinitializeProcessControl: Error setting up TCP Server Port : "
                      + juce::String (port));
            return;
        }
        // The idle limit and the listener are set before the thread starts, so they already apply
        // to the first connection.
        server->VsetProcessorIdleLimit (idleTimeoutMs.load());
        server->VaddServerListener (this);
        server->startThread();
    }
    vsetPending (true);
}

void VCTLBTCPIN_CComponent::VreleaseProcessControl()
{
    std::unique_ptr<VTCPServer> old;
    {
        const juce::ScopedLock sl (VgetModuleLock());
        old = std::move (server);
    }
    if (old != nullptr)
    {
        // Out of the listeners first: the server's stop reports no removals, so the
        // map is emptied here.
        old->VremoveServerListener (this);
        old->VstopServer();
        old->stopThread (networkModuleThreadStopMs);
        old.reset();
    }
    // Runs after the server is destroyed, when no callback can add another entry, and before the
    // module lock is taken again, as the map has a lock of its own.
    vforgetConnections();

    const juce::ScopedLock sl (VgetModuleLock());
    vclearQueue();
    lastSent.reset();
    lastReceived.reset();
    port = 1024;
    toAll = false;
    lastSender = -1;
    VCTLNumericModule::VreleaseProcessControl();
}

// Gives the IDs back to the allocator before the map that lists them is emptied; clearing the map
// alone would leave those IDs in use.
void VCTLBTCPIN_CComponent::vforgetConnections()
{
    const juce::ScopedLock sl (connectionLock);
    for (const auto& entry : connections)
        connectionIDs.VreleaseHandle ((uint32_t) entry.first);
    connections.clear();
}

int VCTLBTCPIN_CComponent::VgetConnectionCount() const
{
    const juce::ScopedLock sl (connectionLock);
    return (int) connections.size();
}

bool VCTLBTCPIN_CComponent::VisProcessRequired (const VCTLIOBuffers& buffers)
{
    return vhasQueued() || buffers.VisUpdated (vgetInputBuffer (0));
}

void VCTLBTCPIN_CComponent::VprocessControlModule (VCTLIOBuffers& buffers, int32_t extra,
                                                   juce::Array<const juce::String*>& changedPaths, juce::StringArray& changedTexts)
{
    bool stillQueued = false;
    {
        const juce::ScopedLock sl (VgetModuleLock());
        // An empty Tx block is reported but not sent, whichever destination is selected.
        if (vtakeSendBlock (buffers, 0, changedPaths, changedTexts) && server != nullptr && lastSent.getSize() > 0)
        {
            const int size = (int) lastSent.getSize();
            if (toAll)
            {
                server->VsendMessageToAllConnections (lastSent.getData(), size);
            }
            else
            {
                // The target is the connection that last delivered a message, not the one whose
                // block this pass hands out. If blocks from connections 5 and 7 wait in that
                // order, a Tx block goes to 7 even in the pass that outputs the block from 5.
                const int target = lastSender.load();
                bool known = false;
                {
                    // Taken inside the module lock, and released before sending. The connection
                    // callbacks take only this lock, so the order cannot reverse and deadlock;
                    // only the ID is used afterwards, not the stored pointer.
                    const juce::ScopedLock cl (connectionLock);
                    known = target != -1 && connections.count (target) != 0;
                }
                if (known)
                    server->VsendMessageToConnection (target, lastSent.getData(), size);
            }
        }
        stillQueued = vreceiveStep (buffers, 1, changedPaths, changedTexts);
        VCTLCompilableComponent::VprocessControlModule (buffers, extra, changedPaths, changedTexts);
    }
    if (stillQueued)
        VnotifyDataPending();
}

void VCTLBTCPIN_CComponent::VsetParameterValue (uint8_t channel, uint8_t, uint8_t parameter, const juce::String& text)
{
    if (channel != moduleWideChannel)
        return;
    // Held while the server pointer is tested and used, so a release running at the same time
    // cannot detach and delete the server in between.
    const juce::ScopedLock sl (VgetModuleLock());
    if (parameter == 3)
    {
        toAll = text == "0";
    }
    else if (parameter == 4)
    {
        const int timeout = VidleTimeoutForCode (VparseInteger (text));
        if (timeout >= 0)
        {
            // Stored even without a server. The text "2" stores 300000 ms and passes it to an
            // existing server; with an unknown code both the stored value and the server stay
            // untouched.
            idleTimeoutMs = timeout;
            if (server != nullptr)
                server->VsetProcessorIdleLimit (timeout);
        }
    }
    vsetPending (true);
}

// Gives a new connection the handle under which VtcpMessageHandler later reports its sender and a
// pass addresses its answer. A connection that is turned away here does not enter the map and so
// cannot become the target of an answer.
void VCTLBTCPIN_CComponent::VtcpConnectionCreatedHandler (VTCPProcessor* processor, int)
{
    auto* controller = dynamic_cast<VTCPControllerProcessor*> (processor);
    if (controller == nullptr)
    {
        vlogText ("VCTLBTCPIN_CComponent::VtcpConnectionCreatedHandler: Invalid Protocol");
        return;
    }

    const juce::ScopedLock sl (connectionLock);
    // The search goes by pointer because the map is keyed by ID: a processor announced twice would
    // otherwise receive a second ID, and its first entry would remain after removal.
    for (const auto& entry : connections)
    {
        if (entry.second == processor)
        {
            vlogText ("VCTLBTCPIN_CComponent::VtcpConnectionCreatedHandler: duplicate TCP connection detected. "
                      "ignore this new one!");
            return;
        }
    }

    const auto id = connectionIDs.VallocateHandle (processor);
    // Handles travel as int, and -1 stands for no sender. An ID above 2147483647 could turn
    // negative in the cast, so it is refused, as are 0 and an ID already in the map.
    if (id == 0 || id > (uint32_t) std::numeric_limits<int>::max() || connections.count ((int) id) != 0)
    {
        vlogText ("VCTLBTCPIN_CComponent::VtcpConnectionCreatedHandler: Cannot obtain next unique ID. ignore this connection");
        return;
    }
    controller->VsetConnectionHandle ((int) id);
    connections[(int) id] = processor;
}

void VCTLBTCPIN_CComponent::VtcpConnectionRemovedHandler (VTCPProcessor* processor, int)
{
    if (dynamic_cast<VTCPControllerProcessor*> (processor) == nullptr)
    {
        vlogText ("VCTLBTCPIN_CComponent::VtcpConnectionRemovedHandler: Invalid Protocol");
        return;
    }

    const int id = processor->VgetConnectionHandle();
    const juce::ScopedLock sl (connectionLock);
    const auto found = connections.find (id);
    // Both the ID and the pointer must match. A processor that was not entered in the map may
    // carry a handle that belongs to another connection, and its removal must not delete that
    // entry.
    if (found == connections.end() || found->second != processor)
    {
        vlogText ("VCTLBTCPIN_CComponent::VtcpConnectionRemovedHandler: Cannot location connection to remote. Ignore!");
        return;
    }
    connections.erase (found);
    connectionIDs.VreleaseHandle ((uint32_t) id);
    // A later connection may be given this ID: what was meant for the closed one
    // must not reach it.
    int expected = id;
    lastSender.compare_exchange_strong (expected, -1);
}

void VCTLBTCPIN_CComponent::VtcpMessageHandler (int connectionHandle, juce::MemoryBlock& message, int messageLength,
                                                juce::MemoryBlock&, int& replyLength, bool& flag)
{
    // The sender first: a pass that takes this message and answers the last sender
    // must find this one, not the one before it.
    lastSender = connectionHandle;
    vqueueReceived (message.getData(), juce::jmin (messageLength, (int) message.getSize()), "VtcpMessageHandler");
    // No immediate reply is given on the receiving thread; an answer comes from a later pass
    // through the Tx input.
    replyLength = 0;
    flag = false;
}

//==============================================================================
VCTLBTCPOUTCComponent::~VCTLBTCPOUTCComponent() { VCTLBTCPOUTCComponent::VreleaseProcessControl(); }

void VCTLBTCPOUTCComponent::VinitializeProcessControl()
{
    VCTLBTCPOUTCComponent::VreleaseProcessControl();
    const juce::ScopedLock sl (VgetModuleLock());
    // Parameters 0 to 3 are the reported values: sent bytes, received bytes, connecting and
    // connected. The settings read below start at 4.
    for (uint8_t p = 0; p < 4; ++p)
        vpath (moduleWideChannel, p);
    remoteAddress = vreadText (4);
    remotePort = vreadInteger (settingModuleType, moduleWideChannel, 5);
    keepConnected = vreadIntegerFlag (settingModuleType, moduleWideChannel, 6);
    if (remoteAddress.isEmpty() || remotePort <= 0)
    {
        vlogText ("VCTLBTCPOUTCComponent::VinitializeProcessControl: Empty IP address or invalid port. Port : "
                  + juce::String (remotePort));
        return;
    }
    client = std::make_unique<VTCPControllerClient> (clientTimings);
    // The listener is registered before the client starts, so nothing it receives goes unheard.
    // The connection itself is asked for later, by a pass that has something to send.
    client->VaddListener (this);
    client->VstartClient();
    vsetPending (true);
}

void VCTLBTCPOUTCComponent::VreleaseProcessControl()
{
    std::unique_ptr<VTCPControllerClient> old;
    {
        const juce::ScopedLock sl (VgetModuleLock());
        old = std::move (client);
    }
    if (old != nullptr)
    {
        // Connections are closed and the client stopped before the listener is removed and the
        // client deleted. Callbacks may still queue blocks up to that point, which is why the
        // queue is cleared only afterwards.
        old->VcloseAllConnections();
        old->VstopClient();
        old->VremoveListener (this);
        old.reset();
    }

    const juce::ScopedLock sl (VgetModuleLock());
    vclearQueue();
    lastSent.reset();
    lastReceived.reset();
    connecting = connected = false;
    keepConnected = true;
    remotePort = 1024;
    VCTLNumericModule::VreleaseProcessControl();
}

// Polls the state for the connected output. The caller must hold the module lock, because client
// is used unprotected here.
bool VCTLBTCPOUTCComponent::vconnectedNow()
{
    if (client == nullptr)
        return false;
    bool created = false;
    // Differs from the call on the send path in the fourth argument, false here and true there.
    // The created flag is only needed to satisfy the signature and does not affect the connecting
    // output.
    auto* connection = client->vgetConnection (remoteAddress, remotePort, ! keepConnected, false, created);
    if (connection == nullptr)
        return false;
    const bool isConnected = connection->VisConnected();
    // A connection obtained from vgetConnection is handed back after use, here and after sending;
    // the state is read first because the pointer must not be used after that.
    client->vreleaseConnection (connection);
    return isConnected;
}

void VCTLBTCPOUTCComponent::VprocessControlModule (VCTLIOBuffers& buffers, int32_t extra,
                                                   juce::Array<const juce::String*>& changedPaths, juce::StringArray& changedTexts)
{
    bool stillQueued = false;
    {
        const juce::ScopedLock sl (VgetModuleLock());
        stillQueued = vreceiveStep (buffers, 1, changedPaths, changedTexts);

        // Starts as false in each pass and can only be set by vgetConnection on the send path. If
        // a send starts a connection, output 1 turns on in that pass and off again in the next
        // pass that starts none.
        bool connectingNow = false;
        if (vtakeSendBlock (buffers, 0, changedPaths, changedTexts))
        {
            juce::String bytes;
            const auto* data = static_cast<const uint8_t*> (lastSent.getData());
            // Two hex digits and a space per byte: the bytes 2 and 255 are logged as "02 ff ".
            for (size_t i = 0; i < lastSent.getSize(); ++i)
                bytes << juce::String::formatted ("%02x ", (unsigned int) data[i]);
            vlogText ("Sending TCP message : " + bytes);

            if (client != nullptr)
            {
                auto* connection = client->vgetConnection (remoteAddress, remotePort, ! keepConnected, true, connectingNow);
                if (connection != nullptr)
                {
                    connection->VsendMessage (lastSent.getData(), (int) lastSent.getSize());
                    client->vreleaseConnection (connection);
                }
                else
                {
                    vlogText ("VTCPControllerClient->VsendMessage: Failed to get connection! Aborted!");
                }
            }
        }

        // Outputs 1 and 2 are written and reported only on a change, so a steady state causes no
        // updates although the module runs in every pass. Both states restart as false after a
        // release.
        if (connectingNow != connecting)
        {
            connecting = connectingNow;
            buffers.VwriteValue (vgetOutputBuffer (1), juce::var (connecting));
            vreport (moduleWideChannel, 2, VlogicText (connecting), changedPaths, changedTexts);
        }

        // Asked after the send step, so a connection that was made or lost while sending shows in
        // the same pass.
        const bool connectedNow = vconnectedNow();
        if (connectedNow != connected)
        {
            connected = connectedNow;
            buffers.VwriteValue (vgetOutputBuffer (2), juce::var (connected));
            vreport (moduleWideChannel, 3, VlogicText (connected), changedPaths, changedTexts);
        }

        VCTLCompilableComponent::VprocessControlModule (buffers, extra, changedPaths, changedTexts);
        vlogText ("Processing TCP Output  module : " + juce::String ((int) VgetModuleID()));
    }
    if (stillQueued)
        VnotifyDataPending();
}

void VCTLBTCPOUTCComponent::VgenericMessageReceivedHandler (int transport, const juce::String&, int,
                                                           const uint8_t* data, int length)
{
    // Only messages with transport 0 are taken. The remote address and port are not compared,
    // since the client belongs to this module alone; null data and empty lengths are discarded by
    // vqueueReceived.
    if (transport != 0)
        return;
    vqueueReceived (data, length, "VgenericMessageReceivedHandler");
}
