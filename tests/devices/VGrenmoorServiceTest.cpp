// The processor-platform service against a simulated platform device on loopback: the
// requests it builds, what it makes of the answers, and the background check whose
// answer tells the platform proxy manager that a device is there.
#include "VProxyTestSupport.h"

#include "devices/values/VDSPServices.h"
#include "devices/grenmoor/VGrenmoorDeviceServiceListener.h"
#include "devices/grenmoor/VGrenmoorDSPDeviceProxy.h"
#include "devices/grenmoor/VGrenmoorDeviceProxyManager.h"
#include "devices/grenmoor/VGrenmoorService.h"
#include "model/identity/VGrenmoorDeviceID.h"
#include "model/identity/VMarwenDeviceID.h"
#include "net/VNetTestSupport.h"
#include "net/VListenerCalls.h"
#include "net/VURLClientConnection.h"
#include "peers/VLoopbackPeers.h"
#include "peers/VSimulatedGrenmoorDevice.h"
#include "support/VLogCapture.h"

#include <atomic>
#include <thread>

namespace
{
using SimulatedPlatform = VSimulatedGrenmoorDevice;

// A 48-bit value used both as the device ID and, split into six bytes by `platformIdentity`, as
// its MAC.
constexpr uint64_t platformID = 0x001DC1000010ull;
/** The built-in platform model (its definition names `VGrenmoorDSPDeviceProxy`). */
constexpr const char* platformModel = "GPX-16";

// Builds the identity of a platform device on loopback. It carries an address but no port: the
// port belongs to the service, which `SetUp` points at the simulated device. The caller owns the
// result and lends the service a raw pointer.
std::unique_ptr<VGrenmoorDeviceID> platformIdentity (uint64_t id, const juce::String& name = "Stage rack")
{
    auto identity = std::make_unique<VGrenmoorDeviceID>();
    identity->VsetID (id);
    identity->VsetDeviceName (name);
    identity->VsetModelName (platformModel);
    uint8_t mac[6];
    VUtility::VsetMACAddressBytes (id, mac);
    identity->VsetMAC (mac);
    uint8_t ip[4] = { 127, 0, 0, 1 };
    identity->VsetIPAddress (ip);
    return identity;
}

// Header names are compared without regard to case, as HTTP requires, and the first match wins. A
// header that is absent gives an empty string, so comparing it with an expected value fails.
std::string platformHeaderOf (const VFakeHttpServer::Request& request, const std::string& name)
{
    for (const auto& header : request.headers)
        if (juce::String (header.first).equalsIgnoreCase (juce::String (name)))
            return header.second;
    return {};
}
} // namespace

// Wires a service to a simulated device for each test. The proxy manager and `VDSPServices` hold
// only a raw pointer to the service, so `TearDown` has to undo what `SetUp` set before the service
// is destroyed.
class VGrenmoorServiceTest : public VProxyTest
{
protected:
    void SetUp() override
    {
        VProxyTest::SetUp();
        service = std::make_unique<VGrenmoorService>();
        service->VsetPort (device.Vport());
        // Bounds, in milliseconds, how long a request to a device that stays silent can hold up a
        // test.
        service->VsetRequestTimeout (3000);
        VGrenmoorDeviceProxyManager::VgetInstance()->VsetService (service.get());
        VDSPServices::VsetPlatformService (service.get());
    }

    void TearDown() override
    {
        // The global pointer is cleared first, so that nothing can reach the service through
        // `VDSPServices` while the rest is taken down.
        VDSPServices::VsetPlatformService (nullptr);
        VProxyTest::TearDown(); // the managers leave the service before it goes
        service.reset();
    }

    SimulatedPlatform device;
    std::unique_ptr<VGrenmoorService> service;
};

