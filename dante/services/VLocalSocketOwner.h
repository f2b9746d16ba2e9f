#pragma once

#include "net/VNetworkClock.h"

#include <netinet/in.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

/** One UDP socket as the kernel describes it. */
struct VLocalSocket
{
    int family = AF_INET;        ///< AF_INET, or AF_INET6 (a dual-stack or IPv4-mapped socket)
    uint8_t local[16] {};        ///< the bound address in network order (4 bytes used for AF_INET)
    uint8_t remote[16] {};       ///< the connected address; zero when not connected
    uint16_t localPort = 0;
    uint16_t remotePort = 0;
    uid_t uid = 0;
    uint64_t inode = 0;
    uint64_t cookie = 0;         ///< the kernel's own identity of the socket; 0 where not known (text tables)

    /** The same socket: by cookie where both have one, else by a non-zero inode. */
    bool VsameAs (const VLocalSocket& other) const;
};

/**
    Who owns the UDP sockets that could have sent a datagram to a local service: the local
    Dante services speak UDP on 127.0.0.1, where any account of the machine can send, so
    they take clients and settings only from sockets of the user who runs them.

    Two questions, both answered by the kernel's socket diagnostics (NETLINK_SOCK_DIAG):
    - `Reach::senders`: every socket that could have sent from the address, in both
      families: bound to the address itself or to any address on its port, IPv4, or IPv6
      on any address or the IPv4-mapped address unless it is IPv6-only; connected or not
      (a connected UDP socket still sends anywhere with sendto). The kernel is asked only
      for the sockets on that port, so the answer costs a walk of its table inside the
      kernel and no reading of the machine's other sockets. Where the kernel has no UDP
      diagnostics, /proc/net/udp and /proc/net/udp6 are read instead (every IPv6 socket
      on any address counts there: the tables do not tell IPv6-only ones apart).
    - `Reach::receivers`: the sockets an answer to the address would reach, one per
      family, each found by an exact look-up of the kernel (no walk of its table); not
      answered (`answered` false) without UDP diagnostics.
    Where several sockets count, they all do: the owner is known only when they have one
    uid. Any thread.
*/
struct VLocalSocketOwner
{
    bool answered = true;          ///< false: the kernel could not be asked this way
    bool found = false;            ///< at least one socket counts
    bool mixed = false;            ///< sockets of more than one uid count
    uid_t uid = 0;                 ///< the uid of the first socket
    uint64_t inode = 0;            ///< the inode of the first socket
    std::vector<VLocalSocket> sockets;   ///< every socket that counts

    /** Found, of one uid, and that uid the effective one of this process. */
    bool VisThisUser() const;
    /** For log lines: "uid 1000", "no socket", "sockets of several users". */
    std::string Vdescribe() const;
    /** The summary of a list of sockets. */
    static VLocalSocketOwner Vof (std::vector<VLocalSocket> sockets);

    enum class Reach { senders, receivers };
    using Lookup = std::function<VLocalSocketOwner (const sockaddr_in& from, const sockaddr_in& to, Reach reach)>;

    /** The sockets that could have sent from `from` (IPv4) to `to`, or that an answer from
        `to` would reach. */
    static VLocalSocketOwner VlookUp (const sockaddr_in& from, const sockaddr_in& to, Reach reach = Reach::senders);
    /** The sockets holding `address` (a service's port): every socket that could send from it. */
    static VLocalSocketOwner VlookUpBound (const sockaddr_in& address);
    /** The senders through the socket diagnostics alone: false when the kernel cannot answer
        (`owner` untouched). */
    static bool VlookUpByDiagnostics (const sockaddr_in& from, VLocalSocketOwner& owner);
    /** The senders read from tables in the /proc/net/udp and /proc/net/udp6 formats. */
    static VLocalSocketOwner VlookUpIn (const std::string& udpTable, const std::string& udp6Table, const sockaddr_in& from);

    /** Whether that very socket is still open, asked of the kernel by its own addresses
        and cookie (an exact look-up): 1 it is, 0 no socket has its addresses any more, -1
        another socket answers for them first (then `answering`, when given, gets that
        socket) or the kernel cannot tell. */
    static int VisStillOpen (const VLocalSocket& socket, VLocalSocket* answering = nullptr);
    /** How many socket records the diagnostics have handed this process so far (tests). */
    static uint64_t VgetRecordsRead();
};

