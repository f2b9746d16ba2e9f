/*
 * Runs the route processor against a simulated Dante device and checks what its listeners are told
 * about channels. Everything happens in turns on the test's own thread: a test scripts the peer's
 * answers, asks the route processor for something, then serves the peer and runs the library's
 * sockets until no request is outstanding. Results end up in the process device and appear as
 * lines of the recording listener. Channels can be read only once the device has gone through
 * RESOLVED to ACTIVE, which the fixture's bring-up takes care of. Channel IDs on the wire count
 * from 1, while the process device and the listener count from 0.
 */
#include "dante/VDanteBrowseProcessor.h"
#include "dante/VDanteProcessDevice.h"
#include "dante/VDanteProcessDeviceList.h"
#include "dante/VDanteRouteProcessor.h"
#include "dante/library/aud/aud_address.h"
#include "dante/library/aud/aud_runtime.h"
#include "dante/VDanteRuntimeTurn.h"
#include "dante/library/dapi/dapi_env.h"
#include "dante/library/dr/dr_device.h"
#include "dante/library/dr/dr_devices.h"
#include "dante/library/dt_dnssd/dt_dns_loopback.h"

#include "VDanteRecordingProcessorListener.h"
#include "net/VNetTestSupport.h"
#include "peers/VSimulatedDanteDevice.h"
#include "support/VLogCapture.h"
#include "support/VTestEnvironment.h"

#include <gtest/gtest.h>


#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
    using RouteChannelPeer = VSimulatedDanteDevice;

    // High byte first whatever the host's byte order, so 0x1002 gives the bytes 10 02. The braces
    // build a string of exactly two characters, so zero bytes are kept.
    std::string routeChannelBe16 (uint16_t v) { return std::string { (char) (v >> 8), (char) v }; }
    // The high half goes first: 2000000 is 0x001e8480 and gives 00 1e 84 80.
    std::string routeChannelBe32 (uint32_t v) { return routeChannelBe16 ((uint16_t) (v >> 16)) + routeChannelBe16 ((uint16_t) v); }

    RouteChannelPeer::Answer routeChannelAnswer (const std::string& body)
    {
        RouteChannelPeer::Answer a;
        a.body = body;
        return a;
    }

    /** The routing capabilities answer: channel counts, four flow slots each way, labels. */
    std::string routeChannelCapabilities (uint16_t tx, uint16_t rx, uint16_t labels)
    {
        // Twelve 16-bit fields and one 32-bit field make 28 bytes. The transmit count sits at byte
        // 2, the receive count at byte 4 and the label count at byte 16.
        return routeChannelBe16 (0) + routeChannelBe16 (tx) + routeChannelBe16 (rx) + routeChannelBe16 (0)
               + routeChannelBe16 (4) + routeChannelBe16 (4) + routeChannelBe16 (4) + routeChannelBe16 (4)
               + routeChannelBe16 (labels) + routeChannelBe16 (0) + routeChannelBe16 (2) + routeChannelBe16 (0)
               + routeChannelBe32 (0);
    }

    /** Property pairs (number, inline value or heap offset), then the heap. */
    std::string routeChannelPairs (const std::vector<std::pair<uint16_t, uint16_t>>& pairs, const std::string& heap = {})
    {
        // The pair count is written twice, one byte each, so at most 255 pairs fit. These two
        // bytes and four per pair put the heap of a two-pair body at byte 10. SetUp passes 20 for
        // that place, so offsets count from ten bytes ahead of the body.
        std::string body { (char) pairs.size(), (char) pairs.size() };
        for (const auto& p : pairs)
            body += routeChannelBe16 (p.first) + routeChannelBe16 (p.second);
        return body + heap;
    }

    std::string routeChannelAddress (const char* dotted)
    {
        uint32_t value = 0;
        aud_inet_aton (dotted, &value);
        // The bytes are copied as they lie in memory, without a swap, and the explicit length
        // keeps the zero bytes of 127.0.0.2.
        return std::string (reinterpret_cast<const char*> (&value), 4);
    }

    RouteChannelPeer::TxChannel routeChannelTx (uint16_t id, const std::string& name, bool enabled = true, bool muted = false)
    {
        RouteChannelPeer::TxChannel c;
        c.id = id;
        c.name = name;
        // Enabled and muted are separate bits, so a channel can be both: 0x2 and 0x8 give 0xa.
        c.flags = (uint16_t) ((enabled ? 0x2 : 0) | (muted ? 0x8 : 0));
        return c;
    }

    RouteChannelPeer::RxChannel routeChannelRx (uint16_t id, const std::string& name, bool muted = false)
    {
        RouteChannelPeer::RxChannel c;
        c.id = id;
        c.name = name;
        // The bits differ from the transmit side: 0x8 is set here for every channel and does not
        // mean muted. A muted receive channel has 0x18.
        c.flags = (uint16_t) (0x8 | (muted ? 0x10 : 0));
        return c;
    }
}

