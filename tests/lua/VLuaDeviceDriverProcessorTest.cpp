/*
 * Checks how a Lua device driver processor runs its script and what it leaves in its console text.
 * A test builds a processor from a script, starts it under an ID and reads the console: a start
 * line, then the completion text or an error text. To show what a callback was given, scripts
 * raise their arguments as errors, so the console carries them back to the test. Events that name
 * a server or client count only while that object is open, so openEventSources runs before such
 * callbacks are raised. VScriptedProcessor replaces the bodies of the script functions where the
 * calls themselves matter.
 */
#include "lua/VLuaDeviceDriverProcessor.h"

#include "fuzz/VFuzzTarget.h"
#include "lua/VLuaDeviceDriverManager.h"
#include "lua/VLuaScriptInterface.h"
#include "lua/VLuaTestSupport.h"
#include "net/VNetTestSupport.h"
#include "net/VUDPClient.h"
#include "net/VUDPLuaServer.h"
#include "peers/VLoopbackPeers.h"
#include "protocols/VDSPGenericParameterID.h"

#include <gtest/gtest.h>

namespace
{
using Value = VLuaSandbox::Value;

const juce::String banner = VLuaDeviceDriverProcessor::bannerText;

// Gives the first console line of a run. For ID 3 it is the banner, then " Lua Processor ID : 3"
// and a newline. Tests compare the whole console, so they put the expected outcome straight after
// it.
juce::String processorStartOf (int processorID)
{
    return banner + " Lua Processor ID : " + juce::String (processorID) + "\n";
}

// Builds a processor without starting it, so a test can add a listener before it calls
// VstartDriverScript with an ID of its choice. Names belong to values by position, and both may be
// left out.
std::unique_ptr<VLuaDeviceDriverProcessor> makeProcessor (const juce::String& script,
                                                          const VDeviceGenericParameterID* values = nullptr,
                                                          const juce::StringArray& names = {},
                                                          VLuaSandbox::Limits limits = {})
{
    return std::make_unique<VLuaDeviceDriverProcessor> ("10.0.0.5", VmakeLuaDriver (script, names), values, limits);
}

/** Every callback reports its arguments as its error text, strings quoted. */
const char* const reportingScript = R"(
    local function report (name, ...)
        local parts = { name }
        for i = 1, select ('#', ...) do
            local v = select (i, ...)
            if type (v) == "string" then v = string.format ("%q", v) end
            parts[#parts + 1] = tostring (v)
        end
        error (table.concat (parts, ","), 0)
    end
    function LuaDriverInitialization() end
    function LuaTimerCallback (...) report ("timer", ...) end
    function LuaTCPServerConnectionCreatedCallback (...) report ("created", ...) end
    function LuaTCPServerConnectionClosedCallback (...) report ("closed", ...) end
    function LuaTCPServerMessageReceivedCallback (...) report ("tcpserver", ...) end
    function LuaTCPClientMessageReceivedCallback (...) report ("tcpclient", ...) end
    function LuaUDPServerMessageReceivedCallback (...) report ("udp", ...) end
    function LuaURLReplyCallback (...) report ("url", ...) end
    function LuaHTTPReplyCallback (...) report ("http", ...) end
    function LuaUIUpdatedCallback (...) report ("ui", ...) end
)";

// Pairs an event with the name that the console gives when its callback fails without an error
// text. This need not be the Lua function's name: the timer's entry says LuaTimerHandler, while
// the script defines LuaTimerCallback.
struct CallbackCase
{
    const char* name;
    std::function<void (VLuaDeviceDriverProcessor&)> raise;
};

/** Opens one object of each kind whose events name it (a TCP server on a free
    loopback port, a TCP client, a UDP server), each with handle 1, and returns the
    TCP server's port. Events of objects that are not open never reach the script. */
int openEventSources (VLuaDeviceDriverProcessor& processor)
{
    bool bound = false;
    auto udp = std::make_unique<VUDPLuaServer> (0, bound);
    EXPECT_TRUE (bound);
    EXPECT_EQ (processor.VaddUDPServer (std::move (udp)), 1u);
    EXPECT_EQ (processor.VTCPClientSetup ("127.0.0.1", 9, 0), 1u);
    // A candidate port counts as opened only when the setup answers handle 1. A refused port must
    // therefore not use up a handle, or the next candidate would answer 2 and be turned down as
    // well.
    const int port = VLoopbackPorts::VopenOnFreePort ([&] (int p) { return processor.VTCPServerSetup (p, 0) == 1u; });
    EXPECT_NE (port, 0);
    return port;
}

/** Every callback, raised for the objects `openEventSources` opened. */
std::vector<CallbackCase> allCallbacks (int tcpPort)
{
    // Both objects are static because the returned lambdas use them after this function has ended.
    // The zero in the middle shows whether data travels by its length: cut at the zero, it would
    // arrive as a single 'a'.
    static const uint8_t bytes[] = { 'a', 0, 'b' };
    static VDSPGenericParameterID volume;
    // Several tests call this function and share the one parameter ID, so the attribute is added
    // on the first call only; otherwise it would gain one more with each call.
    if (volume.VgetKeyAttributeCount() == 0)
        volume.VaddKeyAttributeString ("Volume");

    // The order must match the expected texts in EachCallbackGetsItsArgumentsWithTheirBytes, which
    // pairs them by index. The two connection events carry the server's port and not its handle;
    // the processor finds the handle from it, so the script sees server 1 and connection 5.
    return {
        { "LuaTimerHandler", [] (auto& p) { p.timerCallback(); } },
        { "LuaTCPServerConnectionCreatedCallback", [tcpPort] (auto& p) { p.VtcpServerConnectionCreatedHandler (5, nullptr, tcpPort); } },
        { "LuaTCPServerConnectionClosedCallback", [tcpPort] (auto& p) { p.VtcpServerConnectionClosedHandler (5, nullptr, tcpPort); } },
        { "LuaTCPServerMessageReceivedCallback", [] (auto& p) { p.VtcpServerMessageReceivedHandler (1, 7, bytes, 3); } },
        { "LuaTCPClientMessageReceivedCallback", [] (auto& p) { p.VtcpClientMessageReceivedHandler (1, nullptr, 0); } },
        { "LuaUDPServerMessageReceivedCallback", [] (auto& p) { p.VudpServerMessageReceivedHandler (1, bytes, 1); } },
        { "LuaURLReplyCallback", [] (auto& p) { p.VurlReplyHandler (4, "http://127.0.0.1/", true, 200, true, "{}"); } },
        { "LuaHTTPReplyCallback", [] (auto& p) { p.VcurlReplyHandler (6, 200, "abc"); } },
        { "LuaUIUpdatedCallback", [] (auto& p) { p.VuiUpdated (&volume, juce::var (12)); } },
    };
}

/** Runs the bodies of the script functions as a test wants and records the calls. */
class VScriptedProcessor : public VLuaDeviceDriverProcessor
{
public:
    using VLuaDeviceDriverProcessor::VLuaDeviceDriverProcessor;

