/*
 * Checks the DNS-SD helpers in two halves, neither of which needs a network. The first builds TXT
 * records as raw bytes, passes them to the iterator, the look-ups and the record parsers, and
 * compares flags and converted values; it also covers full names and single query replies. The
 * second installs a loopback service as the library's DNS service, pushes address replies through
 * it and follows them to the host and address callbacks, which record what they see. The rig must
 * outlive its hosts, because its destructor checks that no query is still open.
 */
#include "dante/library/aud/aud_event_loop.h"
#include "dante/library/aud/aud_log.h"
#include "dante/library/dapi/dapi_env.h"
#include "dante/library/dt_dnssd/dt_dns_loopback.h"
#include "dante/library/dt_dnssd/dt_dnssd.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
    // Joins the entries in wire form, each behind one length byte: "a=b=c" becomes the byte 5 and
    // its five characters. An entry must therefore stay within 255 characters.
    std::string dtDnssdTxt (const std::vector<std::string>& entries)
    {
        std::string bytes;
        for (const std::string& e : entries)
            bytes += (char) e.size() + e;
        return bytes;
    }

    // The pointer refers to the string's own storage, so the string has to be a named variable
    // that outlives its use.
    const uint8_t* dtDnssdBytes (const std::string& s) { return reinterpret_cast<const uint8_t*> (s.data()); }
}

// ----------------------------------------------------------------------------------
// TXT records

TEST (DtDnssdTxt, IterationStopsAtTheEndAnEmptyEntryOrAnOverrun)
{
    // The record is 12 + 6 + 1 + 4 = 23 bytes: two entries, a zero length byte, then "x=1", which
    // must never be reached. The zero byte needs an explicit length of 1, because a string made
    // from the literal alone would be empty.
    const std::string txt = dtDnssdTxt ({ "router_info", "a=b=c" }) + std::string ("\x00", 1) + dtDnssdTxt ({ "x=1" });
    dt_dnssd_txt_iterator it;
    dt_dnssd_txt_begin (&it, dtDnssdBytes (txt), txt.size());
    dt_dnssd_txt_entry entry;
    // The return value is the entry's length without its length byte, here the 11 characters of
    // "router_info". It has no '=', so its value is null, which differs from an empty value.
    ASSERT_EQ (dt_dnssd_txt_next (&it, &entry), 11);
    EXPECT_EQ (dt_dnssd_txt_value (&entry, nullptr), nullptr);
    ASSERT_EQ (dt_dnssd_txt_next (&it, &entry), 5);
    size_t length = 0;
    EXPECT_STREQ (dt_dnssd_txt_value (&entry, &length), "b=c") << "split at the first '='";
    EXPECT_EQ (entry.key_length, 1u);
    EXPECT_EQ (dt_dnssd_txt_next (&it, &entry), 0) << "an empty entry ends the record";

    // The length byte promises 9 bytes but only 3 follow. The literal is split because a, b and c
    // are hex digits and would otherwise be read as part of the escape.
    const std::string overrun ("\x09" "abc", 4);
    dt_dnssd_txt_begin (&it, dtDnssdBytes (overrun), overrun.size());
    EXPECT_EQ (dt_dnssd_txt_next (&it, &entry), DT_DNSSD_TXT_OVERRUN);

    EXPECT_EQ (dt_dns_txt_contains_key ((uint16_t) txt.size(), dtDnssdBytes (txt), "router_info"), 1);
    // "router" is only the beginning of a key that is present; a key has to match in full.
    EXPECT_EQ (dt_dns_txt_contains_key ((uint16_t) txt.size(), dtDnssdBytes (txt), "router"), 0);
    uint8_t valueLength = 0;
    const uint8_t* value = dt_dns_txt_get_value_ptr ((uint16_t) txt.size(), dtDnssdBytes (txt), "a", &valueLength);
    ASSERT_NE (value, nullptr);
    EXPECT_EQ (std::string ((const char*) value, valueLength), "b=c");
    // An entry that runs past the record is not found at all, so the look-up never hands out a
    // truncated one.
    EXPECT_EQ (dt_dns_txt_get_value_ptr ((uint16_t) overrun.size(), dtDnssdBytes (overrun), "abc", &valueLength), nullptr);
}

