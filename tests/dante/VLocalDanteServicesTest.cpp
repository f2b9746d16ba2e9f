// The application's own local Dante services (ConMon server and ConMon manager) against
// the library's own clients: the ConMon processor with its ConMon client, and the
// ConMon-manager client. Devices come from the loopback DNS-SD stand-in; the services
// run on free loopback ports.
#include "support/VSkipUnlessCI.h"
#include "dante/VDanteBrowseProcessor.h"
#include "dante/VDanteConmonProcessor.h"
#include "dante/VDanteProcessDevice.h"
#include "dante/VDanteProcessDeviceList.h"
#include "dante/library/aud/aud_interface.h"
#include "dante/library/aud/aud_runtime.h"
#include "dante/VDanteRuntimeTurn.h"
#include "dante/library/aud/aud_time.h"
#include "dante/library/cmm/cmm_client.h"
#include "dante/library/cmm/cmm_message.h"
#include "dante/library/conmon/conmon_local_message.h"
#include "dante/library/conmon/conmon_message.h"
#include "dante/library/dgcp2/dgcp2_message.h"
#include "dante/library/conmon/conmon_client.h"
#include "dante/library/conmon/conmon_message.h"
#include "dante/library/dt_dnssd/dt_dnssd.h"
#include "dante/library/dapi/dapi_env.h"
#include "dante/library/dt_dnssd/dt_dns_loopback.h"
#include "dante/services/VConMonLocalServer.h"
#include "dante/services/VLocalDanteServices.h"

#include "VDanteRecordingProcessorListener.h"
#include "net/VNetTestSupport.h"
#include "support/VAdapterFixture.h"
#include "support/VLogCapture.h"
#include "support/VTestEnvironment.h"
#include "support/VTestFiles.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <fcntl.h>
#include <grp.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace
{
    /** The loopback DNS-SD stand-in behind one lock, so that the server's thread and
        the test may both use it (replies run under the lock, hence recursive). */
    struct LdsLockedDns
    {
        dt_dns_loopback* loopback = dt_dns_loopback_new();
        const dt_dns_service* inner = dt_dns_loopback_service (loopback);
        std::recursive_mutex lock;
        dt_dns_service outer {};

        static LdsLockedDns& of (void* c) { return *static_cast<LdsLockedDns*> (c); }

        LdsLockedDns()
        {
            outer.context = this;
            outer.browse = [] (void* c, dt_dns_ref* r, uint32_t f, uint32_t i, const char* t, const char* d,
                               dt_dns_browse_reply reply, void* rc) {
                std::lock_guard<std::recursive_mutex> g (of (c).lock);
                return of (c).inner->browse (of (c).inner->context, r, f, i, t, d, reply, rc);
            };
            outer.resolve = [] (void* c, dt_dns_ref* r, uint32_t f, uint32_t i, const char* n, const char* t,
                                const char* d, dt_dns_resolve_reply reply, void* rc) {
                std::lock_guard<std::recursive_mutex> g (of (c).lock);
                return of (c).inner->resolve (of (c).inner->context, r, f, i, n, t, d, reply, rc);
            };
            outer.query_record = [] (void* c, dt_dns_ref* r, uint32_t f, uint32_t i, const char* n, uint16_t t,
                                     uint16_t k, dt_dns_query_reply reply, void* rc) {
                std::lock_guard<std::recursive_mutex> g (of (c).lock);
                return of (c).inner->query_record (of (c).inner->context, r, f, i, n, t, k, reply, rc);
            };
            outer.reconfirm_record = [] (void*, uint32_t, uint32_t, const char*, uint16_t, uint16_t, uint16_t,
                                         const void*) { return DT_DNS_ERR_UNSUPPORTED; };
            outer.process_result = [] (void* c, dt_dns_ref r) {
                std::lock_guard<std::recursive_mutex> g (of (c).lock);
                return of (c).inner->process_result (of (c).inner->context, r);
            };
            outer.ref_socket = [] (void* c, dt_dns_ref r) {
                std::lock_guard<std::recursive_mutex> g (of (c).lock);
                return of (c).inner->ref_socket (of (c).inner->context, r);
            };
            outer.ref_end = [] (void* c, dt_dns_ref r) {
                std::lock_guard<std::recursive_mutex> g (of (c).lock);
                of (c).inner->ref_end (of (c).inner->context, r);
            };
        }

        ~LdsLockedDns() { dt_dns_loopback_delete (loopback); }

        template <typename F>
        void with (F&& f)
        {
            std::lock_guard<std::recursive_mutex> g (lock);
            f (loopback);
        }
    };

    std::string ldsTxt (const std::vector<std::string>& entries)
    {
        std::string wire;
        for (const auto& e : entries)
        {
            wire.push_back ((char) e.size());
            wire += e;
        }
        return wire;
    }

    VDanteServiceInterface ldsInterface (const char* name, uint8_t last, uint32_t index, const char* address)
    {
        VDanteServiceInterface i;
        i.name = name;
        const uint8_t mac[6] = { 0x02, 0x00, 0x00, 0x00, 0x00, last };
        std::memcpy (i.mac, mac, 6);
        i.index = index;
        i.address = inet_addr (address);
        i.netmask = inet_addr ("255.255.255.0");
        return i;
    }

    uint16_t ldsLe16 (const uint8_t* at) { return (uint16_t) (at[0] | (at[1] << 8)); }
    uint16_t ldsBe16 (const uint8_t* at) { return (uint16_t) ((at[0] << 8) | at[1]); }

    /** A UDP socket on loopback that sends raw datagrams to a port and reads answers;
        bound to `localPort` when one is given. */
    struct LdsRawPeer
    {
        int fd = ::socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);

        explicit LdsRawPeer (uint16_t port, uint16_t localPort = 0)
        {
            sockaddr_in local {};
            local.sin_family = AF_INET;
            local.sin_port = htons (localPort);
            local.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
            if (localPort != 0)
                bound = ::bind (fd, reinterpret_cast<const sockaddr*> (&local), sizeof (local)) == 0;
            sockaddr_in to {};
            to.sin_family = AF_INET;
            to.sin_port = htons (port);
            to.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
            ::connect (fd, reinterpret_cast<const sockaddr*> (&to), sizeof (to));
        }
        ~LdsRawPeer() { ::close (fd); }

        void send (const std::vector<uint8_t>& bytes) { ::send (fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

        uint16_t port() const
        {
            sockaddr_in a {};
            socklen_t length = sizeof (a);
            ::getsockname (fd, reinterpret_cast<sockaddr*> (&a), &length);
            return ntohs (a.sin_port);
        }

        bool bound = true;

        /** The next datagram within the time (empty when none). */
        std::vector<uint8_t> receive (int milliseconds = 2000)
        {
            pollfd wait { fd, POLLIN, 0 };
            if (::poll (&wait, 1, milliseconds) <= 0)
                return {};
            std::vector<uint8_t> bytes (8192);
            const ssize_t got = ::recv (fd, bytes.data(), bytes.size(), 0);
            bytes.resize (got > 0 ? (size_t) got : 0);
            return bytes;
        }
    };

    /** The next answer (not an event) to `opcode` a manager peer hears; empty when none. */
    std::vector<uint8_t> ldsManagerAnswer (LdsRawPeer& peer, uint16_t opcode)
    {
        for (int i = 0; i < 8; ++i)
        {
            const auto got = peer.receive();
            if (got.size() < 20)
                return {};
            if (ldsBe16 (got.data() + 6) == opcode && ldsBe16 (got.data() + 8) != DGCP2_STATUS_EVENT)
                return got;
        }
        return {};
    }

    std::vector<uint8_t> ldsConMonRequest (uint16_t opcode, uint16_t version = 0x1503, size_t size = 10)
    {
        std::vector<uint8_t> m (size, 0);
        m[0] = (uint8_t) version; m[1] = (uint8_t) (version >> 8);
        m[2] = (uint8_t) size; m[3] = (uint8_t) (size >> 8);
        m[4] = 7;
        m[6] = (uint8_t) opcode; m[7] = (uint8_t) (opcode >> 8);
        return m;
    }

    std::vector<uint8_t> ldsManagerRequest (uint16_t opcode)
    {
        std::vector<uint8_t> m (20, 0);
        m[0] = 0x10; m[1] = 0x01; m[3] = 20; m[5] = 9; m[7] = (uint8_t) opcode;
        return m;
    }

    /** Subscribe to a named device's status channel (type 2). */
    std::vector<uint8_t> ldsSubscribe (const char* name)
    {
        std::vector<uint8_t> m (CONMON_LOCAL_BUFFER_SIZE, 0);
        m.resize (conmon_local_build_subscribe (m.data(), 0x1503, CONMON_LOCAL_SUBSCRIBE, 2, 0, name));
        return m;
    }

    /** The status of the next answer (no event) to `opcode` on a socket, little-endian
        for the ConMon server, big-endian for the manager; 0xFFFF when none comes. Only
        system calls: a forked child uses it. */
    uint16_t ldsChildAnswer (int fd, bool manager, uint16_t opcode)
    {
        for (int i = 0; i < 8; ++i)
        {
            pollfd wait { fd, POLLIN, 0 };
            uint8_t answer[2048];
            if (::poll (&wait, 1, 10000) != 1)
                return 0xFFFF;
            const ssize_t got = ::recv (fd, answer, sizeof (answer), 0);
            if (got < 10)
                return 0xFFFF;
            const uint16_t status = manager ? ldsBe16 (answer + 8) : ldsLe16 (answer + 8);
            const uint16_t op = manager ? ldsBe16 (answer + 6) : ldsLe16 (answer + 6);
            if (op == opcode && status != (manager ? DGCP2_STATUS_EVENT : CONMON_LOCAL_STATUS_EVENT))
                return status;
        }
        return 0xFFFF;
    }

    /** Runs `body` in a forked child that has become uid and gid 65534 and hands the
        statuses it writes back; `body` only makes system calls. */
    template <size_t count, typename Body>
    bool ldsAsAnotherUser (uint16_t (&statuses)[count], Body&& body)
    {
        int statusPipe[2];
        if (::pipe (statusPipe) != 0)
            return false;
        const pid_t child = ::fork();
        if (child < 0)
            return false;
        if (child == 0)
        {
            uint16_t found[count];
            for (auto& f : found)
                f = 0xFFFF;
            if (::setgroups (0, nullptr) == 0 && ::setgid (65534) == 0 && ::setuid (65534) == 0)
                body (found);
            (void) ::write (statusPipe[1], found, sizeof (found));
            ::_exit (0);
        }
        const bool read = ::read (statusPipe[0], statuses, sizeof (statuses)) == (ssize_t) sizeof (statuses);
        int status = 0;
        ::waitpid (child, &status, 0);
        ::close (statusPipe[0]);
        ::close (statusPipe[1]);
        return read;
    }

    /** SET_CONFIG choosing the interface with that MAC's last byte (02:00:00:00:00:xx). */
    std::vector<uint8_t> ldsSetConfig (uint8_t last)
    {
        dgcp2_packet packet;
        dgcp2_packet_init (&packet, 2);
        dgcp2_header_init (&packet, CMM_PROTOCOL, CMM_OPCODE_SET_CONFIG);
        cmm_system_config config {};
        config.flags = CMM_CONFIG_HAS_INTERFACES;
        config.interfaces.count = 1;
        const uint8_t mac[6] = { 0x02, 0, 0, 0, 0, last };
        std::memcpy (config.interfaces.interfaces[0].mac, mac, 6);
        if (cmm_set_config_body_write (&packet, &config) != AUD_SUCCESS)
            return {};
        return std::vector<uint8_t> (packet.raw, packet.raw + dgcp2_header_length (&packet));
    }

    /** Send Message for a named device (an empty query body), with its sequence number
        and a time-out of `seconds`. */
    std::vector<uint8_t> ldsSendMessage (const char* name, uint16_t sequence, uint32_t seconds)
    {
        std::vector<uint8_t> m (CONMON_LOCAL_BUFFER_SIZE, 0);
        conmon_message_head head {};
        conmon_message_head_init (&head, 0, CONMON_BODY_HEADER_SIZE, sequence, 0, nullptr, nullptr);
        uint8_t body[CONMON_BODY_HEADER_SIZE] = { 0, 1, 0, 0x13 };
        const size_t length = conmon_local_build_send_message (m.data(), 0x1503, name, seconds, 0, &head, body, sizeof (body));
        m.resize (length);
        conmon_local_set_sequence (m.data(), sequence);
        return m;
    }

    /** A program that holds two loopback ports (free ones unless named) and answers
        every datagram at length, as the probe of the services expects; it counts what it
        receives. */
    struct LdsImpostor
    {
        int fds[2] = { ::socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0), ::socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0) };
        uint16_t ports[2] = {};
        std::atomic<int> received { 0 };
        std::atomic<bool> stopping { false };
        std::thread thread;

        explicit LdsImpostor (uint16_t serverPort = 0, uint16_t managerPort = 0)
        {
            for (int i = 0; i < 2; ++i)
            {
                sockaddr_in a {};
                a.sin_family = AF_INET;
                a.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
                a.sin_port = htons (i == 0 ? serverPort : managerPort);
                ::bind (fds[i], reinterpret_cast<const sockaddr*> (&a), sizeof (a));
                socklen_t length = sizeof (a);
                ::getsockname (fds[i], reinterpret_cast<sockaddr*> (&a), &length);
                ports[i] = ntohs (a.sin_port);
            }
            thread = std::thread ([this] {
                while (! stopping)
                {
                    pollfd wait[2] = { { fds[0], POLLIN, 0 }, { fds[1], POLLIN, 0 } };
                    if (::poll (wait, 2, 50) <= 0)
                        continue;
                    for (int i = 0; i < 2; ++i)
                        if ((wait[i].revents & POLLIN) != 0)
                        {
                            uint8_t datagram[2048] = {};
                            sockaddr_in from {};
                            socklen_t length = sizeof (from);
                            const ssize_t got = ::recvfrom (fds[i], datagram, sizeof (datagram), 0,
                                                            reinterpret_cast<sockaddr*> (&from), &length);
                            if (got <= 0)
                                continue;
                            ++received;
                            ::sendto (fds[i], datagram, 400, 0, reinterpret_cast<const sockaddr*> (&from), length);
                        }
                }
            });
        }
        ~LdsImpostor()
        {
            stopping = true;
            thread.join();
            ::close (fds[0]);
            ::close (fds[1]);
        }
    };

    /** Stops the services when it goes: declared after what an injected look-up uses,
        it ends their threads first. */
    struct LdsStopFirst
    {
        std::unique_ptr<VLocalDanteServices>& services;
        ~LdsStopFirst() { services.reset(); }
    };

    struct LdsClock
    {
        aud_time now { 300000, 0 };
        static aud_error read (aud_time* out, void* context) { *out = static_cast<LdsClock*> (context)->now; return AUD_SUCCESS; }
        LdsClock()  { aud_time_set_source (read, this); }
        ~LdsClock() { aud_time_set_source (nullptr, nullptr); }
    };
}

