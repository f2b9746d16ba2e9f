/*
 * Connects generic protocols to the network. Registering a protocol for an address creates
 * records: decoders for incoming messages, and start and periodic messages that are encoded once.
 * Commands are encoded per call and sent by TCP or UDP; decoded values go to the listeners, and a
 * service thread sends the periodic messages. `serverLock` guards the UDP servers, `protocolLock`
 * the records and registrations, `clientLock` the two clients. Records are used outside the lock
 * while marked busy, and deleted only once released, so stopping has to wait for them.
 */
#include "devices/thirdparty/VGenericDSPService.h"

#include "core/VAddressUtil.h"
#include "core/VLog.h"
#include "net/VListenerCalls.h"
#include "net/VTCPGenericClient.h"
#include "net/VUDPClient.h"
#include "net/VUDPGenericServer.h"
#include "protocols/VDSPGenericParameterID.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "protocols/VGenericMessage.h"
#include "protocols/VGenericOutMessage.h"
#include "protocols/VGenericProtocolDefinition.h"
#include "protocols/VGenericProtocolDescription.h"
#include "protocols/VGenericProtocolProcessing.h"
#include "protocols/VGenericSpecialStream.h"
#include "texts/VTextTables.h"

namespace
{
/** The library's definition that owns the description, shared, so that records can
    keep it alive; null for a description the library does not hold. */
std::shared_ptr<const void> genericServiceDescriptionOwner (const VGenericProtocolDescription* description)
{
    auto& library = VDefinitionLibraryManager::VgetInstance().VgetLibrary (VDefinitionLibraryManager::genericProtocolLibrary);
    for (const int id : library.VgetDefinitionIDList())
    {
        auto held = library.VfindDefinitionByID (id);
        // Compared by address, not by content: two definitions with equal content are still
        // different owners.
        if (auto* definition = dynamic_cast<const VGenericProtocolDefinition*> (held.get()))
            if (&definition->VgetProtocolDescription() == description)
                return held;
    }
    return {};
}
} // namespace

VGenericDSPService::VGenericDSPService()
    : VGenericDSPService (Options())
{
}

VGenericDSPService::VGenericDSPService (const Options& serviceOptions)
    : juce::Thread ("Generic Control Network Service")
    , options (serviceOptions)
{
}

VGenericDSPService::~VGenericDSPService()
{
    // Set before the thread is joined, so its loop ends. The thread must be gone before the
    // records are dropped, and the clients go after `VshutdownService`, which still closes their
    // connections. The last clear takes the records that were left because they had been in use.
    shutdownFlag = true;
    stopThread (10000);
    VshutdownService();
    VstopClients();
    const juce::ScopedLock sl (protocolLock);
    records.clear();
}

VGenericDSPService& VGenericDSPService::VgetInstance()
{
    static VGenericDSPService instance;
    return instance;
}

juce::String VGenericDSPService::VgetKey (const juce::String& address, int port)
{
    // Used for all the record and registration maps, always with the port of the registration:
    // port 5000 gives the address followed by ":5000". A server configured with port 0 is
    // therefore filed under ":0", whatever port it was bound to.
    return address + ":" + juce::String (port);
}

VNetworkClock& VGenericDSPService::vclock() const
{
    return options.clock != nullptr ? *options.clock : VNetworkClock::VgetSystemClock();
}

void VGenericDSPService::vpause (int milliseconds)
{
    if (milliseconds > 0)
        vclock().Vsleep (milliseconds);
}

//==============================================================================
void VGenericDSPService::VstartClients()
{
    // Clients from an earlier start are ended first. The new ones get their listener, are started,
    // and are published under the lock only then, so another thread finds either no client or a
    // started one.
    VstopClients();
    auto tcp = std::make_shared<VTCPGenericClient> (options.tcpTimings);
    tcp->VsetIdleTimeout (tcpIdleTimeoutMs);
    tcp->VaddListener (this);
    tcp->VstartClient();
    auto udp = std::make_shared<VUDPClient> (0);
    udp->VstartClient();
    const juce::ScopedLock sl (clientLock);
    tcpClient = std::move (tcp);
    udpClient = std::move (udp);
}

bool VGenericDSPService::VstopClients()
{
    // Moved out under the lock and stopped outside it, so a slow stop does not hold up threads
    // asking for a client. Those that already hold a shared pointer keep the object alive until
    // they are done.
    std::shared_ptr<VTCPGenericClient> tcp;
    std::shared_ptr<VUDPClient> udp;
    {
        const juce::ScopedLock sl (clientLock);
        tcp = std::move (tcpClient);
        udp = std::move (udpClient);
    }
    if (tcp != nullptr)
    {
        tcp->VstopClient();
        tcp->VremoveListener (this);
    }
    if (udp != nullptr)
        udp->VstopClient();
    return true;
}