    // Stands in for the function bodies, after the processor has checked and converted the
    // arguments. The index points into the interface table, and the processor ID is not among the
    // arguments: VConsoleLog (id, "own") is recorded as "VConsoleLog|own".
    bool VrunScriptFunction (int index, const std::vector<Value>& arguments, std::vector<Value>& results) override
    {
        juce::String call = VLuaScriptInterface::VgetFunctions()[(size_t) index].name;
        // An argument that is no number is recorded by its text, so an absent value leaves an
        // empty field after the bar, as in "VUIUpdateRequest|Volume|".
        for (const auto& argument : arguments)
            call << "|" << (argument.kind == Value::Kind::number ? juce::String (argument.number)
                                                                  : juce::String (argument.text));
        calls.add (call);
        inReplyDuringCall.push_back (VisInReply());
        results = { Value::Boolean (true) };
        return true;
    }

    juce::StringArray calls;
    std::vector<bool> inReplyDuringCall;
};
} // namespace

//==============================================================================
TEST (VLuaDeviceDriverProcessorTest, StartWritesTheConsoleTextsOfEachOutcome)
{
    struct Case { const char* script; juce::String after; };
    // Level 0 keeps the script position out of the message, so "boom" arrives bare; the number 42
    // becomes text, and an error table has no text to add. A script that defines no
    // LuaDriverInitialization still loads and fails at the call, hence the nil value message.
    const Case cases[] = {
        { "function LuaDriverInitialization (id, ip, p) end", VLuaDeviceDriverProcessor::completeText },
        { "error ('boom', 0)", juce::String (VLuaDeviceDriverProcessor::chunkErrorText) + "boom\n" },
        { "x = 1", juce::String (VLuaDeviceDriverProcessor::initErrorText) + "attempt to call a nil value\n" },
        { "function LuaDriverInitialization() error (42) end", juce::String (VLuaDeviceDriverProcessor::initErrorText) + "42\n" },
        { "function LuaDriverInitialization() error ({}) end", VLuaDeviceDriverProcessor::initErrorText },
    };
    for (const auto& c : cases)
    {
        auto processor = makeProcessor (c.script);
        processor->VstartDriverScript (3);
        EXPECT_EQ (processor->VgetConsoleText(), processorStartOf (3) + c.after) << c.script;
    }

    // A syntax error: the load error line and the interpreter's message.
    auto broken = makeProcessor ("function (");
    broken->VstartDriverScript (3);
    const auto console = broken->VgetConsoleText();
    EXPECT_TRUE (console.startsWith (processorStartOf (3) + VLuaDeviceDriverProcessor::loadErrorText)) << console;
    EXPECT_TRUE (console.contains ("expected")) << console;
    EXPECT_TRUE (console.endsWith ("\n"));
}