class VLocalDanteServicesTest : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        choiceFile = configRoot().getChildFile ("DanteInterface.xml");
        dns.with ([] (dt_dns_loopback* l) {
            dt_dns_loopback_add_service (l, { "StageA", "_netaudio-cmc._udp.", 101, "stage-a.local.", 8800,
                                              ldsTxt ({ "cmcp_vers=1.4.0", "id=001dc1fffe0a0b0c", "process=3",
                                                        "mf=_0000000000001234", "model=_00000000000000ab",
                                                        "server_vers=4.2.1" }) });
            dt_dns_loopback_add_service (l, { "StageA", "_netaudio-arc._udp.", 101, "stage-a.local.", 4440,
                                              ldsTxt ({ "arcp_vers=2.8.1", "router_vers=4.3.2" }) });
            dt_dns_loopback_add_host (l, { "stage-a.local.", 101, std::string ("\x0a\x01\x00\x07", 4) });
        });
    }

    void TearDown() override
    {
        VDanteConmonProcessor::VdeleteInstance();
        VDanteBrowseProcessor::VdeleteInstance();
        VDanteProcessDeviceList::VdeleteInstance();
        if (env != nullptr)
            dapi_env_delete (env);
        services.reset();
        VTempDataFolder::TearDown();
    }

    VLocalDanteServices::Options options()
    {
        VLocalDanteServices::Options o;
        o.serverPort = 0;
        o.managerPort = 0;
        o.dnssd = &dns.outer;
        o.useAvahi = false;
        o.watchNetlink = false;
        o.readInterfaces = [this] {
            std::lock_guard<std::mutex> g (interfaceLock);
            return interfaces;
        };
        o.choiceFile = choiceFile;
        o.clock = serviceClock;
        o.markFolder = markFolder().getFullPathName().toStdString();
        return o;
    }

    /** A folder only this user can enter, for the owner mark. */
    juce::File markFolder()
    {
        auto folder = configRoot().getChildFile ("run");
        folder.createDirectory();
        ::chmod (folder.getFullPathName().toRawUTF8(), 0700);
        return folder;
    }

    /** The options of a further instance on the ports of the running services. */
    VLocalDanteServices::Options onTheServicesPorts()
    {
        auto o = options();
        o.serverPort = services->VgetServer()->Vport();
        o.managerPort = services->VgetManager()->Vport();
        o.probeTimeoutMs = 2000;
        return o;
    }

    /** The record of the owner mark of the services on those ports, in the calling
        thread's network namespace. */
    juce::File markRecord (const VLocalDanteServices::Options& o)
    {
        struct stat status {};
        ::stat ("/proc/thread-self/ns/net", &status);
        return markFolder().getChildFile ("mark-" + juce::String (o.serverPort) + "-" + juce::String (o.managerPort) + "-"
                                          + juce::String ((juce::uint64) status.st_ino));
    }

    void startServices()
    {
        services = std::make_unique<VLocalDanteServices>();
        ASSERT_EQ (services->Vstart (options()), VLocalDanteServices::Mode::own);
    }

    /** The ConMon processor (the application's holder of both library clients) on the
        services' ports, driven as the processing thread drives it. */
    void startProcessor()
    {
        ASSERT_EQ (dapi_env_new (&env), AUD_SUCCESS);
        processor = &VDanteConmonProcessor::VgetInstance();
        processor->VaddProcessorListener (&listener);
        processor->VsetConmonServerPort (services->VgetServer()->Vport());
        processor->VsetConmonManagerPort (services->VgetManager()->Vport());
        EXPECT_EQ (processor->VinitializeConmonService (env), AUD_SUCCESS);
        ASSERT_TRUE (pump ([this] { return conmon_client_get_server_device_name (processor->VgetConmonClient()) != nullptr; }));
    }

    bool pump (const std::function<bool()>& done, int milliseconds = 3000)
    {
        aud_runtime* runtime = dapi_env_get_runtime (env);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
        while (! done())
        {
            if (std::chrono::steady_clock::now() > until)
                return false;
            VrunDanteRuntimeTurn (runtime, 20);
        }
        return true;
    }

    bool called (const juce::String& call) const
    {
        for (const auto& c : listener.VgetCalls())
            if (c == call)
                return true;
        return false;
    }

    static bool eventually (const std::function<bool()>& done, int milliseconds = 3000)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
        while (! done())
        {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        return true;
    }

    /** The browses of the server (once running) hear of StageA's two services. */
    void announce()
    {
        for (const char* type : { "_netaudio-cmc._udp.", "_netaudio-arc._udp." })
            ASSERT_TRUE (eventually ([&] {
                int taken = 0;
                dns.with ([&] (dt_dns_loopback* l) { taken = dt_dns_loopback_push_browse (l, { "StageA", type, 101 }); });
                return taken > 0;
            })) << type;
        ASSERT_TRUE (eventually ([this] { return services->VgetServer()->VgetNumberOfKnownDevices() == 1; }))
            << "the server found the device through DNS-SD";
    }

    VDanteProcessDevice* device (const juce::String& name = "StageA")
    {
        auto& list = VDanteProcessDeviceList::VgetInstance();
        auto* existing = list.VgetProcessDevice (name);
        return existing != nullptr ? existing : list.VcreateProcessDevice (name);
    }

    LdsLockedDns dns;
    std::mutex interfaceLock;
    std::vector<VDanteServiceInterface> interfaces { ldsInterface ("eth-a", 1, 101, "10.1.0.1"),
                                                     ldsInterface ("eth-b", 2, 102, "10.2.0.1") };
    juce::File choiceFile;
    std::shared_ptr<VManualClock> serviceClock = std::make_shared<VManualClock>();
    std::unique_ptr<VLocalDanteServices> services;
    dapi_env* env = nullptr;
    VDanteConmonProcessor* processor = nullptr;
    VDanteRecordingProcessorListener listener;
};