std::shared_ptr<VTCPGenericClient> VGenericDSPService::vgetTCPClient() const
{
    const juce::ScopedLock sl (clientLock);
    // Returns a shared copy, which lets callers send without holding `clientLock`. Null before
    // `VstartClients` and after `VstopClients`.
    return tcpClient;
}

std::shared_ptr<VUDPClient> VGenericDSPService::vgetUDPClient() const
{
    const juce::ScopedLock sl (clientLock);
    return udpClient;
}

//==============================================================================
// Records

VGenericDSPService::Record* VGenericDSPService::vcreateRecord (RecordMap& map, const juce::String& key,
                                                               const VGenericProtocolDescription& description,
                                                               const juce::String& address, int port, int localPort,
                                                               const VDeviceGenericParameterID* deviceParameters,
                                                               const std::shared_ptr<const void>& owner)
{
    // Needs `protocolLock`. An existing key yields null and the old record stays untouched;
    // callers take that as nothing left to do.
    if (map.count (key) != 0)
        return nullptr;

    auto record = std::make_unique<Record> (&description, address, port, localPort);
    record->VholdDescription (owner);
    auto parameter = std::make_unique<VDSPGenericParameterID>();
    // The description's key attributes come first, then the device's attributes and address, so
    // the record's parameter identifies this device and not just the protocol.
    description.VinitializeDSPKeyAttributes (parameter.get());
    if (deviceParameters != nullptr)
        parameter->VgetDeviceKeyAttributes().VcopyFrom (deviceParameters);
    parameter->VsetIPAddressText (address);
    record->VsetParameter (std::move (parameter));

    // `records` owns the object and the maps keep plain pointers, so a record must leave its map
    // before it may be erased from `records`.
    auto* created = record.get();
    records.push_back (std::move (record));
    map[key] = created;
    return created;
}

void VGenericDSPService::vcreateIncomingProcessing (RecordMap& map, const juce::String& key,
                                                    const VGenericProtocolDescription& description,
                                                    const juce::String& address, int port,
                                                    const VDeviceGenericParameterID* deviceParameters,
                                                    const std::shared_ptr<const void>& owner)
{
    if (auto* record = vcreateRecord (map, key, description, address, port, 0, deviceParameters, owner))
        for (auto* message : description.VgetProcessMessages())
            record->VaddMessage (std::make_unique<VGenericMessage> (message), -1, -1, -1);
}

VGenericDSPService::Record* VGenericDSPService::vcreateOutgoingProcessing (RecordMap& map, const juce::String& key,
                                                                           const VGenericProtocolDescription& description,
                                                                           const juce::String& address, int localPort,
                                                                           const juce::OwnedArray<VGenericOutMessage>& entries,
                                                                           bool periodic,
                                                                           const VDeviceGenericParameterID* deviceParameters,
                                                                           const std::shared_ptr<const void>& owner)
{
    auto* record = vcreateRecord (map, key, description, address, description.VgetRemotePort(), localPort, deviceParameters,
                                  owner);
    if (record == nullptr)
        return nullptr;

    // The same counter per protocol that `vencode` uses, so start and periodic messages draw their
    // numbers from one series with the commands.
    auto& sequence = sequenceNumbers[&description];
    for (const auto* entry : entries)
    {
        // An entry without a message, or one that cannot be encoded, is left out, and the others
        // are still added. With three entries of which the second fails, the record holds two
        // messages, so an index in the record need not match the entry's position.
        if (entry->VgetMessage() == nullptr)
            continue;
        // Encoded once here; the service thread sends these bytes as they are.
        auto codec = std::make_unique<VGenericMessage> (entry->VgetMessage());
        int length = 0;
        if (! codec->VloadMessageParamID (record->VgetParameter(), nullptr, juce::var(), juce::var (localPort), sequence)
            || codec->VgenerateMessageBuffer (length) == nullptr || length <= 0)
        {
            VUtility::VlogMessageString (1, "VGenericDSPService->vcreatePeriodicProcessing: Error preparing out Message. Skipping message ID:"
                                                + juce::String (entry->VgetMessageID()));
            continue;
        }
        // Start messages get the period -1, because they are sent in one go when a connection
        // opens and not by the schedule.
        record->VaddMessage (std::move (codec), periodic ? entry->VgetPeriodicTime() : -1, entry->VgetStartOffset(),
                             entry->VgetSendGap());
    }
    return record;
}

VGenericDSPService::StartMessages VGenericDSPService::vcopyStartMessages (const juce::String& tcpKey) const
{
    // Needs `protocolLock`. `present` separates a registered protocol that has no start messages
    // (true, with empty lists) from a key that is not registered; in the first case callers still
    // ask the client to open the connection.
    StartMessages copy;
    const auto found = tcpStartRecords.find (tcpKey);
    if (found == tcpStartRecords.end())
        return copy;
    // The bytes and gaps of a start record never change after its creation.
    const auto* record = found->second;
    copy.present = true;
    for (int i = 0; i < record->VgetNumMessages(); ++i)
    {
        // Copied so that the caller can send after letting go of the lock, when the record itself
        // may already be marked for removal.
        copy.messages.add (juce::MemoryBlock (record->VgetMessageBytes()[i], (size_t) record->VgetMessageLengths()[i]));
        copy.gaps.add (record->VgetSendGap (i));
    }
    return copy;
}