/**
    A routing device simulated on loopback, opened by name through the DNS-SD stand-in
    and driven by the route processor: the test turns the loop by hand (serve the peer,
    run the library's sockets) and steps the background read as the processing thread's
    quiet turns would.
*/
class VDanteRouteChannelTest : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        // A failed ASSERT leaves SetUp at once and skips the test body, but TearDown still runs.
        // That is why the pointers start as null and TearDown tests `env` and `routing` before
        // using them.
        ASSERT_TRUE (peer.VisOpen());
        dnssd = dt_dns_loopback_new();
        // Installed before the environment is created and taken out only after it is deleted, so
        // it is in place for the environment's whole life.
        dt_dns_service_set (dt_dns_loopback_service (dnssd));
        ASSERT_EQ (dapi_env_new (&env), AUD_SUCCESS);
        ASSERT_EQ (dr_devices_new (env, &routing), AUD_SUCCESS);

        dt_dns_loopback_resolve service;
        service.name = "StageB";
        service.type = "_netaudio-arc._udp.";
        service.interface_index = 2;
        service.host_target = "stageb.local.";
        // The peer's actual port, so the resolved service leads to the simulated device.
        service.port = peer.VgetPort();
        // A DNS TXT record holds each entry behind a byte with its length; "arcp_vers=2.7.3" is
        // preceded by the byte 15.
        for (const std::string entry : { "arcp_vers=2.7.3", "router_vers=4.1.0" })
            service.txt += (char) entry.size() + entry;
        dt_dns_loopback_add_service (dnssd, service);
        // The host name and interface index repeat those of the service, which ties the address to
        // it.
        dt_dns_loopback_query host;
        host.host = "stageb.local.";
        host.interface_index = 2;
        host.rdata = routeChannelAddress ("127.0.0.2");
        dt_dns_loopback_add_host (dnssd, host);

        // Length 7 takes in the terminating zero after the six letters of the name.
        peer.VsetAnswer (0x1002, routeChannelAnswer (std::string ("StageB", 7)));
        peer.VsetAnswer (0x1102, routeChannelAnswer (routeChannelPairs ({ { 0x8205, 3 }, { 0x0210, 3 } })));
        // Unicast latency 2000000 us (in the heap behind two pairs), 16 frames per packet.
        peer.VsetAnswer (0x1100, routeChannelAnswer (routeChannelPairs ({ { 0x8205, 20 }, { 0x0210, 16 } },
                                                                        routeChannelBe32 (2000000))));
        peer.VsetAnswer (0x3300, routeChannelAnswer (routeChannelBe32 (0) + routeChannelBe16 (7) + routeChannelBe16 (9)));
        peer.VsetAnswer (0x2200, routeChannelAnswer (std::string (2, '\0')));
        peer.VsetAnswer (0x3200, routeChannelAnswer (std::string (2, '\0')));

        clock = std::make_shared<VManualClock>();
        route = &VDanteRouteProcessor::VgetInstance();
        route->VsetRoutingDevices (routing);
        route->VsetClock (clock);
        route->VaddDanteProcessorListener (&listener);
        // Replaces the real query by a note of the device, so tests can count how often the route
        // processor asks for more information.
        route->VsetAdditionalInformationQuery ([this] (VDanteProcessDevice* d) { queried.push_back (d); });
        device = VDanteProcessDeviceList::VgetInstance().VcreateProcessDevice ("StageB");
        ASSERT_NE (device, nullptr);
    }

    void TearDown() override
    {
        // Takes the head of the open list each time, as closing a device changes that list.
        while (routing != nullptr && routing->open.first != nullptr)
            dr_device_close (routing->open.first);
        if (env != nullptr)
            pump (0);
        // The route processor was given the routing devices, the listener and a lambda that refers
        // to this fixture, so it has to go while all of them still exist.
        VDanteRouteProcessor::VdeleteInstance();
        VDanteBrowseProcessor::VdeleteInstance();
        VDanteProcessDeviceList::VdeleteInstance();
        if (routing != nullptr)
            EXPECT_EQ (dr_devices_delete (routing), AUD_SUCCESS);
        if (env != nullptr)
            EXPECT_EQ (dapi_env_delete (env), AUD_SUCCESS);
        dt_dns_service_set (nullptr);
        dt_dns_loopback_delete (dnssd);
        VTempDataFolder::TearDown();
    }

    /** One turn of the library's sockets. */
    void pump (int waitMs)
    {
        aud_runtime* runtime = dapi_env_get_runtime (env);
        VrunDanteRuntimeTurn (runtime, waitMs);
    }

    /** Serves the peer and runs the sockets until `done`, at most about three seconds. */
    bool until (const std::function<bool()>& done)
    {
        // The condition is tested before each turn, so one that already holds costs nothing. It is
        // evaluated once more for the result and must therefore give the same answer when
        // repeated.
        for (int i = 0; i < 200 && ! done(); ++i)
        {
            // The peer goes first, so that a request already sent can be answered and the answer
            // read within one turn.
            peer.Vserve (5);
            pump (10);
        }
        return done();
    }

    // Also true at once when nothing was sent, so it does not prove that a request went out.
    bool answered() { return until ([this] { return route->VgetNumberOfOutstandingRequests() == 0; }); }

    /** Opens the device by name and reads its capabilities: it is ACTIVE and listed
        for the background read. */
    void bringUp()
    {
        // A failed ASSERT in this helper leaves only the helper; the calling test carries on with
        // the failure recorded.
        route->VopenDevice (device);
        ASSERT_NE (device->routingDevice, nullptr);
        ASSERT_TRUE (until ([this] { return dr_device_get_state (device->routingDevice) == DR_DEVICE_STATE_RESOLVED; }));
        // What the work step does with the delayed capability query the RESOLVED state queued.
        route->VsendRoutingCapabilitiesQurey (device);
        ASSERT_TRUE (answered());
        ASSERT_EQ (dr_device_get_state (device->routingDevice), DR_DEVICE_STATE_ACTIVE);
        // The comparison covers every "capabilities" line recorded so far, so the listener must
        // not have seen one before.
        ASSERT_EQ (listener.VgetCalls ("capabilities"), (std::vector<juce::String> { "capabilities 1" }));
        ASSERT_EQ (route->VgetBackgroundList().size(), 1u);
    }

    /** Quiet turns until the background read is done, each answered before the next. */
    void readInBackground()
    {
        // The limit of 20 turns ends the loop if the list never empties, and the check after it
        // then fails.
        for (int turn = 0; turn < 20 && ! route->VgetBackgroundList().empty(); ++turn)
        {
            route->VsendNextBackgroundUpdateChannelCommand();
            ASSERT_TRUE (answered());
        }
        ASSERT_TRUE (route->VgetBackgroundList().empty());
    }

    /** Every call of the listener except the channel-count report, which comes with
        each result. */
    std::vector<juce::String> changes() const
    {
        std::vector<juce::String> chosen;
        for (const auto& call : listener.VgetCalls())
            if (! call.startsWith ("io "))
                chosen.push_back (call);
        return chosen;
    }

    RouteChannelPeer peer;
    dt_dns_loopback* dnssd = nullptr;
    dapi_env* env = nullptr;
    dr_devices* routing = nullptr;
    std::shared_ptr<VManualClock> clock;
    VDanteRouteProcessor* route = nullptr;
    VDanteRecordingProcessorListener listener;
    std::vector<VDanteProcessDevice*> queried;
    // Obtained from the process device list, which also destroys it; a test that has it destroyed
    // sets this to null so that the pointer is not used again.
    VDanteProcessDevice* device = nullptr;
};

