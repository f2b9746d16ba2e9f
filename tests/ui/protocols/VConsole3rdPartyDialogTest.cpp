// The raw-command editor and its test screen against simulated devices on loopback:
// the bytes each test puts on the wire, what the test screen makes of the replies,
// the editor's visibility rules and refusals, "Ok" and "Cancel", and the tests of
// the working copy that must end before the copy is reloaded or destroyed.
#include "peers/VLoopbackPeers.h"
#include "peers/VSimulatedProtocolDevice.h"
#include "ui/protocols/VRawCommandTestSupport.h"

#include "devices/thirdparty/VDSP3rdPartyTestProcessor.h"
#include "net/VNetTestSupport.h"

#include <atomic>

namespace
{
/** What a device on loopback needs in a parameter's attributes. */
juce::String deviceAt (int port, int transport = 0)
{
    return "IP=\"127.0.0.1\" PORT=\"" + juce::String (port) + "\" TRANSPORT=\"" + juce::String (transport) + "\" ";
}

std::string bytesOf (const juce::MemoryBlock& block)
{
    // The size is passed explicitly, so a zero byte inside a command does not cut the text short.
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

/** The raw-command service with a connection check that waits until released, so
    that a test can press the button again while the check surely runs. */
class HeldConnectionCheckService : public V3rdPartyService
{
public:
    using V3rdPartyService::V3rdPartyService;

    bool VcheckTCPConnection (const juce::String& address, int port) override
    {
        // Counted before the wait, so a test that sees 1 knows the check has begun and is being
        // held.
        ++checks;
        // The wait is limited to ten seconds, so a test that fails before signalling does not
        // leave the checking thread blocked for good.
        release.wait (10000);
        return V3rdPartyService::VcheckTCPConnection (address, port);
    }

    // Atomic because the checking thread raises it while the test thread polls it.
    std::atomic<int> checks { 0 };
    // A JUCE event resets itself by default, so one signal lets one waiting check go on.
    juce::WaitableEvent release;
};
} // namespace

// Each test makes a control from a string of attributes, opens the editor on it and works on the
// editor's own copy of the parameter. The test buttons open a second dialog that runs the command
// on that copy in the background, so tests wait for the run to end before reading cells or status.
// Dialogs are shared instances that are reused, which is why tests close them, the test screen
// before the editor.
class RawCommandTests : public RawCommandScreens
{
protected:
    /** Presses a test button of the editor and waits for the test to end. */
    VConsole3rdPartyTestScreen& runTest (VConsole3rdPartyScreen& screen, bool read)
    {
        click (screen, read ? screen.VgetTestReadButton() : screen.VgetTestWriteButton());
        // Fetched after the click, since pressing the button is what opens the test screen and
        // starts the run.
        auto& test = testScreen();
        // A plain expectation, so a run that outlasts ten seconds is reported and the caller still
        // gets its screen.
        EXPECT_TRUE (VwaitUntil ([&] { return ! test.VisTestRunning(); }, 10000));
        return test;
    }

