/*
 * Drives the device proxy managers the way their services would, handing them device information
 * and heartbeats, then checks the proxies, listener calls, log lines and request counts that
 * result. In the comments here the first line is VMarwenDeviceProxyManager and the second line is
 * VBorelineDeviceProxyManager. Both are reached through VgetInstance, so the calls of a test build
 * on the state its earlier calls left, and their order is part of what is tested. Time comes from
 * a clock lambda that reads a local `now`, so a test moves time by adding to that variable and
 * never sleeps for it. Tests that need a fresh manager for each row delete the processor pool and
 * then the instance before the next row.
 */
#include "VProxyTestSupport.h"

#include "core/VHeartbeatMonitorLog.h"
#include "devices/boreline/VBorelineDSPDeviceProxy.h"
#include "devices/boreline/VBorelineMiniDeviceProxy.h"
#include "devices/boreline/VBorelinePanelDeviceProxy.h"
#include "devices/boreline/VBorelineSMDeviceProxy.h"
#include "devices/grenmoor/VGrenmoorService.h"
#include "devices/frame/VProxyProcessorPool.h"
#include "devices/ip232/VIP232DeviceProxy.h"
#include "devices/marwen/VMarwenControlDeviceProxy.h"
#include "devices/marwen/VMarwenControllerProxy.h"
#include "devices/marwen/VMarwenDeviceProxy.h"
#include "devices/marwen/VMarwenService.h"
#include "devices/marwen/VQDPDorinDeviceProxy.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/identity/VBorelineDeviceID.h"
#include "model/identity/VIP232DeviceID.h"
#include "model/params/VDSPPeloraParameterID.h"
#include "model/devices/frame/VBoundDeviceIDs.h"
#include "net/VUDPClient.h"
#include "support/VLogCapture.h"

#include <atomic>
#include <thread>

using VDeviceProxyManagerTest = VProxyTest;

// Information with the online flag set starts a proxy's countdown, and each VnetworkTimerCallback
// with no sign of the device takes one step of it. A local proxy goes offline at tick 4, a remote
// one ten ticks later at 14.
TEST_F (VDeviceProxyManagerTest, OfflineAtTheFourteenthTickWhenRemoteAndTheFourthOtherwise)
{
    // The expected ticks belong to this tolerance. With 3, a local proxy survives three silent
    // ticks and drops at the fourth, so changing the value means changing the table below.
    VSystemSettings::get().offlineTolerance = 3;
    auto* manager = VMarwenDeviceProxyManager::VgetInstance();

    struct Case { uint64_t id; bool remote; int offlineTick; };
    // Each row has its own ID and, through the tick in the name, its own device name ("Hall 14",
    // "Hall 4"), so the second row neither updates the first row's proxy nor counts as a duplicate
    // name.
    for (const auto& c : { Case { 0x001122334401ull, true, 14 }, Case { 0x001122334402ull, false, 4 } })
    {
        auto identity = firstLineIdentity (c.id, "Hall " + juce::String (c.offlineTick));
        // The third argument says whether the device is online, the fourth whether it is remote.
        // Only the fourth differs between the rows, so the ten extra ticks can come from nothing
        // else.
        manager->VDeviceInfoReceived ((juce::int64) c.id, *identity, true, c.remote);
        auto* proxy = manager->VfindDeviceProxy (c.id);
        ASSERT_NE (proxy, nullptr);
        EXPECT_EQ (proxy->VisRemoteDevice(), c.remote);
        ASSERT_TRUE (proxy->VisProxyOnline());

        int tick = 0;
        // The tick is counted before the callback, so when the loop ends `tick` is the number of
        // the call that took the proxy offline. The bound of 30 lies well above 14: a proxy that
        // never drops ends the loop there and fails the comparison instead of looping forever.
        while (proxy->VisProxyOnline() && tick < 30)
        {
            ++tick;
            proxy->VnetworkTimerCallback();
        }
        EXPECT_EQ (tick, c.offlineTick) << (c.remote ? "remote" : "local");
        // Once offline the countdown rests at -1 rather than 0, so a maintainer can tell a
        // finished countdown from one at its last step.
        EXPECT_EQ (proxy->VgetOnlineCountdown(), -1);
    }
}

// The first beat of an unknown device is accepted at time 0. A beat at 50 ms is a duplicate, and
// one at 150 ms is accepted again. After that the device's information arrives, which changes what
// later beats ask for.
TEST_F (VDeviceProxyManagerTest, HeartbeatsWithinAHundredMillisecondsAreDuplicates)
{
    auto* manager = VMarwenDeviceProxyManager::VgetInstance();
    int64_t now = 1000000;
    // The lambda holds `now` by reference, so each addition below moves the manager's time at once
    // and by an exact amount.
    manager->VsetClock ([&] { return now; });
    const juce::int64 id = 0x001122334455;

    auto heartbeat = [&] { return manager->VcheckDeviceHeartBeat (firstLineHeartbeat ((uint64_t) id)); };

    auto a = heartbeat(); // unknown device: wants everything
    EXPECT_FALSE (a.skip);
    EXPECT_TRUE (a.makeHeardOnly);
    EXPECT_TRUE (a.askInformation);

    // 50 ms after the accepted beat lies inside the window of 100 ms, so the whole beat is
    // skipped.
    now += 50;
    EXPECT_TRUE (heartbeat().skip);
    // The window runs from the last accepted beat, not from the skipped one 100 ms ago. If a
    // skipped beat restarted it, a device that repeats itself quickly would be skipped for as long
    // as it kept doing so.
    now += 100; // 150 ms after the last accepted one
    EXPECT_FALSE (heartbeat().skip);

    // A known device wants its information once every 10 s.
    auto identity = firstLineIdentity ((uint64_t) id, "Stage");
    // From here the device has answered, so its beats no longer want a proxy known only from
    // heartbeats, and asking follows the 10 s period.
    manager->VDeviceInfoReceived (id, *identity, true, false);
    // The first beat after the information still asks, although the device was already asked about
    // a second earlier while unknown. Requests made before it answered do not start the 10 s
    // period; this one does.
    now += 1000;
    a = heartbeat();
    EXPECT_FALSE (a.makeHeardOnly);
    EXPECT_TRUE (a.askInformation);
    now += 1000;
    EXPECT_FALSE (heartbeat().askInformation);
    // Counted from the beat that asked, this is 1000 + 10001 = 11001 ms, past the 10 s period. The
    // beat in between, at 1000 ms, asked nothing and did not restart the period.
    now += 10001;
    EXPECT_TRUE (heartbeat().askInformation);
}

// A model name without a definition must leave no trace except the log line: no proxy in the
// manager and no call to a listener, which would otherwise be told of a device it could not look
// up.
TEST_F (VDeviceProxyManagerTest, UnknownModelCreatesNothingAndTellsNobody)
{
    VLogCapture log;
    auto* manager = VMarwenDeviceProxyManager::VgetInstance();
    VRecordingProxyListener listener;
    manager->VaddProxyListener (&listener);

    auto identity = firstLineIdentity (0x00AA00000001ull, "Lobby", "NO_SUCH_MODEL");
    // Two announcements are needed to show both halves: the second one must not create a proxy
    // either, and it must not write the log line again.
    for (int i = 0; i < 2; ++i)
        manager->VDeviceInfoReceived (0x00AA00000001ll, *identity, true, false);

    EXPECT_EQ (manager->VgetProxyCount(), 0);
    EXPECT_TRUE (listener.calls.isEmpty());
    // A device repeats it at each announcement: once within the repeat gap.
    EXPECT_EQ (log.count ("VMarwenDeviceProxyManager::VDeviceInfoReceived: Unknown device model proxy object NOT created! "
                          "Device Name=\"Lobby\" device Model \"NO_SUCH_MODEL\""), 1);
}

// Which path the information takes depends on the proxy held under that ID: an offline proxy of
// another model is removed and a new one made, while an online proxy of the same model stays and
// is only updated.
TEST_F (VDeviceProxyManagerTest, AnOfflineProxyOfAnotherModelIsReplacedAndAnOnlineOneUpdated)
{
    VLogCapture log (2);
    auto* manager = VMarwenDeviceProxyManager::VgetInstance();
    VRecordingProxyListener listener;
    manager->VaddProxyListener (&listener);
    // The same listener is registered twice, once for proxies and once for removals, so that
    // additions and removals land in one list and their order can be compared.
    manager->VaddProxyRemovalListener (&listener);
    const uint64_t id = 0x00BB00000001ull;

    auto first = firstLineIdentity (id, "Hall");
    // With the online flag false the proxy exists but is offline, which is the condition for being
    // replaced by the next information.
    manager->VDeviceInfoReceived ((juce::int64) id, *first, false, false); // remembered, offline
    auto* old = manager->VfindDeviceProxy (id);
    ASSERT_NE (old, nullptr);

    auto other = firstLineIdentity (id, "Hall", proxyTestOtherModel);
    manager->VDeviceInfoReceived ((juce::int64) id, *other, true, false);
    auto* replaced = manager->VfindDeviceProxy (id);
    ASSERT_NE (replaced, nullptr);
    EXPECT_EQ (replaced->VgetIdentity()->VgetModelName(), proxyTestOtherModel);
    // The removal comes before the second addition, so a listener that keeps one entry for each ID
    // never holds two for this one.
    EXPECT_EQ (listener.calls, juce::StringArray ({ "added", "removed", "added" }));
    // Only addresses are compared here. The manager has let `old` go, so it must not be
    // dereferenced after the replacement.
    EXPECT_EQ (listener.proxies[0], old);
    EXPECT_EQ (listener.proxies[1], old);
    EXPECT_EQ (listener.proxies[2], replaced);

    // Online now: the same model's information only updates it.
    manager->VDeviceInfoReceived ((juce::int64) id, *other, true, false);
    // The same pointer must still be found: whoever holds the online proxy keeps a valid object
    // when its device announces itself again.
    EXPECT_EQ (manager->VfindDeviceProxy (id), replaced);
    // Index 3 is the fourth call, after "added", "removed" and "added".
    EXPECT_EQ (listener.calls[3], "updated");

    // The network view cannot remove an online device.
    EXPECT_FALSE (manager->VremoveOfflineProxy (id));
    // juce::String turns the ID into decimal, so the line reads 803158884353 and not the
    // hexadecimal 00BB00000001 used in the code. A search of the log needs the decimal form.
    EXPECT_TRUE (log.contains ("VMarwenDeviceProxyManager::VremoveOfflineProxy: Device is ONLINE! Device ID:" + juce::String (id)));
    EXPECT_EQ (manager->VfindDeviceProxy (id), replaced);
}

