// The Avahi layer of the DNS-SD service against a real avahi-daemon, through the
// library's own browsing and address resolution.
//
// scripts/test-avahi.sh runs this binary as root in private network and mount
// namespaces, with a D-Bus system bus and an avahi-daemon of their own on a veth pair
// (PELORA_AVAHI_CONFIG names the daemon's configuration, PELORA_AVAHI_INTERFACE the
// interface it uses). A Dante device is played by avahi-publish: an address record for a
// host other than the daemon's own, and services of the types the library browses,
// with TXT records. Every wait is bounded; a wait that runs out fails its step.
#include "dante/library/aud/aud_address.h"
#include "dante/library/aud/aud_log.h"
#include "dante/library/aud/aud_runtime.h"
#include "dante/VDanteRuntimeTurn.h"
#include "dante/library/aud/aud_string.h"
#include "dante/library/dapi/dapi_env.h"
#include "dante/library/db/db_adhoc_browse.h"
#include "dante/library/db/db_browse.h"
#include "dante/library/dr/dr_device.h"
#include "dante/library/dr/dr_device_addresses.h"
#include "dante/library/dr/dr_devices.h"
#include "dante/library/dt_dnssd/dt_dns_avahi.h"
#include "dante/library/dt_dnssd/dt_dnssd.h"

#include "support/VLogCapture.h"
#include "support/VSkipUnlessCI.h"
#include "support/VTestEnvironment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <net/if.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Runs the library's browsing, resolving and address lookup against a live avahi-daemon. The
// fixture places a spy between the library and the Avahi layer, plays a device through
// avahi-publish child processes, and turns the library's runtime until a condition holds or its
// time is up. The tests then compare what the spy noted, what the library logged and what its
// device network holds. The spy must be installed before the environment is made and must stay
// until the environment is gone, so the teardown undoes the setup from the library downwards.
// Three of the tests also stop and restart the daemon to see the browses fail and recover.
extern char** environ;

namespace
{
    /** A program the test starts, ended (SIGTERM) and reaped when it goes. */
    class DtAvahiChild
    {
    public:
        // Standard output is dropped in both cases. Standard error is kept when `quiet` is false,
        // so a short command such as a failed daemon start can still explain itself in the test's
        // output.
        explicit DtAvahiChild (const std::vector<std::string>& args, bool quiet = true)
        {
            // The pointers lead into the strings of `args`, which must stay unchanged until the
            // spawn returns. The const_cast is there for the argv signature of posix_spawnp, which
            // leaves the strings as they are.
            std::vector<char*> argv;
            for (const std::string& a : args)
                argv.push_back (const_cast<char*> (a.c_str()));
            argv.push_back (nullptr);
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init (&actions);
            posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
            if (quiet)
                posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
            // The program is looked up on PATH and inherits this process's environment, which is
            // how it reaches the same D-Bus bus. posix_spawnp returns its error instead of setting
            // errno, and pid is set to -1 then because its content is not defined after a failure.
            if (posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
                pid = -1;
            posix_spawn_file_actions_destroy (&actions);
        }

        ~DtAvahiChild() { stop(); }

        // True from a successful spawn until stop() or wait() has reaped the program. It tells
        // nothing about whether the program has since ended by itself.
        bool started() const { return pid > 0; }

        // A child that ended by itself stays a zombie until waitpid, so its pid cannot belong to
        // another process when the signal is sent. Setting pid to -1 afterwards makes a second
        // call, or the destructor after stop() or wait(), do nothing.
        void stop()
        {
            if (pid <= 0)
                return;
            ::kill (pid, SIGTERM);
            ::waitpid (pid, nullptr, 0);
            pid = -1;
        }

        /** Waits for the program to end: its exit status, -1 when it did not exit. */
        int wait()
        {
            if (pid <= 0)
                return -1;
            int status = 0;
            ::waitpid (pid, &status, 0);
            pid = -1;
            // A program ended by a signal gives -1, as does one that could not be started, so
            // neither can be mistaken for an exit status, which lies between 0 and 255.
            return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
        }

    private:
        pid_t pid = -1;
    };

    // Blocks until the command has ended. A command that cannot be started gives -1, so a caller
    // that compares with 0 counts it as failed.
    int dtAvahiRun (const std::vector<std::string>& args)
    {
        DtAvahiChild child (args, false);
        return child.wait();
    }

    // An unset variable and an empty one both come back as an empty string, so callers need a
    // single empty() test.
    std::string dtAvahiEnv (const char* name)
    {
        const char* value = std::getenv (name);
        return value != nullptr ? value : "";
    }

    //==============================================================================
    /** Stands between the library and the Avahi layer and notes what passes: the TXT
        bytes and full names of resolve replies by type, the names of record queries and
        the browse replies that carry an error. Everything else goes straight through. */
    struct DtAvahiSpy
    {
        // Handed to the Avahi layer as the reply context in place of the library's own. From it a
        // reply function finds the spy, the service type, and the library's reply function and
        // context to pass the reply on to. Either `browse` or `resolve` is set, the other stays
        // null.
        struct Call
        {
            struct DtAvahiSpy* spy = nullptr;
            dt_dns_browse_reply browse = nullptr;
            dt_dns_resolve_reply resolve = nullptr;
            void* context = nullptr;
            std::string type;
        };

