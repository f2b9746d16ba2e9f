/*
 * Drives two HTTP client connections against an in-process fake server and checks what a caller
 * gets back: body, status code, JSON validity, listener callbacks and log text. Synchronous sends
 * return their result directly; background sends report from the connection's own thread into a
 * recorder, which the test thread polls through locked snapshots. Tests therefore wait for a reply
 * count or for the transfer to end before they look at results. Where a recorder is declared after
 * its connection it is destroyed first, so those tests stop the connection's thread before they
 * return.
 */
#include "VNetTestSupport.h"

#include "net/VURLClientConnection.h"
#include "net/VURLCurlClientConnection.h"
#include "peers/VFakeHttpServer.h"
#include "peers/VTestCertificates.h"

#include <gtest/gtest.h>

namespace
{
using VURLConnectionTest = VNetworkTest;
using URLTestResponse = VFakeHttpServer::Response;

/** Records every reply the connections report; can hold the first URL reply back. */
struct URLTestReplyRecorder : VURLConnectionListener
{
    // The arguments of one callback. The text is copied into std::string, so a snapshot shares no
    // string buffer with the connection's thread.
    struct UrlReply
    {
        int handle;
        std::string url;
        bool isGet;
        int status;
        bool jsonValid;
        std::string body;
    };

    // Runs on the connection's thread for background requests. The reply is stored and the
    // decision to hold is made under the lock, but the wait comes after it is released; waiting
    // inside would block replies() for as long as the callback is held.
    void VurlReplyHandler (int handle, const juce::String& url, bool isGet, int status, bool jsonValid,
                           const juce::String& body) override
    {
        bool hold = false;
        {
            const juce::ScopedLock sl (lock);
            urlReplies.push_back ({ handle, url.toStdString(), isGet, status, jsonValid, body.toStdString() });
            // Tested right after the push, so a size of 1 means this is the first reply; the
            // second one sees 2 and passes straight through.
            hold = holdFirst && urlReplies.size() == 1;
        }
        if (hold)
        {
            // A JUCE event stays signalled until somebody waits on it, so the test misses nothing
            // if it starts waiting later than this.
            entered.signal();
            // Bounded, so a test that fails before it signals release does not leave the
            // connection's thread stuck here.
            release.wait (5000);
        }
    }

    // Called once per piece of a curl transfer. The three vectors grow together under one lock, so
    // the same index in each describes the same piece.
    void VcurlReplyHandler (int handle, int code, const juce::String& reply) override
    {
        const juce::ScopedLock sl (lock);
        curlHandles.push_back (handle);
        curlCodes.push_back (code);
        curlPieces.push_back (reply.toStdString());
    }

    std::vector<UrlReply> replies() const         { const juce::ScopedLock sl (lock); return urlReplies; }
    std::vector<std::string> pieces() const       { const juce::ScopedLock sl (lock); return curlPieces; }
    // Works on the copy that pieces() returns, so the lock is already free again while the text is
    // put together.
    std::string joined() const
    {
        std::string all;
        for (const auto& piece : pieces())
            all += piece;
        return all;
    }

    // Set this before the first request is sent: the callback reads it on another thread, and the
    // test writes it without the lock.
    bool holdFirst = false;
    juce::WaitableEvent entered, release;
    // Mutable because the const snapshot methods lock it too.
    mutable juce::CriticalSection lock;
    std::vector<UrlReply> urlReplies;
    // These two have no snapshot method; the test that reads them first waits for the transfer to
    // end.
    std::vector<int> curlHandles, curlCodes;
    std::vector<std::string> curlPieces;
};

// Finds a header without regard to case, as HTTP names require, and gives the first match. A
// missing header and one with an empty value both come back as an empty string.
std::string urlTestHeader (const VFakeHttpServer::Request& request, const std::string& name)
{
    for (const auto& h : request.headers)
        if (juce::String (h.first).equalsIgnoreCase (juce::String (name)))
            return h.second;
    return {};
}
} // namespace

