/*
 * Checks the web functions of Lua driver scripts against a fake HTTP server in the same process.
 * Each test serves fixed replies, starts a processor, sets up a client by script and compares the
 * console text of further calls with the requests the server received. Blocking calls return their
 * reply as results, while background calls deliver it later to a callback in the script. The
 * client ID from setup ties these calls together, and it must exist before a request, password or
 * JSON getter can use it. Cases in a table run in order on one processor, so earlier ones leave
 * clients, passwords and parsed JSON for later ones.
 */
#include "lua/VLuaDeviceDriverProcessor.h"
#include "support/VTestFiles.h"

#include "core/VAppDataFolder.h"
#include "core/VSystemSettings.h"
#include "lua/VLuaTestSupport.h"
#include "net/VNetTestSupport.h"
#include "peers/VFakeHttpServer.h"

#include <gtest/gtest.h>

#include <chrono>

namespace
{
// Returns a processor whose script has already started. The extra script text defines the reply
// callbacks, and the limits let a test shorten the time budget.
std::unique_ptr<VLuaDeviceDriverProcessor> makeWebProcessor (const juce::String& moreScript = {},
                                                             VLuaSandbox::Limits limits = {})
{
    auto processor = std::make_unique<VLuaDeviceDriverProcessor> ("127.0.0.1", VmakeLuaDriver (VevaluatingDriverScript (moreScript)),
                                                                  nullptr, limits);
    processor->VstartDriverScript (1);
    return processor;
}

juce::String webCall (VLuaDeviceDriverProcessor& processor, const juce::String& code)
{
    return VevaluateInDriver (processor, code);
}

/** A Lua string literal of the text. */
juce::String webQuoted (const std::string& text)
{
    return "'" + juce::String (text) + "'";
}

// Header names are compared without regard to case, as HTTP requires. The first match wins, and a
// missing header gives an empty string.
std::string webHeader (const VFakeHttpServer::Request& request, const std::string& name)
{
    for (const auto& header : request.headers)
        if (juce::String (header.first).equalsIgnoreCase (juce::String (name)))
            return header.second;
    return {};
}

using VLuaScriptWebTest = VNetworkTest;
} // namespace