void VGenericDSPService::vpurgeReleasedProcessing()
{
    // Needs `protocolLock`. Only records that agree to be deleted go; the rest stay owned here for
    // the next call.
    records.erase (std::remove_if (records.begin(), records.end(),
                                   [] (const std::unique_ptr<Record>& record) { return record->VcanBeDeleted(); }),
                   records.end());
}

//==============================================================================
// Registration

bool VGenericDSPService::vstartUDPServer (const juce::String& address, const VGenericProtocolDescription& description,
                                          const juce::String& key, int& boundPort)
{
    // Needs `serverLock`. The port is 0 on every failure and set only once the server is bound.
    boundPort = 0;
    if (udpServerPorts.count (key) != 0 || udpServers.count (key) != 0)
    {
        VUtility::VlogMessageString (1, "VGenericDSPService::vstartUDPServer: *** UDP port already used"
                                            + juce::String (description.VgetUDPServerPort()));
        return false;
    }

    bool bound = false;
    auto server = std::make_unique<VUDPGenericServer> (address, description.VgetUDPServerPort(), &description, bound);
    if (! bound)
        return false;

    // May differ from the configured port. If the description asks for port 0 and the system gives
    // 50012, `udpServerPorts` maps the ":0" key to 50012 and `serversByPort` finds the server
    // under 50012.
    boundPort = server->VgetBoundPort();
    // The server tells its listeners the registered address: only that device's
    // datagrams may arrive under it.
    server->VsetClock (options.clock);
    server->VacceptOnlyFrom (address);
    // The listener is in place before the thread starts, so a datagram that arrives at once is not
    // lost.
    server->VaddGenericProtocolListener (this);
    server->startThread();
    serversByPort.emplace (boundPort, server.get());
    udpServerPorts[key] = boundPort;
    udpServers[key] = std::move (server);
    return true;
}

bool VGenericDSPService::VregisterGenericProtocolProcessing (const juce::String& address,
                                                             const VGenericProtocolDescription* description,
                                                             const VDeviceGenericParameterID* deviceParameters,
                                                             juce::String& errorText)
{
    // Runs in three steps: start the UDP server if one is needed, create the records for the
    // transport, then open the TCP connection without locks. Repeating a registration with the
    // same description creates nothing new and returns true. A null description returns false and
    // leaves the error text alone.
    if (description == nullptr)
        return false;

    const auto tcpKey = VgetKey (address, description->VgetRemotePort());
    const auto udpKey = VgetKey (address, description->VgetUDPServerPort());
    const auto owner = genericServiceDescriptionOwner (description);
    auto client = vgetTCPClient();
    StartMessages startMessages;
    Record* heldPeriodic = nullptr;
    {
        // Where both locks are needed, `serverLock` is taken first. Code that nests them the other
        // way round could deadlock with this method.
        const juce::ScopedLock serverGuard (serverLock);
        const juce::ScopedLock protocolGuard (protocolLock);

        if (description->VneedsUDPServer())
        {
            const auto registered = udpServerProtocols.find (udpKey);
            // The same description under the same key skips this step. A different one goes on to
            // `vstartUDPServer`, which refuses the key because it is taken, and the registration
            // fails with the error text.
            if (registered == udpServerProtocols.end() || registered->second != description)
            {
                int boundPort = 0;
                if (! vstartUDPServer (address, *description, udpKey, boundPort))
                {
                    errorText = VUtility::VgetMessageText (239) + udpKey;
                    return false;
                }
                udpServerProtocols[udpKey] = description;
                // Datagrams are reported with the bound port, while the protocol and its record
                // are filed under `udpKey`; this entry leads from the one to the other.
                udpIncomingKeys[VgetKey (address, boundPort)] = udpKey;
                vcreateIncomingProcessing (incomingUDPRecords, udpKey, *description, address, boundPort, deviceParameters, owner);
            }
        }

        if (description->VgetTransport() == VGenericProtocolDescription::V_TRANSPORT_TCP)
        {
            const auto registered = tcpProtocols.find (tcpKey);
            // One address and port can carry one TCP protocol, since its messages are told apart
            // by that key alone.
            if (registered != tcpProtocols.end() && registered->second != description)
            {
                VUtility::VlogMessageString (1, "VGenericDSPService::VregisterGenericProtocolProcessing: *** multiple TCP protocol registered to same IP address:"
                                                    + tcpKey);
                errorText = VUtility::VgetMessageText (236) + address;
                return false;
            }
            if (registered == tcpProtocols.end())
            {
                tcpProtocols[tcpKey] = description;
                vcreateIncomingProcessing (incomingTCPRecords, tcpKey, *description, address,
                                           description->VgetRemotePort(), deviceParameters, owner);
                vcreateOutgoingProcessing (tcpStartRecords, tcpKey, *description, address, 0,
                                           description->VgetTCPStartMessages(), false, deviceParameters, owner);
                heldPeriodic = vcreateOutgoingProcessing (tcpPeriodicRecords, tcpKey, *description, address, 0,
                                                          description->VgetTCPPeriodicMessages(), true, deviceParameters, owner);
                // The periodic messages wait until the start messages opened the connection.
                if (heldPeriodic != nullptr && ! heldPeriodic->VsetBusy())
                    heldPeriodic = nullptr;
                // Without a client the registration still succeeds. The start messages then go out
                // when a later command or periodic send opens the connection.
                if (client != nullptr)
                    startMessages = vcopyStartMessages (tcpKey);
            }
        }
        else if (description->VgetTransport() == VGenericProtocolDescription::V_TRANSPORT_UDP)
        {
            const auto server = udpServerPorts.find (udpKey);
            // When a server is running, periodic messages use its bound port as their local port,
            // so the device can answer to the socket that listens. Otherwise the description's own
            // local port is used.
            const int localPort = server != udpServerPorts.end() ? server->second : description->VgetLocalUDPPort();
            vcreateOutgoingProcessing (udpPeriodicRecords, udpKey, *description, address, localPort,
                                       description->VgetUDPPeriodicMessages(), true, deviceParameters, owner);
        }
    }

    // The connection is opened without a lock held: a device that does not answer
    // must not hold up the other threads of the service.
    bool started = true;
    if (startMessages.present)
        started = client->VsendStartupMessage (address, description->VgetRemotePort(), description,
                                               ! description->VisTCPKeepConnection(), startMessages.messages,
                                               startMessages.gaps);
    // Done whether or not the connection opened; a record left busy would be skipped by every
    // periodic pass and would make `VstopService` wait for its full limit.
    if (heldPeriodic != nullptr)
        heldPeriodic->VclearBusy();

    if (! started)
    {
        VUtility::VlogMessage (1, "VGenericDSPService->VregisterGenericProtocolProcessing: Error sending TCP Startup message! Skipping");
        errorText = VUtility::VgetMessageText (237) + tcpKey + VUtility::VgetMessageText (238);
        client->VcloseConnection (address, description->VgetRemotePort(), description);
        return false;
    }

    // On a first registration the periodic passes stay idle until this point, since they return
    // while `enabled` is false.
    const juce::ScopedLock sl (protocolLock);
    enabled = true;
    sendingEnabled = true;
    return true;
}

