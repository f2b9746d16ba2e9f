/*
 * Plays the ConMon server for clients on this machine, answering from what DNS-SD tells about the
 * devices rather than by asking them. One worker thread reads the clients' datagrams, feeds the
 * device directory and runs the expiries; directory reports then trigger messages to the clients
 * concerned. Clients are known by their socket address and must connect before other requests take
 * effect. `clientLock` guards the client table, while parked requests and the network list are
 * used without it by the handling thread alone. Kernel look-ups on senders are made with the lock
 * released, so a client must be looked up again afterwards.
 */
#include "dante/services/VConMonLocalServer.h"

#include "core/VNetworkInterfaces.h"
#include "dante/library/aud/aud_id.h"
#include "dante/library/conmon/conmon_local_message.h"
#include "dante/library/conmon/conmon_message.h"
#include "dante/services/VDanteServiceSocket.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace
{
    // The body types a client may query through a Send Message request, besides the interface
    // control type.
    constexpr uint16_t conmonServerQueryVersions = 0x61;
    constexpr uint16_t conmonServerQueryManufacturer = 0xC1;
    constexpr uint16_t conmonServerChannelStatus = 2;
    constexpr uint16_t conmonServerRemote = 1;
    constexpr uint16_t conmonServerRxResolved = 2;
    constexpr uint16_t conmonServerRxUnresolved = 16;
    // Size of the whole Connect answer, header included, before the network records that follow
    // it.
    constexpr size_t conmonServerConnectSize = 324;
    constexpr size_t conmonServerNetworkSize = 36;
    constexpr size_t conmonServerRecordSize = 72;
    constexpr uint32_t conmonServerLinkSpeed = 1000;

    // Copies at most one byte less than the field, so the last byte keeps its zero as terminator:
    // a 40-byte text in a 32-byte field gives 31 bytes and a zero. The buffer must already be
    // zeroed and reach to the end of the field.
    void conmonServerPutName (std::vector<uint8_t>& out, size_t at, const std::string& text, size_t field)
    {
        const size_t n = std::min (text.size(), field - 1);
        std::memcpy (out.data() + at, text.data(), n);
    }

    // Packs major into the top byte, minor into the next and bugfix into the low half: 4.2.5
    // becomes 0x04020005.
    uint32_t conmonServerVersionWord (const aud_version& version)
    {
        return ((uint32_t) version.major << 24) | ((uint32_t) version.minor << 16) | version.bugfix;
    }

    // Everything past the version and type starts as zero, so a field the caller has no value for
    // goes out as zero. The size must be at least 4.
    std::vector<uint8_t> conmonServerBody (uint16_t version, uint16_t type, size_t size)
    {
        std::vector<uint8_t> body (size, 0);
        conmon_write_u16 (body.data(), version);
        conmon_write_u16 (body.data() + 2, type);
        return body;
    }
}

VConMonLocalServer::VConMonLocalServer (VDanteInterfaceChoice& interfaceChoice, Options serverOptions)
    : choice (interfaceChoice), options (std::move (serverOptions))
{
    // Settled before the sender check is built below, which is given the same clock.
    if (options.clock == nullptr)
        options.clock = VNetworkClock::VgetSharedSystemClock();
    if (options.deviceName.isEmpty())
        options.deviceName = VgetHostDeviceName();
    if (options.dnsDomain.isEmpty())
        options.dnsDomain = VNetworkInterfaces::VreadDNSSuffix();
    // The protocol field has 16 bits, so a larger process id is cut: 70000 goes out as 4464.
    processId = (uint16_t) (::getpid() & 0xFFFF);
    senders = std::make_unique<VLocalSenderCheck> ("VConMonLocalServer", options.ownerLookup, options.clock);
}

VConMonLocalServer::~VConMonLocalServer()
{
    // The worker has to be gone before any member is destroyed. The change listener captures this
    // object and outlives `Vstop`, so it is removed here.
    Vstop();
    if (choiceListener > 0)
        choice.VremoveChangeListener (choiceListener);
}

juce::String VConMonLocalServer::VgetHostDeviceName()
{
    char host[256] = {};
    if (::gethostname (host, sizeof (host) - 1) != 0)
        return "localhost";
    // Keeps the part before the first dot, at most 31 characters. The limit in bytes is applied
    // later, by `conmonServerPutName`.
    return juce::String::fromUTF8 (host).upToFirstOccurrenceOf (".", false, false).substring (0, 31);
}

// Calling it while the worker runs changes nothing and answers true. When the socket cannot be
// opened no directory or thread has been made, so the call can be repeated.
bool VConMonLocalServer::Vstart()
{
    if (thread.joinable())
        return true;
    socketFd = VDanteServiceSocket::Vopen (options.port);
    if (socketFd < 0)
        return false;
    boundAddress = VDanteServiceSocket::VboundOrLoopback (socketFd, options.port);
    directory = std::make_unique<VDanteDeviceDirectory> (options.dnssd);
    // Both callbacks capture this object and take `clientLock` themselves, so the directory must
    // not raise them while the lock is held.
    directory->onPresence = [this] (const VDanteKnownDevice& device, bool present) { vpresenceChanged (device, present); };
    directory->onAddress = [this] (const VDanteKnownDevice& device) { vaddressKnown (device); };
    // Registered once and kept over a stop and restart. It only wakes the worker, which then
    // compares the networks on its own thread.
    if (choiceListener < 0)
        choiceListener = choice.VaddChangeListener ([this] { wake.Vwake(); });
    // Cleared before the thread exists; otherwise a restart would leave its loop at once.
    stopping = false;
    thread = std::thread ([this] { run(); });
    return true;
}