// The parsers fill a structure and set one flag for each field they could convert. A bad value
// costs only its own flag; the parse as a whole still succeeds.
TEST (DtDnssdTxt, RoutingAndControlRecordsSetFlagsOnlyForValuesThatParse)
{
    const std::string arc = dtDnssdTxt ({ "arcp_vers=2.8.1", "arcp_min=", "router_vers=x", "router_info", "mf=Maker",
                                          "model=_0011223344556677", "ARCP_VERS=9.9.9" });
    dt_dnssd_arc_txt a {};
    ASSERT_EQ (dt_dnssd_parse_arc_txt (&a, dtDnssdBytes (arc), arc.size()), AUD_SUCCESS);
    // "router_vers=x" is the one key without a flag, as its value is no version. "ARCP_VERS=9.9.9"
    // repeats an earlier key in another case, so 2.8.1 stays in place.
    EXPECT_EQ (a.flags, DT_DNSSD_ARC_ARCP_VERS | DT_DNSSD_ARC_ARCP_MIN | DT_DNSSD_ARC_ROUTER_INFO | DT_DNSSD_ARC_MF
                            | DT_DNSSD_ARC_MODEL);
    EXPECT_EQ (a.arcp_vers.major, 2);
    EXPECT_EQ (a.arcp_vers.bugfix, 1);
    EXPECT_EQ (a.arcp_min.major, 0) << "an empty version is 0.0.0 and present";
    EXPECT_STREQ (a.router_info, "") << "no '=' gives an empty text with its flag set";
    // Sixteen hex digits fill the eight bytes in order, so the last pair ends up in model[7].
    EXPECT_EQ (a.model[7], 0x77);
    EXPECT_EQ (dt_dnssd_parse_arc_txt (nullptr, dtDnssdBytes (arc), arc.size()), AUD_ERR_INVALIDPARAMETER);

    struct Case { std::string entry; uint32_t flag; bool set; };
    // Each row sits near a limit of its field. `channels` is hexadecimal and 32 bits wide, so
    // 100000000, which is 2^32, is one too many. `process` is decimal and ends at 65535. `vba`
    // needs four parts of at most 255, and `id` needs all 16 hex digits.
    const Case cases[] = {
        { "channels=ff", DT_DNSSD_CMC_CHANNELS, true },
        { "channels=zz", DT_DNSSD_CMC_CHANNELS, false },
        { "channels=100000000", DT_DNSSD_CMC_CHANNELS, false },
        { "process=65535", DT_DNSSD_CMC_PROCESS, true },
        { "process=65536", DT_DNSSD_CMC_PROCESS, false },
        { "vba=10.0.0.255", DT_DNSSD_CMC_VBA, true },
        { "vba=10.0.0.256", DT_DNSSD_CMC_VBA, false },
        { "vba=10.0.0", DT_DNSSD_CMC_VBA, false },
        { "id=0011223344556677", DT_DNSSD_CMC_ID, true },
        { "id=00112233", DT_DNSSD_CMC_ID, false },
        { "server_vers=1.2.3", DT_DNSSD_CMC_SERVER_VERS, true },
    };
    for (const Case& c : cases)
    {
        // Each entry gets a record and a zeroed structure of its own, so a flag can come only from
        // that entry.
        const std::string txt = dtDnssdTxt ({ c.entry });
        dt_dnssd_cmc_txt m {};
        ASSERT_EQ (dt_dnssd_parse_cmc_txt (&m, dtDnssdBytes (txt), txt.size()), AUD_SUCCESS);
        EXPECT_EQ ((m.flags & c.flag) != 0, c.set) << c.entry;
    }
    const std::string cmc = dtDnssdTxt ({ "channels=ff", "vba=192.168.1.2" });
    dt_dnssd_cmc_txt m {};
    ASSERT_EQ (dt_dnssd_parse_cmc_txt (&m, dtDnssdBytes (cmc), cmc.size()), AUD_SUCCESS);
    // The text "ff" is read as hexadecimal, giving 255.
    EXPECT_EQ (m.channels, 255u);
    // The address is stored with its first octet first, as it is written, so the bytes can be
    // compared directly.
    const uint8_t expected[4] = { 192, 168, 1, 2 };
    EXPECT_EQ (std::memcmp (&m.vba, expected, 4), 0);
}