// The start line is announced to listeners, while the completion text is only stored. The listener
// therefore lags behind the console until the next log call, which hands it the whole text and not
// just the new piece.
TEST (VLuaDeviceDriverProcessorTest, CompletionLineReachesListenersOnlyWithTheNextChange)
{
    auto processor = makeProcessor ("function LuaDriverInitialization() end");
    VRecordingDriverListener listener;
    processor->VaddListener (&listener);
    processor->VstartDriverScript (1);

    EXPECT_EQ (listener.VgetLastConsole(), processorStartOf (1));
    EXPECT_EQ (processor->VgetConsoleText(), processorStartOf (1) + VLuaDeviceDriverProcessor::completeText);

    processor->VlogToConsole ("next\n");
    EXPECT_EQ (listener.VgetLastConsole(), processorStartOf (1) + VLuaDeviceDriverProcessor::completeText + "next\n");
}

// The script formats what it received and raises it, so one console line shows the ID, the address
// and the parameters. Names and values are paired by position, and the type decides whether a
// value reaches the script.
TEST (VLuaDeviceDriverProcessorTest, InitialisationGetsIDAddressAndTypedParameters)
{
    VDeviceGenericParameterID values;
    const uint8_t binary[] = { 0x41, 0x00, 0x42 };
    values.VaddKeyAttributeBinary (binary, 3);
    values.VaddKeyAttributeDouble (2.5);
    values.VaddKeyAttributeBoolean (true);
    values.VaddKeyAttributeString ("");
    // The 8-bit integer and the float below take up the names Count and Level but are not handed
    // over, so the script finds nil there. A double, as in Gain, does arrive.
    values.VaddKeyAttributeUInt8 (7);
    values.VaddKeyAttributeFloat (1.5f);
    values.VaddKeyAttributeString ("unnamed"); // the driver names only six parameters

    auto processor = makeProcessor (R"(
        function LuaDriverInitialization (id, ip, p)
            error (string.format ("%s %s %s|%q|%s|%s|%s|%s|%s|%s", math.type (id), id, ip, p.Bin, p.Gain,
                                  tostring (p.On), p.Name == "" and "empty" or "?", tostring (p.Count),
                                  tostring (p.Level), p[""]), 0)
        end
    )", &values, { "Bin", "Gain", "On", "Name", "Count", "Level" });
    processor->VstartDriverScript (7);

    // The ID arrives as a Lua float, so 7 prints as 7.0. The seventh value, past the six names, is
    // found under the empty key.
    EXPECT_EQ (processor->VgetConsoleText(),
               processorStartOf (7) + VLuaDeviceDriverProcessor::initErrorText
                   + "float 7.0 10.0.0.5|\"A\\0B\"|2.5|true|empty|nil|nil|unnamed\n");
}

// Thirty pieces of 120 characters make 3600, and 2100 remain, so 1500 were cut from the front.
// That is twelve and a half pieces: the remaining text begins with 60 letters "m", which a cut at
// a piece boundary would not give.
TEST (VLuaDeviceDriverProcessorTest, ConsoleDropsItsFirstHalfPastTheLimit)
{
    auto processor = makeProcessor ("");
    juce::String all;
    for (int i = 0; i < 30; ++i)
    {
        const auto piece = juce::String::repeatedString (juce::String::charToString ((juce::juce_wchar) ('a' + i % 26)), 120);
        all << piece;
        processor->VlogToConsole (piece);
    }
    EXPECT_EQ (processor->VgetConsoleText().length(), 2100);
    EXPECT_EQ (processor->VgetConsoleText(), all.getLastCharacters (2100));

    VRecordingDriverListener listener;
    processor->VaddListener (&listener);
    processor->VclearConsoleText();
    EXPECT_EQ (processor->VgetConsoleText(), "");
    EXPECT_EQ (listener.VgetConsoles(), juce::StringArray (""));
}

