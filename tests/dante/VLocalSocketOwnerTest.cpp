// Who owns the UDP sockets that could have sent from a loopback address, as the kernel
// says: a socket of this process, one of a forked child (same user, another process),
// the table rules (shared ports, connected sockets, both families), the sockets of
// another user sharing a port of this user (as root), what a look-up costs, and the
// sender check's refusals.
#include "dante/services/VLocalSocketOwner.h"
#include "net/VNetTestSupport.h"
#include "support/VSkipUnlessCI.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
    sockaddr_in lsoLoopback (uint16_t port)
    {
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        a.sin_port = htons (port);
        return a;
    }

    /** A UDP socket bound to 127.0.0.1 on a free port; the port or 0. */
    int lsoBoundSocket (uint16_t& port)
    {
        const int fd = ::socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = lsoLoopback (0);
        socklen_t length = sizeof (a);
        if (fd < 0 || ::bind (fd, reinterpret_cast<const sockaddr*> (&a), sizeof (a)) != 0
            || ::getsockname (fd, reinterpret_cast<sockaddr*> (&a), &length) != 0)
            port = 0;
        else
            port = ntohs (a.sin_port);
        return fd;
    }

    const char* const lsoHead = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode ref pointer drops\n";
    const char* const lso6Head = "  sl  local_address                         remote_address                        st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode ref pointer drops\n";

    std::string lsoRow (const char* local, const char* remote, unsigned uid, unsigned inode)
    {
        char row[256];
        std::snprintf (row, sizeof (row), "  1: %s %s 07 00000000:00000000 00:00000000 00000000 %5u        0 %u 2 0000000000000000 0\n",
                       local, remote, uid, inode);
        return row;
    }
}

TEST (VLocalSocketOwnerTest, ASocketOfThisProcessAndOneOfAChildAreFoundWithTheirUser)
{
    const sockaddr_in service = lsoLoopback (8850);

    uint16_t ownPort = 0;
    const int own = lsoBoundSocket (ownPort);
    ASSERT_NE (ownPort, 0);
    auto owner = VLocalSocketOwner::VlookUp (lsoLoopback (ownPort), service);
    EXPECT_TRUE (owner.found);
    EXPECT_EQ (owner.uid, ::geteuid());
    EXPECT_TRUE (owner.VisThisUser());

    // A child of this user binds a socket and holds it until told to end.
    int portPipe[2], endPipe[2];
    ASSERT_EQ (::pipe (portPipe), 0);
    ASSERT_EQ (::pipe (endPipe), 0);
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        ::close (own);
        uint16_t port = 0;
        lsoBoundSocket (port);
        (void) ::write (portPipe[1], &port, sizeof (port));
        char done = 0;
        (void) ::read (endPipe[0], &done, 1);
        ::_exit (0);
    }
    uint16_t childPort = 0;
    ASSERT_EQ (::read (portPipe[0], &childPort, sizeof (childPort)), (ssize_t) sizeof (childPort));
    ASSERT_NE (childPort, 0);
    owner = VLocalSocketOwner::VlookUp (lsoLoopback (childPort), service);
    EXPECT_TRUE (owner.found);
    EXPECT_EQ (owner.uid, ::geteuid());
    EXPECT_TRUE (owner.VisThisUser());
    (void) ::write (endPipe[1], "x", 1);
    int status = 0;
    ::waitpid (child, &status, 0);
    for (int fd : { portPipe[0], portPipe[1], endPipe[0], endPipe[1] })
        ::close (fd);

    // Once the child is gone its port holds no socket: nobody may send from it.
    owner = VLocalSocketOwner::VlookUp (lsoLoopback (childPort), service);
    EXPECT_FALSE (owner.found);
    EXPECT_FALSE (owner.VisThisUser());
    ::close (own);
}