/**
    A service's check of its senders: a sender may take, use or keep a place only while
    every socket that could have sent from its address belongs to this user. Any thread.

    In the order asked, each step decided alone when it refuses:
    1. a sender refused before (a cache of `maxRefusals` senders): the refusal holds
       while the other user's socket that made it is still open, asked by one exact
       look-up of that socket; when a socket seen beside it at the refusal answers for its
       addresses first (both on any address), the refusal holds for `refusalTrustMs`
       after the last whole look-up; any other answer asks the whole way again;
    2. the sockets an answer would reach (exact look-ups): one of another user, or none
       at all (the sender is gone, or sends from a socket connected elsewhere, which no
       client of the services does), refuses;
    3. every socket that could have sent (the port's sockets): all of this user allows.
    So a refused sender costs no walk of the kernel's socket table, and an allowed one
    costs one per family. A refusal is logged once per uid (at most 32 are remembered).

    A sender that holds no place (`Vadmit`, `VmayRefuse`) is refused at most
    `maxRefusalsPerSecond` times in each second of the clock, in all; at most
    `maxKnownRefusalsPerSecond` of those go to senders the cache already refuses and to
    requests refused without a look-up, so that the rest stays for senders asking for the
    first time (this user's new client among them) while a flood from known senders runs.
    Past its share a sender is shed before any look-up: no answer, counted
    (`VgetShed`), logged once per burst. A place's own checks (`Vallows`, `VstillHolds`)
    are never shed.
*/
class VLocalSenderCheck
{
public:
    static constexpr size_t maxRefusals = 1024;
    static constexpr int refusalTrustMs = 1000;
    static constexpr int maxRefusalsPerSecond = 100;
    static constexpr int maxKnownRefusalsPerSecond = maxRefusalsPerSecond / 2;

    /** `service` names the service in log lines; a null `lookup` asks the kernel; a null
        `clock` reads the system's. */
    VLocalSenderCheck (std::string service, VLocalSocketOwner::Lookup lookup,
                       std::shared_ptr<VNetworkClock> clock = nullptr);

    /** Whether `from` (a datagram's sender) may take a place or change settings with the
        service bound at `self`; when allowed, `holders` (if given) gets the sockets that
        hold the sender's address, which the place keeps as its identity. */
    bool Vallows (const sockaddr_in& from, const sockaddr_in& self, std::vector<VLocalSocket>* holders = nullptr);

    /** Whether a place taken with `holders` may still be used from `from`: allowed now,
        and one of those sockets still among the holders (a place is never handed to
        another socket by its address alone). Holders the look-up did not identify
        compare as the same. */
    bool VstillHolds (const sockaddr_in& from, const sockaddr_in& self, const std::vector<VLocalSocket>& holders);

    enum class Admission
    {
        allowed,     ///< this user's: `holders` has the sockets
        refused,     ///< another user's, within this second's refusals: answer it
        shed         ///< past this second's refusals: drop it unanswered (no look-up asked)
    };

    /** `Vallows` for a sender that holds no place and asks for one, within the share of
        refusals: a sender the cache refuses costs no look-up past the known share, and
        no sender costs one once the second's refusals are spent. */
    Admission Vadmit (const sockaddr_in& from, const sockaddr_in& self, std::vector<VLocalSocket>* holders = nullptr);

    /** Whether a refusal that needs no look-up (a request from a sender that holds no
        place) may be answered now: it takes a place of the known share; false sheds it. */
    bool VmayRefuse();

    /** How many whole look-ups (step 3), exact ones (step 2) and exact look-ups of a
        refusal's socket (step 1) were asked (tests). */
    int VgetSenderLookUps() const { return senderLookUps.load(); }
    int VgetReceiverLookUps() const { return receiverLookUps.load(); }
    int VgetRefusalLookUps() const { return refusalLookUps.load(); }
    /** How many refusals were shed: dropped unanswered past their share (any thread). */
    juce::int64 VgetShed() const { return shed.load(); }

private:
    struct Refusal
    {
        std::vector<VLocalSocket> sockets;   ///< the sockets of another user that made it
        std::vector<VLocalSocket> beside;    ///< the other sockets seen with them
        juce::int64 confirmedAt = 0;         ///< the last whole look-up that found them
        juce::int64 lastUsed = 0;
    };

    /** The refusals of one second of the clock. */
    struct Share
    {
        juce::int64 second = -1;
        int all = 0;
        int known = 0;
    };

    std::string service;
    VLocalSocketOwner::Lookup lookup;
    std::shared_ptr<VNetworkClock> clock;
    std::mutex lock;
    std::vector<uid_t> refused;              ///< logged uids
    std::unordered_map<uint64_t, Refusal> refusals;   ///< by address and port
    Share share;
    juce::int64 lastShedAt = 0;
    bool shedding = false;
    std::atomic<int> senderLookUps { 0 };
    std::atomic<int> receiverLookUps { 0 };
    std::atomic<int> refusalLookUps { 0 };
    std::atomic<juce::int64> shed { 0 };

    static uint64_t vkey (const sockaddr_in& from);
    bool vrefusedBefore (const sockaddr_in& from, juce::int64 now);
    void vrefuse (const sockaddr_in& from, const VLocalSocketOwner& owner, juce::int64 now);
    /** The check of steps 2 and 3, after the cache. */
    bool vcheck (const sockaddr_in& from, const sockaddr_in& self, std::vector<VLocalSocket>* holders, juce::int64 now);
    /** Whether this second's share has room for a refusal of that kind (taken when `take`). Locked. */
    bool vroom (bool known, juce::int64 now, bool take);
    /** Counts a shed refusal, logged at the start of a burst. */
    void vshed (juce::int64 now);
};