TEST (VLuaDeviceDriverProcessorTest, ConsoleStaysWithinItsLimitWhateverAScriptLogsOrRaises)
{
    // The mode belongs to the manager class and not to this processor, so it would outlast the
    // test if it were not switched off again below.
    VLuaDeviceDriverManager::VsetOnlineTestMode (true);
    // Each text has 4 * 200000 = 800000 characters, so a single message can overrun the console by
    // itself; dropping the older text would not be enough.
    auto processor = makeProcessor ("function LuaDriverInitialization() end\n"
                                    "function LuaTimerCallback() VConsoleLog (string.rep ('log ', 2e5)) end\n"
                                    "function LuaUDPServerMessageReceivedCallback() error (string.rep ('err ', 2e5), 0) end");
    VRecordingDriverListener listener;
    processor->VaddListener (&listener);
    processor->VstartDriverScript (1);
    openEventSources (*processor);
    const uint8_t datagram[] = { 1 };
    // Log and error take turns so that both ways into the console are checked. The error comes
    // last in each round, which is why "err" is the text left at the end.
    for (int i = 0; i < 6; ++i)
    {
        processor->timerCallback();
        processor->VudpServerMessageReceivedHandler (1, datagram, 1);
        EXPECT_LE (processor->VgetConsoleText().length(), VLuaDeviceDriverProcessor::consoleLimit);
    }
    VLuaDeviceDriverManager::VsetOnlineTestMode (false);

    // The newest text is what stays, from its start.
    EXPECT_TRUE (processor->VgetConsoleText().startsWith ("err err ")) << processor->VgetConsoleText().substring (0, 40);
    for (const auto& shown : listener.VgetConsoles())
        EXPECT_LE (shown.length(), VLuaDeviceDriverProcessor::consoleLimit);
    processor->VremoveListener (&listener);
}

//==============================================================================
TEST (VLuaDeviceDriverProcessorTest, EachCallbackGetsItsArgumentsWithTheirBytes)
{
    auto processor = makeProcessor (reportingScript);
    processor->VstartDriverScript (1);
    const int port = openEventSources (*processor);

    // One line per entry of allCallbacks, in its order. Handles and IDs reach Lua as floats, hence
    // 1.0 and 5.0. The URL reply leaves out the address and puts the body before the status; the
    // HTTP reply raised with 200 shows 0.0 as its last argument, and the UI value 12 arrives as
    // text.
    const char* expected[] = {
        "timer",
        "created,1.0,5.0",
        "closed,1.0,5.0",
        "tcpserver,1.0,7.0,\"a\\0b\"",
        "tcpclient,1.0,\"\"",
        "udp,1.0,\"a\"",
        "url,4.0,\"{}\",200.0,true",
        "http,6.0,\"abc\",0.0",
        "ui,\"Volume\",\"12\"",
    };
    const auto callbacks = allCallbacks (port);
    for (size_t i = 0; i < callbacks.size(); ++i)
    {
        processor->VclearConsoleText();
        callbacks[i].raise (*processor);
        EXPECT_EQ (processor->VgetConsoleText(), juce::String (expected[i]) + "\n") << callbacks[i].name;
    }

    processor->VclearConsoleText();
    processor->VuiUpdated (nullptr, juce::var ("x"));
    EXPECT_EQ (processor->VgetConsoleText(), "ui,\"\",\"x\"\n");

    VDSPGenericParameterID numbered; // key attribute 0 is no text
    numbered.VaddKeyAttributeUInt8 (1);
    processor->VclearConsoleText();
    processor->VuiUpdated (&numbered, juce::var (2.5));
    EXPECT_EQ (processor->VgetConsoleText(), "ui,\"\",\"2.5\"\n");
}

TEST (VLuaDeviceDriverProcessorTest, CallbackErrorsWithoutTextNameTheCallback)
{
    // An error table carries no text, so the processor writes its own line with the callback's
    // name. The nine callbacks share one Lua function, so the name can come only from the handler
    // that was raised.
    auto processor = makeProcessor (R"(
        function LuaDriverInitialization() end
        local function fail() error ({}) end
        LuaTimerCallback = fail
        LuaTCPServerConnectionCreatedCallback = fail
        LuaTCPServerConnectionClosedCallback = fail
        LuaTCPServerMessageReceivedCallback = fail
        LuaTCPClientMessageReceivedCallback = fail
        LuaUDPServerMessageReceivedCallback = fail
        LuaURLReplyCallback = fail
        LuaHTTPReplyCallback = fail
        LuaUIUpdatedCallback = fail
    )");
    processor->VstartDriverScript (1);
    const int port = openEventSources (*processor);

    for (const auto& callback : allCallbacks (port))
    {
        processor->VclearConsoleText();
        callback.raise (*processor);
        EXPECT_EQ (processor->VgetConsoleText(),
                   juce::String ("Unknown Error when trying to call ") + callback.name + "\n");
    }
}