// Raises the flag before the wake-up, so that the worker sees it when its wait ends. Directory and
// socket are released only after the join, because the loop uses both until then. It also works
// when nothing was started, but the worker itself must not call it, as it would join itself.
void VConMonLocalServer::Vstop()
{
    stopping = true;
    wake.Vwake();
    if (thread.joinable())
        thread.join();
    directory.reset();
    if (socketFd >= 0)
        ::close (socketFd);
    socketFd = -1;
    // The wake descriptor stays open: the choice may still call the listener that
    // writes to it (it is closed with the server).
    std::lock_guard<std::mutex> guard (clientLock);
    clients.clear();
}

uint16_t VConMonLocalServer::Vport() const
{
    return socketFd >= 0 ? VDanteServiceSocket::VgetPort (socketFd) : 0;
}

int VConMonLocalServer::VgetNumberOfClients() const
{
    std::lock_guard<std::mutex> guard (clientLock);
    return (int) clients.size();
}

juce::int64 VConMonLocalServer::vnow() const
{
    return options.clock->VgetMilliseconds();
}

void VConMonLocalServer::run()
{
    // The forced check starts the directory's browsing before the loop first asks for its sockets.
    vcheckNetworks (true);
    VDanteServiceSocket::Batch batch (batchSize, CONMON_LOCAL_BUFFER_SIZE);
    while (! stopping)
    {
        // The positions matter: `ready[0]` is the server's socket, `ready[1]` the wake-up, and
        // those from 2 on belong to the directory.
        std::vector<int> sockets { socketFd, wake.VgetHandle() };
        const auto dnsSockets = directory->VgetSockets();
        sockets.insert (sockets.end(), dnsSockets.begin(), dnsSockets.end());
        // Keeps the list within the `ready` array; sockets past the 64th are not waited for in
        // this turn.
        if (sockets.size() > 64)
            sockets.resize (64);
        bool ready[64] = {};
        VDanteServiceSocket::Vwait (sockets.data(), ready, (int) sockets.size(), 200);
        if (stopping)
            break;
        if (ready[1])
            wake.Vdrain();
        // A flood is read in full batches, several to a turn, so that it costs few waits.
        for (int got = ready[0] ? batchSize : 0, turns = 0; got == batchSize && turns < batchesPerTurn; ++turns)
        {
            got = batch.Vread (socketFd);
            vhandleBatch (batch, got);
        }
        for (size_t i = 2; i < sockets.size(); ++i)
            if (ready[i])
                directory->Vprocess (sockets[i]);
        // From here on the work runs in every turn, whether or not a socket was ready, since
        // expiries depend on time and not on traffic.
        directory->Vtick (vnow());
        vcheckNetworks (false);
        vexpireClients();
        vexpireWaiting();
    }
}

// Marks the known senders once under the lock, then handles the datagrams without it, because
// `vhandle` takes the lock itself. `count` must not exceed the batch size, the length of `held`.
void VConMonLocalServer::vhandleBatch (const VDanteServiceSocket::Batch& batch, int count)
{
    // The clients' datagrams first: whatever strangers sent beside them waits, and is
    // shed past its share of refusals.
    bool held[batchSize] = {};
    {
        std::lock_guard<std::mutex> guard (clientLock);
        for (int i = 0; i < count; ++i)
            held[i] = vfindClient (batch.Vfrom (i)) != nullptr;
    }
    // Two passes keep the arrival order within each group. With a stranger's datagram first, then
    // a client's, a stranger's and a client's, they are handled as 2, 4, 1, 3. A newcomer's
    // Connect thus still comes before its own later requests.
    for (const bool clientsFirst : { true, false })
        for (int i = 0; i < count; ++i)
            if (held[i] == clientsFirst && batch.Vsize (i) <= CONMON_LOCAL_BUFFER_SIZE)
                vhandle (batch.Vdata (i), batch.Vsize (i), batch.Vfrom (i));
}

// The caller must hold `clientLock`. The pointer leads into the vector, so it is void after any
// insertion or removal and must not be kept past the unlock.
VConMonLocalServer::Client* VConMonLocalServer::vfindClient (const sockaddr_in& from)
{
    for (auto& client : clients)
        if (VDanteServiceSocket::VsameAddress (client.address, from))
            return &client;
    return nullptr;
}

sockaddr_in VConMonLocalServer::vself() const
{
    // Read once at the start: every refused datagram asks for it.
    return socketFd >= 0 ? boundAddress : VDanteServiceSocket::VboundOrLoopback (-1, options.port);
}

// Tells whether the address has a place and its socket still belongs to those who took it; if not,
// the place is freed. Must be called without `clientLock`, which it takes itself and which is not
// recursive. It can shrink both `clients` and `waiting`, so no iterator or pointer into either may
// be held across the call.
bool VConMonLocalServer::vholdsPlace (const sockaddr_in& address)
{
    std::vector<VLocalSocket> holders;
    {
        std::lock_guard<std::mutex> guard (clientLock);
        const Client* client = vfindClient (address);
        if (client == nullptr)
            return false;
        holders = client->holders;
    }
    // Asked without the lock: the look-up goes to the kernel, and only this thread
    // changes the table.
    if (senders->VstillHolds (address, vself(), holders))
        return true;
    vdropClient (address);
    return false;
}

void VConMonLocalServer::vdropClient (const sockaddr_in& address)
{
    {
        std::lock_guard<std::mutex> guard (clientLock);
        if (Client* held = vfindClient (address))
            clients.erase (clients.begin() + (held - clients.data()));
    }
    // The parked requests go with the place, so that none is carried out later for whoever holds
    // the address next.
    waiting.erase (std::remove_if (waiting.begin(), waiting.end(), [&address] (const Waiting& w)
                                   { return VDanteServiceSocket::VsameAddress (w.client, address); }),
                   waiting.end());
}

