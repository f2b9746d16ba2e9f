// The Avahi layer of the DNS-SD service without a daemon: its conversions, and how its
// operations behave while no daemon answers (the test runner points D-Bus at a bus that
// does not exist). Against a running avahi-daemon it is tested by
// tests/integration/DtDnsAvahiDaemonTest.cpp.
#include "dante/library/dt_dnssd/dt_dns_avahi.h"
#include "dante/library/dt_dnssd/dt_dnssd.h"

#include "support/VLogCapture.h"
#include "support/VTestEnvironment.h"

#include <avahi-common/error.h>
#include <avahi-common/strlst.h>

#include <gtest/gtest.h>

#include <sys/select.h>

#include <climits>
#include <string>
#include <vector>

namespace
{
    /** An Avahi string list holding `strings` as the client hands a resolved record's
        strings: the first on the wire first (each add goes in front, so the list is
        built from the last string on). */
    AvahiStringList* dtAvahiTestList (const std::vector<std::string>& wireOrder)
    {
        // An empty `wireOrder` leaves the list null, which is how Avahi represents an empty string
        // list. The caller owns the result and frees it with avahi_string_list_free.
        AvahiStringList* list = nullptr;
        for (auto s = wireOrder.rbegin(); s != wireOrder.rend(); ++s)
            list = avahi_string_list_add_arbitrary (list, reinterpret_cast<const uint8_t*> (s->data()), s->size());
        return list;
    }

    // Builds the expected wire form: each entry behind one length byte, so "a=1" becomes the byte
    // 3 and then its three characters. The length is cast to a single byte, so an entry must not
    // exceed 255 characters.
    std::string dtAvahiTestWire (const std::vector<std::string>& entries)
    {
        std::string wire;
        for (const std::string& e : entries)
            wire += std::string (1, (char) e.size()) + e;
        return wire;
    }

    // Runs one conversion from strings to wire bytes and returns just the part the converter
    // reports as written. The list is freed here, before the check, so no case leaks it.
    std::string dtAvahiTestConvert (const std::vector<std::string>& wireOrder, size_t capacity)
    {
        AvahiStringList* list = dtAvahiTestList (wireOrder);
        // One extra byte sits behind the capacity as a guard. The converter is told only about
        // `capacity`, so a changed guard means that it wrote too far.
        std::vector<uint8_t> out (capacity + 1, 0xEE);
        const size_t length = dt_dns_avahi_txt_to_wire (list, out.data(), capacity);
        avahi_string_list_free (list);
        EXPECT_EQ (out[capacity], 0xEE) << "nothing is written past the capacity";
        return std::string (reinterpret_cast<const char*> (out.data()), length);
    }
}

TEST (DtDnsAvahiConversions, TxtStringListsBecomeWireBytesInWireOrderWithinTheCapacity)
{
    // A TXT string is preceded by a single length byte, so 255 is the longest that can be
    // expressed. These two lie on either side of that limit: 2 + 253 = 255 characters fit, 256 do
    // not.
    const std::string long256 (256, 'x');
    const std::string long255 = "k=" + std::string (253, 'v');
    struct Case
    {
        const char* what;
        std::vector<std::string> strings;   // as they travel on the wire
        size_t capacity;
        std::vector<std::string> expected;
    };
    // The length bytes count towards the capacity. "a=1" takes 4 bytes and "b=22" takes 5, which
    // fills 9 exactly; "c=333" would need 6 more and is dropped whole, never cut. "abcdef" needs 7
    // bytes and so does not fit in 3.
    const Case cases[] = {
        { "wire order kept", { "arcp_vers=2.8.1", "mf=_0011", "safe" }, 9000, { "arcp_vers=2.8.1", "mf=_0011", "safe" } },
        { "a 255-byte string fits", { long255 }, 9000, { long255 } },
        { "empty and over-long strings left out", { "a=1", "", long256, "b=2" }, 9000, { "a=1", "b=2" } },
        { "whole entries at the end dropped", { "a=1", "b=22", "c=333" }, 9, { "a=1", "b=22" } },
        { "exactly full", { "a=1", "b=22" }, 9, { "a=1", "b=22" } },
        { "nothing fits", { "abcdef" }, 3, {} },
        { "empty list", {}, 9000, {} },
    };
    // The expected strings go through the same length-prefix form, so a wrong length byte fails
    // the comparison as well as a wrong character.
    for (const Case& c : cases)
        EXPECT_EQ (dtAvahiTestConvert (c.strings, c.capacity), dtAvahiTestWire (c.expected)) << c.what;
    // A null list writes nothing, so a null buffer is accepted here even with a capacity of 10.
    EXPECT_EQ (dt_dns_avahi_txt_to_wire (nullptr, nullptr, 10), 0u);
}