TEST (DtDnssdTxt, KeysMatchInAnyCaseAndOnlyTheFirstEntryOfAKeyCounts)
{
    // RFC 6763 section 6.4: keys are case-insensitive; a repeated key is ignored, even
    // when its first entry does not parse.
    const std::string cmc = dtDnssdTxt ({ "ID=0011223344556677", "Process=7", "process=9", "channels=zz",
                                          "CHANNELS=ff", "Server_Vers=4.2.1" });
    dt_dnssd_cmc_txt m {};
    ASSERT_EQ (dt_dnssd_parse_cmc_txt (&m, dtDnssdBytes (cmc), cmc.size()), AUD_SUCCESS);
    // DT_DNSSD_CMC_CHANNELS is absent although "CHANNELS=ff" would parse: "channels=zz" came first
    // and used up the key. `process` keeps 7 for the same reason.
    EXPECT_EQ (m.flags, DT_DNSSD_CMC_ID | DT_DNSSD_CMC_PROCESS | DT_DNSSD_CMC_SERVER_VERS);
    EXPECT_EQ (m.id[7], 0x77);
    EXPECT_EQ (m.process, 7);
    EXPECT_EQ (m.server_vers.major, 4);

    uint8_t length = 0;
    // The plain look-up follows the same two rules as the parser: "PROCESS" finds "Process=7", not
    // the later "process=9".
    const uint8_t* value = dt_dns_txt_get_value_ptr ((uint16_t) cmc.size(), dtDnssdBytes (cmc), "PROCESS", &length);
    ASSERT_NE (value, nullptr);
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (value), length), "7");
    EXPECT_EQ (dt_dns_txt_contains_key ((uint16_t) cmc.size(), dtDnssdBytes (cmc), "server_vers"), 1);
    EXPECT_EQ (dt_dns_txt_contains_key ((uint16_t) cmc.size(), dtDnssdBytes (cmc), "server"), 0);
}

