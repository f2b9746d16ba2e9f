/*
 * Drives the logger through its sinks and compares the exact text each one receives. LoggerFixture
 * points the standard streams and the file at memory and the callback at a record, while Receiver
 * collects network output over loopback UDP. Tests raise the level of the sinks they need, log,
 * then read the results back. The final two tests capture the process's real standard error
 * instead, because aud_diag_log and aud_debug_printf take no logger.
 */
#include "dante/library/aud/aud_diag_log.h"
#include "dante/library/aud/aud_log.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace
{
    /** A stream whose text the test reads back. */
    struct MemoryStream
    {
        // The order of these members matters. They are initialised top to bottom, and
        // open_memstream stores through the two addresses, so data and size must be set before the
        // stream is opened.
        char* data = nullptr;
        size_t size = 0;
        FILE* stream = open_memstream (&data, &size);

        ~MemoryStream()
        {
            // Closing comes first because it may still update the buffer; after that the buffer
            // belongs to the caller and needs free.
            std::fclose (stream);
            std::free (data);
        }

        // The pointer and size are valid only after a flush. Nothing is reset, so each call
        // returns everything written since the start, and later checks have to search for their
        // own part.
        std::string text()
        {
            std::fflush (stream);
            return std::string (data != nullptr ? data : "", size);
        }
    };

    /** A UDP receiver on 127.0.0.1 at a free port. */
    struct Receiver
    {
        int fd = ::socket (AF_INET, SOCK_DGRAM, 0);
        aud_sockaddr address {};

        Receiver()
        {
            // The port stays 0, so bind picks a free one and getsockname reads back which. The
            // address is passed on in network byte order, but the port in host order.
            sockaddr_in a {};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
            ::bind (fd, reinterpret_cast<sockaddr*> (&a), sizeof (a));
            socklen_t length = sizeof (a);
            getsockname (fd, reinterpret_cast<sockaddr*> (&a), &length);
            aud_sockaddr_init (&address, a.sin_addr.s_addr, ntohs (a.sin_port));
            // The timeout turns a lost datagram into a failed expectation instead of a test that
            // hangs.
            timeval timeout { 2, 0 };
            setsockopt (fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof (timeout));
        }
        ~Receiver() { ::close (fd); }

        /** The datagrams waiting now (the first one waits up to 2 s). */
        std::vector<std::string> receiveAll (size_t expected)
        {
            std::vector<std::string> result;
            char buffer[4096];
            // Reading stops at the expected number, so a surplus datagram stays queued for
            // nothingWaiting to find.
            while (result.size() < expected)
            {
                const ssize_t n = ::recv (fd, buffer, sizeof (buffer), 0);
                if (n < 0)
                    break;
                result.emplace_back (buffer, (size_t) n);
            }
            return result;
        }

        bool nothingWaiting()
        {
            char buffer[16];
            // MSG_DONTWAIT makes an empty queue fail at once. If a datagram is there, this call
            // consumes it.
            return ::recv (fd, buffer, sizeof (buffer), MSG_DONTWAIT) < 0;
        }
    };

    // Keeps the values of the latest call only, plus the number of calls.
    struct CallbackRecord
    {
        int calls = 0;
        std::string timestamp;
        std::string text;
        unsigned level = 0;
    };

    // The text is taken by its length, and a null timestamp is recorded as an empty string.
    void recordCallback (aud_log_t* logger, const char* timestamp, unsigned level, const char* text, size_t length)
    {
        auto* record = static_cast<CallbackRecord*> (logger->callback_context);
        ++record->calls;
        record->timestamp = timestamp != nullptr ? timestamp : "";
        record->text.assign (text, length);
        record->level = level;
    }

    // Pins local time to UTC so that a fixed time gives the same timestamp text on every machine.
    // tzset makes the C library reread TZ after each change.
    struct UtcZone
    {
        UtcZone()  { setenv ("TZ", "UTC", 1); tzset(); }
        ~UtcZone() { unsetenv ("TZ"); tzset(); }
    };

    /** A logger writing its standard streams and file into memory. */
    struct LoggerFixture
    {
        aud_log_t* logger = nullptr;
        MemoryStream out, err, file;
        CallbackRecord callback;

        LoggerFixture()
        {
            aud_log_new (&logger);
            aud_log_set_streams (logger, out.stream, err.stream);
            aud_log_set_file (logger, file.stream);
            aud_log_set_callback (logger, recordCallback, &callback);
        }
        // The destructor body runs before the members are destroyed, so the logger is gone before
        // its streams close.
        ~LoggerFixture() { aud_log_delete (logger); }
    };
}