// Feeds the converter's output to the library's own TXT readers, to show that both sides agree on
// the byte layout and on which of two equal keys wins.
TEST (DtDnsAvahiConversions, WireBytesReadBackThroughTheLibraryTxtLookUps)
{
    // The duplicate "mf" shows the order: the first one on the wire is the one that counts.
    AvahiStringList* list = dtAvahiTestList ({ "arcp_vers=2.8.1", "router_info=Stage A", "mf=_0011", "mf=_FFFF", "safe" });
    uint8_t wire[DT_DNS_AVAHI_MAX_TXT];
    const size_t length = dt_dns_avahi_txt_to_wire (list, wire, sizeof (wire));
    avahi_string_list_free (list);
    uint8_t valueLength = 0;
    // The look-up reports the value's length separately, so the text is built from pointer and
    // length and not read up to a terminator.
    const uint8_t* value = dt_dns_txt_get_value_ptr ((uint16_t) length, wire, "mf", &valueLength);
    ASSERT_NE (value, nullptr);
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (value), valueLength), "_0011");
    EXPECT_EQ (dt_dns_txt_contains_key ((uint16_t) length, wire, "safe"), 1);
    dt_dnssd_arc_txt arc {};
    ASSERT_EQ (dt_dnssd_parse_arc_txt (&arc, wire, length), AUD_SUCCESS);
    EXPECT_EQ (arc.arcp_vers.major, 2);
    EXPECT_EQ (arc.arcp_vers.minor, 8);
    EXPECT_STREQ (arc.router_info, "Stage A");
}

// Covers the two name conventions: the library's names end in a dot and Avahi's do not. Each
// direction has its own table, and domains have a third because a missing domain gets a default.
TEST (DtDnsAvahiConversions, NamesMapBetweenTheLibraryAndAvahi)
{
    struct Case
    {
        // `out` is compared on refusal too, so a refused case expects an empty string there.
        const char* in;
        bool ok;
        const char* out;
    };
    // In these C++ literals two backslashes are one character. "Stage\\." is therefore a label
    // ending in an escaped dot and stays as it is, while in "Stage\\\\." the backslash itself is
    // escaped and the dot after it is a real final dot. An empty name is accepted, a null one
    // refused.
    const Case toAvahi[] = {
        { "_netaudio-arc._udp.", true, "_netaudio-arc._udp" },
        { "_netaudio-arc._udp", true, "_netaudio-arc._udp" },
        { "stage-a.local.", true, "stage-a.local" },
        { "Stage\\.", true, "Stage\\." },           // an escaped dot is part of the label
        { "Stage\\\\.", true, "Stage\\\\" },       // an escaped backslash, then the final dot
        { "", true, "" },
        { nullptr, false, "" },
    };
    for (const Case& c : toAvahi)
    {
        // Starts as "junk" so that a function which leaves the buffer untouched is caught, in
        // particular when it refuses its input.
        char out[DT_DNS_MAX_NAME] = "junk";
        EXPECT_EQ (dt_dns_avahi_name_to_avahi (c.in, out, sizeof (out)), c.ok) << (c.in != nullptr ? c.in : "(null)");
        EXPECT_STREQ (out, c.out) << (c.in != nullptr ? c.in : "(null)");
    }

    // Unlike a plain name, a null or empty domain is not an error: it means "local".
    const Case domains[] = {
        { nullptr, true, "local" }, { "", true, "local" }, { "local.", true, "local" }, { "local", true, "local" },
        { "example.org.", true, "example.org" },
    };
    for (const Case& c : domains)
    {
        char out[DT_DNS_MAX_NAME] = "junk";
        EXPECT_EQ (dt_dns_avahi_domain_to_avahi (c.in, out, sizeof (out)), c.ok);
        EXPECT_STREQ (out, c.out) << (c.in != nullptr ? c.in : "(null)");
    }

    // The way back adds the final dot only if it is not there yet. An empty name is refused in
    // this direction, although the other direction accepts it.
    const Case fromAvahi[] = {
        { "stage-a.local", true, "stage-a.local." },
        { "stage-a.local.", true, "stage-a.local." },
        { "local", true, "local." },
        { "", false, "" },
        { nullptr, false, "" },
    };
    for (const Case& c : fromAvahi)
    {
        char out[DT_DNS_MAX_NAME] = "junk";
        EXPECT_EQ (dt_dns_avahi_name_from_avahi (c.in, out, sizeof (out)), c.ok);
        EXPECT_STREQ (out, c.out) << (c.in != nullptr ? c.in : "(null)");
    }

    // Too long for the room given: refused, never cut.
    char small[6] = "junk";
    // Dropping the dot leaves 6 characters, which with the terminator need 7 bytes; the buffer has
    // 6. The old content is cleared, so a caller never sees a partial name.
    EXPECT_FALSE (dt_dns_avahi_name_to_avahi ("abcdef.", small, sizeof (small)));
    EXPECT_STREQ (small, "");
    // Here the added dot decides: "abcde" grows to 6 characters plus the terminator, one byte too
    // many, while "abcd" comes to 6 bytes in all and fits exactly.
    EXPECT_FALSE (dt_dns_avahi_name_from_avahi ("abcde", small, sizeof (small)));
    EXPECT_TRUE (dt_dns_avahi_name_from_avahi ("abcd", small, sizeof (small)));
    EXPECT_STREQ (small, "abcd.");
}