//==============================================================================
TEST_F (VURLConnectionTest, BackgroundRequestForAPendingUrlIsRefusedAndAcceptedOnceServed)
{
    // Holding the first reply inside its callback keeps the connection's thread busy, so what is
    // queued behind it can be examined without a race.
    VFakeHttpServer server;
    server.Vserve ("/first", URLTestResponse::ok ("{\"a\":[1]}"));
    server.Vserve ("/second", URLTestResponse::ok ("{\"b\":[\"two\"]}"));
    const auto base = juce::String (server.VbaseUrl());

    VURLClientConnection connection;
    URLTestReplyRecorder recorder;
    recorder.holdFirst = true;
    connection.VsetHandle (5);
    connection.VaddURLConnectionListener (&recorder);

    ASSERT_TRUE (connection.VsendBackgroundGetRequest (base + "/first"));
    ASSERT_TRUE (recorder.entered.wait (5000));   // the thread now sits in the first reply

    // A different URL is accepted although the thread is still occupied with the first one; it
    // waits in the queue.
    EXPECT_TRUE (connection.VsendBackgroundGetRequest (base + "/second"));
    EXPECT_FALSE (connection.VsendBackgroundGetRequest (base + "/second")) << "still pending";
    EXPECT_FALSE (connection.VsendBackgroundRequest (base + "/second", "PUT", {}, "x")) << "keyed by the URL alone";
    // The one entry is /second: /first has left the queue although its callback has not returned,
    // and the two refused requests added nothing.
    EXPECT_EQ (connection.VgetPendingCount(), 1);
    recorder.release.signal();

    // The count alone would be reached while the thread is still inside its second callback.
    // Waiting for the thread to end as well means that the next request has to start it again.
    ASSERT_TRUE (VwaitUntil ([&] { return recorder.replies().size() == 2 && ! connection.VisRunning(); }, 5000));
    const auto replies = recorder.replies();
    EXPECT_EQ (replies[1].url, (base + "/second").toStdString());
    EXPECT_EQ (replies[1].handle, 5);
    EXPECT_TRUE (replies[1].isGet);
    EXPECT_EQ (replies[1].status, 200);
    EXPECT_TRUE (replies[1].jsonValid);
    juce::String value;
    // With true the string getter reads the background reply, here {"b":["two"]} from /second.
    EXPECT_TRUE (connection.VjsonGetString ("b", true, value));
    EXPECT_EQ (value, "two");

    // Served: the same URL is accepted again, and the thread starts anew.
    EXPECT_TRUE (connection.VsendBackgroundGetRequest (base + "/second"));
    EXPECT_TRUE (VwaitUntil ([&] { return recorder.replies().size() == 3; }, 5000));
    connection.VstopConnection();
    // The recorder is destroyed before the connection, so the thread that calls it has to be gone
    // by then.
    connection.stopThread (5000);
}

TEST_F (VURLConnectionTest, ReplyWithoutContentLengthGivesAnEmptyBodyAndKeepsTheStatus)
{
    VFakeHttpServer server;
    // The status differs from the 200 of /json, so finding 202 later shows that it came from this
    // reply.
    URLTestResponse noLength = URLTestResponse::withStatus (202, "{\"x\":[1]}");
    // In this mode the server still sends the body bytes but announces no length, so the empty
    // result below is the client's doing.
    noLength.mode = VFakeHttpServer::BodyMode::none;
    server.Vserve ("/none", noLength);
    server.Vserve ("/json", URLTestResponse::ok ("{\"level\":[3]}"));
    const auto base = juce::String (server.VbaseUrl());

    VURLClientConnection connection;
    int status = 0;
    bool jsonValid = true;
    // Leaves a valid JSON reply in the connection, which the end of the test looks up again.
    EXPECT_EQ (connection.VsendGetRequest (base + "/json", status, jsonValid), "{\"level\":[3]}");
    EXPECT_TRUE (jsonValid);

    // Set to true so that the false expected below must have been written by the call.
    jsonValid = true;
    EXPECT_EQ (connection.VsendGetRequest (base + "/none", status, jsonValid), "");
    EXPECT_FALSE (jsonValid);
    EXPECT_EQ (status, 202);

    // The last JSON reply stays as it was.
    juce::int64 level = 0;
    EXPECT_TRUE (connection.VjsonGetInteger ("level", true, level));
    EXPECT_EQ (level, 3);
}