// A value reply has to be a complete JSON array whose first element is a number or a flag; later
// elements are ignored, so `[3, "x"]` gives "3". The value comes out as normalised text: `[1e3]`
// becomes "1000" and `[true]` becomes "1". A number in quotes or outside an array is refused.
TEST (VGrenmoorServiceReplies, OnlyAnArrayWithANumberOrFlagFirstGivesAValue)
{
    struct Case
    {
        const char* body;
        bool read;
        const char* value;
    };
    const Case cases[] = {
        { "[12.5]", true, "12.5" },
        { "[3, \"x\"]", true, "3" },
        { "[-0.25]", true, "-0.25" },
        { "[1e3]", true, "1000" },
        { "[true]", true, "1" },
        { "[false]", true, "0" },
        { "{\"v\":1}", false, "" },
        { "[]", false, "" },
        { "[\"12\"]", false, "" },
        { "[[1]]", false, "" },
        { "[null]", false, "" },
        { "12", false, "" },
        { "", false, "" },
        { "[12.5", false, "" },
    };
    for (const auto& c : cases)
    {
        // The preset text shows whether a refused reply leaves the caller's string alone: it must
        // still read "unchanged" afterwards.
        juce::String value ("unchanged");
        EXPECT_EQ (VGrenmoorService::VparseValueReply (c.body, value), c.read) << c.body;
        EXPECT_EQ (value, c.read ? juce::String (c.value) : juce::String ("unchanged")) << c.body;
    }
    juce::String value;
    // A parser that recurses once per bracket could run out of stack on 100,000 nested arrays; the
    // reply has to be refused with a plain false.
    EXPECT_FALSE (VGrenmoorService::VparseValueReply (juce::String::repeatedString ("[", 100000) + "1"
                                                          + juce::String::repeatedString ("]", 100000), value));
}