TEST_F (VDanteRouteChannelTest, BackgroundReadTellsTheListenersEveryChannelOnce)
{
    // Three transmit channels, two receive channels and four labels: the counts have to agree with
    // the lists given to the peer below.
    peer.VsetAnswer (0x1000, routeChannelAnswer (routeChannelCapabilities (3, 2, 4)));
    // The three cover different flags: enabled, enabled and muted, and disabled. They should come
    // out as "1 0", "1 1" and "0 0" at the end of the "txInfo" lines.
    peer.VsetTxChannels ({ routeChannelTx (1, "Ch1"), routeChannelTx (2, "Ch2", true, true), routeChannelTx (3, "Ch3", false) });
    auto in1 = routeChannelRx (1, "In1");
    in1.subscribedChannel = "Ch1";
    in1.subscribedDevice = "StageA";
    peer.VsetRxChannels ({ in1, routeChannelRx (2, "In2", true) });
    peer.VsetLabels ({ { 1, 1, "Vox" }, { 2, 0, "" }, { 3, 0, "" }, { 4, 0, "" } });
    bringUp();
    listener.Vclear();

    readInBackground();
    const auto calls = changes();
    // Counts whole lines and not prefixes, so "txName 0 Ch1/" is not also counted for "txName 0
    // Ch1/Vox".
    const auto has = [&calls] (const char* call) { return std::count (calls.begin(), calls.end(), juce::String (call)); };
    EXPECT_EQ (has ("txName 0 Ch1/"), 1);
    EXPECT_EQ (has ("txName 0 Ch1/Vox"), 1) << "the label arrives with its own component";
    EXPECT_EQ (has ("txName 1 Ch2/"), 1);
    EXPECT_EQ (has ("txName 2 Ch3/"), 1);
    EXPECT_EQ (has ("txInfo 0 48000 1 0"), 1);
    EXPECT_EQ (has ("txInfo 1 48000 1 1"), 1);
    EXPECT_EQ (has ("txInfo 2 48000 0 0"), 1);
    EXPECT_EQ (has ("rxName 0 In1"), 1);
    EXPECT_EQ (has ("rxName 1 In2"), 1);
    EXPECT_EQ (has ("rxConn 0 Ch1@StageA"), 1);
    EXPECT_EQ (has ("rxConn 1 "), 0) << "an unsubscribed channel stays empty";
    EXPECT_EQ (has ("rxInfo 0 48000 0"), 1);
    EXPECT_EQ (has ("rxInfo 1 48000 1"), 1);
    // The 2000000 in the peer's answer arrives as 2000, a thousandth of it, while the 16 frames
    // stay as sent.
    EXPECT_EQ (listener.VgetCalls ("unicast"), (std::vector<juce::String> { "unicast 0 0 0", "unicast 2000 16 0" }))
        << "the first read reports the values once, the properties report the change";
    EXPECT_FALSE (listener.VgetCalls ("io rx=2 tx=3").empty());
    EXPECT_TRUE (listener.VgetCalls ("timeOut").empty());
    EXPECT_EQ (queried, (std::vector<VDanteProcessDevice*> { device }));

    // Read again with nothing changed on the device: only the channel counts come.
    route->VupdateAllChannelInfo (device);
    // Cleared after the update call, so lines written by that call itself do not count as results
    // of the second read.
    listener.Vclear();
    readInBackground();
    // The message is evaluated only if the check fails, so front() is not called on an empty list.
    EXPECT_TRUE (changes().empty()) << changes().front();
    EXPECT_EQ (queried.size(), 2u);
}

