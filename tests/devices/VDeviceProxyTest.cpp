/*
 * Drives a device proxy by hand and checks what its listeners, log lines, status bits and counters
 * show afterwards. The fixture registers a recorder as the proxy's action listener; the letters
 * arrive through the message loop, so a test first runs the loop and then takes and empties what
 * was recorded. Time passes only as the tests move it: heartbeat and UDP timeouts advance by
 * direct calls of the timer callback, and round trips come from a clock that a derived proxy
 * overrides.
 */
#include "VProxyTestSupport.h"

#include "core/VHeartbeatMonitorLog.h"
#include "model/identity/VBorelineDeviceID.h"
#include "devices/marwen/VMarwenDeviceProxy.h"
#include "support/VLogCapture.h"

namespace
{
struct VLetterRecorder : juce::ActionListener
{
    void actionListenerCallback (const juce::String& m) override { letters.add (m); }
    juce::StringArray letters;
};
} // namespace

class VDeviceProxyTest : public VProxyTest
{
protected:
    void SetUp() override
    {
        VProxyTest::SetUp();
        // release() gives up the identity here, so the proxy gets a raw pointer that nothing in
        // the fixture deletes.
        proxy = std::make_unique<VDeviceProxy> (firstLineIdentity (0x001122334466ull, "Foyer").release());
        proxy->VobjectInitialize();
        proxy->addActionListener (&recorder);
    }

    void TearDown() override
    {
        // Needs the proxy alive, so it comes before the reset; the base class's teardown runs
        // last, when the proxy is gone.
        proxy->removeActionListener (&recorder);
        proxy.reset();
        VProxyTest::TearDown();
    }

    juce::StringArray deliveredLetters()
    {
        VTestEnvironment::VrunMessageLoop (30);
        auto letters = recorder.letters;
        // Emptied on each call, so a test sees just the letters sent since its previous call.
        recorder.letters.clear();
        return letters;
    }

    VLetterRecorder recorder;
    std::unique_ptr<VDeviceProxy> proxy;
};

TEST_F (VDeviceProxyTest, IdentityUpdatesSendTheLettersOfWhatChanged)
{
    auto same = firstLineIdentity (0x001122334466ull, "Foyer");
    // Same ID and same name: the update returns false and no letter goes out.
    EXPECT_FALSE (proxy->VupdateDeviceID (*same));
    EXPECT_TRUE (deliveredLetters().isEmpty());

    auto renamed = firstLineIdentity (0x001122334466ull, "Lobby");
    EXPECT_TRUE (proxy->VupdateDeviceID (*renamed));
    EXPECT_EQ (deliveredLetters(), juce::StringArray ({ "d" }));
    EXPECT_EQ (proxy->VgetDeviceName(), "Lobby");

    auto moved = firstLineIdentity (0x001122334477ull, "Hall");
    EXPECT_TRUE (proxy->VupdateDeviceID (*moved));
    // Both the ID and the name differ from the renamed identity, so two letters come, "a" before
    // "d"; the comparison also fixes their order.
    EXPECT_EQ (deliveredLetters(), juce::StringArray ({ "a", "d" }));
}

TEST_F (VDeviceProxyTest, ProgressStepsShowThirdsAndClearAtTheLastStep)
{
    // The value shown is (step + fraction) / 3. A call with true moves to the next step, one with
    // false stays on it: step 1 gives 1/3, the same step at 0.5 gives 1.5/3, step 2 gives 2/3.
    proxy->VsetProgressSteps (3, 0);
    auto* identity = proxy->VgetIdentity();
    proxy->VupdateProgress (true, "Loading", 0.0);
    EXPECT_NEAR (identity->VgetRuntimeValue(), 1.0 / 3.0, 1e-9);
    EXPECT_EQ (proxy->VgetStatusFlags() & 1u, 1u);
    proxy->VupdateProgress (false, "Loading", 0.5);
    EXPECT_NEAR (identity->VgetRuntimeValue(), 1.5 / 3.0, 1e-9);
    proxy->VupdateProgress (true, "Loading", 0.0);
    EXPECT_NEAR (identity->VgetRuntimeValue(), 2.0 / 3.0, 1e-9);
    // The third advance reaches the last of the 3 steps, so the value returns to 0 instead of
    // showing 3/3, and status bit 0 is cleared.
    proxy->VupdateProgress (true, "Loading", 0.0);
    EXPECT_EQ (identity->VgetRuntimeValue(), 0.0);
    EXPECT_EQ (proxy->VgetStatusFlags() & 1u, 0u);
    EXPECT_EQ (deliveredLetters(), juce::StringArray ({ "f", "f", "f", "f" }));
}

