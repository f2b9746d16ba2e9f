/*
 * Keeps a table of local client processes over DGCP2 datagrams, tells them which network
 * interfaces are offered and which is active, and lets a registered client choose another. One
 * service thread, in run(), waits for datagrams, netlink reports and wake-ups, then passes
 * requests through vhandleBatch() to vhandle(), re-reads the interfaces when asked, drops silent
 * clients and sends out what changed. The interface choice lives in the shared `choice` object;
 * the sent copies hold what was last announced, and comparing the two yields the events. The
 * client table is guarded by `clientLock`, which must be released before calling any helper that
 * takes it itself.
 */
#include "dante/services/VConMonManagerService.h"

#include "core/VLog.h"
#include "dante/library/cmm/cmm_message.h"
#include "dante/library/dgcp2/dgcp2_message.h"
#include "dante/services/VDanteServiceSocket.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace
{
    constexpr uint16_t cmmServiceStatusUnrecognised = 0x31;
    constexpr uint16_t cmmServiceStatusTooManyClients = 0x82;
    constexpr uint16_t cmmServiceStatusInvalidData = 0x101;
    // The two states a state body can report: ready in events and in refused changes, changing in
    // the answer to an accepted interface change.
    constexpr uint16_t cmmServiceSystemReady = 1;
    constexpr uint16_t cmmServiceSystemChanging = 2;

    // Clearing the structure first leaves the name zero-terminated, because the loop stops one
    // unit short of the array. A longer name is cut to CMM_NAME_CHARS - 1 UTF-16 units.
    void cmmServiceInterface (const VDanteServiceInterface& from, cmm_interface& to)
    {
        std::memset (&to, 0, sizeof (to));
        const auto utf16 = from.name.toUTF16();
        for (int i = 0; i < CMM_NAME_CHARS - 1 && utf16[i] != 0; ++i)
            to.name[i] = (uint16_t) utf16[i];
        std::memcpy (to.mac, from.mac, CMM_MAC_SIZE);
    }

    // The sizes are compared first because this form of std::equal reads as many elements from `b`
    // as `a` has. Order matters: the same interfaces listed in another order count as a change.
    bool cmmServiceSame (const std::vector<VDanteServiceInterface>& a, const std::vector<VDanteServiceInterface>& b)
    {
        return a.size() == b.size()
               && std::equal (a.begin(), a.end(), b.begin(),
                              [] (const VDanteServiceInterface& x, const VDanteServiceInterface& y) { return x.VsameAs (y); });
    }

    // Subscribes to the kernel's reports of link changes and IPv4 address changes. Returns -1 on
    // failure, which Vstart() does not treat as an error: the service then learns of changes
    // through VreadInterfacesAgain().
    int cmmServiceOpenNetlink()
    {
        const int fd = ::socket (AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
        if (fd < 0)
            return -1;
        sockaddr_nl address {};
        address.nl_family = AF_NETLINK;
        address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR;
        if (::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0)
        {
            ::close (fd);
            return -1;
        }
        return fd;
    }
}

VConMonManagerService::VConMonManagerService (VDanteInterfaceChoice& interfaceChoice, Options serviceOptions)
    : choice (interfaceChoice), options (std::move (serviceOptions))
{
    // The defaults must be in place before the sender check is built below, since it is handed the
    // same clock.
    if (options.clock == nullptr)
        options.clock = VNetworkClock::VgetSharedSystemClock();
    if (! options.readInterfaces)
        options.readInterfaces = [] { return VDanteInterfaceChoice::VreadSystemInterfaces(); };
    senders = std::make_unique<VLocalSenderCheck> ("VConMonManagerService", options.ownerLookup, options.clock);
}

sockaddr_in VConMonManagerService::vself() const
{
    // Read once at the start: every refused datagram asks for it.
    return socketFd >= 0 ? boundAddress : VDanteServiceSocket::VboundOrLoopback (-1, options.port);
}

// Takes `clientLock` twice, for the copy of the holders and inside vforget(), so the caller must
// not hold it. An address without an entry gives false; an entry whose sockets no longer hold the
// address is erased here, which invalidates iterators into `clients`.
bool VConMonManagerService::vholdsPlace (const sockaddr_in& address)
{
    std::vector<VLocalSocket> holders;
    {
        std::lock_guard<std::mutex> guard (clientLock);
        const auto known = std::find_if (clients.begin(), clients.end(), [&address] (const Client& c)
                                         { return VDanteServiceSocket::VsameAddress (c.address, address); });
        if (known == clients.end())
            return false;
        holders = known->holders;
    }
    // Asked without the lock: the look-up goes to the kernel, and only this thread
    // changes the table.
    if (senders->VstillHolds (address, vself(), holders))
        return true;
    vforget (address);
    return false;
}

// Does nothing when the address has no entry, so vhandle() can call it for a refused sender
// whether or not it was registered. Takes `clientLock`.
void VConMonManagerService::vforget (const sockaddr_in& address)
{
    std::lock_guard<std::mutex> guard (clientLock);
    clients.erase (std::remove_if (clients.begin(), clients.end(),
                                   [&address] (const Client& c) { return VDanteServiceSocket::VsameAddress (c.address, address); }),
                   clients.end());
}

// The thread has to be joined before the members it uses go away; destroying a joinable
// std::thread would end the process.
VConMonManagerService::~VConMonManagerService()
{
    Vstop();
}

// Calling it while the thread runs changes nothing and returns true. It fails only when the socket
// cannot be opened.
bool VConMonManagerService::Vstart()
{
    if (thread.joinable())
        return true;
    socketFd = VDanteServiceSocket::Vopen (options.port);
    if (socketFd < 0)
        return false;
    boundAddress = VDanteServiceSocket::VboundOrLoopback (socketFd, options.port);
    wake.Vopen();
    if (options.watchNetlink)
        netlinkFd = cmmServiceOpenNetlink();
    // The first read and the sent copies are made before the thread exists, so its first turn does
    // not take the starting state for a change. Clearing `stopping` undoes what an earlier Vstop()
    // set; without it run() would return at once.
    vreadInterfaces();
    sentOptions = choice.VgetOffered();
    sentActive = choice.VgetActive();
    stopping = false;
    thread = std::thread ([this] { run(); });
    return true;
}

// The flag is set before the wake-up so that the woken thread sees it. The descriptors are closed
// after the join because the thread still waits on them and reads from them until then.
void VConMonManagerService::Vstop()
{
    stopping = true;
    wake.Vwake();
    if (thread.joinable())
        thread.join();
    // Resetting each descriptor to -1 makes Vport() return 0 and vself() use its fallback, and
    // keeps a second Vstop() from closing a number the process may have reused.
    for (int* fd : { &socketFd, &netlinkFd })
        if (*fd >= 0)
        {
            ::close (*fd);
            *fd = -1;
        }
    wake.Vclose();
    std::lock_guard<std::mutex> guard (clientLock);
    clients.clear();
}

uint16_t VConMonManagerService::Vport() const
{
    return socketFd >= 0 ? VDanteServiceSocket::VgetPort (socketFd) : 0;
}

int VConMonManagerService::VgetNumberOfClients() const
{
    std::lock_guard<std::mutex> guard (clientLock);
    return (int) clients.size();
}

// Leaves the reading to the service thread. The flag is set before the wake-up; the other way
// round, the thread could wake, find no request and go back to waiting.
void VConMonManagerService::VreadInterfacesAgain()
{
    rereadWanted = true;
    wake.Vwake();
}

juce::int64 VConMonManagerService::vnow() const
{
    return options.clock->VgetMilliseconds();
}

void VConMonManagerService::run()
{
    VDanteServiceSocket::Batch batch (batchSize, DGCP2_MESSAGE_MAX);
    while (! stopping)
    {
        // The wake handle is the third entry, so `ready[2]` belongs to it, `ready[1]` to netlink
        // and `ready[0]` to the datagram socket.
        const int fds[3] = { socketFd, netlinkFd, wake.VgetHandle() };
        bool ready[3] = {};
        VDanteServiceSocket::Vwait (fds, ready, 3, 250);
        if (stopping)
            break;
        if (ready[2])
            wake.Vdrain();
        if (ready[1])
        {
            // Only the fact of a change counts: drain the reports, then read the interfaces.
            char drain[4096];
            // Many reports from one change collapse into a single re-read. MSG_DONTWAIT ends the
            // loop as soon as the queue is empty instead of blocking the thread.
            while (::recv (netlinkFd, drain, sizeof (drain), MSG_DONTWAIT) > 0)
            {
            }
            rereadWanted = true;
        }
        // A flood is read in full batches, several to a turn, so that it costs few waits.
        for (int got = ready[0] ? batchSize : 0, turns = 0; got == batchSize && turns < batchesPerTurn; ++turns)
        {
            got = batch.Vread (socketFd);
            vhandleBatch (batch, got);
        }
        // The flag is cleared before the read, so a request that arrives during it causes another
        // read on the next turn. Reading before vsendChanges() lets a new list go out in the same
        // turn.
        if (rereadWanted.exchange (false))
            vreadInterfaces();
        // Expiry comes after the datagrams, so a client whose request was waiting has its time
        // refreshed first, and before the events, so none is sent to an entry that has just
        // lapsed.
        vexpireClients();
        vsendChanges();
    }
}

// `held` is a snapshot used for ordering alone; vhandle() looks each sender up again, since an
// earlier datagram in the batch may have added or removed it. The lock ends with the block because
// vhandle() takes it.
void VConMonManagerService::vhandleBatch (const VDanteServiceSocket::Batch& batch, int count)
{
    // The registered clients' datagrams first: whatever strangers sent beside them
    // waits, and is shed past its share of refusals.
    bool held[batchSize] = {};
    {
        std::lock_guard<std::mutex> guard (clientLock);
        for (int i = 0; i < count; ++i)
            held[i] = std::any_of (clients.begin(), clients.end(), [&] (const Client& c)
                                   { return VDanteServiceSocket::VsameAddress (c.address, batch.Vfrom (i)); });
    }
    // Two passes keep the arrival order within each group: with a stranger at 0 and clients at 1
    // and 2, the order is 1, 2, 0. Datagrams above DGCP2_MESSAGE_MAX are skipped.
    for (const bool clientsFirst : { true, false })
        for (int i = 0; i < count; ++i)
            if (held[i] == clientsFirst && batch.Vsize (i) <= DGCP2_MESSAGE_MAX)
                vhandle (batch.Vdata (i), batch.Vsize (i), batch.Vfrom (i));
}

// Interfaces past the first CMM_OPTION_INTERFACES are not offered, by their position in the list.
// Vstart() calls this on its own thread before the service thread exists; afterwards run() does.
void VConMonManagerService::vreadInterfaces()
{
    auto interfaces = options.readInterfaces();
    if (interfaces.size() > (size_t) CMM_OPTION_INTERFACES)
        interfaces.resize ((size_t) CMM_OPTION_INTERFACES);
    choice.VsetOffered (std::move (interfaces));
}

void VConMonManagerService::vexpireClients()
{
    const auto now = vnow();
    std::lock_guard<std::mutex> guard (clientLock);
    // A client silent for exactly `silenceMs` stays; one millisecond more and it goes. vhandle()
    // renews `lastHeard` on every request it accepts from a registered address, not just on
    // keepalives.
    clients.erase (std::remove_if (clients.begin(), clients.end(),
                                   [now] (const Client& c) { return now - c.lastHeard > silenceMs; }),
                   clients.end());
}

void VConMonManagerService::vsendChanges()
{
    const auto offered = choice.VgetOffered();
    const auto active = choice.VgetActive();
    const bool optionsChanged = ! cmmServiceSame (offered, sentOptions);
    const bool stateChanged = ! cmmServiceSame (active, sentActive);
    if (! optionsChanged && ! stateChanged)
        return;
    // The sent copies are updated before sending, so each change is announced once, even if a
    // client's event cannot be written.
    sentOptions = offered;
    sentActive = active;
    // The loop runs over a copy because vholdsPlace() locks the table and may erase from it.
    std::vector<Client> copy;
    {
        std::lock_guard<std::mutex> guard (clientLock);
        copy = clients;
    }
    for (const auto& client : copy)
    {
        if (! vholdsPlace (client.address))
            continue;
        if (optionsChanged)
            vsendEvent (client, CMM_EVENT_OPTIONS);
        if (stateChanged)
            vsendEvent (client, CMM_EVENT_STATE);
    }
}

// Takes `clientLock`, so a state body must be built without holding it. The order is that of the
// client table.
std::vector<VConMonManagerService::Process> VConMonManagerService::vprocesses() const
{
    std::vector<Process> list;
    std::lock_guard<std::mutex> guard (clientLock);
    for (const auto& client : clients)
        list.push_back (client.process);
    return list;
}

// The call runs vhandle() on the caller's thread, which touches `eventSequence` and `sentActive`
// without a lock; that is why the service thread must not be running.
void VConMonManagerService::VhandleDatagram (const uint8_t* data, size_t size, const sockaddr_in& from)
{
    jassert (! thread.joinable());
    if (size <= DGCP2_MESSAGE_MAX)
        vhandle (data, size, from);
}

void VConMonManagerService::vsend (const uint8_t* data, size_t size, const sockaddr_in& to)
{
    if (options.send)
        options.send (data, size, to);
    else
        VDanteServiceSocket::VsendTo (socketFd, data, size, to);
}

// The body must already be in `answer`, because its length is taken from there.
void VConMonManagerService::vanswer (const dgcp2_packet& request, const sockaddr_in& to, uint16_t status,
                                     dgcp2_packet& answer)
{
    // The header of the answer repeats the request's sequence number, opcode and client.
    const uint16_t length = dgcp2_header_length (&answer);
    // The copied header brings the request's length and status with it, so both are overwritten
    // afterwards. Without restoring the length, a short request would cut the answer's body.
    std::memcpy (answer.raw, request.raw, DGCP2_HEADER_V2);
    dgcp2_header_set_length (&answer, length);
    dgcp2_header_set_status (&answer, status);
    vsend (answer.raw, dgcp2_header_length (&answer), to);
}

// Sends the interfaces as they are now, not as they were when the change was noticed. Any type
// other than CMM_EVENT_OPTIONS gets a state body, which goes through vprocesses(), so `clientLock`
// must be free.
void VConMonManagerService::vsendEvent (const Client& client, uint16_t type)
{
    dgcp2_packet event;
    dgcp2_packet_init (&event, 2);
    dgcp2_header_init (&event, CMM_PROTOCOL, type);
    // Bytes 10 onwards of the header hold the identifier the client sent with its Connect, so the
    // event names its receiver.
    std::memcpy (event.raw + 10, client.id, sizeof (client.id));
    const bool written = type == CMM_EVENT_OPTIONS
                             ? VwriteOptions (event, choice.VgetOffered())
                             : VwriteState (event, options.deviceName, cmmServiceSystemReady, choice.VgetActive(), {},
                                            vprocesses());
    if (! written)
        return;
    // The number advances only after the body was written, so an event that is given up leaves no
    // gap in the sequence.
    dgcp2_header_set_seqnum (&event, ++eventSequence);
    dgcp2_header_set_status (&event, DGCP2_STATUS_EVENT);
    vsend (event.raw, dgcp2_header_length (&event), client.address);
}

// Decides in two stages: first whether the sender may ask, with the table unlocked during
// look-ups, then what the opcode does, with the lock taken again. Every case releases the lock
// before it answers.
void VConMonManagerService::vhandle (const uint8_t* data, size_t size, const sockaddr_in& from)
{
    dgcp2_packet request;
    dgcp2_packet_init (&request, 2);
    // The size is checked before the copy and before any header field is read: below
    // DGCP2_HEADER_V2 the fields would be missing, above the buffer the copy would overrun.
    if (size < DGCP2_HEADER_V2 || size > sizeof (request.raw))
        return;
    std::memcpy (request.raw, data, size);
    // The length field must equal the datagram's size. Requiring the request status also means
    // that answers and events sent to this port get no reply, so two services cannot answer each
    // other endlessly.
    if (dgcp2_header_length (&request) != size || dgcp2_header_protocol (&request) != CMM_PROTOCOL
        || dgcp2_header_status (&request) != DGCP2_STATUS_REQUEST)
        return;

    const uint16_t opcode = dgcp2_header_opcode (&request);
    dgcp2_packet answer;
    dgcp2_packet_init (&answer, 2);
    dgcp2_header_init (&answer, CMM_PROTOCOL, opcode);
    const auto now = vnow();

    // Only this user registers; whoever sends from a registered address must still hold
    // the registration as it was made (a port can change hands), for every request but
    // a disconnect, which only gives it up and is answered alike either way.
    bool registered = false;
    {
        std::lock_guard<std::mutex> guard (clientLock);
        registered = std::any_of (clients.begin(), clients.end(), [&from] (const Client& c)
                                  { return VDanteServiceSocket::VsameAddress (c.address, from); });
    }
    // A sender that is not registered asks within the share of refusals, and past it is
    // dropped unanswered before any look-up.
    std::vector<VLocalSocket> holders;
    // The two opcodes that can register a client or change the interface. An unregistered sender
    // of any other opcode skips the look-up and is dealt with in the switch.
    const bool steering = opcode == DGCP2_OPCODE_CONNECT || opcode == CMM_OPCODE_SET_CONFIG;
    using Admission = VLocalSenderCheck::Admission;
    // The holders are asked for on Connect alone, because that is when they are stored with the
    // client.
    const auto admission = ! registered && steering
                               ? senders->Vadmit (from, vself(), opcode == DGCP2_OPCODE_CONNECT ? &holders : nullptr)
                               : Admission::allowed;
    if (admission == Admission::shed)
        return;
    // Three cases: an unregistered sender depends on its admission; a registered one that connects
    // again is checked afresh and its holders collected anew; for its other requests the stored
    // holders must still have the address. A failed vholdsPlace() has already erased the entry.
    const bool allowed = ! registered                      ? admission == Admission::allowed
                         : opcode == DGCP2_OPCODE_CONNECT ? senders->Vallows (from, vself(), &holders)
                                                          : opcode == DGCP2_OPCODE_DISCONNECT || vholdsPlace (from);
    // A registered address whose new Connect is refused loses its old registration here as well.
    if (! allowed)
        vforget (from);
    if (! allowed && steering)
    {
        vanswer (request, from, DGCP2_STATUS_NOT_CONNECTED, answer);
        return;
    }

    // The table is searched again because the checks above may have erased the entry. `known` is
    // valid only until the lock is released or the table changes.
    std::unique_lock<std::mutex> guard (clientLock);
    auto known = std::find_if (clients.begin(), clients.end(),
                               [&from] (const Client& c) { return VDanteServiceSocket::VsameAddress (c.address, from); });
    if (known != clients.end())
        known->lastHeard = now;

    switch (opcode)
    {
        case DGCP2_OPCODE_CONNECT:
        {
            // A full table turns away new addresses only; a client that connects again reuses its
            // own entry.
            if (known == clients.end() && (int) clients.size() >= maxClients)
            {
                guard.unlock();
                vanswer (request, from, cmmServiceStatusTooManyClients, answer);
                return;
            }
            if (known == clients.end())
                known = clients.insert (clients.end(), Client {});
            Client& client = *known;
            client.address = from;
            client.holders = std::move (holders);
            client.lastHeard = now;
            std::memcpy (client.id, request.raw + 10, sizeof (client.id));
            // The registration names the process: the name and the 32-bit identifier.
            dgcp2_array root {};
            // A missing or malformed registration body does not refuse the Connect: the process
            // name and identifier simply stay as the entry had them.
            if (dgcp2_body_get_array (&request, 0, &root) == AUD_SUCCESS && root.count >= 2)
            {
                char name[CMM_NAME_CHARS] = {};
                // `length` goes in as the buffer's size and is used afterwards as the length of
                // the name read.
                size_t length = sizeof (name);
                // A name that is no well-formed UTF-8 is dropped: it would be read past its end.
                if (dgcp2_body_get_string (&request, dgcp2_array_get (&root, 0), name, &length) == AUD_SUCCESS
                    && juce::CharPointer_UTF8::isValidString (name, (int) length))
                    client.process.name = juce::String::fromUTF8 (name, (int) length);
                uint32_t id = 0;
                if (dgcp2_body_get_u32 (&request, dgcp2_array_get (&root, 1), &id) == AUD_SUCCESS)
                    client.process.id = id;
            }
            // The events are sent from a copy, since vsendEvent() needs the lock free and `client`
            // refers into the table.
            const Client copy = client;
            guard.unlock();
            VwriteCapabilities (answer);
            vanswer (request, from, DGCP2_STATUS_RESPONSE, answer);
            // The new client gets both lists right after its answer, as later events are sent only
            // on changes.
            vsendEvent (copy, CMM_EVENT_OPTIONS);
            vsendEvent (copy, CMM_EVENT_STATE);
            return;
        }

        case DGCP2_OPCODE_KEEPALIVE:
        {
            const bool holds = known != clients.end();
            guard.unlock();
            // Only a sender that was unregistered from the start draws on the share of refusals. A
            // client that lost its place during this very request is told so regardless, and can
            // connect again.
            if (! holds && ! registered && ! senders->VmayRefuse())
                return;
            vanswer (request, from, holds ? DGCP2_STATUS_RESPONSE : DGCP2_STATUS_NOT_CONNECTED, answer);
            return;
        }

        case DGCP2_OPCODE_DISCONNECT:
            if (known != clients.end())
                clients.erase (known);
            guard.unlock();
            vanswer (request, from, DGCP2_STATUS_RESPONSE, answer);
            return;

        case CMM_OPCODE_SET_CONFIG:
        {
            // Reached by a sender that passed admission but has not connected: being allowed to
            // connect is not enough to change the interface.
            if (known == clients.end())
            {
                guard.unlock();
                vanswer (request, from, DGCP2_STATUS_NOT_CONNECTED, answer);
                return;
            }
            guard.unlock();
            // Kept from before the choice, so that the answer can show the old interface as active
            // beside the new one as pending.
            const auto before = choice.VgetActive();
            bool chosen = false;
            dgcp2_array root {};
            if (dgcp2_body_get_array (&request, 0, &root) == AUD_SUCCESS && root.count >= 2
                && (dgcp2_array_get (&root, 0) & CMM_CONFIG_HAS_INTERFACES) != 0)
            {
                cmm_interface_list list {};
                // Only the first interface of the list is used, and it is picked by its MAC
                // address. An empty list, a missing interfaces flag or a refused choice leaves
                // `chosen` false.
                if (cmm_interface_list_read (&request, dgcp2_array_get (&root, 1), &list) == AUD_SUCCESS && list.count > 0)
                    chosen = choice.Vchoose (list.interfaces[0].mac, {});
            }
            if (! chosen)
            {
                VwriteState (answer, options.deviceName, cmmServiceSystemReady, before, {}, vprocesses());
                vanswer (request, from, cmmServiceStatusInvalidData, answer);
                return;
            }
            VUtility::VlogMessageString (3, "VConMonManagerService: Dante interface chosen: " + choice.VgetChosenName());
            VwriteState (answer, options.deviceName, cmmServiceSystemChanging, before, choice.VgetActive(), vprocesses());
            vanswer (request, from, DGCP2_STATUS_RESPONSE, answer);
            // The change is made: every client hears the new state.
            sentActive = choice.VgetActive();
            // With `sentActive` already updated, vsendChanges() finds no difference in this state
            // and does not announce it twice. The requester is among the receivers, and the copy
            // is needed because vholdsPlace() may erase entries.
            std::vector<Client> everyone;
            {
                std::lock_guard<std::mutex> again (clientLock);
                everyone = clients;
            }
            for (const auto& c : everyone)
                if (vholdsPlace (c.address))
                    vsendEvent (c, CMM_EVENT_STATE);
            return;
        }

        default:
            guard.unlock();
            vanswer (request, from, cmmServiceStatusUnrecognised, answer);
            return;
    }
}

bool VConMonManagerService::VwriteCapabilities (dgcp2_packet& packet)
{
    dgcp2_array root {};
    if (dgcp2_body_add_array (&packet, 4, &root) != AUD_SUCCESS)
        return false;
    dgcp2_array_set (&root, 0, 1);
    dgcp2_array_set (&root, 1, 0);
    dgcp2_array_set (&root, 2, 0);
    dgcp2_array_set (&root, 3, supportedInterfaces);
    return true;
}

// Starts with the whole list and drops the last interface until the body fits: if three do not fit
// but two do, the third is left out. False means that not even an empty list could be written.
bool VConMonManagerService::VwriteOptions (dgcp2_packet& packet, const std::vector<VDanteServiceInterface>& offered)
{
    // As many interfaces as fit in one datagram (long names take 4 bytes a character).
    const uint16_t start = dgcp2_header_length (&packet);
    for (size_t count = std::min (offered.size(), (size_t) CMM_OPTION_INTERFACES);; --count)
    {
        // Setting the length back discards whatever the previous attempt appended. The check for
        // zero at the end of the loop keeps the unsigned count from wrapping.
        dgcp2_header_set_length (&packet, start);
        std::vector<cmm_interface> entries (count);
        for (size_t i = 0; i < count; ++i)
            cmmServiceInterface (offered[i], entries[i]);
        dgcp2_array root {};
        uint16_t list = 0;
        if (dgcp2_body_add_array (&packet, 1, &root) == AUD_SUCCESS
            && cmm_interfaces_write (&packet, CMM_PROTOCOL, entries.data(), (uint16_t) count, &list) == AUD_SUCCESS)
        {
            dgcp2_array_set (&root, 0, list);
            return true;
        }
        if (count == 0)
            return false;
    }
}

// The root array is reserved first, the parts are appended behind it, and their offsets are
// entered last. On false the packet is left partly written; vsendEvent() then sends nothing.
bool VConMonManagerService::VwriteState (dgcp2_packet& packet, const juce::String& deviceName, uint16_t status,
                                         const std::vector<VDanteServiceInterface>& active,
                                         const std::vector<VDanteServiceInterface>& pending,
                                         const std::vector<Process>& processes)
{
    dgcp2_array root {};
    if (dgcp2_body_add_array (&packet, 5, &root) != AUD_SUCCESS)
        return false;
    dgcp2_array_set (&root, 0, status);
    uint16_t nameOffset = 0, configOffset = 0, pendingOffset = 0, processOffset = 0;
    if (dgcp2_body_add_string (&packet, deviceName.substring (0, CMM_DEVICE_NAME_SIZE - 1).toRawUTF8(), &nameOffset)
        != AUD_SUCCESS)
        return false;
    const auto writeList = [&packet] (const std::vector<VDanteServiceInterface>& interfaces, uint16_t& offset) {
        cmm_interface_list list {};
        list.count = (uint16_t) std::min (interfaces.size(), (size_t) CMM_CONFIG_INTERFACES);
        for (uint16_t i = 0; i < list.count; ++i)
            cmmServiceInterface (interfaces[i], list.interfaces[i]);
        return cmm_config_write (&packet, CMM_PROTOCOL, &list, &offset) == AUD_SUCCESS;
    };
    // Without pending interfaces nothing is appended and the offset entered for them stays 0.
    if (! writeList (active, configOffset) || (! pending.empty() && ! writeList (pending, pendingOffset)))
        return false;
    // Every listed process must be whole (a reader stops at the first bad field): few
    // enough, with short names, to fit beside two interfaces.
    const uint16_t count = (uint16_t) std::min (processes.size(), (size_t) maxClients);
    dgcp2_array processArray {};
    if (dgcp2_body_add_array (&packet, count, &processArray) != AUD_SUCCESS)
        return false;
    processOffset = processArray.offset;
    // Each process is an array of its own: the offset of its name, the offset of its identifier
    // and a zero. The process array holds the offsets of these entries, so it had to be reserved
    // before them.
    for (uint16_t i = 0; i < count; ++i)
    {
        dgcp2_array entry {};
        uint16_t name = 0, id = 0;
        if (dgcp2_body_add_array (&packet, 3, &entry) != AUD_SUCCESS
            || dgcp2_body_add_string (&packet, processes[i].name.substring (0, 31).toRawUTF8(), &name) != AUD_SUCCESS
            || dgcp2_body_add_u32 (&packet, processes[i].id, &id) != AUD_SUCCESS)
            return false;
        dgcp2_array_set (&entry, 0, name);
        dgcp2_array_set (&entry, 1, id);
        dgcp2_array_set (&entry, 2, 0);
        dgcp2_array_set (&processArray, i, entry.offset);
    }
    dgcp2_array_set (&root, 1, nameOffset);
    dgcp2_array_set (&root, 2, configOffset);
    dgcp2_array_set (&root, 3, pendingOffset);
    dgcp2_array_set (&root, 4, processOffset);
    return true;
}
