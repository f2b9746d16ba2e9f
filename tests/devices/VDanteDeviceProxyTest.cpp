// The Dante device proxy on its own: the Dante layer's reports arrive as calls, its
// requests go to a recording stand-in of the Dante layer, and its letters are read
// back from the message thread.
#include "VDanteTestSupport.h"

#include "net/VNetworkTimerManager.h"
#include "support/VLogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

namespace
{
// Gives the smart pointer a deleter that goes through VreleaseProxy instead of a plain delete, so
// a test that leaves early on a failed assertion still ends its proxy the same way as one that
// runs to the end.
struct DanteProxyReleaser
{
    void operator() (VDanteDeviceProxy* proxy) const { VBaseProxy::VreleaseProxy (proxy); }
};
using DanteProxyPtr = std::unique_ptr<VDanteDeviceProxy, DanteProxyReleaser>;

/** "StageA": 8 receive and 8 transmit channels, one interface. */
DanteProxyPtr danteProxyStageA (int interfaces = 1)
{
    // The new identity is handed straight to the proxy and no pointer to it is kept here. The
    // tests therefore see name, channel counts and interface count only through the proxy's own
    // getters.
    auto* proxy = new VDanteDeviceProxy (VmakeDanteIdentity ("StageA", 8, 8, interfaces));
    // Initialisation is a second step after construction. A proxy built by hand, as in the test
    // without a Dante identity, has to make this call as well before it is used.
    proxy->VobjectInitialize();
    return DanteProxyPtr (proxy);
}

// Builds the address argument for VdeviceInterfaceUpdateHandler.
uint32_t danteProxyAddress (uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    // As the device's status carries it: the octets in memory order.
    const uint8_t bytes[4] = { a, b, c, d };
    uint32_t value = 0;
    std::memcpy (&value, bytes, 4);
    return value;
}
} // namespace

// Each test gets a new fixture, and with it an empty request record. The recorder is installed
// before the test body runs and removed after it.
class VDanteDeviceProxyTest : public VTempDataFolder
{
protected:
    // Proxies are locals of the test bodies, so they are released while this member is still alive
    // and installed as the Dante layer.
    VRecordingDanteConfiguration layer;
};