TEST (DtDnsAvahiConversions, AvahiErrorsMapToTheLibraryErrors)
{
    // Several Avahi codes share one library code: a lost connection, an absent daemon and a D-Bus
    // failure all read as "not running", and both kinds of invalid name as a bad parameter. A
    // timeout comes out as unknown.
    const std::pair<int, dt_dns_error> cases[] = {
        { AVAHI_OK, DT_DNS_OK },
        { AVAHI_ERR_DISCONNECTED, DT_DNS_ERR_NOT_RUNNING },
        { AVAHI_ERR_NO_DAEMON, DT_DNS_ERR_NOT_RUNNING },
        { AVAHI_ERR_DBUS_ERROR, DT_DNS_ERR_NOT_RUNNING },
        { AVAHI_ERR_NO_MEMORY, DT_DNS_ERR_NO_MEMORY },
        { AVAHI_ERR_INVALID_SERVICE_TYPE, DT_DNS_ERR_BAD_PARAMETER },
        { AVAHI_ERR_INVALID_DOMAIN_NAME, DT_DNS_ERR_BAD_PARAMETER },
        { AVAHI_ERR_NOT_FOUND, DT_DNS_ERR_NO_SUCH_NAME },
        { AVAHI_ERR_NOT_SUPPORTED, DT_DNS_ERR_UNSUPPORTED },
        { AVAHI_ERR_TIMEOUT, DT_DNS_ERR_UNKNOWN },
    };
    for (const auto& c : cases)
        EXPECT_EQ (dt_dns_avahi_error (c.first), c.second) << avahi_strerror (c.first);
}

// ----------------------------------------------------------------------------------
// Without a daemon

/** What the reply callbacks of a test saw. */
struct DtAvahiTestReplies
{
    // Gets one element for each callback call, in order, so its size also tells how many replies
    // arrived.
    std::vector<dt_dns_error> errors;
    // Needed only when the browse callback ends its own operation; the fixture's SetUp fills it
    // in.
    const dt_dns_service* service = nullptr;
    bool endInCallback = false;
};

namespace
{
    void dtAvahiTestBrowseReply (dt_dns_ref ref, uint32_t, uint32_t, dt_dns_error error, const char*, const char*,
                                 const char*, void* context)
    {
        // The error is recorded before the operation is ended, so the test can still count the
        // reply afterwards. Ending happens while process_result is still running further up the
        // stack.
        auto* seen = static_cast<DtAvahiTestReplies*> (context);
        seen->errors.push_back (error);
        if (seen->endInCallback)
            seen->service->ref_end (seen->service->context, ref);
    }

    // The resolve and query callbacks record only the error, since without a daemon there is no
    // record data to look at.
    void dtAvahiTestResolveReply (dt_dns_ref, uint32_t, uint32_t, dt_dns_error error, const char*, const char*, uint16_t,
                                  uint16_t, const uint8_t*, void* context)
    {
        static_cast<DtAvahiTestReplies*> (context)->errors.push_back (error);
    }