// Handles one datagram on the caller's thread, without the worker. The assertion is there because
// the tables used without a lock would otherwise be shared with the worker. A directory made here
// has no callbacks and is not started.
void VConMonLocalServer::VhandleDatagram (const uint8_t* data, size_t size, const sockaddr_in& from)
{
    jassert (! thread.joinable());
    if (directory == nullptr)
        directory = std::make_unique<VDanteDeviceDirectory> (options.dnssd);
    if (size <= CONMON_LOCAL_BUFFER_SIZE)
        vhandle (data, size, from);
}

void VConMonLocalServer::vsend (const uint8_t* data, size_t size, const sockaddr_in& to)
{
    // A send function given in the options takes the place of the socket for every outgoing
    // message.
    if (options.send)
        options.send (data, size, to);
    else
        VDanteServiceSocket::VsendTo (socketFd, data, size, to);
}

// Builds an answer that repeats the request's opcode and sequence, by which the client can match
// it. `request` must hold at least a full header, and the length written counts header and payload
// together.
void VConMonLocalServer::vrespond (const sockaddr_in& to, uint16_t version, const uint8_t* request, uint16_t status,
                                   const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> message (CONMON_LOCAL_HEADER_SIZE + payload.size(), 0);
    std::copy (payload.begin(), payload.end(), message.begin() + CONMON_LOCAL_HEADER_SIZE);
    conmon_local_header_init (message.data(), version, conmon_local_get_opcode (request));
    conmon_local_set_length (message.data(), (uint16_t) message.size());
    conmon_local_set_sequence (message.data(), conmon_local_get_sequence (request));
    conmon_local_set_status_word (message.data(), status);
    vsend (message.data(), message.size(), to);
}

void VConMonLocalServer::vhandle (const uint8_t* data, size_t size, const sockaddr_in& from)
{
    // The length field must equal the datagram's real size, which lets later code take the size
    // from the message itself. A mismatch is dropped without an answer.
    if (size < CONMON_LOCAL_HEADER_SIZE || conmon_local_get_length (data) != size)
        return;
    const uint16_t version = conmon_local_get_version (data);
    // Only versions with major number 1 are served. Anything that is not a request is ignored, so
    // a stray answer or event never draws a reply.
    if (version < 0x1000 || version > 0x1FFF || conmon_local_get_status (data) != CONMON_LOCAL_STATUS_REQUEST)
        return;
    // Comes before every handler, since `vsubscribe` and `vsendMessage` read fixed offsets without
    // looking at the size. The non-zero result is itself the status to send back.
    if (const uint16_t invalid = conmon_local_validate (data, size))
    {
        vrespond (from, version, data, invalid);
        return;
    }

    const uint16_t opcode = conmon_local_get_opcode (data);
    // Split off here because it is the one request that creates a place; those below act on an
    // existing one.
    if (opcode == CONMON_LOCAL_CONNECT)
    {
        vconnect (data, size, from);
        return;
    }

    // A request from a client's address uses its place: whoever sends it now must hold
    // the place as its Connect did. A Disconnect only gives the place up (its socket
    // may be closed by the time it is read), and is answered alike either way.
    bool held = false;
    {
        std::lock_guard<std::mutex> guard (clientLock);
        held = vfindClient (from) != nullptr;
    }
    // The order of the tests spares strangers and disconnecting clients the kernel look-up.
    const bool known = held && (opcode == CONMON_LOCAL_DISCONNECT || vholdsPlace (from));
    std::unique_lock<std::mutex> guard (clientLock);
    // Looked up afresh, because the lock was free in between and `vholdsPlace` may have removed
    // the client.
    Client* client = known ? vfindClient (from) : nullptr;
    if (client == nullptr)
    {
        guard.unlock();
        // Not connected: only a keepalive or a disconnect is answered as done; a sender
        // that held no place is refused within the share of refusals.
        const bool harmless = opcode == CONMON_LOCAL_NULL || opcode == CONMON_LOCAL_DISCONNECT;
        // A client that has just lost its place still has `held` set and is told so without
        // drawing on the share. `VmayRefuse` is asked last, so only a stranger's real request
        // counts against it.
        if (! harmless && ! held && ! senders->VmayRefuse())
            return;
        vrespond (from, version, data, harmless ? CONMON_LOCAL_STATUS_RESPONSE : statusNotConnected);
        return;
    }
    // Any accepted request counts as a sign of life, not just the keepalive.
    client->lastHeard = vnow();

    switch (opcode)
    {
        // These are acknowledged and nothing is recorded for them beyond the time above.
        case CONMON_LOCAL_NULL:
        case CONMON_LOCAL_REGISTER:
        case CONMON_LOCAL_DEREGISTER:
            guard.unlock();
            vrespond (from, version, data, CONMON_LOCAL_STATUS_RESPONSE);
            return;

        case CONMON_LOCAL_DISCONNECT:
            // Requests this client left in `waiting` are not removed here; they are dropped later,
            // when `vholdsPlace` finds no client at the address, unless it has connected again by
            // then.
            clients.erase (clients.begin() + (client - clients.data()));
            guard.unlock();
            vrespond (from, version, data, CONMON_LOCAL_STATUS_RESPONSE);
            return;

        case CONMON_LOCAL_CLEAR_REMOTE:
            client->subscriptions.clear();
            client->pendingInterface.clear();
            guard.unlock();
            vrespond (from, version, data, CONMON_LOCAL_STATUS_RESPONSE);
            return;

        case CONMON_LOCAL_SUBSCRIBE:
        case CONMON_LOCAL_UNSUBSCRIBE:
            // `release` gives up ownership without unlocking. Were the guard still in charge, its
            // destructor would unlock a second time after the handler.
            guard.release();        // the handler unlocks before it answers
            vsubscribe (*client, data, size, opcode == CONMON_LOCAL_SUBSCRIBE);
            return;

        case CONMON_LOCAL_SEND_MESSAGE:
            guard.release();
            vsendMessage (*client, data, size);
            return;

        default:
            guard.unlock();
            vrespond (from, version, data, statusNotSupported);
            return;
    }
}