// This parser is stricter than the two above: one missing or malformed field fails the whole
// record and logs a line that names the instance and the field.
TEST (DtDnssdTxt, ZizIdentifiersAreConvertedWithinTheirValue)
{
    // The environment is needed only for its logger, which belongs to it and is not freed
    // separately.
    dapi_env* env = nullptr;
    ASSERT_EQ (dapi_env_new (&env), AUD_SUCCESS);
    aud_log_t* logger = aud_env_get_logger (dapi_env_get_aud_env (env));
    std::vector<std::string> lines;
    aud_log_set_level (logger, AUD_LOG_SINK_CALLBACK, AUD_LOG_DEBUG);
    // The lambda captures nothing, so that it can be passed as a plain function pointer; `lines`
    // reaches it through the logger's callback context instead. The text comes with its length and
    // is copied, so it can be checked after the call.
    aud_log_set_callback (logger, [] (aud_log_t* l, const char*, unsigned, const char* text, size_t length) {
        static_cast<std::vector<std::string>*> (l->callback_context)->emplace_back (text, length);
    }, &lines);

    // A null `line` marks a case that must succeed; otherwise it is the text the last log line has
    // to contain.
    struct Case { std::vector<std::string> entries; aud_error result; const char* line; };
    // Everything a valid record needs except the id, so that the rows built with it differ only in
    // their id.
    const std::vector<std::string> rest { "process=12", "vers_min=1.0.0", "vers_curr=1.2.3" };
    const auto with = [&] (std::vector<std::string> first) {
        first.insert (first.end(), rest.begin(), rest.end());
        return first;
    };
    // "id=00112233445566zz" has the full 16 characters, but only 14 are hex digits, so it yields 7
    // of the 8 bytes and counts as insufficient. An empty id and a missing id give the same
    // message.
    const Case cases[] = {
        { with ({ "id=0011223344556677" }), AUD_SUCCESS, nullptr },
        { with ({ "id=00112233" }), AUD_ERR_INVALIDDATA, "'id' field has insufficient data" },
        { with ({ "id=" }), AUD_ERR_INVALIDDATA, "'id' field missing or empty" },
        { rest, AUD_ERR_INVALIDDATA, "'id' field missing or empty" },
        { with ({ "id=00112233445566zz" }), AUD_ERR_INVALIDDATA, "'id' field has insufficient data" },
        { { "id=0011223344556677", "vers_min=1.0.0", "vers_curr=1.2.3" }, AUD_ERR_INVALIDDATA, "'process' field missing" },
        { { "id=0011223344556677", "process=1", "vers_min=x", "vers_curr=1.2.3" }, AUD_ERR_INVALIDDATA,
          "'vers_min' has invalid data" },
        { { "id=0011223344556677", "process=1", "vers_min=1.0.0" }, AUD_ERR_INVALIDDATA, "'vcp_curr' field missing" },
    };
    for (const Case& c : cases)
    {
        // Cleared for each case, so the last line checked below cannot stem from an earlier one.
        lines.clear();
        const std::string txt = dtDnssdTxt (c.entries);
        dt_dnssd_instance_id instance {};
        aud_version minimum {}, current {};
        EXPECT_EQ (parse_ziz_txt_record (logger, "Via", dtDnssdBytes (txt), txt.size(), &instance, &minimum, &current),
                   c.result)
            << c.entries[0];
        // The expected process 12 and version 1.2.3 come from `rest`, so a further successful case
        // would have to be built with `with` too.
        if (c.line == nullptr)
        {
            EXPECT_EQ (instance.id[0], 0x00);
            EXPECT_EQ (instance.id[7], 0x77);
            EXPECT_EQ (instance.process, 12u);
            EXPECT_EQ (current.minor, 2);
        }
        else
        {
            // A fatal check, because calling back() on an empty vector is undefined behaviour.
            ASSERT_FALSE (lines.empty()) << c.line;
            EXPECT_NE (lines.back().find (c.line), std::string::npos) << lines.back();
            EXPECT_NE (lines.back().find ("\"Via\""), std::string::npos);
        }
    }
    // An "id" of 8 digits at the very end of the record: nothing is read beyond it.
    const std::string tail = dtDnssdTxt ({ "process=1", "id=01234567" });
    dt_dnssd_instance_id instance {};
    aud_version minimum {}, current {};
    EXPECT_EQ (parse_ziz_txt_record (logger, "Via", dtDnssdBytes (tail), tail.size(), &instance, &minimum, &current),
               AUD_ERR_INVALIDDATA);
    EXPECT_EQ (dapi_env_delete (env), AUD_SUCCESS);
}

TEST (DtDnssdTxt, FullNamesEscapeTheInstanceName)
{
    struct Case
    {
        const char* name;
        const char* type;
        const char* domain;
        const char* full;
    };
    // Only the instance name is escaped; the dots in type and domain separate labels and stay.
    // Both may come with or without a final dot, and the result has exactly one. "Stage." gives
    // two dots in a row: its own, escaped, and then the separator.
    const Case cases[] = {
        { "Stage.A", "_netaudio-arc._udp", "local.", "Stage\\.A._netaudio-arc._udp.local." },
        { "Stage.", "_netaudio-arc._udp.", "local", "Stage\\.._netaudio-arc._udp.local." },
        { "Back\\slash\\", "_netaudio-cmc._udp.", "local.", "Back\\\\slash\\\\._netaudio-cmc._udp.local." },
    };
    for (const Case& c : cases)
    {
        char full[DT_DNS_MAX_NAME];
        ASSERT_EQ (dt_dns_construct_full_name (full, c.name, c.type, c.domain), DT_DNS_OK) << c.name;
        EXPECT_STREQ (full, c.full) << c.name;
    }
}

