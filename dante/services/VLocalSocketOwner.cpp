#include "dante/services/VLocalSocketOwner.h"

#include "core/VLog.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

namespace
{
    /** One address as the tables print it: the words of the address as the kernel
        holds them, each printed as a host-order number. */
    struct SocketOwnerAddress
    {
        std::vector<uint32_t> words;
        uint16_t port = 0;
        bool any() const
        {
            for (auto w : words)
                if (w != 0)
                    return false;
            return true;
        }
    };

    bool socketOwnerParseAddress (const std::string& text, size_t wordCount, SocketOwnerAddress& out)
    {
        const auto colon = text.find (':');
        if (colon != wordCount * 8 || text.size() < colon + 2 || text.size() > colon + 5)
            return false;
        out.words.clear();
        for (size_t i = 0; i < wordCount; ++i)
        {
            uint32_t word = 0;
            for (size_t j = 0; j < 8; ++j)
            {
                const char c = text[i * 8 + j];
                const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                                 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
                if (digit < 0)
                    return false;
                word = (word << 4) | (uint32_t) digit;
            }
            out.words.push_back (word);
        }
        uint32_t port = 0;
        for (size_t j = colon + 1; j < text.size(); ++j)
        {
            const char c = text[j];
            const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                             : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (digit < 0)
                return false;
            port = (port << 4) | (uint32_t) digit;
        }
        out.port = (uint16_t) port;
        return true;
    }

    /** The words an IPv4 address has in the table of its family (1 word) or as an
        IPv4-mapped IPv6 address (4 words). */
    std::vector<uint32_t> socketOwnerWords (in_addr_t address, size_t wordCount)
    {
        if (wordCount == 1)
            return { (uint32_t) address };
        in6_addr mapped {};
        mapped.s6_addr[10] = 0xFF;
        mapped.s6_addr[11] = 0xFF;
        std::memcpy (mapped.s6_addr + 12, &address, 4);
        std::vector<uint32_t> words (4);
        std::memcpy (words.data(), mapped.s6_addr, 16);
        return words;
    }

    std::set<uint64_t> socketOwnerOwnInodes()
    {
        std::set<uint64_t> inodes;
        DIR* folder = ::opendir ("/proc/self/fd");
        if (folder == nullptr)
            return inodes;
        const int own = ::dirfd (folder);
        while (const dirent* entry = ::readdir (folder))
        {
            if (entry->d_name[0] == '.' || std::atoi (entry->d_name) == own)
                continue;
            char target[64] = {};
            const std::string path = std::string ("/proc/self/fd/") + entry->d_name;
            const ssize_t length = ::readlink (path.c_str(), target, sizeof (target) - 1);
            unsigned long long inode = 0;
            if (length > 0 && std::sscanf (target, "socket:[%llu]", &inode) == 1)
                inodes.insert ((uint64_t) inode);
        }
        ::closedir (folder);
        return inodes;
    }