// A second device under a name already held is logged; the first line's line names
// the new device's ID, the second line's does not say so.
TEST_F (VDeviceProxyManagerTest, ASecondDeviceOfANameIsLoggedInEachLinesWords)
{
    VLogCapture log;
    auto* firstLine = VMarwenDeviceProxyManager::VgetInstance();
    // The first ID takes the name "Hall" and logs nothing; the second ID finds the name held and
    // causes the line. Both devices keep their proxies, as the name is not the key.
    for (const uint64_t id : { 0x00BD00000001ull, 0x00BD00000002ull })
        firstLine->VDeviceInfoReceived ((juce::int64) id, *firstLineIdentity (id, "Hall"), true, false);

    auto* secondLine = VBorelineDeviceProxyManager::VgetInstance();
    for (const uint64_t id : { 0x00BD00000003ull, 0x00BD00000004ull })
    {
        VBorelineDeviceID identity;
        identity.VsetID (id);
        identity.VsetDeviceName ("Foyer");
        identity.VsetModelName ("BSM-100");
        // Offline on purpose: VremoveOfflineProxy refuses an online device, and the device ending
        // in 3 is removed further down.
        secondLine->VDeviceInfoReceived ((juce::int64) id, identity, false);
    }

    EXPECT_EQ (log.count ("VMarwenDeviceProxyManager::vaddDeviceProxy: try to add in duplicate device Name for ID \""
                          + juce::String (0x00BD00000002ull) + "\" device Name \"Hall\""), 1);
    // The second line prints the ID right after the words "duplicate device Name", where a reader
    // may take it for the name. The text is compared exactly, so rewording it breaks this test.
    EXPECT_EQ (log.count ("VBorelineDeviceProxyManager::vaddDeviceProxy: try to add in duplicate device Name \""
                          + juce::String (0x00BD00000004ull) + "\" device Name \"Foyer\""), 1);
    // Exactly one line from each manager. A higher number would mean that the first holder of a
    // name was logged as well.
    EXPECT_EQ (log.count ("duplicate device Name"), 2);

    // Removing the device whose name entry the second one took leaves that entry; the
    // holder's removal takes it, so the next device of the name is no duplicate.
    const auto foyer = [&] (uint64_t id)
    {
        VBorelineDeviceID identity;
        identity.VsetID (id);
        identity.VsetDeviceName ("Foyer");
        identity.VsetModelName ("BSM-100");
        // Also offline, so that the device ending in 5 can be removed again below.
        secondLine->VDeviceInfoReceived ((juce::int64) id, identity, false);
    };
    // Device 4 took the entry for "Foyer" when it was logged as a duplicate, so removing 3 does
    // not touch the entry, and 5 still meets a held name. In being logged, 5 becomes the holder in
    // its turn.
    ASSERT_TRUE (secondLine->VremoveOfflineProxy (0x00BD00000003ull));
    foyer (0x00BD00000005ull);
    EXPECT_EQ (log.count ("duplicate device Name \"" + juce::String (0x00BD00000005ull)), 1) << "the entry of 4 stayed";
    ASSERT_TRUE (secondLine->VremoveOfflineProxy (0x00BD00000005ull));
    // Removing 5 took the entry with it, so 6 finds the name free although device 4 is still there
    // under the same name. The entry follows the latest arrival; it is no count of the devices
    // with that name.
    foyer (0x00BD00000006ull);
    EXPECT_EQ (log.count ("duplicate device Name \"" + juce::String (0x00BD00000006ull)), 0) << "the holder took its entry";
}

// A value proxy keeps the identity of its device's proxy; when a manager removes that
// proxy, the value proxy must let the identity go before it is freed.
TEST_F (VDeviceProxyManagerTest, ValueProxiesLetTheirDevicesIdentityGoWhenItsProxyIsRemoved)
{
    // A value proxy refers to the identity object that belongs to the device's proxy. The test
    // builds that link, removes the device's proxy and then checks that the value proxy no longer
    // points at the identity.
    auto* manager = VMarwenDeviceProxyManager::VgetInstance();
    const uint64_t id = 0x00BE00000001ull;
    // The device is registered offline, since only an offline proxy can be removed by hand below.
    manager->VDeviceInfoReceived ((juce::int64) id, *firstLineIdentity (id, "Hall"), false, false);
    ASSERT_NE (manager->VfindDeviceProxy (id), nullptr);

    VDSPPeloraParameterID parameter;
    parameter.VsetDeviceID (id);
    parameter.VsetModuleDefinitionName ("Gain");
    parameter.VsetModuleType (3);
    parameter.VsetDSPType (1);
    // Called after the fields are set and before the parameter is handed over. Keep it last when
    // adding a field.
    parameter.VcomputeParameterKey();
    // Acquiring makes the test a user of the value proxy, which has to be given back with
    // VremoveProxyUser at the end.
    auto* value = VDSPProxyManager::VgetInstance()->VacquireDSPProxy (id, parameter);
    ASSERT_NE (value, nullptr);
    // Pointer equality: the value proxy shares the manager's identity object instead of holding a
    // copy. This is why the removal below has to reach it.
    ASSERT_EQ (value->VgetTargetDevice(), manager->VgetDeviceIdentity (id));

    ASSERT_TRUE (manager->VremoveOfflineProxy (id));
    EXPECT_EQ (manager->VfindDeviceProxy (id), nullptr);
    // The value proxy itself outlives its device's proxy because the test is still its user; only
    // its target is emptied.
    EXPECT_EQ (value->VgetTargetDevice(), nullptr);
    // Balances the acquire above. `value` must not be used after this line.
    value->VremoveProxyUser();
}

// A first-party value proxy finds its device among both lines' proxies: it starts
// with that proxy's online state and sends to its identity.
TEST_F (VDeviceProxyManagerTest, AFirstPartyValueProxyStartsWithItsLineDevicesStateAndIdentity)
{
    auto* firstLine = VMarwenDeviceProxyManager::VgetInstance();
    auto* secondLine = VBorelineDeviceProxyManager::VgetInstance();
    // The two first-line devices differ only in their online flag. The third belongs to the second
    // line, which shows that the lookup is not limited to one manager.
    const uint64_t firstOnline = 0x00BF00000001ull, firstOffline = 0x00BF00000002ull, secondOnline = 0x00BF00000003ull;
    firstLine->VDeviceInfoReceived ((juce::int64) firstOnline, *firstLineIdentity (firstOnline, "Hall"), true, false);
    firstLine->VDeviceInfoReceived ((juce::int64) firstOffline, *firstLineIdentity (firstOffline, "Foyer"), false, false);
    VBorelineDeviceID second;
    second.VsetID (secondOnline);
    second.VsetDeviceName ("Stage");
    second.VsetModelName ("BSM-100");
    secondLine->VDeviceInfoReceived ((juce::int64) secondOnline, second, true);

    // `manager` is the one expected to hold the device, or null when neither does, in which case
    // the value proxy has to start offline and without a target.
    struct Case { uint64_t id; VDeviceProxyManager* manager; int32_t dspType; bool online; };
    // The last row's ID was given to no manager. The rows for the first line use DSP type 1 and
    // the second-line row uses 0.
    for (const auto& c : { Case { firstOnline, firstLine, 1, true }, Case { firstOffline, firstLine, 1, false },
                           Case { secondOnline, secondLine, 0, true }, Case { 0x00BF00000004ull, nullptr, 1, false } })
    {
        // The loop shares its checks between four devices, so the ID in hexadecimal is added to a
        // failure message to say which one failed.
        SCOPED_TRACE (juce::String::toHexString ((juce::int64) c.id).toStdString());
        VDSPPeloraParameterID parameter;
        parameter.VsetDeviceID (c.id);
        parameter.VsetModuleDefinitionName ("Gain");
        parameter.VsetModuleType (3);
        parameter.VsetDSPType (c.dspType);
        parameter.VcomputeParameterKey();
        auto* value = VDSPProxyManager::VgetInstance()->VacquireDSPProxy (c.id, parameter);
        ASSERT_NE (value, nullptr);
        EXPECT_EQ (value->VisOnline(), c.online);
        // Compares the pointer with the one the manager returns, so a copied identity with equal
        // contents would fail too.
        EXPECT_EQ (value->VgetTargetDevice(), c.manager != nullptr ? c.manager->VgetDeviceIdentity (c.id) : nullptr);
        // Each pass gives back its own acquire before the next parameter is built.
        value->VremoveProxyUser();
    }
}

// Beats of a device without a proxy are counted, and the count decides when the broadcast goes
// out: often at first, then more rarely, so that a unit that never answers does not cause one
// broadcast a second.
TEST_F (VDeviceProxyManagerTest, SecondLineHeartbeatsOfAnUnknownDeviceAskForInformationAtPowersOfTwo)
{
    auto* manager = VBorelineDeviceProxyManager::VgetInstance();
    int64_t now = 1000000;
    manager->VsetClock ([&] { return now; });
    juce::Array<int> requestedAt;
    int count = 0;
    // The lambda reads `count` by reference, and `count` is the loop variable below, so what is
    // stored is the number of the beat being handled when the request goes out.
    manager->VsetDeviceInfoRequester ([&] { requestedAt.add (count); });
    // A unit beats once a second.
    for (count = 1; count <= 400; ++count, now += 1000)
        manager->VDeviceHeartBeatReceived (0x00CC00000001, 0);
    // The series doubles up to 256 and then goes on with 384, not 512. From 128 on, the multiples
    // of 128 ask: 128, 256 and 384 fall within the 400 beats, and the next would be 512.
    EXPECT_EQ (requestedAt, juce::Array<int> ({ 1, 2, 4, 8, 16, 32, 64, 128, 256, 384 }));
}

// A flood of heartbeats of new identities (10,000 over 5 s, injected without sockets):
// each wants the broadcast by the counts, yet one broadcast serves them all, at most one
// a second, and the log says so once. A single new unit afterwards is asked at once,
// and a want that finds the last broadcast too recent goes out with the first
// heartbeat after the gap.
TEST_F (VDeviceProxyManagerTest, OneSecondLineBroadcastServesAFloodOfNewIdentities)
{
    VLogCapture log;
    auto* manager = VBorelineDeviceProxyManager::VgetInstance();
    int64_t now = 1000000;
    manager->VsetClock ([&] { return now; });
    int broadcasts = 0;
    manager->VsetDeviceInfoRequester ([&] { ++broadcasts; });

    const int identities = 10000;
    for (int n = 0; n < identities; ++n)
    {
        // Integer division puts two identities on each millisecond: n = 0 and 1 at 0 ms, n = 2 and
        // 3 at 1 ms, and n = 9999 at 4999 ms.
        now = 1000000 + (int64_t) n * 5000 / identities;
        manager->VDeviceHeartBeatReceived ((juce::int64) (0x00CD00000000LL + n), 0);
    }
    // One broadcast a second over 0 to 4999 ms gives those at 0, 1000, 2000, 3000 and 4000 ms,
    // which is 5. The upper bound of 6 leaves room for a single one more.
    EXPECT_GE (broadcasts, 5);
    EXPECT_LE (broadcasts, 6);
    // The manager's own counter has to agree with the calls that reached the requester, so a
    // wanted but delayed broadcast must not be counted.
    EXPECT_EQ (manager->VgetDeviceInfoRequestCount(), broadcasts);
    EXPECT_EQ (log.count ("*** Sending missed device info request!"), 1);
    // A second-line heartbeat creates no proxy; only device information does. Ten thousand unknown
    // identities therefore leave the manager empty.
    EXPECT_EQ (manager->VgetProxyCount(), 0);

    // Quiet for a while, then one new unit: asked by its first heartbeat.
    now += 30000;
    // The flood may have caused 5 or 6 broadcasts, so the checks below count from this value and
    // not from a number written out.
    const int before = broadcasts;
    manager->VDeviceHeartBeatReceived (0x00CE00000001, 0);
    EXPECT_EQ (broadcasts, before + 1);
    EXPECT_EQ (log.count ("*** Sending missed device info request!"), 2);
    // When the line is written again after its gap, it also carries the number of times it was
    // held back, so the flood remains visible in the log.
    EXPECT_TRUE (log.contains ("*** Sending missed device info request! (repeated "));

    // Another new unit half a second later waits; a heartbeat of the first unit past
    // the gap (its second, which wants one anyway) or of any device sends it.
    now += 500;
    // Only 500 ms have passed since the last broadcast. The request is not dropped: it stays
    // waiting, and a later beat sends it.
    manager->VDeviceHeartBeatReceived (0x00CE00000002, 0);
    EXPECT_EQ (broadcasts, before + 1);
    // Now 1000 ms have passed since the last broadcast, which is enough for the waiting one to go
    // out.
    now += 500;
    VBorelineDeviceID identity;
    identity.VsetID (0x00CE00000003ull);
    identity.VsetDeviceName ("Known");
    identity.VsetModelName ("BSM-100");
    manager->VDeviceInfoReceived ((juce::int64) 0x00CE00000003ull, identity, true);
    // This unit is known and its proxy takes the beat, so it wants no broadcast of its own. The
    // one counted next is the one left waiting by the unit ending in 2.
    manager->VDeviceHeartBeatReceived (0x00CE00000003, 0x0004);
    EXPECT_EQ (broadcasts, before + 2) << "the waiting want went out with a known unit's heartbeat";
    // Another full second passes, so the gap cannot be the reason that the next beat sends
    // nothing.
    now += 1000;
    manager->VDeviceHeartBeatReceived (0x00CE00000003, 0x0004);
    EXPECT_EQ (broadcasts, before + 2) << "nothing waits: no broadcast";
    // The requester refers to the local `broadcasts`, so it is taken out before that variable
    // goes.
    manager->VsetDeviceInfoRequester ({});
}