// Covers what a full name refuses, then calls the reply callback of a single address query
// directly, with the query structure as its context.
TEST (DtDnssdTxt, FullNamesAndSingleQueries)
{
    char full[DT_DNS_MAX_NAME];
    ASSERT_EQ (dt_dns_construct_full_name (full, "Stage.A", "_netaudio-arc._udp", "local."), DT_DNS_OK);
    EXPECT_STREQ (full, "Stage\\.A._netaudio-arc._udp.local.");
    EXPECT_EQ (dt_dns_construct_full_name (full, nullptr, "_x._udp", "local"), DT_DNS_ERR_BAD_PARAMETER);
    // A name of 1100 characters must be refused, since the output buffer has a fixed size and the
    // function is not told it.
    const std::string huge (1100, 'a');
    EXPECT_EQ (dt_dns_construct_full_name (full, huge.c_str(), "_x._udp", "local"), DT_DNS_ERR_BAD_PARAMETER);

    dt_dnssd_ghbn_query query {};
    // The number of data bytes an answer must have: 4, as for an IPv4 address.
    query.expected = 4;
    const uint8_t address[4] = { 127, 0, 0, 2 };
    ghbn_query_reply (nullptr, 0, 1, DT_DNS_OK, "h", 1, 1, 4, address, 0, &query);
    EXPECT_EQ (query.state, DT_DNSSD_QUERY_DONE);
    EXPECT_EQ (query.data[3], 2);
    const uint8_t wide[16] = {};
    // The same query is used again while it still reads as done. An answer of 16 bytes does not
    // match the expected 4, so it turns to failed instead of overrunning or keeping the earlier
    // result.
    ghbn_query_reply (nullptr, 0, 1, DT_DNS_OK, "h", 1, 1, 16, wide, 0, &query);
    EXPECT_EQ (query.state, DT_DNSSD_QUERY_FAILED);
    // When the service reports an error, the code is kept in the query for the caller to read.
    ghbn_query_reply (nullptr, 0, 1, DT_DNS_ERR_UNKNOWN, "h", 1, 1, 0, nullptr, 0, &query);
    EXPECT_EQ (query.error, DT_DNS_ERR_UNKNOWN);
}

// ----------------------------------------------------------------------------------
// Handlers and hosts

namespace
{
    // A loopback service, an event loop and a library context, joined for one test. Declare it
    // before anything that uses it, and release all hosts before it goes out of scope.
    struct DtDnssdHostRig
    {
        dt_dns_loopback* dnssd = dt_dns_loopback_new();
        aud_event_loop* loop = nullptr;
        dt_dnssd_context* context = nullptr;

        DtDnssdHostRig()
        {
            // The loopback is installed first, so that queries started through the context go to
            // it. The service setting is global to the library, which is why the destructor has to
            // take it back.
            dt_dns_service_set (dt_dns_loopback_service (dnssd));
            EXPECT_EQ (aud_event_loop_new (&loop), AUD_SUCCESS);
            context = dt_dnssd_context_new (loop, nullptr);
        }

        ~DtDnssdHostRig()
        {
            // The context was created on the loop and so goes first. The service is unset before
            // the loopback is deleted, or the library would be left with a pointer to freed
            // memory.
            dt_dnssd_context_delete (context);
            aud_event_loop_delete (loop);
            EXPECT_EQ (dt_dns_loopback_live (dnssd), 0) << "every host's query ended";
            dt_dns_service_set (nullptr);
            dt_dns_loopback_delete (dnssd);
        }

        /** Delivers one reply to a host as its socket would. */
        void deliver (dt_dnssd_host* host, uint32_t interfaceIndex, const char* dotted, bool added)
        {
            // The address is converted to its 32-bit form, and those four bytes become the record
            // data as they would in a real answer.
            uint32_t value = 0;
            aud_inet_aton (dotted, &value);
            dt_dns_loopback_query answer;
            answer.host = host->name;
            answer.interface_index = interfaceIndex;
            answer.rdata.assign (reinterpret_cast<const char*> (&value), 4);
            // Without the add flag the same answer means that the address has gone from that
            // interface.
            answer.flags = added ? DT_DNS_FLAG_ADD : 0;
            ASSERT_EQ (dt_dns_loopback_push_query (dnssd, answer), 1);
            // Processing the result brings the reply to the host, and running the completions
            // finishes the work that follows it, as the event loop would. If a change callback
            // releases the host, it is gone when this function returns, so the caller must not use
            // it again.
            ASSERT_EQ (dt_dnssd_process_result (host->query.ref), DT_DNS_OK);
            dt_dnssd_run_completions (&host->query);
        }
    };