TEST_F (VLocalDanteServicesTest, BothServicesListenOnLoopbackOnly)
{
    startServices();
    for (const int socket : { services->VgetServer()->VgetSocket(), services->VgetManager()->VgetSocket() })
    {
        sockaddr_in bound {};
        socklen_t length = sizeof (bound);
        ASSERT_EQ (::getsockname (socket, reinterpret_cast<sockaddr*> (&bound), &length), 0);
        EXPECT_EQ (bound.sin_family, AF_INET);
        EXPECT_EQ (ntohl (bound.sin_addr.s_addr), (uint32_t) INADDR_LOOPBACK);
        EXPECT_NE (bound.sin_port, 0);
    }
}

TEST_F (VLocalDanteServicesTest, TheClientsConnectAndTheChosenInterfaceIsKeptAcrossStarts)
{
    startServices();
    startProcessor();
    EXPECT_STREQ (conmon_client_get_server_device_name (processor->VgetConmonClient()),
                  VConMonLocalServer::VgetHostDeviceName().toRawUTF8());
    // The six registrations and the global subscription are all answered: no failure.
    ASSERT_TRUE (pump ([this] { return called ("cmmList eth-a,eth-b") && called ("cmmActive eth-a"); }))
        << listener.VgetCalls().size();
    EXPECT_TRUE (listener.VgetCalls ("conMonFailed").empty());
    EXPECT_EQ (processor->VgetActiveInterface(), "eth-a") << "nothing chosen: the first offered";
    const conmon_networks* networks = conmon_client_get_networks (processor->VgetConmonClient());
    ASSERT_EQ (networks->count, 1);
    EXPECT_EQ (networks->networks[0].interface_index, 101u);

    // The user picks the second interface: the manager takes it, the server's network
    // follows, and the choice is in the data folder.
    listener.Vclear();
    processor->VsetConmonManagerInterface (1);
    ASSERT_TRUE (pump ([this] { return called ("cmmActive eth-b") && conmon_client_get_networks (processor->VgetConmonClient())->networks[0].interface_index == 102; }));
    EXPECT_TRUE (choiceFile.existsAsFile());

    // The next start uses it.
    services.reset();
    VDanteInterfaceChoice again (choiceFile);
    again.VsetOffered (interfaces);
    ASSERT_EQ (again.VgetActive().size(), 1u);
    EXPECT_EQ (again.VgetActive()[0].name, "eth-b");
    // A choice no longer offered falls back to the first offered, and stays kept.
    again.VsetOffered ({ interfaces[0] });
    EXPECT_EQ (again.VgetActive()[0].name, "eth-a");
    EXPECT_EQ (again.VgetChosenName(), "eth-b");
}

TEST_F (VLocalDanteServicesTest, ADeviceFoundByDnsSdIsBroughtUpFromItsRecords)
{
    startServices();
    startProcessor();
    announce();
    auto* stage = device();

    // The keepalive subscription follows the device's presence.
    processor->VregisterDeviceKeepAliveMessage (stage);
    ASSERT_TRUE (pump ([this] { return called ("keepAlive 1"); }));

    // Manufacturer query: the ids of the TXT record and the routing version.
    processor->VsendConMonQuery (stage, 0xC1);
    ASSERT_TRUE (pump ([this] { return called ("deviceInfo"); }));
    EXPECT_TRUE (stage->manufacturerInfoReceived);
    EXPECT_EQ (stage->productVersion, "4.3.2");

    processor->VsendConMonQuery (stage, 0x61);
    ASSERT_TRUE (pump ([this] { return called ("versions"); }));
    EXPECT_EQ (stage->softwareVersion, "4.2.1.0");
    EXPECT_EQ (stage->firmwareVersion, "4.3.2.0");

    // Interface query: interface 0 with the resolved address and the id's MAC, which
    // gives the device its MAC-derived id.
    processor->VsendConMonQuery (stage, 0x13);
    ASSERT_TRUE (pump ([this] { return called ("interface 0"); }));
    EXPECT_EQ (stage->ipAddress[0], inet_addr ("10.1.0.7")) << "as the body carries it";
    EXPECT_EQ (stage->macAddress[0], (std::array<uint8_t, 6> { 0x00, 0x1d, 0xc1, 0x0a, 0x0b, 0x0c }));
    EXPECT_EQ (stage->deviceID, 0x001dc10a0b0cull);
    EXPECT_EQ (stage->subnetMask[0], inet_addr ("255.255.255.0")) << "the netmask of the interface it is on";
    pump ([] { return false; }, 100);
    EXPECT_EQ (processor->VgetNumberOfOutstandingRequests(), 0) << "every request has its result";

    // The device's records go: its keepalive reports it unresolved (16).
    dns.with ([] (dt_dns_loopback* l) {
        dt_dns_loopback_push_browse (l, { "StageA", "_netaudio-cmc._udp.", 101, 0 });
        dt_dns_loopback_push_browse (l, { "StageA", "_netaudio-arc._udp.", 101, 0 });
    });
    ASSERT_TRUE (pump ([this] { return called ("keepAliveMessage 16"); }));
}

TEST_F (VLocalDanteServicesTest, TheManufacturerAnswerNamesWhatTheRecordsNameAndNothingElse)
{
    // Identifiers in their name form are the only names DNS-SD records carry; the
    // hexadecimal form, an empty value or no key names nothing (and the Dante layer
    // goes on logging the missing names).
    struct Case { const char* conmon; const char* routing; const char* manufacturer; const char* product; };
    const Case cases[] = {
        { "mf=Marwen model=MDSP816", "", "Marwen", "MDSP816" },
        { "", "mf=Marwen model=BDP-1208", "Marwen", "BDP-1208" },
        { "mf=_0000000000001234 model=_00000000000000ab", "", nullptr, nullptr },
        { "mf= model=", "", nullptr, nullptr },
        { "mf=Marwen", "mf=Other", "Marwen", nullptr },
        { "", "", nullptr, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.conmon) + " | " + c.routing);
        auto entries = [] (const char* text) {
            std::vector<std::string> list;
            for (const auto& word : juce::StringArray::fromTokens (text, " ", ""))
                list.push_back (word.toStdString());
            return ldsTxt (list);
        };
        VDanteKnownDevice known;
        known.name = "StageB";
        known.hasConmon = *c.conmon != 0;
        known.hasRouting = *c.routing != 0;
        const auto conmonTxt = entries (c.conmon);
        const auto routingTxt = entries (c.routing);
        ASSERT_EQ (dt_dnssd_parse_cmc_txt (&known.conmon, (const uint8_t*) conmonTxt.data(), conmonTxt.size()), AUD_SUCCESS);
        ASSERT_EQ (dt_dnssd_parse_arc_txt (&known.routing, (const uint8_t*) routingTxt.data(), routingTxt.size()), AUD_SUCCESS);

        const auto body = VConMonLocalServer::VmanufacturerVersionsBody (known);
        const char* manufacturer = conmon_manf_versions_get_manufacturer_name (body.data(), body.size());
        const char* product = conmon_manf_versions_get_product_type (body.data(), body.size());
        EXPECT_EQ (juce::String (manufacturer != nullptr ? manufacturer : "(none)"),
                   juce::String (c.manufacturer != nullptr ? c.manufacturer : "(none)"));
        EXPECT_EQ (juce::String (product != nullptr ? product : "(none)"), juce::String (c.product != nullptr ? c.product : "(none)"));
    }
}

TEST_F (VLocalDanteServicesTest, WhatCannotBeRelayedFailsAtOnceWithItsReason)
{
    startServices();
    startProcessor();
    VLogCapture log (1);
    announce();
    auto* stage = device();
    auto* stranger = device ("Nowhere");

    struct Case { std::function<void()> send; const char* result; };
    const Case cases[] = {
        { [&] { processor->VsendConMonSampleRate (stage, 48000); }, "Result code:9" },
        { [&] { processor->VsendConMonIdentify (stage); }, "Result code:9" },
        { [&] { processor->VsendConMonStatistics (stage); }, "Result code:9" },
        // A device DNS-SD does not report is waited for, up to the request's time-out (4 s).
        { [&] { processor->VsendConMonQuery (stranger, 0xC1); pump ([] { return false; }, 100);
                serviceClock->Vadvance (4001); }, "Result code:11" },
    };
    for (const auto& c : cases)
    {
        log.clear();
        c.send();
        ASSERT_TRUE (pump ([&] { return log.contains (c.result); })) << c.result << "\n" << log.text();
        EXPECT_TRUE (log.contains ("Failed to send message to ConMon channel: "));
        EXPECT_EQ (processor->VgetNumberOfOutstandingRequests(), 0) << "freed by its result, not by the sweep";
    }
}

// The setup screen polls a device's interface statistics once a second; the services
// cannot relay the query. The first refusal is logged and ends the poll for that device:
// the later queries are not sent at all, while other requests still go out.
TEST_F (VLocalDanteServicesTest, AStatisticsPollTheServicesRefuseStopsAfterTheFirstRefusal)
{
    startServices();
    startProcessor();
    VLogCapture log (2);
    announce();
    auto* stage = device();

    processor->VsendConMonStatistics (stage);
    ASSERT_TRUE (pump ([&] { return log.contains ("are not asked for again"); })) << log.text();
    for (int second = 0; second < 9; ++second)
        processor->VsendConMonStatistics (stage);
    // Sent after them on the same thread, its refusal comes after theirs would have.
    processor->VsendConMonSampleRate (stage, 48000);
    ASSERT_TRUE (pump ([&] { return log.count ("Result code:9") >= 2 && processor->VgetNumberOfOutstandingRequests() == 0; }))
        << log.text();
    EXPECT_EQ (log.count ("Result code:9"), 2) << "the first query and the sample rate\n" << log.text();
    EXPECT_EQ (log.count ("are not asked for again"), 1);
    EXPECT_EQ (stage->statisticsUnsupported, 1);
}