        const dt_dns_service* inner = nullptr;
        dt_dns_service outer {};
        // Owns the Call of each browse and resolve that started, from its start until end() takes
        // it out. What is left here after the environment is deleted is an operation the library
        // did not end.
        std::map<dt_dns_ref, std::unique_ptr<Call>> calls;
        // Both are keyed by the type as the library passes it, with a trailing dot, such as
        // "_netaudio-arc._udp.". A later resolve reply of the same type replaces the earlier one,
        // whichever device it is for.
        std::map<std::string, std::string> txt, fullname;
        std::vector<std::string> queried;
        std::vector<dt_dns_error> browseErrors;

        static DtAvahiSpy* of (void* context) { return static_cast<DtAvahiSpy*> (context); }

        static void browseReply (dt_dns_ref ref, uint32_t flags, uint32_t index, dt_dns_error error, const char* name,
                                 const char* type, const char* domain, void* context)
        {
            auto* call = static_cast<Call*> (context);
            // The error is noted before the reply is passed on, because the library may end the
            // ref inside its reply function, and end() then destroys this Call. Nothing may read
            // `call` after that.
            if (error != DT_DNS_OK)
                call->spy->browseErrors.push_back (error);
            call->browse (ref, flags, index, error, name, type, domain, call->context);      // may end `ref`
        }

        static void resolveReply (dt_dns_ref ref, uint32_t flags, uint32_t index, dt_dns_error error, const char* full,
                                  const char* host, uint16_t port, uint16_t length, const uint8_t* bytes, void* context)
        {
            auto* call = static_cast<Call*> (context);
            if (error == DT_DNS_OK)
            {
                // The record is copied by its length, as TXT data is a run of length-prefixed
                // entries and not a zero-terminated string. The copy also lets the tests read it
                // after the reply has returned.
                call->spy->txt[call->type] = std::string (reinterpret_cast<const char*> (bytes), length);
                call->spy->fullname[call->type] = full;
            }
            call->resolve (ref, flags, index, error, full, host, port, length, bytes, call->context);
        }

        static dt_dns_error browse (void* context, dt_dns_ref* ref, uint32_t flags, uint32_t index, const char* type,
                                    const char* domain, dt_dns_browse_reply reply, void* replyContext)
        {
            DtAvahiSpy* spy = of (context);
            // The Call must exist before the operation starts, since its address is the context
            // given to the Avahi layer. Moving the unique_ptr into the map later leaves that
            // address unchanged.
            auto call = std::make_unique<Call>();
            *call = { spy, reply, nullptr, replyContext, type };
            const dt_dns_error error = spy->inner->browse (spy->inner->context, ref, flags, index, type, domain,
                                                           browseReply, call.get());
            // The ref is known once the start has succeeded, so the Call is stored under it here.
            // After a failed start no entry is made and the Call is freed on return.
            if (error == DT_DNS_OK)
                spy->calls[*ref] = std::move (call);
            return error;
        }

        static dt_dns_error resolve (void* context, dt_dns_ref* ref, uint32_t flags, uint32_t index, const char* name,
                                     const char* type, const char* domain, dt_dns_resolve_reply reply, void* replyContext)
        {
            DtAvahiSpy* spy = of (context);
            auto call = std::make_unique<Call>();
            *call = { spy, nullptr, reply, replyContext, type };
            // The inner service gets its own context, not the spy's. The library's reply function
            // and context travel in the Call, and resolveReply takes their place.
            const dt_dns_error error = spy->inner->resolve (spy->inner->context, ref, flags, index, name, type, domain,
                                                            resolveReply, call.get());
            if (error == DT_DNS_OK)
                spy->calls[*ref] = std::move (call);
            return error;
        }

        static dt_dns_error query (void* context, dt_dns_ref* ref, uint32_t flags, uint32_t index, const char* full,
                                   uint16_t rrtype, uint16_t rrclass, dt_dns_query_reply reply, void* replyContext)
        {
            DtAvahiSpy* spy = of (context);
            // The name is noted before the query starts, so a query that fails to start counts
            // too. The library's reply and context go on unwrapped, so a query has no entry in
            // `calls`.
            spy->queried.push_back (full);
            return spy->inner->query_record (spy->inner->context, ref, flags, index, full, rrtype, rrclass, reply,
                                             replyContext);
        }

        static dt_dns_error reconfirm (void* context, uint32_t flags, uint32_t index, const char* full, uint16_t rrtype,
                                       uint16_t rrclass, uint16_t length, const void* rdata)
        {
            DtAvahiSpy* spy = of (context);
            return spy->inner->reconfirm_record (spy->inner->context, flags, index, full, rrtype, rrclass, length, rdata);
        }

        static dt_dns_error process (void* context, dt_dns_ref ref)
        {
            return of (context)->inner->process_result (of (context)->inner->context, ref);
        }

        static int socket (void* context, dt_dns_ref ref)
        {
            return of (context)->inner->ref_socket (of (context)->inner->context, ref);
        }

