// Who owns a UDP socket on loopback, as the kernel's tables say: a socket of this
// process, one of a forked child (same user, another process), and the table rules
// (shared ports, connected sockets, IPv4-mapped IPv6).
#include "dante/services/VLocalSocketOwner.h"
#include "support/VSkipUnlessCI.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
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
    EXPECT_TRUE (owner.ofThisProcess);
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
    EXPECT_FALSE (owner.ofThisProcess) << "another process's socket";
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
    const sockaddr_in to = lsoLoopback (8850);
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
        { "another port", lsoRow ("0100007F:9C41", "00000000:0000", me, 14), "", false, false, 0 },
        { "another address", lsoRow ("0200007F:9C40", "00000000:0000", me, 15), "", false, false, 0 },
        { "connected elsewhere: cannot have sent", lsoRow ("0100007F:9C40", "0100007F:2293", other, 16), "", false, false, 0 },
        { "the port shared by two users", lsoRow ("0100007F:9C40", "00000000:0000", me, 17)
                                          + lsoRow ("00000000:9C40", "00000000:0000", other, 18), "", true, true, me },
        { "an IPv4-mapped IPv6 socket",
          "", lsoRow ("0000000000000000FFFF00000100007F:9C40", "00000000000000000000000000000000:0000", other, 19),
          true, false, other },
        { "an IPv6 socket on any address",
          "", lsoRow ("00000000000000000000000000000000:9C40", "00000000000000000000000000000000:0000", me, 20),
          true, false, me },
        { "an IPv6 socket beside an IPv4 one: the IPv4 one sent",
          lsoRow ("0100007F:9C40", "00000000:0000", me, 21),
          lsoRow ("00000000000000000000000000000000:9C40", "00000000000000000000000000000000:0000", other, 22),
          true, false, me },
        { "rows that do not parse", "  1: 0100007F:9C40 00000000:0000 07\n  2: zz:9C40 00000000:0000 07 0:0 0:0 0 5 0 1\n",
          "", false, false, 0 },
    };
    for (const auto& c : cases)
    {
        const auto owner = VLocalSocketOwner::VlookUpIn (lsoHead + c.udp, lso6Head + c.udp6, from, &to);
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
    if (! VLocalSocketOwner::VlookUpByDiagnostics (lsoLoopback (1), nullptr, probe))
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
    add ("connected elsewhere: cannot have sent", AF_INET, "127.0.0.1", &elsewhere, false);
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

    for (const auto& c : cases)
    {
        VLocalSocketOwner diagnosed;
        ASSERT_TRUE (VLocalSocketOwner::VlookUpByDiagnostics (lsoLoopback (c.port), &service, diagnosed)) << c.what;
        const auto tabled = VLocalSocketOwner::VlookUpIn (lsoTable ("/proc/net/udp"), lsoTable ("/proc/net/udp6"),
                                                          lsoLoopback (c.port), &service);
        EXPECT_EQ (diagnosed.found, c.found) << c.what;
        EXPECT_EQ (diagnosed.found, tabled.found) << c.what;
        EXPECT_EQ (diagnosed.mixed, tabled.mixed) << c.what;
        EXPECT_EQ (diagnosed.uid, tabled.uid) << c.what;
        EXPECT_EQ (diagnosed.inode, tabled.inode) << c.what;
        EXPECT_EQ (diagnosed.ofThisProcess, tabled.ofThisProcess) << c.what;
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