// For a device that has a proxy, a beat counts as missed only when the proxy is offline and bit
// 0x1 of the state word is set. Beats the proxy can take reset the count and update its state
// word.
TEST_F (VDeviceProxyManagerTest, SecondLineHeartbeatsOfAKnownDeviceCountOnlyWhileItsProxyCannotTakeThem)
{
    auto* manager = VBorelineDeviceProxyManager::VgetInstance();
    int64_t now = 1000000;
    manager->VsetClock ([&] { return now; });
    int requests = 0;
    manager->VsetDeviceInfoRequester ([&] { ++requests; });
    const uint64_t id = 0x00CC00000002ull;
    VBorelineDeviceID identity;
    identity.VsetID (id);
    identity.VsetDeviceName ("Foyer");
    identity.VsetModelName ("BSM-100");
    manager->VDeviceInfoReceived ((juce::int64) id, identity, false);
    auto* proxy = manager->VfindDeviceProxy (id);
    ASSERT_NE (proxy, nullptr);
    ASSERT_FALSE (proxy->VisProxyOnline());

    // `requests` is the running total since the start of the test, not the number for the step
    // alone.
    struct Step
    {
        const char* what;
        uint16_t stateWord;
        bool goOfflineFirst;
        bool online;
        int requests;
    };
    // The steps build on one another and cannot be reordered. Misses 1 and 2 both ask, giving
    // totals of 1 and 2. 0x0004 has bit 0x1 clear and brings the proxy online, after which 0x0005,
    // with the bit set, is taken as well. The last step shows the count starting again: had it
    // gone on, this would be miss 3, which asks nothing, and the total would stay at 2.
    const Step steps[] = {
        { "bit 0x1 while the proxy is offline: missed, the first request", 0x0001, false, false, 1 },
        { "again: the second missed heartbeat asks too", 0x0001, false, false, 2 },
        { "bit 0x1 clear: the proxy takes it and goes online", 0x0004, false, true, 2 },
        { "bit 0x1 while the proxy is online: taken", 0x0005, false, true, 2 },
        { "offline again: the count starts anew, so the first miss asks", 0x0001, true, false, 3 },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        if (step.goOfflineFirst)
            proxy->VsetDeviceOnlineStatus (false);
        // One second between beats keeps the limit on broadcasts from holding back a request the
        // step expects.
        now += 1000;
        manager->VDeviceHeartBeatReceived ((juce::int64) id, step.stateWord);
        EXPECT_EQ (proxy->VisProxyOnline(), step.online);
        EXPECT_EQ (requests, step.requests);
        // A missed beat is not stored, so the state word is compared only in steps that leave the
        // proxy online.
        if (step.online)
            EXPECT_EQ (proxy->VgetDeviceStateWord(), step.stateWord);
    }
}

// Sends a bridge's settings through a real UDP socket on the local machine and compares the
// datagram byte by byte, so a change in field order, width or byte order shows at its offset.
TEST_F (VDeviceProxyManagerTest, TheBridgeConfigurationDatagram)
{
    juce::DatagramSocket receiver;
    // Port 0 lets the system choose a free port, so the test does not collide with another
    // program. The chosen number is read back with getBoundPort.
    ASSERT_TRUE (receiver.bindToPort (0, "127.0.0.1"));
    VUDPClient client;
    client.VstartClient();
    int discoveries = 0;
    VIP232DeviceProxy::ServiceAccess access;
    // The client is captured by reference and the port by value. Whatever the settings name as a
    // target, the data goes to the receiver above.
    access.sendDatagram = [&client, port = receiver.getBoundPort()] (const void* data, int size)
    { return client.VsendMessage ("127.0.0.1", port, data, (unsigned int) size); };
    access.sendDiscovery = [&] { ++discoveries; };
    // Without a delay the discovery has already run when the command returns, which the check of
    // `discoveries` right after it relies on.
    access.discoveryDelayMs = 0;
    // The access is set on the class, not on one proxy, so it stays in force until it is replaced
    // at the end of the test.
    VIP232DeviceProxy::VsetServiceAccess (access);

    // Held by a counted pointer because the command further down receives the object inside a
    // juce::var, which takes part in the same reference counting.
    VIP232DeviceID::Ptr settings (new VIP232DeviceID());
    const uint8_t mac[6] = { 0x00, 0x20, 0x4A, 0x01, 0x02, 0x03 };
    const uint8_t target[4] = { 192, 168, 1, 20 }, own[4] = { 192, 168, 1, 50 }, gateway[4] = { 192, 168, 1, 1 },
                  mask[4] = { 255, 255, 255, 0 };
    // The ID is made of the same six bytes as the MAC address, with the first byte as the highest.
    settings->VsetID (0x00204A010203ull);
    settings->VsetMAC (mac);
    settings->VsetTargetIP (target);
    settings->VsetTargetPort (4001);
    settings->VsetIPAddress (own);
    settings->VsetGateway (gateway);
    settings->VsetSubnetMask (mask);
    settings->VsetDevicePort (5000);
    settings->VsetMode (2);
    settings->VsetBaudRate (115200);
    settings->VsetSerialParameters (3);
    settings->VsetAdapterID (0x1234);
    settings->VsetIDType (1);

    auto* manager = VIP232DeviceProxyManager::VgetInstance();
    manager->VDeviceInfoReceived ((juce::int64) settings->VgetID(), *settings, true);
    auto* proxy = manager->VfindDeviceProxy (settings->VgetID());
    ASSERT_NE (proxy, nullptr);
    EXPECT_EQ (proxy->VgetSyncState(), 1);
    EXPECT_EQ (proxy->VgetCountdownBase(), 10);

    // The command takes its settings from the object in the var. A plain number carries none, so
    // the command returns false, and nothing must reach the receiver, where it would be read in
    // place of the real datagram.
    EXPECT_FALSE (proxy->VprocessRemoteCommand (1, 22, juce::var (7))); // not a bridge identity
    ASSERT_TRUE (proxy->VprocessRemoteCommand (1, 22, juce::var (settings.get())));
    EXPECT_EQ (discoveries, 1);

    uint8_t d[64] {};
    // The wait is limited to two seconds, so a datagram that never comes fails the test instead of
    // blocking the read.
    ASSERT_EQ (receiver.waitUntilReady (true, 2000), 1);
    // The buffer has 64 bytes, more than the datagram, so one that is too long gives a larger size
    // here and is not cut to a fitting one.
    ASSERT_EQ (receiver.read (d, sizeof (d), false), VIP232DeviceProxy::configurationSize);
    // Numbers go out with the low byte first. Target port 4001 is 0x0FA1 and becomes A1 0F at
    // offset 16; device port 5000 is 0x1388 and becomes 88 13 at offset 22. The baud rate takes
    // three bytes: 115200 is 0x01C200, giving 00 C2 01 at offset 29. The adapter ID 0x1234 becomes
    // 34 12 at offset 33. The addresses keep their written order, and the subnet mask stands last,
    // at offset 36, away from the other addresses.
    const uint8_t expected[40] = { 0x00, 0x20, 0x4A, 0x01, 0x02, 0x03, '8', '8', '8', '8', '8', '8',
                                   192, 168, 1, 20, 0xA1, 0x0F, 192, 168, 1, 50, 0x88, 0x13,
                                   192, 168, 1, 1, 2, 0x00, 0xC2, 0x01, 0x03, 0x34, 0x12, 1,
                                   255, 255, 255, 0 };
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ (d[i], expected[i]) << "offset " << i;

    // Without the service's send nothing is sent.
    VIP232DeviceProxy::VsetServiceAccess ({});
    // The same command that succeeded before now returns false, because the emptied access has no
    // way to send. Emptying it also drops the lambdas that refer to the local client and counter.
    EXPECT_FALSE (proxy->VprocessRemoteCommand (1, 22, juce::var (settings.get())));
    client.VstopClient();
}

TEST_F (VDeviceProxyManagerTest, AServiceThreadReplacingAProxyNeverWaitsForTheMessageThreadUnderItsLock)
{
    // The message thread keeps asking the manager for the device while a service
    // thread replaces its stale proxy and tells the listeners under the message lock.
    auto* manager = VMarwenDeviceProxyManager::VgetInstance();
    VRecordingProxyListener listener;
    // Registered for removals only, so the list holds "removed" alone at the end, without the
    // additions.
    manager->VaddProxyRemovalListener (&listener);
    const uint64_t id = 0x00EE00000001ull;
    auto first = firstLineIdentity (id, "Hall");
    manager->VDeviceInfoReceived ((juce::int64) id, *first, false, false);

    // Atomic because the service thread writes it while this thread polls it.
    std::atomic<bool> done { false };
    std::thread service ([&]
    {
        auto other = firstLineIdentity (id, "Hall", proxyTestOtherModel);
        manager->VDeviceInfoReceived ((juce::int64) id, *other, false, false);
        // Set after the call has returned, so `done` means that the replacement and the calls to
        // the listeners are over.
        done = true;
    });
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    while (! done.load() && juce::Time::getMillisecondCounter() < deadline)
    {
        // The lookup needs the manager's lock, and the message loop lets the service thread have
        // its turn at the message lock. If the service thread kept the manager's lock while it
        // waited for the message lock, this thread would stand still in the lookup and neither
        // could go on.
        manager->VfindDeviceProxy (id);
        VTestEnvironment::VrunMessageLoop (1);
    }
    // Joining comes before the listener's list is read, so the other thread can no longer write to
    // it.
    service.join();
    EXPECT_TRUE (done.load());
    EXPECT_EQ (listener.calls, juce::StringArray ({ "removed" }));
    EXPECT_EQ (manager->VfindDeviceProxy (id)->VgetIdentity()->VgetModelName(), proxyTestOtherModel);
}

TEST_F (VDeviceProxyManagerTest, HeartbeatReportListsTheOnlineProxies)
{
    // The report goes to a file in the settings' application data folder, where it is read back
    // below.
    const auto monitor = VSystemSettings::get().VgetApplicationDataFolder().getChildFile ("report.log");
    auto* manager = VMarwenDeviceProxyManager::VgetInstance();
    auto online = firstLineIdentity (0x00FF00000001ull, "Online Hall");
    auto offline = firstLineIdentity (0x00FF00000002ull, "Offline Hall");
    manager->VDeviceInfoReceived (0x00FF00000001ll, *online, true, false);
    manager->VDeviceInfoReceived (0x00FF00000002ll, *offline, false, false);

    // With no monitor log started the call has nowhere to write and has to return without effect.
    manager->VreportHeartbeatStatus(); // monitor off: nothing
    ASSERT_TRUE (VUtility::VstartHeartbeatMonitorLog (monitor));
    manager->VreportHeartbeatStatus();
    // The log is stopped before the file is read, so that the text read is the complete report.
    VUtility::VstopHeartbeatMonitorLog();

    const auto text = monitor.loadFileAsString();
    // A line holds the state, the name, the ID as six hexadecimal pairs with dashes and the
    // address. The ID 0x00FF00000001 appears as 00-FF-00-00-00-01, with its leading zeros.
    EXPECT_TRUE (text.contains (" ONLINE  Online Hall  00-FF-00-00-00-01  127.0.0.2"));
    EXPECT_FALSE (text.contains ("Offline Hall"));
}