TEST_F (VDeviceProxyTest, OnlyOneOnlineCheckRunsAtATime)
{
    VLogCapture log (2);
    EXPECT_TRUE (proxy->vstartOnlineCheckProcess());
    EXPECT_FALSE (proxy->vstartOnlineCheckProcess());
    EXPECT_TRUE (log.contains ("VDeviceProxy->vstartOnlineCheckProcess: --- Online checking already in progress! Skip this one."));
    // Ending the check is what lets the next start succeed; until then a second start returns
    // false and leaves a log line.
    proxy->vendOnlineCheckProcess();
    EXPECT_TRUE (proxy->vstartOnlineCheckProcess());
}

TEST_F (VDeviceProxyTest, HeartbeatMonitorNotesMissedTicksUntilTheDeviceGoesOffline)
{
    VLogCapture log (4);
    // With a tolerance of 3 the device stays online for three ticks without a heartbeat and goes
    // offline on the fourth; the six ticks below go past that point.
    VSystemSettings::get().offlineTolerance = 3;
    const auto monitor = VSystemSettings::get().VgetApplicationDataFolder().getChildFile ("heartbeat.log");
    ASSERT_TRUE (VUtility::VstartHeartbeatMonitorLog (monitor));

    proxy->VsetDeviceOnlineStatus (false); // already offline: nothing
    EXPECT_FALSE (log.contains ("Go OFFLINE"));

    proxy->VsetDeviceOnlineStatus (true);
    for (int tick = 0; tick < 6; ++tick)
        proxy->VnetworkTimerCallback();
    // Stopped before the file is read, so the lines are counted in a log that has ended.
    VUtility::VstopHeartbeatMonitorLog();

    const auto text = monitor.loadFileAsString();
    EXPECT_TRUE (text.contains (" ONLINE  "));
    // Ticks 2 and 3 miss a heartbeat, tick 4 takes the device offline; later ticks see nothing.
    int missed = 0;
    for (const auto& line : juce::StringArray::fromLines (text))
        missed += line.contains (" MISSED  ") ? 1 : 0;
    EXPECT_EQ (missed, 2);
    EXPECT_TRUE (text.contains (" OFFLINE "));
    // The log writes the ID in decimal: 0x001122334466 appears as 73588229222.
    EXPECT_TRUE (log.contains ("VDeviceProxy->VsetDeviceOnlineStatus: Device " + juce::String ((juce::int64) 0x001122334466ll) + " Go OFFLINE"));
}

TEST_F (VDeviceProxyTest, FamilyAccessorsWithoutDefinitionOrOfAnotherSlot)
{
    auto identity = firstLineIdentity (0x001122334488ull, "Hall");
    // Only slot 23 gets a card type, so asking for slot 24 below gives 0.
    identity->VsetCardType (23, 600101);
    VMarwenDSPDeviceProxy line (identity.release());
    EXPECT_FALSE (line.VcanFlash());
    EXPECT_FALSE (line.VcanRecoverDevice());
    EXPECT_FALSE (line.VhasDanteCard());
    EXPECT_EQ (line.VgetCardTypeID (23), 600101);
    EXPECT_EQ (line.VgetCardTypeID (24), 0);
    EXPECT_EQ (line.VgetDeviceImageName(), "device_default_png");
    EXPECT_EQ (VBorelineDeviceProxy::VgetTestStateMessage (3), 58);

    juce::String error;
    // The refusal here comes without a text, so a caller can't rely on the error string alone to
    // notice it.
    EXPECT_FALSE (line.VstartNetworkFirmwareUpgrade ({}, error));
    EXPECT_TRUE (error.isEmpty());
}