// Gives the sender a place, or renews the one it has, and answers with the server's identity and
// networks. The version is tested first, so an old client is turned away without a look-up on its
// socket.
void VConMonLocalServer::vconnect (const uint8_t* data, size_t size, const sockaddr_in& from)
{
    const uint16_t version = conmon_local_get_version (data);
    if (version < 0x1200)
    {
        vrespond (from, version, data, CONMON_LOCAL_STATUS_INVALID_VERSION);
        return;
    }
    // A client's own address is checked as its place is; a newcomer within the share of
    // refusals, and past it dropped unanswered before any look-up.
    bool held = false;
    {
        std::lock_guard<std::mutex> guard (clientLock);
        held = vfindClient (from) != nullptr;
    }
    std::vector<VLocalSocket> holders;
    using Admission = VLocalSenderCheck::Admission;
    // Fills `holders`, kept with the client so that `vholdsPlace` can compare against them later.
    // A known address goes through `Vallows`, so its refusal is always answered and never shed.
    const auto admission = ! held                                    ? senders->Vadmit (from, vself(), &holders)
                           : senders->Vallows (from, vself(), &holders) ? Admission::allowed
                                                                      : Admission::refused;
    if (admission == Admission::shed)
        return;
    if (admission == Admission::refused)
    {
        // Another user's socket takes no place (and a place it took over is freed).
        vdropClient (from);
        vrespond (from, version, data, statusNotConnected);
        return;
    }
    {
        std::lock_guard<std::mutex> guard (clientLock);
        // The look-up ran without the lock, so the table is searched again. A client that
        // reconnects needs no new slot and gets in even when the table is full.
        Client* client = vfindClient (from);
        if (client == nullptr && (int) clients.size() >= maxClients)
        {
            // A full table makes room only by the client silent longest, when it is idle.
            auto oldest = std::min_element (clients.begin(), clients.end(), [] (const Client& a, const Client& b)
                                            { return a.lastHeard < b.lastHeard; });
            // When even the client silent longest was heard within the limit, so were all the
            // others, and the newcomer is turned away.
            if (vnow() - oldest->lastHeard < idleReplaceMs)
            {
                vrespond (from, version, data, statusNoBuffers);
                return;
            }
            // The removed client is not told; it finds out when a later request meets no place.
            // `client` is null here, so the removal leaves no stale pointer.
            clients.erase (oldest);
        }
        // The address is taken from the iterator that `insert` returns, as the vector may have
        // moved its storage. The reset below also applies to a reconnecting client, whose earlier
        // subscriptions and pending queries are dropped.
        if (client == nullptr)
            client = &*clients.insert (clients.end(), Client {});
        *client = Client {};
        client->address = from;
        client->holders = std::move (holders);
        // Kept because messages sent without a request have no other version to go by.
        client->version = version;
        client->lastHeard = vnow();
        // The field ends at byte 44. A shorter Connect leaves 0, which exempts the client from
        // `vexpireClients`.
        client->keepaliveSeconds = size >= 44 ? conmon_local_read_u16 (data + 42) : 0;
    }

    // Offsets are the message's; the payload starts after the header.
    std::vector<uint8_t> payload (conmonServerConnectSize - CONMON_LOCAL_HEADER_SIZE, 0);
    // Lets the writes below use offsets counted from the start of the message. Valid only while
    // `payload` is not resized, hence the records are appended last.
    auto at = [&payload] (size_t offset) { return payload.data() + (offset - CONMON_LOCAL_HEADER_SIZE); };
    conmonServerPutName (payload, 12 - CONMON_LOCAL_HEADER_SIZE, options.deviceName.toStdString(), CONMON_LOCAL_NAME_SIZE);
    conmonServerPutName (payload, 44 - CONMON_LOCAL_HEADER_SIZE, options.dnsDomain.toStdString(), CONMON_LOCAL_DNS_NAME_SIZE);
    std::memcpy (at (300), serverId, 8);
    conmon_local_write_u16 (at (308), processId);
    const auto records = vnetworkRecords();
    // Count, record size and start of the records let the client walk the list. Two networks give
    // 72 bytes, so 72 / 36 = 2 records from offset 324, and a message of 396 bytes.
    conmon_local_write_u16 (at (310), (uint16_t) (records.size() / conmonServerNetworkSize));
    conmon_local_write_u16 (at (312), (uint16_t) conmonServerNetworkSize);
    conmon_local_write_u16 (at (314), (uint16_t) conmonServerConnectSize);
    payload.insert (payload.end(), records.begin(), records.end());
    vrespond (from, version, data, CONMON_LOCAL_STATUS_RESPONSE, payload);
}