TEST_F (VLocalDanteServicesTest, ManagerClientsAreCappedAndASilentOneIsForgotten)
{
    LdsClock libraryClock;
    startServices();
    const uint16_t port = services->VgetManager()->Vport();

    // A flood of registrations from separate sockets: the first are taken, then 0x82.
    std::vector<std::unique_ptr<LdsRawPeer>> peers;
    int accepted = 0, refused = 0;
    for (int i = 0; i < VConMonManagerService::maxClients + 4; ++i)
    {
        peers.push_back (std::make_unique<LdsRawPeer> (port));
        peers.back()->send (ldsManagerRequest (1));
        const auto answer = peers.back()->receive();
        ASSERT_GE (answer.size(), 20u);
        const uint16_t status = ldsBe16 (answer.data() + 8);
        accepted += status == 1;
        refused += status == 0x82;
    }
    EXPECT_EQ (accepted, VConMonManagerService::maxClients);
    EXPECT_EQ (refused, 4);
    EXPECT_EQ (services->VgetManager()->VgetNumberOfClients(), VConMonManagerService::maxClients);

    // Silent for 31 s by the service's clock: forgotten, which frees the places.
    serviceClock->Vadvance (VConMonManagerService::silenceMs + 1);
    ASSERT_TRUE (eventually ([this] { return services->VgetManager()->VgetNumberOfClients() == 0; }));

    // The library's client registers, hears nothing but "not connected" once the
    // manager forgot it, and declares the manager gone 31 s after its last answer.
    dapi_env* clientEnv = nullptr;
    ASSERT_EQ (dapi_env_new (&clientEnv), AUD_SUCCESS);
    env = clientEnv;
    cmm_client* client = cmm_client_new (dapi_env_get_aud_env (env));
    ASSERT_NE (client, nullptr);
    ASSERT_EQ (cmm_client_set_server_port (client, port), AUD_SUCCESS);
    ASSERT_EQ (cmm_client_init (client, "Conmon Manager Client"), AUD_SUCCESS);
    ASSERT_EQ (cmm_client_register (client), AUD_SUCCESS);
    ASSERT_TRUE (pump ([&] { return cmm_client_get_connection_state (client) == 2 && cmm_client_get_state (client) != nullptr; }));
    EXPECT_EQ (cmm_capabilities_get_max_interfaces (cmm_client_get_capabilities (client)), 1u);

    serviceClock->Vadvance (VConMonManagerService::silenceMs + 1);
    ASSERT_TRUE (eventually ([this] { return services->VgetManager()->VgetNumberOfClients() == 0; }));
    for (int step = 0; step < 3; ++step)
    {
        libraryClock.now.seconds += step < 2 ? 10 : 11;
        pump ([] { return false; }, 150);
    }
    EXPECT_EQ (cmm_client_get_connection_state (client), 0) << "the manager counts as gone";
    cmm_client_delete (client);
}

TEST_F (VLocalDanteServicesTest, TheServerCapsItsClientsAndAnswersOnlyValidHeaders)
{
    startServices();
    const uint16_t port = services->VgetServer()->Vport();

    // No valid header, no answer: too short, a length field that is not the size, a
    // version outside the protocol's.
    LdsRawPeer raw (port);
    for (const auto& bad : { std::vector<uint8_t> (7, 0), ldsConMonRequest (0, 0x1503, 12),
                             ldsConMonRequest (0, 0x2000) })
    {
        auto datagram = bad;
        if (datagram.size() == 12)
            datagram[2] = 10;
        raw.send (datagram);
        EXPECT_TRUE (raw.receive (200).empty());
    }
    // An old client is told its version is not spoken.
    raw.send (ldsConMonRequest (0x100, 0x1100, 44));
    auto answer = raw.receive();
    ASSERT_GE (answer.size(), 10u);
    EXPECT_EQ (ldsLe16 (answer.data() + 8), 3);

    // Connections are capped: No Buffers (12) for the ones past the table.
    std::vector<std::unique_ptr<LdsRawPeer>> peers;
    int accepted = 0, refused = 0;
    for (int i = 0; i < VConMonLocalServer::maxClients + 3; ++i)
    {
        auto connect = ldsConMonRequest (0x100, 0x1503, 44);
        std::memcpy (connect.data() + 10, "flood", 5);
        peers.push_back (std::make_unique<LdsRawPeer> (port));
        peers.back()->send (connect);
        answer = peers.back()->receive();
        ASSERT_GE (answer.size(), 10u);
        accepted += ldsLe16 (answer.data() + 8) == 1;
        refused += ldsLe16 (answer.data() + 8) == 12;
    }
    EXPECT_EQ (accepted, VConMonLocalServer::maxClients);
    EXPECT_EQ (refused, 3);
}

TEST_F (VLocalDanteServicesTest, ASecondInstanceUsesTheFirstsServicesAndHearsWhenTheyGo)
{
    startServices();
    auto o = options();
    o.serverPort = services->VgetServer()->Vport();
    o.managerPort = services->VgetManager()->Vport();
    o.peerProbeIntervalMs = 20;
    VLocalDanteServices second;
    std::atomic<int> lost { 0 };
    second.onPeerLost = [&lost] (const juce::String&) { ++lost; };
    ASSERT_EQ (second.Vstart (o), VLocalDanteServices::Mode::peer);
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    EXPECT_EQ (lost.load(), 0) << "the first instance still answers";

    services.reset();
    ASSERT_TRUE (eventually ([&lost] { return lost.load() == 1; }, 5000));
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    EXPECT_EQ (lost.load(), 1) << "told once";

    // A port held by a program that does not answer: the services cannot run.
    LdsRawPeer holder (0);
    const int silent = ::socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    ASSERT_EQ (::bind (silent, reinterpret_cast<const sockaddr*> (&address), sizeof (address)), 0);
    socklen_t length = sizeof (address);
    ::getsockname (silent, reinterpret_cast<sockaddr*> (&address), &length);
    VLocalDanteServices third;
    auto held = options();
    held.serverPort = ntohs (address.sin_port);
    held.probeTimeoutMs = 100;
    EXPECT_EQ (third.Vstart (held), VLocalDanteServices::Mode::failed);
    EXPECT_TRUE (third.VgetFailure().contains (juce::String (held.serverPort)));
    ::close (silent);
}

TEST_F (VLocalDanteServicesTest, AStartBegunOnItsOwnThreadEndsAsTheDirectOne)
{
    // Begun and finished: the services run and answer, as after a direct start.
    services = std::make_unique<VLocalDanteServices>();
    services->VbeginStart (options());
    ASSERT_EQ (services->VfinishStart(), VLocalDanteServices::Mode::own);
    EXPECT_EQ (VLocalDanteServices::Vprobe (services->VgetServer()->Vport(), true, 2000), 1);
    EXPECT_EQ (VLocalDanteServices::Vprobe (services->VgetManager()->Vport(), false, 2000), 1);
    EXPECT_EQ (services->VfinishStart(), VLocalDanteServices::Mode::own) << "asked again";

    // Ports another program holds: the refusal is the direct start's, with its reason.
    LdsImpostor impostor;
    auto o = options();
    o.serverPort = impostor.ports[0];
    o.managerPort = impostor.ports[1];
    VLocalDanteServices second;
    second.VbeginStart (o);
    EXPECT_EQ (second.VfinishStart(), VLocalDanteServices::Mode::failed);
    EXPECT_TRUE (second.VgetFailure().contains ("are held by sockets of this user")) << second.VgetFailure();

    // Stopped, or deleted, before anyone waited for it: the start ends first.
    VLocalDanteServices third;
    third.VbeginStart (options());
    third.Vstop();
    EXPECT_EQ (third.VgetMode(), VLocalDanteServices::Mode::stopped);
    {
        VLocalDanteServices fourth;
        fourth.VbeginStart (options());
    }
}

TEST_F (VLocalDanteServicesTest, TheStartsReadingOfTheInterfacesServesDantesStartOnce)
{
    // The manager offers the machine's interfaces (the fixture's): the start reads them
    // once, and a scope made with what it read answers the library's lookups from it.
    VAdapterFixture adapters;
    auto o = options();
    o.readInterfaces = nullptr;
    services = std::make_unique<VLocalDanteServices>();
    services->VbeginStart (o);
    ASSERT_EQ (services->VfinishStart(), VLocalDanteServices::Mode::own);
    ASSERT_EQ (adapters.addressReads.load(), 1);
    const auto fresh = VNetworkInterfaces::VlistAllAdapters();
    {
        const VNetworkInterfaces::ScopedReading reading (services->VtakeInterfaceReading());
        aud_interface loopback {};
        ASSERT_EQ (aud_interface_get_loopback (&loopback), AUD_SUCCESS);
        EXPECT_STREQ (loopback.adapter_name, "lo");
        aud_interface* list = nullptr;
        uint32_t count = 0;
        ASSERT_EQ (aud_interface_list (&list, &count), AUD_SUCCESS);
        EXPECT_EQ (count, (uint32_t) fresh.size());
        std::free (list);
    }
    EXPECT_EQ (adapters.addressReads.load(), 2) << "only the fresh reading above; none in the scope";
    EXPECT_FALSE (services->VtakeInterfaceReading().adapters.has_value()) << "handed over once";
}

TEST_F (VLocalDanteServicesTest, AChangeOfTheMachinesInterfacesReachesTheClients)
{
    startServices();
    startProcessor();
    ASSERT_TRUE (pump ([this] { return called ("cmmList eth-a,eth-b"); }));
    {
        std::lock_guard<std::mutex> g (interfaceLock);
        interfaces = { ldsInterface ("eth-c", 3, 103, "10.3.0.1") };
    }
    listener.Vclear();
    services->VgetManager()->VreadInterfacesAgain();
    ASSERT_TRUE (pump ([this] { return called ("cmmList eth-c") && called ("cmmActive eth-c"); }));
    ASSERT_TRUE (pump ([this] { return conmon_client_get_networks (processor->VgetConmonClient())->networks[0].interface_index == 103; }))
        << "Networks Changed reached the ConMon client";
}