namespace
{
// Makes the base class's vcreateProxyObject callable from the test through the using declaration.
// The test calls it on the class and not on an object, so no probe manager is constructed.
struct VProbeProxyManager : VDeviceProxyManager
{
    VProbeProxyManager() : VDeviceProxyManager ("VProbeProxyManager", false) {}
    // Not used by the test, which goes straight to vcreateProxyObject; null is the answer for "no
    // proxy".
    VDeviceProxy* vcreateProxy (const VDeviceID&) override { return nullptr; }
    using VDeviceProxyManager::vcreateProxyObject;
};
} // namespace

TEST_F (VDeviceProxyManagerTest, OnlyProxyTypesAreCreatedWithAnIdentityAsContext)
{
    VLogCapture log;
    // A model whose proxy type names a physical device would hand it an identity
    // where it expects a proxy.
    EXPECT_EQ (VProbeProxyManager::vcreateProxyObject (320000, new VMarwenDeviceID()), nullptr);
    // The refusal names the type number, so that a wrong entry in a definition can be found from
    // the log.
    EXPECT_TRUE (log.contains ("object type 320000 is no device proxy type"));

    // Two type numbers that do name proxies are checked by the class of the object made: 300007
    // gives a VMarwenDSPDeviceProxy and 300015 a VQDPDorinDeviceProxy.
    auto* proxy = VProbeProxyManager::vcreateProxyObject (300007, new VMarwenDeviceID());
    EXPECT_NE (dynamic_cast<VMarwenDSPDeviceProxy*> (proxy), nullptr);
    // No manager holds this proxy, so the test has to release it.
    VBaseProxy::VreleaseProxy (proxy);
    auto* wallPanel = VProbeProxyManager::vcreateProxyObject (300015, new VMarwenDeviceID());
    EXPECT_NE (dynamic_cast<VQDPDorinDeviceProxy*> (wallPanel), nullptr);
    VBaseProxy::VreleaseProxy (wallPanel);
}

// Each model makes the proxy kind its definition names; a second-line device may
// report the second line's own model name, which stands for the first line's
// definition of the same device. A touch-screen controller the first line hears gets
// the first line's own proxy, and a model whose class speaks the second line only
// gets none from the first.
TEST_F (VDeviceProxyManagerTest, EachModelMakesItsProxyKindByEitherLinesName)
{
    // `secondLine` chooses the manager that hears the device. A null `proxyClass` means that no
    // proxy may be made, and a null `definition` means that none is compared.
    struct Case
    {
        const char* model;
        bool secondLine;
        const char* proxyClass;
        const char* definition;
    };
    // BTP-7M and BTP-7 are the two names of one device and have to end at the same definition,
    // BTP-7M. BDP-1208M gets no proxy when the first line hears it, although the second line makes
    // one for BDP-1208, which uses that very definition.
    const Case cases[] = {
        { "BTP-7M", true, "VBorelineTouchDeviceProxy", "BTP-7M" },
        { "BTP-7", true, "VBorelineTouchDeviceProxy", "BTP-7M" },
        { "BPC-1", true, "VBorelinePCDeviceProxy", "BPC-1M" },
        { "BSM-100", true, "VBorelineSMDeviceProxy", "BSM-100M" },
        { "BWP-K1S4", true, "VBorelineMiniDeviceProxy", "BWP-K1S4M" },
        { "BDP-1208", true, "VBorelineDSPDeviceProxy", "BDP-1208M" },
        { "BDP-0804", true, "VBorelineDSPDeviceProxy", "BDP-0804M" },
        { "BDP-1208D", true, "VBorelineDSPDeviceProxy", "BDP-1208DM" },
        { "BCON-CTL", true, "VMarwenControlDeviceProxy", "MTC-10" },
        { "BDP-2416", true, nullptr, nullptr },          // no first-line definition of that device
        { "BDP-9999", true, nullptr, nullptr },          // no definition of that model at all
        { "MWC-8", false, "VPendrelDeviceProxy", "MWC-8" },
        { "MTC-10", false, "VQuenbyDeviceProxy", "MTC-10" },  // its own touch controller on the first line
        { "BDP-1208M", false, nullptr, nullptr },       // a second-line class could not reach a first-line unit
    };
    // Names the class by trying one cast after another, and the first match wins. If a class
    // derived from a listed one is added, it has to be tried before its base. No proxy gives an
    // empty string, and an unlisted class gives "other", which matches no row.
    const auto className = [] (VDeviceProxy* proxy) -> juce::String
    {
        if (proxy == nullptr)
            return {};
        if (dynamic_cast<VBorelineTouchDeviceProxy*> (proxy) != nullptr) return "VBorelineTouchDeviceProxy";
        if (dynamic_cast<VBorelinePCDeviceProxy*> (proxy) != nullptr) return "VBorelinePCDeviceProxy";
        if (dynamic_cast<VBorelineSMDeviceProxy*> (proxy) != nullptr) return "VBorelineSMDeviceProxy";
        if (dynamic_cast<VBorelineMiniDeviceProxy*> (proxy) != nullptr) return "VBorelineMiniDeviceProxy";
        if (dynamic_cast<VBorelineDSPDeviceProxy*> (proxy) != nullptr) return "VBorelineDSPDeviceProxy";
        if (dynamic_cast<VMarwenControlDeviceProxy*> (proxy) != nullptr) return "VMarwenControlDeviceProxy";
        if (dynamic_cast<VPendrelDeviceProxy*> (proxy) != nullptr) return "VPendrelDeviceProxy";
        if (dynamic_cast<VQuenbyDeviceProxy*> (proxy) != nullptr) return "VQuenbyDeviceProxy";
        return "other";
    };

    // A second-line model whose physical model no first-line definition describes.
    auto& secondLine = VDefinitionLibraryManager::VgetInstance().VgetLibrary (VDefinitionLibraryManager::borelineDeviceLibrary);
    // Gives the second line a definition for BDP-2416. Without it that row would find no
    // definition at all and would only repeat the BDP-9999 row; with it, the search gets as far as
    // the first line's definitions and fails there.
    ASSERT_TRUE (secondLine.VloadLibraryText (
        "<PELORA><PELORA_HEADER XML_TYPE=\"4\"/><LIBRARY><DEFINITION ID=\"200003\" NAME=\"BDP-2416\" COMPILE_TYPE=\"BORELINE_DSP\""
        " BOOT_ID=\"0x2020\" PHYSICAL_MODEL=\"BDP-2416\" PROCESSOR=\"BORELINE_DSP_P1\"/></LIBRARY></PELORA>",
        "test"));

    uint64_t id = 0x00CC00000000ull;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.model);
        // Every row has an ID of its own, so no row updates or replaces the proxy of an earlier
        // one.
        ++id;
        VDeviceProxy* proxy = nullptr;
        if (c.secondLine)
        {
            VBorelineDeviceID identity;
            identity.VsetID (id);
            identity.VsetModelName (c.model);
            auto* manager = VBorelineDeviceProxyManager::VgetInstance();
            manager->VDeviceInfoReceived ((juce::int64) id, identity, false);
            proxy = manager->VfindDeviceProxy (id);
        }
        else
        {
            auto* manager = VMarwenDeviceProxyManager::VgetInstance();
            manager->VDeviceInfoReceived ((juce::int64) id, *firstLineIdentity (id, "Device", c.model), false, false);
            proxy = manager->VfindDeviceProxy (id);
        }
        // A null class name becomes an empty string, which is also what `className` returns for no
        // proxy, so rows with and without a proxy share this check.
        EXPECT_EQ (className (proxy), juce::String (c.proxyClass != nullptr ? c.proxyClass : ""));
        // The definition is compared only for proxies of the second line's base class. For the
        // other rows the class name is the whole check.
        if (auto* line = dynamic_cast<VBorelineDeviceProxy*> (proxy); line != nullptr && c.definition != nullptr)
        {
            // Asserted before the next line dereferences it.
            ASSERT_NE (line->VgetDeviceDefinitionCache(), nullptr);
            EXPECT_EQ (line->VgetDeviceDefinitionCache()->VgetName(), c.definition);
        }
    }
}

namespace
{
/** The line a family's manager logs when the proxy it is to remove is gone. */
template <class Manager>
juce::String missingProxyLine()
{
    // A local subclass of the manager under test, whose using declaration lets the template call
    // vremoveDeviceProxy from outside.
    struct Exposed : Manager
    {
        using VDeviceProxyManager::vremoveDeviceProxy;
    };
    // A new manager and not the shared instance, so it holds no proxies and the ID below is
    // certain not to be found.
    Exposed manager;
    VLogCapture log;
    manager.vremoveDeviceProxy (0x0011223344ffull);
    const auto lines = log.lines();
    // The last line captured is the one wanted, whatever was logged before it. With nothing logged
    // the result is empty and fails the comparison at the caller.
    return lines.isEmpty() ? juce::String() : lines[lines.size() - 1];
}
} // namespace

TEST_F (VDeviceProxyManagerTest, EachFamilysManagerNamesItsFamilyWhenTheProxyToRemoveIsGone)
{
    struct Case { juce::String line; const char* expected; };
    // Each row calls the template with another manager class, so the line is produced while the
    // table is built and only compared afterwards.
    const Case cases[] = {
        { missingProxyLine<VMarwenDeviceProxyManager>(), "VMarwenDeviceProxyManager::vremoveDeviceProxy: Cannot find Marwen Device Proxy to delete" },
        { missingProxyLine<VBorelineDeviceProxyManager>(), "VBorelineDeviceProxyManager::vremoveDeviceProxy: Cannot find Boreline Device Proxy to delete" },
        { missingProxyLine<VGrenmoorDeviceProxyManager>(), "VGrenmoorDeviceProxyManager::vremoveDeviceProxy: Cannot find Grenmoor Device Proxy to delete" },
        { missingProxyLine<VIP232DeviceProxyManager>(), "VIP232DeviceProxyManager::vremoveDeviceProxy: Cannot find IP232 Device Proxy to delete" },
        { missingProxyLine<VDanteDeviceProxyManager>(), "VDanteDeviceProxyManager::vremoveDeviceProxy: Cannot find Dante Device Proxy to delete" },
    };
    // Only the end of the line is compared, so text that the log puts in front does not matter.
    // The full line is printed on failure.
    for (const auto& c : cases)
        EXPECT_TRUE (c.line.endsWith (c.expected)) << c.line;
}

// Whether a device known only from its heartbeats holds a place under the cap never
// decides whether it is asked for its information: at every heartbeat it is, whereas a
// device that answered is asked again once every 10 s.
TEST_F (VDeviceProxyManagerTest, ADeviceKnownOnlyFromHeartbeatsIsAskedAtEachHeartbeatWithOrWithoutAPlace)
{
    auto* manager = VMarwenDeviceProxyManager::VgetInstance();
    int64_t now = 1000000;
    manager->VsetClock ([&] { return now; });
    // With a cap of 2, three newcomers are enough to have one without a place.
    manager->VgetAdmission().VsetHeardOnlyCap (2);

    // What the service hears of a heartbeat: whether the device's information is wanted.
    auto hear = [&] (uint64_t id) { return manager->VcheckDeviceHeartBeat (firstLineHeartbeat (id)).askInformation; };

    // Two devices hold the places; the third, a newcomer, finds them taken.
    for (uint64_t id : { 1, 2, 3 })
        EXPECT_TRUE (hear (id)) << id;
    // Device 1 has a proxy and device 3 has none, yet both were asked above. These checks make
    // sure that the rows further down really compare the two situations.
    ASSERT_NE (manager->VfindDeviceProxy (1), nullptr);
    ASSERT_EQ (manager->VfindDeviceProxy (3), nullptr);
    ASSERT_EQ (manager->VgetAdmission().VgetHeardOnlyCount(), 2);
    // Device 4 has answered, so it gets its proxy although both places are taken.
    manager->VDeviceInfoReceived (4, *firstLineIdentity (4, "Answered"), true, false);
    // This first beat after the answer asks and starts the 10 s period, so the three beats in the
    // loop, 1, 2 and 3 seconds later, ask nothing.
    EXPECT_TRUE (hear (4));

    struct Case { uint64_t id; bool asked; };
    // One device with a place, one without, and one that answered.
    const Case cases[] = { { 1, true }, { 3, true }, { 4, false } };
    for (int beat = 1; beat <= 3; ++beat)
    {
        // Devices beat a second apart, far outside the duplicate window of 100 ms, so a false
        // result never comes from a skipped beat.
        now += 1000;
        for (const auto& c : cases)
            EXPECT_EQ (hear (c.id), c.asked) << "device " << c.id << ", heartbeat " << beat;
    }
    // The clock is now 3000 + 10000 = 13000 ms past the beat at which device 4 was last asked, so
    // it is asked again, and the beat after that is not.
    now += 10000;
    EXPECT_TRUE (hear (4));
    now += 1000;
    EXPECT_FALSE (hear (4));
}