TEST_F (VDanteRouteChannelTest, ChannelChangesOnTheDeviceReachTheListeners)
{
    peer.VsetAnswer (0x1000, routeChannelAnswer (routeChannelCapabilities (2, 2, 0)));
    peer.VsetTxChannels ({ routeChannelTx (1, "Ch1"), routeChannelTx (2, "Ch2") });
    peer.VsetRxChannels ({ routeChannelRx (1, "In1"), routeChannelRx (2, "In2") });
    bringUp();
    readInBackground();

    // The device renames and mutes a transmit channel; its change message makes the
    // layer read the transmit channels again.
    peer.VsetTxChannels ({ routeChannelTx (1, "Ch1"), routeChannelTx (2, "Drums", true, true) });
    listener.Vclear();
    // No change message is sent here; the test makes the call that such a message would lead to.
    route->VupdateTransmitChannelInfo (device);
    ASSERT_TRUE (answered());
    // Channel 0 was read again too, but its values are the same as before and give no line.
    EXPECT_EQ (changes(), (std::vector<juce::String> { "txName 1 Drums/", "txInfo 1 48000 1 1" }));
    EXPECT_EQ (listener.VgetCalls ("io"), (std::vector<juce::String> { "io rx=2 tx=2" }));

    // A subscription made through the layer shows once the receive channels are read.
    listener.Vclear();
    route->VsubscribeReceiveChannel (device, 1, "StageA", "Ch7");
    ASSERT_TRUE (answered());
    // Shows that the request reached the device. The listeners learn of the subscription only from
    // the read that follows.
    ASSERT_EQ (peer.VgetRxChannels()[1].subscribedDevice, "StageA");
    route->VupdateReceiveChannelInfo (device);
    ASSERT_TRUE (answered());
    EXPECT_EQ (changes(), (std::vector<juce::String> { "rxConn 1 Ch7@StageA" }));
    EXPECT_EQ (device->receiveConnection[1], "Ch7@StageA");

    listener.Vclear();
    route->VunSubscribeReceiveChannel (device, 1);
    ASSERT_TRUE (answered());
    route->VupdateReceiveChannelInfo (device);
    ASSERT_TRUE (answered());
    // The connection is empty again, so the line ends after the space.
    EXPECT_EQ (changes(), (std::vector<juce::String> { "rxConn 1 " }));

    // A receive channel renamed and muted on the device.
    peer.VsetRxChannels ({ routeChannelRx (1, "Left", true), peer.VgetRxChannels()[1] });
    listener.Vclear();
    route->VupdateReceiveChannelInfo (device);
    ASSERT_TRUE (answered());
    // Channel 1 was handed back just as the peer held it, so only channel 0 appears.
    EXPECT_EQ (changes(), (std::vector<juce::String> { "rxName 0 Left", "rxInfo 0 48000 1" }));
    EXPECT_TRUE (listener.VgetCalls ("timeOut").empty());
}