TEST (VLuaDeviceDriverProcessorTest, CallbackErrorTextAndMissingCallbackGoToTheConsole)
{
    auto processor = makeProcessor ("function LuaDriverInitialization() end\n"
                                    "function LuaTimerCallback() error ('x', 0) end");
    processor->VstartDriverScript (1);
    // The UDP server must be open, or the datagram below would be dropped before the processor
    // looks for the callback.
    openEventSources (*processor);
    processor->VclearConsoleText();

    processor->timerCallback();
    EXPECT_EQ (processor->VgetConsoleText(), "x\n");

    const uint8_t datagram[] = { 1, 2 };
    // The script defines no UDP callback. The event is not skipped silently: the failed call adds
    // its own line after the earlier "x".
    processor->VudpServerMessageReceivedHandler (1, datagram, 2);
    EXPECT_EQ (processor->VgetConsoleText(), "x\nattempt to call a nil value\n");
}

TEST (VLuaDeviceDriverProcessorTest, ReplyFlagIsSetOnlyWhileAReplyCallbackRuns)
{
    // Each callback calls a script function whose replaced body notes the reply flag. The script
    // keeps its ID in a global during initialisation because the callbacks are not given it.
    VScriptedProcessor processor ("10.0.0.5", VmakeLuaDriver (R"(
        function LuaDriverInitialization (id) processor = id end
        function LuaURLReplyCallback (client) VURLJsonGetString (processor, client, "v") end
        function LuaHTTPReplyCallback (client) VURLJsonGetString (processor, client, "v") error ({}) end
        function LuaTimerCallback() VURLJsonGetString (processor, 1, "v") end
    )"), nullptr);
    processor.VstartDriverScript (2);

    // The HTTP callback raises an error after its call, so the timer that follows shows whether
    // the flag was cleared on the failing path too: the expected notes are true, true, false.
    processor.VurlReplyHandler (1, "http://127.0.0.1/", true, 200, true, "{}");
    processor.VcurlReplyHandler (1, 0, "x");
    processor.timerCallback();

    EXPECT_EQ (processor.inReplyDuringCall, (std::vector<bool> { true, true, false }));
    EXPECT_FALSE (processor.VisInReply()); // also after the failed HTTP callback
}

TEST (VLuaDeviceDriverProcessorTest, EventsOfObjectsThatAreNotOpenNeverReachTheScript)
{
    auto processor = makeProcessor (reportingScript);
    processor->VstartDriverScript (1);
    const int port = openEventSources (*processor);

    // Closed by the script: an event that arrives afterwards names no object.
    EXPECT_TRUE (processor->VTCPServerClose (1));
    EXPECT_TRUE (processor->VTCPClientClose (1));
    EXPECT_TRUE (processor->VUDPServerClose (1));
    processor->VclearConsoleText();
    const uint8_t bytes[] = { 'x' };
    // Handle 1 was open and is closed now, handle 7 never existed. The connection events carry no
    // server handle, so the port alone must show that no server is open on it.
    for (uint32_t handle : { 1u, 7u })
    {
        processor->VtcpServerConnectionCreatedHandler (5, nullptr, port);
        processor->VtcpServerConnectionClosedHandler (5, nullptr, port);
        processor->VtcpServerMessageReceivedHandler ((int) handle, 5, bytes, 1);
        processor->VtcpClientMessageReceivedHandler (handle, bytes, 1);
        processor->VudpServerMessageReceivedHandler ((int) handle, bytes, 1);
    }
    EXPECT_EQ (processor->VgetConsoleText(), "");

    // The script's own events still come.
    processor->VuiUpdated (nullptr, juce::var ("x"));
    EXPECT_EQ (processor->VgetConsoleText(), "ui,\"\",\"x\"\n");
}

TEST (VLuaDeviceDriverProcessorTest, StoppedProcessorRunsNoScript)
{
    auto processor = makeProcessor (reportingScript);
    processor->VstartDriverScript (1);
    const int port = openEventSources (*processor);
    // The stop comes before the clearing, so that text written up to then does not count. Timer,
    // reply and UI events need no open object, so their silence shows that a stopped processor
    // refuses the call itself.
    processor->VstopDriver();
    EXPECT_TRUE (processor->VisStopped());
    processor->VclearConsoleText();

    for (const auto& callback : allCallbacks (port))
        callback.raise (*processor);
    EXPECT_EQ (processor->VgetConsoleText(), "");
    EXPECT_FALSE (processor->isTimerRunning());
}

//==============================================================================
TEST (VLuaDeviceDriverProcessorTest, BudgetAndMemoryErrorsEndOnlyTheEntry)
{
    struct Case { const char* initialisation; const char* message; };
    // Two of the endless loops try to outlive the budget, through pcall and through an error
    // handler that itself never ends. The two pattern searches backtrack inside one library call,
    // where no Lua instruction runs, so the budget must reach into the matching. 2^31 - 2 lies one
    // below the bound at which Lua's own sort refuses, and 2^30 bytes are one gibibyte.
    const Case cases[] = {
        { "while true do end", "time budget of 200 ms" },
        { "while true do pcall (function() while true do end end) end", "time budget of 200 ms" },
        { "xpcall (function() error ('x') end, function() while true do end end)", "time budget of 200 ms" },
        { "('a'):rep (40):find (('a?'):rep (40) .. ('a'):rep (40))", "time budget of 200 ms" },
        { "('a'):rep (2e5):gsub ('.-.-.-.-b', '')", "time budget of 200 ms" },
        { "table.sort (setmetatable ({}, { __len = function() return 2^31 - 2 end }), rawequal)", "length beyond" },
        { "local s = string.rep ('x', 2^30)", "not enough memory" },
    };
    for (const auto& c : cases)
    {
        auto processor = makeProcessor (juce::String ("function LuaDriverInitialization() ") + c.initialisation + " end\n"
                                        "function LuaTimerCallback() error ('tick', 0) end",
                                        nullptr, {}, VsteppingScriptLimits (200));
        processor->VstartDriverScript (1);
        const auto console = processor->VgetConsoleText();
        EXPECT_TRUE (console.startsWith (processorStartOf (1) + VLuaDeviceDriverProcessor::initErrorText)) << console;
        EXPECT_TRUE (console.contains (c.message)) << console;

        processor->VclearConsoleText();
        // The same processor goes on: the error ended the initialisation but left the interpreter
        // and its global functions in working order.
        processor->timerCallback();
        EXPECT_EQ (processor->VgetConsoleText(), "tick\n");
    }
}

TEST (VLuaDeviceDriverProcessorTest, ScriptInterfaceIsRegisteredInOrderWithItsFailureResults)
{
    // The position in the table matters, because a function is run by its index. A function added
    // to the interface has to be added here at the same place.
    const char* names[] = {
        "VTCPServerSetup", "VTCPServerClose", "VTCPServerReplyMessage", "VTCPClientSetup", "VTCPClientClose",
        "VTCPClientIsConnected", "VTCPClientSendMessage", "VUDPServerSetup", "VUDPServerClose", "VUDPClientSendMessage",
        "VURLClientSetup", "VURLClientClose", "VURLSendGetRequest", "VURLSendBackgroundGetRequest", "VURLSendRequest",
        "VURLSendBackgroundRequest", "VURLJsonGetString", "VURLJsonGetInteger", "VURLJsonGetDouble", "VHTTPClientSetup",
        "VHTTPClientClose", "VHTTPSetPassword", "VHTTPSendRequest", "VHTTPSendBackgroundRequest", "VUIUpdateRequest",
        "VUIGetStatus", "VStartTimer", "VStopTimer", "VSleep", "VConsoleLog",
    };
    const auto& functions = VLuaScriptInterface::VgetFunctions();
    ASSERT_EQ (functions.size(), std::size (names));
    for (size_t i = 0; i < functions.size(); ++i)
        EXPECT_STREQ (functions[i].name, names[i]);

    // Each function called with text for the ID and with another processor's ID
    // gives its failure results and writes nothing to the console.
    auto processor = makeProcessor (R"(
        local calls = {
            { "VTCPServerSetup", 5000, 0 }, { "VTCPServerClose", 1 }, { "VTCPServerReplyMessage", 1, 1, "d" },
            { "VTCPClientSetup", "127.0.0.1", 5000, 0 }, { "VTCPClientClose", 1 }, { "VTCPClientIsConnected", 1 },
            { "VTCPClientSendMessage", 1, "d" }, { "VUDPServerSetup", 5000 }, { "VUDPServerClose", 1 },
            { "VUDPClientSendMessage", "127.0.0.1", 5000, 0, "d" }, { "VURLClientSetup" }, { "VURLClientClose", 1 },
            { "VURLSendGetRequest", 1, "http://127.0.0.1/" }, { "VURLSendBackgroundGetRequest", 1, "http://127.0.0.1/" },
            { "VURLSendRequest", 1, "u", "POST", "", "" }, { "VURLSendBackgroundRequest", 1, "u", "POST", "", "" },
            { "VURLJsonGetString", 1, "m" }, { "VURLJsonGetInteger", 1, "m" }, { "VURLJsonGetDouble", 1, "m" },
            { "VHTTPClientSetup" }, { "VHTTPClientClose", 1 }, { "VHTTPSetPassword", 1, "u:p" },
            { "VHTTPSendRequest", 1, "u", "GET", "", "" }, { "VHTTPSendBackgroundRequest", 1, "u", "GET", "", "" },
            { "VUIUpdateRequest", "Volume", "1" }, { "VUIGetStatus", "Volume" }, { "VStartTimer", 100 },
            { "VStopTimer" }, { "VSleep", 1 }, { "VConsoleLog", "x" },
        }
        local function describe (...)
            local parts = {}
            for i = 1, select ('#', ...) do
                local v = select (i, ...)
                parts[#parts + 1] = (math.type (v) or type (v)) .. ":" .. tostring (v)
            end
            return table.concat (parts, " ")
        end
        function LuaDriverInitialization (id)
            local lines = {}
            for _, call in ipairs (calls) do
                local f = _G[call[1]]
                local text = describe (f ("abc", table.unpack (call, 2)))
                local other = describe (f (id + 1, table.unpack (call, 2)))
                lines[#lines + 1] = call[1] .. "=" .. text .. (text == other and "" or " DIFFERS")
            end
            error (table.concat (lines, "\n"), 0)
        end
    )");
    // The script calls each function twice, with "abc" and with ID 2 in place of its own ID 1, and
    // appends DIFFERS when the two refusals are not the same. A line gives type and value of each
    // result, for example "VTCPServerSetup=float:0.0".
    processor->VstartDriverScript (1);

    // A refused setup gives handle 0, a refused foreground request an empty text with status 400,
    // and a refused close plain false. The empty text leaves "string:" with nothing behind it. No
    // line for VConsoleLog's "x" appears, since a refused call writes nothing.
    const juce::String expected = "VTCPServerSetup=float:0.0\nVTCPServerClose=boolean:false\n"
                                  "VTCPServerReplyMessage=boolean:false\nVTCPClientSetup=float:0.0\n"
                                  "VTCPClientClose=boolean:false\nVTCPClientIsConnected=boolean:false\n"
                                  "VTCPClientSendMessage=boolean:false\nVUDPServerSetup=float:0.0\n"
                                  "VUDPServerClose=boolean:false\nVUDPClientSendMessage=boolean:false\n"
                                  "VURLClientSetup=float:0.0\nVURLClientClose=boolean:false\n"
                                  "VURLSendGetRequest=string: float:400.0 boolean:false\n"
                                  "VURLSendBackgroundGetRequest=boolean:false\n"
                                  "VURLSendRequest=string: float:400.0 boolean:false\n"
                                  "VURLSendBackgroundRequest=boolean:false\nVURLJsonGetString=boolean:false\n"
                                  "VURLJsonGetInteger=boolean:false\nVURLJsonGetDouble=boolean:false\n"
                                  "VHTTPClientSetup=float:0.0\nVHTTPClientClose=boolean:false\n"
                                  "VHTTPSetPassword=boolean:false\nVHTTPSendRequest=string: float:400.0\n"
                                  "VHTTPSendBackgroundRequest=boolean:false\nVUIUpdateRequest=boolean:false\n"
                                  "VUIGetStatus=string:\nVStartTimer=boolean:false\nVStopTimer=boolean:false\n"
                                  "VSleep=boolean:false\nVConsoleLog=boolean:false\n";
    EXPECT_EQ (processor->VgetConsoleText(), processorStartOf (1) + VLuaDeviceDriverProcessor::initErrorText + expected);
}

TEST (VLuaDeviceDriverProcessorTest, ScriptFunctionsServeOnlyTheirOwnProcessorWithWellTypedArguments)
{
    // A second processor running under ID 2 makes the foreign ID in the script a real one, so the
    // refusal is not just that of an unknown ID.
    auto other = makeProcessor ("function LuaDriverInitialization() end");
    other->VstartDriverScript (2);

    VScriptedProcessor processor ("10.0.0.5", VmakeLuaDriver (R"(
        function LuaDriverInitialization (id)
            local results = {
                VConsoleLog (id, "own"),
                VConsoleLog (2, "other processor"),
                VConsoleLog ("abc", "text for the ID"),
                VConsoleLog (math.tointeger (id) .. ".9", 5),
                VConsoleLog (id, {}),
                VUIUpdateRequest (id, "Volume", {}),
                VUIUpdateRequest (id, "Volume"),
                VTCPServerReplyMessage (id, 1, 2, "a\0b"),
                VStartTimer (id, "50"),
                VStartTimer (id, "fifty"),
            }
            for i = 1, 10 do results[i] = tostring (results[i]) end
            error (table.concat (results, ","), 0)
        end
    )"), nullptr);
    processor.VstartDriverScript (1);

    // Ten answers for ten calls. The ID "1.9" is text but converts and is cut to 1, so that call
    // is served, and its number 5 is taken as text. A table is refused as a log text but accepted
    // as a UI value, and "fifty" is no number.
    EXPECT_EQ (processor.VgetConsoleText(), processorStartOf (1) + VLuaDeviceDriverProcessor::initErrorText
                                                + "true,false,false,true,false,true,true,true,true,false\n");
    // Six calls answered true and six are recorded; the four refused ones never reached a function
    // body. The text "50" passed for the timer counts as a number.
    EXPECT_EQ (processor.calls, juce::StringArray ({ "VConsoleLog|own", "VConsoleLog|5", "VUIUpdateRequest|Volume|",
                                                     "VUIUpdateRequest|Volume|",
                                                     "VTCPServerReplyMessage|1|2|a", "VStartTimer|50" }));
    EXPECT_EQ (other->VgetConsoleText(), processorStartOf (2) + VLuaDeviceDriverProcessor::completeText);
}

//==============================================================================
TEST (VLuaDeviceDriverProcessorTest, RestartKeepsTheIDAndStartsAfreshWithTheNewScript)
{
    auto processor = makeProcessor ("function LuaDriverInitialization (id) error ('first ' .. id, 0) end");
    processor->VstartDriverScript (4);

    bool bound = false;
    auto server = std::make_unique<VUDPLuaServer> (0, bound);
    ASSERT_TRUE (bound);
    const int port = server->VgetBoundPort();
    EXPECT_EQ (processor->VaddUDPServer (std::move (server)), 1u);

    processor->VrestartWithScript ("function LuaDriverInitialization (id) error ('second ' .. id, 0) end");
    EXPECT_EQ (processor->VgetProcessorID(), 4);
    EXPECT_EQ (processor->VgetConsoleText(), processorStartOf (4) + VLuaDeviceDriverProcessor::initErrorText + "second 4.0\n");
    EXPECT_EQ (processor->VgetUDPServerCount(), 0);

    juce::DatagramSocket peer (false);
    // Binding the same port from outside succeeds only if the restart really closed the earlier
    // server, which was still open when the new script began.
    EXPECT_TRUE (peer.bindToPort (port, "127.0.0.1")) << "the earlier run's port stays taken";
    peer.shutdown();

    bool boundAgain = false;
    EXPECT_EQ (processor->VaddUDPServer (std::make_unique<VUDPLuaServer> (0, boundAgain)), 1u);

    // An empty override goes back to the driver's own script.
    processor->VrestartWithScript ({});
    EXPECT_TRUE (processor->VgetConsoleText().endsWith ("first 4.0\n"));
}

TEST (VLuaDeviceDriverProcessorTest, UdpServerDeliversDatagramsUntilTheDriverStops)
{
    auto processor = makeProcessor (R"(
        function LuaDriverInitialization() end
        function LuaUDPServerMessageReceivedCallback (server, data)
            error (string.format ("udp %s %q", server, data), 0)
        end
    )");
    processor->VstartDriverScript (1);

    bool bound = false;
    auto server = std::make_unique<VUDPLuaServer> (0, bound);
    ASSERT_TRUE (bound);
    const int port = server->VgetBoundPort();
    ASSERT_EQ (processor->VaddUDPServer (std::move (server)), 1u);
    auto client = processor->VgetUDPClient();
    ASSERT_NE (client, nullptr);
    EXPECT_EQ (processor->VgetUDPClient(), client);

    const char datagram[] = { 'a', 0, 'b' };
    ASSERT_TRUE (client->VsendMessage ("127.0.0.1", port, datagram, 3));
    // The datagram is delivered on another thread, so the test waits for the text instead of
    // reading the console once.
    EXPECT_TRUE (VwaitUntil ([&] { return processor->VgetConsoleText().contains ("udp 1.0 \"a\\0b\"\n"); }));

    processor->VstopDriver();
    EXPECT_EQ (processor->VgetUDPServerCount(), 0);
    EXPECT_FALSE (processor->VhasUDPClient());
    // After the stop a request must not bring a new client to life, and a new server is refused
    // with handle 0; otherwise its socket would outlive the stopped driver.
    EXPECT_EQ (processor->VgetUDPClient(), nullptr);
    bool refused = false;
    EXPECT_EQ (processor->VaddUDPServer (std::make_unique<VUDPLuaServer> (0, refused)), 0u);

    juce::DatagramSocket peer (false);
    EXPECT_TRUE (peer.bindToPort (port, "127.0.0.1"));
}

//==============================================================================