// Follows one cap of 3 through its cases in turn: places filled, a place left by a device that
// answered, a newcomer refused while the others are heard, the longest quiet device removed, and a
// bound device that stops counting. Each part starts from the devices the one before left.
TEST_F (VDeviceProxyManagerTest, DevicesKnownOnlyFromHeartbeatsAreCappedAndTheQuietOneHeardLongestAgoGoes)
{
    auto* manager = VMarwenDeviceProxyManager::VgetInstance();
    int64_t now = 1000000;
    manager->VsetClock ([&] { return now; });
    manager->VgetAdmission().VsetHeardOnlyCap (3);
    VRecordingProxyListener removals;
    manager->VaddProxyRemovalListener (&removals);

    // A heartbeat with the device's network data.
    auto hear = [&] (uint64_t id)
    {
        // The 200 ms added after each beat keep beats outside the duplicate window and give each
        // device a different last-heard time, which decides later who goes first.
        manager->VcheckDeviceHeartBeat (firstLineHeartbeat (id));
        now += 200;
    };
    auto has = [&] (uint64_t id) { return manager->VfindDeviceProxy (id) != nullptr; };

    // Devices 1, 2 and 3 take the places; 4 and 5 get no proxy.
    for (uint64_t id = 1; id <= 5; ++id)
        hear (id);
    EXPECT_EQ (manager->VgetProxyCount(), 3);
    EXPECT_EQ (manager->VgetAdmission().VgetHeardOnlyCount(), 3);
    EXPECT_FALSE (has (4));

    // A device that answered is kept beyond the cap and leaves the count.
    manager->VDeviceInfoReceived (1, *firstLineIdentity (1, "Answered"), true, false);
    EXPECT_EQ (manager->VgetAdmission().VgetHeardOnlyCount(), 2);
    // Device 1 no longer counts, so 6 takes the third place without a removal. The manager now
    // holds four proxies: 1, 2, 3 and 6.
    hear (6);
    EXPECT_TRUE (has (6));
    // While every one is still heard, a newcomer gets nothing.
    hear (7);
    EXPECT_FALSE (has (7));
    EXPECT_EQ (manager->VgetProxyCount(), 4);

    // Later, 6 still heard and 2 and 3 quiet: the one heard longest ago, 2, goes.
    now += VProxyAdmission::heardOnlyQuietMs;
    // Heard again before the newcomer comes, so that 6 is not quiet when 7 looks for a place.
    // Devices 2 and 3 were last heard at 200 and 400 ms from the start, so 2 has been quiet
    // longer.
    hear (6);
    hear (7);
    EXPECT_TRUE (has (7));
    EXPECT_FALSE (has (2));
    EXPECT_TRUE (has (3));
    EXPECT_EQ (removals.calls, juce::StringArray ({ "removed" }));

    // A device a project is bound to keeps its proxy however quiet it is, and never
    // counts: it leaves the count, and the newcomer takes the place it held without
    // another one going.
    VBoundDeviceIDs::Vadd (3);
    // After this step 3 and 7 are both quiet, but 3 is bound. It leaves the count, which frees a
    // place for 8, so 7 stays although it could have been removed.
    now += VProxyAdmission::heardOnlyQuietMs;
    hear (6);
    hear (8);
    EXPECT_TRUE (has (3));
    EXPECT_FALSE (manager->VgetAdmission().VisHeardOnly (3));
    EXPECT_TRUE (has (7));
    EXPECT_TRUE (has (8));
    // The binding is global and would outlast this test. Taking it back does not put device 3 back
    // into the count, which stays at 3 for devices 6, 7 and 8.
    VBoundDeviceIDs::Vremove (3);
    EXPECT_EQ (manager->VgetAdmission().VgetHeardOnlyCount(), 3);
    // The five proxies are 1, which answered, 3, which was bound, and 6, 7 and 8, which hold the
    // three places.
    EXPECT_EQ (manager->VgetProxyCount(), 5);
    EXPECT_EQ (removals.calls, juce::StringArray ({ "removed" }));
    // The listener is a local object, so it is taken off the manager before it goes.
    manager->VremoveProxyRemovalListener (&removals);
}

// One sender floods a line with new identities, each announced once; a real unit from
// another address announces too. The flood holds every place, the real unit gets none
// while all are heard, then gets the first place that goes quiet although the flood
// keeps asking before it, and that place comes from the flooding address. The full
// family's log line names that address. First line: heartbeats with their network
// data; second line: device-information records.
TEST_F (VDeviceProxyManagerTest, AFloodFromOneAddressHoldsEachLinesPlacesAndTheFirstQuietOneGoesToANewcomer)
{
    constexpr uint32_t flooder = 0x0A000009, unit = 0x0A00000A;   // 10.0.0.9, 10.0.0.10
    constexpr uint64_t realUnit = 0x00AB00000001ull;
    // `hear` hides how each line learns of a device, so the same steps can run against both
    // managers.
    struct Line
    {
        const char* name;
        VDeviceProxyManager* manager;
        std::function<void (uint64_t id, uint32_t sender)> hear;
    };
    auto* first = VMarwenDeviceProxyManager::VgetInstance();
    auto* second = VBorelineDeviceProxyManager::VgetInstance();
    // The first line hears a heartbeat that carries its sender. The second line gets a whole
    // record, since its heartbeats alone create no proxy.
    const Line lines[] = {
        { "first line", first, [first] (uint64_t id, uint32_t sender)
          { first->VcheckDeviceHeartBeat (firstLineHeartbeat (id, sender)); } },
        { "second line", second, [second] (uint64_t id, uint32_t sender)
          {
              VBorelineDeviceID identity;
              identity.VsetID (id);
              identity.VsetDeviceName ("Heard " + juce::String::toHexString ((juce::int64) id));
              identity.VsetModelName ("BSM-100");
              second->VDeviceInfoReceived ((juce::int64) id, identity, true, sender);
          } },
    };

    for (const auto& line : lines)
    {
        SCOPED_TRACE (line.name);
        VLogCapture log;
        auto* manager = line.manager;
        int64_t now = 1000000;
        manager->VsetClock ([&now] { return now; });
        // A worker still running a proxy's command asks the clock after this line's
        // turn: it goes before `now` does.
        struct ClockBack
        {
            VDeviceProxyManager* manager;
            ~ClockBack() { manager->VsetClock ({}); }
        } clockBack { manager };
        const int cap = manager->VgetAdmission().VgetHeardOnlyCap();
        // The numbers below follow from this cap, and the log text further down has 256 written
        // into it, so a new cap has to be changed in both places.
        EXPECT_EQ (cap, 256);
        VRecordingProxyListener removals;
        manager->VaddProxyRemovalListener (&removals);

        // Counted up and never reused, so every call brings an identity the manager has not seen.
        uint64_t fake = 0x00EE00000000ull;
        // 256 + 44 = 300 identities come in: the first 256 take the places, and the last 44 are
        // refused.
        for (int i = 0; i < cap + 44; ++i)
            line.hear (fake++, flooder);
        line.hear (realUnit, unit);
        EXPECT_EQ (manager->VgetProxyCount(), cap);
        EXPECT_EQ (manager->VgetAdmission().VgetHeardOnlyCountFrom (flooder), cap);
        EXPECT_EQ (manager->VfindDeviceProxy (realUnit), nullptr);

        // Every one the flood holds has gone quiet; its newcomers still come first in
        // time, but the place is kept for the address that holds none.
        now += manager->VgetAdmission().VgetRules().quietMs;
        // The flooding address already holds places, so its newcomers push out none of its own
        // quiet devices. If they did, the place could be taken again before the real unit is next
        // heard.
        for (int i = 0; i < 50; ++i)
            line.hear (fake++, flooder);
        EXPECT_EQ (manager->VgetAdmission().VgetHeardOnlyCountFrom (flooder), cap);
        EXPECT_TRUE (removals.calls.isEmpty());
        line.hear (realUnit, unit);
        EXPECT_NE (manager->VfindDeviceProxy (realUnit), nullptr);
        EXPECT_TRUE (manager->VgetAdmission().VisHeardOnly (realUnit));
        EXPECT_EQ (manager->VgetAdmission().VgetHeardOnlyCount(), cap);
        // One of the flood's 256 places has passed to the real unit, leaving 255, while the total
        // stays at the cap.
        EXPECT_EQ (manager->VgetAdmission().VgetHeardOnlyCountFrom (flooder), cap - 1);
        EXPECT_EQ (manager->VgetAdmission().VgetHeardOnlyCountFrom (unit), 1);
        EXPECT_EQ (manager->VgetProxyCount(), cap);
        EXPECT_EQ (removals.calls, juce::StringArray ({ "removed" }));
        // The refusals write their line once, then once more after the gap with the
        // count of those since, not a line per refused datagram.
        const juce::String fullLine ("further ones get no proxy until one goes quiet (most held from 10.0.0.9: 256)");
        // The first 45 refusals, 44 of the flood and the real unit, write one line; the 50 after
        // the pause write one more. `count` finds the text in both, and the check after it finds
        // the repeat count in the second only.
        EXPECT_EQ (log.count (fullLine), 2);
        EXPECT_EQ (log.count (fullLine + " (repeated "), 1);
        manager->VremoveProxyRemovalListener (&removals);
    }
}