TEST (AudLogTest, EverySinkAtZeroWritesNothing)
{
    LoggerFixture f;
    Receiver receiver;
    // The network sink gets a working target too, so its silence below comes from its level and
    // not from a missing destination.
    ASSERT_EQ (aud_log_set_network_target (f.logger, 0, &receiver.address), AUD_SUCCESS);
    for (int sink = 0; sink < AUD_LOG_SINK_COUNT; ++sink)
        EXPECT_EQ (aud_log_get_level (f.logger, sink), 0u);

    aud_log (f.logger, AUD_LOG_CRITICAL, "critical %d", 1);
    aud_log (f.logger, AUD_LOG_NONE, "none");
    aud_log_write (f.logger, AUD_LOG_CRITICAL, nullptr, "direct", 6);
    EXPECT_EQ (f.out.text(), "");
    EXPECT_EQ (f.err.text(), "");
    EXPECT_EQ (f.file.text(), "");
    EXPECT_EQ (f.callback.calls, 0);
    EXPECT_TRUE (receiver.nothingWaiting());
}

TEST (AudLogTest, SinksTakeTheLevelsAndTimestampsTheyAreGiven)
{
    UtcZone utc;
    LoggerFixture f;
    aud_log_set_level (f.logger, AUD_LOG_SINK_STDOUT, AUD_LOG_WARNING);
    aud_log_set_level (f.logger, AUD_LOG_SINK_STDERR, AUD_LOG_NOTICE);
    aud_log_set_level (f.logger, AUD_LOG_SINK_FILE, AUD_LOG_DEBUG);
    aud_log_set_level (f.logger, AUD_LOG_SINK_CALLBACK, AUD_LOG_ERROR);
    // The overall level follows the most verbose sink, here the file at Debug.
    EXPECT_EQ (f.logger->level, AUD_LOG_DEBUG);

    const aud_time when { 741476948, 0 };   // Jun 30 21:49:08 (UTC)
    // Only the flagged sinks print a timestamp, so standard output and the file show none. The
    // callback still receives one, as a separate argument.
    aud_log_set_timestamp_flags (f.logger, AUD_LOG_TIMESTAMP_STDERR | AUD_LOG_TIMESTAMP_DEBUGGER);
    // This entry point takes finished text with its length and time. The text already ends in a
    // newline and gets no second one, while the next message has none and gets one added.
    aud_log_write (f.logger, AUD_LOG_ERROR, &when, "disk full\n", 10);
    aud_log (f.logger, AUD_LOG_NOTICE, "%s: starting", "dr_devices_new");
    aud_log (f.logger, AUD_LOG_VERBOSE, "never seen");

    EXPECT_EQ (f.out.text(), "Error disk full\n");
    const std::string err = f.err.text();
    // The timestamp and its space take 16 characters, and "Error disk full" with its newline
    // another 16.
    EXPECT_EQ (err.substr (0, 32), "Jun 30 21:49:08 Error disk full\n");
    // aud_log stamps this message with the current time, so only the part after the timestamp can
    // be compared.
    EXPECT_NE (err.find (" Notice dr_devices_new: starting\n"), std::string::npos);
    EXPECT_EQ (f.file.text(), "Error disk full\nNotice dr_devices_new: starting\n");
    EXPECT_EQ (f.callback.calls, 1);
    EXPECT_EQ (f.callback.timestamp, "Jun 30 21:49:08");
    // The callback gets the bare message: no level name in front, and the newline kept as passed.
    EXPECT_EQ (f.callback.text, "disk full\n");
    EXPECT_STREQ (aud_log_level_name (8), "Undef");
    EXPECT_STREQ (aud_log_level_name (7), "Verbose");
}