TEST_F (VDanteRouteChannelTest, AnEarlierResultWaitsForTheDevicesLastBackgroundRequest)
{
    peer.VsetAnswer (0x1000, routeChannelAnswer (routeChannelCapabilities (2, 1, 0)));
    peer.VsetTxChannels ({ routeChannelTx (1, "Ch1"), routeChannelTx (2, "Ch2") });
    peer.VsetRxChannels ({ routeChannelRx (1, "In1") });
    bringUp();
    listener.Vclear();

    // Three steps leave before any answer: only the last result reads the channels.
    for (int i = 0; i < 3; ++i)
        route->VsendNextBackgroundUpdateChannelCommand();
    // The device keeps the ID of the latest request only. The first two results do not match it
    // and leave it pending; the third clears it.
    EXPECT_TRUE (device->VhasPendingUpdateRequest());
    ASSERT_TRUE (answered());
    EXPECT_FALSE (device->VhasPendingUpdateRequest());
    // One line per channel shows that the channels were read once and not three times.
    EXPECT_EQ (listener.VgetCalls ("txName"), (std::vector<juce::String> { "txName 0 Ch1/", "txName 1 Ch2/" }));
    EXPECT_EQ (listener.VgetCalls ("rxName"), (std::vector<juce::String> { "rxName 0 In1" }));
    const auto calls = listener.VgetCalls();
    ASSERT_FALSE (calls.empty());
    EXPECT_TRUE (calls.front().startsWith ("io ")) << "the earlier results only report the counts";
}

