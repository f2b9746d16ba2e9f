/*
 * Broadcasts a discovery at intervals, turns the adapters' answers into identities for the
 * listeners, and sends configurations. Three kinds of thread meet here: the loop thread counts
 * passes and sends, the server's threads deliver answers, and callers send configurations. The
 * client and server pointers have a lock each and are taken out under it, then stopped outside it.
 * All sending goes through `vsendDatagram`, which picks the socket. A client must exist before a
 * discovery or `VsendIP232Config` can succeed, while a server is needed only to hear answers.
 */
#include "devices/ip232/VIP232Service.h"

#include "core/VAddressUtil.h"
#include "core/VLog.h"
#include "devices/ip232/VIP232DeviceProxy.h"
#include "model/identity/VIP232DeviceID.h"
#include "net/VListenerCalls.h"
#include "net/VUDPClient.h"
#include "net/VUDPIP232Server.h"
#include "protocols/VIP232ConfigMessage.h"

#include <cstring>

namespace
{
/** "0123456789" four times, without terminator. */
const char* ip232DiscoveryText()
{
    // The text is 40 characters long and is sent with `discoverySize`, so the terminator stays
    // behind.
    return "0123456789012345678901234567890123456789";
}

/** Stops and joins a server taken out of the service; never called under the service's
    lock, so that a sender waiting for the lock does not hold up the stop. */
void stopServer (std::unique_ptr<VUDPIP232Server> server)
{
    if (server == nullptr)
        return;
    server->VstopServer();
    // Waits up to 120 seconds for the thread to end; the server is destroyed on return, as this
    // function owns it by then.
    server->stopThread (120000);
}
} // namespace

VIP232Service::VIP232Service()
    : VIP232Service (Options())
{
}

VIP232Service::VIP232Service (const Options& serviceOptions)
    : juce::Thread ("IP232 Network Service")
    , options (serviceOptions)
{
}

VIP232Service::~VIP232Service()
{
    stopFlag = true;
    // The loop ends before the server and client are taken down, because its passes send through
    // both. `VstopService` also withdraws the loan, whose functions hold a pointer to this object.
    stopThread (10000);
    VstopService();
    VstopClients();
}

VNetworkClock& VIP232Service::vclock() const
{
    return options.clock != nullptr ? *options.clock : VNetworkClock::VgetSystemClock();
}

//==============================================================================
void VIP232Service::VstartClients()
{
    // The old client is stopped before the new one starts, since both are given the same local
    // port.
    VstopClients();
    auto client = std::make_shared<VUDPClient> (options.clientLocalPort);
    client->VstartClient();
    const juce::ScopedLock sl (clientLock);
    udpClient = std::move (client);
}

bool VIP232Service::VstopClients()
{
    std::shared_ptr<VUDPClient> client;
    {
        const juce::ScopedLock sl (clientLock);
        // Moved out under the lock and stopped outside it, so callers of `vgetClient` do not wait
        // for the stop. A sender that already holds the shared pointer keeps the client object
        // alive until its call is over.
        client = std::move (udpClient);
    }
    if (client != nullptr)
        client->VstopClient();
    return true;
}

std::shared_ptr<VUDPClient> VIP232Service::vgetClient() const
{
    const juce::ScopedLock sl (clientLock);
    return udpClient;
}

uint64_t VIP232Service::VgetAnnouncementKey (const uint8_t* announcement, int length)
{
    // The adapter's MAC, the first six bytes, marked so that it is never 0.
    if (announcement == nullptr || length < 6)
        return 0;
    uint64_t mac = 0;
    // The first byte ends up highest: 00:11:22:33:44:55 becomes 0x001122334455, and with the top
    // bit set the key is 0x8000001122334455. The address fills only 48 bits, so the mark never
    // changes it.
    for (int i = 0; i < 6; ++i)
        mac = (mac << 8) | announcement[i];
    return mac | (1ULL << 63);
}

bool VIP232Service::VstartService()
{
    stopFlag = false;
    discoveryCounter = discoveryIntervalMs;

    // The previous server has to let go of the port before the new one tries to bind it.
    stopServer (vtakeServer());

    bool bound = false;
    auto server = std::make_unique<VUDPIP232Server> (bound, options.serverPort);
    if (bound)
    {
        // Listener and key are set before the thread starts, so that the first datagram already
        // finds both.
        server->VaddServerListener (this);
        // An adapter announcing itself again while every processor is busy keeps one
        // announcement waiting, its newest.
        server->VsetMessageKey (&VIP232Service::VgetAnnouncementKey);
        server->startThread();
        const juce::ScopedLock sl (serverLock);
        udpServer = std::move (server);
    }
    else
    {
        VUtility::VlogMessageString (1, "VIP232Service->VstartService: Cannot start UDP server at port "
                                            + juce::String (options.serverPort));
    }

    // Lent even when the port could not be bound, because configurations and discoveries can still
    // leave through the client. The pause keeps its default of 100 ms.
    VIP232DeviceProxy::ServiceAccess access;
    access.sendDatagram = [this] (const void* data, int size) { return vsendDatagram (data, size); };
    access.sendDiscovery = [this] { vsendDiscoveryMessage(); };
    access.clock = options.clock;
    access.owner = this;
    VIP232DeviceProxy::VsetServiceAccess (access);
    return bound;
}

bool VIP232Service::VstopService()
{
    // Withdrawn first, so that commands arriving while the server stops find an empty loan and
    // fail with a log line.
    VIP232DeviceProxy::VclearServiceAccess (this);

    stopServer (vtakeServer());
    stopFlag = true;
    return true;
}

std::unique_ptr<VUDPIP232Server> VIP232Service::vtakeServer()
{
    const juce::ScopedLock sl (serverLock);
    // Leaves null behind, so a second stop finds no server and does nothing.
    return std::move (udpServer);
}