TEST (AudLogTest, DebuggerSinkWritesThePrefixToStandardError)
{
    LoggerFixture f;
    aud_log_set_level (f.logger, AUD_LOG_SINK_DEBUGGER, AUD_LOG_INFO);
    aud_log (f.logger, AUD_LOG_INFO, "plain");
    aud_log_set_prefix (f.logger, "conmon");
    aud_log (f.logger, AUD_LOG_WARNING, "with prefix\n");
    aud_log (f.logger, AUD_LOG_DEBUG, "dropped");
    // The standard error sink is still at level 0, so this text comes from the debugger sink
    // alone. Without a prefix, the line starts at the level name.
    EXPECT_EQ (f.err.text(), "Info:plain\nconmon:Warning:with prefix\n");

    const std::string huge (5000, 'h');
    aud_log (f.logger, AUD_LOG_INFO, "%s", huge.c_str());
    const std::string err = f.err.text();
    // The stream still holds the two earlier lines, so the search runs from the end to find the
    // newest one.
    const auto last = err.rfind ("conmon:Info:");
    ASSERT_NE (last, std::string::npos);
    // The limit includes the 12 characters of "conmon:Info:", which leaves room for 2035 of the
    // 5000 letters.
    EXPECT_EQ (err.size() - last, 2047u + 1u);   // cut to 2047 characters, then the newline
}

TEST (AudLogTest, LongTextGoesToTheNetworkInDatagramsOfAtMost1458Bytes)
{
    LoggerFixture f;
    Receiver receiver;
    ASSERT_EQ (aud_log_set_network_target (f.logger, 0, &receiver.address), AUD_SUCCESS);
    aud_log_set_level (f.logger, AUD_LOG_SINK_NETWORK, AUD_LOG_ERROR);
    EXPECT_EQ (f.logger->timestamp_flags, AUD_LOG_TIMESTAMP_DEFAULT);

    // The letters cycle, and 1458 is not a multiple of 26, so swapped or missing pieces would
    // break the comparison.
    std::string text;
    for (int i = 0; text.size() < 3000; ++i)
        text += (char) ('a' + i % 26);
    aud_log (f.logger, AUD_LOG_ERROR, "%s", text.c_str());

    const auto datagrams = receiver.receiveAll (3);
    ASSERT_EQ (datagrams.size(), 3u);
    // The text with its three-character prefix is 3003 bytes: 1458 + 1458 + 87. The prefix appears
    // in the first datagram only.
    EXPECT_EQ (datagrams[0].size(), 1458u);
    EXPECT_EQ (datagrams[1].size(), 1458u);
    EXPECT_EQ (datagrams[2].size(), 87u);
    EXPECT_EQ (datagrams[0].substr (0, 3), " E ");
    EXPECT_EQ (datagrams[0].substr (3) + datagrams[1] + datagrams[2], text);
    EXPECT_TRUE (receiver.nothingWaiting());
}

TEST (AudLogTest, FailedNetworkTargetIsReportedWithoutRecursion)
{
    LoggerFixture f;
    // At Verbose the failure report would itself qualify for the network sink, which is what could
    // start a recursion. Standard output at Notice is enough to show both kinds of report.
    aud_log_set_level (f.logger, AUD_LOG_SINK_NETWORK, AUD_LOG_VERBOSE);
    aud_log_set_level (f.logger, AUD_LOG_SINK_STDOUT, AUD_LOG_NOTICE);
    aud_log_set_timestamp_flags (f.logger, 0);

    // A target whose descriptor is a socket of the wrong kind: every send fails, the
    // failure is reported (not to the failing target) and the target stays.
    aud_sockaddr destination {};
    aud_sockaddr_from_string (&destination, AF_INET, "127.0.0.1", 9);
    ASSERT_EQ (aud_log_set_network_target (f.logger, 0, &destination), AUD_SUCCESS);
    ::close (f.logger->network[0].socket);
    // A Unix-domain socket cannot send to an IPv4 address, yet it is a real socket, so the failure
    // differs from the one for a descriptor that is no socket at all.
    const int wrongKind = ::socket (AF_UNIX, SOCK_DGRAM, 0);
    f.logger->network[0].socket = wrongKind;
    aud_log (f.logger, AUD_LOG_ERROR, "first");
    // The message itself comes first and the report second, at Notice level, naming the target,
    // its address length, the descriptor and the error.
    EXPECT_EQ (f.out.text(), "Error first\nNotice aud_log: network logging to 127.0.0.1:9 (len=16) (fd " + std::to_string (wrongKind)
                             + ") failed: INVALIDPARAMETER (3)\n");
    EXPECT_NE (f.logger->network[0].socket, -1);

    // A descriptor that no longer names a socket: the target is dropped but the
    // descriptor, which may belong to someone else by now, is left open.
    ::close (f.logger->network[0].socket);
    int pipeEnds[2];
    ASSERT_EQ (::pipe (pipeEnds), 0);
    // A pipe end is a valid descriptor but not a socket, which leads to the NOTSOCK branch.
    f.logger->network[0].socket = pipeEnds[1];
    aud_log (f.logger, AUD_LOG_ERROR, "second");
    EXPECT_NE (f.out.text().find ("Error second\nError aud_log: bad network logging socket " + std::to_string (pipeEnds[1])
                                  + " - network logging disabled: NOTSOCK (42)\n"), std::string::npos);
    EXPECT_EQ (f.logger->network[0].socket, -1);
    // F_GETFD fails on a closed descriptor, so success proves the logger left the pipe open.
    EXPECT_NE (::fcntl (pipeEnds[1], F_GETFD), -1);
    ::close (pipeEnds[0]);
    ::close (pipeEnds[1]);

    aud_log (f.logger, AUD_LOG_ERROR, "third");   // no target left: nothing more to report
    // The search starts at "third", because the earlier report already contains the word "failed".
    EXPECT_EQ (f.out.text().find ("failed", f.out.text().find ("third")), std::string::npos);
}