// Runs one scenario over six channel settings. A local change sends one request and raises one
// pending bit. A matching report clears the bit and posts the confirm letter, while a differing
// report posts the change letter and leaves the bit raised. Each row supplies the calls and the
// expected texts for one setting.
TEST_F (VDanteDeviceProxyTest, AReportOfTheLocallySetValueConfirmsItOnceAndAnotherValueIsAChange)
{
    using Proxy = VDanteDeviceProxy;
    struct Case
    {
        const char* field;
        // setLocally is the user's change, reportSame the device echoing that value, and
        // reportOther the device naming a different one. They take the proxy as an argument
        // because each case runs against two separate proxies.
        std::function<void (Proxy&)> setLocally, reportSame, reportOther;
        const char* request;
        // Compared for equality with the whole change word of channel 3, so a setter that raised a
        // second bit would fail as well.
        uint16_t bit;
        // Letters about a channel end in "@" and the channel number. The change and confirm
        // letters of one setting differ, which lets a listener tell a foreign change from an echo.
        const char* change;
        const char* confirm;
    };
    // Local values differ from what a new proxy holds, since an equal value would send nothing:
    // mute is set to false because channels start muted. The info reports carry channel, rate,
    // enable and mute, or channel, rate and mute for receive. Their rate of 0 raises no rate
    // letter, so the tested field is the one that speaks. For example (3, 0, 1, 1) confirms an
    // enable of true and leaves mute as it was.
    const Case cases[] = {
        { "transmit label", [] (Proxy& p) { p.VconfigSetDeviceTransmitChannelLabel (3, "Vox"); },
          [] (Proxy& p) { p.VdeviceDanteTransmitChannelNameChanged (3, "", "Vox"); },
          [] (Proxy& p) { p.VdeviceDanteTransmitChannelNameChanged (3, "", "Keys"); },
          "label StageA 3 Vox/", Proxy::transmitLabelChanged, "w@3", "F@3" },
        { "transmit enable", [] (Proxy& p) { p.VconfigSetDeviceTransmitChannelEnable (3, true); },
          [] (Proxy& p) { p.VdeviceDanteTransmitChannelInfoChanged (3, 0, 1, 1); },
          [] (Proxy& p) { p.VdeviceDanteTransmitChannelInfoChanged (3, 0, 0, 1); },
          "txenable StageA 3 1", Proxy::transmitEnableChanged, "z@3", "H@3" },
        { "transmit mute", [] (Proxy& p) { p.VconfigSetDeviceTransmitChannelMute (3, false); },
          [] (Proxy& p) { p.VdeviceDanteTransmitChannelInfoChanged (3, 0, 0, 0); },
          [] (Proxy& p) { p.VdeviceDanteTransmitChannelInfoChanged (3, 0, 0, 1); },
          "txmute StageA 3 0", Proxy::transmitMuteChanged, "y@3", "G@3" },
        { "receive name", [] (Proxy& p) { p.VconfigSetDeviceReceiveChannelName (3, "Mic"); },
          [] (Proxy& p) { p.VdeviceDanteReceiveChannelNameChanged (3, "Mic"); },
          [] (Proxy& p) { p.VdeviceDanteReceiveChannelNameChanged (3, "Amb"); },
          "rxname StageA 3 Mic", Proxy::receiveNameChanged, "A@3", "I@3" },
        { "receive mute", [] (Proxy& p) { p.VconfigSetDeviceReceiveChannelMute (3, false); },
          [] (Proxy& p) { p.VdeviceDanteReceiveChannelInfoChanged (3, 0, 0); },
          [] (Proxy& p) { p.VdeviceDanteReceiveChannelInfoChanged (3, 0, 1); },
          "rxmute StageA 3 0", Proxy::receiveMuteChanged, "C@3", "J@3" },
        { "receive connection", [] (Proxy& p) { p.VconfigConnectDeviceReceiveChannel (3, "Ch1", "StageB"); },
          [] (Proxy& p) { p.VdeviceDanteReceiveChannelConnectionChanged (3, "Ch1@StageB"); },
          [] (Proxy& p) { p.VdeviceDanteReceiveChannelConnectionChanged (3, ""); },
          "connect StageA 3 device=StageB channel=Ch1", Proxy::receiveConnectionChanged, "D@3", "K@3" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.field);
        {
            // A new proxy for each block keeps cached values and pending bits of the previous case
            // out of this one.
            auto proxy = danteProxyStageA();
            VRecordingProxyLetters letters (*proxy);
            c.setLocally (*proxy);
            // Taking the request also empties the record, so the check at the end of this block
            // sees just what the second local call sends.
            EXPECT_EQ (layer.Vtake(), juce::StringArray (c.request));
            EXPECT_EQ (proxy->VgetChannelChangeBits (3), c.bit);
            EXPECT_TRUE (letters.Vtake().isEmpty()) << "a local change is no report";

            c.reportSame (*proxy);
            // The matching report yields the confirm letter alone. A change letter beside it would
            // make the array longer and fail the comparison.
            EXPECT_EQ (letters.Vtake(), juce::StringArray (c.confirm));
            EXPECT_EQ (proxy->VgetChannelChangeBits (3), 0);
            // The bit is already cleared and the value equals the cached one, so the same report
            // now has nothing to confirm and nothing to change.
            c.reportSame (*proxy);
            EXPECT_TRUE (letters.Vtake().isEmpty()) << "confirmed once";
            c.setLocally (*proxy);
            EXPECT_TRUE (layer.Vtake().isEmpty()) << "the value is cached: nothing to send";
        }
        {
            // The device reports something else: a change, and the local change waits on.
            auto proxy = danteProxyStageA();
            VRecordingProxyLetters letters (*proxy);
            c.setLocally (*proxy);
            // The recorder belongs to the fixture and outlives this proxy. Left undrained, this
            // request would turn up in the next case's comparison as an extra line.
            layer.Vtake();
            c.reportOther (*proxy);
            EXPECT_EQ (letters.Vtake(), juce::StringArray (c.change));
            // A differing report does not settle the local change: the bit stays raised, so a
            // later report of the wanted value can still confirm it.
            EXPECT_EQ (proxy->VgetChannelChangeBits (3), c.bit);
        }
    }
}