// Slashes stay as separators and the text between them is percent-encoded byte by byte, so ü
// becomes `%C3%BC`. A name containing `?` or `#` would otherwise end the path, and a line break
// would end the request line. Segments that are exactly `.` or `..` are encoded because URL
// handling may resolve them away; `..a` is an ordinary name and stays as it is.
TEST (VGrenmoorServiceReplies, PathsKeepTheirShapeWhatEverTheNamesHold)
{
    const std::pair<const char*, const char*> cases[] = {
        { "/dspcName/0/Gain1/gain/0/1", "/dspcName/0/Gain1/gain/0/1" },
        { "/dspcName/0/Main Mix/level_L/3/1", "/dspcName/0/Main%20Mix/level_L/3/1" },
        { "/dspcName/0/EQ.1/f~q/0/1", "/dspcName/0/EQ.1/f~q/0/1" },
        { "/dspcName/0/a?b#c/x%y/0/1", "/dspcName/0/a%3Fb%23c/x%25y/0/1" },
        { "/dspcName/0/../admin/0/1", "/dspcName/0/%2E%2E/admin/0/1" },
        { "/dspcName/0/./x/0/1", "/dspcName/0/%2E/x/0/1" },
        { "/dspcName/0/..a/x/0/1", "/dspcName/0/..a/x/0/1" },
        { "/dspcName/0/Gr\xc3\xbc\x6e/x/0/1", "/dspcName/0/Gr%C3%BCn/x/0/1" },
        { "/dspcName/0/a\r\nHost: x/y/0/1", "/dspcName/0/a%0D%0AHost%3A%20x/y/0/1" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (VGrenmoorService::VencodePath (juce::String::fromUTF8 (c.first)), c.second) << c.first;
}

TEST_F (VGrenmoorServiceTest, ReadsAndWritesGoToPort8000OfTheDeviceWithTheJsonHeader)
{
    const auto gain = SimulatedPlatform::VcontrolPath (0, "Gain1", "gain", 0);
    device.VsetModules ({ { "Gain1", { { "gain", "2" } } } });
    device.VsetValue (gain, "12.5");
    auto identity = platformIdentity (platformID);

    juce::String value;
    int status = 0;
    ASSERT_TRUE (service->VreadDSPValue (identity.get(), gain, value, status));
    EXPECT_EQ (value, "12.5");
    EXPECT_EQ (status, 200);
    // A written value travels in the same form as a read one, as a one-element array: -7 is sent
    // as `[-7]`.
    EXPECT_TRUE (service->VwriteDSPValue (identity.get(), gain, -7));

    const auto requests = device.VgetRequests();
    ASSERT_EQ (requests.size(), 2u);
    EXPECT_EQ (requests[0].method, "GET");
    EXPECT_EQ (requests[0].path, gain);
    EXPECT_EQ (requests[1].method, "PUT");
    EXPECT_EQ (requests[1].body, "[-7]");
    // The GET carries the header too, although it has no body.
    for (const auto& request : requests)
        EXPECT_EQ (platformHeaderOf (request, "Content-Type"), "application/json");

    // A control the device does not have: 404 fails the read and the write.
    const auto missing = SimulatedPlatform::VcontrolPath (0, "Gain1", "mute", 0);
    // Gain1 was set up with `gain` only, so the path for `mute` leads to nothing on the device.
    EXPECT_FALSE (service->VreadDSPValue (identity.get(), missing, value, status));
    EXPECT_EQ (status, 404);
    EXPECT_FALSE (service->VwriteDSPValue (identity.get(), missing, 1));
    // Still the result of the first read: a failed read does not overwrite the caller's value.
    EXPECT_EQ (value, "12.5");
}

// The status tells two kinds of failure apart. A device that answered with something unusable
// leaves its HTTP status, here 200, while no answer at all gives 0.
TEST_F (VGrenmoorServiceTest, RepliesThatAreNoValueAndDevicesThatDoNotAnswerFailTheRead)
{
    auto identity = platformIdentity (platformID);
    const auto object = SimulatedPlatform::VcontrolPath (0, "Gain1", "gain", 0);
    const auto silent = SimulatedPlatform::VcontrolPath (0, "Gain1", "gain", 1);
    device.VsetRawAnswer (object, 200, "{\"v\":1}");
    device.VsetSilent (silent);

    juce::String value;
    int status = 0;
    EXPECT_FALSE (service->VreadDSPValue (identity.get(), object, value, status));
    EXPECT_EQ (status, 200);
    // `status` still holds 200 from the read before, so the 0 expected next shows that this call
    // sets it even when nothing comes back.
    EXPECT_FALSE (service->VreadDSPValue (identity.get(), silent, value, status));
    EXPECT_EQ (status, 0);

    // Nobody listens on the port: no answer, and a write that never arrived fails.
    const VLoopbackClosedPort nobody;
    VGrenmoorService closed;
    closed.VsetPort (nobody.VgetPort());
    EXPECT_FALSE (closed.VreadDSPValue (identity.get(), object, value, status));
    EXPECT_EQ (status, 0);
    EXPECT_FALSE (closed.VwriteDSPValue (identity.get(), object, 1));
}

TEST_F (VGrenmoorServiceTest, OnlyPlatformIdentitiesWithAnAddressAreServed)
{
    VLogCapture log;
    VMarwenDeviceID firstLine;
    uint8_t ip[4] = { 127, 0, 0, 1 };
    firstLine.VsetIPAddress (ip);
    auto noAddress = platformIdentity (platformID);
    uint8_t none[4] = { 0, 0, 0, 0 };
    noAddress->VsetIPAddress (none);

    juce::String value, body;
    juce::var json;
    // The casts give the list one element type, the common base `VDeviceID*`.
    for (VDeviceID* identity : { (VDeviceID*) &firstLine, (VDeviceID*) noAddress.get(), (VDeviceID*) nullptr })
    {
        EXPECT_FALSE (service->VreadDSPValue (identity, "/dspcName/0/a/b/0/1", value));
        EXPECT_FALSE (service->VwriteDSPValue (identity, "/dspcName/0/a/b/0/1", 1));
        EXPECT_FALSE (service->VreadModuleControlList (identity, body, json));
    }
    EXPECT_TRUE (device.VgetRequests().empty());
    // One line for each of the three refused reads; the refused writes and list requests do not
    // add to this count.
    EXPECT_EQ (log.count ("VGrenmoorService->VreadDSPValue: Not a Grenmoor device. Read aborted!"), 3);
    // Nothing was sent, so no client was needed.
    EXPECT_FALSE (service->VhasClient());
}

// A control list needs both status 200 and a body that parses as JSON. On success the caller gets
// the raw text as sent as well as the parsed array.
TEST_F (VGrenmoorServiceTest, TheControlListCountsOnlyWithStatus200AndAJsonBody)
{
    auto identity = platformIdentity (platformID);
    const std::vector<SimulatedPlatform::Module> modules { { "Gain1", { { "gain", "2" } } } };
    device.VsetModules (modules);

    juce::String body;
    juce::var json;
    ASSERT_TRUE (service->VreadModuleControlList (identity.get(), body, json));
    EXPECT_EQ (body.toStdString(), SimulatedPlatform::VencodeControlList (modules));
    ASSERT_TRUE (json.isArray());
    EXPECT_EQ (json[0]["mod_name"].toString(), "Gain1");
    EXPECT_EQ (device.VcountRequests ("GET", SimulatedPlatform::controlListPath), 1);
    EXPECT_EQ (platformHeaderOf (device.VgetRequests().front(), "Content-Type"), "application/json");

    // Each answer breaks just one of the two conditions: 404 and 500 come with valid JSON, and 200
    // comes with text that is not JSON. In each case the caller's body string must stay as it was.
    for (const auto& answer : { std::pair<int, std::string> { 404, "[]" }, { 200, "not json" }, { 500, "[]" } })
    {
        device.VsetRawAnswer (SimulatedPlatform::controlListPath, answer.first, answer.second);
        juce::String other ("kept");
        EXPECT_FALSE (service->VreadModuleControlList (identity.get(), other, json)) << answer.first << answer.second;
        EXPECT_EQ (other, "kept");
    }
}

// Neither the client nor the manager's registration exists after `SetUp`, although the manager
// already knows the service. The first request brings about both, whether it is a read or a write
// and whatever the device answers, so the results of these calls are not looked at.
TEST_F (VGrenmoorServiceTest, FirstUseCreatesTheClientAndRegistersThePlatformManager)
{
    auto* manager = VGrenmoorDeviceProxyManager::VgetInstance();
    EXPECT_FALSE (service->VhasClient());
    EXPECT_FALSE (service->VhasDeviceServiceListener (manager));

    auto identity = platformIdentity (platformID);
    juce::String value;
    service->VreadDSPValue (identity.get(), "/dspcName/0/a/b/0/1", value);
    EXPECT_TRUE (service->VhasClient());
    EXPECT_TRUE (service->VhasDeviceServiceListener (manager));

    // The manager leaves the service when it goes; a new one joins on the next use.
    VGrenmoorDeviceProxyManager::VdeleteInstance();
    EXPECT_FALSE (service->VhasDeviceServiceListener (manager));
    auto* next = VGrenmoorDeviceProxyManager::VgetInstance();
    // `SetUp` gave the service to the previous manager only; the new instance has to be told again
    // before a request can register it.
    next->VsetService (service.get());
    service->VwriteDSPValue (identity.get(), "/dspcName/0/a/b/0/1", 1);
    EXPECT_TRUE (service->VhasDeviceServiceListener (next));

    // Stopping drops the client; the next use makes another.
    service->VstopService();
    EXPECT_FALSE (service->VhasClient());
    service->VreadDSPValue (identity.get(), "/dspcName/0/a/b/0/1", value);
    EXPECT_TRUE (service->VhasClient());
}

TEST_F (VGrenmoorServiceTest, ACompletionForAnAddressNobodyAskedAboutIsLogged)
{
    VLogCapture log;
    service->VurlReplyHandler (0, "http://10.1.2.3:8000/dspmodctrllist/0", true, 200, true, "[]");
    service->VurlReplyHandler (0, "http://10.1.2.4:8000/dspmodctrllist/0", true, 404, false, "");
    EXPECT_EQ (log.errors(), juce::StringArray ({ "VGrenmoorService::VURLCompleted Detected unexpected IP address : 10.1.2.3" }));
}

// A device checked at its address answers with its control list: the platform manager
// hears of it (a new proxy of the model the check named), and it goes online, which
// starts its online check on a worker.
TEST_F (VGrenmoorServiceTest, ACheckedDeviceThatAnswersIsFoundAndGoesOnline)
{
    device.VsetModules ({ { "Gain1", { { "gain", "2" } } } });
    device.VsetValue (SimulatedPlatform::VcontrolPath (0, "Gain1", "gain", 0), "1");
    device.VsetValue (SimulatedPlatform::VcontrolPath (0, "Gain1", "gain", 1), "2");
    auto* manager = VGrenmoorDeviceProxyManager::VgetInstance();
    VRecordingProxyListener listener;
    manager->VaddProxyListener (&listener);

    ASSERT_TRUE (service->VrequestDeviceCheck (platformID, "127.0.0.1", platformModel));
    // Refused at once because 300 does not fit into one byte of an IPv4 address. It must not leave
    // a pending check behind either, which the count of 0 further down covers.
    EXPECT_FALSE (service->VrequestDeviceCheck (platformID, "127.0.0.300", platformModel));

    // The manager's listeners are called under the message-manager lock: keep the
    // message loop going while the check finishes.
    VGrenmoorDSPDeviceProxy* proxy = nullptr;
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&]
    {
        // Looked up again on each pass, because the proxy does not exist until the answer has been
        // handled; until then the cast gives null and the wait goes on. Waiting for the online
        // state and sync state 1 as well lets the expectations below see a settled proxy.
        proxy = dynamic_cast<VGrenmoorDSPDeviceProxy*> (manager->VfindDeviceProxy (platformID));
        return proxy != nullptr && proxy->VisProxyOnline() && proxy->VgetSyncState() == 1;
    }, 10000));
    EXPECT_EQ (listener.calls, juce::StringArray ({ "added" }));
    // The check was given only an ID, an address and a model, so the new proxy carries the model
    // as its name.
    EXPECT_EQ (proxy->VgetDeviceName(), platformModel);
    EXPECT_EQ (proxy->VgetDeviceIPText(), "127.0.0.1");
    EXPECT_EQ (proxy->VgetAttachedProxyCount(), 2);
    EXPECT_EQ (service->VgetPendingCheckCount(), 0);

    // Checked again, the known device is only told that it is there.
    const auto listsBefore = device.VcountRequests ("GET", SimulatedPlatform::controlListPath);
    ASSERT_TRUE (service->VrequestDeviceCheck (platformID, "127.0.0.1", "ignored"));
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return service->VgetPendingCheckCount() == 0; }, 5000));
    EXPECT_EQ (device.VcountRequests ("GET", SimulatedPlatform::controlListPath), listsBefore + 1);
    EXPECT_EQ (listener.calls, juce::StringArray ({ "added" }));
    EXPECT_EQ (proxy->VgetDeviceName(), platformModel);
    // The listener is a local variable and the manager lives on until `TearDown`, so it has to be
    // taken out here.
    manager->VremoveProxyListener (&listener);
}