TEST_F (VDanteRouteChannelTest, TransmitChannel127IsStoredAnd128Refused)
{
    VLogCapture log;
    std::vector<RouteChannelPeer::TxChannel> channels;
    // IDs 1 to 130 become the indexes 0 to 129. ID 128 takes the last stored place, 127, and IDs
    // 129 and 130 fall outside as 128 and 129.
    for (uint16_t id = 1; id <= 130; ++id)
        channels.push_back (routeChannelTx (id, "T" + std::to_string (id)));
    peer.VsetAnswer (0x1000, routeChannelAnswer (routeChannelCapabilities (130, 0, 0)));
    peer.VsetTxChannels (channels);
    peer.VsetPageSize (32);   // answers within one datagram
    bringUp();
    readInBackground();

    // The count stays at what the device announced, although only 128 channels are stored, so it
    // must not serve as the limit for walking the channel arrays.
    EXPECT_EQ (device->txChannelCount, 130);
    EXPECT_EQ (device->transmitName[127], "T128");
    EXPECT_EQ (listener.VgetCalls ("txName 127 "), (std::vector<juce::String> { "txName 127 T128/" }));
    EXPECT_TRUE (listener.VgetCalls ("txName 128 ").empty());
    EXPECT_TRUE (log.contains ("VDanteProcessDevice->VupdateTransmitChannelInfo: Invalid Out Channel 128"));
    EXPECT_TRUE (log.contains ("VDanteProcessDevice->VupdateTransmitChannelInfo: Invalid Out Channel 129"));
}

TEST_F (VDanteRouteChannelTest, AComponentTheLibraryNeedNotAskForTimesNothingOut)
{
    // No receive channels and no labels: those components are fresh without a request.
    peer.VsetAnswer (0x1000, routeChannelAnswer (routeChannelCapabilities (1, 0, 0)));
    peer.VsetTxChannels ({ routeChannelTx (1, "Ch1") });
    bringUp();
    readInBackground();
    EXPECT_EQ (route->VgetNumberOfOutstandingRequests(), 0);

    route->VupdateReceiveChannelInfo (device);
    route->VupdateTransmitLabel (device);
    // Neither call may record a request, because no answer would ever come to remove it.
    EXPECT_EQ (route->VgetNumberOfOutstandingRequests(), 0);
    for (int sweep = 0; sweep < 12; ++sweep)
        route->vcheckRequestTimeOut();
    EXPECT_TRUE (listener.VgetCalls ("timeOut").empty());
}