    juce::String statusOf (VConsole3rdPartyTestScreen& test, juce::Colour* colour = nullptr)
    {
        juce::String text;
        juce::Colour shown;
        // "(none)" stands for a status line that is not shown, which lets a test compare for its
        // absence like for a text.
        if (! test.VgetStatusLine (text, shown))
            return "(none)";
        if (colour != nullptr)
            *colour = shown;
        return text;
    }
};

//==============================================================================
TEST_F (RawCommandTests, TheWriteTestDeliversTheFramedCommandAndJudgesTheReply)
{
    // The framing can be followed in the first case: start byte 02, the command 41, then the
    // terminator 0D 0F. With end type 0 only 02 41 goes out. Without an end byte in the reply, or
    // without one configured, the screen shows message 148 and no reply cells.
    const struct
    {
        const char* name;
        int endType;        // 0 none, 3 the two-byte terminator
        std::string reply;  // what the device answers
        std::string sent;   // what reaches it
        int status;         // the message on the status line
        size_t replyCells;
    } cases[] = {
        { "short reply", 3, "\x06\x0F", "\x02\x41\x0D\x0F", 151, 2 },
        { "no end byte in 100 bytes", 3, std::string (100, 'A'), "\x02\x41\x0D\x0F", 148, 0 },
        { "no end byte configured", 0, "ignored", "\x02\x41", 148, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The device is given 0F, the last byte of the two-byte terminator.
        VSimulatedProtocolDevice device ("127.0.0.1", '\x0F');
        ASSERT_TRUE (device.Vlisten());
        device.VsetReply (c.sent, c.reply);
        // String format 1 means hex, so WRITE_RAW "41" is the single byte 0x41 and not two
        // characters.
        auto* control = rawControl (deviceAt (device.VgetPort()) + "START_TYPE=\"1\" START_RAW=\"2\" STRING_FORMAT=\"1\" "
                                    "WRITE_ENABLE=\"TRUE\" WRITE_RAW=\"41\" END_TYPE=\"" + juce::String (c.endType) + "\"");
        auto& screen = open (*control);
        // Taken after the editor has opened, so the one further launch must be the test dialog.
        const auto launchesBefore = launcher.launcher.launches.size();
        auto& test = runTest (screen, false);

        ASSERT_EQ (launcher.launcher.launches.size(), launchesBefore + 1);
        EXPECT_EQ (launcher.launcher.launches.back().title, caption (482));
        // The device receives on its own time, so arrival is waited for instead of being read at
        // once.
        EXPECT_TRUE (VwaitUntil ([&] { return device.VgetReceived (1) == c.sent; }));
        EXPECT_EQ (bytesOf (test.VgetParameter()->VgetTestCommand()), c.sent);
        const auto sent = test.VgetSentCells();
        EXPECT_EQ (hexOfCells (sent), hexOf (juce::MemoryBlock (c.sent.data(), c.sent.size())));
        // Asserted before the cells are indexed; a wrong count would otherwise lead to reading
        // past the end.
        ASSERT_EQ (sent.size(), c.sent.size());
        // Roles tell the added bytes from the command: 02 comes from the start byte setting, 41
        // from the user's text.
        EXPECT_EQ (sent[0].role, VRawCommandCells::Role::framing);
        EXPECT_EQ (sent[1].role, VRawCommandCells::Role::none);
        EXPECT_EQ (sent[1].label, "A") << "printable bytes carry their character";
        EXPECT_TRUE (sent[0].label.isEmpty());
        EXPECT_EQ (test.VgetReplyCells().size(), c.replyCells);
        EXPECT_EQ (statusOf (test), message (c.status));
        EXPECT_TRUE (warningsSince (0).isEmpty());
        // The control's own parameter never takes part in a test.
        EXPECT_EQ (parameterOf (*control)->VgetTestCommand().getSize(), 0u);
        // The test dialog lies on top of the editor and is closed first. Both must be closed
        // before the next case opens them again.
        launcher.launcher.VcloseDialog (VConsole3rdPartyTestDialog::okResult);
        launcher.launcher.VcloseDialog (VConsole3rdPartyDialog::cancelResult);
    }
}

TEST_F (RawCommandTests, TheReadTestFillsInTheChecksumOfTheFramedCommand)
{
    VSimulatedProtocolDevice device ("127.0.0.1", '\r');
    ASSERT_TRUE (device.Vlisten());
    // The command "10 20 00" is framed as 02 10 20 00 0D. Position 4, counted from one with the
    // start byte included, is replaced by the sum of the bytes before it: 02 + 10 + 20 = 32 in
    // hex.
    const std::string request = "\x02\x10\x20\x32\x0D";
    device.VsetReply (request, "\x02\x41\x0D");
    auto* control = rawControl (deviceAt (device.VgetPort()) + "START_TYPE=\"1\" START_RAW=\"2\" STRING_FORMAT=\"1\" "
                                "END_TYPE=\"1\" CHECK_SUM=\"1\" CHECK_SUM_START=\"4\" CHECK_SUM_LENGTH=\"1\" "
                                "READ_ENABLE=\"TRUE\" READ_RAW=\"10 20 00\" READ_RESULT_RAW=\"41 42 43\"");
    auto& screen = open (*control);
    ASSERT_TRUE (screen.VgetTestReadButton().isVisible());
    auto& test = runTest (screen, true);

    EXPECT_EQ (launcher.launcher.launches.back().title, caption (483));
    // Comparing the whole list also shows that the request was sent once.
    EXPECT_EQ (device.VgetRequests(), std::vector<std::string> { request });
    const auto sent = test.VgetSentCells();
    EXPECT_EQ (hexOfCells (sent), "02 10 20 32 0d");
    ASSERT_EQ (sent.size(), 5u);
    // Index 3 is checksum position 4. It has a role of its own, distinct from the carriage return
    // behind it, which is framing.
    EXPECT_EQ (sent[3].role, VRawCommandCells::Role::checksum);
    EXPECT_EQ (sent[4].role, VRawCommandCells::Role::framing);
    EXPECT_EQ (hexOfCells (test.VgetReplyCells()), "02 41 0d");
    // The reply 02 41 0D does not match the expected bytes 41 42 43, so the status is the one for
    // a mismatch, although the bytes received are still shown.
    EXPECT_EQ (statusOf (test), message (150));
}

TEST_F (RawCommandTests, TheReadTestDecodesAMatchingReplyOnly)
{
    // Value start 3 and length 3 pick "123" out of "V=123"; one decimal and the unit make it
    // "123.0 dB". "X=123" has the same length but fails at its first character, so no value is
    // decoded.
    const struct
    {
        const char* name;
        std::string reply;
        juce::String status;
        bool black;
    } cases[] = {
        { "matching", "V=123\r", message (149) + "123.0" + " dB", true }, // the text is the shown value
        { "mismatching", "X=123\r", message (150), false },
        { "silent until closed", "", message (148), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VSimulatedProtocolDevice device ("127.0.0.1", '\r');
        ASSERT_TRUE (device.Vlisten());
        // For the silent case no reply is registered, so the device takes the request and says
        // nothing.
        if (! c.reply.empty())
            device.VsetReply ("?V\r", c.reply);
        auto* control = rawControl (deviceAt (device.VgetPort()) + "STRING_FORMAT=\"0\" END_TYPE=\"1\" "
                                    "READ_ENABLE=\"TRUE\" READ_RAW=\"?V\" READ_RESULT_RAW=\"V=000\" "
                                    "VALUE_FORMAT=\"1\" DSP_DECIMAL=\"1\" DSP_MAX=\"1000\" DSP_UNIT=\" dB\" "
                                    "READ_RESULT_VALUE_START=\"3\" READ_RESULT_VALUE_LENGTH=\"3\"");
        auto& screen = open (*control);
        // runTest() cannot be used here: in the silent case the device has to close the connection
        // between the click and the wait for the end.
        click (screen, screen.VgetTestReadButton());
        if (c.reply.empty())
        {
            // Closing only after the request has arrived makes the test end while it waits for a
            // reply and not while it connects.
            ASSERT_TRUE (VwaitUntil ([&] { return device.VgetRequests().size() == 1; }));
            device.VcloseAll();
        }
        auto& test = testScreen();
        ASSERT_TRUE (VwaitUntil ([&] { return ! test.VisTestRunning(); }, 10000));

        EXPECT_EQ (device.VgetRequests(), std::vector<std::string> { "?V\r" });
        // The end byte counts as a cell too: both replies of six bytes give six cells, and the
        // silent case gives none.
        EXPECT_EQ (test.VgetReplyCells().size(), c.reply.size());
        juce::Colour colour;
        EXPECT_EQ (statusOf (test, &colour), c.status);
        // The colour was filled in by statusOf() in the line before. Black is reserved for a
        // decoded value; the two failures must use another colour.
        EXPECT_EQ (colour == juce::Colours::black, c.black);
        launcher.launcher.VcloseDialog (VConsole3rdPartyTestDialog::okResult);
        launcher.launcher.VcloseDialog (VConsole3rdPartyDialog::cancelResult);
    }
}

TEST_F (RawCommandTests, AUDPWriteTestReachesTheSinkAndShowsNoReply)
{
    // The sink takes datagrams and does not answer. The test therefore ends after sending and has
    // no reply to judge.
    VLoopbackUdpSink sink;
    // 16 bytes: the sixteenth starts a second row.
    auto* control = rawControl (deviceAt (sink.VgetPort(), 1) + "STRING_FORMAT=\"0\" WRITE_ENABLE=\"TRUE\" "
                                "WRITE_RAW=\"ABCDEFGHIJKLMNOP\"");
    auto& screen = open (*control);
    auto& test = runTest (screen, false);

    EXPECT_EQ (sink.Vreceive (2000), "ABCDEFGHIJKLMNOP");
    const auto sent = test.VgetSentCells();
    ASSERT_EQ (sent.size(), 16u);
    // Fifteen cells fit in a row: index 14 is still level with index 0, while index 15 lies lower
    // and starts at the left edge again.
    EXPECT_EQ (sent[14].area.getY(), sent[0].area.getY());
    EXPECT_GT (sent[15].area.getY(), sent[14].area.getY());
    EXPECT_EQ (sent[15].area.getX(), sent[0].area.getX());
    EXPECT_TRUE (test.VgetReplyCells().empty());
    // No status line at all, in contrast to TCP, where a missing reply gives message 148.
    EXPECT_EQ (statusOf (test), "(none)");
    EXPECT_FALSE (test.VgetLabel (VConsole3rdPartyTestScreen::replyTitleLabel).isVisible());
}

TEST_F (RawCommandTests, TheConnectionTestShowsItsOutcomeAndRunsOnceAtATime)
{
    VSimulatedProtocolDevice device;
    ASSERT_TRUE (device.Vlisten());
    // A loopback port on which nothing accepts connections, for the refused case.
    const VLoopbackClosedPort closed;
    // The colours are opaque ARGB values, green for a connection made and red for one refused.
    const struct
    {
        int port;
        int caption;
        juce::uint32 colour;
    } cases[] = {
        { device.VgetPort(), 512, 0xff008000 },
        { closed.VgetPort(), 513, 0xffff0000 },
    };
    for (const auto& c : cases)
    {
        auto* control = rawControl (deviceAt (c.port) + "WRITE_ENABLE=\"TRUE\" WRITE_RAW=\"W\"");
        auto& screen = open (*control);
        ASSERT_TRUE (screen.VgetConnectionTestButton().isVisible());
        // Caption 510 is the state before a test; 511 shows while one runs, then 512 or 513 for
        // its outcome.
        EXPECT_EQ (screen.VgetConnectionStatusLabel().getText(), caption (510));
        click (screen, screen.VgetConnectionTestButton());
        // The end of the check does not by itself update the label in this test, so the screen is
        // refreshed by hand afterwards.
        ASSERT_TRUE (VwaitUntil ([&] { return ! screen.VisConnectionTestRunning(); }, 10000));
        screen.VrefreshFromParameter(); // what the timer does once a second
        EXPECT_EQ (screen.VgetConnectionStatusLabel().getText(), caption (c.caption));
        EXPECT_EQ (screen.VgetConnectionStatusLabel().findColour (juce::Label::textColourId).getARGB(), c.colour);
        EXPECT_TRUE (screen.VgetConnectionTestButton().isEnabled());
        launcher.launcher.VcloseDialog (VConsole3rdPartyDialog::cancelResult);
    }

    // A second press while the check runs: message 158, and no second check.
    HeldConnectionCheckService held (shortTimings());
    held.VstartClients();
    // The held service takes the place of the fixture's before the editor opens. It is a local
    // object, so the fixture's service has to be put back before this test returns.
    VDSPServices::VsetThirdPartyService (&held);
    auto* control = rawControl (deviceAt (device.VgetPort()) + "WRITE_ENABLE=\"TRUE\" WRITE_RAW=\"W\"");
    auto& screen = open (*control);
    click (screen, screen.VgetConnectionTestButton());
    // From here the check is known to be inside the held call, so the second press cannot come too
    // early or too late.
    ASSERT_TRUE (VwaitUntil ([&] { return held.checks.load() == 1; }));
    EXPECT_EQ (screen.VgetConnectionStatusLabel().getText(), caption (511));
    EXPECT_FALSE (screen.VgetConnectionTestButton().isEnabled());
    prompts.service.VqueueAlertAnswer (0);
    // Remembers how many prompts there were, so that only those raised by the second press are
    // compared.
    const auto before = prompts.service.prompts.size();
    click (screen, screen.VgetConnectionTestButton());
    EXPECT_EQ (warningsSince (before), juce::StringArray (message (158)));
    // Lets the held check go on to the real connection attempt, which succeeds since the device is
    // listening.
    held.release.signal();
    ASSERT_TRUE (VwaitUntil ([&] { return ! screen.VisConnectionTestRunning(); }, 10000));
    EXPECT_EQ (held.checks.load(), 1) << "no second thread";
    screen.VrefreshFromParameter();
    EXPECT_EQ (screen.VgetConnectionStatusLabel().getText(), caption (512));
    launcher.launcher.VcloseDialog (VConsole3rdPartyDialog::cancelResult);
    // The order matters: first the dialogs go, as they may still use the service, then the
    // fixture's service is put back, and last the held one is stopped, before it is destroyed at
    // the end of the test.
    VdeleteAllDialogs();
    VDSPServices::VsetThirdPartyService (&service);
    held.VstopClients();
}

//==============================================================================
TEST_F (RawCommandTests, TheEditorsVisibilityRulesAndRefusals)
{
    // A meter reads only.
    auto* meter = rawControl (deviceAt (5000) + "WRITE_ENABLE=\"TRUE\" WRITE_RAW=\"W\"");
    // The control may be read but not written. This wins over the attributes, which ask for
    // writing.
    auto& screen = open (*meter, true, false);
    EXPECT_FALSE (screen.VgetWriteToggle().isEnabled());
    EXPECT_FALSE (screen.VgetTestWriteButton().isVisible());
    launcher.launcher.VcloseDialog (VConsole3rdPartyDialog::cancelResult);

    // UDP switches reading off and hides "Keep connected" and the connection test.
    auto* control = rawControl (deviceAt (5000) + "READ_ENABLE=\"TRUE\" READ_RAW=\"R\" READ_RESULT_RAW=\"V\"");
    // The returned screen is ignored because it is the one already referred to: reopening loads
    // another working copy into the same editor.
    open (*control);
    EXPECT_TRUE (screen.VgetKeepConnectedToggle().isVisible());
    EXPECT_TRUE (screen.VgetConnectionTestButton().isVisible());
    // List IDs are one higher than the stored value, since JUCE reserves ID 0 for no selection: ID
    // 2 gives transport 1.
    choose (screen.VgetProtocolList(), 2);
    EXPECT_EQ (screen.VgetWorkingCopy().VgetTransport(), 1);
    EXPECT_FALSE (screen.VgetWorkingCopy().VgetReadEnable());
    EXPECT_FALSE (screen.VgetReadToggle().isEnabled());
    EXPECT_FALSE (screen.VgetKeepConnectedToggle().isVisible());
    EXPECT_FALSE (screen.VgetConnectionTestButton().isVisible());
    // Back to TCP, since the port cases below look at the connection test button, which UDP hides.
    choose (screen.VgetProtocolList(), 1);

    // Ports: 65535 is stored but not tested; outside 1 to 65535 is refused.
    const struct
    {
        const char* text;
        int stored;
        bool testShown;
        int warning;
    } ports[] = {
        { "65535", 65535, false, 0 },
        { "65534", 65534, true, 0 },
        { "65536", 65534, true, 143 },
        { "0", 65534, true, 143 },
    };
    // The cases build on each other: after 65534 is accepted, the refused 65536 and 0 must leave
    // it both in the copy and in the editor.
    for (const auto& p : ports)
    {
        if (p.warning != 0)
            prompts.service.VqueueAlertAnswer (0);
        const auto before = prompts.service.prompts.size();
        commit (screen, screen.VgetPortEditor(), p.text);
        EXPECT_EQ (screen.VgetWorkingCopy().VgetPort(), p.stored) << p.text;
        EXPECT_EQ (screen.VgetConnectionTestButton().isVisible(), p.testShown) << p.text;
        EXPECT_EQ (screen.VgetPortEditor().getText(), juce::String (p.stored)) << p.text;
        EXPECT_EQ (warningsSince (before), p.warning == 0 ? juce::StringArray() : juce::StringArray (message (p.warning)));
    }
    prompts.service.VqueueAlertAnswer (0);
    auto before = prompts.service.prompts.size();
    // An address of three parts is refused with message 53, and the copy keeps the full one.
    commit (screen, screen.VgetIPEditor(), "127.0.0");
    EXPECT_EQ (warningsSince (before), juce::StringArray (message (53)));
    EXPECT_EQ (screen.VgetWorkingCopy().VgetIPAddress(), "127.0.0.1");

    // A hex text that does not convert stays typed and is refused.
    choose (screen.VgetStringFormatList(), 2);
    // The control was made for reading only, so writing is switched on before a write command can
    // be typed.
    click (screen, screen.VgetWriteToggle());
    ASSERT_TRUE (screen.VgetWorkingCopy().VgetWriteEnable());
    type (screen, Command::write, "41");
    prompts.service.VqueueAlertAnswer (0);
    before = prompts.service.prompts.size();
    // "100" does not fit in one byte, so the text cannot be converted. Unlike the port editor,
    // this one keeps the refused text for correcting while the copy keeps "41".
    type (screen, Command::write, "1 100");
    EXPECT_EQ (warningsSince (before), juce::StringArray (message (147)));
    EXPECT_EQ (screen.VgetWorkingCopy().VgetWriteRaw(), "41");
    EXPECT_EQ (screen.VgetCommandEditor (Command::write).getText(), "1 100");

    // Nothing of it reached the control.
    EXPECT_EQ (parameterOf (*control)->VgetTransport(), 0);
    // The copy holds port 65534 by now; the control still has the 5000 it was made with.
    EXPECT_EQ (parameterOf (*control)->VgetPort(), 5000);
}

TEST_F (RawCommandTests, FormatAndFramingEditsKeepThePositionListsTrue)
{
    // As plain text "AB" is two bytes, and the value field covers the second one, "B". This is
    // valid until the format changes.
    auto* control = rawControl (deviceAt (5000) + "STRING_FORMAT=\"0\" VALUE_FORMAT=\"1\" WRITE_ENABLE=\"TRUE\" WRITE_RAW=\"AB\" "
                                "WRITE_VALUE_START=\"2\" WRITE_VALUE_LENGTH=\"1\"");
    auto& screen = open (*control);
    auto& working = screen.VgetWorkingCopy();
    ASSERT_EQ (working.VgetWriteValueStart(), 2);

    // "AB" read as hex is the one byte AB: the value field no longer fits.
    choose (screen.VgetStringFormatList(), 2);
    EXPECT_EQ (hexOf (working.VgetWriteBytes()), "ab");
    // -1 stands for no position. Start 2 lies outside a message of one byte, so both start and
    // length are cleared instead of pointing past its end.
    EXPECT_EQ (working.VgetWriteValueStart(), -1);
    EXPECT_EQ (working.VgetWriteValueLength(), -1);
    EXPECT_EQ (screen.VgetByteCells (Command::write).size(), 1u);
    EXPECT_EQ (screen.VgetByteCells (Command::write)[0].label, "AB") << "cells carry their token";

    // A four-byte value: only 4 in both length lists.
    click (screen, screen.VgetReadToggle());
    // Reading is switched on so that the request and the reply can be typed. The write command
    // gets five bytes and the reply six, enough for a four-byte value in both.
    type (screen, Command::write, "01 02 03 04 05");
    type (screen, Command::read, "10");
    type (screen, Command::reply, "20 21 22 23 24 25");
    choose (screen.VgetValueFormatList(), 3);
    ASSERT_EQ (working.VgetValueFormat(), 2);
    EXPECT_EQ (itemIDs (screen.VgetWriteValueLengthList()), std::vector<int> { 4 });
    EXPECT_EQ (itemIDs (screen.VgetReadValueLengthList()), std::vector<int> { 4 });

    // A value start that would run past the message is refused.
    choose (screen.VgetWriteValueLengthList(), 4);
    ASSERT_EQ (working.VgetWriteValueLength(), 4);
    bool changed = false;
    // Start 3 with length 4 would need bytes 3 to 6 of a message of five. The parameter refuses
    // this by itself, independently of what the list offers.
    EXPECT_FALSE (working.VsetWriteValueStart (3, changed));
    for (int id : itemIDs (screen.VgetWriteValueStartList()))
        EXPECT_LE (id + 3, 5) << "offered start " << id;
    // 3 is not among the offered starts, so choosing it must leave the position unset.
    choose (screen.VgetWriteValueStartList(), 3);
    EXPECT_EQ (working.VgetWriteValueStart(), -1);
    choose (screen.VgetWriteValueStartList(), 2);
    EXPECT_EQ (working.VgetWriteValueStart(), 2);
    const auto cells = screen.VgetByteCells (Command::write);
    ASSERT_EQ (cells.size(), 5u);
    EXPECT_EQ (cells[0].role, VRawCommandCells::Role::none);
    // Start 2 with length 4 covers positions 2 to 5, which are the indexes 1 to 4.
    for (size_t i = 1; i < 5; ++i)
        EXPECT_EQ (cells[i].role, VRawCommandCells::Role::value) << i;

    // A checksum over one byte, then a start byte: position 1 leaves every start list.
    choose (screen.VgetCheckSumList(), 2);
    ASSERT_TRUE (screen.VgetCheckSumStartList().isVisible());
    const auto hasOne = [] (const std::vector<int>& ids) { return std::find (ids.begin(), ids.end(), 1) != ids.end(); };
    // Without a start byte position 1 is an ordinary command byte and may begin the checksum
    // range. This is the state the next step has to change.
    EXPECT_TRUE (hasOne (itemIDs (screen.VgetCheckSumStartList())));
    choose (screen.VgetStartByteList(), 2);
    EXPECT_EQ (working.VgetStartType(), 1);
    EXPECT_EQ (working.VgetStartRaw(), 2);
    // The start byte now occupies position 1, so neither a checksum nor a value may begin there,
    // in the command or in the reply.
    for (auto* box : { &screen.VgetCheckSumStartList(), &screen.VgetWriteValueStartList(), &screen.VgetReadValueStartList() })
        EXPECT_FALSE (hasOne (itemIDs (*box)));
    EXPECT_EQ (screen.VgetByteCells (Command::write)[0].role, VRawCommandCells::Role::framing);

    // The processor-series check character: no lists, its length is 1.
    choose (screen.VgetCheckSumList(), 4);
    EXPECT_EQ (working.VgetCheckSum(), 3);
    // The length is set by the choice itself, so there is nothing left for the two lists to ask
    // and both are hidden.
    EXPECT_EQ (working.VgetCheckSumLength(), 1);
    EXPECT_FALSE (screen.VgetCheckSumStartList().isVisible());
    EXPECT_FALSE (screen.VgetCheckSumLengthList().isVisible());
}

TEST_F (RawCommandTests, OkCopiesTheWorkingCopyIntoTheControlAndCancelDoesNot)
{
    // Cancel comes first and Ok second, each on a control of its own, so no change can carry over.
    for (const bool ok : { false, true })
    {
        SCOPED_TRACE (ok ? "Ok" : "Cancel");
        auto* control = rawControl (deviceAt (5000) + "VALUE_FORMAT=\"1\" DSP_MAX=\"10\" WRITE_ENABLE=\"TRUE\" WRITE_RAW=\"W\"");
        auto& screen = open (*control);
        commit (screen, screen.VgetPortEditor(), "6000");
        commit (screen, screen.VgetMaxEditor(), "250");
        commit (screen, screen.VgetMinEditor(), "-5");
        // Asserted on the copy first: otherwise an edit that never arrived would look like a
        // correct Cancel.
        ASSERT_EQ (screen.VgetWorkingCopy().VgetDSPMax(), 250);
        ASSERT_EQ (screen.VgetWorkingCopy().VgetDSPMin(), -5);
        // Edits alone must not mark the control as modified; only Ok may do that.
        ASSERT_FALSE (control->VisModified());

        dialog->buttonClicked (ok ? &dialog->VgetOkButton() : &dialog->VgetCancelButton());
        auto* parameter = parameterOf (*control);
        EXPECT_EQ (parameter->VgetPort(), ok ? 6000 : 5000);
        EXPECT_EQ (parameter->VgetDSPMax(), ok ? 250 : 10);
        EXPECT_EQ (control->VisModified(), ok);
        // Ok also passes the value range on to the control, with a step of 1. After Cancel the
        // three still hold their unset marks; an unset step uses the same constant as an unset
        // maximum.
        EXPECT_EQ (control->VgetControlMaxValue(), ok ? 250 : VControlBaseComponent::notSetMaximum);
        EXPECT_EQ (control->VgetControlMinValue(), ok ? -5 : VControlBaseComponent::notSetMinimum);
        EXPECT_EQ (control->VgetControlStepValue(), ok ? 1 : VControlBaseComponent::notSetMaximum);
        ASSERT_FALSE (catcher.results.empty());
        EXPECT_EQ (catcher.results.back(), std::make_pair (VConsole3rdPartyDialog::dialogID,
                                                           ok ? VConsole3rdPartyDialog::okResult : VConsole3rdPartyDialog::cancelResult));
    }
}

//==============================================================================
TEST_F (RawCommandTests, AReadTestOnASilentPeerEndsBeforeItsCopyIsReloadedOrDestroyed)
{
    // Shared by both controls. The end byte is needed for the test to wait for a reply, and no
    // reply ever comes.
    const juce::String framing = "STRING_FORMAT=\"0\" END_TYPE=\"1\" READ_ENABLE=\"TRUE\" "
                            "READ_RAW=\"?V\" READ_RESULT_RAW=\"V=000\" VALUE_FORMAT=\"1\" DSP_MAX=\"999\" "
                            "READ_RESULT_VALUE_START=\"3\" READ_RESULT_VALUE_LENGTH=\"3\"";
    enum class End { reopenForAnother, deleteDialogs };
    for (const auto end : { End::reopenForAnother, End::deleteDialogs })
    {
        SCOPED_TRACE (end == End::deleteDialogs ? "shut-down" : "reopened");
        // A device of its own: a connection given up stays refused until the next tick.
        VSimulatedProtocolDevice device ("127.0.0.1", '\r'); // never answers
        ASSERT_TRUE (device.Vlisten());
        auto* first = rawControl (deviceAt (device.VgetPort()) + framing);
        auto* second = rawControl (deviceAt (device.VgetPort()) + framing);
        auto& screen = open (*first);
        click (screen, screen.VgetTestReadButton());
        // Once the request has arrived the test is waiting for its reply, so the dialogs are
        // closed or deleted in the middle of a run.
        ASSERT_TRUE (VwaitUntil ([&] { return device.VgetRequests().size() == 1; }));
        ASSERT_TRUE (testScreen().VisTestRunning());
        // The running test keeps its command in the editor's working copy. Reloading or deleting
        // that copy during the run would pull it away from under the test.
        EXPECT_EQ (bytesOf (screen.VgetWorkingCopy().VgetTestCommand()), "?V\r");

        if (end == End::reopenForAnother)
        {
            launcher.launcher.VcloseDialog (VConsole3rdPartyTestDialog::okResult);
            launcher.launcher.VcloseDialog (VConsole3rdPartyDialog::cancelResult);
            // Opening the editor for another control reloads the copy, so the old run must have
            // ended by the time this returns.
            open (*second);
            EXPECT_FALSE (testScreen().VisTestRunning());
            EXPECT_EQ (testScreen().VgetParameter(), nullptr) << "the test screen forgot the old copy";
            // The reloaded copy starts without a test command, so nothing of the first control's
            // run shows up for the second.
            EXPECT_EQ (screen.VgetWorkingCopy().VgetTestCommand().getSize(), 0u);
            launcher.launcher.VcloseDialog (VConsole3rdPartyDialog::cancelResult);
        }
        VdeleteAllDialogs(); // the editor first, as at shut-down
        // Deleting the editor must take the test dialog along; asking for the existing instance
        // avoids creating a new one.
        EXPECT_EQ (VConsole3rdPartyTestDialog::VgetExistingInstance(), nullptr);
        EXPECT_EQ (parameterOf (*first)->VgetTestReply().getSize(), 0u);
    }
}