TEST_F (VLocalDanteServicesTest, OnlyThisUsersSocketsTakePlacesOrChooseTheInterface)
{
    // The kernel's answer, with the ports the test names handed to another user.
    std::mutex foreignLock;
    std::set<uint16_t> foreign;
    auto o = options();
    o.ownerLookup = [&] (const sockaddr_in& from, const sockaddr_in& to, VLocalSocketOwner::Reach reach) {
        auto owner = VLocalSocketOwner::VlookUp (from, to, reach);
        std::lock_guard<std::mutex> g (foreignLock);
        if (foreign.count (ntohs (from.sin_port)) != 0)
            owner.uid = ::geteuid() + 1;
        return owner;
    };
    auto portOf = [] (const LdsRawPeer& peer) {
        sockaddr_in a {};
        socklen_t length = sizeof (a);
        ::getsockname (peer.fd, reinterpret_cast<sockaddr*> (&a), &length);
        return ntohs (a.sin_port);
    };
    auto makeForeign = [&] (const LdsRawPeer& peer) {
        std::lock_guard<std::mutex> g (foreignLock);
        foreign.insert (portOf (peer));
    };
    // The services' threads ask the look-up above: they end before what it uses.
    const LdsStopFirst stopFirst { services };
    services = std::make_unique<VLocalDanteServices>();
    ASSERT_EQ (services->Vstart (o), VLocalDanteServices::Mode::own);
    auto* manager = services->VgetManager();
    auto* server = services->VgetServer();
    VLogCapture log (2);

    // Another user fills no place: every ConMon Connect and manager registration of
    // its sockets is refused, more of them than there are places.
    std::vector<std::unique_ptr<LdsRawPeer>> strangers;
    for (int i = 0; i < VConMonLocalServer::maxClients + 1; ++i)
    {
        strangers.push_back (std::make_unique<LdsRawPeer> (server->Vport()));
        makeForeign (*strangers.back());
        auto connect = ldsConMonRequest (0x100, 0x1503, 44);
        strangers.back()->send (connect);
        const auto answer = strangers.back()->receive();
        ASSERT_GE (answer.size(), 10u);
        EXPECT_EQ (ldsLe16 (answer.data() + 8), VConMonLocalServer::statusNotConnected);

        strangers.push_back (std::make_unique<LdsRawPeer> (manager->Vport()));
        makeForeign (*strangers.back());
        strangers.back()->send (ldsManagerRequest (1));
        const auto registered = ldsManagerAnswer (*strangers.back(), 1);
        ASSERT_FALSE (registered.empty());
        EXPECT_EQ (ldsBe16 (registered.data() + 8), DGCP2_STATUS_NOT_CONNECTED);
    }
    EXPECT_EQ (server->VgetNumberOfClients(), 0);
    EXPECT_EQ (manager->VgetNumberOfClients(), 0);
    EXPECT_EQ (log.count ("Refused a sender"), 2) << "once per service and user\n" << log.text();

    // The application's own clients still connect and register.
    startProcessor();
    ASSERT_TRUE (pump ([this] { return called ("cmmActive eth-a"); }));
    EXPECT_TRUE (listener.VgetCalls ("conMonFailed").empty());

    // A registered socket of this user chooses an interface...
    LdsRawPeer mine (manager->Vport());
    mine.send (ldsManagerRequest (1));
    ASSERT_EQ (ldsBe16 (ldsManagerAnswer (mine, 1).data() + 8), DGCP2_STATUS_RESPONSE);
    const int registered = manager->VgetNumberOfClients();
    const auto chooseB = ldsSetConfig (2);
    ASSERT_FALSE (chooseB.empty());
    mine.send (chooseB);
    auto answer = ldsManagerAnswer (mine, CMM_OPCODE_SET_CONFIG);
    ASSERT_FALSE (answer.empty());
    EXPECT_EQ (ldsBe16 (answer.data() + 8), DGCP2_STATUS_RESPONSE);
    EXPECT_EQ (services->VgetChoice()->VgetChosenName(), "eth-b");

    // ...but once its port belongs to another user, SET_CONFIG is refused, nothing is
    // kept, and the registration that port held is forgotten.
    LdsRawPeer later (manager->Vport());
    later.send (ldsManagerRequest (1));
    ASSERT_EQ (ldsBe16 (ldsManagerAnswer (later, 1).data() + 8), DGCP2_STATUS_RESPONSE);
    const auto keptBefore = choiceFile.loadFileAsString();
    makeForeign (later);
    later.send (ldsSetConfig (1));
    answer = ldsManagerAnswer (later, CMM_OPCODE_SET_CONFIG);
    ASSERT_FALSE (answer.empty());
    EXPECT_EQ (ldsBe16 (answer.data() + 8), DGCP2_STATUS_NOT_CONNECTED);
    EXPECT_EQ (services->VgetChoice()->VgetChosenName(), "eth-b");
    EXPECT_EQ (choiceFile.loadFileAsString(), keptBefore);
    EXPECT_EQ (manager->VgetNumberOfClients(), registered);
}

TEST_F (VLocalDanteServicesTest, OneClientHoldsItsShareOfTheWaitingPlaces)
{
    startServices();
    const uint16_t port = services->VgetServer()->Vport();
    auto connect = [] (LdsRawPeer& peer) {
        auto request = ldsConMonRequest (0x100, 0x1503, 44);
        std::memcpy (request.data() + 10, "waiter", 6);
        peer.send (request);
        const auto answer = peer.receive();
        return answer.size() >= 10 && ldsLe16 (answer.data() + 8) == 1;
    };
    LdsRawPeer greedy (port), other (port);
    ASSERT_TRUE (connect (greedy));
    ASSERT_TRUE (connect (other));

    // Requests for a device DNS-SD has not reported wait; one past the client's share
    // is answered "Not Found" (13) at once.
    const uint16_t share = (uint16_t) VConMonLocalServer::maxWaitingPerClient;
    for (uint16_t sequence = 1; sequence <= share + 1; ++sequence)
        greedy.send (ldsSendMessage ("Nowhere", sequence, 5));
    auto answer = greedy.receive();
    ASSERT_GE (answer.size(), 10u);
    EXPECT_EQ (ldsLe16 (answer.data() + 4), share + 1) << "the first answer is the one past the share";
    EXPECT_EQ (ldsLe16 (answer.data() + 8), VConMonLocalServer::statusNotFound);

    // Another client's request still waits: its keepalive is answered first.
    other.send (ldsSendMessage ("Nowhere", 30, 5));
    auto keepalive = ldsConMonRequest (0);
    keepalive[4] = 31;
    other.send (keepalive);
    answer = other.receive();
    ASSERT_GE (answer.size(), 10u);
    EXPECT_EQ (ldsLe16 (answer.data() + 4), 31);

    // At their time-out every waiting request gets its answer.
    serviceClock->Vadvance (5001);
    for (int i = 0; i < share; ++i)
    {
        answer = greedy.receive();
        ASSERT_GE (answer.size(), 10u) << i;
        EXPECT_EQ (ldsLe16 (answer.data() + 8), VConMonLocalServer::statusNotFound);
    }
    answer = other.receive();
    ASSERT_GE (answer.size(), 10u);
    EXPECT_EQ (ldsLe16 (answer.data() + 4), 30);
}

TEST_F (VLocalDanteServicesTest, AProcessOfAnotherUserIsRefusedForReal)
{
    if (::geteuid() != 0)
        VSKIP_UNLESS_CI ("only root can run a child as another user");
    startServices();
    const uint16_t ports[2] = { services->VgetServer()->Vport(), services->VgetManager()->Vport() };
    // Everything the child sends is made before the fork: it only makes system calls.
    const auto connect = ldsConMonRequest (0x100, 0x1503, 44);
    const auto registration = ldsManagerRequest (1);
    int statusPipe[2];
    ASSERT_EQ (::pipe (statusPipe), 0);
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        uint16_t statuses[2] = { 0xFFFF, 0xFFFF };
        if (::setgroups (0, nullptr) == 0 && ::setgid (65534) == 0 && ::setuid (65534) == 0)
            for (int i = 0; i < 2; ++i)
            {
                const int fd = ::socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
                sockaddr_in to {};
                to.sin_family = AF_INET;
                to.sin_port = htons (ports[i]);
                to.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
                const auto& request = i == 0 ? connect : registration;
                if (fd >= 0 && ::connect (fd, reinterpret_cast<const sockaddr*> (&to), sizeof (to)) == 0
                    && ::send (fd, request.data(), request.size(), 0) == (ssize_t) request.size())
                {
                    pollfd wait { fd, POLLIN, 0 };
                    uint8_t answer[2048];
                    if (::poll (&wait, 1, 10000) == 1 && ::recv (fd, answer, sizeof (answer), 0) >= 10)
                        statuses[i] = i == 0 ? ldsLe16 (answer + 8) : ldsBe16 (answer + 8);
                }
                ::close (fd);
            }
        (void) ::write (statusPipe[1], statuses, sizeof (statuses));
        ::_exit (0);
    }
    uint16_t statuses[2] = {};
    EXPECT_EQ (::read (statusPipe[0], statuses, sizeof (statuses)), (ssize_t) sizeof (statuses));
    int status = 0;
    ::waitpid (child, &status, 0);
    ::close (statusPipe[0]);
    ::close (statusPipe[1]);
    EXPECT_EQ (statuses[0], VConMonLocalServer::statusNotConnected) << "the ConMon server refused the Connect";
    EXPECT_EQ (statuses[1], DGCP2_STATUS_NOT_CONNECTED) << "the manager refused the registration";
    EXPECT_EQ (services->VgetServer()->VgetNumberOfClients(), 0);
    EXPECT_EQ (services->VgetManager()->VgetNumberOfClients(), 0);
}