TEST_F (VDanteRouteChannelTest, ChannelRecordsAreNotUsedOnceTheLibraryMayFreeThem)
{
    VLogCapture log;
    peer.VsetAnswer (0x1000, routeChannelAnswer (routeChannelCapabilities (2, 2, 0)));
    peer.VsetTxChannels ({ routeChannelTx (1, "Ch1"), routeChannelTx (2, "Ch2") });
    peer.VsetRxChannels ({ routeChannelRx (1, "In1"), routeChannelRx (2, "In2") });
    bringUp();
    ASSERT_EQ (device->txChannels.size(), 2u);

    // Leaving ACTIVE: the records are rebuilt with the next capabilities.
    dr_device_set_state (device->routingDevice, DR_DEVICE_STATE_ERROR, AUD_ERR_TIMEDOUT, "test");
    // No socket turn lies between the state change and this check, so the lists must be emptied
    // within the change itself.
    EXPECT_TRUE (device->txChannels.empty());
    EXPECT_TRUE (device->rxChannels.empty());
    dr_device_set_state (device->routingDevice, DR_DEVICE_STATE_ACTIVE, AUD_SUCCESS, nullptr);
    EXPECT_EQ (device->rxChannels.size(), 2u) << "ACTIVE again takes the records afresh";

    // Closed: a channel operation finds no record instead of freed memory.
    route->VcloseDevice (device);
    EXPECT_TRUE (device->txChannels.empty());
    // Drops everything logged so far, as the check below compares the complete error list.
    log.clear();
    // Both indexes were valid while the device was open, so the errors come from the missing
    // records and not from a bad index.
    route->VsetTransmitChannelMute (device, 0, true);
    route->VsetReceiveChannelMute (device, 1, true);
    EXPECT_EQ (log.errors(), (juce::StringArray { "VDanteRouteProcessor->VsetTransmitChannelMute: Name is null",
                                                  "VDanteRouteProcessor->VsetReceiveChannelMute: Error Null channel name" }));
}

TEST_F (VDanteRouteChannelTest, AStalledOpenIsOpenedAgainByTheRouteProcessor)
{
    // The device never answers: its open stays pending.
    route->VopenDevice (device);
    // Neither the peer nor the sockets are run in this test, so the open cannot finish and the
    // ticks alone drive it.
    ASSERT_NE (device->routingDevice, nullptr);
    dr_device* first = device->routingDevice;
    auto& list = VDanteProcessDeviceList::VgetInstance();
    for (int tick = 0; tick < 6; ++tick)
        list.VretryStalledRoutingDevices();
    EXPECT_EQ (device->routingDevice, first);

    // This is the seventh tick, the one that reopens. The new pointer is not compared with
    // `first`, because a new device may be given the same address; the reset wait count and the
    // attempts going from 5 to 4 show the reopening instead.
    list.VretryStalledRoutingDevices();
    ASSERT_NE (device->routingDevice, nullptr) << "closed and opened again by name";
    EXPECT_EQ (device->routingOpenPending, 1);
    EXPECT_EQ (device->openWaitTicks, 0);
    EXPECT_EQ (device->reopenAttemptsLeft, 4);
    EXPECT_STREQ (dr_device_get_name (device->routingDevice), "StageB");
}

TEST_F (VDanteRouteChannelTest, AForgottenDeviceLeavesTheBackgroundRead)
{
    peer.VsetAnswer (0x1000, routeChannelAnswer (routeChannelCapabilities (1, 1, 0)));
    peer.VsetTxChannels ({ routeChannelTx (1, "Ch1") });
    peer.VsetRxChannels ({ routeChannelRx (1, "In1") });
    bringUp();
    // The answer is deliberately not served, so a request is still outstanding when the device is
    // forgotten.
    route->VsendNextBackgroundUpdateChannelCommand();

    // What forgetting a device does with the route processor before the device is deleted.
    route->VclearOutstandingDeviceRequest (device);
    EXPECT_EQ (route->VgetNumberOfOutstandingRequests(), 0);
    EXPECT_TRUE (route->VgetBackgroundList().empty());
    VDanteProcessDeviceList::VgetInstance().VdestroyProcessDevice ("StageB");
    device = nullptr;
    // With the list empty, this step must find nothing to do and must not reach the destroyed
    // device.
    route->VsendNextBackgroundUpdateChannelCommand();
    EXPECT_TRUE (queried.empty());
}

