/*
 * Pins the tables that turn error codes into text and foreign status values into library codes.
 * The sources are errno, the system resolver, routing responses and ConMon statuses, and each has
 * its own mapper with its own idea of success and its own fallback. The tests walk tables of input
 * and expected code, so a new mapping is covered by a new row. The last test checks how a
 * requested channel range is fitted to the number of channels.
 */
#include "dante/library/aud/aud_error.h"
#include "dante/library/conmon/conmon_status.h"
#include "dante/library/dr/dr_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <netdb.h>
#include <string>

TEST (AudErrorTest, ErrorTextsOfLibraryAndRoutingCodes)
{
    struct Case { aud_error code; const char* text; bool routing; };
    // The usual form is message: (0xCODE=NAME) with four hex digits. 999 is 0x03e7 and has neither
    // message nor name, so both places stay empty. The two label errors come without that suffix,
    // and the routing formatter falls back to the library form for a code such as
    // AUD_ERR_TIMEDOUT.
    const Case cases[] = {
        { AUD_SUCCESS,                    "success", false },
        { AUD_ERR_INVALIDPARAMETER,       "invalid parameter: (0x0003=INVALIDPARAMETER)", false },
        { AUD_ERR_NOTRUNNING,             "not running: (0x0030=NOTRUNNING)", false },
        { 999,                            ": (0x03e7=)", false },
        { DR_ERR_LABEL_ON_OTHER_CHANNEL,  "label error: the label exists on another channel", true },
        { DR_ERR_LABEL_NOT_FOUND,         "label error: the label doesn't exist", true },
        { AUD_ERR_TIMEDOUT,               "operation timed out: (0x000a=TIMEDOUT)", true },
    };
    for (const auto& c : cases)
    {
        char buffer[AUD_ERROR_STRING_SIZE];
        EXPECT_STREQ (c.routing ? dr_error_to_string (c.code, buffer) : aud_error_to_string (c.code, buffer), c.text) << c.code;
    }

    EXPECT_STREQ (aud_error_get_name (AUD_ERR_INVALIDDATA), "INVALIDDATA");
    EXPECT_STREQ (aud_error_get_message (AUD_ERR_DNSSDFAIL), "DNS-SD system failed");
    // The lookups return null for an unknown code, where the formatter above printed empty places,
    // so their callers must test the result.
    EXPECT_EQ (aud_error_get_name (49), nullptr);
    EXPECT_EQ (aud_error_get_message (0x152), nullptr);
}

TEST (AudErrorTest, SystemErrorPrintsTheCurrentErrnoAndItsText)
{
    char buffer[AUD_ERROR_STRING_SIZE];
    // errno is set right before the call because the text for AUD_ERR_SYSTEM is made from its
    // value at that moment. ECONNREFUSED is 111 on Linux, printed as 0x006f.
    errno = ECONNREFUSED;
    EXPECT_STREQ (aud_error_to_string (AUD_ERR_SYSTEM, buffer), "System error: Connection refused: (0x006f)");
    EXPECT_STREQ (aud_system_error_text (0), "");
    EXPECT_STREQ (aud_system_error_text (ENOENT), "No such file or directory");
}

TEST (AudErrorTest, ErrnoValuesMapToCodesOfTheSameMeaning)
{
    struct Case { int system; aud_error code; };
    // EAGAIN and EWOULDBLOCK are the same number on Linux and count as a timeout. EDOM, a real
    // errno without a code of its own, and 100000, which is no errno, both end in AUD_ERR_SYSTEM.
    const Case cases[] = {
        { 0,               AUD_SUCCESS },
        { EAGAIN,          AUD_ERR_TIMEDOUT },
        { EWOULDBLOCK,     AUD_ERR_TIMEDOUT },
        { ETIMEDOUT,       AUD_ERR_TIMEDOUT },
        { EINVAL,          AUD_ERR_INVALIDPARAMETER },
        { ENOMEM,          AUD_ERR_NOMEMORY },
        { EINTR,           AUD_ERR_INTERRUPTED },
        { ENOENT,          AUD_ERR_NOTFOUND },
        { EACCES,          AUD_ERR_ACCES },
        { EADDRINUSE,      AUD_ERR_ADDRINUSE },
        { ECONNREFUSED,    AUD_ERR_CONNREFUSED },
        { ECONNRESET,      AUD_ERR_CONNRESET },
        { ENOTSOCK,        AUD_ERR_NOTSOCK },
        { EBADF,           AUD_ERR_BADF },
        { EMSGSIZE,        AUD_ERR_MSGSIZE },
        { ENETUNREACH,     AUD_ERR_NETUNREACH },
        { EHOSTUNREACH,    AUD_ERR_HOSTUNREACH },
        { ENOBUFS,         AUD_ERR_NOBUFS },
        { EOPNOTSUPP,      AUD_ERR_NOTSUPPORTED },
        { EPIPE,           AUD_ERR_SHUTDOWN },
        { EDOM,            AUD_ERR_SYSTEM },
        { 100000,          AUD_ERR_SYSTEM },
    };
    for (const auto& c : cases)
        EXPECT_EQ (aud_error_from_system (c.system), c.code) << c.system;
    // The number itself is pinned, since it shows in printed texts as 0x000a.
    EXPECT_EQ (AUD_ERR_TIMEDOUT, 10u);
}