TEST (VLocalSocketOwnerTest, TheTablesRulesForSharedConnectedAndMappedSockets)
{
    // The sender: 127.0.0.1 port 0x9C40 (40000); the service: 127.0.0.1 port 8850 (0x2292).
    const sockaddr_in from = lsoLoopback (40000);
    const unsigned me = ::geteuid();
    const unsigned other = me + 1;
    struct Case
    {
        const char* what;
        std::string udp, udp6;
        bool found, mixed;
        unsigned uid;
    };
    const Case cases[] = {
        { "bound to the address", lsoRow ("0100007F:9C40", "00000000:0000", me, 11), "", true, false, me },
        { "bound to any address", lsoRow ("00000000:9C40", "00000000:0000", other, 12), "", true, false, other },
        { "connected to the service", lsoRow ("0100007F:9C40", "0100007F:2292", me, 13), "", true, false, me },
        // A connected UDP socket still sends anywhere with sendto.
        { "connected elsewhere", lsoRow ("0100007F:9C40", "0100007F:2293", other, 16), "", true, false, other },
        { "another port", lsoRow ("0100007F:9C41", "00000000:0000", me, 14), "", false, false, 0 },
        { "another address", lsoRow ("0200007F:9C40", "00000000:0000", me, 15), "", false, false, 0 },
        { "the port shared by two users", lsoRow ("0100007F:9C40", "00000000:0000", me, 17)
                                          + lsoRow ("00000000:9C40", "00000000:0000", other, 18), "", true, true, me },
        { "an IPv4-mapped IPv6 socket",
          "", lsoRow ("0000000000000000FFFF00000100007F:9C40", "00000000000000000000000000000000:0000", other, 19),
          true, false, other },
        { "an IPv6 socket on any address",
          "", lsoRow ("00000000000000000000000000000000:9C40", "00000000000000000000000000000000:0000", me, 20),
          true, false, me },
        // Both families always count: a dual-stack socket of another user beside one of
        // this user on a shared port could have sent the datagram as well.
        { "a dual-stack socket of another user beside an IPv4 one",
          lsoRow ("00000000:9C40", "00000000:0000", me, 21),
          lsoRow ("00000000000000000000000000000000:9C40", "00000000000000000000000000000000:0000", other, 22),
          true, true, me },
        { "an IPv4-mapped socket of another user beside an IPv4 one",
          lsoRow ("0100007F:9C40", "00000000:0000", me, 23),
          lsoRow ("0000000000000000FFFF00000100007F:9C40", "00000000000000000000000000000000:0000", other, 24),
          true, true, me },
        { "the IPv4-mapped any address", "",
          lsoRow ("0000000000000000FFFF000000000000:9C40", "00000000000000000000000000000000:0000", other, 25),
          true, false, other },
        { "an IPv6 socket on another address", "",
          lsoRow ("00000000000000000000000001000000:9C40", "00000000000000000000000000000000:0000", other, 26),
          false, false, 0 },
        { "rows that do not parse", "  1: 0100007F:9C40 00000000:0000 07\n  2: zz:9C40 00000000:0000 07 0:0 0:0 0 5 0 1\n",
          "", false, false, 0 },
    };
    for (const auto& c : cases)
    {
        const auto owner = VLocalSocketOwner::VlookUpIn (lsoHead + c.udp, lso6Head + c.udp6, from);
        EXPECT_EQ (owner.found, c.found) << c.what;
        EXPECT_EQ (owner.mixed, c.mixed) << c.what;
        if (c.found)
            EXPECT_EQ (owner.uid, c.uid) << c.what;
        EXPECT_EQ (owner.VisThisUser(), c.found && ! c.mixed && c.uid == me) << c.what;
    }
}

