#include "dante/services/VLocalSocketOwner.h"

#include "core/VLog.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace
{
    std::atomic<uint64_t> socketOwnerRecordsRead { 0 };

    /** An IPv4 address in the form of the socket's family: itself, or IPv4-mapped. */
    void socketOwnerAddress (in_addr_t address, int family, uint8_t out[16])
    {
        std::memset (out, 0, 16);
        if (family == AF_INET)
        {
            std::memcpy (out, &address, 4);
            return;
        }
        out[10] = 0xFF;
        out[11] = 0xFF;
        std::memcpy (out + 12, &address, 4);
    }

    bool socketOwnerIsZero (const uint8_t* bytes, size_t size)
    {
        return std::all_of (bytes, bytes + size, [] (uint8_t b) { return b == 0; });
    }

    /** Whether a socket of that family bound at `local` can send from the IPv4 address
        `from`: bound to it, or to any address (IPv6: "::" or the IPv4-mapped any address),
        and, for IPv6, not IPv6-only. The port is compared by the caller. */
    bool socketOwnerCanSendFrom (int family, const uint8_t* local, bool v6only, in_addr_t from)
    {
        if (family == AF_INET)
            return socketOwnerIsZero (local, 4) || std::memcmp (local, &from, 4) == 0;
        if (family != AF_INET6 || v6only)
            return false;
        uint8_t mapped[16];
        socketOwnerAddress (from, AF_INET6, mapped);
        static const uint8_t mappedAny[16] = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0 };
        return socketOwnerIsZero (local, 16) || std::memcmp (local, mapped, 16) == 0 || std::memcmp (local, mappedAny, 16) == 0;
    }

    //==============================================================================
    // The text tables

    /** One address as the tables print it: the words of the address as the kernel holds
        them, each printed as a host-order number; the bytes are those words in memory. */
    bool socketOwnerParseAddress (const std::string& text, size_t wordCount, uint8_t* bytes, uint16_t& port)
    {
        const auto colon = text.find (':');
        if (colon != wordCount * 8 || text.size() < colon + 2 || text.size() > colon + 5)
            return false;
        auto digit = [] (char c) {
            return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        };
        for (size_t i = 0; i < wordCount; ++i)
        {
            uint32_t word = 0;
            for (size_t j = 0; j < 8; ++j)
            {
                const int d = digit (text[i * 8 + j]);
                if (d < 0)
                    return false;
                word = (word << 4) | (uint32_t) d;
            }
            std::memcpy (bytes + i * 4, &word, 4);
        }
        uint32_t value = 0;
        for (size_t j = colon + 1; j < text.size(); ++j)
        {
            const int d = digit (text[j]);
            if (d < 0)
                return false;
            value = (value << 4) | (uint32_t) d;
        }
        port = (uint16_t) value;
        return true;
    }

    std::string socketOwnerRead (const char* path)
    {
        std::ifstream in (path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    /** The sockets of one table that can send from `from`. */
    void socketOwnerScan (const std::string& table, int family, const sockaddr_in& from, std::vector<VLocalSocket>& out)
    {
        const size_t wordCount = family == AF_INET ? 1 : 4;
        std::istringstream lines (table);
        std::string line;
        std::getline (lines, line);        // the column heads
        while (std::getline (lines, line))
        {
            std::istringstream fields (line);
            std::vector<std::string> f;
            for (std::string field; fields >> field && f.size() < 10;)
                f.push_back (field);
            if (f.size() < 10)
                continue;
            VLocalSocket socket;
            socket.family = family;
            if (! socketOwnerParseAddress (f[1], wordCount, socket.local, socket.localPort)
                || ! socketOwnerParseAddress (f[2], wordCount, socket.remote, socket.remotePort))
                continue;
            if (socket.localPort != ntohs (from.sin_port)
                || ! socketOwnerCanSendFrom (family, socket.local, false, from.sin_addr.s_addr))
                continue;
            char* end = nullptr;
            const unsigned long uid = std::strtoul (f[7].c_str(), &end, 10);
            if (end == f[7].c_str() || *end != 0)
                continue;
            const unsigned long long inode = std::strtoull (f[9].c_str(), &end, 10);
            if (end == f[9].c_str() || *end != 0)
                continue;
            socket.uid = (uid_t) uid;
            socket.inode = (uint64_t) inode;
            out.push_back (socket);
        }
    }

    //==============================================================================
    // The socket diagnostics

    /** A netlink socket to the kernel's socket diagnostics, closed with the object. */
    struct SocketOwnerDiagnostics
    {
        int fd = ::socket (AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
        ~SocketOwnerDiagnostics()
        {
            if (fd >= 0)
                ::close (fd);
        }

        /** Sends one request of UDP sockets of `family`: a dump of those whose local port
            is `id.idiag_sport`, or the one socket `id` names. Each socket of the answer
            goes to `take`; `error` gets the kernel's refusal (0 when none). False when
            the kernel did not answer whole. */
        template <typename Take>
        bool ask (int family, bool dump, const inet_diag_sockid& id, Take&& take, int& error)
        {
            error = 0;
            if (fd < 0)
                return false;
            struct
            {
                nlmsghdr header;
                inet_diag_req_v2 body;
            } request {};
            request.header.nlmsg_len = sizeof (request);
            request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
            request.header.nlmsg_flags = (uint16_t) (NLM_F_REQUEST | (dump ? NLM_F_DUMP : 0));
            request.header.nlmsg_seq = ++sequence;
            request.body.sdiag_family = (uint8_t) family;
            request.body.sdiag_protocol = IPPROTO_UDP;
            request.body.idiag_states = ~0u;
            request.body.id = id;
            sockaddr_nl kernel {};
            kernel.nl_family = AF_NETLINK;
            if (::sendto (fd, &request, sizeof (request), 0, reinterpret_cast<const sockaddr*> (&kernel), sizeof (kernel))
                != (ssize_t) sizeof (request))
                return false;
            alignas (nlmsghdr) char buffer[32768];
            for (;;)
            {
                pollfd wait { fd, POLLIN, 0 };
                sockaddr_nl sender {};
                socklen_t senderLength = sizeof (sender);
                const ssize_t got = ::poll (&wait, 1, 1000) > 0
                                        ? ::recvfrom (fd, buffer, sizeof (buffer), MSG_DONTWAIT,
                                                      reinterpret_cast<sockaddr*> (&sender), &senderLength)
                                        : -1;
                // Another process of the machine may send to this socket too: an answer
                // that does not come from the kernel could name any owner.
                if (got <= 0 || senderLength < sizeof (sender) || sender.nl_family != AF_NETLINK || sender.nl_pid != 0)
                    return false;
                size_t left = (size_t) got;
                for (auto* message = reinterpret_cast<const nlmsghdr*> (buffer); NLMSG_OK (message, left);
                     message = NLMSG_NEXT (message, left))
                {
                    if (message->nlmsg_seq != sequence)
                        continue;                      // the end of an earlier request
                    if (message->nlmsg_type == NLMSG_DONE)
                        return true;
                    if (message->nlmsg_type == NLMSG_ERROR)
                    {
                        if (message->nlmsg_len >= NLMSG_LENGTH (sizeof (nlmsgerr)))
                            error = -static_cast<const nlmsgerr*> (NLMSG_DATA (message))->error;
                        return error != 0 && ! dump;   // a look-up that found nothing is an answer
                    }
                    if (message->nlmsg_type != SOCK_DIAG_BY_FAMILY || message->nlmsg_len < NLMSG_LENGTH (sizeof (inet_diag_msg)))
                        return false;
                    ++socketOwnerRecordsRead;
                    const auto* record = static_cast<const inet_diag_msg*> (NLMSG_DATA (message));
                    bool v6only = false;
                    int attributesLength = (int) message->nlmsg_len - (int) NLMSG_LENGTH (sizeof (inet_diag_msg));
                    for (auto* attribute = reinterpret_cast<const rtattr*> (record + 1); RTA_OK (attribute, attributesLength);
                         attribute = RTA_NEXT (attribute, attributesLength))
                        if (attribute->rta_type == INET_DIAG_SKV6ONLY && RTA_PAYLOAD (attribute) >= 1)
                            v6only = *static_cast<const uint8_t*> (RTA_DATA (attribute)) != 0;
                    VLocalSocket socket;
                    socket.family = record->idiag_family;
                    const size_t size = record->idiag_family == AF_INET ? 4 : 16;
                    std::memcpy (socket.local, record->id.idiag_src, size);
                    std::memcpy (socket.remote, record->id.idiag_dst, size);
                    socket.localPort = ntohs (record->id.idiag_sport);
                    socket.remotePort = ntohs (record->id.idiag_dport);
                    socket.uid = (uid_t) record->idiag_uid;
                    socket.inode = record->idiag_inode;
                    socket.cookie = (uint64_t) record->id.idiag_cookie[0] | ((uint64_t) record->id.idiag_cookie[1] << 32);
                    take (socket, v6only);
                    if (! dump)
                        return true;
                }
            }
        }

        uint32_t sequence = 0;
    };

    inet_diag_sockid socketOwnerNoId()
    {
        inet_diag_sockid id {};
        id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
        id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
        return id;
    }

    void socketOwnerAdd (std::vector<VLocalSocket>& list, const VLocalSocket& socket)
    {
        for (const auto& s : list)
            if (s.VsameAs (socket))
                return;
        list.push_back (socket);
    }
}

bool VLocalSocket::VsameAs (const VLocalSocket& other) const
{
    if (cookie != 0 && other.cookie != 0)
        return cookie == other.cookie;
    return inode != 0 && inode == other.inode;
}

VLocalSocketOwner VLocalSocketOwner::Vof (std::vector<VLocalSocket> list)
{
    VLocalSocketOwner owner;
    owner.sockets = std::move (list);
    if (owner.sockets.empty())
        return owner;
    owner.found = true;
    owner.uid = owner.sockets.front().uid;
    owner.inode = owner.sockets.front().inode;
    for (const auto& s : owner.sockets)
        owner.mixed = owner.mixed || s.uid != owner.uid;
    return owner;
}

bool VLocalSocketOwner::VisThisUser() const
{
    return found && ! mixed && uid == ::geteuid();
}

std::string VLocalSocketOwner::Vdescribe() const
{
    if (! found)
        return "no socket";
    if (mixed)
        return "sockets of several users";
    return "uid " + std::to_string ((unsigned long) uid);
}

VLocalSocketOwner VLocalSocketOwner::VlookUpIn (const std::string& udpTable, const std::string& udp6Table, const sockaddr_in& from)
{
    // Both families always: a dual-stack socket sends IPv4 datagrams, and sockets of two
    // users may share a port.
    std::vector<VLocalSocket> sockets;
    socketOwnerScan (udpTable, AF_INET, from, sockets);
    socketOwnerScan (udp6Table, AF_INET6, from, sockets);
    return Vof (std::move (sockets));
}

bool VLocalSocketOwner::VlookUpByDiagnostics (const sockaddr_in& from, VLocalSocketOwner& owner)
{
    // The kernel keeps only the sockets on the sender's port; the address and the
    // IPv6-only flag are compared here.
    SocketOwnerDiagnostics diagnostics;
    std::vector<VLocalSocket> sockets;
    for (const int family : { AF_INET, AF_INET6 })
    {
        auto id = socketOwnerNoId();
        id.idiag_sport = from.sin_port;
        int error = 0;
        const bool answered = diagnostics.ask (family, true, id, [&] (const VLocalSocket& socket, bool v6only) {
            if (socket.family == family && socket.localPort == ntohs (from.sin_port)
                && socketOwnerCanSendFrom (socket.family, socket.local, v6only, from.sin_addr.s_addr))
                socketOwnerAdd (sockets, socket);
        }, error);
        if (! answered)
            return false;
    }
    owner = Vof (std::move (sockets));
    return true;
}

VLocalSocketOwner VLocalSocketOwner::VlookUp (const sockaddr_in& from, const sockaddr_in& to, Reach reach)
{
    if (reach == Reach::senders)
        return VlookUpBound (from);

    // The socket an answer from `to` would reach, in each family: the kernel's own
    // look-up of an arriving datagram (an IPv4 one finds a dual-stack socket too).
    SocketOwnerDiagnostics diagnostics;
    std::vector<VLocalSocket> sockets;
    for (const int family : { AF_INET, AF_INET6 })
    {
        auto id = socketOwnerNoId();
        // In a look-up the source is the datagram's (the service), the destination the socket's.
        socketOwnerAddress (to.sin_addr.s_addr, family, reinterpret_cast<uint8_t*> (id.idiag_src));
        socketOwnerAddress (from.sin_addr.s_addr, family, reinterpret_cast<uint8_t*> (id.idiag_dst));
        id.idiag_sport = to.sin_port;
        id.idiag_dport = from.sin_port;
        int error = 0;
        const bool answered = diagnostics.ask (family, false, id, [&] (const VLocalSocket& socket, bool v6only) {
            if (socketOwnerCanSendFrom (socket.family, socket.local, v6only, from.sin_addr.s_addr))
                socketOwnerAdd (sockets, socket);
        }, error);
        if (! answered || (error != 0 && error != ENOENT))
        {
            VLocalSocketOwner unknown;
            unknown.answered = false;
            return unknown;
        }
    }
    return Vof (std::move (sockets));
}

VLocalSocketOwner VLocalSocketOwner::VlookUpBound (const sockaddr_in& address)
{
    VLocalSocketOwner owner;
    if (VlookUpByDiagnostics (address, owner))
        return owner;
    return VlookUpIn (socketOwnerRead ("/proc/net/udp"), socketOwnerRead ("/proc/net/udp6"), address);
}

int VLocalSocketOwner::VisStillOpen (const VLocalSocket& socket, VLocalSocket* answering)
{
    if (socket.cookie == 0 || (socket.family != AF_INET && socket.family != AF_INET6))
        return -1;
    // Asked as a datagram from its peer (or from nowhere) to its own address, with its
    // cookie: the kernel answers only when that very socket is the one found.
    auto id = socketOwnerNoId();
    const size_t size = socket.family == AF_INET ? 4 : 16;
    std::memcpy (id.idiag_src, socket.remote, size);
    std::memcpy (id.idiag_dst, socket.local, size);
    id.idiag_sport = htons (socket.remotePort);
    id.idiag_dport = htons (socket.localPort);
    id.idiag_cookie[0] = (uint32_t) socket.cookie;
    id.idiag_cookie[1] = (uint32_t) (socket.cookie >> 32);
    SocketOwnerDiagnostics diagnostics;
    bool same = false;
    int error = 0;
    if (! diagnostics.ask (socket.family, false, id, [&] (const VLocalSocket& found, bool) { same = found.VsameAs (socket); }, error))
        return -1;
    if (error == ENOENT)
        return 0;
    if (error == 0 && same)
        return 1;
    if (error == ESTALE && answering != nullptr)
    {
        // Another socket comes first for those addresses: which one, asked without the cookie.
        id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
        id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
        diagnostics.ask (socket.family, false, id, [&] (const VLocalSocket& found, bool) { *answering = found; }, error);
    }
    return -1;
}

uint64_t VLocalSocketOwner::VgetRecordsRead()
{
    return socketOwnerRecordsRead.load();
}

//==============================================================================
VLocalSenderCheck::VLocalSenderCheck (std::string serviceName, VLocalSocketOwner::Lookup ownerLookup,
                                      std::shared_ptr<VNetworkClock> serviceClock)
    : service (std::move (serviceName)), lookup (std::move (ownerLookup)), clock (std::move (serviceClock))
{
    if (! lookup)
        lookup = [] (const sockaddr_in& from, const sockaddr_in& to, VLocalSocketOwner::Reach reach) {
            return VLocalSocketOwner::VlookUp (from, to, reach);
        };
    if (clock == nullptr)
        clock = VNetworkClock::VgetSharedSystemClock();
}

uint64_t VLocalSenderCheck::vkey (const sockaddr_in& from)
{
    return ((uint64_t) from.sin_addr.s_addr << 16) | from.sin_port;
}

bool VLocalSenderCheck::vrefusedBefore (const sockaddr_in& from, juce::int64 now)
{
    Refusal entry;
    {
        std::lock_guard<std::mutex> guard (lock);
        const auto found = refusals.find (vkey (from));
        if (found == refusals.end())
            return false;
        entry = std::move (found->second);
        refusals.erase (found);
    }
    // Still there: the refusal holds. Hidden behind a socket seen beside it at the
    // refusal (sockets on any address that share the port): it may still be there.
    // Gone, or behind a socket not seen then: the port changed, ask the whole way.
    bool holds = false, unclear = false;
    for (const auto& socket : entry.sockets)
    {
        VLocalSocket answering;
        ++refusalLookUps;
        const int open = VLocalSocketOwner::VisStillOpen (socket, &answering);
        holds = holds || open == 1;
        unclear = unclear || (open < 0 && std::any_of (entry.beside.begin(), entry.beside.end(),
                                                       [&answering] (const VLocalSocket& b) { return b.VsameAs (answering); }));
        if (holds)
            break;
    }
    holds = holds || (unclear && now - entry.confirmedAt < refusalTrustMs);
    if (holds)
    {
        entry.lastUsed = now;
        std::lock_guard<std::mutex> guard (lock);
        refusals[vkey (from)] = std::move (entry);
    }
    return holds;
}

void VLocalSenderCheck::vrefuse (const sockaddr_in& from, const VLocalSocketOwner& owner, juce::int64 now)
{
    // The sockets that make the refusal: those of another uid, or all of them when the
    // look-up's answer as a whole names another user.
    Refusal entry;
    entry.confirmedAt = entry.lastUsed = now;
    for (const auto& socket : owner.sockets)
        (socket.uid != ::geteuid() ? entry.sockets : entry.beside).push_back (socket);
    if (entry.sockets.empty())
        std::swap (entry.sockets, entry.beside);

    const uid_t key = owner.found && ! owner.mixed ? owner.uid : (uid_t) -1;
    bool log = false;
    {
        std::lock_guard<std::mutex> guard (lock);
        if (! entry.sockets.empty())
        {
            // The refusals are taken at a bounded rate, so that making room by the one
            // used longest ago stays cheap.
            if (refusals.size() >= maxRefusals && refusals.count (vkey (from)) == 0)
                refusals.erase (std::min_element (refusals.begin(), refusals.end(), [] (const auto& a, const auto& b)
                                                  { return a.second.lastUsed < b.second.lastUsed; }));
            refusals[vkey (from)] = std::move (entry);
        }
        if (std::find (refused.begin(), refused.end(), key) == refused.end() && refused.size() < 32)
        {
            refused.push_back (key);
            log = true;
        }
    }
    if (log)
    {
        char address[INET_ADDRSTRLEN] = {};
        ::inet_ntop (AF_INET, &from.sin_addr, address, sizeof (address));
        VUtility::VlogMessageString (2, juce::String (service) + ": Refused a sender at " + juce::String (address) + " port "
                                            + juce::String (ntohs (from.sin_port)) + " that is not of this user ("
                                            + juce::String (owner.Vdescribe()) + ")");
    }
}

bool VLocalSenderCheck::vcheck (const sockaddr_in& from, const sockaddr_in& self, std::vector<VLocalSocket>* holders,
                                juce::int64 now)
{
    ++receiverLookUps;
    const auto receivers = lookup (from, self, VLocalSocketOwner::Reach::receivers);
    if (receivers.answered && ! receivers.VisThisUser())
    {
        vrefuse (from, receivers, now);
        return false;
    }

    ++senderLookUps;
    const auto senders = lookup (from, self, VLocalSocketOwner::Reach::senders);
    if (! senders.VisThisUser())
    {
        vrefuse (from, senders, now);
        return false;
    }
    if (holders != nullptr)
        *holders = senders.sockets;
    return true;
}

bool VLocalSenderCheck::Vallows (const sockaddr_in& from, const sockaddr_in& self, std::vector<VLocalSocket>* holders)
{
    const auto now = clock->VgetMilliseconds();
    if (vrefusedBefore (from, now))
        return false;
    return vcheck (from, self, holders, now);
}

bool VLocalSenderCheck::vroom (bool known, juce::int64 now, bool take)
{
    const juce::int64 second = now >= 0 ? now / 1000 : (now - 999) / 1000;
    if (second != share.second)
        share = Share { second, 0, 0 };
    if (share.all >= maxRefusalsPerSecond || (known && share.known >= maxKnownRefusalsPerSecond))
        return false;
    if (take)
    {
        ++share.all;
        share.known += known ? 1 : 0;
    }
    return true;
}

void VLocalSenderCheck::vshed (juce::int64 now)
{
    ++shed;
    bool log = false;
    {
        std::lock_guard<std::mutex> guard (lock);
        // A burst ends with a second in which nothing was shed.
        log = ! shedding || now - lastShedAt >= 1000;
        shedding = true;
        lastShedAt = now;
    }
    if (log)
        VUtility::VlogMessageString (2, juce::String (service) + ": More than " + juce::String (maxRefusalsPerSecond)
                                            + " refusals a second: the rest are dropped unanswered");
}

VLocalSenderCheck::Admission VLocalSenderCheck::Vadmit (const sockaddr_in& from, const sockaddr_in& self,
                                                        std::vector<VLocalSocket>* holders)
{
    const auto now = clock->VgetMilliseconds();
    // A sender refused before is asked again only within the known share; any other is
    // asked while the second has refusals left, and takes one only when it is refused.
    bool known = false, room = false;
    {
        std::lock_guard<std::mutex> guard (lock);
        known = refusals.count (vkey (from)) != 0;
        room = vroom (known, now, false);
    }
    if (! room)
    {
        vshed (now);
        return Admission::shed;
    }
    const bool byCache = known && vrefusedBefore (from, now);
    if (! byCache && vcheck (from, self, holders, now))
        return Admission::allowed;
    std::lock_guard<std::mutex> guard (lock);
    vroom (byCache, now, true);
    return Admission::refused;
}

bool VLocalSenderCheck::VmayRefuse()
{
    const auto now = clock->VgetMilliseconds();
    bool room = false;
    {
        std::lock_guard<std::mutex> guard (lock);
        room = vroom (true, now, true);
    }
    if (! room)
        vshed (now);
    return room;
}

bool VLocalSenderCheck::VstillHolds (const sockaddr_in& from, const sockaddr_in& self, const std::vector<VLocalSocket>& holders)
{
    std::vector<VLocalSocket> now;
    if (! Vallows (from, self, &now))
        return false;
    if (holders.empty() || now.empty())
        return true;
    for (const auto& before : holders)
        for (const auto& socket : now)
            if (before.VsameAs (socket))
                return true;
    return false;
}