// A body of brackets used to recurse once per bracket in the JSON parser: deep enough,
// it overflowed the stack and ended the process. Such a body is no JSON now.
TEST_F (VURLConnectionTest, DeeplyNestedJsonIsRefusedInsteadOfOverflowingTheStack)
{
    // Wraps the number 1 in the given count of arrays: nested (2) gives [[1]].
    const auto nested = [] (int levels)
    {
        return juce::String::repeatedString ("[", levels) + "1" + juce::String::repeatedString ("]", levels);
    };
    juce::var json;
    // The limit itself still passes and one level more does not, which pins the bound from both
    // sides.
    EXPECT_TRUE (VURLClientConnection::VparseJsonReply (nested (VURLClientConnection::maximumJsonDepth), json));
    EXPECT_FALSE (VURLClientConnection::VparseJsonReply (nested (VURLClientConnection::maximumJsonDepth + 1), json));
    // The array parsed two lines earlier must not survive in the output after a refusal.
    EXPECT_TRUE (json.isVoid());
    // Brackets inside strings are text, not nesting; an escaped quote does not end one.
    EXPECT_TRUE (VURLClientConnection::VparseJsonReply ("[\"" + juce::String::repeatedString ("[{", 1000) + "\\\"\"]", json));
    EXPECT_TRUE (json.isArray());

    VFakeHttpServer server;
    // Two million opening brackets and no closing one: a recursive parser would go one call deeper
    // for each.
    server.Vserve ("/deep", URLTestResponse::ok (juce::String::repeatedString ("[", 2000000).toStdString()));
    VURLClientConnection connection;
    int status = 0;
    bool jsonValid = true;
    // The raw body is handed over whole with its status; the refusal shows in the JSON flag alone.
    EXPECT_EQ (connection.VsendGetRequest (juce::String (server.VbaseUrl()) + "/deep", status, jsonValid).length(), 2000000);
    EXPECT_EQ (status, 200);
    EXPECT_FALSE (jsonValid);
}

// The parser adds a number's digits up in a 64-bit integer (and its exponent's in a
// 32-bit one) without checking for overflow: a reply with a long number was undefined
// behaviour, and so was a minus sign before anything but a digit, which it adds up as
// one. Such a reply is no JSON now; numbers that fit are read as before.
TEST_F (VURLConnectionTest, NumbersTooLongForTheParserMakeTheReplyNoJson)
{
    // Each text is paired with whether it counts as JSON. Digits are counted rather than values
    // compared: 18 integer digits pass, while 1234567890123456789 has 19 and is refused although
    // it would fit in 64 bits. Likewise an exponent of nine digits passes and one of ten does not.
    // Long fractions pass, and digits or minus signs inside either kind of quotes are plain text.
    // White space may stand between a minus and its digit, but a bracket may not.
    const std::pair<const char*, bool> cases[] = {
        { "[123456789012345678]", true },
        { "[-123456789012345678]", true },
        { "[1234567890123456789]", false },
        { "[17710771077777777772.]", false },
        { "[1.12345678901234567890123456789]", true },
        { "[1e123456789]", true },
        { "[1e-1234567890]", false },
        { "[1E+1234567890]", false },
        { "[\"12345678901234567890123\"]", true },
        { "['12345678901234567890123']", true },
        { "['\"', 12345678901234567890]", false },
        { "[- \n 12, -3e-4]", true },
        { "[-[12345678901234567]]", false },
        { "[-\n\n[077107110771071079]]", false },
        { "[-]", false },
        { "['-[', \"-x\"]", true },
    };
    for (const auto& c : cases)
    {
        juce::var json;
        EXPECT_EQ (VURLClientConnection::VparseJsonReply (c.first, json), c.second) << c.first;
    }

    // A quote of the other kind inside a string hides no nesting.
    juce::var json;
    // The outer bracket and the 300 repeated ones open 301 levels, and 301 closing ones match
    // them, so depth is the one ground for refusal. A scan that took the double quote for the
    // start of a string would skip them all.
    EXPECT_FALSE (VURLClientConnection::VparseJsonReply ("['\"', " + juce::String::repeatedString ("[", 300)
                                                             + juce::String::repeatedString ("]", 301), json));
}