        static void end (void* context, dt_dns_ref ref)
        {
            DtAvahiSpy* spy = of (context);
            // The operation ends first and its Call is erased after, so the context stays valid
            // for as long as the Avahi layer may still use it. For a record query the erase finds
            // no entry and does nothing.
            spy->inner->ref_end (spy->inner->context, ref);
            spy->calls.erase (ref);
        }

        explicit DtAvahiSpy (const dt_dns_service* wrapped) : inner (wrapped)
        {
            // The order of the entries must match the fields of dt_dns_service. The first is the
            // context, this object's address, so the spy must not be copied or moved once `outer`
            // is in use; the fixture keeps it on the heap.
            outer = { this, browse, resolve, query, reconfirm, process, socket, end };
        }
    };

    /** Every key of a TXT record with its value, read through the library's iterator. */
    std::map<std::string, std::string> dtAvahiKeys (const std::string& record)
    {
        std::map<std::string, std::string> keys;
        dt_dnssd_txt_iterator it;
        dt_dnssd_txt_begin (&it, reinterpret_cast<const uint8_t*> (record.data()), record.size());
        dt_dnssd_txt_entry entry;
        // The loop ends on 0 and on a negative result alike, so a record that stops being readable
        // gives the keys before that point and the comparison in the test shows the difference.
        while (dt_dnssd_txt_next (&it, &entry) > 0)
        {
            size_t length = 0;
            const char* value = dt_dnssd_txt_value (&entry, &length);
            // A key without a value reads as an empty string, the same as a key with an empty
            // value. When a key is repeated in the same spelling, the last entry stays in the map.
            keys[std::string (entry.text, entry.key_length)] = value != nullptr ? std::string (value, length) : "";
        }
        return keys;
    }

    // The dot lies inside the instance name, so the full service name has to escape it to keep it
    // apart from the dots between labels. The first test checks for that backslash.
    const char* const dtAvahiDevice = "Pelora.Stage";
    const char* const dtAvahiHost = "pelora-stage.local";
    const char* const dtAvahiHostAddress = "10.77.0.2";

    const std::vector<std::string> dtAvahiArcTxt { "arcp_vers=2.8.1", "arcp_min=2.0.0", "router_vers=4.2.1",
                                                   "router_info=Pelora test stage", "mf=_0000000000001234",
                                                   "model=_00000000000000ab" };
    // Several values are hexadecimal text: "channels=ff" is expected to parse as 0xFF, and the
    // byte at index 1 of id "0011223344556677" as 0x11.
    const std::vector<std::string> dtAvahiCmcTxt { "cmcp_vers=1.4.0", "cmcp_min=1.0.0", "id=0011223344556677",
                                                   "process=3", "vid=_00000000000000ff", "vba=10.77.0.2",
                                                   "mf=_0000000000001234", "model=_00000000000000ab",
                                                   "server_vers=4.2.1", "channels=ff" };

    // Splits at the first '=', so "process=3" gives the key "process" and the value "3". Each
    // entry must hold an '=', as those in both tables do.
    std::map<std::string, std::string> dtAvahiAsKeys (const std::vector<std::string>& entries)
    {
        std::map<std::string, std::string> keys;
        for (const std::string& e : entries)
            keys[e.substr (0, e.find ('='))] = e.substr (e.find ('=') + 1);
        return keys;
    }

    //==============================================================================
    class DtDnsAvahiDaemon : public VTempDataFolder
    {
    protected:
        void SetUp() override
        {
            // A non-empty value is the reason for the skip and is handed to the macro. It is read
            // before anything is set up, so `config` stays empty then and the teardown does not
            // start a daemon.
            const std::string skip = dtAvahiEnv ("PELORA_AVAHI_SKIP");
            if (! skip.empty())
                VSKIP_UNLESS_CI (skip);
            config = dtAvahiEnv ("PELORA_AVAHI_CONFIG");
            ASSERT_FALSE (config.empty()) << "run through scripts/test-avahi.sh, which sets up the daemon";
            // if_nametoindex gives 0 for a name it does not know, which includes the empty string
            // of an unset variable; the check below turns that into a clear failure.
            interfaceIndex = if_nametoindex (dtAvahiEnv ("PELORA_AVAHI_INTERFACE").c_str());
            ASSERT_NE (interfaceIndex, 0u) << "the daemon's interface";
            ASSERT_EQ (dtAvahiRun ({ "avahi-daemon", "-c" }), 0) << "the daemon runs";

            VTempDataFolder::SetUp();
            // The capture starts before the Avahi layer is created and ends after it is deleted,
            // so the layer's messages about the daemon are caught from its creation on.
            log = std::make_unique<VLogCapture> (4);
            avahi = dt_dns_avahi_new();
            ASSERT_NE (avahi, nullptr);
            spy = std::make_unique<DtAvahiSpy> (dt_dns_avahi_service (avahi));
            // This comes before the environment is made, so the library's DNS-SD operations run
            // through the spy from the start.
            dt_dns_service_set (&spy->outer);

            ASSERT_EQ (dapi_env_new (&env), AUD_SUCCESS);
            aud_log_t* logger = aud_env_get_logger (dapi_env_get_aud_env (env));
            // The tests search for debug lines, such as those about browse replies, so the
            // callback sink has to let that level through.
            aud_log_set_level (logger, AUD_LOG_SINK_CALLBACK, AUD_LOG_DEBUG);
            // The lambda captures nothing so that it can serve as a plain function pointer. The
            // fixture comes back through callback_context, which is the `this` given as the last
            // argument, and the text is copied by its length.
            aud_log_set_callback (logger, [] (aud_log_t* l, const char*, unsigned, const char* text, size_t length) {
                static_cast<DtDnsAvahiDaemon*> (l->callback_context)->lines.emplace_back (text, length);
            }, this);
        }