namespace
{
    std::string lsoTable (const char* path)
    {
        std::ifstream in (path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    /** A UDP socket of `family` bound to `address` (IPv4 text, or "::" for IPv6 any) on
        `port` (0: a free one), connected to `peer` when not null; the port or 0. */
    int lsoSocket (int family, const char* address, uint16_t& port, const sockaddr_in* peer, bool shared)
    {
        const int fd = ::socket (family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        if (shared)
            ::setsockopt (fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof (on));
        bool ok = fd >= 0;
        if (family == AF_INET)
        {
            sockaddr_in a = lsoLoopback (port);
            ::inet_pton (AF_INET, address, &a.sin_addr);
            ok = ok && ::bind (fd, reinterpret_cast<const sockaddr*> (&a), sizeof (a)) == 0;
        }
        else
        {
            sockaddr_in6 a {};
            a.sin6_family = AF_INET6;
            a.sin6_port = htons (port);
            ok = ok && ::bind (fd, reinterpret_cast<const sockaddr*> (&a), sizeof (a)) == 0;
        }
        if (ok && peer != nullptr)
        {
            sockaddr_in6 mapped {};
            mapped.sin6_family = AF_INET6;
            mapped.sin6_port = peer->sin_port;
            mapped.sin6_addr.s6_addr[10] = mapped.sin6_addr.s6_addr[11] = 0xFF;
            std::memcpy (mapped.sin6_addr.s6_addr + 12, &peer->sin_addr, 4);
            ok = family == AF_INET ? ::connect (fd, reinterpret_cast<const sockaddr*> (peer), sizeof (*peer)) == 0
                                   : ::connect (fd, reinterpret_cast<const sockaddr*> (&mapped), sizeof (mapped)) == 0;
        }
        sockaddr_storage bound {};
        socklen_t length = sizeof (bound);
        ok = ok && ::getsockname (fd, reinterpret_cast<sockaddr*> (&bound), &length) == 0;
        port = ok ? ntohs (family == AF_INET ? reinterpret_cast<sockaddr_in&> (bound).sin_port
                                             : reinterpret_cast<sockaddr_in6&> (bound).sin6_port)
                  : 0;
        return fd;
    }
}

TEST (VLocalSocketOwnerTest, TheKernelsDiagnosticsFindWhatItsTablesFind)
{
    VLocalSocketOwner probe;
    if (! VLocalSocketOwner::VlookUpByDiagnostics (lsoLoopback (1), probe))
        VSKIP_UNLESS_CI ("this kernel has no UDP socket diagnostics: the owner is read from its tables");

    // Real sockets of each shape the rules tell apart, asked for as senders to the
    // service: both readings give the same owner, and the right one.
    const sockaddr_in service = lsoLoopback (8850);
    const sockaddr_in elsewhere = lsoLoopback (8851);
    std::vector<int> sockets;
    struct Case
    {
        const char* what;
        uint16_t port;
        bool found;
    };
    std::vector<Case> cases;
    auto add = [&] (const char* what, int family, const char* address, const sockaddr_in* peer, bool found) {
        uint16_t port = 0;
        sockets.push_back (lsoSocket (family, address, port, peer, false));
        ASSERT_NE (port, 0) << what;
        cases.push_back ({ what, port, found });
    };
    add ("bound to the address", AF_INET, "127.0.0.1", nullptr, true);
    add ("bound to any address", AF_INET, "0.0.0.0", nullptr, true);
    add ("connected to the service", AF_INET, "127.0.0.1", &service, true);
    add ("connected elsewhere (sends with sendto)", AF_INET, "127.0.0.1", &elsewhere, true);
    add ("bound to another loopback address", AF_INET, "127.0.0.2", nullptr, false);
    add ("an IPv6 socket on any address", AF_INET6, "::", nullptr, true);
    add ("an IPv6 socket connected to the service", AF_INET6, "::", &service, true);

    // Two sockets of this user sharing one port, and (as root) one of another user too.
    uint16_t sharedPort = 0;
    sockets.push_back (lsoSocket (AF_INET, "127.0.0.1", sharedPort, nullptr, true));
    ASSERT_NE (sharedPort, 0);
    sockets.push_back (lsoSocket (AF_INET, "0.0.0.0", sharedPort, nullptr, true));
    cases.push_back ({ "a port shared by two sockets", sharedPort, true });
    pid_t child = -1;
    int endPipe[2] = { -1, -1 };
    if (::geteuid() == 0)
    {
        uint16_t foreignPort = 0;
        sockets.push_back (lsoSocket (AF_INET, "127.0.0.1", foreignPort, nullptr, true));
        ASSERT_NE (foreignPort, 0);
        int readyPipe[2];
        ASSERT_EQ (::pipe (readyPipe), 0);
        ASSERT_EQ (::pipe (endPipe), 0);
        child = ::fork();
        ASSERT_GE (child, 0);
        if (child == 0)
        {
            uint16_t port = foreignPort;
            const bool ok = ::setuid (65534) == 0 && lsoSocket (AF_INET, "0.0.0.0", port, nullptr, true) >= 0 && port != 0;
            (void) ::write (readyPipe[1], &ok, sizeof (ok));
            char done = 0;
            (void) ::read (endPipe[0], &done, 1);
            ::_exit (0);
        }
        bool ready = false;
        ASSERT_EQ (::read (readyPipe[0], &ready, sizeof (ready)), (ssize_t) sizeof (ready));
        ::close (readyPipe[0]);
        ::close (readyPipe[1]);
        EXPECT_TRUE (ready) << "a child of another user binds the shared port";
        if (ready)
            cases.push_back ({ "a port shared with another user", foreignPort, true });
    }

    uint16_t goneFd = 0;
    ::close (lsoBoundSocket (goneFd));
    cases.push_back ({ "a port nobody holds", goneFd, false });

    // The sockets of this test, by inode: a port it expects nobody to hold at the
    // service's address may meanwhile be taken there by another process of a loaded
    // machine, which says nothing of the readings.
    std::set<uint64_t> ownInodes;
    for (const int fd : sockets)
    {
        struct stat status {};
        if (fd >= 0 && ::fstat (fd, &status) == 0)
            ownInodes.insert ((uint64_t) status.st_ino);
    }

    for (const auto& c : cases)
    {
        VLocalSocketOwner diagnosed;
        ASSERT_TRUE (VLocalSocketOwner::VlookUpByDiagnostics (lsoLoopback (c.port), diagnosed)) << c.what;
        if (! c.found && diagnosed.found && ownInodes.count ((uint64_t) diagnosed.inode) == 0)
            continue;
        const auto tabled = VLocalSocketOwner::VlookUpIn (lsoTable ("/proc/net/udp"), lsoTable ("/proc/net/udp6"),
                                                          lsoLoopback (c.port));
        EXPECT_EQ (diagnosed.found, c.found) << c.what;
        EXPECT_EQ (diagnosed.found, tabled.found) << c.what;
        EXPECT_EQ (diagnosed.mixed, tabled.mixed) << c.what;
        EXPECT_EQ (diagnosed.uid, tabled.uid) << c.what;
        EXPECT_EQ (diagnosed.inode, tabled.inode) << c.what;
        EXPECT_EQ (diagnosed.VisThisUser(), c.found && std::string (c.what) != "a port shared with another user") << c.what;
    }

    if (child > 0)
    {
        (void) ::write (endPipe[1], "x", 1);
        int status = 0;
        ::waitpid (child, &status, 0);
        ::close (endPipe[0]);
        ::close (endPipe[1]);
    }
    for (const int fd : sockets)
        ::close (fd);
}

namespace
{
    /** The shape of a UDP socket: family, bound address, sharing options, IPv6-only, and
        whether it is connected to a port nobody serves. */
    struct LsoShape
    {
        int family;
        const char* address;
        bool reuseAddress;
        bool reusePort;
        bool v6only;
        bool connectedElsewhere;
    };

    /** A socket of that shape on `port` (0: a free one, which `port` then gets); -1 when
        the kernel refuses the port. */
    int lsoOpen (const LsoShape& shape, uint16_t& port)
    {
        const int fd = ::socket (shape.family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -1;
        const int on = 1, v6only = shape.v6only ? 1 : 0;
        if (shape.reuseAddress)
            ::setsockopt (fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof (on));
        if (shape.reusePort)
            ::setsockopt (fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof (on));
        sockaddr_storage address {}, elsewhere {};
        socklen_t length = 0;
        if (shape.family == AF_INET)
        {
            auto& a = reinterpret_cast<sockaddr_in&> (address);
            a = lsoLoopback (port);
            ::inet_pton (AF_INET, shape.address, &a.sin_addr);
            reinterpret_cast<sockaddr_in&> (elsewhere) = lsoLoopback (1);
            length = sizeof (sockaddr_in);
        }
        else
        {
            ::setsockopt (fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6only, sizeof (v6only));
            auto& a = reinterpret_cast<sockaddr_in6&> (address);
            a.sin6_family = AF_INET6;
            a.sin6_port = htons (port);
            ::inet_pton (AF_INET6, shape.address, &a.sin6_addr);
            auto& e = reinterpret_cast<sockaddr_in6&> (elsewhere);
            e.sin6_family = AF_INET6;
            e.sin6_port = htons (1);
            ::inet_pton (AF_INET6, "::ffff:127.0.0.1", &e.sin6_addr);
            length = sizeof (sockaddr_in6);
        }
        if (::bind (fd, reinterpret_cast<const sockaddr*> (&address), length) != 0
            || (shape.connectedElsewhere && ::connect (fd, reinterpret_cast<const sockaddr*> (&elsewhere), length) != 0)
            || ::getsockname (fd, reinterpret_cast<sockaddr*> (&address), &length) != 0)
        {
            ::close (fd);
            return -1;
        }
        port = ntohs (shape.family == AF_INET ? reinterpret_cast<sockaddr_in&> (address).sin_port
                                              : reinterpret_cast<sockaddr_in6&> (address).sin6_port);
        return fd;
    }

    bool lsoDiagnosticsAnswer()
    {
        VLocalSocketOwner probe;
        return VLocalSocketOwner::VlookUpByDiagnostics (lsoLoopback (1), probe);
    }
}

// Sockets of two users may share a port: SO_REUSEADDR on both sides lets the kernel
// bind another user's socket beside one of this user, in either family (the SAP
// browser's 0.0.0.0:9875 is such a socket). Any socket that could have sent from the
// address makes its datagrams another user's; an IPv6-only socket cannot send IPv4.
TEST (VLocalSocketOwnerTest, AnotherUsersSocketOnAPortThisUserSharesMakesItsSendersRefused)
{
    if (::geteuid() != 0)
        VSKIP_UNLESS_CI ("only root can run a child as another user");
    if (! lsoDiagnosticsAnswer())
        VSKIP_UNLESS_CI ("this kernel has no UDP socket diagnostics, which tell IPv6-only sockets apart");
    struct Row
    {
        const char* what;
        LsoShape ours, foreign;
        bool mustShare;    ///< the kernel binds the foreign socket beside ours
        bool canSend;      ///< the foreign socket can send IPv4 datagrams from the address
    };
    const Row rows[] = {
        { "dual-stack [::] with SO_REUSEADDR beside this user's 0.0.0.0", { AF_INET, "0.0.0.0", true, false, false, false },
          { AF_INET6, "::", true, false, false, false }, true, true },
        { "IPv4 0.0.0.0 with SO_REUSEADDR beside this user's 0.0.0.0", { AF_INET, "0.0.0.0", true, false, false, false },
          { AF_INET, "0.0.0.0", true, false, false, false }, true, true },
        { "dual-stack [::] with SO_REUSEPORT beside this user's 0.0.0.0", { AF_INET, "0.0.0.0", true, true, false, false },
          { AF_INET6, "::", true, true, false, false }, true, true },
        { "IPv4 127.0.0.1 with SO_REUSEPORT beside this user's 0.0.0.0", { AF_INET, "0.0.0.0", true, true, false, false },
          { AF_INET, "127.0.0.1", true, true, false, false }, true, true },
        { "IPv4-mapped ::ffff:127.0.0.1 beside this user's 127.0.0.1", { AF_INET, "127.0.0.1", true, false, false, false },
          { AF_INET6, "::ffff:127.0.0.1", true, false, false, false }, true, true },
        { "IPv4 127.0.0.1 connected elsewhere beside this user's dual-stack [::]", { AF_INET6, "::", true, false, false, false },
          { AF_INET, "127.0.0.1", true, false, false, true }, true, true },
        { "IPv6-only [::] beside this user's 127.0.0.1", { AF_INET, "127.0.0.1", false, false, false, false },
          { AF_INET6, "::", false, false, true, false }, true, false },
        // SO_REUSEPORT alone shares a port between sockets of one user only.
        { "dual-stack [::] with SO_REUSEPORT alone beside this user's 0.0.0.0", { AF_INET, "0.0.0.0", false, true, false, false },
          { AF_INET6, "::", false, true, false, false }, false, true },
    };
    constexpr int rowCount = (int) (sizeof (rows) / sizeof (rows[0]));

    std::vector<int> ours;
    uint16_t ports[rowCount] = {};
    for (int i = 0; i < rowCount; ++i)
    {
        ours.push_back (lsoOpen (rows[i].ours, ports[i]));
        ASSERT_GE (ours.back(), 0) << rows[i].what;
    }
    // A child that has become another user binds each row's socket on the row's port and
    // holds them until told to end; it only makes system calls.
    int readyPipe[2], endPipe[2];
    ASSERT_EQ (::pipe (readyPipe), 0);
    ASSERT_EQ (::pipe (endPipe), 0);
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        for (const int fd : ours)
            ::close (fd);
        bool bound[rowCount] = {};
        if (::setgroups (0, nullptr) == 0 && ::setgid (65534) == 0 && ::setuid (65534) == 0)
            for (int i = 0; i < rowCount; ++i)
            {
                uint16_t port = ports[i];
                bound[i] = lsoOpen (rows[i].foreign, port) >= 0;
            }
        (void) ::write (readyPipe[1], bound, sizeof (bound));
        char done = 0;
        (void) ::read (endPipe[0], &done, 1);
        ::_exit (0);
    }
    bool bound[rowCount] = {};
    ASSERT_EQ (::read (readyPipe[0], bound, sizeof (bound)), (ssize_t) sizeof (bound));

    const sockaddr_in service = lsoLoopback (8850);
    VLocalSenderCheck check ("VLocalSocketOwnerTest", nullptr);
    for (int i = 0; i < rowCount; ++i)
    {
        SCOPED_TRACE (rows[i].what);
        if (rows[i].mustShare)
            EXPECT_TRUE (bound[i]) << "the kernel shares the port with another user";
        const bool refused = bound[i] && rows[i].canSend;
        const auto owner = VLocalSocketOwner::VlookUp (lsoLoopback (ports[i]), service);
        EXPECT_EQ (owner.VisThisUser(), ! refused) << owner.Vdescribe();
        EXPECT_EQ (check.Vallows (lsoLoopback (ports[i]), service), ! refused);
    }

    (void) ::write (endPipe[1], "x", 1);
    int status = 0;
    ::waitpid (child, &status, 0);
    for (const int fd : { readyPipe[0], readyPipe[1], endPipe[0], endPipe[1] })
        ::close (fd);
    for (const int fd : ours)
        ::close (fd);
}

// The kernel is asked only for the sockets on the sender's port, whatever else the
// machine holds; the exact look-up of the socket an answer reaches reads one record a
// family at most.
TEST (VLocalSocketOwnerTest, ALookUpReadsOnlyTheSocketsOnTheSendersPort)
{
    if (! lsoDiagnosticsAnswer())
        VSKIP_UNLESS_CI ("this kernel has no UDP socket diagnostics: the owner is read from its tables");
    constexpr int others = 500;
    std::vector<int> sockets;
    for (int i = 0; i < others; ++i)
    {
        uint16_t port = 0;
        sockets.push_back (lsoBoundSocket (port));
        ASSERT_NE (port, 0);
    }
    uint16_t port = 0;
    const int mine = lsoBoundSocket (port);
    ASSERT_NE (port, 0);

    auto before = VLocalSocketOwner::VgetRecordsRead();
    const auto senders = VLocalSocketOwner::VlookUp (lsoLoopback (port), lsoLoopback (8850));
    EXPECT_TRUE (senders.VisThisUser());
    EXPECT_LE (VLocalSocketOwner::VgetRecordsRead() - before, 2u) << "not the " << others << " other sockets";

    before = VLocalSocketOwner::VgetRecordsRead();
    const auto receivers = VLocalSocketOwner::VlookUp (lsoLoopback (port), lsoLoopback (8850), VLocalSocketOwner::Reach::receivers);
    EXPECT_TRUE (receivers.answered);
    EXPECT_TRUE (receivers.VisThisUser());
    EXPECT_LE (VLocalSocketOwner::VgetRecordsRead() - before, 2u);

    ::close (mine);
    for (const int fd : sockets)
        ::close (fd);
}

// A refused sender costs the small cache and one exact look-up of the kernel, never a
// walk of its socket table; the refusal ends with the other user's socket, so that a
// socket of this user that takes the port later is served.
TEST (VLocalSocketOwnerTest, ARefusedSenderCostsNoWalkOfTheSocketTableAndEndsWithItsSocket)
{
    if (! lsoDiagnosticsAnswer())
        VSKIP_UNLESS_CI ("this kernel has no UDP socket diagnostics: every look-up reads its tables");
    // Real sockets of this process; the ones named here count as another user's.
    std::mutex foreignLock;
    std::set<uint64_t> foreign;
    auto inodeOf = [] (int fd) {
        struct stat status {};
        ::fstat (fd, &status);
        return (uint64_t) status.st_ino;
    };
    auto makeForeign = [&] (int fd) {
        std::lock_guard<std::mutex> g (foreignLock);
        foreign.insert (inodeOf (fd));
    };
    auto lookup = [&] (const sockaddr_in& from, const sockaddr_in& to, VLocalSocketOwner::Reach reach) {
        auto owner = VLocalSocketOwner::VlookUp (from, to, reach);
        if (! owner.answered)
            return owner;
        std::lock_guard<std::mutex> g (foreignLock);
        for (auto& socket : owner.sockets)
            if (foreign.count (socket.inode) != 0)
                socket.uid = ::geteuid() + 1;
        return VLocalSocketOwner::Vof (owner.sockets);
    };
    auto clock = std::make_shared<VManualClock>();
    VLocalSenderCheck check ("VLocalSocketOwnerTest", lookup, clock);
    const sockaddr_in service = lsoLoopback (8850);
    const LsoShape onLoopback { AF_INET, "127.0.0.1", false, false, false, false };

    // Another user's socket, as a client would hold it: refused at its first look-up,
    // then from the cache.
    uint16_t strangerPort = 0;
    int stranger = lsoOpen (onLoopback, strangerPort);
    ASSERT_GE (stranger, 0);
    ::connect (stranger, reinterpret_cast<const sockaddr*> (&service), sizeof (service));
    makeForeign (stranger);
    for (int i = 0; i < 100; ++i)
        EXPECT_FALSE (check.Vallows (lsoLoopback (strangerPort), service));
    EXPECT_EQ (check.VgetSenderLookUps(), 0);
    EXPECT_EQ (check.VgetReceiverLookUps(), 1);

    // One connected elsewhere, which no answer reaches: refused without a walk either.
    uint16_t elsewherePort = 0;
    const int elsewhere = lsoOpen ({ AF_INET, "127.0.0.1", false, false, false, true }, elsewherePort);
    ASSERT_GE (elsewhere, 0);
    makeForeign (elsewhere);
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE (check.Vallows (lsoLoopback (elsewherePort), service));
    EXPECT_EQ (check.VgetSenderLookUps(), 0);

    // The stranger's socket closes and one of this user takes its port: served.
    ::close (stranger);
    const int successor = lsoOpen (onLoopback, strangerPort);
    ASSERT_GE (successor, 0) << "the port is free again";
    std::vector<VLocalSocket> holders;
    EXPECT_TRUE (check.Vallows (lsoLoopback (strangerPort), service, &holders));
    ASSERT_EQ (holders.size(), 1u);
    EXPECT_EQ (holders[0].inode, inodeOf (successor));
    EXPECT_EQ (check.VgetSenderLookUps(), 1) << "an allowed sender costs the walk of its port";

    // A socket of another user beside one of this user, both on any address: the exact
    // look-up may find this user's first, so the walk finds the other; it is asked again
    // at most once per second of the check's clock.
    uint16_t sharedPort = 0;
    const int shared = lsoOpen ({ AF_INET, "0.0.0.0", true, false, false, false }, sharedPort);
    const int beside = lsoOpen ({ AF_INET, "0.0.0.0", true, false, false, false }, sharedPort);
    ASSERT_GE (shared, 0);
    ASSERT_GE (beside, 0);
    makeForeign (beside);
    const int walks = check.VgetSenderLookUps();
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE (check.Vallows (lsoLoopback (sharedPort), service));
    EXPECT_LE (check.VgetSenderLookUps() - walks, 1);
    clock->Vadvance (VLocalSenderCheck::refusalTrustMs + 1);
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE (check.Vallows (lsoLoopback (sharedPort), service));
    EXPECT_LE (check.VgetSenderLookUps() - walks, 2);

    for (const int fd : { elsewhere, successor, shared, beside })
        ::close (fd);
}

// A flood of senders that hold no place, as another user's flood of Connects reaches a
// service: in each second of the check's clock at most 100 are refused (at most 50 of
// them senders the cache already refuses), the rest are shed before any look-up, and a
// sender asking for the first time, this user's new client among them, is still asked.
TEST (VLocalSocketOwnerTest, AFloodOfRefusedSendersCostsALookUpOnlyWithinItsShareOfRefusals)
{
    if (! lsoDiagnosticsAnswer())
        VSKIP_UNLESS_CI ("this kernel has no UDP socket diagnostics: a refusal's socket cannot be asked for");
    std::mutex foreignLock;
    std::set<uint64_t> foreign;
    auto inodeOf = [] (int fd) {
        struct stat status {};
        ::fstat (fd, &status);
        return (uint64_t) status.st_ino;
    };
    auto lookup = [&] (const sockaddr_in& from, const sockaddr_in& to, VLocalSocketOwner::Reach reach) {
        auto owner = VLocalSocketOwner::VlookUp (from, to, reach);
        std::lock_guard<std::mutex> g (foreignLock);
        for (auto& socket : owner.sockets)
            if (foreign.count (socket.inode) != 0)
                socket.uid = ::geteuid() + 1;
        return VLocalSocketOwner::Vof (owner.sockets);
    };
    auto clock = std::make_shared<VManualClock>();
    VLocalSenderCheck check ("VLocalSocketOwnerTest", lookup, clock);
    const sockaddr_in service = lsoLoopback (8850);
    using Admission = VLocalSenderCheck::Admission;

    std::vector<int> sockets;
    auto open = [&] (bool stranger) {
        uint16_t port = 0;
        sockets.push_back (lsoBoundSocket (port));
        EXPECT_NE (port, 0);
        if (stranger)
        {
            std::lock_guard<std::mutex> g (foreignLock);
            foreign.insert (inodeOf (sockets.back()));
        }
        return lsoLoopback (port);
    };
    std::vector<sockaddr_in> strangers;
    for (int i = 0; i < 16; ++i)
        strangers.push_back (open (true));
    auto lookUps = [&check] { return check.VgetReceiverLookUps() + check.VgetSenderLookUps() + check.VgetRefusalLookUps(); };
    struct Count
    {
        int refused = 0, shed = 0;
    };
    auto flood = [&] (const std::vector<sockaddr_in>& senders, int rounds) {
        Count count;
        for (int round = 0; round < rounds; ++round)
            for (const auto& from : senders)
            {
                const auto admission = check.Vadmit (from, service);
                EXPECT_NE (admission, Admission::allowed);
                (admission == Admission::refused ? count.refused : count.shed)++;
            }
        return count;
    };

    // From 16 sockets, 20 rounds in one second: each is asked once, then 50 of its
    // repeats; nothing else costs a look-up.
    auto count = flood (strangers, 20);
    EXPECT_EQ (count.refused, 16 + VLocalSenderCheck::maxKnownRefusalsPerSecond);
    EXPECT_EQ (count.shed, 16 * 20 - count.refused);
    EXPECT_EQ (check.VgetShed(), count.shed);
    EXPECT_EQ (check.VgetReceiverLookUps(), 16);
    EXPECT_EQ (check.VgetRefusalLookUps(), VLocalSenderCheck::maxKnownRefusalsPerSecond);
    EXPECT_EQ (check.VgetSenderLookUps(), 0);
    EXPECT_FALSE (check.VmayRefuse()) << "a refusal without a look-up takes the known share too";

    // While it runs, a sender asking for the first time is asked: this user's, allowed
    // with its sockets; another stranger, refused.
    std::vector<VLocalSocket> holders;
    EXPECT_EQ (check.Vadmit (open (false), service, &holders), Admission::allowed);
    EXPECT_EQ (holders.size(), 1u);
    EXPECT_EQ (check.Vadmit (open (true), service), Admission::refused);

    // The next second has its share again.
    clock->Vadvance (1000);
    const int before = lookUps();
    count = flood (strangers, 10);
    EXPECT_EQ (count.refused, VLocalSenderCheck::maxKnownRefusalsPerSecond);
    EXPECT_EQ (lookUps() - before, VLocalSenderCheck::maxKnownRefusalsPerSecond);

    // Senders never seen before, more than a second's refusals: 100 are asked and
    // refused, the rest shed unasked.
    clock->Vadvance (1000);
    std::vector<sockaddr_in> newcomers;
    for (int i = 0; i < 150; ++i)
        newcomers.push_back (open (true));
    const int beforeNewcomers = lookUps();
    count = flood (newcomers, 1);
    EXPECT_EQ (count.refused, VLocalSenderCheck::maxRefusalsPerSecond);
    EXPECT_EQ (lookUps() - beforeNewcomers, VLocalSenderCheck::maxRefusalsPerSecond);

    for (const int fd : sockets)
        ::close (fd);
}