    void dtAvahiTestQueryReply (dt_dns_ref, uint32_t, uint32_t, dt_dns_error error, const char*, uint16_t, uint16_t,
                                uint16_t, const void*, uint32_t, void* context)
    {
        static_cast<DtAvahiTestReplies*> (context)->errors.push_back (error);
    }

    // Polls without waiting: a zero timeout makes select return at once. A select error gives -1
    // and so counts as not readable.
    bool dtAvahiTestReadable (int fd)
    {
        fd_set set;
        FD_ZERO (&set);
        FD_SET (fd, &set);
        timeval now { 0, 0 };
        return ::select (fd + 1, &set, nullptr, nullptr, &now) == 1;
    }
}

/** A layer with no daemon to reach, and the application log captured. */
class DtDnsAvahiWithoutDaemon : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        // The log capture is in place before the layer is created, so messages from its creation
        // are caught as well.
        VTempDataFolder::SetUp();
        log = std::make_unique<VLogCapture> (4);
        avahi = dt_dns_avahi_new();
        ASSERT_NE (avahi, nullptr);
        service = dt_dns_avahi_service (avahi);
        // Lets the browse callback reach ref_end through its context pointer.
        seen.service = service;
    }

    // Undoes SetUp in reverse: the layer goes while its log is still captured and the base fixture
    // is still set up.
    void TearDown() override
    {
        dt_dns_avahi_delete (avahi);
        log.reset();
        VTempDataFolder::TearDown();
    }

    std::unique_ptr<VLogCapture> log;
    dt_dns_avahi* avahi = nullptr;
    // Obtained from `avahi` and not deleted on its own; tests use it only while the layer exists.
    const dt_dns_service* service = nullptr;
    DtAvahiTestReplies seen;
};

// Starting an operation succeeds even with no daemon. The failure arrives later as an ordinary
// reply, through the socket and process_result, so callers need only one path for it.
TEST_F (DtDnsAvahiWithoutDaemon, OperationsStartAndReportTheMissingDaemonOnceInTheLog)
{
    dt_dns_ref browse = nullptr, resolve = nullptr, query = nullptr;
    ASSERT_EQ (service->browse (service->context, &browse, 0, 0, "_netaudio-arc._udp.", "local.", dtAvahiTestBrowseReply,
                                &seen),
               DT_DNS_OK);
    ASSERT_EQ (service->resolve (service->context, &resolve, 0, 0, "Stage A", "_netaudio-arc._udp.", "local",
                                 dtAvahiTestResolveReply, &seen),
               DT_DNS_OK);
    ASSERT_EQ (service->query_record (service->context, &query, DT_DNS_FLAG_LONG_LIVED | DT_DNS_FLAG_MULTICAST, 0,
                                      "stage-a.local.", DT_DNS_TYPE_A, DT_DNS_CLASS_IN, dtAvahiTestQueryReply, &seen),
               DT_DNS_OK);

    // For each operation the socket is readable while its error reply waits and quiet once
    // process_result has delivered it. A second call finds nothing and returns an error at once,
    // where a blocking read would hang the caller's loop.
    for (dt_dns_ref ref : { browse, resolve, query })
    {
        const int fd = service->ref_socket (service->context, ref);
        ASSERT_GE (fd, 0);
        EXPECT_TRUE (dtAvahiTestReadable (fd)) << "the error reply waits";
        EXPECT_EQ (service->process_result (service->context, ref), DT_DNS_OK);
        EXPECT_FALSE (dtAvahiTestReadable (fd)) << "one reply, one readiness";
        EXPECT_EQ (service->process_result (service->context, ref), DT_DNS_ERR_UNKNOWN) << "nothing waits: never blocks";
    }
    // Three operations give three error replies, but the log mentions the missing daemon only
    // once.
    EXPECT_EQ (seen.errors, (std::vector<dt_dns_error> (3, DT_DNS_ERR_NOT_RUNNING)));
    EXPECT_EQ (log->count ("DNS-SD: avahi-daemon not running ("), 1) << log->text();
    EXPECT_TRUE (log->contains ("WARNING")) << log->text();

    // Two requests with different names are both refused, yet the explanation is logged a single
    // time.
    EXPECT_EQ (service->reconfirm_record (service->context, 0, 0, "Stage A._netaudio-arc._udp.local.", DT_DNS_TYPE_PTR,
                                          DT_DNS_CLASS_IN, 0, nullptr),
               DT_DNS_ERR_UNSUPPORTED);
    EXPECT_EQ (service->reconfirm_record (service->context, 0, 0, "x", DT_DNS_TYPE_PTR, DT_DNS_CLASS_IN, 0, nullptr),
               DT_DNS_ERR_UNSUPPORTED);
    EXPECT_EQ (log->count ("Avahi cannot reconfirm records"), 1);

    // An error reply does not end the operation; its owner still has to call ref_end.
    for (dt_dns_ref ref : { browse, resolve, query })
        service->ref_end (service->context, ref);
    // The stale handle is passed in on purpose. The layer has to recognise that it is no longer
    // live before it uses anything behind it.
    EXPECT_EQ (service->ref_socket (service->context, browse), -1) << "an ended reference is unknown";
    EXPECT_EQ (service->process_result (service->context, browse), DT_DNS_ERR_BAD_PARAMETER);
}