// Adds or removes one pair of channel type and device name. The address is copied first because
// `client` must not be used after the unlock, and each way out has to unlock exactly once.
void VConMonLocalServer::vsubscribe (Client& client, const uint8_t* data, size_t, bool subscribe)
{
    // Called with the client lock held; releases it before answering.
    const sockaddr_in to = client.address;
    const uint16_t version = conmon_local_get_version (data);
    const uint16_t channelType = conmon_local_read_u16 (data + 10);
    // From version 0x1100 on the name starts two bytes later, at 14 instead of 12.
    const char* at = reinterpret_cast<const char*> (data + (version < 0x1100 ? 12 : 14));
    // `strnlen` stops at the end of the field, so a name that fills it without a zero is still
    // read correctly.
    const std::string name (at, strnlen (at, CONMON_LOCAL_NAME_SIZE));
    auto same = [&] (const Subscription& s) { return s.channelType == channelType && s.name == name; };
    auto& list = client.subscriptions;
    if (! subscribe)
    {
        // Removing a subscription that does not exist is answered as done too.
        list.erase (std::remove_if (list.begin(), list.end(), same), list.end());
        clientLock.unlock();
        vrespond (to, version, data, CONMON_LOCAL_STATUS_RESPONSE);
        return;
    }
    if (name.empty())
    {
        clientLock.unlock();
        vrespond (to, version, data, CONMON_LOCAL_STATUS_RESPONSE);   // every device: nothing to keep
        return;
    }
    // A repeated subscription is not stored twice but still gets its record back. The limit is
    // tested only for a new entry, so repeating one works even with a full list.
    if (std::find_if (list.begin(), list.end(), same) == list.end())
    {
        if (list.size() >= maxSubscriptions)
        {
            clientLock.unlock();
            vrespond (to, version, data, statusNoBuffers);
            return;
        }
        list.push_back ({ channelType, name });
    }
    clientLock.unlock();
    // The answer carries the subscription's record: count, remote flag, the record.
    std::vector<uint8_t> payload (6, 0);
    conmon_local_write_u16 (payload.data(), 1);
    conmon_local_write_u16 (payload.data() + 2, 1);
    // Built from the local copies after the unlock. It tells the client at once whether the device
    // is known; later changes come from `vpresenceChanged`.
    const auto record = vsubscriptionRecord (channelType, name);
    payload.insert (payload.end(), record.begin(), record.end());
    vrespond (to, version, data, CONMON_LOCAL_STATUS_RESPONSE, payload);
}

// Answers a client's message to a device on the device's behalf. It is also run again by
// `vpresenceChanged` for a request that was parked here. The lock must be released exactly once on
// each path.
void VConMonLocalServer::vsendMessage (Client& client, const uint8_t* data, size_t)
{
    // Called with the client lock held; releases it before answering.
    const sockaddr_in to = client.address;
    const uint16_t version = conmon_local_get_version (data);
    // Unlocks before sending, so it may be called only once and `client` must not be touched after
    // it.
    auto answer = [&] (uint16_t status) {
        clientLock.unlock();
        vrespond (to, version, data, status);
    };
    if (conmon_local_read_u16 (data + 10) != 0)
        return answer (statusNotSupported);            // by network: no network path here
    const char* at = reinterpret_cast<const char*> (data + 20);
    const std::string name (at, strnlen (at, CONMON_LOCAL_NAME_SIZE));
    if (name.empty() || juce::String (name) == options.deviceName)
        return answer (statusNotSupported);            // this machine runs no Dante device
    const VDanteKnownDevice* device = directory->Vfind (name);
    if (device == nullptr)
    {
        // DNS-SD may report it a moment later than the client's own browse did.
        const juce::int64 timeoutMs = (juce::int64) conmon_local_read_u32 (data + 12) * 1000
                                      + conmon_local_read_u32 (data + 16) / 1000;
        // Counted per client as well as in total, so that one client cannot fill the whole waiting
        // list.
        const auto held = std::count_if (waiting.begin(), waiting.end(), [&to] (const Waiting& w)
                                         { return VDanteServiceSocket::VsameAddress (w.client, to); });
        // The request's seconds and microseconds were joined into milliseconds: 2 s and 500000 µs
        // give 2500. Less than 1000 µs alone rounds down to 0, which counts as not willing to
        // wait.
        if (waiting.size() >= maxWaiting || (size_t) held >= maxWaitingPerClient || timeoutMs <= 0)
            return answer (statusNotFound);
        Waiting wait;
        wait.client = to;
        wait.name = name;
        // A full copy, because the datagram's buffer is reused for the next batch. The length
        // field was checked against the real size in `vhandle`.
        wait.request.assign (data, data + conmon_local_get_length (data));
        wait.deadline = vnow() + std::min<juce::int64> (timeoutMs, maxWaitMs);
        waiting.push_back (std::move (wait));
        // No answer goes out yet. It comes either from `vpresenceChanged`, when the device turns
        // up, or from `vexpireWaiting`.
        clientLock.unlock();
        return;
    }
    const size_t bodySize = (size_t) conmon_read_u16 (data + 52 + 2) - CONMON_MESSAGE_HEAD_SIZE;
    const uint8_t* body = data + 52 + CONMON_MESSAGE_HEAD_SIZE;
    if (bodySize < CONMON_BODY_HEADER_SIZE)
        return answer (CONMON_LOCAL_STATUS_INVALID_DATA);
    const uint16_t type = conmon_read_u16 (body + 2);

    std::vector<uint8_t> status;
    // A query is a body of nothing but its header. One that carries further data, such as a
    // control message with settings, falls through to not supported.
    if (type == conmonServerQueryManufacturer && bodySize == CONMON_BODY_HEADER_SIZE)
        status = VmanufacturerVersionsBody (*device);
    else if (type == conmonServerQueryVersions && bodySize == CONMON_BODY_HEADER_SIZE)
        status = VversionsBody (*device);
    else if (type == CONMON_BODY_INTERFACE_CONTROL && bodySize == CONMON_BODY_HEADER_SIZE)
    {
        // Address 0 means that the device is known but not yet resolved. The query is acknowledged
        // now and its name kept, so that `vaddressKnown` can send the status later.
        if (device->address == 0)
        {
            auto& pending = client.pendingInterface;
            // A name is kept once, so asking repeatedly before the address is known brings a
            // single status.
            if (std::find (pending.begin(), pending.end(), name) == pending.end())
            {
                if (pending.size() >= maxPendingQueries)
                    return answer (statusNoBuffers);
                pending.push_back (name);
            }
            return answer (CONMON_LOCAL_STATUS_RESPONSE);   // the status follows the address
        }
        status = VinterfaceBody (*device, vnetmaskFor (device->address));
    }
    else
        return answer (statusNotSupported);

    // Copied before `answer` unlocks, after which the reference is no longer protected. The client
    // thus gets the acknowledgement first and the status after it.
    const Client copy = client;
    answer (CONMON_LOCAL_STATUS_RESPONSE);
    vsendStatus (copy, *device, status);
}