TEST (AudLogTest, NullLoggerAndLevelAboveTheOverallLevelDoNothing)
{
    // Logging to a null logger counts as success, so callers need no check of their own.
    EXPECT_EQ (aud_log (nullptr, AUD_LOG_CRITICAL, "x"), AUD_SUCCESS);
    LoggerFixture f;
    aud_log_set_level (f.logger, AUD_LOG_SINK_STDOUT, AUD_LOG_ERROR);
    aud_log_set_timestamp_flags (f.logger, 0);
    aud_log (f.logger, AUD_LOG_WARNING, "x");
    EXPECT_EQ (f.logger->buffer, nullptr);   // dropped before formatting
    char own[32];
    aud_log_set_buffer (f.logger, own, sizeof (own));
    // The caller's 32-byte buffer limits the message to 31 characters and a terminator. The level
    // name and the newline are not counted in that limit.
    aud_log (f.logger, AUD_LOG_ERROR, "%s", std::string (100, 'c').c_str());
    EXPECT_EQ (f.out.text(), "Error " + std::string (31, 'c') + "\n");
    // Here 6 is the sink index, and it is refused as out of range.
    EXPECT_EQ (aud_log_set_level (f.logger, 6, 1), AUD_ERR_INVALIDPARAMETER);
}

TEST (AudLogTest, DiagnosticLogWritesWarningsAndAboveToStandardError)
{
    testing::internal::CaptureStderr();
    // Five calls should leave three lines: the notice is below the threshold, and the empty fatal
    // message prints nothing. Level 9 has no name of its own but is still written.
    aud_diag_log (AUD_DIAG_NOTICE, "%s: offset %u not in range %u .. %u\n", "dgcp_offset_resolve", 40u, 10u, 30u);
    aud_diag_log (AUD_DIAG_WARNING, "no newline %d", 4);
    aud_diag_log (AUD_DIAG_ERROR, "one newline\n");
    aud_diag_log (9, "odd level");
    aud_diag_log (AUD_DIAG_FATAL, "%s", "");
    const std::string err = testing::internal::GetCapturedStderr();

    std::vector<std::string> lines;
    // Only text that ends in a newline becomes a line here, so the count also checks that a
    // missing newline was added.
    for (size_t start = 0, end; (end = err.find ('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back (err.substr (start, end - start));
    ASSERT_EQ (lines.size(), 3u) << err;
    // The first 15 characters, as many as in "Jun 30 21:49:08", are left out of the comparison.
    EXPECT_EQ (lines[0].substr (15), " Warning: no newline 4");
    EXPECT_EQ (lines[1].substr (15), " Error: one newline");
    EXPECT_EQ (lines[2].substr (15), " Undefined error: odd level");
    EXPECT_STREQ (aud_diag_level_name (8), "Undefined error");
    EXPECT_STREQ (aud_diag_level_name (0), "No error");
}

TEST (AudLogTest, DebugPrintfReachesStandardErrorForSevereLevelsOnly)
{
    testing::internal::CaptureStderr();
    aud_debug_printf (AUD_LOG_WARNING, "warned %d", 1);
    aud_debug_printf (AUD_LOG_NOTICE, "not shown");
    // The line has the same form as the debugger sink's output when no prefix is set.
    EXPECT_EQ (testing::internal::GetCapturedStderr(), "Warning:warned 1\n");
}