// A second-line unit confirmed by an exchange over TCP at its address is anchored there.
// Away for the line's offline time, an impostor's record from another address moves it
// and the impostor's exchange there is taken, as before. The unit's own record brings it
// back; the impostor's next record has the anchor asked, and once the unit has answered
// there the impostor's records and heartbeats are not taken, its address is not asked
// for the ID, the device shows the conflict, and one line names both addresses.
TEST_F (VDeviceProxyManagerTest, ASecondLineUnitBackAtItsAnchorOutlastsAnImpostor)
{
    VLogCapture log;
    // The line's offline time is (3 + 1) * 1000 = 4000 ms, and this is how long the anchor has to
    // be silent before another address can move the device.
    VSystemSettings::get().offlineTolerance = 3;
    auto* manager = VBorelineDeviceProxyManager::VgetInstance();
    int64_t now = 1000000;
    manager->VsetClock ([&] { return now; });
    // An empty requester, so that the broadcasts wanted below go nowhere and change nothing.
    manager->VsetDeviceInfoRequester ([] {});
    const uint64_t id = 0x00CD00000001ull;
    const auto home = VUtility::VgetIPAddressValue ("10.0.0.2"), stranger = VUtility::VgetIPAddressValue ("10.0.0.66");
    // Every call moves the clock one second before the record arrives. The address appears twice
    // in it, in the identity and as the sender.
    const auto record = [&] (uint32_t from, const char* name)
    {
        now += 1000;
        VBorelineDeviceID identity;
        identity.VsetID (id);
        identity.VsetDeviceName (name);
        identity.VsetModelName ("BSM-100");
        uint8_t ip[4];
        VUtility::VsetIPAddressBytes (from, ip);
        identity.VsetIPAddress (ip);
        manager->VDeviceInfoReceived ((juce::int64) id, identity, true, from);
    };
    record (home, "Foyer");
    auto* proxy = manager->VfindDeviceProxy (id);
    ASSERT_NE (proxy, nullptr);
    // Takes the place of the exchange over TCP: the proxy is marked confirmed directly, which
    // makes its present address the anchor.
    ASSERT_TRUE (proxy->VmarkConfirmed());
    EXPECT_EQ (proxy->VgetAnchorAddress(), home);

    // Together with the second that `record` adds, the anchor has been silent for 5000 ms, more
    // than the 4000 ms needed, so the other address's record moves the device.
    now += 4000;
    record (stranger, "Impostor");
    EXPECT_EQ (proxy->VgetDeviceIP(), stranger);
    EXPECT_TRUE (proxy->VmayConfirm());
    EXPECT_TRUE (proxy->VmarkConfirmed());

    // The anchor is still the home address after the move, so a single record from there is enough
    // to bring the device back.
    record (home, "Foyer");
    EXPECT_EQ (proxy->VgetDeviceIP(), home);
    // The impostor names the device again while the anchor is heard only by its
    // records: that moves nothing and has the anchor asked. The unit's confirming
    // exchange there answers, and as the impostor answered too, it is a conflict.
    record (stranger, "Impostor");
    EXPECT_EQ (proxy->VgetDeviceIP(), home);
    // So far only the anchor's records have been heard since the unit came back, and a record is
    // no answer. The conflict is set only by the confirming exchange in the next step.
    EXPECT_EQ (proxy->VgetConflictAddress(), 0u);
    EXPECT_TRUE (proxy->VmarkConfirmed());
    EXPECT_EQ (proxy->VgetConflictAddress(), stranger);
    // Several rounds show that the state holds. The two addresses send different state words,
    // 0x0008 and 0x0004, so the word stored at the end tells whose beats were taken.
    for (int n = 0; n < 3; ++n)
    {
        record (stranger, "Impostor");
        manager->VDeviceHeartBeatReceived ((juce::int64) id, 0x0008, stranger);
        manager->VDeviceHeartBeatReceived ((juce::int64) id, 0x0004, home);
    }
    EXPECT_EQ (proxy->VgetDeviceIP(), home);
    EXPECT_EQ (proxy->VgetDeviceName(), "Foyer");
    EXPECT_EQ (proxy->VgetDeviceStateWord(), 0x0004u);
    // An address that is part of the conflict is not asked for this ID, while the proxy at the
    // anchor may still confirm.
    EXPECT_FALSE (manager->VmayAskAt (id, stranger));
    EXPECT_TRUE (proxy->VmayConfirm());
    EXPECT_EQ (proxy->VgetConflictAddress(), stranger);
    // The ID is written in hexadecimal here. The line comes once although the other address sent
    // three more records and beats after the conflict was found.
    EXPECT_EQ (log.count ("VBorelineDeviceProxyManager::VcheckAnchor: ID conflict: device " + juce::String::toHexString ((juce::int64) id)
                          + " answers at its address 10.0.0.2 and at 10.0.0.66;"), 1);
    manager->VsetDeviceInfoRequester ({});
}

// A second-line unit confirmed at its address is re-addressed (DHCP) and heard at the
// new one soon after its last record there, while its anchor still counts as answering
// by time. The line asks by broadcast, never one address, so nothing answers for the
// anchor: once it has been silent for the line's offline time, the unit's records from
// the new address move the device there; its confirming exchange there is taken, and
// nothing is a conflict.
TEST_F (VDeviceProxyManagerTest, ASecondLineUnitReAddressedWhileItRunsIsFollowed)
{
    VLogCapture log;
    VSystemSettings::get().offlineTolerance = 3;
    // Tolerance plus one, in seconds: 4000 ms.
    const int64_t offlineMs = (3 + 1) * 1000;
    // Both times are shorter than 4000 ms, so in each round the anchor still counts as answering
    // when the new address is first heard.
    for (const int64_t silentMs : { 1000, 3000 })
    {
        const auto row = "heard again after " + std::to_string (silentMs) + " ms";
        // Fetched inside the loop, because each round ends by deleting the instance and the next
        // call makes a new one.
        auto* manager = VBorelineDeviceProxyManager::VgetInstance();
        int64_t now = 1000000;
        manager->VsetClock ([&] { return now; });
        manager->VsetDeviceInfoRequester ([] {});
        const uint64_t id = 0x00CD00000002ull;
        const auto home = VUtility::VgetIPAddressValue ("10.0.0.2"), moved = VUtility::VgetIPAddressValue ("10.0.0.67");
        const auto record = [&] (uint32_t from)
        {
            VBorelineDeviceID identity;
            identity.VsetID (id);
            identity.VsetDeviceName ("Foyer");
            identity.VsetModelName ("BSM-100");
            uint8_t ip[4];
            VUtility::VsetIPAddressBytes (from, ip);
            identity.VsetIPAddress (ip);
            manager->VDeviceInfoReceived ((juce::int64) id, identity, true, from);
        };
        record (home);
        auto* proxy = manager->VfindDeviceProxy (id);
        ASSERT_NE (proxy, nullptr) << row;
        ASSERT_TRUE (proxy->VmarkConfirmed()) << row;
        ASSERT_EQ (proxy->VgetAnchorAddress(), home) << row;

        now += silentMs;
        // The wait is measured from the first record at the new address, which is refused, and not
        // from the last record at the old one.
        const auto firstHeard = now;
        record (moved);
        EXPECT_EQ (proxy->VgetDeviceIP(), home) << row << ": the anchor still counts as answering";
        // Ends as soon as the device has moved. The limit of ten records lies beyond the time
        // allowed below, so a device that never moves fails the check and does not loop on.
        for (int n = 0; n < 10 && proxy->VgetDeviceIP() != moved; ++n)
        {
            now += 1000;
            record (moved);
        }
        EXPECT_EQ (proxy->VgetDeviceIP(), moved) << row;
        // On the manager's clock, which only the test moves: a count of records a
        // second apart, never how long the machine took.
        EXPECT_LE (now - firstHeard, offlineMs + 1000) << row;
        EXPECT_TRUE (proxy->VmarkConfirmed()) << row;
        // Further records from the new address after its confirming exchange must neither move the
        // device back nor raise a conflict.
        for (int n = 0; n < 3; ++n)
        {
            now += 1000;
            record (moved);
        }
        EXPECT_EQ (proxy->VgetDeviceIP(), moved) << row;
        EXPECT_EQ (proxy->VgetConflictAddress(), 0u) << row;
        // The log is captured outside the loop, so in the second round this covers both.
        EXPECT_EQ (log.count ("ID conflict"), 0) << row;
        manager->VsetDeviceInfoRequester ({});
        // As the application ends: the proxies' commands still running (the online
        // command the records started) end before their manager goes.
        VProxyProcessorPool::VdeleteInstance();
        VBorelineDeviceProxyManager::VdeleteInstance();
    }
}

namespace
{
/** What one announcement's step decided, field by field, in one line. */
std::string describeVerdict (const VAnnouncementVerdict& v)
{
    std::string text;
    // Puts a space before each word but the first, so that the result can be compared as one
    // string.
    const auto add = [&text] (bool set, const std::string& word)
    {
        if (set)
            text += (text.empty() ? "" : " ") + word;
    };
    // The order of these calls is the order of the words in the table's verdicts. A new field has
    // to be added here and to the rows it appears in, at the same position.
    add (v.skip, "skip");
    add (v.makeHeardOnly, "heardOnly");
    add (v.askInformation, "ask");
    add (v.askAt != 0, "askAt=" + VUtility::VgetIPAddressString (v.askAt).toStdString());
    add (v.askHeld, "askHeld");
    add (v.refusedPlace, "refusedPlace");
    add (v.unitAtAnchor, "unitAtAnchor");
    add (v.conflict, "conflict");
    // Only whether a rank was given is shown, not its number, so the rows do not depend on the
    // scale of the ranks.
    add (v.rank != 0, "ranked");
    add (v.afterSilence, "afterSilence");
    // A verdict with no field set is written as "-", so that it is a stated expectation and not an
    // empty string.
    return text.empty() ? "-" : text;
}
} // namespace