// Checks that the rate is handled apart from enable and mute: it has a letter of its own for each
// direction and no confirm letter.
TEST_F (VDanteDeviceProxyTest, ARateChangeAloneIsToldWithoutAnyConfirmation)
{
    auto proxy = danteProxyStageA();
    VRecordingProxyLetters letters (*proxy);
    // Asking for the state the channel already has is a no-op, which the empty request record at
    // the end confirms. Had a bit been raised here, the report on the next line, which carries
    // mute 1, would post a mute confirmation too.
    proxy->VconfigSetDeviceTransmitChannelMute (5, true);   // already muted: no bit
    // Enable 0 and mute 1 are what a new channel holds, so the rate of 48000 is the single
    // difference.
    proxy->VdeviceDanteTransmitChannelInfoChanged (5, 48000, 0, 1);
    proxy->VdeviceDanteReceiveChannelInfoChanged (5, 96000, 1);
    // One letter for each direction, in the order the reports came in.
    EXPECT_EQ (letters.Vtake(), juce::StringArray ({ "x@5", "B@5" }));
    EXPECT_EQ (proxy->VgetDanteTransmitChannelSamplingRate (5), 48000u);
    EXPECT_EQ (proxy->VgetDanteReceiveChannelSamplingRate (5), 96000u);
    EXPECT_TRUE (layer.Vtake().isEmpty());
}

// The proxy has room for two interfaces. A report with a larger count is cut down to two and still
// applied, whereas a report for an interface index outside the count is logged and dropped.
TEST_F (VDanteDeviceProxyTest, InterfaceReportsKeepTwoInterfacesAndRefuseOthers)
{
    VLogCapture log;
    auto proxy = danteProxyStageA();
    VRecordingProxyLetters letters (*proxy);
    const uint8_t mac[6] = { 0x00, 0x1D, 0xC1, 0x00, 0x00, 0x2A };

    // Arguments are the interface count, the index, the hardware address and the IP address. The
    // count of 3 is logged and limited to 2, yet the data for interface 0 is stored.
    proxy->VdeviceInterfaceUpdateHandler (3, 0, mac, danteProxyAddress (192, 168, 1, 5));
    EXPECT_TRUE (log.contains ("VDanteDeviceProxy->VdeviceInterfaceUpdateHandler: max interface too large : 3"));
    EXPECT_EQ (proxy->VgetDanteNumberOfInterfaces(), 2);
    EXPECT_EQ (proxy->VgetDanteDeviceIp (0), 0xC0A80105u);
    // The six bytes are read with the first as the most significant: 00 1D C1 00 00 2A becomes
    // 0x001DC100002A.
    EXPECT_EQ (proxy->VgetDeviceMac(), 0x001DC100002Aull);
    EXPECT_EQ (proxy->VgetDeviceIPText(), "192.168.1.5");
    EXPECT_EQ (letters.Vtake(), juce::StringArray ({ "r", "t" }));
    // Passes 2, the count now held, with the same addresses, so there is no difference left to
    // tell.
    proxy->VdeviceInterfaceUpdateHandler (2, 0, mac, danteProxyAddress (192, 168, 1, 5));
    EXPECT_TRUE (letters.Vtake().isEmpty()) << "nothing changed";

    struct Case
    {
        std::function<void()> report;
        const char* line;
    };
    // With two interfaces the valid indexes are 0 and 1. The rows try 2 as the first index past
    // the end, 5 as one further out and -1 below the range, through five different report methods.
    // The expected log texts are matched literally, including their differing wording.
    const Case refused[] = {
        { [&] { proxy->VdeviceInterfaceUpdateHandler (2, 2, mac, 0); },
          "VDanteDeviceProxy->VdeviceInterfaceUpdateHandler: trying to set interface number : 2. Aborted!" },
        { [&] { proxy->VdeviceIfstatUpdate (2, 1, 2, 3, 4, 5); },
          "VDanteDeviceProxy->VdeviceIfstatUpdate: trying to set non-exists interface number : 2. Aborted!" },
        { [&] { proxy->VdeviceClockingStateUpdate (-1, 9); },
          "VDanteDeviceProxy->VdeviceClockingStateUpdate: trying to set non-exists interface number : -1. Aborted!" },
        { [&] { proxy->VdeviceInterfaceDetailUpdate (5, 0, 0, 0, 1); },
          "VDanteDeviceProxy->VdeviceInterfaceDetailUpdate: trying to set non-exists interface number : 5. Aborted!" },
        { [&] { proxy->VdeviceInterfaceOnlineStatusUpdateHandler (2, 1, 100); },
          "VDanteDeviceProxy->VdeviceInterfaceOnlineStatusUpdateHandler: trying to set non-exists interface number : 2. Aborted!" },
    };
    for (const auto& c : refused)
    {
        c.report();
        EXPECT_TRUE (log.contains (c.line)) << c.line;
    }
    EXPECT_TRUE (letters.Vtake().isEmpty());
    // The last refused report said interface 2 was up at speed 100; had it been applied, the proxy
    // could have come online.
    EXPECT_FALSE (proxy->VisProxyOnline());

    // Within the count: statistics of interface 1 are kept and told for it.
    proxy->VdeviceIfstatUpdate (1, 7, 1200, 3, 800, 0x10);
    // For statistics the number after "@" is the interface, not a channel.
    EXPECT_EQ (letters.Vtake(), juce::StringArray ("N@1"));
    // The five reported values all differ, so two fields stored the wrong way round would show in
    // one of these getters.
    EXPECT_EQ (proxy->VgetDanteIfstatTxErrorCount (1), 7);
    EXPECT_EQ (proxy->VgetDanteIfstatTxUtilitization (1), 1200);
    EXPECT_EQ (proxy->VgetDanteIfstatRxErrorCount (1), 3);
    EXPECT_EQ (proxy->VgetDanteIfstatRxUtilitization (1), 800);
    EXPECT_EQ (proxy->VgetDanteIfstatFlags (1), 0x10);
}