//==============================================================================
TEST_F (VLuaScriptWebTest, BlockingUrlRequestsGiveBodyStatusAndJsonFlag)
{
    VFakeHttpServer server;
    // The getters read values wrapped in an array. "plain" holds a bare 7 to show that such a
    // value is not found, and "gain" holds -2.5 to show that the integer getter refuses a
    // fraction.
    server.Vserve ("/json", VFakeHttpServer::Response::ok ("{\"v\":[7],\"name\":[\"amp\"],\"gain\":[-2.5],\"plain\":7}"));
    // A status other than 200 shows that the URL client passes on the server's own status.
    server.Vserve ("/text", VFakeHttpServer::Response::withStatus (201, "hello"));
    auto chunked = VFakeHttpServer::Response::ok ("{\"v\":[1]}");
    // A chunked reply comes back to the script with status 200 but an empty body, and so with a
    // false JSON flag.
    chunked.mode = VFakeHttpServer::BodyMode::chunked;
    server.Vserve ("/chunked", chunked);
    const auto base = juce::String (server.VbaseUrl());

    auto processor = makeWebProcessor();
    // The first client gets ID 1, which the console shows as 1.0 because numbers are printed as
    // floating point.
    ASSERT_EQ (webCall (*processor, "return VURLClientSetup (P)"), "= 1.0\n");

    struct Case { juce::String code; juce::String console; };
    // The order matters: the getters need the JSON reply fetched just before them, and client 1 is
    // closed last. A wrong driver handle (P + 1 or 'x') and an address that is not HTTP fail
    // without a message, whereas an unknown client ID such as 9 is named on the console. Failed
    // blocking requests give an empty body, status 400 and false. A getter that finds nothing
    // returns false with 0.0 or an empty string.
    const Case cases[] = {
        { "return VURLSendGetRequest (P, 1, '" + base + "/text')", "= \"hello\",201.0,false\n" },
        { "return VURLSendGetRequest (P, 1, '" + base + "/chunked')", "= \"\",200.0,false\n" },
        { "return VURLSendGetRequest (P + 1, 1, '" + base + "/json')", "= \"\",400.0,false\n" },
        { "return VURLSendGetRequest (P, 1, 'file:///etc/hostname')", "= \"\",400.0,false\n" },
        { "return VURLSendRequest (P, 1, 'file:///etc/hostname', 'GET', '', '')", "= \"\",400.0,false\n" },
        { "return VURLSendBackgroundGetRequest (P, 1, 'file:///etc/hostname')", "= false\n" },
        { "return VURLSendGetRequest (P, 9, '" + base + "/json')",
          "VLuaDeviceDriverProcessor::VURLSendGetRequest: Error cannot find client ID : 9= \"\",400.0,false\n" },
        { "return VURLSendRequest (P, 9, '" + base + "/json', 'PUT', '', '')",
          "VLuaDeviceDriverProcessor::VURLSendRequest: Error cannot find client ID : 9= \"\",400.0,false\n" },
        { "return VURLJsonGetInteger (P, 9, 'v')", "VURLJsonGetInteger: Error cannot find client ID : 9= false\n" },
        { "return VURLJsonGetInteger ('x', 1, 'v')", "= false\n" },
        // The last blocking reply that parsed serves the getters.
        { "return VURLSendGetRequest (P, 1, '" + base + "/json')",
          "= \"{\\\"v\\\":[7],\\\"name\\\":[\\\"amp\\\"],\\\"gain\\\":[-2.5],\\\"plain\\\":7}\",200.0,true\n" },
        { "return VURLJsonGetInteger (P, 1, 'v')", "= true,7.0\n" },
        { "return VURLJsonGetInteger (P, 1, 'plain')", "= false,0.0\n" },
        { "return VURLJsonGetInteger (P, 1, 'gain')", "= false,0.0\n" },
        { "return VURLJsonGetDouble (P, 1, 'gain')", "= true,-2.5\n" },
        { "return VURLJsonGetString (P, 1, 'name')", "= true,\"amp\"\n" },
        { "return VURLJsonGetString (P, 1, 'missing')", "= false,\"\"\n" },
        { "return VURLClientClose (P, 9), VHTTPClientClose (P, 9)",
          "VURLClientClose: Error cannot find client ID : 9VHTTLClientClose: Error cannot find client ID : 9= false,false\n" },
        { "return VURLClientClose (P, 1), VURLClientClose (P, 1)",
          "VURLClientClose: Error cannot find client ID : 1= true,false\n" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (webCall (*processor, c.code), c.console) << c.code;

    // A custom request carries its method, headers and body.
    ASSERT_EQ (webCall (*processor, "return VURLClientSetup (P)"), "= 1.0\n");
    // Client 1 was closed by the last case above, and the new setup handed out the same ID again.
    // After the address come the method, the header text and the body.
    EXPECT_EQ (webCall (*processor, "return VURLSendRequest (P, 1, '" + base + "/text', 'PUT', 'X-Driver: 1', 'level=3')"),
               "= \"hello\",201.0,false\n");
    const auto requests = server.VgetRequests();
    // Reading the last element of an empty list is undefined, so the test must stop here if
    // nothing arrived.
    ASSERT_FALSE (requests.empty());
    EXPECT_EQ (requests.back().method, "PUT");
    EXPECT_EQ (requests.back().body, "level=3");
    EXPECT_EQ (webHeader (requests.back(), "X-Driver"), "1");
}

TEST_F (VLuaScriptWebTest, BackgroundUrlRepliesReadTheirOwnJsonInTheCallback)
{
    VFakeHttpServer server;
    // The three addresses answer 3, 5 and 7, so a number on the console tells which reply the
    // getter has read.
    server.Vserve ("/sync", VFakeHttpServer::Response::ok ("{\"v\":[3]}"));
    auto slow = VFakeHttpServer::Response::ok ("{\"v\":[5]}");
    slow.delay = std::chrono::milliseconds (300);
    server.Vserve ("/slow", slow);
    server.Vserve ("/bg", VFakeHttpServer::Response::ok ("{\"v\":[7]}"));
    const auto base = juce::String (server.VbaseUrl());

    // The callback reads the JSON through the same getter and client ID that a blocking request
    // would use, then raises an error to put its findings on the console. Level 0 keeps the script
    // position out of the line, and %q writes the body in quotes with its inner quotes escaped.
    auto processor = makeWebProcessor (R"(
        function LuaURLReplyCallback (h, body, status, json)
            local found, v = VURLJsonGetInteger (P, h, "v")
            error (string.format ("reply %s %q %s %s %s %s", h, body, status, tostring (json), tostring (found), v), 0)
        end
    )");
    // Leaves 3 as the last blocking reply. The background replies must not replace it, which the
    // final check relies on.
    ASSERT_EQ (webCall (*processor, "return VURLClientSetup (P), VURLSendGetRequest (P, 1, '" + base + "/sync')"),
               "= 1.0,\"{\\\"v\\\":[3]}\",200.0,true\n");

    // The client's thread is busy with the slow request while the other is queued twice.
    ASSERT_EQ (webCall (*processor, "return VURLSendBackgroundGetRequest (P, 1, '" + base + "/slow')"), "= true\n");
    // The first request was /sync and the second is /slow, so from here on the client's thread is
    // known to be busy for 300 ms. One more request can wait behind it, which is why the next call
    // gets true and the one after it false.
    ASSERT_TRUE (server.VwaitForRequests (2));
    // The slow reply may follow the results at once.
    EXPECT_TRUE (webCall (*processor, "return VURLSendBackgroundGetRequest (P, 1, '" + base + "/bg'), "
                                      "VURLSendBackgroundRequest (P, 1, '" + base + "/bg', 'POST', '', 'x')")
                     .startsWith ("= true,false\n"));

    // The /bg request waits behind /slow on the same client, so once its reply shows up the slow
    // one has been reported too.
    ASSERT_TRUE (VwaitUntil ([&] { return processor->VgetConsoleText().contains ("reply 1.0 \"{\\\"v\\\":[7]}\""); }, 5000));
    const auto console = processor->VgetConsoleText();
    // Both replies belong to client 1, yet each callback sees its own JSON: 5 for the slow reply
    // and 7 for the queued one.
    EXPECT_TRUE (console.contains ("reply 1.0 \"{\\\"v\\\":[5]}\" 200.0 true true 5.0\n")) << console;
    EXPECT_TRUE (console.contains ("reply 1.0 \"{\\\"v\\\":[7]}\" 200.0 true true 7.0\n")) << console;

    // Outside the callback the getters read the last blocking reply again.
    EXPECT_EQ (webCall (*processor, "return VURLJsonGetInteger (P, 1, 'v')"), "= true,3.0\n");
}

TEST_F (VLuaScriptWebTest, HttpClientRequestsPasswordAndPiecewiseBackgroundReplies)
{
    VFakeHttpServer server;
    // The blocking call of the HTTP client reports 200 together with this body although the server
    // answers 404. The URL client differs, as it passes on the server's status.
    server.Vserve ("/missing", VFakeHttpServer::Response::withStatus (404, "not here"));
    server.Vserve ("/auth", VFakeHttpServer::Response::ok ("welcome"));
    std::string longBody;
    // The numbered parts make a piece that is lost or out of order show up in the final
    // comparison.
    for (int i = 0; longBody.size() < 6000; ++i)
        longBody += "line " + std::to_string (i) + ";";
    auto slow = VFakeHttpServer::Response::ok (longBody);
    // At least 6000 bytes in pieces of 600 make ten or more pieces. With 40 ms between them the
    // transfer lasts some 400 ms, long enough for another request to meet it while it runs.
    slow.pieceSize = 600;
    slow.pieceDelay = std::chrono::milliseconds (40);
    server.Vserve ("/long", slow);
    const auto base = juce::String (server.VbaseUrl());

    // Created before the first request so that the traffic carrying the password is among the
    // entries searched below.
    VTraceRecorder capture;
    // The globals outlive a single callback and collect the whole transfer. A piece from client 1
    // with status 0 adds "1.0/0.0 " to the statuses.
    auto processor = makeWebProcessor (R"(
        received, pieces, statuses = "", 0, ""
        function LuaHTTPReplyCallback (h, bytes, status)
            received = received .. bytes
            pieces = pieces + 1
            statuses = statuses .. h .. "/" .. status .. " "
        end
    )");
    ASSERT_EQ (webCall (*processor, "return VHTTPClientSetup (P)"), "= 1.0\n");

    struct Case { juce::String code; juce::String console; };
    // The password is set just before the /auth request, which has to carry it. Calls with the
    // unknown ID 9 fail with a message on the console and leave client 1 untouched.
    const Case cases[] = {
        { "return VHTTPSendRequest (P, 1, '" + base + "/missing', 'GET', '', '')", "= \"not here\",200.0\n" },
        { "return VHTTPSendRequest (P, 1, 'file:///etc/hostname', 'GET', '', '')", "= \"\",400.0\n" },
        { "return VHTTPSendBackgroundRequest (P, 1, 'file:///etc/hostname', 'GET', '', '')", "= false\n" },
        { "return VHTTPSendRequest (P, 9, '" + base + "/missing', 'GET', '', '')",
          "VLuaDeviceDriverProcessor::VHTTPSendRequest: Error cannot find client ID : 9= \"\",400.0\n" },
        { "return VHTTPSetPassword (P, 9, 'a:b')",
          "VLuaDeviceDriverProcessor::VHTTPClientSetPassword: Error detected null URL client object for client ID : 9= false\n" },
        { "return VHTTPSendBackgroundRequest (P, 9, '" + base + "/long', 'GET', '', '')",
          "VLuaDeviceDriverProcessor::VHTTPSendAsyncRequest: Error detected null URL client object for client ID : 9= false\n" },
        { "return VHTTPSetPassword (P, 1, 'user:pw')", "= true\n" },
        { "return VHTTPSendRequest (P, 1, '" + base + "/auth', 'POST', 'Content-Type: text/plain', 'on')",
          "= \"welcome\",200.0\n" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (webCall (*processor, c.code), c.console) << c.code;

    const auto requests = server.VgetRequests();
    ASSERT_FALSE (requests.empty());
    EXPECT_EQ (requests.back().path, "/auth");
    EXPECT_EQ (webHeader (requests.back(), "Authorization"), "Basic dXNlcjpwdw==");
    EXPECT_EQ (requests.back().body, "on");
    EXPECT_FALSE (VreadLog().contains ("user:pw"));
    // The password must not leak into the trace in either form: neither as the script gave it nor
    // as it was sent in the Authorization header. The second search leaves out the padding at the
    // end.
    for (const auto& entry : capture.VgetEntries())
    {
        EXPECT_FALSE (entry.bytes.toString().contains ("user:pw"));
        EXPECT_FALSE (entry.bytes.toString().contains ("dXNlcjpwdw"));
    }

    // A background transfer: the blocking request is refused while it runs, and the
    // reply arrives in pieces that join to the body.
    EXPECT_EQ (webCall (*processor, "return VHTTPSendBackgroundRequest (P, 1, '" + base + "/long', 'GET', '', ''), "
                                    "VHTTPSendRequest (P, 1, '" + base + "/missing', 'GET', '', '')"),
               "= true,\"\",400.0\n");
    // Polls through the script itself, since the received text exists only as a Lua global. The
    // pieces are appended between these evaluations.
    EXPECT_TRUE (VwaitUntil ([&] { return webCall (*processor, "return #received").contains ("= " + juce::String ((int) longBody.size())); },
                             10000));
    // Removing each "1.0/0.0 " from the collected statuses must leave nothing, which proves that
    // no piece came with another client ID or status. The parentheses around gsub drop its second
    // result, the number of replacements.
    const auto summary = webCall (*processor, "return received == " + webQuoted (longBody) + ", pieces > 1, (statuses:gsub ('1%.0/0%.0 ', '')) == ''");
    EXPECT_EQ (summary, "= true,true,true\n");
    EXPECT_FALSE (processor->VgetConsoleText().contains ("user:pw"));

    // The first close removes the client, so the second no longer finds the ID. Its message is
    // written while the line is still being evaluated and thus precedes the results.
    EXPECT_EQ (webCall (*processor, "return VHTTPClientClose (P, 1), VHTTPClientClose (P, 1)"),
               "VHTTLClientClose: Error cannot find client ID : 1= true,false\n");
}

TEST_F (VLuaScriptWebTest, HttpsToASelfSignedDeviceNeedsTheSettingOff)
{
    VFakeHttpServer::Options options;
    // The certificate comes from an authority made up for this test, which the client has no
    // reason to trust.
    options.tls = VTestCertificates::VmakeAuthority ("localhost");
    VFakeHttpServer server (options);
    server.Vserve ("/secure", VFakeHttpServer::Response::ok ("secret page"));
    const auto url = juce::String (server.VbaseUrl()) + "/secure";
    // Without this check a server that fell back to plain HTTP would make the rest of the test
    // meaningless.
    ASSERT_TRUE (url.startsWith ("https://"));

    auto processor = makeWebProcessor();
    ASSERT_EQ (webCall (*processor, "return VHTTPClientSetup (P)"), "= 1.0\n");
    EXPECT_EQ (webCall (*processor, "return VHTTPSendRequest (P, 1, '" + url + "', 'GET', '', '')"), "= \"\",400.0\n");
    // An empty body with 400 is also what a refused address gives. The failed handshake shows that
    // the call did reach the server and broke off there.
    EXPECT_TRUE (VwaitUntil ([&] { return server.VgetFailedHandshakes() == 1; }));

    // The installer's setting, read from the settings file.
    const auto folder = VAppDataFolder::VgetDataFolder();
    // The data folder may not exist yet, and the settings file could not be written without it.
    folder.createDirectory();
    VTestFiles::VwriteText (folder.getChildFile ("Settings.xml"), "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<PELORA>\n<PELORA_HEADER XML_TYPE=\"4\" "
                          "XML_CONSOLE_APP=\"MarwenConsole\" XML_APP_VERSION=\"4.9.0.1\" XML_OEM_ID=\"7\">\n</PELORA_HEADER>\n"
                          "<SYSTEM_SETTINGS LUA_HTTP_VERIFY_TLS=\"FALSE\"/>\n</PELORA>\n");
    // The file takes effect only when it is loaded, and the remaining checks depend on it.
    ASSERT_TRUE (VSystemSettings::get().VloadSettings());
    EXPECT_FALSE (VSystemSettings::get().VisLuaHttpVerifyTLS());
    // The processor and client 1 are the same as in the failed attempt, so the setting applies to
    // clients that already exist and needs no new setup.
    EXPECT_EQ (webCall (*processor, "return VHTTPSendRequest (P, 1, '" + url + "', 'GET', '', '')"),
               "= \"secret page\",200.0\n");

    // Saving must write the attribute back, or the choice would be gone after the program next
    // stores its settings.
    ASSERT_TRUE (VSystemSettings::get().VsaveSettings());
    EXPECT_TRUE (folder.getChildFile ("Settings.xml").loadFileAsString().contains ("LUA_HTTP_VERIFY_TLS=\"FALSE\""));
}

TEST_F (VLuaScriptWebTest, BlockingRequestsEndWithTheScriptsBudget)
{
    // The server reads each request and never answers, so only the script's budget
    // can end the blocking call.
    VFakeHttpServer server;
    VFakeHttpServer::Response silent;
    silent.holdSilent = true;
    server.Vserve ("/late", silent);
    const auto url = juce::String (server.VbaseUrl()) + "/late";

    VLuaSandbox::Limits limits;
    limits.budgetMs = 1000;
    // The timer callback serves as a second entry into the script, to show that it still runs
    // after a request used up the budget.
    auto processor = makeWebProcessor ("function LuaTimerCallback() error ('next callback', 0) end", limits);
    // Both setups return 1: URL clients and HTTP clients are numbered separately.
    ASSERT_EQ (webCall (*processor, "return VURLClientSetup (P), VHTTPClientSetup (P)"), "= 1.0,1.0\n");

    // Counts the requests sent so far, which the server's list must match after each round.
    size_t asked = 0;
    // The %s is filled in by a plain text replacement, not by a format call.
    for (const auto* code : { "return VURLSendGetRequest (P, 1, '%s')", "return VHTTPSendRequest (P, 1, '%s', 'GET', '', '')" })
    {
        const auto console = webCall (*processor, juce::String (code).replace ("%s", url));
        // The request reached the server, which never answered: the call came back
        // because the budget ended its wait.
        ++asked;
        EXPECT_TRUE (VwaitUntil ([&] { return server.VgetRequests().size() == asked; })) << code;
        // The failure results, or the budget's stop at the script's next call.
        EXPECT_TRUE (console == "= \"\",400.0,false\n" || console == "= \"\",400.0\n"
                     || console.contains ("time budget of 1000 ms"))
            << console;

        // Drops the outcome of the blocked call so that the comparison sees the callback's output
        // alone.
        processor->VclearConsoleText();
        // The spent budget must not carry over: this entry gets to run its callback in full, and
        // the console holds nothing but its line.
        processor->timerCallback();
        EXPECT_EQ (processor->VgetConsoleText(), "next callback\n");
    }
}