int VIP232Service::VgetUDPServerPort() const
{
    const juce::ScopedLock sl (serverLock);
    return udpServer != nullptr ? udpServer->VgetBoundPort() : 0;
}

//==============================================================================
void VIP232Service::VaddDeviceServiceListener (VIP232DeviceServiceListener* listener)
{
    VUtility::VaddListenerOnce (listeners, listener);
}

void VIP232Service::VremoveDeviceServiceListener (VIP232DeviceServiceListener* listener)
{
    VUtility::VremoveListener (listeners, listener);
}

int VIP232Service::VgetListenerCount() const
{
    return listeners.size();
}

//==============================================================================
bool VIP232Service::vsendDatagram (const void* data, int size)
{
    {
        // Held through the send: `vtakeServer` needs the same lock, so the server cannot be taken
        // away and destroyed meanwhile. A client port of 0 means any port and so never selects
        // this branch.
        const juce::ScopedLock sl (serverLock);
        if (udpServer != nullptr && options.clientLocalPort > 0 && udpServer->VgetBoundPort() == options.clientLocalPort)
            return udpServer->VsendMessage (options.destination, options.destinationPort, data, (unsigned int) size);
    }

    auto client = vgetClient();
    if (client == nullptr)
        return false;
    // Without a server of its own the port is held elsewhere: any free port will do.
    const bool haveServer = VgetUDPServerPort() > 0;
    // Also reached with a server on a different port, for instance a free one in a test; the
    // client then uses its configured port.
    return client->VsendMessage (options.destination, options.destinationPort, haveServer ? options.clientLocalPort : 0,
                                 data, (unsigned int) size);
}

bool VIP232Service::vsendDiscoveryMessage()
{
    // Asked for even when the server's socket would do the sending, so stopping the client also
    // ends discovery.
    if (vgetClient() == nullptr)
    {
        VUtility::VlogMessage (1, "VIP232Service->vsendDiscoveryMessage: UDP Client not available. Send Aborted!");
        return false;
    }
    if (! vsendDatagram (ip232DiscoveryText(), discoverySize))
    {
        VUtility::VlogMessage (1, "VIP232Service->vsendDiscoveryMessage: Error writing UDP message to remote");
        return false;
    }
    return true;
}

bool VIP232Service::VsendIP232Config (const VIP232DeviceID* identity)
{
    if (identity == nullptr || vgetClient() == nullptr)
    {
        VUtility::VlogMessage (1, "VIP232Service->VsendIP232Config: Error sending UDP message to remote");
        return false;
    }
    // Built for this one call and never installed, so it needs no owner and works without the
    // loan, even before `VstartService`.
    VIP232DeviceProxy::ServiceAccess access;
    access.sendDatagram = [this] (const void* data, int size) { return vsendDatagram (data, size); };
    access.sendDiscovery = [this] { vsendDiscoveryMessage(); };
    access.clock = options.clock;
    return VIP232DeviceProxy::VsendConfiguration (*identity, access);
}

//==============================================================================
void VIP232Service::VtcpMessageHandler (int, juce::MemoryBlock&, int, juce::MemoryBlock&, int&, bool&)
{
    VUtility::VlogMessage (1, "VIP232Service->VtcpMessageHandler: Do not expect TCP message received");
}

void VIP232Service::VudpMessageHandler (juce::MemoryBlock& message, int messageLength, uint8_t&, uint32_t sender)
{
    // Exactly 35 bytes: the computer's own 40-byte probe and configuration write loop
    // back to this port and must not turn into adapters.
    const int available = juce::jmin (messageLength, (int) message.getSize());
    if (available != VIP232ConfigMessage::announcementSize)
        return;

    try
    {
        uint8_t announcement[VIP232ConfigMessage::announcementSize];
        std::memcpy (announcement, message.getData(), sizeof (announcement));
        VIP232ConfigMessage view;
        int offset = 0;
        if (! view.VbindAnnouncement (announcement, (int) sizeof (announcement), offset))
            return;

        VIP232DeviceID::Ptr identity (new VIP232DeviceID());
        view.VwriteToDeviceID (identity.get());
        const auto deviceID = (juce::int64) identity->VgetID();
        // The listeners get the same identity object one after another, so a change made by one is
        // seen by the next.
        VUtility::VcallListenersNewestFirst (listeners, [&] (VIP232DeviceServiceListener& listener)
                                             { listener.VDeviceInfoReceived (deviceID, *identity, true, sender); });
    }
    catch (...)
    {
        VUtility::VlogMessage (1, "VIP232Service->VudpMessageHandler: Exception detected! Skipping...");
    }
}

//==============================================================================
void VIP232Service::VrunPass()
{
    // The sending pass leaves the counter at 500 and each later one adds 500; the 20th ends at
    // 10000 and the 21st sends again, ten seconds after the first.
    if (discoveryCounter >= discoveryIntervalMs)
    {
        // Reset before the send, so a failed discovery also waits for the next interval. A request
        // from `VdiscoverAtNextPass` that lands after this reset survives the addition below:
        // 10000 becomes 10500, which still counts as due.
        discoveryCounter = 0;
        vsendDiscoveryMessage();
    }
    discoveryCounter += passMs;
}

void VIP232Service::run()
{
    stopFlag = false;
    while (! threadShouldExit() && ! stopFlag)
    {
        try
        {
            VrunPass();
        }
        catch (...)
        {
            VUtility::VlogMessage (1, "VIP232Service->run: Exception detected! Skipping...");
        }
        // Outside the try block, so a pass that keeps throwing is still followed by its pause and
        // does not spin.
        if (! VUtility::VsleepUnlessExitAsked (vclock(), passMs))
            break;
    }
}