TEST_F (VDanteRouteChannelTest, ADeviceQueriedAgainWithOtherCountsListsTheNewCountsOnceActiveAgain)
{
    peer.VsetAnswer (0x1000, routeChannelAnswer (routeChannelCapabilities (2, 2, 0)));
    peer.VsetTxChannels ({ routeChannelTx (1, "Ch1"), routeChannelTx (2, "Ch2") });
    peer.VsetRxChannels ({ routeChannelRx (1, "In1"), routeChannelRx (2, "In2") });
    bringUp();
    readInBackground();
    ASSERT_EQ (device->txChannelCount, 2);
    ASSERT_EQ (device->rxChannelCount, 2);

    // The device now has three transmit channels and one receive channel. Asked again
    // while ACTIVE it leaves ACTIVE (its capabilities changed); the library still holds
    // the old records, but the layer reads the channels only through the library's
    // accessors, which give nothing outside ACTIVE.
    peer.VsetAnswer (0x1000, routeChannelAnswer (routeChannelCapabilities (3, 1, 0)));
    peer.VsetTxChannels ({ routeChannelTx (1, "Ch1"), routeChannelTx (2, "Ch2"), routeChannelTx (3, "Ch3") });
    peer.VsetRxChannels ({ routeChannelRx (1, "In1") });
    route->VsendRoutingCapabilitiesQurey (device);
    ASSERT_TRUE (answered());
    ASSERT_EQ (dr_device_get_state (device->routingDevice), DR_DEVICE_STATE_ERROR);
    // The old records still exist in the library, so the zero counts below cannot come from
    // missing records.
    ASSERT_NE (device->routingDevice->txchannels, nullptr);
    route->VupdateAllChannelInfo (device);
    EXPECT_EQ (device->txChannelCount, 0);
    EXPECT_EQ (device->rxChannelCount, 0);
    EXPECT_TRUE (device->txChannels.empty());
    EXPECT_TRUE (device->rxChannels.empty());

    // Opened again, as the application does with a device in ERROR: ACTIVE lists the
    // new counts, and the background read reports them with the new channels.
    listener.Vclear();
    route->VopenDevice (device);
    // The same steps as in the bring-up: the capabilities can be asked for only once the name is
    // resolved again.
    ASSERT_TRUE (until ([this] { return dr_device_get_state (device->routingDevice) == DR_DEVICE_STATE_RESOLVED; }));
    route->VsendRoutingCapabilitiesQurey (device);
    ASSERT_TRUE (answered());
    ASSERT_EQ (dr_device_get_state (device->routingDevice), DR_DEVICE_STATE_ACTIVE);
    // The new counts are in place as soon as the device is ACTIVE, before any background step has
    // run.
    EXPECT_EQ (device->txChannelCount, 3);
    EXPECT_EQ (device->rxChannelCount, 1);
    EXPECT_EQ (device->txChannels.size(), 3u);
    EXPECT_EQ (device->rxChannels.size(), 1u);
    readInBackground();
    const auto counts = listener.VgetCalls ("io ");
    ASSERT_FALSE (counts.empty());
    // Only the last report is compared, since the counts come with each result.
    EXPECT_EQ (counts.back(), "io rx=1 tx=3");
    // Index 2 exists only with the new counts, so its single line shows that the third channel was
    // read and reported once.
    EXPECT_EQ (listener.VgetCalls ("txName 2 "), (std::vector<juce::String> { "txName 2 Ch3/" }));
}