TEST_F (DtDnsAvahiWithoutDaemon, AReplyCallbackMayEndItsOwnOperation)
{
    seen.endInCallback = true;
    dt_dns_ref ref = nullptr;
    ASSERT_EQ (service->browse (service->context, &ref, 0, 0, "_netaudio-cmc._udp.", nullptr, dtAvahiTestBrowseReply,
                                &seen),
               DT_DNS_OK);
    // The call still returns DT_DNS_OK although the callback has ended the operation, so
    // process_result must not rely on the operation once the callback returns.
    EXPECT_EQ (service->process_result (service->context, ref), DT_DNS_OK);
    EXPECT_EQ (seen.errors.size(), 1u);
    EXPECT_EQ (service->ref_socket (service->context, ref), -1) << "gone inside its own callback";
}

TEST_F (DtDnsAvahiWithoutDaemon, BadRequestsAreRefusedWithoutAReference)
{
    // Starts as a non-null pointer, so the null check below proves that a refused call clears the
    // reference.
    dt_dns_ref ref = reinterpret_cast<dt_dns_ref> (&seen);
    EXPECT_EQ (service->browse (service->context, &ref, 0, 0, nullptr, "local.", dtAvahiTestBrowseReply, &seen),
               DT_DNS_ERR_BAD_PARAMETER);
    EXPECT_EQ (ref, nullptr);
    // Avahi takes the interface index as a signed int, so 2147483648, one above INT_MAX, cannot be
    // passed on. The sum is done unsigned to avoid signed overflow.
    EXPECT_EQ (service->browse (service->context, &ref, 0, (uint32_t) INT_MAX + 1u, "_x._udp.", "local.",
                                dtAvahiTestBrowseReply, &seen),
               DT_DNS_ERR_BAD_PARAMETER);
    EXPECT_EQ (service->browse (service->context, &ref, 0, 0, "_x._udp.", "local.", nullptr, &seen),
               DT_DNS_ERR_BAD_PARAMETER);
    EXPECT_EQ (service->resolve (service->context, &ref, 0, 0, "", "_x._udp.", "local.", dtAvahiTestResolveReply, &seen),
               DT_DNS_ERR_BAD_PARAMETER);
    const std::string huge (DT_DNS_MAX_NAME + 10, 'h');
    EXPECT_EQ (service->query_record (service->context, &ref, 0, 0, huge.c_str(), DT_DNS_TYPE_A, DT_DNS_CLASS_IN,
                                      dtAvahiTestQueryReply, &seen),
               DT_DNS_ERR_BAD_PARAMETER);
    // The root name consists of its final dot alone; without that dot no name is left to query.
    EXPECT_EQ (service->query_record (service->context, &ref, 0, 0, ".", DT_DNS_TYPE_A, DT_DNS_CLASS_IN,
                                      dtAvahiTestQueryReply, &seen),
               DT_DNS_ERR_BAD_PARAMETER);
    EXPECT_EQ (service->browse (service->context, nullptr, 0, 0, "_x._udp.", "local.", dtAvahiTestBrowseReply, &seen),
               DT_DNS_ERR_BAD_PARAMETER);
    // Refusals are told by the return value only; no callback runs for them.
    EXPECT_TRUE (seen.errors.empty());
}