// Wraps a status body as though the device had sent it. It works on a copy of the client and needs
// no lock.
void VConMonLocalServer::vsendStatus (const Client& client, const VDanteKnownDevice& device,
                                      const std::vector<uint8_t>& body)
{
    // Named Channel Message: channel type, index (remote), the sender's name, then the
    // ConMon message (head and body) as the device would send it.
    std::vector<uint8_t> message (48 + CONMON_MESSAGE_HEAD_SIZE, 0);
    conmon_local_header_init (message.data(), client.version, CONMON_LOCAL_NAMED_CHANNEL_MESSAGE);
    conmon_local_write_u16 (message.data() + 10, conmonServerChannelStatus);
    conmon_local_write_u16 (message.data() + 12, conmonServerRemote);
    // The name field runs from 16 to 47, directly before the ConMon head at 48.
    conmonServerPutName (message, 16, device.name, CONMON_LOCAL_NAME_SIZE);
    conmon_message_head head {};
    static const uint8_t noVendor[CONMON_VENDOR_ID_SIZE] = {};
    // Carries the device's own process and device ids, not the server's. The sequence is one
    // counter for all clients and devices, so a single client may see gaps.
    conmon_message_head_init (&head, 0, body.size(), ++messageSequence, device.processId, device.deviceId, noVendor);
    std::memcpy (message.data() + 48, head.bytes, CONMON_MESSAGE_HEAD_SIZE);
    message.insert (message.end(), body.begin(), body.end());
    // Set after the body is appended, as it must cover the whole message.
    conmon_local_set_length (message.data(), (uint16_t) message.size());
    conmon_local_set_status_word (message.data(), CONMON_LOCAL_STATUS_EVENT);
    vsend (message.data(), message.size(), client.address);
}

// Describes one subscription in 72 bytes. For an unknown device, the flag at 0 and the ids at 36
// and 44 stay zero and the state at 46 says unresolved; bytes from 48 on are zero in either case.
std::vector<uint8_t> VConMonLocalServer::vsubscriptionRecord (uint16_t channelType, const std::string& name) const
{
    std::vector<uint8_t> record (conmonServerRecordSize, 0);
    const VDanteKnownDevice* device = directory != nullptr ? directory->Vfind (name) : nullptr;
    conmon_local_write_u16 (record.data(), device != nullptr ? 1 : 0);
    conmon_local_write_u16 (record.data() + 2, channelType);
    conmonServerPutName (record, 4, name, CONMON_LOCAL_NAME_SIZE);
    if (device != nullptr)
    {
        std::memcpy (record.data() + 36, device->deviceId, 8);
        conmon_local_write_u16 (record.data() + 44, device->processId);
    }
    conmon_local_write_u16 (record.data() + 46, device != nullptr ? conmonServerRxResolved : conmonServerRxUnresolved);
    return record;
}

void VConMonLocalServer::vexpireWaiting()
{
    const auto now = vnow();
    std::vector<Waiting> expired;
    for (auto it = waiting.begin(); it != waiting.end();)
    {
        if (now < it->deadline)
        {
            ++it;
            continue;
        }
        // Moved out first and answered afterwards, because `vholdsPlace` may erase from `waiting`
        // and would spoil this loop's iterator.
        expired.push_back (std::move (*it));
        it = waiting.erase (it);
    }
    for (const auto& held : expired)
        if (vholdsPlace (held.client))
            vrespond (held.client, conmon_local_get_version (held.request.data()), held.request.data(), statusNotFound);
}

// Resumes the requests parked for a device that has appeared, then tells every client subscribed
// to its name about the change.
void VConMonLocalServer::vpresenceChanged (const VDanteKnownDevice& device, bool present)
{
    // A running count, correct only if each disappearance follows an appearance of the same
    // device.
    knownDevices += present ? 1 : -1;
    if (present)
    {
        // The requests that waited for this device go on now.
        std::vector<Waiting> ready;
        // The matches are taken out before any is handled: `vholdsPlace` can erase from `waiting`
        // and `vsendMessage` can append to it.
        for (auto it = waiting.begin(); it != waiting.end();)
        {
            if (it->name != device.name)
            {
                ++it;
                continue;
            }
            ready.push_back (std::move (*it));
            it = waiting.erase (it);
        }
        for (const auto& held : ready)
        {
            if (! vholdsPlace (held.client))
                continue;
            // Locked by hand, since `vsendMessage` does the unlocking; a scoped guard would unlock
            // twice.
            clientLock.lock();
            Client* client = vfindClient (held.client);
            if (client == nullptr)
            {
                clientLock.unlock();
                continue;
            }
            vsendMessage (*client, held.request.data(), held.request.size());   // unlocks
        }
    }
    // The loop works on a copy because the look-ups and sends run without the lock, and
    // `vholdsPlace` may remove clients from the table meanwhile.
    std::vector<Client> copy;
    {
        std::lock_guard<std::mutex> guard (clientLock);
        copy = clients;
    }
    for (const auto& client : copy)
    {
        std::vector<uint8_t> records;
        uint16_t count = 0;
        for (const auto& s : client.subscriptions)
            if (s.name == device.name)
            {
                // One name can match several subscriptions with different channel types; their
                // records travel in one message. Each is built from a directory look-up and not
                // from `present`, so the directory has to be up to date before it reports.
                const auto record = vsubscriptionRecord (s.channelType, s.name);
                records.insert (records.end(), record.begin(), record.end());
                ++count;
            }
        // The count is tested first, so a client with no interest in the device costs no kernel
        // look-up.
        if (count == 0 || ! vholdsPlace (client.address))
            continue;
        std::vector<uint8_t> message (16, 0);
        conmon_local_header_init (message.data(), client.version, CONMON_LOCAL_SUBSCRIPTIONS_CHANGED);
        // Two matching subscriptions give a count of 2 and a message of 16 + 2 * 72 = 160 bytes.
        conmon_local_write_u16 (message.data() + 10, count);
        conmon_local_write_u16 (message.data() + 12, 1);
        message.insert (message.end(), records.begin(), records.end());
        conmon_local_set_length (message.data(), (uint16_t) message.size());
        conmon_local_set_status_word (message.data(), CONMON_LOCAL_STATUS_EVENT);
        vsend (message.data(), message.size(), client.address);
    }
}