namespace
{
// Kept outside the listener so that it can still be read after the listener is gone.
std::atomic<bool> heldListenerDeleted { false };

/** A device listener whose first call waits, on the service's thread, until its
    removal has begun elsewhere, and then uses its own fields. */
struct HeldDeviceListener : VGrenmoorDeviceServiceListener
{
    ~HeldDeviceListener() override { heldListenerDeleted = true; }
    void VisDeviceUnknown (juce::int64, bool& unknown) override
    {
        entered = true;
        // Normally this ends once the test thread is waiting in its removal. The deleted flag is
        // the other way out: if the removal did not wait, the loop would otherwise spin for ever.
        while (! heldListenerDeleted && VUtility::ListenerCallRecord::VcountWaitingRemovals() == 0)
            std::this_thread::yield();
        // These accesses come after the wait on purpose: they touch the listener's memory at the
        // moment when a removal that returned too early would already have let it be deleted. An
        // earlier listener's true is kept.
        unknown = unknown || answersUnknown;
        ++calls;
    }
    void VDeviceFound (juce::int64, const juce::String&, const juce::String&, const juce::String&, const juce::String&, bool) override {}
    void VDeviceStatusReceived (juce::int64, uint32_t) override {}
    void VDeviceInfoReceived (juce::int64, VGrenmoorDeviceID&, bool) override {}