        void TearDown() override
        {
            // GoogleTest runs the teardown even when the setup stopped at a failed assertion or a
            // skip, hence the null checks. The browse and the devices go before the environment
            // they were made from.
            if (browse != nullptr)
                db_browse_delete (browse);
            if (devices != nullptr)
            {
                // The head of the list is read again in each round, because closing a device takes
                // it off the open list. Holding on to a next pointer across the close would not be
                // sound.
                while (devices->open.first != nullptr)
                    dr_device_close (devices->open.first);
                pump (0);
                EXPECT_EQ (dr_devices_delete (devices), AUD_SUCCESS);
            }
            if (env != nullptr)
            {
                EXPECT_EQ (dapi_env_delete (env), AUD_SUCCESS);
            }
            if (spy != nullptr)
            {
                // Checked after the environment is deleted, when the library has had its last
                // chance to end its browses and resolves. Record queries are not in this map.
                EXPECT_TRUE (spy->calls.empty()) << "every operation is ended";
            }
            // The library lets go of the spy's table before the Avahi layer behind it is deleted.
            // The spy itself lives on until the fixture is destroyed.
            dt_dns_service_set (nullptr);
            dt_dns_avahi_delete (avahi);
            publishers.clear();
            log.reset();
            // A test that failed between stopping and restarting the daemon would otherwise leave
            // none for the tests after it. An empty `config` means the setup did not get that far,
            // and there is nothing to start it with.
            if (! config.empty() && dtAvahiRun ({ "avahi-daemon", "-c" }) != 0)
                startDaemon();                      // the next test finds it running
            VTempDataFolder::TearDown();
        }

        //==============================================================================
        void pump (int waitMs)
        {
            aud_runtime* runtime = dapi_env_get_runtime (env);
            VrunDanteRuntimeTurn (runtime, waitMs);
        }

        /** Runs the library until `done` holds; false when `seconds` pass first. */
        bool until (const std::function<bool()>& done, int seconds = 10)
        {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (seconds);
            // The condition is tested before the first turn, so one that already holds costs no
            // time. At the deadline it is tested once more, since the last turn may have just made
            // it true. A wait can overrun by the length of that turn.
            while (! done())
            {
                if (std::chrono::steady_clock::now() >= end)
                    return done();
                pump (20);
            }
            return true;
        }

        // Asks with a fresh "avahi-daemon -c" about every 50 ms, whose exit status 0 means
        // running. The library gets no turn meanwhile, so it has not handled the change when this
        // returns; the tests follow with until().
        bool waitForDaemon (bool running, int seconds = 10)
        {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (seconds);
            while ((dtAvahiRun ({ "avahi-daemon", "-c" }) == 0) != running)
            {
                if (std::chrono::steady_clock::now() >= end)
                    return false;
                usleep (50 * 1000);
            }
            return true;
        }

        bool startDaemon()
        {
            // With -D the command puts the daemon in the background and returns, so its exit
            // status alone is not enough and the daemon is asked until it answers.
            return dtAvahiRun ({ "avahi-daemon", "--no-drop-root", "--no-chroot", "-f", config, "-D" }) == 0
                   && waitForDaemon (true);
        }

        DtAvahiChild* publish (const std::vector<std::string>& args)
        {
            // The fixture owns the child. The returned pointer survives growth of the vector, as
            // the child is on the heap, but not publishers.clear(). The call returns before the
            // records are published, so tests wait for the library to see them.
            publishers.push_back (std::make_unique<DtAvahiChild> (args));
            return publishers.back().get();
        }

        // -R leaves out the reverse record, so the address is published for the name alone and not
        // the name for the address.
        void publishHost() { publish ({ "avahi-publish", "-a", "-R", dtAvahiHost, dtAvahiHostAddress }); }

        DtAvahiChild* publishService (const char* type, int port, const std::vector<std::string>& txt)
        {
            // -H names the host the service points to; without it the service would point to the
            // daemon's own host. The TXT entries must follow the name, type and port.
            std::vector<std::string> args { "avahi-publish", "-s", "-H", dtAvahiHost, dtAvahiDevice, type,
                                            std::to_string (port) };
            args.insert (args.end(), txt.begin(), txt.end());
            return publish (args);
        }