//==============================================================================
// Stopping

bool VGenericDSPService::VstopService()
{
    {
        // Stops in a fixed order: no new sends, connections closed, servers joined, records
        // dropped, and a wait for those still in use. `enabled` keeps new passes from starting;
        // `sendingEnabled` is read between two messages and so ends a pass that is already
        // running.
        const juce::ScopedLock sl (protocolLock);
        enabled = false;
        sendingEnabled = false;
    }

    if (auto client = vgetTCPClient())
        client->VcloseAllConnections();

    std::map<juce::String, std::unique_ptr<VUDPGenericServer>> stopping;
    {
        const juce::ScopedLock sl (serverLock);
        // Taken out together with both port maps under one lock. `serversByPort` holds plain
        // pointers, so a sender must not find an entry there once the servers are being destroyed.
        stopping.swap (udpServers);
        udpServerPorts.clear();
        serversByPort.clear();
    }
    // Joined without a lock: a server thread may be waiting for the protocol lock.
    for (auto& entry : stopping)
    {
        entry.second->VstopServer();
        entry.second->stopThread (120000);
    }
    stopping.clear();

    {
        const juce::ScopedLock sl (protocolLock);
        // Marking comes before clearing: after that no map leads to the record, and the mark is
        // what lets a clean-up delete it once it is free.
        for (auto* map : { &incomingTCPRecords, &tcpStartRecords, &tcpPeriodicRecords, &incomingUDPRecords, &udpPeriodicRecords })
        {
            for (auto& entry : *map)
                entry.second->VmarkForRemoval();
            map->clear();
        }
        tcpProtocols.clear();
        udpServerProtocols.clear();
        udpIncomingKeys.clear();
        // The counters are keyed by the description's address in memory. After a reload another
        // description could sit at the same address and would otherwise carry on an old count.
        sequenceNumbers.clear();
        // Records in use now go at a later clean-up.
        vpurgeReleasedProcessing();
    }

    // The records read their protocol's description and codecs: once no thread
    // holds one, the caller may let the descriptions go (a library reload).
    vwaitForRecordsReleased();
    return true;
}