TEST_F (VURLConnectionTest, JsonGettersTakeTheFirstArrayElementOfExactlyTheirType)
{
    VFakeHttpServer server;
    // Both replies contain "name" and "level" with different values, so the value read tells which
    // reply a getter used. The number under "big" does not fit in 32 bits.
    server.Vserve ("/sync", URLTestResponse::ok (R"({"volume":[1.5],"name":["x"],"level":[12],"plain":12,"empty":[],"flag":[true],"big":[5000000000]})"));
    server.Vserve ("/bg", URLTestResponse::ok (R"({"name":["bg"],"level":[7]})"));
    const auto base = juce::String (server.VbaseUrl());

    VURLClientConnection connection;
    URLTestReplyRecorder recorder;
    connection.VaddURLConnectionListener (&recorder);
    int status = 0;
    bool jsonValid = false;
    connection.VsendGetRequest (base + "/sync", status, jsonValid);
    ASSERT_TRUE (jsonValid);
    ASSERT_TRUE (connection.VsendBackgroundGetRequest (base + "/bg"));
    // The getters below also read the background reply, so it has to have arrived first.
    ASSERT_TRUE (VwaitUntil ([&] { return recorder.replies().size() == 1; }, 5000));

    // The string getter reads the background reply on true; the number getters read
    // the synchronous reply on true.
    struct Case { const char* name; char getter; bool flag; bool ok; double value; std::string text; };
    // Nothing is converted between types: [1.5] is no integer, [12] is no double and [true] is no
    // number. A bare 12 outside an array, an empty array and a missing name fail too.
    const std::vector<Case> cases {
        { "volume", 'd', true, true, 1.5, {} },
        { "volume", 'i', true, false, 0, {} },
        { "level", 'i', true, true, 12, {} },
        { "level", 'd', true, false, 0, {} },
        { "level", 'i', false, true, 7, {} },
        { "big", 'i', true, true, 5000000000.0, {} },
        { "plain", 'i', true, false, 0, {} },
        { "empty", 'i', true, false, 0, {} },
        { "flag", 'i', true, false, 0, {} },
        { "missing", 'd', true, false, 0, {} },
        { "name", 's', false, true, 0, "x" },
        { "name", 's', true, true, 0, "bg" },
        { "level", 's', false, false, 0, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.name) + " " + c.getter + (c.flag ? " true" : " false"));
        if (c.getter == 's')
        {
            // The outputs start with values no case expects, "stale" here and 99 below, so a
            // failing getter has to reset them to empty or zero to pass.
            juce::String value ("stale");
            EXPECT_EQ (connection.VjsonGetString (c.name, c.flag, value), c.ok);
            EXPECT_EQ (value.toStdString(), c.text);
        }
        else if (c.getter == 'i')
        {
            juce::int64 value = 99;
            EXPECT_EQ (connection.VjsonGetInteger (c.name, c.flag, value), c.ok);
            // The conversion is exact for the values used, 5000000000 included, so comparing with
            // == is sound.
            EXPECT_EQ ((double) value, c.value);
        }
        else
        {
            double value = 99;
            EXPECT_EQ (connection.VjsonGetDouble (c.name, c.flag, value), c.ok);
            EXPECT_EQ (value, c.value);
        }
    }
    connection.stopThread (5000);
}

TEST_F (VURLConnectionTest, CustomRequestSendsMethodHeadersAndBodyAndOnlyHttpUrlsAreFetched)
{
    VFakeHttpServer server;
    // Registered for PUT alone; the same path asked for with another method would be answered with
    // 404.
    server.Vserve ("PUT", "/item", URLTestResponse::ok ("done"));
    VURLClientConnection connection;
    int status = 0;
    bool jsonValid = true;

    EXPECT_EQ (connection.VsendRequest (juce::String (server.VbaseUrl()) + "/item", "PUT", "X-Test: 1", "payload",
                                        status, jsonValid),
               "done");
    EXPECT_EQ (status, 200);
    // "done" is not JSON, so the flag turns false although the request itself succeeded.
    EXPECT_FALSE (jsonValid);
    const auto requests = server.VgetRequests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].method, "PUT");
    EXPECT_EQ (requests[0].body, "payload");
    EXPECT_EQ (urlTestHeader (requests[0], "X-Test"), "1");

    // A local file, another protocol, http without a host, and a path without a scheme.
    for (const char* url : { "file:///etc/hostname", "ftp://127.0.0.1/x", "http://", "/relative" })
    {
        SCOPED_TRACE (url);
        status = -1;
        EXPECT_EQ (connection.VsendGetRequest (url, status, jsonValid), "");
        // The two classes report a refused URL differently: this one sets the status to 0, the
        // curl one below gives 400.
        EXPECT_EQ (status, 0);
        int code = 0;
        VURLCurlClientConnection curl;
        EXPECT_EQ (curl.VsendRequest (url, "GET", {}, {}, code), "");
        EXPECT_EQ (code, 400);
    }
}