TEST (VFirmwareStateBitsTest, DeviceVersionsAgainstTheModels)
{
    struct Case { const char* model; const char* device; uint32_t bits; };
    // A device with a lower major number gives 0x8, one behind only in a later part gives 0x4, and
    // an equal or newer one gives 0. Underscores count as dots. An empty device version against
    // 3.0.0 gives 0x8; an empty model version gives 0x4.
    const Case cases[] = {
        { "3.0.0", "3.0.0", 0 },   { "3_2_1", "3.2.1", 0 },   { "3.0.0", "3.1.0", 0 },
        { "3.0.0", "2.1.0", 0x8 }, { "3.0.2", "3.0.1", 0x4 }, { "3.0.0", "", 0x8 },
        { "", "1.0.0", 0x4 },      { "4_1_0", "4.0.5", 0x4 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (VBorelineDeviceProxy::VgetFirmwareStateBits (c.model, c.device), c.bits) << c.model << " / " << c.device;
}

namespace
{
/** A second-line proxy whose UDP tests always go out, on a clock the test moves. */
class VUDPTestProxy : public VBorelineDeviceProxy
{
public:
    VUDPTestProxy() : VBorelineDeviceProxy (new VBorelineDeviceID()) {}
    int64_t now = 1000;
    int sends = 0;

protected:
    // Counts the send and reports success without touching the network, so an answer exists only
    // when a test calls the response handler.
    bool vsendUDPTestMessage (const juce::String&) override { ++sends; return true; }
    int64_t vnowMs() const override                         { return now; }
};
} // namespace

TEST_F (VDeviceProxyTest, UDPTestsCountAnswersByRoundTripAndLosses)
{
    VUDPTestProxy line;
    line.VobjectInitialize();

    // A single test without an answer fails on the 62nd tick after it was sent.
    ASSERT_TRUE (line.VprocessRemoteCommand (1, 10));
    // Runs 61 ticks, after which the test still waits in state 1; the single tick after the loop
    // makes it 62 and state 3.
    for (int tick = 1; tick < 62; ++tick)
        line.VnetworkTimerCallback();
    EXPECT_EQ (line.VgetUDPTestState(), 1);
    line.VnetworkTimerCallback();
    EXPECT_EQ (line.VgetUDPTestState(), 3);

    // The continuous test: an answer after 7 ms counts in the 10 ms counter.
    ASSERT_TRUE (line.VprocessRemoteCommand (1, 11, "127.0.0.1"));
    line.now += 7;
    line.VhandleUDPTestResponse();
    int32_t sent = 0, lost = 0, counts[VBorelineDeviceProxy::numHistogramSlots] {};
    line.VgetUDPTestCounters (sent, lost, counts);
    EXPECT_EQ (counts[4], 1);

    // The next test goes out on the next tick; unanswered, it is lost on the fifth
    // tick after it was sent, when the one after it goes out.
    line.VnetworkTimerCallback();
    const int sendsAfterNext = line.sends;
    // Four ticks leave the test unanswered but not yet lost; the fifth, below, counts the loss.
    for (int tick = 1; tick < 5; ++tick)
        line.VnetworkTimerCallback();
    line.VgetUDPTestCounters (sent, lost, counts);
    EXPECT_EQ (lost, 0);
    line.VnetworkTimerCallback();
    line.VgetUDPTestCounters (sent, lost, counts);
    EXPECT_EQ (lost, 1);
    // A lost test is also counted in the last histogram slot.
    EXPECT_EQ (counts[VBorelineDeviceProxy::numHistogramSlots - 1], 1);
    EXPECT_EQ (line.sends, sendsAfterNext + 1);
    // The answered test, the lost one and the one sent as it was lost; the single test from the
    // start is not among them.
    EXPECT_EQ (sent, 3);
}