    // Shared by the callbacks below: `changes` holds what the host's owner was told, `events` what
    // the address listeners were told.
    struct DtDnssdSeen
    {
        std::vector<uint32_t> changes;
        std::vector<int> events;
        bool releaseInside = false;
    };

    void dtDnssdHostChanged (dt_dnssd_host* host, uint32_t changes, void* context)
    {
        auto* seen = static_cast<DtDnssdSeen*> (context);
        seen->changes.push_back (changes);
        if (seen->releaseInside)
        {
            // The release drops the host while its own notification is still on the stack. The
            // name is read afterwards on purpose: freeing has to wait until the callback has
            // returned.
            dt_dnssd_host_release (host);
            EXPECT_STREQ (host->name, "stagea.local.") << "still alive inside its own notification";
        }
    }

    // Serves as listener on the host as well as on a single address, so both kinds of event land
    // in the same list.
    void dtDnssdAddressEvent (dt_dnssd_host_addr*, int event, void* context)
    {
        static_cast<DtDnssdSeen*> (context)->events.push_back (event);
    }
}

TEST (DtDnssdHost, OneAddressOnTwoInterfacesIsOneRecord)
{
    DtDnssdHostRig r;
    DtDnssdSeen seen;
    dt_dnssd_host* host = dt_dnssd_host_new (r.context, "stagea.local.", dtDnssdHostChanged, &seen);
    ASSERT_NE (host, nullptr);
    ASSERT_TRUE (dt_dnssd_host_add_listener (host, dtDnssdAddressEvent, &seen));
    // The same address arrives on interfaces 2 and 3. The second reply only raises the interface
    // count of the existing record.
    r.deliver (host, 2, "10.0.0.5", true);
    r.deliver (host, 3, "10.0.0.5", true);
    uint32_t value = 0;
    aud_inet_aton ("10.0.0.5", &value);
    dt_dnssd_host_addr* address = dt_dnssd_host_find_addr (host, value);
    ASSERT_NE (address, nullptr);
    EXPECT_EQ (address->next, nullptr) << "one record";
    EXPECT_EQ (address->interface_count, 2u);
    // The listener hears of the address once, when its record is created, while the owner's change
    // callback runs for both replies.
    EXPECT_EQ (seen.events, (std::vector<int> { DT_DNSSD_ADDR_EVENT_ADDED }));
    EXPECT_EQ (seen.changes, (std::vector<uint32_t> { DT_DNSSD_HOST_ADDRESS_ADDED, DT_DNSSD_HOST_ADDRESS_ADDED }));

    ASSERT_TRUE (dt_dnssd_host_addr_add_listener (address, dtDnssdAddressEvent, &seen));
    // Interfaces are taken away one at a time. The count falls from 2 to 1 and the record stays
    // the same object; only losing the last interface removes it and raises the removed event.
    // From then on `address` must not be used.
    r.deliver (host, 2, "10.0.0.5", false);
    EXPECT_EQ (dt_dnssd_host_find_addr (host, value), address) << "losing one interface keeps it";
    EXPECT_EQ (address->interface_count, 1u);
    r.deliver (host, 3, "10.0.0.5", false);
    EXPECT_EQ (dt_dnssd_host_find_addr (host, value), nullptr);
    EXPECT_EQ (seen.events.back(), DT_DNSSD_ADDR_EVENT_REMOVED);
    EXPECT_EQ (seen.changes.back(), DT_DNSSD_HOST_ADDRESS_REMOVED);
    dt_dnssd_host_release (host);
    // This was the only host, so the context's list is empty again.
    EXPECT_EQ (r.context->hosts, nullptr);
}