// With a single interface its link state decides whether the whole device is online, and that in
// turn decides whether the proxy listens to the shared network timer.
TEST_F (VDanteDeviceProxyTest, TheOnlyInterfaceLosingLinkTakesTheDeviceOfflineAndOffTheTimer)
{
    auto* timer = VNetworkTimerManager::VgetInstance();
    ASSERT_NE (timer, nullptr);
    // Read before the proxy exists. The timer is a shared instance that may hold other listeners,
    // so the test compares with this count and not with zero.
    const int listenersBefore = timer->VgetListenerCount();
    auto proxy = danteProxyStageA();
    VRecordingProxyLetters letters (*proxy);

    // Arguments are the interface, its link state and its speed. Link up on interface 0 makes the
    // device online at once.
    proxy->VdeviceInterfaceOnlineStatusUpdateHandler (0, 1, 1000);
    EXPECT_EQ (letters.Vtake(), juce::StringArray ({ "s", "q", "b" }));
    EXPECT_TRUE (proxy->VisProxyOnline());
    EXPECT_TRUE (proxy->VgetDanteDeviceOnlineStatus());
    // Exactly one more listener while online: registering twice would give two more, and the count
    // after link loss would then be suspect.
    EXPECT_EQ (timer->VgetListenerCount(), listenersBefore + 1);
    EXPECT_EQ (proxy->VgetDanteInterfaceSpeed (0), 1000);

    proxy->VdeviceInterfaceOnlineStatusUpdateHandler (0, 0, 0);
    // Going down posts the same three letters as coming up, so a listener has to ask the proxy
    // which way the state went.
    EXPECT_EQ (letters.Vtake(), juce::StringArray ({ "s", "q", "b" }));
    EXPECT_FALSE (proxy->VisProxyOnline());
    EXPECT_FALSE (proxy->VgetDanteDeviceOnlineStatus());
    // Back to the starting count: an offline proxy leaves the timer and gets no further ticks.
    EXPECT_EQ (timer->VgetListenerCount(), listenersBefore);
    EXPECT_FALSE (proxy->VgetDanteInterfaceOnline (0));
}