void VConMonLocalServer::vaddressKnown (const VDanteKnownDevice& device)
{
    // Holds clients, and hides the member of the same name, which holds parked requests.
    std::vector<Client> waiting;
    {
        std::lock_guard<std::mutex> guard (clientLock);
        for (auto& client : clients)
        {
            auto& pending = client.pendingInterface;
            const auto found = std::find (pending.begin(), pending.end(), device.name);
            if (found == pending.end())
                continue;
            // Removed before sending, so each query is served at most once, even if the client
            // turns out to have lost its place. The copy is taken after the removal.
            pending.erase (found);
            waiting.push_back (client);
        }
    }
    // Built once, since it depends on the device and not on the client.
    const auto body = VinterfaceBody (device, vnetmaskFor (device.address));
    for (const auto& client : waiting)
        if (vholdsPlace (client.address))
            vsendStatus (client, device, body);
}

// Compares the active interfaces with those last seen and, on a difference, updates the server's
// id, the browsing and the clients. The worker forces it at its start, when browsing must begin
// even if nothing differs.
void VConMonLocalServer::vcheckNetworks (bool force)
{
    const auto active = choice.VgetActive();
    // The sizes are compared first, because `std::equal` with three iterators would otherwise read
    // past a shorter `networks`.
    const bool same = active.size() == networks.size()
                      && std::equal (active.begin(), active.end(), networks.begin(),
                                     [] (const VDanteServiceInterface& a, const VDanteServiceInterface& b)
                                     { return a.VsameAs (b); });
    if (same && ! force)
        return;
    // DNS-SD looks on the interface the user chose, else on every interface.
    const uint32_t browseIndex = choice.VisActiveChosen() && ! active.empty() ? active.front().index : 0;
    // Browsing starts again only when its interface index changes. A new address on the same
    // interface changes the records sent to clients but leaves the browse running.
    const bool moved = force || browseIndex != browsedIndex;
    browsedIndex = browseIndex;
    // Must precede the calls below: the id and `vnetworkRecords` are both taken from `networks`.
    networks = active;
    // The server's own id: its interface's MAC in the EUI-64 form, so that it never
    // equals a device's.
    std::memset (serverId, 0, sizeof (serverId));
    if (! networks.empty())
    {
        const uint8_t* m = networks.front().mac;
        // The bytes FF FE go into the middle: 1 2 3 4 5 6 becomes 1 2 3 FF FE 4 5 6. Without a
        // network the id stays zero.
        const uint8_t id[8] = { m[0], m[1], m[2], 0xFF, 0xFE, m[3], m[4], m[5] };
        std::memcpy (serverId, id, 8);
    }
    if (moved)
        directory->Vstart (browseIndex);
    // A forced check sends no event; a client learns the networks from its Connect answer.
    if (force)
        return;
    std::vector<Client> copy;
    {
        std::lock_guard<std::mutex> guard (clientLock);
        copy = clients;
    }
    const auto records = vnetworkRecords();
    for (const auto& client : copy)
    {
        if (! vholdsPlace (client.address))
            continue;
        std::vector<uint8_t> message (16, 0);
        conmon_local_header_init (message.data(), client.version, CONMON_LOCAL_NETWORKS_CHANGED);
        // Two networks give 72 / 36 = 2 records after the 16 bytes that precede them, 88 bytes in
        // all.
        conmon_local_write_u16 (message.data() + 10, (uint16_t) (records.size() / conmonServerNetworkSize));
        conmon_local_write_u16 (message.data() + 12, (uint16_t) conmonServerNetworkSize);
        conmon_local_write_u16 (message.data() + 14, 16);
        message.insert (message.end(), records.begin(), records.end());
        conmon_local_set_length (message.data(), (uint16_t) message.size());
        conmon_local_set_status_word (message.data(), CONMON_LOCAL_STATUS_EVENT);
        vsend (message.data(), message.size(), client.address);
    }
}

void VConMonLocalServer::vexpireClients()
{
    const auto now = vnow();
    std::lock_guard<std::mutex> guard (clientLock);
    clients.erase (std::remove_if (clients.begin(), clients.end(), [now] (const Client& c) {
        // A client may stay silent for three of its own keepalive periods: with 10 seconds it is
        // dropped once more than 30000 ms have passed. The widening to 64 bits comes before the
        // multiplication, so large periods do not overflow.
        return c.keepaliveSeconds > 0 && now - c.lastHeard > 3000 * (juce::int64) c.keepaliveSeconds;
    }), clients.end());
}