    // Atomic because the test polls it while the call is still running. `calls` can be a plain
    // int, since it is read only after the removal has waited for the call.
    std::atomic<bool> entered { false };
    bool answersUnknown = false;
    int calls = 0;
};
} // namespace

// The listener is deleted by its owner right after its removal, while the service's
// URL thread is inside a call to it: the removal waits for that call to end.
TEST_F (VGrenmoorServiceTest, AListenerRemovedDuringACallFromTheServiceThreadIsDeletedOnlyAfterTheCall)
{
    device.VsetModules ({ { "Gain1", { { "gain", "1" } } } });
    // The platform manager stays out: a device it found would start an online check
    // on a worker that outlives the test.
    VGrenmoorDeviceProxyManager::VgetInstance()->VsetService (nullptr);
    // Static state outlasts a test, so a repeated run would otherwise start with the flag already
    // set and the held call would not wait.
    heldListenerDeleted = false;
    auto listener = std::make_unique<HeldDeviceListener>();
    service->VaddDeviceServiceListener (listener.get());
    ASSERT_TRUE (service->VrequestDeviceCheck (platformID, "127.0.0.1", platformModel));
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return listener->entered.load(); }, 10000));

    // Blocks until the held call returns. Its waiting is also what lets that call leave its loop,
    // so the call has to be known to have begun before this line.
    service->VremoveDeviceServiceListener (listener.get());
    // Had the removal returned early, this could still be 0.
    EXPECT_EQ (listener->calls, 1);
    listener.reset();
    // The check has to finish without its listener, before `TearDown` destroys the service.
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return service->VgetPendingCheckCount() == 0; }, 10000));
    EXPECT_FALSE (service->VhasDeviceServiceListener (VGrenmoorDeviceProxyManager::VgetInstance()));
}

// The first stop may arrive before the new thread has reached its loop, and it must not be lost.
// Starting again then shows that the earlier stop does not linger and end the second run at once.
TEST (VGrenmoorServiceIdle, TheIdleLoopEndsWhenStoppedAlsoBeforeItBegan)
{
    VGrenmoorService service;
    service.VstartService();
    service.VstopService();
    // Returns false if the thread is still running after 3000 ms, so a missed stop fails the test
    // instead of hanging it.
    EXPECT_TRUE (service.waitForThreadToExit (3000));
    service.VstartService();
    EXPECT_TRUE (service.isThreadRunning());
    service.VstopService();
    EXPECT_TRUE (service.waitForThreadToExit (3000));
}