// The whole decision of one announcement: its kind, against the device's proxy (none,
// online, offline) and its anchor's state (settled: answering by time; asking: the
// anchor asked about another address; conflict: both answered; away: the anchor silent,
// the device held and answering at another address; user: the user gave the device
// another address, where it answered). Each row names the address the announcement
// names (or comes from, for an answer, an unanswered request and an opening), the
// whole verdict, the anchor and the conflict it leaves, and the rule it pins.
TEST_F (VDeviceProxyManagerTest, EachAnnouncementKindAgainstEachProxyAndAnchorStateGivesOneWholeVerdict)
{
    using Kind = VAnnouncement::Kind;
    // The order of both enumerations is used further down as an index into `proxyNames` and
    // `anchorNames`, so a new value has to go into the matching array at the same place.
    enum class Proxy { none, online, offline };
    enum class Anchor { none, settled, asking, conflict, away, user };
    constexpr uint64_t id = 0x00A1B2C3D4E5ull;
    const auto home = VUtility::VgetIPAddressValue ("10.0.0.2"), other = VUtility::VgetIPAddressValue ("10.0.0.66"),
               third = VUtility::VgetIPAddressValue ("10.0.0.67");
    // `at` is the address of the announcement under test. `anchorAfter` and `conflictAfter` are
    // what has to be stored once it is decided, with 0 for none, and `rule` is printed when the
    // row fails.
    struct Row
    {
        Kind kind;
        Proxy proxy;
        Anchor anchor;
        uint32_t at;
        std::string verdict;
        uint32_t anchorAfter, conflictAfter;
        std::string rule;
    };
    // After the six rows without a proxy, the same 48 cases come twice, first online and then
    // offline. Offline, every heartbeat gains "afterSilence". The decision itself changes only in
    // the away state, where the connection elsewhere is lost: the anchor's answer is then taken
    // instead of becoming a conflict, and a third address's heartbeat, record, request and answer
    // are no longer skipped.
    const std::vector<Row> rows = {
        { Kind::heartbeat, Proxy::none, Anchor::none, other, "heardOnly ask", 0, 0,
          "an unknown device's heartbeat is asked and makes a proxy known only from it" },
        { Kind::record, Proxy::none, Anchor::none, other, "heardOnly", 0, 0,
          "an unknown device's record makes a proxy known only from it" },
        { Kind::request, Proxy::none, Anchor::none, other, "-", 0, 0,
          "a request for an unknown device goes" },
        { Kind::answer, Proxy::none, Anchor::none, other, "-", 0, 0,
          "an unknown device's answer is taken" },
        { Kind::unanswered, Proxy::none, Anchor::none, other, "skip", 0, 0,
          "an unanswered request is noted, nothing more" },
        { Kind::open, Proxy::none, Anchor::none, other, "skip", 0, 0,
          "no proxy, nothing opens" },
        { Kind::heartbeat, Proxy::online, Anchor::settled, home, "ask ranked", home, 0,
          "the anchor's own heartbeat is asked as a known device's is" },
        { Kind::record, Proxy::online, Anchor::settled, home, "heardOnly ranked", home, 0,
          "the anchor's record refreshes its proxy" },
        { Kind::request, Proxy::online, Anchor::settled, home, "ranked", home, 0,
          "a request to the anchor goes" },
        { Kind::answer, Proxy::online, Anchor::settled, home, "ranked", home, 0,
          "the anchor's answer is taken" },
        { Kind::unanswered, Proxy::online, Anchor::settled, home, "skip", home, 0,
          "an unanswered request at the anchor is noted" },
        { Kind::open, Proxy::online, Anchor::settled, home, "-", home, 0,
          "the connections open where the device is" },
        { Kind::heartbeat, Proxy::online, Anchor::settled, other, "skip askAt=10.0.0.2 ranked", home, 0,
          "another address names the ID while the anchor answers by time: refused, the anchor asked" },
        { Kind::record, Proxy::online, Anchor::settled, other, "skip askAt=10.0.0.2 ranked", home, 0,
          "another address's record while the anchor answers by time: refused, the anchor asked" },
        { Kind::request, Proxy::online, Anchor::settled, other, "skip ranked", home, 0,
          "no request goes to another address while the anchor answers" },
        { Kind::answer, Proxy::online, Anchor::settled, other, "skip ranked", home, 0,
          "another address's answer is not taken while the anchor answers" },
        { Kind::unanswered, Proxy::online, Anchor::settled, other, "skip", home, 0,
          "an unanswered request elsewhere says nothing of the anchor" },
        { Kind::open, Proxy::online, Anchor::settled, other, "skip", home, 0,
          "connections open only where the device is" },
        { Kind::heartbeat, Proxy::online, Anchor::asking, home, "ask ranked", home, 0,
          "the anchor's own heartbeat is asked as a known device's is" },
        { Kind::record, Proxy::online, Anchor::asking, home, "heardOnly ranked", home, 0,
          "the anchor's record refreshes its proxy" },
        { Kind::request, Proxy::online, Anchor::asking, home, "ranked", home, 0,
          "a request to the anchor goes" },
        { Kind::answer, Proxy::online, Anchor::asking, home, "ranked", home, 0,
          "the anchor's answer replies to the ask: taken, no conflict while the other address has not answered" },
        { Kind::unanswered, Proxy::online, Anchor::asking, home, "skip", home, 0,
          "the anchor asked does not answer: silent from now on, the other address waits no longer" },
        { Kind::open, Proxy::online, Anchor::asking, home, "-", home, 0,
          "the connections open where the device is" },
        { Kind::heartbeat, Proxy::online, Anchor::asking, other, "skip ranked", home, 0,
          "the anchor is asked once an interval: the other address waits, the anchor not asked again" },
        { Kind::record, Proxy::online, Anchor::asking, other, "skip ranked", home, 0,
          "the anchor is asked once an interval: the other address's record waits" },
        { Kind::request, Proxy::online, Anchor::asking, other, "skip ranked", home, 0,
          "the other address waits for the anchor's reply: no request" },
        { Kind::answer, Proxy::online, Anchor::asking, other, "skip ranked", home, 0,
          "the other address's answer waits for the anchor's reply: not taken" },
        { Kind::unanswered, Proxy::online, Anchor::asking, other, "skip", home, 0,
          "an unanswered request elsewhere says nothing of the anchor" },
        { Kind::open, Proxy::online, Anchor::asking, other, "skip", home, 0,
          "connections open only where the device is" },
        { Kind::heartbeat, Proxy::online, Anchor::conflict, other, "skip ranked", home, other,
          "the conflict's address is refused while the anchor answers" },
        { Kind::record, Proxy::online, Anchor::conflict, other, "skip ranked", home, other,
          "the conflict's address is refused while the anchor answers" },
        { Kind::request, Proxy::online, Anchor::conflict, other, "skip ranked", home, other,
          "the conflict's address is not asked" },
        { Kind::answer, Proxy::online, Anchor::conflict, other, "skip conflict ranked", home, other,
          "the conflict's answer is refused as the conflict's" },
        { Kind::unanswered, Proxy::online, Anchor::conflict, other, "skip", home, other,
          "an unanswered request at the conflict's address changes nothing" },
        { Kind::open, Proxy::online, Anchor::conflict, other, "skip", home, other,
          "nothing opens at the conflict's address" },
        { Kind::heartbeat, Proxy::online, Anchor::away, home, "ask askAt=10.0.0.2 ranked", home, 0,
          "the anchor named while the device is elsewhere is asked at once, there" },
        { Kind::record, Proxy::online, Anchor::away, home, "heardOnly ask ranked", home, 0,
          "the anchor's record while the device is elsewhere: the anchor asked" },
        { Kind::request, Proxy::online, Anchor::away, home, "ranked", home, 0,
          "a request to the anchor goes while the device is elsewhere" },
        { Kind::answer, Proxy::online, Anchor::away, home, "skip conflict ranked", other, home,
          "a copy at the old address while the device is held and answering at the new one: the new one is the anchor, the old one the conflict's" },
        { Kind::unanswered, Proxy::online, Anchor::away, home, "skip", home, 0,
          "the silent anchor unanswered: nothing changes" },
        { Kind::open, Proxy::online, Anchor::away, home, "skip", home, 0,
          "nothing opens away from where the device is" },
        { Kind::heartbeat, Proxy::online, Anchor::away, third, "skip ranked", home, 0,
          "a third address while the device is held and answering: ignored, the held address kept" },
        { Kind::record, Proxy::online, Anchor::away, third, "skip ranked", home, 0,
          "a third address's record while the device is held and answering: ignored" },
        { Kind::request, Proxy::online, Anchor::away, third, "skip ranked", home, 0,
          "no request to a third address while the device is held and answering" },
        { Kind::answer, Proxy::online, Anchor::away, third, "skip ranked", home, 0,
          "a third address's answer while the device is held and answering: not taken (that its connections stay is the anchors' own row)" },
        { Kind::unanswered, Proxy::online, Anchor::away, third, "skip", home, 0,
          "an unanswered request at a third address changes nothing" },
        { Kind::open, Proxy::online, Anchor::away, third, "skip", home, 0,
          "nothing opens at a third address" },
        { Kind::heartbeat, Proxy::online, Anchor::user, home, "skip askAt=10.0.0.66 ranked", other, 0,
          "the old address named after the user's choice, the chosen one answering: refused, the chosen one asked" },
        { Kind::record, Proxy::online, Anchor::user, home, "skip askAt=10.0.0.66 ranked", other, 0,
          "the old address's record after the user's choice: refused, the chosen one asked" },
        { Kind::request, Proxy::online, Anchor::user, home, "skip ranked", other, 0,
          "no request to the old address after the user's choice" },
        { Kind::answer, Proxy::online, Anchor::user, home, "skip ranked", other, 0,
          "the old address's answer is not taken after the user's choice" },
        { Kind::unanswered, Proxy::online, Anchor::user, home, "skip", other, 0,
          "an unanswered request at the old address changes nothing" },
        { Kind::open, Proxy::online, Anchor::user, home, "skip", other, 0,
          "nothing opens at the old address" },
        { Kind::heartbeat, Proxy::offline, Anchor::settled, home, "ask ranked afterSilence", home, 0,
          "the anchor's own heartbeat is asked as a known device's is" },
        { Kind::record, Proxy::offline, Anchor::settled, home, "heardOnly ranked", home, 0,
          "the anchor's record refreshes its proxy" },
        { Kind::request, Proxy::offline, Anchor::settled, home, "ranked", home, 0,
          "a request to the anchor goes" },
        { Kind::answer, Proxy::offline, Anchor::settled, home, "ranked", home, 0,
          "the anchor's answer is taken" },
        { Kind::unanswered, Proxy::offline, Anchor::settled, home, "skip", home, 0,
          "an unanswered request at the anchor is noted" },
        { Kind::open, Proxy::offline, Anchor::settled, home, "-", home, 0,
          "the connections open where the device is" },
        { Kind::heartbeat, Proxy::offline, Anchor::settled, other, "skip askAt=10.0.0.2 ranked afterSilence", home, 0,
          "another address names the ID while the anchor answers by time: refused, the anchor asked" },
        { Kind::record, Proxy::offline, Anchor::settled, other, "skip askAt=10.0.0.2 ranked", home, 0,
          "another address's record while the anchor answers by time: refused, the anchor asked" },
        { Kind::request, Proxy::offline, Anchor::settled, other, "skip ranked", home, 0,
          "no request goes to another address while the anchor answers" },
        { Kind::answer, Proxy::offline, Anchor::settled, other, "skip ranked", home, 0,
          "another address's answer is not taken while the anchor answers" },
        { Kind::unanswered, Proxy::offline, Anchor::settled, other, "skip", home, 0,
          "an unanswered request elsewhere says nothing of the anchor" },
        { Kind::open, Proxy::offline, Anchor::settled, other, "skip", home, 0,
          "connections open only where the device is" },
        { Kind::heartbeat, Proxy::offline, Anchor::asking, home, "ask ranked afterSilence", home, 0,
          "the anchor's own heartbeat is asked as a known device's is" },
        { Kind::record, Proxy::offline, Anchor::asking, home, "heardOnly ranked", home, 0,
          "the anchor's record refreshes its proxy" },
        { Kind::request, Proxy::offline, Anchor::asking, home, "ranked", home, 0,
          "a request to the anchor goes" },
        { Kind::answer, Proxy::offline, Anchor::asking, home, "ranked", home, 0,
          "the anchor's answer replies to the ask: taken, no conflict while the other address has not answered" },
        { Kind::unanswered, Proxy::offline, Anchor::asking, home, "skip", home, 0,
          "the anchor asked does not answer: silent from now on, the other address waits no longer" },
        { Kind::open, Proxy::offline, Anchor::asking, home, "-", home, 0,
          "the connections open where the device is" },
        { Kind::heartbeat, Proxy::offline, Anchor::asking, other, "skip ranked afterSilence", home, 0,
          "the anchor is asked once an interval: the other address waits, the anchor not asked again" },
        { Kind::record, Proxy::offline, Anchor::asking, other, "skip ranked", home, 0,
          "the anchor is asked once an interval: the other address's record waits" },
        { Kind::request, Proxy::offline, Anchor::asking, other, "skip ranked", home, 0,
          "the other address waits for the anchor's reply: no request" },
        { Kind::answer, Proxy::offline, Anchor::asking, other, "skip ranked", home, 0,
          "the other address's answer waits for the anchor's reply: not taken" },
        { Kind::unanswered, Proxy::offline, Anchor::asking, other, "skip", home, 0,
          "an unanswered request elsewhere says nothing of the anchor" },
        { Kind::open, Proxy::offline, Anchor::asking, other, "skip", home, 0,
          "connections open only where the device is" },
        { Kind::heartbeat, Proxy::offline, Anchor::conflict, other, "skip ranked afterSilence", home, other,
          "the conflict's address is refused while the anchor answers" },
        { Kind::record, Proxy::offline, Anchor::conflict, other, "skip ranked", home, other,
          "the conflict's address is refused while the anchor answers" },
        { Kind::request, Proxy::offline, Anchor::conflict, other, "skip ranked", home, other,
          "the conflict's address is not asked" },
        { Kind::answer, Proxy::offline, Anchor::conflict, other, "skip conflict ranked", home, other,
          "the conflict's answer is refused as the conflict's" },
        { Kind::unanswered, Proxy::offline, Anchor::conflict, other, "skip", home, other,
          "an unanswered request at the conflict's address changes nothing" },
        { Kind::open, Proxy::offline, Anchor::conflict, other, "skip", home, other,
          "nothing opens at the conflict's address" },
        { Kind::heartbeat, Proxy::offline, Anchor::away, home, "ask askAt=10.0.0.2 ranked afterSilence", home, 0,
          "the anchor named while the device is elsewhere is asked at once, there" },
        { Kind::record, Proxy::offline, Anchor::away, home, "heardOnly ask ranked", home, 0,
          "the anchor's record while the device is elsewhere: the anchor asked" },
        { Kind::request, Proxy::offline, Anchor::away, home, "ranked", home, 0,
          "a request to the anchor goes while the device is elsewhere" },
        { Kind::answer, Proxy::offline, Anchor::away, home, "ranked", home, 0,
          "the anchor answers while the device's connection elsewhere is lost: taken, the device comes back" },
        { Kind::unanswered, Proxy::offline, Anchor::away, home, "skip", home, 0,
          "the silent anchor unanswered: nothing changes" },
        { Kind::open, Proxy::offline, Anchor::away, home, "skip", home, 0,
          "nothing opens away from where the device is" },
        { Kind::heartbeat, Proxy::offline, Anchor::away, third, "ask ranked afterSilence", home, 0,
          "the anchor silent, the device's connection lost: a third address naming it is asked" },
        { Kind::record, Proxy::offline, Anchor::away, third, "heardOnly ranked", home, 0,
          "the anchor silent, the device's connection lost: a third address's record is heard" },
        { Kind::request, Proxy::offline, Anchor::away, third, "ranked", home, 0,
          "the anchor silent, the device's connection lost: a request to a third address goes" },
        { Kind::answer, Proxy::offline, Anchor::away, third, "ranked", home, 0,
          "the anchor silent, the device's connection lost: a third address's answer moves the device" },
        { Kind::unanswered, Proxy::offline, Anchor::away, third, "skip", home, 0,
          "an unanswered request at a third address changes nothing" },
        { Kind::open, Proxy::offline, Anchor::away, third, "skip", home, 0,
          "nothing opens at a third address" },
        { Kind::heartbeat, Proxy::offline, Anchor::user, home, "skip askAt=10.0.0.66 ranked afterSilence", other, 0,
          "the old address named after the user's choice, the chosen one answering: refused, the chosen one asked" },
        { Kind::record, Proxy::offline, Anchor::user, home, "skip askAt=10.0.0.66 ranked", other, 0,
          "the old address's record after the user's choice: refused, the chosen one asked" },
        { Kind::request, Proxy::offline, Anchor::user, home, "skip ranked", other, 0,
          "no request to the old address after the user's choice" },
        { Kind::answer, Proxy::offline, Anchor::user, home, "skip ranked", other, 0,
          "the old address's answer is not taken after the user's choice" },
        { Kind::unanswered, Proxy::offline, Anchor::user, home, "skip", other, 0,
          "an unanswered request at the old address changes nothing" },
        { Kind::open, Proxy::offline, Anchor::user, home, "skip", other, 0,
          "nothing opens at the old address" },
    };

    // Gives an offline time of 4000 ms. The pauses that build the anchor states below are chosen
    // against it: 500 and 1000 ms stay under it, 15000 ms is far over.
    VSystemSettings::get().offlineTolerance = 3;
    const auto kindName = [] (Kind kind)
    {
        switch (kind)
        {
            case Kind::heartbeat:  return "heartbeat";
            case Kind::record:     return "record";
            case Kind::answer:     return "answer";
            case Kind::request:    return "request";
            case Kind::open:       return "open";
            case Kind::unanswered: return "unanswered";
        }
        return "?";
    };
    const char* proxyNames[] = { "none", "online", "offline" };
    const char* anchorNames[] = { "none", "settled", "asking", "conflict", "away", "user" };
    // Turns an address into the name the rows use. An address that is none of the three and not 0
    // becomes "?", which no row expects, so it shows up as a failure.
    const auto name = [&] (uint32_t a) { return a == home ? "home" : a == other ? "other" : a == third ? "third" : a == 0 ? "0" : "?"; };
    for (const auto& row : rows)
    {
        const auto where = std::string (kindName (row.kind)) + " at " + name (row.at) + ", proxy " + proxyNames[(int) row.proxy]
                           + ", anchor " + anchorNames[(int) row.anchor] + ": " + row.rule;
        // A new manager for each row, as the instance is deleted at the end of the loop body. No
        // row sees the anchors or places of the one before.
        auto* manager = VMarwenDeviceProxyManager::VgetInstance();
        int64_t now = 1000000;
        manager->VsetClock ([&now] { return now; });
        // Where the device's connection is held with its keep-alives answered (0: none).
        uint32_t heldAt = 0;
        // Every kind starts from the same heartbeat, naming `at` and sent from it, and only the
        // kind and the fields that go with it are changed. It serves both to build the state and
        // to make the announcement under test.
        const auto announce = [&] (Kind kind, uint32_t at)
        {
            VAnnouncement a = firstLineHeartbeat (id, at, VUtility::VgetIPAddressString (at));
            a.kind = kind;
            // A request goes out to a device and comes from none, so it carries no sender; the
            // address it names stays.
            if (kind == Kind::request)
                a.sender = 0;
            // While a connection is held, its last keep-alive is reported as answered at this very
            // moment, so the device counts as answering there however far the clock was moved.
            if (heldAt != 0)
            {
                a.heldAt = heldAt;
                a.heldPort = 2000;
                a.keepAlivePeriodMs = 2000;
                a.keepAliveAnsweredAt = a.heldReadAt = now;
            }
            return manager->VcheckDeviceHeartBeat (a);
        };
        const auto info = [&] (uint32_t at)
        {
            auto identity = firstLineIdentity (id, "Foyer");
            uint8_t ip[4];
            VUtility::VsetIPAddressBytes (at, ip);
            identity->VsetIPAddress (ip);
            manager->VDeviceInfoReceived ((juce::int64) id, *identity, true, false);
        };
        // Information from the home address makes the proxy and the anchor. Every anchor state but
        // `none` starts from this point.
        if (row.anchor != Anchor::none)
        {
            info (home);
            now += 1000;
        }
        switch (row.anchor)
        {
            case Anchor::none:
            case Anchor::settled:
                break;
            case Anchor::asking:
            case Anchor::conflict:
                // The other address names the ID, and this has the anchor asked. The announcement
                // under test comes 500 + 1000 = 1500 ms later, while that question is still open.
                announce (Kind::heartbeat, other);
                now += 500;
                if (row.anchor == Anchor::conflict)
                {
                    // Both addresses answer. The other one's answer has to come first: the
                    // anchor's answer alone settles the question without a conflict.
                    announce (Kind::answer, other);
                    announce (Kind::answer, home);
                    now += 500;
                }
                break;
            case Anchor::away:
                // Fifteen seconds without a word from the anchor are past its offline time, so the
                // other address's answer is taken and the device moves there. The stored anchor is
                // still the home address.
                now += 15000;
                announce (Kind::answer, other);
                info (other);
                // Set only after the move, so the announcements from here on report a connection
                // held at the new address.
                heldAt = other;
                now += 500;
                announce (Kind::heartbeat, other);
                now += 500;
                break;
            case Anchor::user:
                // The user's choice, once the chosen address has answered, replaces the anchor
                // itself. This is the difference from `away`, where the home address remains the
                // anchor.
                manager->VuseAddress (id, other);
                announce (Kind::heartbeat, other);
                announce (Kind::answer, other);
                info (other);
                now += 500;
                break;
        }
        // Offline, the device's connection no longer answers either.
        if (row.proxy == Proxy::offline)
        {
            // Done last, because the information used to build the state marks the device online.
            // Going offline sooner would be undone.
            manager->VwithProxy (id, [] (VDeviceProxy& proxy) { proxy.VsetDeviceOnlineStatus (false); });
            heldAt = 0;
        }
        // Checks the state that was built before anything is judged by it: only the rows for an
        // unknown device may be without a proxy.
        ASSERT_EQ (manager->VfindDeviceProxy (id) != nullptr, row.proxy != Proxy::none) << where;
        // Puts the announcement well past the duplicate window of the beats used above; otherwise
        // a heartbeat row could be skipped as a repeat and never be weighed.
        now += 1000;
        const auto verdict = describeVerdict (announce (row.kind, row.at));
        // Read before the repeated beat below, which is then compared with these values.
        const auto anchor = manager->VgetAdmission().VgetAnchor (id), conflict = manager->VgetAdmission().VgetConflict (id);
        EXPECT_EQ (verdict, row.verdict) << where;
        // One side is made a std::string so that the texts are compared and not the addresses of
        // two character arrays.
        EXPECT_EQ (name (anchor), std::string (name (row.anchorAfter))) << where;
        EXPECT_EQ (name (conflict), std::string (name (row.conflictAfter))) << where;
        // A heartbeat taken, sent again within the duplicate window: skipped whole, the
        // anchor and the conflict as the first left them.
        if (row.kind == Kind::heartbeat && row.verdict.rfind ("skip", 0) != 0)
        {
            // 50 ms lies inside the window of 100 ms. Rows whose verdict starts with "skip" are
            // left out, because a refused beat is not remembered and its repeat would be weighed
            // again.
            now += 50;
            EXPECT_EQ (describeVerdict (announce (row.kind, row.at)), "skip") << where << " (its duplicate)";
            EXPECT_EQ (manager->VgetAdmission().VgetAnchor (id), anchor) << where << " (its duplicate)";
            EXPECT_EQ (manager->VgetAdmission().VgetConflict (id), conflict) << where << " (its duplicate)";
        }
        // The pool goes first, so that no command of a proxy is still running when the manager and
        // its proxies are deleted.
        VProxyProcessorPool::VdeleteInstance();
        VMarwenDeviceProxyManager::VdeleteInstance();
    }
}