std::vector<uint8_t> VConMonLocalServer::vnetworkRecords() const
{
    std::vector<uint8_t> records;
    // At most two networks are carried, in the order of the active list, so the one that gives the
    // server its id comes first.
    for (size_t i = 0; i < networks.size() && i < 2; ++i)
    {
        const auto& n = networks[i];
        std::vector<uint8_t> record (conmonServerNetworkSize, 0);
        conmon_local_write_u32 (record.data(), n.index);
        std::memcpy (record.data() + 10, n.mac, 6);
        std::memcpy (record.data() + 20, &n.address, 4);     // network order, as carried
        std::memcpy (record.data() + 24, &n.netmask, 4);
        std::memcpy (record.data() + 28, &n.gateway, 4);
        records.insert (records.end(), record.begin(), record.end());
    }
    return records;
}

// Finds the network an address belongs to by comparing the bits under the mask; with a mask of 24
// bits the first three bytes must agree. The first match wins, and 0 means no network matched. An
// empty mask is left out because it would match any address.
uint32_t VConMonLocalServer::vnetmaskFor (uint32_t address) const
{
    for (const auto& n : networks)
        if (n.netmask != 0 && (n.address & n.netmask) == (address & n.netmask))
            return n.netmask;
    return 0;
}

std::vector<uint8_t> VConMonLocalServer::VmanufacturerVersionsBody (const VDanteKnownDevice& device)
{
    // Version 0x0704: ids at 8 and 16, names at 52 and 180, product
    // version at 308.
    auto body = conmonServerBody (0x0704, CONMON_BODY_MANF_VERSIONS_STATUS, 312);
    // The ConMon record is preferred and the routing record used when the first gives no id. Null
    // means neither has one, and the field stays zero.
    const uint8_t* mf = device.hasConmon && (device.conmon.flags & DT_DNSSD_CMC_MF) != 0 ? device.conmon.mf
                        : (device.routing.flags & DT_DNSSD_ARC_MF) != 0                   ? device.routing.mf
                                                                                          : nullptr;
    const uint8_t* model = device.hasConmon && (device.conmon.flags & DT_DNSSD_CMC_MODEL) != 0 ? device.conmon.model
                           : (device.routing.flags & DT_DNSSD_ARC_MODEL) != 0                   ? device.routing.model
                                                                                                : nullptr;
    if (mf != nullptr)
        std::memcpy (body.data() + 8, mf, 8);
    if (model != nullptr)
        std::memcpy (body.data() + 16, model, 8);
    // An identifier a device gives in its name form ("mf=Marwen") is the only name
    // its records carry: it becomes the manufacturer name, and the model's the
    // product type. The hexadecimal form names nothing and leaves them empty.
    constexpr size_t manufacturerNameAt = 52, productTypeAt = 180;
    for (const auto& [id, at] : { std::pair<const uint8_t*, size_t> { mf, manufacturerNameAt }, { model, productTypeAt } })
    {
        char text[AUD_ID64_TEXT_SIZE] {};
        // A leading underscore marks the hexadecimal form, which is left out. The text is copied
        // without its terminator, which the zeroed body supplies.
        if (id != nullptr && aud_id64_to_text (id, text, sizeof (text))[0] != '_')
            std::memcpy (body.data() + at, text, std::strlen (text));
    }
    aud_version product {};
    // Here the order is the other way round: the router version comes first and the ConMon server
    // version stands in for it. With neither, the version goes out as 0.0.0.
    if (device.hasRouting && (device.routing.flags & DT_DNSSD_ARC_ROUTER_VERS) != 0)
        product = device.routing.router_vers;
    else if (device.hasConmon && (device.conmon.flags & DT_DNSSD_CMC_SERVER_VERS) != 0)
        product = device.conmon.server_vers;
    conmon_write_u32 (body.data() + 308, conmonServerVersionWord (product));
    return body;
}

std::vector<uint8_t> VConMonLocalServer::VversionsBody (const VDanteKnownDevice& device)
{
    // Version 0x0200: software version at 8, firmware version at 12, capabilities at 28.
    auto body = conmonServerBody (0x0200, CONMON_BODY_VERSIONS_STATUS, 32);
    // The two versions come from different records and are filled independently, so a device seen
    // in only one of them leaves the other field zero. The capabilities at 28 are not written and
    // stay zero.
    if (device.hasConmon && (device.conmon.flags & DT_DNSSD_CMC_SERVER_VERS) != 0)
        conmon_write_u32 (body.data() + 8, conmonServerVersionWord (device.conmon.server_vers));
    if (device.hasRouting && (device.routing.flags & DT_DNSSD_ARC_ROUTER_VERS) != 0)
        conmon_write_u32 (body.data() + 12, conmonServerVersionWord (device.routing.router_vers));
    return body;
}

// Describes the device's interface without asking the device. `vsendMessage` calls it only once
// the address is known, and `vaddressKnown` when it becomes so.
std::vector<uint8_t> VConMonLocalServer::VinterfaceBody (const VDanteKnownDevice& device, uint32_t netmask)
{
    // One 28-byte record from 12: link speed, flags (link up, address not static), MAC,
    // address, netmask, DNS server and gateway (none known).
    auto body = conmonServerBody (0x0100, CONMON_BODY_INTERFACE_STATUS, 12 + 28);
    conmon_write_u16 (body.data() + 8, 1);
    uint8_t* record = body.data() + 12;
    // A fixed figure for every device, not a measured one.
    conmon_write_u32 (record, conmonServerLinkSpeed);
    conmon_write_u16 (record + 4, 1);
    std::memcpy (record + 6, device.mac, 6);
    std::memcpy (record + 12, &device.address, 4);
    // Zero when the address lies in none of this machine's networks, as `vnetmaskFor` then found
    // no mask. The last eight bytes of the record stay zero.
    std::memcpy (record + 16, &netmask, 4);
    return body;
}