void VGenericDSPService::vwaitForRecordsReleased()
{
    // Allows for one connect and one write, since a periodic send may be waiting in either while
    // it holds its record, plus some extra time.
    const auto limit = options.tcpTimings.connectTimeoutMs + options.tcpTimings.writeWaitMs + recordReleaseExtraMs;
    const auto start = vclock().VgetMilliseconds();
    for (;;)
    {
        bool inUse = false;
        {
            // Taken anew for each look and released before the sleep, so other users of
            // `protocolLock` can go on between two looks.
            const juce::ScopedLock sl (protocolLock);
            for (auto& record : records)
                inUse = inUse || record->VisBusy();
        }
        if (! inUse)
            return;
        if (vclock().VgetMilliseconds() - start > limit)
        {
            // Waiting without end could hang the caller. The record stays in `records` and is
            // erased by a later clean-up.
            VUtility::VlogMessage (1, "VGenericDSPService::VstopService: A protocol record is still in use. Going on without it");
            return;
        }
        vclock().Vsleep (5);
    }
}

bool VGenericDSPService::VresetService()
{
    // While this flag is set, decoding stops before the next codec, so the servers and connections
    // can be closed sooner. It is cleared afterwards and the service can be registered with again;
    // the thread is not started here.
    stopFlag = true;
    VstopService();
    stopFlag = false;
    shutdownFlag = false;
    return true;
}

bool VGenericDSPService::VshutdownService()
{
    // Unlike `VresetService`, leaves both flags set: the service thread ends and incoming messages
    // are no longer decoded until a reset.
    stopFlag = true;
    shutdownFlag = true;
    VstopService();
    return true;
}

//==============================================================================
// Listeners

