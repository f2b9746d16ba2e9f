#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

/**
    Who owns a UDP socket on this machine, as the kernel says: the local Dante services
    speak UDP on 127.0.0.1, where any account of the machine can send, so they take
    clients and settings only from sockets of the user who runs them.

    `VlookUp` finds the sockets bound to the sender's address and port (the address
    itself or any address, IPv4 and IPv4-mapped IPv6; a socket connected elsewhere
    cannot have sent to `to`) in the kernel's socket diagnostics (NETLINK_SOCK_DIAG),
    or in /proc/net/udp and /proc/net/udp6 where the kernel has no UDP diagnostics,
    and whether one of them is a descriptor of this process (its inode among the
    "socket:[…]" links of /proc/self/fd). Where several sockets share the port, they
    all count: the owner is known only when they have one uid. The text tables cost
    the kernel a walk of its socket table per page read, which a machine with
    thousands of UDP sockets makes slow; the diagnostics walk it once.
*/
struct VLocalSocketOwner
{
    bool found = false;            ///< at least one socket holds the address
    bool mixed = false;            ///< sockets of more than one uid share it
    uid_t uid = 0;
    uint64_t inode = 0;
    bool ofThisProcess = false;

    /** Found, of one uid, and that uid the effective one of this process. */
    bool VisThisUser() const;
    /** For log lines: "uid 1000", "no socket", "several users". */
    std::string Vdescribe() const;

    using Lookup = std::function<VLocalSocketOwner (const sockaddr_in& from, const sockaddr_in& to)>;

    /** The owner of the UDP socket sending from `from` to `to` (both IPv4). */
    static VLocalSocketOwner VlookUp (const sockaddr_in& from, const sockaddr_in& to);
    /** The owner of the UDP socket bound to `address` (a service's port): the same look-up
        without the destination. */
    static VLocalSocketOwner VlookUpBound (const sockaddr_in& address);
    /** The look-up through the kernel's socket diagnostics alone: false when the kernel
        cannot answer (`owner` untouched); `to` may be null, as for `VlookUpBound`. */
    static bool VlookUpByDiagnostics (const sockaddr_in& from, const sockaddr_in* to, VLocalSocketOwner& owner);
    /** Reads tables in the /proc/net/udp and /proc/net/udp6 formats (tests). */
    static VLocalSocketOwner VlookUpIn (const std::string& udpTable, const std::string& udp6Table,
                                        const sockaddr_in& from, const sockaddr_in* to);
};

/**
    A service's check of its senders: a sender is allowed when its socket belongs to
    this user. A refusal is logged once per uid (at most 32 are remembered). Any thread.
*/
class VLocalSenderCheck
{
public:
    /** `service` names the service in log lines; a null `lookup` asks the kernel. */
    VLocalSenderCheck (std::string service, VLocalSocketOwner::Lookup lookup);

    /** Whether `from` (a datagram's sender) may register or change settings with the
        service bound at `self`. */
    bool Vallows (const sockaddr_in& from, const sockaddr_in& self);

private:
    std::string service;
    VLocalSocketOwner::Lookup lookup;
    std::mutex lock;
    std::vector<uid_t> refused;
};