// Calls the timer callback by hand, so the outcome rests on the two flags and not on real time
// passing.
TEST_F (VDanteDeviceProxyTest, TheTickAsksForStatisticsOnlyWhileOnlineAndPolling)
{
    struct Case
    {
        bool online;
        uint8_t polling;
        int queries;
    };
    // One row with both conditions met and one for each condition missing. A query goes out just
    // in the first, as "ifstat StageA".
    for (const auto& c : { Case { true, 1, 1 }, Case { false, 1, 0 }, Case { true, 0, 0 } })
    {
        auto proxy = danteProxyStageA();
        // This flag carries the polling setting: with 0 the tick sends no query even though the
        // proxy is online.
        proxy->VsetProxyFlag (c.polling);
        proxy->VsetProxyOnlineFlag (c.online);
        proxy->VnetworkTimerCallback();
        const auto requests = layer.Vtake();
        EXPECT_EQ (requests.size(), c.queries) << "online " << c.online << " polling " << (int) c.polling;
        if (c.queries == 1)
            EXPECT_EQ (requests[0], "ifstat StageA");
    }
}

// A getter asked for a number outside its range logs a line and answers with a fixed fallback:
// muted, an empty name, or zero.
TEST_F (VDanteDeviceProxyTest, QueriesCheckChannelsAgainstTheCountsAndInterfacesAgainstTwo)
{
    VLogCapture log;
    auto proxy = danteProxyStageA();
    // Channel 7 is the last of eight. Reporting it unmuted makes its cached answer differ from the
    // fallback, so the next two checks can tell a real lookup from a refusal.
    proxy->VdeviceDanteReceiveChannelInfoChanged (7, 48000, 0);

    EXPECT_FALSE (proxy->VgetDanteReceiveChannelMuteState (7)) << "the cached value";
    EXPECT_TRUE (proxy->VgetDanteReceiveChannelMuteState (8)) << "past the count: muted";
    EXPECT_TRUE (log.contains ("VDanteDeviceProxy->VgetDanteReceiveChannelMuteState: Invalid Input Channel Number 8"));
    EXPECT_EQ (proxy->VgetDanteTransmitChannelName (-1), "");
    EXPECT_TRUE (log.contains ("VDanteDeviceProxy->VgetDanteTransmitChannelName: Invalid Output Channel Number -1"));
    // Interface index 2 is the first one past the two slots.
    EXPECT_EQ (proxy->VgetDanteInterfaceSpeed (2), 0);
    EXPECT_TRUE (log.contains ("VDanteDeviceProxy->VgetDanteInterfaceSpeed: Invalid interface Number 2"));
    EXPECT_EQ (proxy->VgetDanteDeviceMac (2), 0u) << "no address";
    EXPECT_TRUE (log.contains ("VDanteDeviceProxy->VgetDanteDeviceMac: Invalid interface Number 2"));

    // The IO counts of the network view: kind 2 only.
    EXPECT_EQ (proxy->VgetDeviceIOCount (2, 0), 8);
    EXPECT_EQ (proxy->VgetDeviceIOCount (2, 1), 8);
    // The proxy starts with 8 and 8, which cannot show a swap of the two counts. Reporting 6 and 4
    // does: selector 0 must give 6 and selector 1 must give 4.
    proxy->VdeviceNumberOfDanteIOUpdate (6, 4);
    EXPECT_EQ (proxy->VgetDeviceIOCount (2, 0), 6);
    EXPECT_EQ (proxy->VgetDeviceIOCount (2, 1), 4);
    EXPECT_EQ (proxy->VgetDeviceIOCount (3, 0), 0);
    EXPECT_EQ (proxy->VgetDeviceIOCount (3, 1), 0);
    EXPECT_EQ (proxy->VgetDeviceObjectTypeID(), 410007);
    EXPECT_EQ (proxy->VgetDeviceImageName(), "device_dante_png");
}