// A beat within the duplicate window of the ID's last one taken, from its sender and
// naming its address, is skipped before the gate weighs it: it asks nothing, moves no
// anchor and takes no place. A beat of another sender is never its duplicate, however
// close after it comes (two units beating in step), and a refused beat is not taken.
TEST_F (VDeviceProxyManagerTest, ADuplicateBeatIsSkippedBeforeTheGateWeighsIt)
{
    // The verdict text shows which way a beat went: a bare "skip" is a duplicate dropped before it
    // was weighed, while "skip ranked" was weighed and then refused.
    auto* manager = VMarwenDeviceProxyManager::VgetInstance();
    int64_t now = 1000000;
    manager->VsetClock ([&now] { return now; });
    VSystemSettings::get().offlineTolerance = 3;
    constexpr uint64_t id = 0x00A1B2C3D4E6ull;
    const auto home = VUtility::VgetIPAddressValue ("10.0.0.2"), other = VUtility::VgetIPAddressValue ("10.0.0.66");
    const auto beat = [&] (uint32_t at)
    {
        // The address is both the sender and the one named in the beat, as for a unit speaking for
        // itself.
        return describeVerdict (manager->VcheckDeviceHeartBeat (firstLineHeartbeat (id, at, VUtility::VgetIPAddressString (at))));
    };
    auto identity = firstLineIdentity (id, "Foyer");
    uint8_t ip[4];
    VUtility::VsetIPAddressBytes (home, ip);
    identity->VsetIPAddress (ip);
    // Information from the home address makes it the anchor, which the checks below must find
    // unchanged.
    manager->VDeviceInfoReceived ((juce::int64) id, *identity, true, false);
    ASSERT_EQ (manager->VgetAdmission().VgetAnchor (id), home);

    now += 1000;
    EXPECT_EQ (beat (home), "ask ranked");
    now += 50;
    // 50 ms after the beat that was taken, from the same sender: inside the window, so not even a
    // rank is given.
    EXPECT_EQ (beat (home), "skip") << "the same beat again is not weighed";
    now += 10;
    // 60 ms after the home beat, so still inside its window, but from another sender. It is
    // weighed, refused, and has the anchor asked.
    EXPECT_EQ (beat (other), "skip askAt=10.0.0.2 ranked") << "another sender's beat just after the unit's is weighed";
    EXPECT_EQ (manager->VgetAdmission().VgetAnchor (id), home);
    now += 20;
    // "ranked" shows that this repeat was weighed again although it came only 20 ms after the last
    // one. There is no askAt this time, because the anchor was asked just before.
    EXPECT_EQ (beat (other), "skip ranked") << "a refused beat is not taken: its repeat is weighed again";

    // An unknown ID's duplicate takes no place: the cap stays as the first beat left it.
    constexpr uint64_t stranger = 0x00A1B2C3D4F0ull;
    now += 1000;
    // Sent from the same address as the refused beats above but with an ID of its own, so it is
    // treated as a newcomer and gets a place.
    EXPECT_EQ (describeVerdict (manager->VcheckDeviceHeartBeat (firstLineHeartbeat (stranger, other, "10.0.0.66"))), "heardOnly ask");
    // Taken after the first beat has its place, so the comparison at the end shows what the
    // duplicate alone would add.
    const auto held = manager->VgetAdmission().VgetHeardOnlyCount();
    now += 50;
    EXPECT_EQ (describeVerdict (manager->VcheckDeviceHeartBeat (firstLineHeartbeat (stranger, other, "10.0.0.66"))), "skip");
    EXPECT_EQ (manager->VgetAdmission().VgetHeardOnlyCount(), held);
}