TEST (AudErrorTest, ResolverCodesMap)
{
    struct Case { int resolver; aud_error code; };
    const Case cases[] = {
        { 0,             AUD_SUCCESS },
        { EAI_AGAIN,     AUD_ERR_TRYAGAIN },
        { EAI_BADFLAGS,  AUD_ERR_INVALIDPARAMETER },
        { EAI_FAIL,      AUD_ERR_FAULT },
        { EAI_FAMILY,    AUD_ERR_NOTSUPPORTED },
        { EAI_SOCKTYPE,  AUD_ERR_NOTSUPPORTED },
        { EAI_MEMORY,    AUD_ERR_NOMEMORY },
        { EAI_NONAME,    AUD_ERR_NODATA },
        { EAI_SERVICE,   AUD_ERR_NOTFOUND },
        { -12345,        AUD_ERR_SYSTEM },
    };
    for (const auto& c : cases)
        EXPECT_EQ (aud_error_from_resolver (c.resolver, 0), c.code) << c.resolver;
    // EAI_SYSTEM says that the reason is in errno, so here the second argument decides the result:
    // EMFILE becomes AUD_ERR_MFILE.
    EXPECT_EQ (aud_error_from_resolver (EAI_SYSTEM, EMFILE), AUD_ERR_MFILE);
}

TEST (AudErrorTest, StatusMappersOfRoutingAndConMon)
{
    struct Case { uint16_t status; aud_error code; };
    // Success has two values here, 0x0000 and 0x8001, and 0x0600 and 0x0603 share one code.
    const Case routing[] = {
        { 0x0000, AUD_SUCCESS }, { 0x8001, AUD_SUCCESS }, { 0x0010, AUD_ERR_VERSION }, { 0x0020, AUD_ERR_MSGSIZE },
        { 0x0030, AUD_ERR_NOTSUPPORTED }, { 0x00F0, AUD_ERR_INVALIDSTATE }, { 0x0100, AUD_ERR_INVALIDDATA },
        { 0x0110, AUD_ERR_MSGSIZE }, { 0x0600, AUD_ERR_POLICY }, { 0x0603, AUD_ERR_POLICY }, { 0x0040, AUD_ERR_FAULT },
    };
    for (const auto& c : routing)
        EXPECT_EQ (dr_response_status_to_error (c.status), c.code) << c.status;

    // In this numbering success is 2, not 0, so the value must not be tested like an ordinary
    // error code.
    const Case local[] = {
        { 2, AUD_SUCCESS }, { 3, AUD_ERR_VERSION }, { 7, AUD_ERR_INVALIDDATA }, { 8, AUD_ERR_SYSTEM },
        { 9, AUD_ERR_NOTSUPPORTED }, { 10, AUD_ERR_TIMEDOUT }, { 11, AUD_ERR_INVALIDSTATE }, { 12, AUD_ERR_NOBUFS },
        { 13, AUD_ERR_NOTFOUND }, { 14, AUD_ERR_SYSTEM },
    };
    for (const auto& c : local)
        EXPECT_EQ (conmon_local_status_to_error (c.status), c.code) << c.status;

    // Domain status and domain result are separate numberings: 0 is success for the first and
    // AUD_ERR_SYSTEM for the second.
    EXPECT_EQ (conmon_domain_status_to_error (0), AUD_SUCCESS);
    EXPECT_EQ (conmon_domain_status_to_error (5), AUD_ERR_INVALIDDATA);
    EXPECT_EQ (conmon_domain_status_to_error (6), AUD_ERR_POLICY);
    EXPECT_EQ (conmon_domain_status_to_error (1), AUD_ERR_FAULT);
    EXPECT_EQ (conmon_domain_result_to_error (3), AUD_ERR_INVALIDPARAMETER);
    EXPECT_EQ (conmon_domain_result_to_error (0), AUD_ERR_SYSTEM);

    EXPECT_STREQ (dr_device_state_to_string (5), "ACTIVE");
    EXPECT_STREQ (dr_device_state_to_string (0), "UNKNOWN");
}

TEST (AudErrorTest, ChannelRangeClip)
{
    struct Case { uint16_t first, last, count; bool ok; uint16_t outFirst, outLast; };
    // A last channel of 0 or beyond the count becomes the count: 3 to 20 of 8 gives 3 to 8. A
    // first of 0 takes the value of last, so 0 to 4 gives 4 to 4, but with last 0 or 9 it fails
    // and both stay as they were. For 9 to 0, last has already become 8 when the range is found
    // empty, so a failed call can still change its arguments.
    const Case cases[] = {
        { 1, 0, 8, true, 1, 8 },
        { 3, 20, 8, true, 3, 8 },
        { 9, 0, 8, false, 9, 8 },
        { 2, 5, 8, true, 2, 5 },
        { 0, 4, 8, true, 4, 4 },
        { 0, 0, 8, false, 0, 0 },
        { 0, 9, 8, false, 0, 9 },
    };
    for (const auto& c : cases)
    {
        uint16_t first = c.first, last = c.last;
        EXPECT_EQ (dr_channel_range_clip (&first, &last, c.count), c.ok) << c.first << "-" << c.last;
        EXPECT_EQ (first, c.outFirst);
        EXPECT_EQ (last, c.outLast);
    }
}