// Covers the guard in front of the per-channel tables, for local setters and for device reports
// alike. A refused number leaves one log line, no request and no letter.
TEST_F (VDanteDeviceProxyTest, AChannelNumberPastTheTablesIsRefusedAndSendsNothing)
{
    VLogCapture log;
    auto proxy = danteProxyStageA();
    struct Case
    {
        std::function<void()> call;
        const char* line;
    };
    // Numbers tried are 128 and 200 above the range and -1 and -5 below it. The values passed are
    // ones that would count as a change on a valid channel, such as mute false, so the number is
    // what stops the call. Receive reports log "Invalid Out Channel" as transmit reports do, and
    // the text is matched as it stands.
    const Case cases[] = {
        { [&] { proxy->VconfigSetDeviceTransmitChannelMute (200, false); },
          "VDanteDeviceProxy->VconfigSetDeviceTransmitChannelMute: Invalid Output Channel Number 200" },
        { [&] { proxy->VconfigSetDeviceTransmitChannelEnable (128, true); },
          "VDanteDeviceProxy->VconfigSetDeviceTransmitChannelEnable: Invalid Output Channel Number 128" },
        { [&] { proxy->VconfigSetDeviceTransmitChannelLabel (-1, "Vox"); },
          "VDanteDeviceProxy->VconfigSetDeviceTransmitChannelLabel: Invalid Output Channel Number -1" },
        { [&] { proxy->VconfigSetDeviceReceiveChannelMute (200, false); },
          "VDanteDeviceProxy->VconfigSetDeviceReceiveChannelMute: Invalid Input Channel Number 200" },
        { [&] { proxy->VconfigSetDeviceReceiveChannelName (200, "Mic"); },
          "VDanteDeviceProxy->VconfigSetDeviceReceiveChannelName: Invalid Input Channel Number 200" },
        { [&] { proxy->VconfigConnectDeviceReceiveChannel (200, "Ch1", "StageB"); },
          "VDanteDeviceProxy->VconfigConnectDeviceReceiveChannel: Invalid Input Channel Number 200" },
        { [&] { proxy->VconfigClearDeviceReceiveChannel (200); },
          "VDanteDeviceProxy->VconfigClearDeviceReceiveChannel: Invalid Input Channel Number 200" },
        { [&] { proxy->VdeviceDanteTransmitChannelNameChanged (128, "Out", ""); },
          "VDanteDeviceProxy->VdeviceDanteTransmitChannelNameChanged: Invalid Out Channel 128" },
        { [&] { proxy->VdeviceDanteTransmitChannelInfoChanged (128, 48000, 1, 0); },
          "VDanteDeviceProxy->VdeviceDanteTransmitChannelInfoChanged: Invalid Out Channel 128" },
        { [&] { proxy->VdeviceDanteReceiveChannelNameChanged (-5, "In"); },
          "VDanteDeviceProxy->VdeviceDanteReceiveChannelNameChanged: Invalid Out Channel -5" },
        { [&] { proxy->VdeviceDanteReceiveChannelConnectionChanged (128, "Ch1@StageB"); },
          "VDanteDeviceProxy->VdeviceDanteReceiveChannelConnectionChanged: Invalid Out Channel 128" },
        { [&] { proxy->VdeviceDanteReceiveChannelInfoChanged (128, 48000, 0); },
          "VDanteDeviceProxy->VdeviceDanteReceiveChannelInfoChanged: Invalid Out Channel 128" },
    };
    VRecordingProxyLetters letters (*proxy);
    for (const auto& c : cases)
    {
        c.call();
        EXPECT_TRUE (log.contains (c.line)) << c.line;
    }
    // Checked once after the loop, because neither record is drained in between: a request or
    // letter from any row would still be here.
    EXPECT_TRUE (layer.Vtake().isEmpty());
    EXPECT_TRUE (letters.Vtake().isEmpty());
}