TEST (DtDnssdHost, AHostReleasedInItsOwnNotificationIsFreedAfterIt)
{
    DtDnssdHostRig r;
    DtDnssdSeen seen;
    seen.releaseInside = true;
    dt_dnssd_host* host = dt_dnssd_host_new (r.context, "stagea.local.", dtDnssdHostChanged, &seen);
    ASSERT_NE (host, nullptr);
    // Creating a host opens its query at once, so one operation is live before any reply.
    EXPECT_EQ (dt_dns_loopback_live (r.dnssd), 1);
    // No release follows in this test, because the callback has already given up the only
    // reference. `host` is not touched after this call.
    r.deliver (host, 2, "10.0.0.6", true);
    EXPECT_EQ (seen.changes.size(), 1u);
    EXPECT_EQ (r.context->hosts, nullptr) << "freed once the notification returned";
    EXPECT_EQ (dt_dns_loopback_live (r.dnssd), 0);
}

TEST (DtDnssdHandler, CompletionCallbacksOfSharedOperationsLiveInChunksOf32)
{
    DtDnssdHostRig r;
    // Set up by hand as a shared operation: it has no socket of its own, and its completions are
    // kept in the context's chains instead of in the handler.
    dt_dnssd_handler handler {};
    handler.context = r.context;
    handler.socket = -1;
    handler.shared = true;
    // Static, because the completion lambda cannot capture and still convert to a function
    // pointer. It is reset explicitly, since its value would survive if the test is repeated in
    // one process.
    static int calls = 0;
    calls = 0;
    const dt_dnssd_completion count = [] (dt_dnssd_handler*, void*) { ++calls; };
    // The address of each element serves as a different context, so one callback gives 40 separate
    // registrations: 32 fill the first chunk and 8 go to the next.
    int contexts[40] = {};
    for (int& c : contexts)
        ASSERT_EQ (dt_dnssd_register_completion (&handler, count, &c), 0);
    // Registering the same callback and context again reports success but adds nothing, as the
    // chunk counts of 32 and 8 show.
    EXPECT_EQ (dt_dnssd_register_completion (&handler, count, &contexts[0]), 0) << "registered only once";
    ASSERT_NE (r.context->chains[1], nullptr);
    EXPECT_EQ (r.context->chains[1]->count, 32u);
    ASSERT_NE (r.context->chains[1]->next, nullptr);
    EXPECT_EQ (r.context->chains[1]->next->count, 8u);
    dt_dnssd_run_completions (&handler);
    EXPECT_EQ (calls, 40);
    EXPECT_EQ (dt_dnssd_unregister_completion (&handler, count, &contexts[3]), 0);
    EXPECT_EQ (dt_dnssd_unregister_completion (&handler, count, &contexts[3]), DT_DNSSD_NOT_REGISTERED);
    // A null callback with a null context removes all remaining registrations of this handler, so
    // the next run calls none.
    EXPECT_EQ (dt_dnssd_unregister_completion (&handler, nullptr, nullptr), 0);
    calls = 0;
    dt_dnssd_run_completions (&handler);
    EXPECT_EQ (calls, 0);
    EXPECT_EQ (dt_dnssd_remove_handler (&handler), AUD_SUCCESS) << "a shared operation has no socket";

    // A handler of its own with a running operation: stopping it ends the operation.
    dt_dnssd_handler* own = dt_dnssd_handler_new (r.context);
    ASSERT_NE (own, nullptr);
    const dt_dns_service* service = dt_dns_service_get();
    // The operation's reference is written straight into the handler, which is how stopping the
    // handler finds the operation to end.
    ASSERT_EQ (service->resolve (service->context, &own->ref, 0, 0, "X", "_netaudio-arc._udp.", "local",
                                 [] (dt_dns_ref, uint32_t, uint32_t, dt_dns_error, const char*, const char*, uint16_t,
                                     uint16_t, const uint8_t*, void*) {}, nullptr),
               DT_DNS_OK);
    EXPECT_EQ (dt_dns_loopback_live (r.dnssd), 1);
    dt_dnssd_stop_processing (own);
    EXPECT_EQ (dt_dns_loopback_live (r.dnssd), 0);
    // A null handle is tolerated: the call only writes a message to stderr, captured here so that
    // it can be checked.
    testing::internal::CaptureStderr();
    dt_dnssd_stop_processing (nullptr);
    EXPECT_NE (testing::internal::GetCapturedStderr().find ("dt_dnssd_stop_processing: null handle"), std::string::npos);
}