TEST_F (VLocalDanteServicesTest, AProgramThatAnswersOnThePortsIsNotTakenForTheServices)
{
    // Ports held by sockets of this user that answer like the services, but no owner
    // mark: not another instance. The reason says what was found, and names no other
    // program: it could be this user's own.
    LdsImpostor impostor;
    auto o = options();
    o.serverPort = impostor.ports[0];
    o.managerPort = impostor.ports[1];
    o.probeTimeoutMs = 2000;
    VLocalDanteServices second;
    EXPECT_EQ (second.Vstart (o), VLocalDanteServices::Mode::failed);
    EXPECT_TRUE (second.VgetFailure().contains ("UDP ports " + juce::String (impostor.ports[0]) + " and "
                                                + juce::String (impostor.ports[1]) + " of 127.0.0.1 are held by sockets of this user (uid "
                                                + juce::String ((int) ::geteuid()) + ")"))
        << second.VgetFailure();
    EXPECT_TRUE (second.VgetFailure().contains ("no instance of this application recorded an owner mark for them in "
                                                + markFolder().getFullPathName()))
        << second.VgetFailure();
    EXPECT_FALSE (second.VgetFailure().contains ("Another program")) << second.VgetFailure();

    // Sockets of another user are not even asked.
    const int before = impostor.received.load();
    o.ownerLookup = [] (const sockaddr_in& from, const sockaddr_in& to, VLocalSocketOwner::Reach reach) {
        auto owner = VLocalSocketOwner::VlookUp (from, to, reach);
        owner.uid = ::geteuid() + 1;
        return owner;
    };
    VLocalDanteServices third;
    EXPECT_EQ (third.Vstart (o), VLocalDanteServices::Mode::failed);
    EXPECT_TRUE (third.VgetFailure().contains ("Another program holds UDP port " + juce::String (impostor.ports[0])))
        << third.VgetFailure();
    EXPECT_TRUE (third.VgetFailure().contains ("not this user")) << third.VgetFailure();
    EXPECT_EQ (impostor.received.load(), before);
}

TEST_F (VLocalDanteServicesTest, WhereTheOwnerMarkCannotBeKeptTheReasonSaysWhatWasFound)
{
    // A first instance of this user whose mark folder is not this user's alone holds no
    // mark: a second instance does not take its services, and says why without blaming
    // another program for them.
    auto link = configRoot().getChildFile ("link");
    ASSERT_EQ (::symlink (markFolder().getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    auto file = configRoot().getChildFile ("file");
    ASSERT_TRUE (VTestFiles::VwriteText (file, "x"));
    auto open = configRoot().getChildFile ("open");
    open.createDirectory();
    ::chmod (open.getFullPathName().toRawUTF8(), 0755);
    struct Case { juce::File folder; const char* found; };
    std::vector<Case> cases { { open, "its mode is 0755, not 0700" }, { link, "it is a symbolic link" },
                              { file, "it is not a folder" } };
    if (::geteuid() == 0)
    {
        auto theirs = configRoot().getChildFile ("theirs");
        theirs.createDirectory();
        ::chmod (theirs.getFullPathName().toRawUTF8(), 0700);
        ASSERT_EQ (::chown (theirs.getFullPathName().toRawUTF8(), 65534, 65534), 0);
        cases.push_back ({ theirs, "it belongs to uid 65534" });
    }
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.found);
        auto o = options();
        o.markFolder = c.folder.getFullPathName().toStdString();
        VLocalDanteServices first;
        ASSERT_EQ (first.Vstart (o), VLocalDanteServices::Mode::own);
        EXPECT_TRUE (first.VgetFailure().isEmpty());
        o.serverPort = first.VgetServer()->Vport();
        o.managerPort = first.VgetManager()->Vport();
        VLocalDanteServices second;
        EXPECT_EQ (second.Vstart (o), VLocalDanteServices::Mode::failed);
        const auto failure = second.VgetFailure();
        EXPECT_TRUE (failure.contains ("are held by sockets of this user")) << failure;
        EXPECT_TRUE (failure.contains ("their owner mark cannot be kept in " + c.folder.getFullPathName() + ": " + c.found))
            << failure;
        EXPECT_FALSE (failure.contains ("Another program")) << failure;
    }
}

// A client that closes its socket without a Disconnect leaves its port to whoever binds
// it next. The place goes with the socket that took it: the next holder of the port,
// another user's socket or even a new one of this user, is answered as a sender that is
// not connected or registered, and takes nothing over.
TEST_F (VLocalDanteServicesTest, APlaceIsNeverHandedToAnotherSocketOnItsAddress)
{
    std::mutex foreignLock;
    std::set<uint16_t> foreign;
    auto o = options();
    o.ownerLookup = [&] (const sockaddr_in& from, const sockaddr_in& to, VLocalSocketOwner::Reach reach) {
        auto owner = VLocalSocketOwner::VlookUp (from, to, reach);
        std::lock_guard<std::mutex> g (foreignLock);
        if (foreign.count (ntohs (from.sin_port)) != 0)
            owner.uid = ::geteuid() + 1;
        return owner;
    };
    const LdsStopFirst stopFirst { services };
    services = std::make_unique<VLocalDanteServices>();
    ASSERT_EQ (services->Vstart (o), VLocalDanteServices::Mode::own);
    auto* server = services->VgetServer();
    auto* manager = services->VgetManager();

    // The ConMon server's status of the next answer a peer reads; -1 when none comes.
    auto statusOf = [] (LdsRawPeer& peer) {
        const auto answer = peer.receive();
        return answer.size() >= 10 ? (int) ldsLe16 (answer.data() + 8) : -1;
    };
    for (const bool anotherUser : { false, true })
    {
        SCOPED_TRACE (anotherUser ? "the next holder is another user's socket" : "the next holder is a new socket of this user");
        // The port of a socket that closed goes to the next holder, of this user or not.
        auto leave = [&] (std::unique_ptr<LdsRawPeer>& peer) {
            const uint16_t port = peer->port();
            peer.reset();
            std::lock_guard<std::mutex> g (foreignLock);
            if (anotherUser)
                foreign.insert (port);
            return port;
        };

        // The ConMon server: connected and subscribed, then gone.
        auto first = std::make_unique<LdsRawPeer> (server->Vport());
        first->send (ldsConMonRequest (0x100, 0x1503, 44));
        ASSERT_EQ (statusOf (*first), 1);
        first->send (ldsSubscribe ("StageA"));
        ASSERT_EQ (statusOf (*first), 1);
        LdsRawPeer next (server->Vport(), leave (first));
        ASSERT_TRUE (next.bound) << "the port is free again";
        next.send (ldsConMonRequest (0));
        EXPECT_EQ (statusOf (next), 1) << "as any sender's keepalive";
        next.send (ldsSubscribe ("StageB"));
        EXPECT_EQ (statusOf (next), VConMonLocalServer::statusNotConnected);
        EXPECT_EQ (server->VgetNumberOfClients(), 0);

        // The manager: registered, then gone; the next holder chooses nothing.
        auto registered = std::make_unique<LdsRawPeer> (manager->Vport());
        registered->send (ldsManagerRequest (1));
        ASSERT_EQ (ldsBe16 (ldsManagerAnswer (*registered, 1).data() + 8), DGCP2_STATUS_RESPONSE);
        LdsRawPeer successor (manager->Vport(), leave (registered));
        ASSERT_TRUE (successor.bound);
        successor.send (ldsManagerRequest (0));
        auto got = ldsManagerAnswer (successor, 0);
        ASSERT_FALSE (got.empty());
        EXPECT_EQ (ldsBe16 (got.data() + 8), DGCP2_STATUS_NOT_CONNECTED);
        successor.send (ldsSetConfig (2));
        got = ldsManagerAnswer (successor, CMM_OPCODE_SET_CONFIG);
        ASSERT_FALSE (got.empty());
        EXPECT_EQ (ldsBe16 (got.data() + 8), DGCP2_STATUS_NOT_CONNECTED);
        EXPECT_TRUE (services->VgetChoice()->VgetChosenName().isEmpty());
        EXPECT_FALSE (choiceFile.existsAsFile());
        EXPECT_EQ (manager->VgetNumberOfClients(), 0);
    }
}

// What the server sends on its own (a device's change of presence) goes to a place only
// while the socket that took it holds the address.
TEST_F (VLocalDanteServicesTest, AnEventForAClientThatClosedItsSocketReachesNoOtherSocket)
{
    startServices();
    const uint16_t port = services->VgetServer()->Vport();
    auto subscribe = [] (LdsRawPeer& peer) {
        peer.send (ldsConMonRequest (0x100, 0x1503, 44));
        auto answer = peer.receive();
        if (answer.size() < 10 || ldsLe16 (answer.data() + 8) != 1)
            return false;
        peer.send (ldsSubscribe ("StageA"));
        answer = peer.receive();
        return answer.size() >= 10 && ldsLe16 (answer.data() + 8) == 1;
    };
    // The first client takes the first place, so the server turns to it first.
    auto gone = std::make_unique<LdsRawPeer> (port);
    ASSERT_TRUE (subscribe (*gone));
    const uint16_t gonePort = gone->port();
    gone.reset();
    LdsRawPeer squatter (port, gonePort);
    ASSERT_TRUE (squatter.bound);
    LdsRawPeer staying (port);
    ASSERT_TRUE (subscribe (staying));

    announce();
    const auto event = staying.receive();
    ASSERT_GE (event.size(), 10u);
    EXPECT_EQ (ldsLe16 (event.data() + 6), CONMON_LOCAL_SUBSCRIPTIONS_CHANGED);
    // Sent before the staying client's on the server's one thread, had it been sent.
    EXPECT_TRUE (squatter.receive (0).empty());
    EXPECT_EQ (services->VgetServer()->VgetNumberOfClients(), 1);
}