TEST_F (VURLConnectionTest, SynchronousCurlRequestDuringABackgroundTransferGives400AndPiecesJoinToTheBody)
{
    VFakeHttpServer server;
    // The lines add up to 14490 bytes. In pieces of 997 that makes at least 15 sends with 14
    // pauses of 15 ms between them, so the transfer lasts over 200 ms and the refusals below
    // happen while it runs.
    std::string body;
    for (int i = 0; i < 1200; ++i)
        body += "line " + std::to_string (i) + " \xc3\xa9\n";   // two-byte characters across piece borders
    URLTestResponse slow = URLTestResponse::ok (body);
    slow.pieceSize = 997;
    slow.pieceDelay = std::chrono::milliseconds (15);
    server.Vserve ("/long", slow);
    server.Vserve ("/short", URLTestResponse::ok ("short"));
    const auto base = juce::String (server.VbaseUrl());

    VURLCurlClientConnection connection;
    URLTestReplyRecorder recorder;
    connection.VsetHandle (3);
    connection.VaddURLConnectionListener (&recorder);

    ASSERT_TRUE (connection.VsendBackgroundRequest (base + "/long", "GET", {}, {}));
    EXPECT_FALSE (connection.VsendBackgroundRequest (base + "/short", "GET", {}, {})) << "one transfer at a time";
    // Refused, not queued behind the transfer: a request that waited would get 200.
    int code = 0;
    EXPECT_EQ (connection.VsendRequest (base + "/short", "GET", {}, {}, code), "");
    EXPECT_EQ (code, 400);

    ASSERT_TRUE (VwaitUntil ([&] { return ! connection.VisTransferRunning(); }, 10000));
    EXPECT_GT (recorder.pieces().size(), 1u);
    // The pieces were turned into strings one by one, so a character split between two of them
    // would come out damaged and the joined text would differ.
    EXPECT_EQ (recorder.joined(), juce::String::fromUTF8 (body.data(), (int) body.size()).toStdString());
    // Read without the recorder's lock, which is possible because the transfer was seen to have
    // ended.
    EXPECT_EQ (recorder.curlCodes.back(), 200);
    EXPECT_EQ (recorder.curlHandles.front(), 3);

    // Once it has ended, synchronous requests go through again.
    EXPECT_EQ (connection.VsendRequest (base + "/short", "GET", {}, {}, code), "short");
    EXPECT_EQ (code, 200);
    connection.stopThread (5000);
}

TEST_F (VURLConnectionTest, ACurlReplyPastItsBoundEndsTheTransferInsteadOfGrowingWithoutEnd)
{
    // A device's reply was held whole however large it grew; past the bound the
    // transfer ends. The bound is 16 MiB; here a connection sets a smaller one.
    VFakeHttpServer server;
    server.Vserve ("/large", URLTestResponse::ok (std::string (5000, 'a')));
    server.Vserve ("/small", URLTestResponse::ok (std::string (900, 'b')));
    const auto base = juce::String (server.VbaseUrl());

    VURLCurlClientConnection connection;
    // Takes effect for the requests sent afterwards; 5000 bytes lie past it and 900 within it.
    connection.VsetReplyLimit (1000);
    int code = 0;
    // The server answered 200, but the caller gets neither that status nor the part that had
    // already arrived.
    EXPECT_EQ (connection.VsendRequest (base + "/large", "GET", {}, {}, code), "");
    EXPECT_EQ (code, 400);
    EXPECT_TRUE (VreadLog().contains ("VURLCurlClientConnection: a reply of more than 1000 bytes was ended"));
    // Ending the oversized transfer leaves the connection usable for the next request.
    EXPECT_EQ (connection.VsendRequest (base + "/small", "GET", {}, {}, code).length(), 900);
    EXPECT_EQ (code, 200);

    // The held bytes, and what is handed on: whole when it fits, none of a piece that
    // would pass the bound, and no piece that ends inside a character.
    VURLCurlClientConnection::ReplyPieces pieces (8);
    // "\xc3" opens a two-byte character, so the take below gives "ab" and keeps that one byte.
    EXPECT_TRUE (pieces.Vappend ("ab\xc3", 3));
    EXPECT_EQ (pieces.VtakeBytes (false), "ab");
    // The held byte and these three make one whole character and two thirds of the next; the take
    // hands on the first and keeps two bytes.
    EXPECT_TRUE (pieces.Vappend ("\xa9\xe2\x82", 3));
    EXPECT_EQ (pieces.VtakeBytes (false), "\xc3\xa9");
    // Two held bytes and seven new ones would be 9, past the bound of 8, so the piece is refused
    // whole and the count stays at 2.
    EXPECT_FALSE (pieces.Vappend ("1234567", 7));
    EXPECT_EQ (pieces.VgetHeldBytes(), 2u);
    EXPECT_TRUE (pieces.Vappend ("\xac", 1));
    EXPECT_EQ (pieces.Vtake (false), juce::String::fromUTF8 ("\xe2\x82\xac"));
    EXPECT_TRUE (pieces.Vappend ("\xf0\x9f", 2));
    // With true the rest is given out even though it stops inside a four-byte character; with
    // false it would stay held.
    EXPECT_EQ (pieces.VtakeBytes (true), "\xf0\x9f");
}