    std::string socketOwnerRead (const char* path)
    {
        std::ifstream in (path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    struct SocketOwnerMatch
    {
        uid_t uid;
        uint64_t inode;
    };

    /** Whether a socket bound at `local` (connected to `remote`, or to nothing) can be
        the one sending from `from` to `to`: bound to that address or any address on its
        port, and, with `to`, not connected elsewhere. */
    bool socketOwnerCouldHaveSent (const SocketOwnerAddress& local, const SocketOwnerAddress& remote,
                                   const std::vector<uint32_t>& wantedLocal, const std::vector<uint32_t>& wantedRemote,
                                   const sockaddr_in& from, const sockaddr_in* to)
    {
        if (local.port != ntohs (from.sin_port) || ! (local.any() || local.words == wantedLocal))
            return false;
        return to == nullptr || remote.any() || (remote.words == wantedRemote && remote.port == ntohs (to->sin_port));
    }

    /** The sockets of one table bound to `from` (or any address) on its port; with
        `to`, sockets connected elsewhere are left out. */
    std::vector<SocketOwnerMatch> socketOwnerScan (const std::string& table, size_t wordCount, const sockaddr_in& from,
                                                   const sockaddr_in* to)
    {
        std::vector<SocketOwnerMatch> matches;
        const auto wantedLocal = socketOwnerWords (from.sin_addr.s_addr, wordCount);
        const auto wantedRemote = to != nullptr ? socketOwnerWords (to->sin_addr.s_addr, wordCount) : std::vector<uint32_t>();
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
            SocketOwnerAddress local, remote;
            if (! socketOwnerParseAddress (f[1], wordCount, local) || ! socketOwnerParseAddress (f[2], wordCount, remote))
                continue;
            if (! socketOwnerCouldHaveSent (local, remote, wantedLocal, wantedRemote, from, to))
                continue;
            char* end = nullptr;
            const unsigned long uid = std::strtoul (f[7].c_str(), &end, 10);
            if (end == f[7].c_str() || *end != 0)
                continue;
            const unsigned long long inode = std::strtoull (f[9].c_str(), &end, 10);
            if (end == f[9].c_str() || *end != 0)
                continue;
            matches.push_back ({ (uid_t) uid, (uint64_t) inode });
        }
        return matches;
    }

    /** The same selection as `socketOwnerScan`, over the UDP sockets of one family as
        the kernel's socket diagnostics list them (what `ss` reads): no table text is
        made and parsed, and the kernel walks its table once. False when the kernel
        cannot answer (no UDP diagnostics, an error, no answer within a second). */
    bool socketOwnerDiagnose (int family, const sockaddr_in& from, const sockaddr_in* to,
                              std::vector<SocketOwnerMatch>& matches)
    {
        const size_t wordCount = family == AF_INET ? 1 : 4;
        const auto wantedLocal = socketOwnerWords (from.sin_addr.s_addr, wordCount);
        const auto wantedRemote = to != nullptr ? socketOwnerWords (to->sin_addr.s_addr, wordCount) : std::vector<uint32_t>();
        const int fd = ::socket (AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
        if (fd < 0)
            return false;
        struct
        {
            nlmsghdr header;
            inet_diag_req_v2 body;
        } request {};
        request.header.nlmsg_len = sizeof (request);
        request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
        request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
        request.body.sdiag_family = (uint8_t) family;
        request.body.sdiag_protocol = IPPROTO_UDP;
        request.body.idiag_states = ~0u;
        request.body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
        request.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
        sockaddr_nl kernel {};
        kernel.nl_family = AF_NETLINK;
        bool complete = false, failed = ::sendto (fd, &request, sizeof (request), 0, reinterpret_cast<const sockaddr*> (&kernel),
                                                  sizeof (kernel)) != (ssize_t) sizeof (request);
        std::vector<SocketOwnerMatch> found;
        alignas (nlmsghdr) char buffer[32768];
        while (! complete && ! failed)
        {
            pollfd wait { fd, POLLIN, 0 };
            sockaddr_nl sender {};
            socklen_t senderLength = sizeof (sender);
            const ssize_t got = ::poll (&wait, 1, 1000) > 0
                                    ? ::recvfrom (fd, buffer, sizeof (buffer), MSG_DONTWAIT, reinterpret_cast<sockaddr*> (&sender), &senderLength)
                                    : -1;
            // Another process of the machine may send to this socket too: an answer that
            // does not come from the kernel could name any owner, so the tables decide.
            if (got <= 0 || senderLength < sizeof (sender) || sender.nl_family != AF_NETLINK || sender.nl_pid != 0)
            {
                failed = true;
                break;
            }
            size_t left = (size_t) got;
            for (auto* message = reinterpret_cast<const nlmsghdr*> (buffer); NLMSG_OK (message, left);
                 message = NLMSG_NEXT (message, left))
            {
                if (message->nlmsg_type == NLMSG_DONE)
                {
                    complete = true;
                    break;
                }
                if (message->nlmsg_type != SOCK_DIAG_BY_FAMILY || message->nlmsg_len < NLMSG_LENGTH (sizeof (inet_diag_msg)))
                {
                    failed = true;       // NLMSG_ERROR: the kernel has no UDP diagnostics
                    break;
                }
                const auto* socket = static_cast<const inet_diag_msg*> (NLMSG_DATA (message));
                if (socket->idiag_family != family)
                    continue;
                SocketOwnerAddress local, remote;
                local.words.assign (socket->id.idiag_src, socket->id.idiag_src + wordCount);
                local.port = ntohs (socket->id.idiag_sport);
                remote.words.assign (socket->id.idiag_dst, socket->id.idiag_dst + wordCount);
                remote.port = ntohs (socket->id.idiag_dport);
                if (socketOwnerCouldHaveSent (local, remote, wantedLocal, wantedRemote, from, to))
                    found.push_back ({ (uid_t) socket->idiag_uid, (uint64_t) socket->idiag_inode });
            }
        }
        ::close (fd);
        if (! complete)
            return false;
        matches = std::move (found);
        return true;
    }

    VLocalSocketOwner socketOwnerOf (const std::vector<SocketOwnerMatch>& matches)
    {
        VLocalSocketOwner owner;
        if (matches.empty())
            return owner;
        owner.found = true;
        owner.uid = matches.front().uid;
        owner.inode = matches.front().inode;
        for (const auto& m : matches)
            owner.mixed = owner.mixed || m.uid != owner.uid;
        const auto own = socketOwnerOwnInodes();
        owner.ofThisProcess = own.count (owner.inode) != 0;
        return owner;
    }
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
    return "uid " + std::to_string ((unsigned long) uid) + (ofThisProcess ? " (this process)" : "");
}

VLocalSocketOwner VLocalSocketOwner::VlookUpIn (const std::string& udpTable, const std::string& udp6Table,
                                                const sockaddr_in& from, const sockaddr_in* to)
{
    // A socket of the sender's own family answers; the IPv6 table only when none does
    // (an IPv6-only socket on the same port cannot have sent an IPv4 datagram).
    auto matches = socketOwnerScan (udpTable, 1, from, to);
    if (matches.empty())
        matches = socketOwnerScan (udp6Table, 4, from, to);
    return socketOwnerOf (matches);
}

bool VLocalSocketOwner::VlookUpByDiagnostics (const sockaddr_in& from, const sockaddr_in* to, VLocalSocketOwner& owner)
{
    // The IPv6 sockets count only where no IPv4 one holds the address, as in the tables.
    std::vector<SocketOwnerMatch> matches;
    if (! socketOwnerDiagnose (AF_INET, from, to, matches))
        return false;
    if (matches.empty() && ! socketOwnerDiagnose (AF_INET6, from, to, matches))
        return false;
    owner = socketOwnerOf (matches);
    return true;
}

VLocalSocketOwner VLocalSocketOwner::VlookUp (const sockaddr_in& from, const sockaddr_in& to)
{
    VLocalSocketOwner owner;
    if (VlookUpByDiagnostics (from, &to, owner))
        return owner;
    return VlookUpIn (socketOwnerRead ("/proc/net/udp"), socketOwnerRead ("/proc/net/udp6"), from, &to);
}

VLocalSocketOwner VLocalSocketOwner::VlookUpBound (const sockaddr_in& address)
{
    VLocalSocketOwner owner;
    if (VlookUpByDiagnostics (address, nullptr, owner))
        return owner;
    return VlookUpIn (socketOwnerRead ("/proc/net/udp"), socketOwnerRead ("/proc/net/udp6"), address, nullptr);
}

VLocalSenderCheck::VLocalSenderCheck (std::string serviceName, VLocalSocketOwner::Lookup ownerLookup)
    : service (std::move (serviceName)), lookup (std::move (ownerLookup))
{
    if (! lookup)
        lookup = [] (const sockaddr_in& from, const sockaddr_in& to) { return VLocalSocketOwner::VlookUp (from, to); };
}

bool VLocalSenderCheck::Vallows (const sockaddr_in& from, const sockaddr_in& self)
{
    const auto owner = lookup (from, self);
    if (owner.VisThisUser())
        return true;
    const uid_t key = owner.found && ! owner.mixed ? owner.uid : (uid_t) -1;
    std::lock_guard<std::mutex> guard (lock);
    if (std::find (refused.begin(), refused.end(), key) == refused.end() && refused.size() < 32)
    {
        refused.push_back (key);
        char address[INET_ADDRSTRLEN] = {};
        ::inet_ntop (AF_INET, &from.sin_addr, address, sizeof (address));
        VUtility::VlogMessageString (2, juce::String (service) + ": Refused a sender at " + juce::String (address) + " port "
                                            + juce::String (ntohs (from.sin_port)) + " that is not of this user ("
                                            + juce::String (owner.Vdescribe()) + ")");
    }
    return false;
}