// The proxy may be built on a plain identity. Its count getters then answer zero, and requests
// stop at the missing device name with a log line.
TEST_F (VDanteDeviceProxyTest, WithoutADanteIdentityCountsAreZeroAndRequestsOnlyLog)
{
    VLogCapture log;
    // A plain VDeviceID gives null when asked for its Dante identity, which is the state under
    // test.
    auto* plain = new VDanteDeviceProxy (new VDeviceID());
    plain->VobjectInitialize();
    DanteProxyPtr proxy (plain);

    EXPECT_EQ (proxy->VgetDanteNumberOfTransmitChannels(), 0);
    EXPECT_EQ (proxy->VgetDanteNumberOfReceiveChannels(), 0);
    EXPECT_EQ (proxy->VgetDanteNumberOfInterfaces(), 0);
    EXPECT_EQ (proxy->VgetDeviceIOCount (2, 0), 0);
    EXPECT_FALSE (proxy->VisDantePreferredMaster());
    EXPECT_EQ (proxy->VgetDeviceMac(), 0u);

    // Channel 0 and a changed value leave the missing device name as the reason for refusing.
    proxy->VconfigSetDeviceTransmitChannelMute (0, false);
    proxy->VconfigConnectDeviceReceiveChannel (0, "Ch1", "StageB");
    proxy->VsendDeviceIdentify();
    EXPECT_TRUE (layer.Vtake().isEmpty());
    EXPECT_TRUE (log.contains ("VDanteDeviceProxy->VconfigSetDeviceTransmitChannelMute: Error getting Dante Device name."));
    EXPECT_TRUE (log.contains ("VDanteDeviceProxy->VconfigConnectDeviceReceiveChannel: Error getting Dante Device name."));
    EXPECT_TRUE (log.contains ("VDanteDeviceProxy->VsendDeviceIdentify: Error getting Dante Device name."));
    EXPECT_EQ (proxy->VgetDanteReceiveConnectionName (0), "") << "nothing cached either";

    // Reports that write the identity change nothing.
    proxy->VdeviceNumberOfDanteIOUpdate (4, 4);
    EXPECT_EQ (proxy->VgetDanteNumberOfReceiveChannels(), 0);
}

// Pins the text of each request as the layer receives it. The rows share one proxy and run in
// order, so some depend on what an earlier row left in the cache.
TEST_F (VDanteDeviceProxyTest, RequestsNameTheDeviceAndCarryTheirArgumentsInTheLayersOrder)
{
    auto proxy = danteProxyStageA();
    struct Case
    {
        std::function<void()> call;
        // An empty array means the call must not reach the layer.
        juce::StringArray sent;
    };
    // Repeating the connect sends nothing because "Ch1" on "StageB" is already cached, and the
    // second clear finds no connection left. A label request carries the new label, a slash and
    // the previous one: "Vox/" on an unnamed channel, then "Keys/Vox". Moving such rows changes
    // what they must expect.
    const Case cases[] = {
        { [&] { proxy->VconfigConnectDeviceReceiveChannel (0, "Ch1", "StageB"); },
          { "connect StageA 0 device=StageB channel=Ch1" } },
        { [&] { proxy->VconfigConnectDeviceReceiveChannel (0, "Ch1", "StageB"); }, {} },
        { [&] { proxy->VconfigClearDeviceReceiveChannel (0); }, { "clear StageA 0" } },
        { [&] { proxy->VconfigClearDeviceReceiveChannel (0); }, {} },
        { [&] { proxy->VconfigSetDeviceReceiveChannelName (4, "Mic"); }, { "rxname StageA 4 Mic" } },
        // An empty name is stored as it is; the layer sends the default label.
        { [&] { proxy->VconfigSetDeviceReceiveChannelName (4, ""); }, { "rxname StageA 4 " } },
        { [&] { proxy->VconfigSetDeviceTransmitChannelLabel (2, "Vox"); }, { "label StageA 2 Vox/" } },
        { [&] { proxy->VconfigSetDeviceTransmitChannelLabel (2, "Keys"); }, { "label StageA 2 Keys/Vox" } },
        { [&] { proxy->VconfigDeviceUnicastPerformance (1000, 0, 16, 0); }, { "unicast StageA 1000 0 16 0" } },
        { [&] { proxy->VconfigDeviceInterfaceStatic (1, 0xC0A80105, 0xFFFFFF00, 0x08080808, 0xC0A80101); },
          { "static StageA 1 c0a80105 ffffff00 8080808 c0a80101" } },
        { [&] { proxy->VconfigDeviceInterfaceDynamic (0); }, { "dynamic StageA 0" } },
        { [&] { proxy->VconfigDeviceEncodingFormat (24); }, { "encoding StageA 24" } },
        { [&] { proxy->VconfigDeviceSamplingRate (96000); }, { "rate StageA 96000" } },
        { [&] { proxy->VconfigDeviceClockingSlaveOnly (true); }, { "slave StageA 1" } },
        { [&] { proxy->VconfigDeviceClockingPerferredMaster (true); }, { "master StageA 1" } },
        { [&] { proxy->VsendDeviceIfstatClearError(); }, { "ifstatclear StageA" } },
        { [&] { proxy->VsendDeviceIdentify(); }, { "identify StageA" } },
        { [&] { proxy->VsendDeviceSoftReset(); }, { "reset StageA" } },
        { [&] { proxy->VcleanupAndDisconnectDevice(); }, { "forget StageA" } },
        { [&] { proxy->VconfigSetDeviceName ("StageC"); }, { "name StageA StageC" } },
    };
    for (const auto& c : cases)
    {
        c.call();
        // Draining after each call ties a stray request to the row that caused it.
        EXPECT_EQ (layer.Vtake(), c.sent) << c.sent.joinIntoString ("|");
    }
    EXPECT_EQ (proxy->VgetDanteReceiveChannelName (4), "");
    EXPECT_EQ (proxy->VgetDanteTransmitChannelLabel (2), "Keys");
    EXPECT_EQ (proxy->VgetDeviceName(), "StageA") << "the device is renamed by its own report";
}