TEST_F (VURLConnectionTest, CurlRequestSendsBasicCredentialsWithoutLoggingThem)
{
    VFakeHttpServer server;
    server.Vserve ("POST", "/login", URLTestResponse::ok ("welcome"));
    VURLCurlClientConnection connection;
    connection.VsetPassword ("admin:s3cret-word");
    int code = 0;
    EXPECT_EQ (connection.VsendRequest (juce::String (server.VbaseUrl()) + "/login", "POST",
                                        "Content-Type: application/json", "{\"a\":1}", code),
               "welcome");
    EXPECT_EQ (code, 200);

    const auto requests = server.VgetRequests();
    ASSERT_EQ (requests.size(), 1u);
    // Basic authentication sends the Base64 form of name and password joined by a colon, which is
    // how the password was set.
    EXPECT_EQ (urlTestHeader (requests[0], "Authorization"), "Basic " + juce::Base64::toBase64 ("admin:s3cret-word").toStdString());
    EXPECT_EQ (urlTestHeader (requests[0], "Content-Type"), "application/json");
    EXPECT_EQ (requests[0].body, "{\"a\":1}");
    // Checked after the server has confirmed the credentials were sent, so the log is searched for
    // a request that really carried them.
    EXPECT_FALSE (VreadLog().contains ("s3cret"));
}

TEST_F (VURLConnectionTest, SelfSignedHttpsServerIsRefusedByDefaultAndServedWithTheSwitchOn)
{
    VFakeHttpServer::Options options;
    // The server presents a certificate made for this test, which no trust store on the machine
    // knows.
    options.tls = VTestCertificates::VmakeAuthority ("localhost");
    VFakeHttpServer server (options);
    server.Vserve ("/secure", URLTestResponse::ok ("{\"ok\":[1]}"));
    const auto url = juce::String (server.VbaseUrl()) + "/secure";
    ASSERT_TRUE (url.startsWith ("https://"));

    VURLCurlClientConnection curl;
    int code = 0;
    EXPECT_EQ (curl.VsendRequest (url, "GET", {}, {}, code, 5000), "");
    EXPECT_EQ (code, 400);
    // The server counts the failure on its own thread once its side of the handshake returns,
    // which can be after the client has given up.
    EXPECT_TRUE (VwaitUntil ([&] { return server.VgetFailedHandshakes() == 1; }));
    // The server logs a request after a completed handshake, so zero means that no HTTP data got
    // through.
    EXPECT_EQ (server.VgetRequests().size(), 0u);

    VURLClientConnection web;
    int status = -1;
    bool jsonValid = true;
    EXPECT_EQ (web.VsendGetRequest (url, status, jsonValid, 5000), "");
    EXPECT_FALSE (jsonValid);
    EXPECT_EQ (server.VgetRequests().size(), 0u);

    // The same connection that was refused is now served, so the switch alone makes the
    // difference.
    curl.VsetAcceptUnverifiedPeers (true);
    EXPECT_EQ (curl.VsendRequest (url, "GET", {}, {}, code, 5000), "{\"ok\":[1]}");
    EXPECT_EQ (code, 200);
    // One request in total: the two refused attempts left none behind.
    EXPECT_EQ (server.VgetRequests().size(), 1u);
}