        void startBrowsing()
        {
            // Two types are asked for, which makes two browses. That is why the tests count error
            // replies in twos each time the daemon is away.
            ASSERT_EQ (db_browse_new (env, DB_BROWSE_TYPE_MEDIA_DEVICE | DB_BROWSE_TYPE_CONMON_DEVICE, &browse), AUD_SUCCESS);
            ASSERT_EQ (db_browse_start_config (browse, nullptr), AUD_SUCCESS);
        }

        // Looked up again on each call, because the network may drop the device while the runtime
        // turns. Null means it is not in the network; `browse` must have been created before.
        const db_device* device() const { return db_network_find_device (db_browse_get_network (browse), dtAvahiDevice); }

        // Gives 0 both when the device is not there and when it has no flag set, so tests that
        // wait for its removal ask device() for null instead.
        uint32_t flags() const
        {
            const db_device* found = device();
            return found != nullptr ? db_device_get_flags (found) : 0;
        }

        bool logged (const std::string& text) const
        {
            for (const std::string& line : lines)
                if (line.find (text) != std::string::npos)
                    return true;
            return false;
        }

        std::string config;
        unsigned interfaceIndex = 0;
        std::unique_ptr<VLogCapture> log;
        dt_dns_avahi* avahi = nullptr;
        std::unique_ptr<DtAvahiSpy> spy;
        dapi_env* env = nullptr;
        db_browse* browse = nullptr;
        dr_devices* devices = nullptr;
        std::vector<std::unique_ptr<DtAvahiChild>> publishers;
        // The library's own log lines, gathered through its log callback since the setup. They are
        // separate from `log`, where the tests look for the Avahi layer's messages about the
        // daemon.
        std::vector<std::string> lines;
    };
}

// Follows one device through its whole life: both services found, their records compared byte for
// value and as parsed, the address resolved through a routing device, then one service withdrawn
// after the other.
TEST_F (DtDnsAvahiDaemon, ADeviceIsFoundResolvedToItsAddressAndLost)
{
    publishHost();
    DtAvahiChild* arc = publishService ("_netaudio-arc._udp", 4440, dtAvahiArcTxt);
    DtAvahiChild* cmc = publishService ("_netaudio-cmc._udp", 8800, dtAvahiCmcTxt);
    ASSERT_TRUE (arc->started() && cmc->started()) << "avahi-publish";
    startBrowsing();

    // Found by the browse on the daemon's interface, and resolved.
    ASSERT_TRUE (until ([this] { return flags() == (DB_BROWSE_TYPE_MEDIA_DEVICE | DB_BROWSE_TYPE_CONMON_DEVICE); }))
        << "both services found and resolved";
    // Browsing was started with a null config, so this index was chosen by the library and not
    // given by the test.
    EXPECT_EQ (browse->adhoc->config.interface_indexes[0], interfaceIndex) << "network 0 took the daemon's interface";
    const db_device* found = device();
    EXPECT_STREQ (found->target_host, "pelora-stage");
    EXPECT_EQ (found->media.port, 4440);
    EXPECT_EQ (found->conmon.port, 8800);

    // Every TXT key reads back with its published value, and no other key is there.
    EXPECT_EQ (dtAvahiKeys (spy->txt["_netaudio-arc._udp."]), dtAvahiAsKeys (dtAvahiArcTxt));
    EXPECT_EQ (dtAvahiKeys (spy->txt["_netaudio-cmc._udp."]), dtAvahiAsKeys (dtAvahiCmcTxt));
    // Reads the same record a second way, through the lookup by key. It returns a pointer into the
    // record and a length, with no terminator, so the value is built from both.
    for (const auto& [key, value] : dtAvahiAsKeys (dtAvahiCmcTxt))
    {
        const std::string& record = spy->txt["_netaudio-cmc._udp."];
        uint8_t length = 0;
        const uint8_t* found_value = dt_dns_txt_get_value_ptr ((uint16_t) record.size(),
                                                               reinterpret_cast<const uint8_t*> (record.data()),
                                                               key.c_str(), &length);
        ASSERT_NE (found_value, nullptr) << key;
        EXPECT_EQ (std::string (reinterpret_cast<const char*> (found_value), length), value) << key;
    }
    // In the C++ literal "\\." stands for one backslash and a dot: the dot inside the instance
    // name is escaped, while those between the labels are not.
    EXPECT_EQ (spy->fullname["_netaudio-arc._udp."], "Pelora\\.Stage._netaudio-arc._udp.local.");
    // ... and the library's parsers took them.
    EXPECT_EQ (found->media.info.arcp_vers.major, 2);
    EXPECT_EQ (found->media.info.arcp_vers.minor, 8);
    EXPECT_EQ (found->media.info.arcp_vers.bugfix, 1);
    EXPECT_STREQ (found->media.info.router_info, "Pelora test stage");
    // The 16 hex digits of "_0000000000001234" make 8 bytes, so index 7 is the last one and holds
    // 0x34.
    EXPECT_EQ (found->media.info.mf[7], 0x34);
    EXPECT_EQ (found->conmon.info.identity.id[1], 0x11);
    EXPECT_EQ (found->conmon.info.identity.process, 3);
    EXPECT_EQ (found->conmon.info.channels, 0xFFu);
    char vba[AUD_SOCKADDR_STRING_SIZE] = {};
    aud_inet_ntoa (found->conmon.info.vba, vba, sizeof (vba));
    EXPECT_STREQ (vba, "10.77.0.2");

    // A routing device opened by name resolves to the host's published address: the
    // resolve gives the host, the A-record query its address.
    ASSERT_EQ (dr_devices_new (env, &devices), AUD_SUCCESS);
    dr_device_config deviceConfig {};
    aud_strlcpy (deviceConfig.name, dtAvahiDevice, sizeof (deviceConfig.name));
    // With a single network there is one address to resolve, so the wait below is over when the
    // count reaches 1.
    deviceConfig.networks = 1;
    dr_device* routing = nullptr;
    ASSERT_EQ (dr_device_open_with_config (devices, &deviceConfig, &routing), AUD_SUCCESS);
    ASSERT_TRUE (until ([&] { return dr_device_addresses_count_resolved (routing->resolution) == 1; }))
        << "the routing address resolved";
    // Exactly one query has passed the spy by now, so finding the device by browsing asked for no
    // address record; the routing device did.
    EXPECT_EQ (spy->queried, (std::vector<std::string> { "pelora-stage.local." }));
    const aud_address* address = dr_device_addresses_get (routing->resolution, 0);
    ASSERT_NE (address, nullptr);
    char text[AUD_SOCKADDR_STRING_SIZE] = {};
    aud_inet_ntoa (address->addr.sin_addr.s_addr, text, sizeof (text));
    EXPECT_STREQ (text, dtAvahiHostAddress);
    EXPECT_EQ (aud_sockaddr_get_port (address), 4440);
    // The digits read 2, 8 and 01, the three parts of "arcp_vers=2.8.1".
    EXPECT_EQ (routing->protocol_version, 0x2801) << "from the TXT record";
    dr_device_close (routing);

    // Unpublishing brings the remove replies.
    arc->stop();
    // The device stays in the network with one flag less while its other service is still
    // published. It leaves when the last service goes, which is what the next wait checks.
    ASSERT_TRUE (until ([this] { return flags() == DB_BROWSE_TYPE_CONMON_DEVICE; })) << "the routing service removed";
    cmc->stop();
    ASSERT_TRUE (until ([this] { return device() == nullptr; })) << "the device removed";
    EXPECT_TRUE (spy->browseErrors.empty());
}

// Counts error replies to tell the stages apart: 2 after the daemon stops, 4 after browsing is
// started without it, and still 4 at the end, as the last start has to meet a running daemon.
TEST_F (DtDnsAvahiDaemon, ADaemonThatStopsEndsTheOperationsAndBrowsingFindsTheDeviceWhenItIsBack)
{
    publishHost();
    publishService ("_netaudio-arc._udp", 4440, dtAvahiArcTxt);
    startBrowsing();
    ASSERT_TRUE (until ([this] { return flags() == DB_BROWSE_TYPE_MEDIA_DEVICE; })) << "found before the daemon stops";

    ASSERT_EQ (dtAvahiRun ({ "avahi-daemon", "-k" }), 0) << "stopping the daemon";
    ASSERT_TRUE (waitForDaemon (false)) << "the daemon stopped";
    ASSERT_TRUE (until ([this] { return spy->browseErrors.size() == 2; })) << "an error reply to each browse";
    EXPECT_EQ (spy->browseErrors, (std::vector<dt_dns_error> (2, DT_DNS_ERR_NOT_RUNNING)));
    EXPECT_TRUE (logged ("failed: -6")) << "the library saw the failed browse";
    // The text is matched up to the bracket, as what follows in it may vary. Two browses failed,
    // yet one line is expected.
    EXPECT_EQ (log->count ("DNS-SD: avahi-daemon not running ("), 1) << log->text();

    // Browsing again while the daemon is away: the browses start and fail at once,
    // and the log has no second line.
    ASSERT_EQ (db_browse_stop (browse), AUD_SUCCESS);
    ASSERT_EQ (db_browse_start_config (browse, nullptr), AUD_SUCCESS);
    ASSERT_TRUE (until ([this] { return spy->browseErrors.size() == 4; })) << "error replies to the new browses";
    EXPECT_EQ (log->count ("DNS-SD: avahi-daemon not running ("), 1) << log->text();

    // The daemon comes back; so does the device, for the library's next browse.
    ASSERT_TRUE (startDaemon()) << "starting the daemon again";
    // The earlier publishers lost their daemon and cannot bring the records back, so they are
    // reaped and new ones started.
    publishers.clear();
    publishHost();
    publishService ("_netaudio-arc._udp", 4440, dtAvahiArcTxt);
    ASSERT_EQ (db_browse_stop (browse), AUD_SUCCESS);
    // The browse stays stopped until the client has its connection again. Started sooner, it could
    // fail once more and push the error count past the 4 expected below.
    ASSERT_TRUE (until ([this] { return dt_dns_avahi_daemon_running (avahi); })) << "the client reconnected";
    ASSERT_EQ (db_browse_start_config (browse, nullptr), AUD_SUCCESS);
    EXPECT_TRUE (log->contains ("DNS-SD: avahi-daemon running")) << log->text();
    ASSERT_TRUE (until ([this] { return flags() == DB_BROWSE_TYPE_MEDIA_DEVICE; })) << "found again";
    EXPECT_EQ (spy->browseErrors.size(), 4u);
}

// Unlike the test before it, this one leaves the browse in place and restarts just the parts that
// failed, then expects a service published for the first time after the restart.
TEST_F (DtDnsAvahiDaemon, BrowsesTheDaemonEndedStartAgainAndFindNewServicesOnceItIsBack)
{
    publishHost();
    publishService ("_netaudio-arc._udp", 4440, dtAvahiArcTxt);
    startBrowsing();
    ASSERT_TRUE (until ([this] { return flags() == DB_BROWSE_TYPE_MEDIA_DEVICE; })) << "found before the daemon stops";

    ASSERT_EQ (dtAvahiRun ({ "avahi-daemon", "-k" }), 0) << "stopping the daemon";
    ASSERT_TRUE (waitForDaemon (false)) << "the daemon stopped";
    ASSERT_TRUE (until ([this] { return spy->browseErrors.size() == 2; })) << "an error reply to each browse";

    // Started again while the daemon is away, each browse fails again at once.
    unsigned restarted = 0;
    EXPECT_EQ (db_browse_restart_failed (browse, &restarted), AUD_SUCCESS);
    // Both browses had failed, so both are counted as restarted; with no daemon they add two more
    // error replies, 2 + 2 = 4.
    EXPECT_EQ (restarted, 2u);
    ASSERT_TRUE (until ([this] { return spy->browseErrors.size() == 4; }));
    EXPECT_EQ (log->count ("DNS-SD: avahi-daemon not running ("), 1) << log->text();

    // The daemon comes back with the routing service and a ConMon service that was never
    // there before; restarting the failed browses about twice a second (as the Dante
    // processing thread's sweep does once a second) finds it, without stopping the browse.
    ASSERT_TRUE (startDaemon()) << "starting the daemon again";
    publishers.clear();
    publishHost();
    publishService ("_netaudio-arc._udp", 4440, dtAvahiArcTxt);
    publishService ("_netaudio-cmc._udp", 8800, dtAvahiCmcTxt);
    auto lastRestart = std::chrono::steady_clock::now();
    ASSERT_TRUE (until ([&] {
        // The condition is evaluated after each runtime turn, far more often than a restart is
        // wanted, so the time since the last one limits it. The wait is 20 seconds long to leave
        // room for several restarts.
        if (std::chrono::steady_clock::now() - lastRestart >= std::chrono::milliseconds (500))
        {
            db_browse_restart_failed (browse, nullptr);
            lastRestart = std::chrono::steady_clock::now();
        }
        return flags() == (DB_BROWSE_TYPE_MEDIA_DEVICE | DB_BROWSE_TYPE_CONMON_DEVICE);
    }, 20)) << "the new service found by a restarted browse";
    EXPECT_TRUE (log->contains ("DNS-SD: avahi-daemon running")) << log->text();
}

// Publishes keys in mixed case and with repeats, then checks three views of the record: the raw
// bytes, the lookup by key and the library's parsed fields.
TEST_F (DtDnsAvahiDaemon, ATxtRecordKeepsItsWireOrderAndKeysReadAsRfc6763Says)
{
    // A repeated key counts by its first entry, and keys match in any case.
    const std::vector<std::string> txt { "ARCP_vers=2.8.1", "mf=_0000000000001234", "MF=_00000000000000ff",
                                         "Model=_00000000000000ab", "router_info=first", "Router_Info=second" };
    // A name of its own: the daemon may still hold the records of the earlier tests' device.
    const char* const name = "Pelora.Order";
    publishHost();
    std::vector<std::string> args { "avahi-publish", "-s", "-H", dtAvahiHost, name, "_netaudio-arc._udp", "4441" };
    args.insert (args.end(), txt.begin(), txt.end());
    publish (args);
    startBrowsing();
    const auto found = [this, name] { return db_network_find_device (db_browse_get_network (browse), name); };
    // The spy keeps one full name and one record per type, so the last reply noted might be for
    // another device. The wait also asks that the full name begins with this one, as rfind at
    // position 0 tests for a prefix.
    ASSERT_TRUE (until ([&] { return found() != nullptr && db_device_get_flags (found()) == DB_BROWSE_TYPE_MEDIA_DEVICE
                                     && spy->fullname["_netaudio-arc._udp."].rfind ("Pelora\\.Order", 0) == 0; }))
        << "found and resolved";

    std::string wire;
    for (const std::string& entry : txt)
        wire += std::string (1, (char) entry.size()) + entry;
    const std::string& record = spy->txt["_netaudio-arc._udp."];
    EXPECT_EQ (record, wire) << "the entries in the order avahi-publish put them on the wire";

    const auto value = [&record] (const char* key) {
        uint8_t length = 0;
        const uint8_t* found = dt_dns_txt_get_value_ptr ((uint16_t) record.size(),
                                                         reinterpret_cast<const uint8_t*> (record.data()), key, &length);
        return found != nullptr ? std::string (reinterpret_cast<const char*> (found), length) : std::string ("(none)");
    };
    // Both spellings give the value of the first entry, although a later "MF" entry ends in ff.
    EXPECT_EQ (value ("mf"), "_0000000000001234");
    EXPECT_EQ (value ("MF"), "_0000000000001234");
    EXPECT_EQ (value ("model"), "_00000000000000ab");
    EXPECT_EQ (value ("arcp_vers"), "2.8.1");

    const db_device* ordered = found();
    ASSERT_NE (ordered, nullptr);
    EXPECT_EQ (ordered->media.info.arcp_vers.major, 2);
    EXPECT_EQ (ordered->media.info.arcp_vers.minor, 8);
    // 0x34 comes from the first "mf" entry; 0xff would mean that the parser had let the later "MF"
    // replace it.
    EXPECT_EQ (ordered->media.info.mf[7], 0x34);
    EXPECT_EQ (ordered->media.info.model[7], 0xab);
    EXPECT_STREQ (ordered->media.info.router_info, "first");
}

// Both passes share one browse and one spy, so the second starts with what the first left behind:
// the browse is already there and the error replies are counted from a fresh baseline.
TEST_F (DtDnsAvahiDaemon, ADeviceWhoseRecordsWentWhileTheDaemonWasAwayIsLost)
{
    // Publishers that wait for the daemon (-f) publish the device again when it is back
    // and withdraw it later; the others end with the daemon, and the device's records
    // are gone for good. Either way the device leaves the network.
    for (const bool keepsPublishing : { true, false })
    {
        SCOPED_TRACE (keepsPublishing ? "published again, then withdrawn" : "gone with the daemon");
        // -v takes the place of -f so that both passes build the same argument list. It makes
        // avahi-publish more talkative, and that output is dropped.
        const std::string wait = keepsPublishing ? "-f" : "-v";
        publish ({ "avahi-publish", wait, "-a", "-R", dtAvahiHost, dtAvahiHostAddress });
        std::vector<std::string> arcArgs { "avahi-publish", wait, "-s", "-H", dtAvahiHost, dtAvahiDevice,
                                           "_netaudio-arc._udp", "4440" };
        arcArgs.insert (arcArgs.end(), dtAvahiArcTxt.begin(), dtAvahiArcTxt.end());
        DtAvahiChild* arc = publish (arcArgs);
        if (browse == nullptr)
            startBrowsing();
        ASSERT_TRUE (until ([this] { return flags() == DB_BROWSE_TYPE_MEDIA_DEVICE; })) << "found before the daemon stops";

        const size_t errorsBefore = spy->browseErrors.size();
        ASSERT_EQ (dtAvahiRun ({ "avahi-daemon", "-k" }), 0) << "stopping the daemon";
        ASSERT_TRUE (waitForDaemon (false)) << "the daemon stopped";
        ASSERT_TRUE (until ([&] { return spy->browseErrors.size() == errorsBefore + 2; })) << "an error reply to each browse";

        // The daemon comes back; the failed browses are started again as the Dante
        // processing thread's sweep does.
        ASSERT_TRUE (startDaemon()) << "starting the daemon again";
        // Set one second back, past the 500 ms limit, so the first check restarts the failed
        // browses at once.
        auto lastRestart = std::chrono::steady_clock::now() - std::chrono::seconds (1);
        // Wraps until() with the periodic restart. `lastRestart` is shared by reference, so the
        // pace carries over from one wait to the next within a pass.
        const auto sweepUntil = [&] (const std::function<bool()>& done) {
            return until ([&] {
                if (std::chrono::steady_clock::now() - lastRestart >= std::chrono::milliseconds (500))
                {
                    db_browse_restart_failed (browse, nullptr);
                    lastRestart = std::chrono::steady_clock::now();
                }
                return done();
            }, 20);
        };
        if (keepsPublishing)
        {
            // The restarted browse reports the device added again before it goes.
            const size_t back = lines.size();
            // The device may still be in the network from before the daemon stopped, so its flags
            // alone could satisfy the wait at once. Requiring a log line newer than `back` proves
            // that the restarted browse reported it.
            ASSERT_TRUE (sweepUntil ([&] {
                for (size_t i = back; i < lines.size(); ++i)
                    if (lines[i].find ("name=\"Pelora.Stage\" type=\"_netaudio-arc._udp.\"") != std::string::npos
                        && lines[i].find ("flags=0x00000002") != std::string::npos)
                        return flags() == DB_BROWSE_TYPE_MEDIA_DEVICE;
                return false;
            })) << "found again";
            arc->stop();
        }
        // In the first pass the publisher has just withdrawn the service. In the second nobody
        // publishes it any more, and the device has to go although no publisher withdrew it after
        // the daemon's return.
        ASSERT_TRUE (sweepUntil ([this] { return device() == nullptr; })) << "the device removed";
        // Ends the host's publisher too, so the next pass starts with its own. `arc` must not be
        // used after this.
        publishers.clear();
    }
}