void VGenericDSPService::VaddDSPServiceListener (VGenericDSPServiceListener* listener)
{
    // Null is ignored, and a listener added twice is still called once per value.
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void VGenericDSPService::VremoveDSPServiceListener (VGenericDSPServiceListener* listener)
{
    VUtility::VremoveListener (listeners, listener);
}

int VGenericDSPService::VgetListenerCount() const
{
    return listeners.size();
}

void VGenericDSPService::vreport (VDSPGenericParameterID& identifier, const juce::var& value, uint8_t create)
{
    // Listeners get a pointer to the caller's own parameter, which is changed again for the next
    // value. One that needs it after the call has to copy it.
    VUtility::VcallListenersNewestFirst (listeners, [&] (VGenericDSPServiceListener& listener)
                                         { listener.VDSPGenericDataUpdated (&identifier, value, create); });
}

//==============================================================================
// Sending

bool VGenericDSPService::vencode (const VGenericProtocolDescription& protocol, const VGenericMessageDefinition* message,
                                  const VDSPGenericParameterID& parameter, const juce::Array<juce::var>* dynamicValues,
                                  const juce::var& value, const juce::var& dynamicPort, juce::MemoryBlock& bytes)
{
    if (message == nullptr)
        return false;
    // A codec of its own for each call, so commands from several threads share nothing but the
    // counter.
    VGenericMessage codec (message);
    {
        // The counter is the protocol's: each message takes the next number.
        const juce::ScopedLock sl (protocolLock);
        if (! codec.VloadMessageParamID (&parameter, dynamicValues, value, dynamicPort, sequenceNumbers[&protocol]))
            return false;
    }
    int length = 0;
    const uint8_t* encoded = codec.VgenerateMessageBuffer (length);
    if (encoded == nullptr || length <= 0)
        return false;
    // Copied because the encoded buffer belongs to the codec, which ends with this method. On
    // failure `bytes` is left as it was.
    bytes.replaceAll (encoded, (size_t) length);
    return true;
}

bool VGenericDSPService::VsendDSPUDPCommand (const VGenericProtocolDescription& protocol,
                                             const VGenericMessageDefinition* message,
                                             const VDSPGenericParameterID& parameter,
                                             const juce::Array<juce::var>* dynamicValues, const juce::var& value)
{
    const auto& address = parameter.VgetIPAddressText();
    int localPort = protocol.VgetLocalUDPPort();
    // With neither port configured, the port the system gave the server is used. If that is 50012,
    // it is written into the message as the dynamic port, and the send below finds the server by
    // it. Without a registered server the port stays 0 and the client sends.
    if (protocol.VneedsUDPServer() && protocol.VgetUDPServerPort() == 0 && localPort == 0)
    {
        const juce::ScopedLock sl (serverLock);
        const auto found = udpServerPorts.find (VgetKey (address, protocol.VgetUDPServerPort()));
        if (found != udpServerPorts.end())
            localPort = found->second;
    }

    juce::MemoryBlock bytes;
    if (! vencode (protocol, message, parameter, dynamicValues, value, juce::var (localPort), bytes))
    {
        VUtility::VlogMessage (1, "VGenericDSPService->VsendDSPUDPCommand: Error preparing out Message. Aborted!");
        return false;
    }

    auto client = vgetUDPClient();
    bool sent = false;
    {
        // Held during the send, because the server is reached by a plain pointer that
        // `VstopService` removes under this lock before it destroys the server. Sending from the
        // server's socket gives the device the listening port as the sender.
        const juce::ScopedLock sl (serverLock);
        const auto server = localPort > 0 ? serversByPort.find (localPort) : serversByPort.end();
        if (server != serversByPort.end())
            sent = server->second->VsendMessage (address, protocol.VgetRemotePort(), bytes.getData(), (unsigned int) bytes.getSize());
        else if (client != nullptr)
            sent = client->VsendMessage (address, protocol.VgetRemotePort(), localPort, bytes.getData(), (unsigned int) bytes.getSize());
    }
    if (! sent)
        VUtility::VlogMessage (1, "VGenericDSPService->VsendDSPUDPCommand: Error sending DSP outGoing UDP command. Send Aborted!");
    return sent;
}

bool VGenericDSPService::VsendDSPTCPCommand (const VGenericProtocolDescription& protocol,
                                             const VGenericMessageDefinition* message,
                                             const VGenericMessageDefinition* reply,
                                             const VDSPGenericParameterID& parameter,
                                             const juce::Array<juce::var>* dynamicValues, const juce::var& value)
{
    auto client = vgetTCPClient();
    if (client == nullptr)
    {
        VUtility::VlogMessage (1, "VGenericDSPService->VsendDSPTCPCommand: TCP Client not started yet!");
        return false;
    }

    const auto& address = parameter.VgetIPAddressText();
    const int port = protocol.VgetRemotePort();
    const auto key = VgetKey (address, port);
    StartMessages startMessages;
    {
        const juce::ScopedLock sl (protocolLock);
        // The registration holds the start messages and the decoders, so a command for an unknown
        // key is refused rather than sent on a bare connection.
        if (tcpProtocols.count (key) == 0)
        {
            VUtility::VlogMessage (1, "VGenericDSPService->VsendDSPTCPCommand: Protocol not registered yet, skipping TCP out message!");
            return false;
        }
        startMessages = vcopyStartMessages (key);
    }

    juce::MemoryBlock bytes;
    // No message is allowed and leaves `bytes` empty, while `vencode` would treat null as a
    // failure. A call with a reply but no message just waits for the device to speak.
    if (message != nullptr && ! vencode (protocol, message, parameter, dynamicValues, value, juce::var(), bytes))
    {
        VUtility::VlogMessage (1, "VGenericDSPService->VsendDSPTCPCommand: Error preparing out Message. Aborted!");
        return false;
    }

    // Passed on with each send, so a protocol that keeps its connection is not closed by the
    // client's idle timeout. A start message that fails is only logged below; the command is still
    // tried.
    const bool idleCloseAllowed = ! protocol.VisTCPKeepConnection();
    // A connection opened here (the last one was closed) gets the start messages first.
    if (startMessages.present
        && ! client->VsendStartupMessage (address, port, &protocol, idleCloseAllowed, startMessages.messages, startMessages.gaps))
        VUtility::VlogMessage (1, "VGenericDSPService->VsendDSPReadCommand: Error sending TCP Startup message! Skipping");

    if (reply != nullptr)
    {
        juce::MemoryBlock answer;
        const int length = client->VsendMessageAndGetReply (address, port, &protocol, idleCloseAllowed, bytes.getData(),
                                                            (int) bytes.getSize(), answer);
        VGenericMessage codec (reply);
        if (length > 0
            && codec.VinterpretMessageBuffer (static_cast<const uint8_t*> (answer.getData()),
                                              juce::jmin (length, (int) answer.getSize())))
        {
            // The caller's parameter is const, and decoding writes key values into the one it is
            // given, so a copy takes them.
            VDSPGenericParameterID copy;
            copy.VcopyFrom (&parameter);
            for (const auto* proxy : reply->VgetProcessProxies())
            {
                juce::var decoded;
                if (codec.VreadMessageProxyParam (proxy, &copy, decoded) && ! decoded.isVoid())
                {
                    // Computed after decoding, as the key values from the reply decide which
                    // parameter the value belongs to.
                    copy.VcomputeParameterKey();
                    vreport (copy, decoded, 0);
                }
            }
            // A reply that matches its definition is enough for success, even if none of its
            // proxies gave a value.
            return true;
        }
        VUtility::VlogMessage (1, "VGenericDSPService->VsendDSPTCPCommand: Error reading back message. Aborted!");
        return false;
    }

    // With neither message nor reply the call has done its work by making sure the connection is
    // open.
    if (bytes.isEmpty())
        return true;
    if (! client->VsendMessage (address, port, &protocol, idleCloseAllowed, bytes.getData(), (int) bytes.getSize()))
    {
        VUtility::VlogMessage (1, "VGenericDSPService->VsendDSPReadCommand: Error sending DSP outGoing TCP command. Send Aborted!");
        return false;
    }
    return true;
}

//==============================================================================
// Receiving

void VGenericDSPService::VgenericMessageReceivedHandler (int transport, const juce::String& address, int port,
                                                         const uint8_t* data, int length)
{
    // Entry point for both transports, called on the thread that received the data. It finds the
    // record under the lock, marks it busy and decodes without the lock, so listeners are not
    // called with `protocolLock` held.
    if (data == nullptr || length <= 0)
        return;

    Record* record = nullptr;
    {
        const juce::ScopedLock sl (protocolLock);
        auto key = VgetKey (address, port);
        const VGenericProtocolDescription* protocol = nullptr;
        if (transport == transportTCP)
        {
            const auto found = tcpProtocols.find (key);
            protocol = found != tcpProtocols.end() ? found->second : nullptr;
            const auto recorded = incomingTCPRecords.find (key);
            record = recorded != incomingTCPRecords.end() ? recorded->second : nullptr;
        }
        else if (transport == transportUDP)
        {
            // A server names its own bound port; the registration is under its key.
            const auto registration = udpIncomingKeys.find (key);
            if (registration != udpIncomingKeys.end())
                key = registration->second;
            const auto found = udpServerProtocols.find (key);
            protocol = found != udpServerProtocols.end() ? found->second : nullptr;
            const auto recorded = incomingUDPRecords.find (key);
            record = recorded != incomingUDPRecords.end() ? recorded->second : nullptr;
        }
        // Marked while the lock is still held; otherwise `VstopService` could drop and delete the
        // record in between. If the mark is refused, the message is dropped, not queued.
        if (protocol == nullptr || record == nullptr || record->VgetParameter() == nullptr || ! record->VsetBusy())
            return;
    }

    try
    {
        vdecodeIncoming (*record, transport, address, data, length);
    }
    catch (...)
    {
        // Caught so that the mark below is cleared in any case. A record left busy would take no
        // more messages.
        VUtility::VlogMessage (1, "VGenericDSPService->VgenericMessageReceivedHandler: Exception detected! Skipping...");
    }
    record->VclearBusy();
}

void VGenericDSPService::vdecodeIncoming (Record& record, int, const juce::String& address, const uint8_t* data, int length)
{
    // This is the record's own parameter, reused for each message, which works because the busy
    // mark keeps other threads away from it.
    auto& identifier = *record.VgetParameter();
    const auto& protocol = *record.VgetDescription();

    // Fresh key attributes for every message; the device's own attributes stay.
    VDSPGenericParameterID fresh;
    protocol.VinitializeDSPKeyAttributes (&fresh);
    identifier.VgetKeyAttributes().VcopyFrom (&fresh.VgetKeyAttributes());
    uint32_t sender = 0;
    // An address that cannot be parsed gives device ID 0, and the message is still decoded.
    if (! VUtility::VparseIPAddress (address, sender))
        sender = 0;
    identifier.VsetDeviceID (sender);

    if (protocol.VisSpecialHandling())
    {
        // Such protocols bypass the codecs: the stream decoder reports its values straight to the
        // listeners, without asking for proxies to be created, and gets the stop flag so that it
        // can end early.
        VGenericSpecialStream::Vdecode (data, length, identifier,
                                        [this] (VDSPGenericParameterID& reported, const juce::var& value)
                                        { vreport (reported, value, 0); },
                                        &stopFlag);
        return;
    }

    int index = 0;
    while (index >= 0 && ! stopFlag)
    {
        // Moves `index` on by itself, so `continue` leads to the next codec. With three codecs of
        // which the second matches, the first is passed over, the second's values are reported,
        // and the third is not tried.
        auto* codec = record.VgetNextMessage (index);
        if (codec == nullptr)
            break;
        if (! codec->VinterpretMessageBuffer (data, length))
            continue;
        // Only the first message that matches is used.
        for (const auto* proxy : codec->VgetDefinition()->VgetProcessProxies())
        {
            juce::var value;
            if (codec->VreadMessageProxyParam (proxy, &identifier, value) && ! value.isVoid())
            {
                identifier.VcomputeParameterKey();
                // 1 tells the listeners that a proxy may be created for a value that has none yet;
                // 0 updates existing ones only.
                vreport (identifier, value, proxy->VisCreateProxyIfNeeded() ? 1 : 0);
            }
        }
        break;
    }
}

//==============================================================================
// The service thread

void VGenericDSPService::vsendPeriodicTCP()
{
    // Collects the work under the lock and sends without it, since a connect or a gap may take
    // long. Records already busy, such as one whose registration is still opening the connection,
    // are left for the next pass.
    auto client = vgetTCPClient();
    struct Job
    {
        Record* record;
        StartMessages startMessages;
    };
    std::vector<Job> jobs;
    {
        const juce::ScopedLock sl (protocolLock);
        if (client == nullptr || ! enabled)
            return;
        for (auto& entry : tcpPeriodicRecords)
            if (entry.second->VsetBusy())
                jobs.push_back ({ entry.second, vcopyStartMessages (entry.first) });
    }

    for (auto& job : jobs)
    {
        auto& record = *job.record;
        try
        {
            bool opened = false;
            const int count = record.VgetNumMessages();
            // The flag is read before each message, so a stop takes effect between two messages
            // and not only at the end of the record.
            for (int i = 0; i < count && sendingEnabled.load(); ++i)
            {
                if (! record.VisMessageDue (i))
                    continue;
                // A connection the device closed is opened again with its start messages.
                if (! opened && job.startMessages.present)
                    client->VsendStartupMessage (record.VgetAddress(), record.VgetPort(), record.VgetDescription(), false,
                                                 job.startMessages.messages, job.startMessages.gaps);
                // Set at the first message that is due, so the connection is checked at most once
                // per record and pass, and not at all when nothing is due.
                opened = true;
                client->VsendMessage (record.VgetAddress(), record.VgetPort(), record.VgetDescription(), false,
                                      record.VgetMessageBytes()[i], record.VgetMessageLengths()[i]);
                // The gap follows a message that has another one after it in the record. With
                // three messages, all due, the gaps of the first two are kept and that of the last
                // is not.
                if (i + 1 < count)
                    vpause (record.VgetSendGap (i));
            }
        }
        catch (...)
        {
            VUtility::VlogMessage (1, "VGenericDSPService->run: Exception detected! Skipping...");
        }
        record.VclearBusy();
    }
}

void VGenericDSPService::vsendPeriodicUDP()
{
    // Works like the TCP pass, but without start messages, as there is no connection to open.
    auto client = vgetUDPClient();
    std::vector<Record*> jobs;
    {
        const juce::ScopedLock sl (protocolLock);
        if (client == nullptr || ! enabled)
            return;
        for (auto& entry : udpPeriodicRecords)
            if (entry.second->VsetBusy())
                jobs.push_back (entry.second);
    }

    for (auto* record : jobs)
    {
        try
        {
            // Held for the whole record, gaps included, because `server` points into
            // `serversByPort`, which `VstopService` clears under the same lock.
            const juce::ScopedLock sl (serverLock);
            const int localPort = record->VgetDynamicUDPPort();
            // If a server is bound to the record's local port, its socket is used; otherwise the
            // client sends from that port.
            const auto server = localPort > 0 ? serversByPort.find (localPort) : serversByPort.end();
            const int count = record->VgetNumMessages();
            for (int i = 0; i < count && sendingEnabled.load(); ++i)
            {
                if (! record->VisMessageDue (i))
                    continue;
                const auto* bytes = record->VgetMessageBytes()[i];
                const auto length = (unsigned int) record->VgetMessageLengths()[i];
                if (server != serversByPort.end())
                    server->second->VsendMessage (record->VgetAddress(), record->VgetPort(), bytes, length);
                else
                    client->VsendMessage (record->VgetAddress(), record->VgetPort(), localPort, bytes, length);
                if (i + 1 < count)
                    vpause (record->VgetSendGap (i));
            }
        }
        catch (...)
        {
            VUtility::VlogMessage (1, "VGenericDSPService->run: Exception detected! Skipping...");
        }
        record->VclearBusy();
    }
}

void VGenericDSPService::VrunPass()
{
    // One round of the service thread. Each periodic send checks its own messages for being due,
    // so a message can go out at most once per round.
    vsendPeriodicTCP();
    vsendPeriodicUDP();
    // Records that were in use when their registration ended are erased here, once every
    // `purgePasses` rounds, which keeps most rounds free of the search.
    if (++passCount >= purgePasses)
    {
        passCount = 0;
        const juce::ScopedLock sl (protocolLock);
        vpurgeReleasedProcessing();
    }
}

void VGenericDSPService::run()
{
    while (! threadShouldExit() && ! shutdownFlag)
    {
        // Sleeps before the first pass as well, and ends the loop as soon as an exit is asked for
        // during the sleep.
        if (! VUtility::VsleepUnlessExitAsked (vclock(), passMs))
            break;
        try
        {
            VrunPass();
        }
        catch (...)
        {
            // An exception costs one pass; without the catch it would end the service thread and
            // all periodic sending.
            VUtility::VlogMessage (1, "VGenericDSPService->run: Exception detected! Skipping...");
        }
    }
}

//==============================================================================
bool VGenericDSPService::VisEnabled() const
{
    const juce::ScopedLock sl (protocolLock);
    return enabled;
}

int VGenericDSPService::VgetRecordCount() const
{
    const juce::ScopedLock sl (protocolLock);
    // Counts the records still owned, including those already taken out of their maps that wait
    // for a clean-up.
    return (int) records.size();
}

int VGenericDSPService::VgetUDPServerPort (const juce::String& key) const
{
    // The key holds the configured port and the result is the bound one, so a key ending in ":0"
    // can return 50012. 0 means that no server is running under the key.
    const juce::ScopedLock sl (serverLock);
    const auto found = udpServerPorts.find (key);
    return found != udpServerPorts.end() ? found->second : 0;
}

int VGenericDSPService::VgetTCPConnectionCount() const
{
    auto client = vgetTCPClient();
    return client != nullptr ? client->VgetConnectionCount() : 0;
}