// As another local user would try it for real (root runs a child as uid 65534): a
// dual-stack socket beside this user's on a port this user shares registers with the
// manager and sends SET_CONFIG to its IPv4-mapped address; and a socket on the port a
// client of this user left takes over neither its keepalive nor its subscriptions.
TEST_F (VLocalDanteServicesTest, AnotherUserOnAPortThisUserSharesOrLeftIsRefusedForReal)
{
    if (::geteuid() != 0)
        VSKIP_UNLESS_CI ("only root can run a child as another user");
    startServices();
    const uint16_t serverPort = services->VgetServer()->Vport();
    const uint16_t managerPort = services->VgetManager()->Vport();

    // This user's socket on any address with SO_REUSEADDR, as the SAP browser holds one.
    const int shared = ::socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt (shared, SOL_SOCKET, SO_REUSEADDR, &on, sizeof (on));
    sockaddr_in any {};
    any.sin_family = AF_INET;
    ASSERT_EQ (::bind (shared, reinterpret_cast<const sockaddr*> (&any), sizeof (any)), 0);
    socklen_t length = sizeof (any);
    ::getsockname (shared, reinterpret_cast<sockaddr*> (&any), &length);
    const uint16_t sharedPort = ntohs (any.sin_port);

    // A client of this user that connected and left without a Disconnect.
    auto left = std::make_unique<LdsRawPeer> (serverPort);
    left->send (ldsConMonRequest (0x100, 0x1503, 44));
    const auto connected = left->receive();
    ASSERT_GE (connected.size(), 10u);
    ASSERT_EQ (ldsLe16 (connected.data() + 8), 1);
    const uint16_t leftPort = left->port();
    left.reset();
    ASSERT_EQ (services->VgetServer()->VgetNumberOfClients(), 1);

    // Everything the child sends is made before the fork.
    const auto registration = ldsManagerRequest (1);
    const auto chooseB = ldsSetConfig (2);
    const auto keepalive = ldsConMonRequest (0);
    const auto subscription = ldsSubscribe ("StageA");
    uint16_t statuses[4] = {};
    ASSERT_TRUE (ldsAsAnotherUser (statuses, [&] (uint16_t (&found)[4]) {
        const int v6 = ::socket (AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int yes = 1, no = 0;
        ::setsockopt (v6, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof (yes));
        ::setsockopt (v6, IPPROTO_IPV6, IPV6_V6ONLY, &no, sizeof (no));
        sockaddr_in6 local {};
        local.sin6_family = AF_INET6;
        local.sin6_port = htons (sharedPort);
        sockaddr_in6 manager {};
        manager.sin6_family = AF_INET6;
        manager.sin6_port = htons (managerPort);
        ::inet_pton (AF_INET6, "::ffff:127.0.0.1", &manager.sin6_addr);
        if (::bind (v6, reinterpret_cast<const sockaddr*> (&local), sizeof (local)) == 0
            && ::connect (v6, reinterpret_cast<const sockaddr*> (&manager), sizeof (manager)) == 0)
        {
            ::send (v6, registration.data(), registration.size(), 0);
            found[0] = ldsChildAnswer (v6, true, 1);
            ::send (v6, chooseB.data(), chooseB.size(), 0);
            found[1] = ldsChildAnswer (v6, true, CMM_OPCODE_SET_CONFIG);
        }
        const int v4 = ::socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in where {};
        where.sin_family = AF_INET;
        where.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        where.sin_port = htons (leftPort);
        sockaddr_in server = where;
        server.sin_port = htons (serverPort);
        if (::bind (v4, reinterpret_cast<const sockaddr*> (&where), sizeof (where)) == 0
            && ::connect (v4, reinterpret_cast<const sockaddr*> (&server), sizeof (server)) == 0)
        {
            ::send (v4, keepalive.data(), keepalive.size(), 0);
            found[2] = ldsChildAnswer (v4, false, 0);
            ::send (v4, subscription.data(), subscription.size(), 0);
            found[3] = ldsChildAnswer (v4, false, CONMON_LOCAL_SUBSCRIBE);
        }
    }));
    ::close (shared);
    EXPECT_EQ (statuses[0], DGCP2_STATUS_NOT_CONNECTED) << "the registration from the dual-stack socket";
    EXPECT_EQ (statuses[1], DGCP2_STATUS_NOT_CONNECTED) << "its SET_CONFIG";
    EXPECT_TRUE (services->VgetChoice()->VgetChosenName().isEmpty());
    EXPECT_FALSE (choiceFile.existsAsFile()) << "nothing kept";
    EXPECT_EQ (services->VgetManager()->VgetNumberOfClients(), 0);
    EXPECT_EQ (statuses[2], 1) << "a keepalive is answered as any sender's";
    EXPECT_EQ (statuses[3], VConMonLocalServer::statusNotConnected) << "the subscription takes nothing over";
    EXPECT_EQ (services->VgetServer()->VgetNumberOfClients(), 0);
}

// Another user's flood of Connects and registrations at both services, from 16 sockets,
// with this user's connected client beside it: its datagrams are served before the
// flood's that were read with them, every one of its keepalives is answered, a new
// client of this user still connects, and at most 100 refusals go out in each second of
// the services' clock; the rest are dropped unanswered and counted.
TEST_F (VLocalDanteServicesTest, ARefusedFloodIsShedAfterTheClientsOwnDatagrams)
{
    std::mutex lock;
    std::condition_variable changed;
    std::set<uint16_t> foreign;
    std::vector<uint16_t> asked;     // the senders the look-ups were asked for, in order
    uint16_t holdPort = 0;           // the look-up for this sender waits until released
    bool holding = false, released = false;
    auto o = options();
    o.ownerLookup = [&] (const sockaddr_in& from, const sockaddr_in& to, VLocalSocketOwner::Reach reach) {
        const uint16_t port = ntohs (from.sin_port);
        {
            std::unique_lock<std::mutex> g (lock);
            asked.push_back (port);
            if (port == holdPort)
            {
                holdPort = 0;
                holding = true;
                changed.notify_all();
                changed.wait (g, [&] { return released; });
            }
        }
        auto owner = VLocalSocketOwner::VlookUp (from, to, reach);
        std::lock_guard<std::mutex> g (lock);
        if (foreign.count (port) != 0)
        {
            owner.uid = ::geteuid() + 1;
            for (auto& socket : owner.sockets)
                socket.uid = owner.uid;
        }
        return owner;
    };
    auto release = [&] {
        std::lock_guard<std::mutex> g (lock);
        released = true;
        changed.notify_all();
    };
    const LdsStopFirst stopFirst { services };
    // Declared after: a held look-up is let go before the services' threads are joined.
    struct ReleaseFirst
    {
        std::function<void()> release;
        ~ReleaseFirst() { release(); }
    } const releaseFirst { release };
    services = std::make_unique<VLocalDanteServices>();
    ASSERT_EQ (services->Vstart (o), VLocalDanteServices::Mode::own);

    struct Case
    {
        const char* name;
        bool manager;
        std::vector<uint8_t> connect, keepalive;
        uint16_t taken, refused;
    };
    const Case cases[] = {
        { "the ConMon server", false, ldsConMonRequest (0x100, 0x1503, 44), ldsConMonRequest (0), 1,
          VConMonLocalServer::statusNotConnected },
        { "the manager", true, ldsManagerRequest (1), ldsManagerRequest (0), DGCP2_STATUS_RESPONSE, DGCP2_STATUS_NOT_CONNECTED },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const uint16_t port = c.manager ? services->VgetManager()->Vport() : services->VgetServer()->Vport();
        auto shed = [&] {
            return c.manager ? services->VgetManager()->VgetShedRefusals() : services->VgetServer()->VgetShedRefusals();
        };
        auto statusOf = [&c] (const std::vector<uint8_t>& got) {
            return got.size() < 10 ? -1 : (int) (c.manager ? ldsBe16 (got.data() + 8) : ldsLe16 (got.data() + 8));
        };
        // The status of the next answer (not an event) to a request with that opcode;
        // -1 when none comes.
        auto answer = [&] (LdsRawPeer& peer, uint16_t opcode) {
            for (auto got = peer.receive (20000); ! got.empty(); got = peer.receive (20000))
            {
                const uint16_t op = c.manager ? ldsBe16 (got.data() + 6) : ldsLe16 (got.data() + 6);
                const uint16_t event = c.manager ? DGCP2_STATUS_EVENT : CONMON_LOCAL_STATUS_EVENT;
                if (got.size() >= 10 && op == opcode && statusOf (got) != event)
                    return statusOf (got);
            }
            return -1;
        };
        const uint16_t connectOpcode = c.manager ? 1 : 0x100;

        LdsRawPeer own (port);
        own.send (c.connect);
        ASSERT_EQ (answer (own, connectOpcode), c.taken);
        std::vector<std::unique_ptr<LdsRawPeer>> strangers;
        for (int i = 0; i < 16; ++i)
        {
            strangers.push_back (std::make_unique<LdsRawPeer> (port));
            std::lock_guard<std::mutex> g (lock);
            foreign.insert (strangers.back()->port());
        }
        long sent = 0, refusals = 0;
        int keepalives = 0, keepalivesAnswered = 0;
        const auto shedBefore = shed();
        // Waits until the service has answered or shed all the flood sent.
        auto processed = [&] {
            return eventually ([&] {
                for (auto& stranger : strangers)
                    for (auto got = stranger->receive (0); ! got.empty(); got = stranger->receive (0))
                        refusals += statusOf (got) == c.refused ? 1 : 0;
                return refusals + (shed() - shedBefore) == sent;
            }, 20000);
        };
        auto keepalive = [&] {
            ++keepalives;
            own.send (c.keepalive);
        };

        // The first stranger's look-up is held while the rest of the flood and a
        // keepalive of this user's client arrive; then they are read together.
        {
            std::lock_guard<std::mutex> g (lock);
            holdPort = strangers[0]->port();
            holding = released = false;
            asked.clear();
        }
        strangers[0]->send (c.connect);
        ++sent;
        {
            std::unique_lock<std::mutex> g (lock);
            ASSERT_TRUE (changed.wait_for (g, std::chrono::seconds (20), [&] { return holding; }));
        }
        for (int round = 0; round < 3; ++round)
            for (size_t i = 1; i < strangers.size(); ++i, ++sent)
                strangers[i]->send (c.connect);
        keepalive();
        release();
        keepalivesAnswered += answer (own, 0) == c.taken;
        ASSERT_TRUE (processed());
        {
            std::lock_guard<std::mutex> g (lock);
            // The held look-up comes first, then this user's keepalive's, then the flood's.
            ASSERT_GE (asked.size(), 2u);
            EXPECT_EQ (asked[0], strangers[0]->port());
            EXPECT_EQ (asked[1], own.port()) << "this user's keepalive is checked before the flood read with it";
        }

        // More of the flood in the same second: none of it costs this user's client a
        // keepalive, and past the second's share it goes unanswered.
        for (int round = 0; round < 6; ++round)
        {
            for (int repeat = 0; repeat < 3; ++repeat)
                for (auto& stranger : strangers)
                {
                    stranger->send (c.connect);
                    ++sent;
                }
            keepalive();
            keepalivesAnswered += answer (own, 0) == c.taken;
            ASSERT_TRUE (processed());
        }
        EXPECT_EQ (keepalivesAnswered, keepalives);
        EXPECT_LE (refusals, VLocalSenderCheck::maxRefusalsPerSecond) << "of " << sent;
        EXPECT_EQ (shed() - shedBefore, sent - refusals);
        LdsRawPeer newcomer (port);
        newcomer.send (c.connect);
        EXPECT_EQ (answer (newcomer, connectOpcode), c.taken) << "this user's new client connects while the flood runs";

        // The next second has refusals again, as many at most.
        serviceClock->Vadvance (1000);
        const long refusedBefore = refusals;
        for (int repeat = 0; repeat < 8; ++repeat)
            for (auto& stranger : strangers)
            {
                stranger->send (c.connect);
                ++sent;
            }
        ASSERT_TRUE (processed());
        EXPECT_GT (refusals - refusedBefore, 0);
        EXPECT_LE (refusals - refusedBefore, VLocalSenderCheck::maxRefusalsPerSecond);
    }
}

// Abstract socket names belong to one network namespace, and each namespace keeps its
// own record: an instance in another namespace that shares the mark folder (a container
// or sandbox sharing the home) finds no mark there, even with the first instance's name
// recorded for it, so a program of this user on the same ports there is not taken for
// the services; and services started there leave the first instance's record alone.
TEST_F (VLocalDanteServicesTest, TheOwnerMarkHoldsOnlyInTheNetworkNamespaceOfTheServices)
{
    if (::geteuid() != 0)
        VSKIP_UNLESS_CI ("only root can give a thread a network namespace of its own here");
    startServices();
    const auto o = onTheServicesPorts();
    const auto record = markRecord (o);
    const auto recorded = record.loadFileAsString();
    ASSERT_FALSE (recorded.isEmpty());
    {
        VLocalDanteServices second;
        EXPECT_EQ (second.Vstart (o), VLocalDanteServices::Mode::peer) << "in the services' own namespace";
    }

    // The other namespace is the thread's own: sockets and threads it makes live there.
    std::string step = "the thread did not start";
    juce::String unrecorded, notHeld, otherRecord;
    auto modes = std::vector<VLocalDanteServices::Mode> (4, VLocalDanteServices::Mode::stopped);
    int probesReceived = -1;
    std::thread other ([&] {
        if (::unshare (CLONE_NEWNET) != 0)
        {
            step = std::string ("unshare (CLONE_NEWNET): ") + std::strerror (errno);
            return;
        }
        const int control = ::socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ifreq loopback {};
        std::strncpy (loopback.ifr_name, "lo", IFNAMSIZ - 1);
        const bool up = ::ioctl (control, SIOCGIFFLAGS, &loopback) == 0
                        && (loopback.ifr_flags |= IFF_UP, ::ioctl (control, SIOCSIFFLAGS, &loopback) == 0);
        ::close (control);
        if (! up)
        {
            step = std::string ("the loopback interface of the new namespace: ") + std::strerror (errno);
            return;
        }
        {
            LdsImpostor impostor (o.serverPort, o.managerPort);
            if (impostor.ports[0] != o.serverPort || impostor.ports[1] != o.managerPort)
            {
                step = "the services' ports in the new namespace";
                return;
            }
            step.clear();
            VLocalDanteServices there;
            modes[0] = there.Vstart (o);
            unrecorded = there.VgetFailure();
            there.Vstop();
            // The first instance's name recorded for this namespace too: nothing holds it here.
            const auto hereRecord = markRecord (o);
            otherRecord = hereRecord.getFullPathName();
            VTestFiles::VwriteText (hereRecord, recorded, "\n");
            VLocalDanteServices again;
            modes[1] = again.Vstart (o);
            notHeld = again.VgetFailure();
            again.Vstop();
            hereRecord.deleteFile();
            probesReceived = impostor.received.load();
        }
        // Services of this namespace's own, and a second instance here that uses them.
        VLocalDanteServices firstThere;
        modes[2] = firstThere.Vstart (o);
        VLocalDanteServices secondThere;
        modes[3] = secondThere.Vstart (o);
    });
    other.join();
    if (! step.empty())
        VSKIP_UNLESS_CI ("no second network namespace: " + step);
    EXPECT_EQ (modes[0], VLocalDanteServices::Mode::failed);
    EXPECT_TRUE (unrecorded.contains ("no instance of this application recorded an owner mark for them in "
                                      + markFolder().getFullPathName() + " for this network namespace"))
        << unrecorded;
    EXPECT_EQ (modes[1], VLocalDanteServices::Mode::failed);
    EXPECT_TRUE (notHeld.contains ("no process holds their owner mark (recorded in " + otherRecord + ") in this network namespace"))
        << notHeld;
    for (const auto& failure : { unrecorded, notHeld })
        EXPECT_FALSE (failure.contains ("Another program")) << failure;
    EXPECT_EQ (probesReceived, 4) << "only the two probes of each start reached the program there";
    EXPECT_EQ (modes[2], VLocalDanteServices::Mode::own);
    EXPECT_EQ (modes[3], VLocalDanteServices::Mode::peer);
    EXPECT_NE (otherRecord, record.getFullPathName());

    // The first instance's record is as it was, and still serves here.
    EXPECT_EQ (record.loadFileAsString(), recorded);
    VLocalDanteServices second;
    EXPECT_EQ (second.Vstart (o), VLocalDanteServices::Mode::peer);
}

// What another local user can do about the mark (root runs a child as uid 65534): it
// cannot read the record, and though it sees the name in /proc/net/unix while the
// services hold it, it cannot take it then; once they end it may hold that name, which
// names nothing the next time (a new name each start), and a record that still names
// it (an instance that crashed) is not taken for this user's mark.
TEST_F (VLocalDanteServicesTest, AnotherUserCanNeitherReadNorTakeNorFakeTheOwnerMark)
{
    if (::geteuid() != 0)
        VSKIP_UNLESS_CI ("only root can run a child as another user");
    startServices();
    const auto o = onTheServicesPorts();
    const auto record = markRecord (o);
    ASSERT_TRUE (record.existsAsFile());
    const std::string recordPath = record.getFullPathName().toStdString();
    const std::string prefix = "@pelora-dante-services-" + std::to_string (o.serverPort) + "-" + std::to_string (o.managerPort) + "-";

    struct Seen
    {
        int readError = 0;
        int takeError = 0;
        int laterTakeError = -1;
        char name[108] = {};
    };
    int toChild[2], fromChild[2];
    ASSERT_EQ (::pipe (toChild), 0);
    ASSERT_EQ (::pipe (fromChild), 0);
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        // Another user's process holds none of this one's sockets: the mark's and the
        // ports' copies go, so that ending the services frees them.
        for (int fd = 3; fd < 65536; ++fd)
            if (fd != toChild[0] && fd != fromChild[1])
                ::close (fd);
        Seen seen;
        int held = -1;
        if (::setgroups (0, nullptr) == 0 && ::setgid (65534) == 0 && ::setuid (65534) == 0)
        {
            const int record = ::open (recordPath.c_str(), O_RDONLY | O_CLOEXEC);
            seen.readError = record < 0 ? errno : 0;
            // /proc/net/unix lists every socket's name, abstract ones after an '@'.
            const int table = ::open ("/proc/net/unix", O_RDONLY | O_CLOEXEC);
            static char text[1 << 20];
            ssize_t length = 0;
            for (ssize_t n; table >= 0 && (n = ::read (table, text + length, sizeof (text) - 1 - (size_t) length)) > 0;)
                length += n;
            text[length] = 0;
            if (const char* at = std::strstr (text, prefix.c_str()))
                for (size_t i = 0; i + 1 < sizeof (seen.name) && at[i + 1] > ' '; ++i)
                    seen.name[i] = at[i + 1];
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            const size_t size = std::strlen (seen.name);
            std::memcpy (address.sun_path + 1, seen.name, size);
            const auto addressLength = (socklen_t) (offsetof (sockaddr_un, sun_path) + 1 + size);
            held = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            seen.takeError = ::bind (held, reinterpret_cast<const sockaddr*> (&address), addressLength) == 0 ? 0 : errno;
            (void) ::write (fromChild[1], &seen, sizeof (seen));
            char go = 0;
            (void) ::read (toChild[0], &go, 1);
            seen.laterTakeError = ::bind (held, reinterpret_cast<const sockaddr*> (&address), addressLength) == 0
                                          && ::listen (held, 4) == 0
                                      ? 0
                                      : errno;
        }
        (void) ::write (fromChild[1], &seen, sizeof (seen));
        char end = 0;
        (void) ::read (toChild[0], &end, 1);
        ::_exit (0);
    }
    Seen seen;
    ASSERT_EQ (::read (fromChild[0], &seen, sizeof (seen)), (ssize_t) sizeof (seen));
    EXPECT_EQ (seen.readError, EACCES) << "the record is this user's alone";
    const std::string name (seen.name);
    EXPECT_EQ (name.rfind (prefix.substr (1), 0), 0u) << "the name is seen while it is held";
    EXPECT_EQ (seen.takeError, EADDRINUSE) << "but cannot be taken then";

    // The services end; the other user takes the name it saw.
    services.reset();
    (void) ::write (toChild[1], "g", 1);
    ASSERT_EQ (::read (fromChild[0], &seen, sizeof (seen)), (ssize_t) sizeof (seen));
    EXPECT_EQ (seen.laterTakeError, 0);

    // The next start holds a new name: a second instance takes its services.
    {
        VLocalDanteServices first;
        ASSERT_EQ (first.Vstart (o), VLocalDanteServices::Mode::own) << "the ports are free again";
        VLocalDanteServices second;
        EXPECT_EQ (second.Vstart (o), VLocalDanteServices::Mode::peer) << second.VgetFailure();
    }

    // A record left naming the other user's socket, and a program of this user on the
    // ports: the mark is not this user's, and the reason says who holds it.
    {
        LdsImpostor impostor (o.serverPort, o.managerPort);
        ASSERT_EQ (impostor.ports[0], o.serverPort);
        ASSERT_TRUE (VTestFiles::VwriteText (record, juce::String (name).fromLastOccurrenceOf ("-", false, false) + "\n", "\n"));
        VLocalDanteServices third;
        EXPECT_EQ (third.Vstart (o), VLocalDanteServices::Mode::failed);
        EXPECT_TRUE (third.VgetFailure().contains ("is held by a process of uid 65534, not this user")) << third.VgetFailure();
    }

    (void) ::write (toChild[1], "e", 1);
    int status = 0;
    ::waitpid (child, &status, 0);
    for (const int fd : { toChild[0], toChild[1], fromChild[0], fromChild[1] })
        ::close (fd);
}