// Sends whole-device reports twice and takes the letters after the pair, so a report that fails to
// compare with the stored state shows up as a second letter.
TEST_F (VDanteDeviceProxyTest, WholeDeviceReportsAreToldOnlyWhenSomethingChanged)
{
    auto proxy = danteProxyStageA();
    VRecordingProxyLetters letters (*proxy);

    // A new name and the switch to online arrive in one call. The letters "q" and "b" also close
    // the set posted when an interface brings the device online.
    proxy->VdeviceFoundUpdate ("StageB", true);
    EXPECT_EQ (letters.Vtake(), juce::StringArray ({ "d", "q", "b" }));
    EXPECT_EQ (proxy->VgetDeviceName(), "StageB");
    proxy->VdeviceFoundUpdate ("StageB", true);
    EXPECT_TRUE (letters.Vtake().isEmpty());

    proxy->VdeviceInfoUpdate ("StageB", "Vendor", 0x11, "Box", 0x22, "1.2.3");
    proxy->VdeviceInfoUpdate ("StageB", "Vendor", 0x11, "Box", 0x22, "1.2.3");
    EXPECT_EQ (letters.Vtake(), juce::StringArray ("p"));
    EXPECT_EQ (proxy->VgetDanteProductType(), "Box");
    EXPECT_EQ (proxy->VgetDanteManufacturerID(), 0x11u);

    // The list of rates is always taken; "t" only for a new current rate.
    proxy->VdeviceSampleRateUpdate (48000, { 48000 });
    // The current rate is unchanged but the list is longer. The list is replaced without a letter,
    // so a listener that waits for "t" does not hear of new rates.
    proxy->VdeviceSampleRateUpdate (48000, { 44100, 48000 });
    EXPECT_EQ (letters.Vtake(), juce::StringArray ("t"));
    EXPECT_EQ (proxy->VgetDanteAvailableSampleRates(), juce::Array<uint64_t> ({ 44100, 48000 }));

    // The 3 is the state that the recorder names "sync3", and the 1 after it makes the device the
    // preferred master.
    proxy->VdeviceClockSyncStateUpdate (3, 1, 0, 0, 0);
    proxy->VdeviceClockSyncStateUpdate (3, 1, 0, 0, 0);
    EXPECT_EQ (letters.Vtake(), juce::StringArray ("M"));
    EXPECT_EQ (proxy->VgetDanteClockSyncStateName(), "sync3");
    EXPECT_TRUE (proxy->VisDantePreferredMaster());

    // A port state shares the letter "M" with the sync state. The 9 comes back as "port9", which
    // shows that the proxy asks the layer for the name.
    proxy->VdeviceClockingStateUpdate (0, 9);
    EXPECT_EQ (letters.Vtake(), juce::StringArray ("M"));
    EXPECT_EQ (proxy->VgetDanteDeviceClockStateName (0), "port9");

    // The middle argument is the frames per packet, read back below as 16.
    proxy->VdeviceUnicastPerformanceUpdate (2, 16, 1);
    proxy->VdeviceUnicastPerformanceUpdate (2, 16, 1);
    EXPECT_EQ (letters.Vtake(), juce::StringArray ("L"));
    EXPECT_EQ (proxy->VgetUnicastFramesPerPacket(), 16u);
}
