/*
 * Tests how the value proxies of four parameter families are made, written, read, updated by
 * reports and released through the shared proxy manager. The fixture puts recording fakes in the
 * place of the outside services and a manual clock under the proxies. A test fills in a parameter,
 * acquires its proxy, and then either queues a write and waits for the proxy to be idle or runs a
 * read command directly. What the fakes recorded is compared as joined text, so number, order and
 * content are checked together. Manager, processor pool, driver manager and services are shared by
 * the whole process, so they must be taken down in order after each test.
 */
#include <functional>
#include <thread>
#include "net/VNetTestSupport.h"
#include "lua/VLuaTestSupport.h"

#include "core/VSystemSettings.h"
#include "devices/values/V3rdPartyDSPServiceListener.h"
#include "devices/thirdparty/VDSP3rdPartyProxy.h"
#include "devices/thirdparty/VDSP3rdPartyTestProcessor.h"
#include "devices/thirdparty/VDSPGenericProxy.h"
#include "devices/grenmoor/VDSPGrenmoorProxy.h"
#include "devices/values/VDSPPeloraProxy.h"
#include "devices/values/VDSPProxyManager.h"
#include "devices/values/VDSPServices.h"
#include "devices/values/VGenericDSPServiceListener.h"
#include "devices/values/VGrenmoorDSPServiceInterface.h"
#include "devices/frame/VProxyProcessorPool.h"
#include "lua/VLuaDeviceDriverManager.h"
#include "model/definitions/VDSPModuleDefinition.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/identity/VDeviceID.h"
#include "model/params/VDSP3rdPartyParameterID.h"
#include "model/params/VDSPGrenmoorParameterID.h"
#include "model/params/VDSPPeloraParameterID.h"
#include "protocols/VDSPGenericParameterID.h"
#include "protocols/VGenericMessageDefinition.h"
#include "protocols/VGenericProtocolDefinition.h"
#include "support/VLogCapture.h"

#include <typeinfo>

namespace
{
// Group size 0 leaves out the spaces between bytes, so the expected texts are plain runs of digits
// such as 817F05203040950D.
juce::String dspFamiliesHex (const juce::MemoryBlock& block)
{
    return juce::String::toHexString (block.getData(), (int) block.getSize(), 0).toUpperCase();
}

/** The raw-command service: records what the proxies send and answers as told. */
class VFakeThirdPartyService : public V3rdPartyServiceInterface
{
public:
    bool VhasTCPClient() const override { return hasClient; }

    // Records the command before choosing the outcome, so a refused exchange is counted as well. A
    // refusal also empties the reply, so no bytes of an earlier one stay in the caller's block.
    bool vtcpSendCommandAndGetReply (const juce::String&, int, bool, const juce::MemoryBlock& command, juce::MemoryBlock& reply,
                                     bool, uint8_t) override
    {
        const juce::ScopedLock sl (lock);
        exchanges.add (dspFamiliesHex (command));
        if (! replyOk)
        {
            reply.reset();
            return false;
        }
        reply = replyBytes;
        return true;
    }

    // Kept apart from the exchanges, so a test can compare the writes alone. The write is reported
    // as sent at once.
    bool VsendDSPWriteCommand (VDSP3rdPartyParameterID&, const juce::MemoryBlock& command) override
    {
        const juce::ScopedLock sl (lock);
        writes.add (dspFamiliesHex (command));
        return true;
    }

    // Puts the command into the parameter instead of the list of writes; the test of the protocol
    // test processor reads it back from there with VgetTestCommand.
    bool VsendDSPTestWriteCommand (VDSP3rdPartyParameterID& parameter, const juce::MemoryBlock& command) override
    {
        parameter.VsetTestCommand (command);
        return true;
    }

    // Every address and port counts as connected, so a connection check that fails without raising
    // this counter was refused before the service was asked.
    bool VcheckTCPConnection (const juce::String&, int) override
    {
        ++checks;
        return true;
    }

    void VcallDSPListeners (VDSP3rdPartyParameterID&, const juce::MemoryBlock&) override { ++listenerCalls; }

    // Returns a copy made under the lock, because a write may still be adding to the list from
    // another thread. A juce::CriticalSection can be entered through a const object, so it needs
    // no mutable.
    juce::StringArray getWrites() const { const juce::ScopedLock sl (lock); return writes; }
    juce::StringArray getExchanges() const { const juce::ScopedLock sl (lock); return exchanges; }

    bool hasClient = true, replyOk = true;
    juce::MemoryBlock replyBytes;
    // Atomic because these counters are raised without taking the lock.
    std::atomic<int> checks { 0 }, listenerCalls { 0 };

private:
    juce::CriticalSection lock;
    juce::StringArray writes, exchanges;
};

/** The generic-protocol service: records each message sent. */
class VFakeGenericService : public VGenericDSPServiceInterface
{
public:
    bool VsendDSPTCPCommand (const VGenericProtocolDescription&, const VGenericMessageDefinition* message,
                             const VGenericMessageDefinition*, const VDSPGenericParameterID&,
                             const juce::Array<juce::var>*, const juce::var& value) override
    {
        return record ("TCP", message, value);
    }
    bool VsendDSPUDPCommand (const VGenericProtocolDescription&, const VGenericMessageDefinition* message,
                             const VDSPGenericParameterID&, const juce::Array<juce::var>*, const juce::var& value) override
    {
        return record ("UDP", message, value);
    }
    // Adding a listener twice keeps one entry, so a single removal is enough to undo it. The array
    // has its own lock and does not use the one guarding the sent messages.
    void VaddDSPServiceListener (VGenericDSPServiceListener* listener) override { listeners.addIfNotAlreadyThere (listener); }
    void VremoveDSPServiceListener (VGenericDSPServiceListener* listener) override { listeners.removeFirstMatchingValue (listener); }

    juce::StringArray getSent() const { const juce::ScopedLock sl (lock); return sent; }

    juce::Array<VGenericDSPServiceListener*, juce::CriticalSection> listeners;

private:
    // Writes transport, message ID and value as one text: message 1 with value 12 by TCP gives
    // "TCP 1 12". A missing message shows as -1, and a void value leaves the text ending in a
    // space, as in "TCP 2 ".
    bool record (const char* transport, const VGenericMessageDefinition* message, const juce::var& value)
    {
        const juce::ScopedLock sl (lock);
        sent.add (juce::String (transport) + " " + juce::String (message != nullptr ? message->VgetMessageID() : -1) + " "
                  + value.toString());
        return true;
    }

    juce::CriticalSection lock;
    juce::StringArray sent;
};

/** The processor platform: one device, online, answering reads with a text. */
class VFakePlatform : public VGrenmoorDSPServiceInterface
{
public:
    bool VreadDSPValue (VDeviceID* target, const juce::String& path, juce::String& value) override
    {
        // Runs before the lock is taken, so a read held up in here does not block getRequests or a
        // write from another thread.
        if (duringRead)
            duringRead();
        const juce::ScopedLock sl (lock);
        // A request for another device identity is marked in the text, so comparing the request
        // list also checks the target.
        requests.add ("GET " + path + (target == &device ? "" : " (wrong device)"));
        value = readText;
        return true;
    }
    bool VwriteDSPValue (VDeviceID* target, const juce::String& path, int32_t value) override
    {
        const juce::ScopedLock sl (lock);
        requests.add ("PUT " + path + " [" + juce::String (value) + "]" + (target == &device ? "" : " (wrong device)"));
        return true;
    }
    // The identity belongs to the fake and must outlive the proxies that were given it. Any other
    // key has no device.
    VDeviceID* VgetDeviceIdentity (uint64_t key) override { return key == deviceKey ? &device : nullptr; }
    // The result says whether the device is known; `online` is set to true even for an unknown
    // key, so it means nothing without the result.
    bool VfindDeviceOnline (uint64_t key, bool& online) override
    {
        online = true;
        return key == deviceKey;
    }

    juce::StringArray getRequests() const { const juce::ScopedLock sl (lock); return requests; }

    const uint64_t deviceKey = 0x0000123400005678ull;
    VDeviceID device;
    // Reaches the proxy as text: the test of the control path expects the string "-12.5", not a
    // number.
    juce::String readText { "-12.5" };
    /** Runs at the start of each read, outside the fake's lock (a slow device). */
    std::function<void()> duringRead;

private:
    juce::CriticalSection lock;
    juce::StringArray requests;
};

// The one user allowed is the test's own acquire; a higher count means that something else still
// holds the proxy. Gives false if the proxy has not settled when the wait ends, so callers assert
// on it.
bool dspFamiliesIdle (VDSPProxy& proxy)
{
    return VwaitUntil ([&] { return proxy.VgetWriteState() == VDSPProxy::writeIdle && proxy.VgetProxyUsers() <= 1; }, 5000);
}

/** A raw-command parameter of a device on loopback, hex command texts. */
std::unique_ptr<VDSP3rdPartyParameterID> dspFamiliesThirdParty (const juce::String& address, int port)
{
    auto parameter = std::make_unique<VDSP3rdPartyParameterID>();
    bool changed;
    // Format 1 takes the command texts as hex pairs. It is set before the first text, and a test
    // that needs plain text changes it later.
    parameter->VsetStringFormat (1, changed);
    parameter->VsetIPAddress (address);
    parameter->VsetPort (port);
    parameter->VsetWriteRaw ("01", changed);
    // The key comes last, once the fields are set. A test that changes fields afterwards computes
    // it again before it acquires a proxy.
    parameter->VcomputeParameterKey();
    return parameter;
}

/** A generic parameter of a device address with one key attribute. */
std::unique_ptr<VDSPGenericParameterID> dspFamiliesGeneric (uint32_t address, int definitionID, const juce::String& name,
                                                          int writeMessage = 0, int readMessage = 0)
{
    auto parameter = std::make_unique<VDSPGenericParameterID>();
    parameter->VsetDeviceID (address);
    // The name tells parameters of one device apart: "volume" and "echo" on the same address have
    // different proxies.
    parameter->VaddKeyAttributeString (name);
    bool changed;
    parameter->VsetProtocolID (definitionID, changed);
    parameter->VsetWriteMsgID (writeMessage, changed);
    parameter->VsetReadMsgID (readMessage, changed);
    parameter->VcomputeParameterKey();
    return parameter;
}

constexpr uint32_t dspFamiliesAddress = 0x7F000005; // 127.0.0.5
} // namespace

// Installs the fakes for one test and takes the shared objects down afterwards. The fakes are
// members, so they live until TearDown has removed the last object that could call them.
class VDSPProxyFamiliesTest : public VNetworkTest
{
protected:
    void SetUp() override
    {
        VNetworkTest::SetUp();
        VDSPProxy::VsetClock (&clock);
        // A setting of the whole process, which the periodic read test changes; it is kept here
        // and put back in TearDown.
        savedPeriodicRead = VSystemSettings::get().dsp3rdPartyPeriodicRead;
        VDSPServices::VsetThirdPartyService (&thirdParty);
        VDSPServices::VsetGenericService (&generic);
        VDSPServices::VsetPlatformService (&platform);
    }

    void TearDown() override
    {
        // The order matters: first the pool, so that no command is still using a proxy, then the
        // manager with its proxies, and only then the services and the clock that both may call.
        VProxyProcessorPool::VdeleteInstance(); // waits for running commands
        VDSPProxyManager::VdeleteInstance();
        VLuaDeviceDriverManager::VdeleteInstance();
        VDSPServices::VsetThirdPartyService (nullptr);
        VDSPServices::VsetGenericService (nullptr);
        VDSPServices::VsetPlatformService (nullptr);
        VSystemSettings::get().dsp3rdPartyPeriodicRead = savedPeriodicRead;
        VDSPProxy::VsetClock (nullptr);
        VNetworkTest::TearDown();
    }

    VDSPProxyManager& manager() { return *VDSPProxyManager::VgetInstance(); }

    // Each successful call adds a user, which the test gives back with VremoveProxyUser. The proxy
    // works on its own copy of the parameter.
    VDSPProxy* acquire (VDSPParameterID& parameter)
    {
        return manager().VacquireDSPProxy (parameter.VgetDevicePhysicalID(), parameter);
    }

    VManualClock clock;
    VFakeThirdPartyService thirdParty;
    VFakeGenericService generic;
    VFakePlatform platform;
    // Only a starting value; SetUp replaces it with the real setting before a test runs.
    int savedPeriodicRead = 5;
};

//==============================================================================
TEST_F (VDSPProxyFamiliesTest, EachParameterKindGetsItsFamilyThroughTheFactory)
{
    VDSPPeloraParameterID firstParty;
    firstParty.VsetDSPType (1);
    firstParty.VsetDeviceID (77);
    firstParty.VsetFromParameterPath ("/DSP/Gain/2/3/0/0/4");
    firstParty.VcomputeParameterKey();
    auto thirdPartyKind = dspFamiliesThirdParty ("127.0.0.9", 4001);
    // The test adds no protocol with this ID. The generic proxy is made all the same and counts as
    // online.
    auto genericKind = dspFamiliesGeneric (dspFamiliesAddress, 9999999, "gain");
    VDSPGrenmoorParameterID platformKind;
    // Must be the fake's key, since for any other the platform finds no device and this case could
    // not be online.
    platformKind.VsetDeviceID (platform.deviceKey);
    platformKind.VsetModule ("Mixer");
    platformKind.VsetHandle ("gain");
    platformKind.VcomputeParameterKey();

    // Holds the expected class by reference because std::type_info cannot be copied.
    const struct
    {
        VDSPParameterID* parameter;
        const std::type_info& family;
        bool online;
    } cases[] = {
        { &firstParty, typeid (VDSPPeloraProxy), false }, // no device proxy: offline
        { thirdPartyKind.get(), typeid (VDSP3rdPartyProxy), true },
        { genericKind.get(), typeid (VDSPGenericProxy), true },
        { &platformKind, typeid (VDSPGrenmoorProxy), true }, // its device proxy is online
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.family.name());
        auto* proxy = acquire (*c.parameter);
        ASSERT_NE (proxy, nullptr);
        // Compares the exact class of the object; a dynamic_cast would also accept a class derived
        // from the expected one.
        EXPECT_EQ (typeid (*proxy), c.family);
        ASSERT_NE (proxy->VgetParameterID(), nullptr);
        const auto& copied = *proxy->VgetParameterID();
        // A copy made through the base class would lose the fields of its kind, and the types
        // would then differ here.
        EXPECT_EQ (typeid (copied), typeid (*c.parameter)) << "the copy keeps the kind";
        EXPECT_EQ (proxy->VisOnline(), c.online);
        EXPECT_EQ (proxy->VgetProxyValue(), juce::var (0));
        proxy->VremoveProxyUser();
    }
}

//==============================================================================
TEST_F (VDSPProxyFamiliesTest, ThirdPartyWriteEncodesTheValueAndTheSignedChecksum)
{
    // Seven written bytes and a CR terminator; a one-byte value at position 3 and a
    // one-byte checksum of type 1 at position 7 (the byte just before the CR).
    auto parameter = dspFamiliesThirdParty ("127.0.0.9", 4001);
    bool changed;
    // End type 1 adds the CR, which is why seven written bytes give the eight checked below.
    parameter->VsetEndType (1, changed);
    parameter->VsetWriteRaw ("81 7F 00 20 30 40 00", changed);
    parameter->VsetValueFormat (VDSP3rdPartyParameterID::valueOneByte, changed);
    // Positions count from 1: position 3 is the 00 after 81 7F, so the value 5 turns 81 7F 00 into
    // 81 7F 05.
    parameter->VsetWriteValueStart (3, changed);
    parameter->VsetWriteValueLength (1, changed);
    parameter->VsetCheckSum (1, changed);
    parameter->VsetCheckSumStart (7, changed);
    parameter->VsetCheckSumLength (1, changed);
    parameter->VcomputeParameterKey();
    ASSERT_EQ (parameter->VgetWriteBytes().getSize(), 8u);

    auto* proxy = acquire (*parameter);
    ASSERT_NE (dynamic_cast<VDSP3rdPartyProxy*> (proxy), nullptr);
    const struct
    {
        int value;
        // The stored command behind the last case has the sum -127 + 127 + 0 + 32 + 48 + 64 = 144
        // = 0x90, seen as the 90 before the closing 0D.
        const char* sent;
    } cases[] = {
        // -127 + 127 + 5 + 32 + 48 + 64 = 149 = 0x95 (the checksum byte counted as 0)
        { 5, "817F05203040950D" },
        // 0xF0 is -16 as a signed byte: -127 + 127 - 16 + 144 = 128 = 0x80
        { 0xF0, "817FF0203040800D" },
        // Too wide for its byte: the command goes as stored, its checksum not
        // computed again (the stored bytes carry the one of the zero field).
        { 300, "817F00203040900D" },
    };
    for (auto& c : cases)
    {
        ASSERT_TRUE (proxy->VupdateNetwork (c.value, false));
        // Waits after each value so that one write is finished and recorded before the next
        // begins; the comparison below depends on three separate writes in this order.
        ASSERT_TRUE (dspFamiliesIdle (*proxy)) << c.value;
    }
    EXPECT_EQ (thirdParty.getWrites().joinIntoString (","), juce::StringArray (cases[0].sent, cases[1].sent, cases[2].sent).joinIntoString (","));
    proxy->VremoveProxyUser();
}

TEST_F (VDSPProxyFamiliesTest, ThirdPartyReadsTakeTheReplyValueOnlyByTCP)
{
    VLogCapture log;
    auto readable = dspFamiliesThirdParty ("127.0.0.9", 4001);
    bool changed;
    // With reads enabled the proxy's value is not valid until a reply has been accepted; the
    // write-only parameter at the end shows the opposite.
    readable->VsetReadEnable (true, changed);
    readable->VsetReadRaw ("3F 56", changed); // "?V"
    // The command above was given as hex; from here on texts are plain characters, so the reply
    // pattern can be written as "V=000".
    readable->VsetStringFormat (0, changed);
    readable->VsetValueFormat (VDSP3rdPartyParameterID::valueDecimalText, changed);
    readable->VsetReadResultRaw ("V=000", changed);
    readable->VsetReadResultValueLength (3, changed);
    // Counted from 1, so the value begins after "V=": the three characters from position 3 of
    // "V=042" are "042", read as decimal 42.
    readable->VsetReadResultValueStart (3, changed);
    readable->VcomputeParameterKey();
    thirdParty.replyBytes = VbytesOf ("V=042");

    auto* proxy = acquire (*readable);
    ASSERT_NE (proxy, nullptr);
    EXPECT_FALSE (proxy->VisValueValid());
    // Runs the read without going through a queued write, so the value can be checked straight
    // after the call.
    EXPECT_TRUE (proxy->VperformRemoteCommand (VDSPProxy::commandRead, {}));
    EXPECT_EQ (proxy->VgetProxyValue(), juce::var (42)) << log.lines().joinIntoString ("\n");
    EXPECT_TRUE (proxy->VisValueValid());
    EXPECT_EQ (thirdParty.listenerCalls.load(), 1);
    EXPECT_EQ (thirdParty.getExchanges().joinIntoString (","), dspFamiliesHex (readable->VgetReadBytes()))
        << "sent as stored";

    // A reply that does not match changes nothing.
    thirdParty.replyBytes = VbytesOf ("X=043");
    // Still true although the reply was refused, because X does not match the V of the pattern.
    // The refusal shows only in the log and in the unchanged value.
    EXPECT_TRUE (proxy->VperformRemoteCommand (VDSPProxy::commandRead, {}));
    EXPECT_EQ (proxy->VgetProxyValue(), juce::var (42));
    EXPECT_EQ (log.count ("VDSP3rdPartyProxy->vDSPRead: Error sending DSP read command"), 1);

    // By UDP nothing is read; the value stays the integer 0 and not valid.
    auto udp = dspFamiliesThirdParty ("127.0.0.10", 4002);
    // Transport 1 is UDP. Reads are enabled all the same, so the refusal comes from the transport
    // and not from a read that was never set up.
    udp->VsetTransport (1);
    udp->VsetReadEnable (true, changed);
    udp->VsetReadRaw ("3F", changed);
    udp->VcomputeParameterKey();
    auto* udpProxy = acquire (*udp);
    ASSERT_NE (udpProxy, nullptr);
    EXPECT_TRUE (udpProxy->VperformRemoteCommand (VDSPProxy::commandRead, {}));
    EXPECT_EQ (log.count ("Does not support NON-TCP Read"), 1);
    // Both exchanges belong to the TCP proxy, the accepted reply and the mismatched one, so the
    // UDP read sent nothing.
    EXPECT_EQ (thirdParty.getExchanges().size(), 2);
    EXPECT_EQ (udpProxy->VgetProxyValue(), juce::var (0));
    EXPECT_FALSE (udpProxy->VisValueValid());

    // Without reads the value is valid from the start.
    auto writeOnly = dspFamiliesThirdParty ("127.0.0.11", 4003);
    auto* writeOnlyProxy = acquire (*writeOnly);
    EXPECT_TRUE (writeOnlyProxy->VisValueValid());

    for (auto* p : { proxy, udpProxy, writeOnlyProxy })
        p->VremoveProxyUser();
}

TEST_F (VDSPProxyFamiliesTest, PeriodicReadEveryThirdTickReadsThirdPartyProxiesOnly)
{
    // The setting counts timer ticks: with 3, a read is due at ticks 3 and 6.
    VSystemSettings::get().dsp3rdPartyPeriodicRead = 3;
    auto first = dspFamiliesThirdParty ("127.0.0.9", 4001);
    auto second = dspFamiliesThirdParty ("127.0.0.12", 4001);
    auto genericKind = dspFamiliesGeneric (dspFamiliesAddress, 9999999, "gain");
    VDSPPeloraParameterID firstParty;
    firstParty.VsetDSPType (1);
    firstParty.VsetDeviceID (77);
    firstParty.VsetFromParameterPath ("/DSP/Gain/2/3/0/0/4");
    firstParty.VcomputeParameterKey();

    VDSPProxy* thirdPartyProxies[] = { acquire (*first), acquire (*second) };
    // These two get the same ticks and must stay at zero requests, which shows that the periodic
    // read picks by family.
    VDSPProxy* others[] = { acquire (*genericKind), acquire (firstParty) };
    manager().VsetPeriodicReadEnabled (true);

    // Requests made after ticks 1 to 6. The count rises at the third and the sixth tick only.
    const int expectedAfterTick[] = { 0, 0, 1, 1, 1, 2 };
    for (int tick = 0; tick < 6; ++tick)
    {
        // The test calls the timer's callback itself, so ticks come exactly when wanted. It counts
        // requests made, not reads finished, and so need not wait for a reply.
        manager().VnetworkTimerCallback();
        for (auto* proxy : thirdPartyProxies)
            EXPECT_EQ (proxy->VgetReadRequestCount(), expectedAfterTick[tick]) << "tick " << tick + 1;
    }
    for (auto* proxy : others)
        EXPECT_EQ (proxy->VgetReadRequestCount(), 0);

    // Off: no more reads.
    manager().VsetPeriodicReadEnabled (false);
    // Ticks 7 to 9 include the ninth, at which a third read would be due if periodic reads were
    // still on.
    for (int tick = 0; tick < 3; ++tick)
        manager().VnetworkTimerCallback();
    EXPECT_EQ (thirdPartyProxies[0]->VgetReadRequestCount(), 2);
    // Lets the reads queued by the ticks end while the proxies still have their users; only then
    // are the users given back.
    VProxyProcessorPool::VdeleteInstance();
    for (auto* proxy : { thirdPartyProxies[0], thirdPartyProxies[1], others[0], others[1] })
        proxy->VremoveProxyUser();
}

TEST_F (VDSPProxyFamiliesTest, ProtocolTestProcessorRecordsItsExchangeAndChecksConnections)
{
    // Goes straight to the test processor and not to the manager, so its key is not computed again
    // after the changes below.
    auto parameter = dspFamiliesThirdParty ("127.0.0.9", 4001);
    bool changed;
    parameter->VsetEndType (1, changed);
    parameter->VsetWriteRaw ("57 30 30 00", changed);
    parameter->VsetReadEnable (true, changed);
    parameter->VsetReadRaw ("52 00 00 00", changed);
    parameter->VsetCheckSum (1, changed);
    // Position 4 is the last of the four bytes in both commands, just before the CR that the end
    // type adds.
    parameter->VsetCheckSumStart (4, changed);
    parameter->VsetCheckSumLength (1, changed);
    parameter->VsetReadResultRaw ("4F 4B", changed);
    thirdParty.replyBytes = VbytesOf ("OK\r");

    // The test read sends the read command with its checksum (unlike the proxy).
    VDSP3rdPartyTestProcessor read (VDSP3rdPartyTestProcessor::testRead, parameter.get());
    EXPECT_EQ (read.getThreadName(), "3rdPartyTest_Processor");
    read.startThread();
    // The processor leaves command and reply in the parameter from its own thread, so the thread
    // must have ended before they are looked at.
    ASSERT_TRUE (read.waitForThreadToExit (5000));
    // The checksum is 0x52 + 0 + 0 = 0x52, placed in the fourth byte before the 0D.
    EXPECT_EQ (dspFamiliesHex (parameter->VgetTestCommand()), "520000520D");
    EXPECT_EQ (dspFamiliesHex (parameter->VgetTestReply()), "4F4B0D");

    // VrunTest works in the calling thread, so no wait is needed here. The checksum is 0x57 + 0x30
    // + 0x30 = 0xB7.
    VDSP3rdPartyTestProcessor (VDSP3rdPartyTestProcessor::testWrite, parameter.get()).VrunTest();
    EXPECT_EQ (dspFamiliesHex (parameter->VgetTestCommand()), "573030B70D") << "written as is, with its checksum";

    // A zero address, port 0 and a text that is no address end with status 3 and never reach the
    // service. Only the complete address is checked, once, and ends with status 2.
    const struct
    {
        const char* address;
        int port;
        int status;
        int checks;
    } cases[] = { { "0.0.0.0", 4001, 3, 0 }, { "127.0.0.9", 0, 3, 0 }, { "no address", 4001, 3, 0 }, { "127.0.0.9", 4001, 2, 1 } };
    for (auto& c : cases)
    {
        // Reset for each case, so that the expected count is that of this case alone.
        thirdParty.checks = 0;
        parameter->VsetIPAddress (c.address);
        parameter->VsetPort (c.port);
        VDSP3rdPartyTestProcessor (VDSP3rdPartyTestProcessor::connectionCheck, parameter.get()).VrunTest();
        EXPECT_EQ (parameter->VgetTestStatus(), c.status) << c.address << ":" << c.port;
        EXPECT_EQ (thirdParty.checks.load(), c.checks) << c.address << ":" << c.port;
    }
}

//==============================================================================
TEST_F (VDSPProxyFamiliesTest, LuaDriverParametersAreNotReadAndAWriteWithoutDriverEnds)
{
    VLogCapture log;
    // The proxy treats a definition ID of 4500000 as a Lua driver parameter, as the log line
    // checked below shows.
    auto parameter = dspFamiliesGeneric (dspFamiliesAddress, 4500000, "volume");
    auto* proxy = acquire (*parameter);
    ASSERT_NE (dynamic_cast<VDSPGenericProxy*> (proxy), nullptr);
    // No read will ever supply this value, so it counts as valid from the start.
    EXPECT_TRUE (proxy->VisValueValid());

    EXPECT_TRUE (proxy->VperformRemoteCommand (VDSPProxy::commandRead, {}));
    EXPECT_EQ (log.count ("VDSPGenericProxy->vDSPRead: Does not support DSP read for Lua Driver parameters"), 1);

    // No driver runs for the address: nothing is sent, yet the write ends, so the
    // next reported value is applied.
    ASSERT_TRUE (proxy->VupdateNetwork (5, false));
    ASSERT_TRUE (dspFamiliesIdle (*proxy));
    // True means the report was taken: the 9 replaces the 5 that was written, which could not
    // happen with the write still open.
    EXPECT_TRUE (proxy->VsetProxyValue (9));
    EXPECT_EQ (proxy->VgetProxyValue(), juce::var (9));
    proxy->VremoveProxyUser();
}

TEST_F (VDSPProxyFamiliesTest, ALuaDriverGetsTheWrittenValueAndItsReportMakesAProxy)
{
    // Must come before the driver gets a value, or the driver's report would find no manager
    // listening.
    manager().VinitializeDSPProxyManager(); // registers with the Lua driver manager
    auto* drivers = VLuaDeviceDriverManager::VgetInstance();
    juce::String error;
    // The script keeps its processor ID in P. For each value written it reports a second
    // parameter, "echo", made of the name, the value and the state it gets when it asks for that
    // same parameter.
    ASSERT_TRUE (drivers->VregisterProcessor ("127.0.0.5", VmakeLuaDriver (R"(
        function LuaDriverInitialization (id) P = id end
        function LuaUIUpdatedCallback (name, value)
            VUIUpdateRequest (P, "echo", name .. "=" .. value .. ";" .. VUIGetStatus (P, name))
        end
    )"), nullptr, error)) << error;

    auto parameter = dspFamiliesGeneric (dspFamiliesAddress, 4500001, "volume");
    auto* proxy = acquire (*parameter);
    ASSERT_NE (proxy, nullptr);
    // Writing "7" to "volume" makes the script report "volume=7;7": the first 7 is the value
    // passed to it, the second the answer to its state query.
    ASSERT_TRUE (proxy->VupdateNetwork ("7", false));
    ASSERT_TRUE (dspFamiliesIdle (*proxy));

    // The driver's report (create) made a generic proxy holding the reported value;
    // its state query saw the value written.
    auto echo = dspFamiliesGeneric (dspFamiliesAddress, 4500001, "echo");
    VDSPProxy* echoed = nullptr;
    // The report arrives in its own time, so the test looks for the proxy until it exists. Finding
    // adds no user, so only the written proxy is given back at the end. On failure the driver's
    // console text is shown.
    ASSERT_TRUE (VwaitUntil ([&] { return (echoed = manager().VfindDSPProxy (echo->VgetDevicePhysicalID(), echo->VgetParameterKey())) != nullptr; },
                             5000))
        << drivers->VgetProcessor ("127.0.0.5")->VgetConsoleText();
    EXPECT_EQ (echoed->VgetProxyValue(), juce::var ("volume=7;7"));
    EXPECT_TRUE (echoed->VisValueValid());
    EXPECT_TRUE (echoed->VisOnline());
    proxy->VremoveProxyUser();
}

TEST_F (VDSPProxyFamiliesTest, GenericValueReportsUpdateOrCreateAndStateQueriesCopy)
{
    VLogCapture log;
    auto& dsp = manager();
    auto parameter = dspFamiliesGeneric (dspFamiliesAddress, 2500000, "level");
    const auto device = parameter->VgetDevicePhysicalID();
    const auto key = parameter->VgetParameterKey();

    // Starts with a text that no query gives, so the empty text below proves that the query wrote
    // to it.
    juce::var state ("unset");
    dsp.VLuaDeviceDriverDataGetState (parameter.get(), state);
    EXPECT_EQ (state, juce::var (juce::String()));

    // The last argument says whether a missing proxy may be made: 0 here, 1 in the next report.
    dsp.VDSPGenericDataUpdated (parameter.get(), 42, 0);
    EXPECT_EQ (dsp.VfindDSPProxy (device, key), nullptr) << "create false makes nothing";

    dsp.VDSPGenericDataUpdated (parameter.get(), 42, 1);
    auto* proxy = dsp.VfindDSPProxy (device, key);
    // Also catches a proxy that was not found, since a dynamic_cast of null gives null.
    ASSERT_NE (dynamic_cast<VDSPGenericProxy*> (proxy), nullptr);
    EXPECT_EQ (proxy->VgetProxyValue(), juce::var (42)) << "starts with the reported value";
    EXPECT_TRUE (proxy->VisValueValid());
    EXPECT_EQ (dsp.VgetProxyCount (device), 1);

    // Creation is allowed here too, but the parameter has the same key, so the existing proxy is
    // updated and the count stays 1. The value may change its type, from the number 42 to a text.
    dsp.VLuaDeviceDriverDataUpdated (parameter.get(), "loud", true);
    EXPECT_EQ (dsp.VgetProxyCount (device), 1);
    EXPECT_EQ (proxy->VgetProxyValue(), juce::var ("loud"));
    dsp.VLuaDeviceDriverDataGetState (parameter.get(), state);
    EXPECT_EQ (state, juce::var ("loud"));

    // A null parameter is refused by each of the three entry points with one log line of its own.
    dsp.VDSPGenericDataUpdated (nullptr, 1, 1);
    dsp.VLuaDeviceDriverDataGetState (nullptr, state);
    dsp.VDSP3rdPartyDataUpdated (nullptr, {});
    EXPECT_EQ (log.count ("VDSPProxyManager->VDSPGenericDataUpdated: Generic Parameter Parameter ID not valid"), 1);
    EXPECT_EQ (log.count ("VDSPProxyManager->VLuaDeviceDriverDataGetState: Generic Parameter Parameter ID not valid"), 1);
    EXPECT_EQ (log.count ("VDSPProxyManager->VDSP3rdPartyDataUpdated: 3rd Parameter Parameter ID not valid"), 1);

    // Made without a user, it goes at the next release pass.
    VDSPProxyManager::VraiseReleaseFlag();
    // The raised flag makes this tick the release pass. The count of 0 means the proxy is gone, so
    // `proxy` must not be used after it.
    dsp.VnetworkTimerCallback();
    EXPECT_EQ (dsp.VgetProxyCount (device), 0);
}

TEST_F (VDSPProxyFamiliesTest, GenericProtocolMessagesGoByTheProtocolsTransport)
{
    VLogCapture log;
    // The library is shared by the process, so each definition added in the loop is removed again
    // at its end.
    auto& library = VDefinitionLibraryManager::VgetInstance().VgetLibrary (VDefinitionLibraryManager::genericProtocolLibrary);
    // Transport -1: no protocol definition with that ID exists.
    const struct
    {
        int definitionID;
        int transport;
        // Write and read joined: message 1 carries the value 12, message 2 no value, hence the
        // space at the end. Transport 2 has a definition, yet nothing goes out for it.
        const char* sent;
    } cases[] = { { 2500001, 0, "TCP 1 12,TCP 2 " }, { 2500002, 1, "UDP 1 12,UDP 2 " }, { 2500003, 2, "" }, { 2500004, -1, "" } };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.transport);
        if (c.transport >= 0)
        {
            auto definition = std::make_unique<VGenericProtocolDefinition>();
            definition->VsetDefinitionID (c.definitionID);
            auto element = juce::parseXML ("<PROTOCOL TRANSPORT=\"" + juce::String (c.transport)
                                           + "\"><MSG ID=\"1\" NAME=\"set\"/><MSG ID=\"2\" NAME=\"get\"/></PROTOCOL>");
            ASSERT_NE (element, nullptr);
            definition->VgetProtocolDescription().VloadXML (*element);
            // Added before the proxy is acquired, since the proxy is asked for its protocol right
            // afterwards.
            ASSERT_TRUE (library.vaddDefinition (std::move (definition)));
        }

        // The transport is part of the name, giving "level0" to "level2" and "level-1", so every
        // case gets a parameter of its own on the shared address.
        auto parameter = dspFamiliesGeneric (dspFamiliesAddress, c.definitionID, "level" + juce::String (c.transport), 1, 2);
        auto* proxy = acquire (*parameter);
        ASSERT_NE (dynamic_cast<VDSPGenericProxy*> (proxy), nullptr);
        EXPECT_EQ (static_cast<VDSPGenericProxy*> (proxy)->VgetProtocol() != nullptr, c.transport >= 0);
        // The fake's list grows over all cases; what was there before is cut off below, leaving
        // the messages of this case.
        const auto before = generic.getSent().size();

        // Whatever went out, the write ends: the next reported value is applied.
        ASSERT_TRUE (proxy->VupdateNetwork (12, false));
        ASSERT_TRUE (dspFamiliesIdle (*proxy));
        EXPECT_TRUE (proxy->VperformRemoteCommand (VDSPProxy::commandRead, {}));
        auto sent = generic.getSent();
        sent.removeRange (0, before);
        EXPECT_EQ (sent.joinIntoString (","), juce::String (c.sent));
        // The read brought no new value, as the fake only records the message, so the written 12
        // stays until the report of 13.
        EXPECT_EQ (proxy->VgetProxyValue(), juce::var (12));
        proxy->VsetProxyValue (13);
        EXPECT_EQ (proxy->VgetProxyValue(), juce::var (13));
        proxy->VremoveProxyUser();
        if (c.transport >= 0)
            library.VremoveDefinitionByID (c.definitionID);
    }
    // Counted over the whole loop: one such line in all, although two of the cases send nothing.
    EXPECT_EQ (log.count ("VDSPGenericProxy->vDSPWrite: Invalid protocol."), 1);
}

//==============================================================================
TEST_F (VDSPProxyFamiliesTest, PlatformProxiesUseTheControlPathOfTheirDevice)
{
    VDSPGrenmoorParameterID parameter;
    parameter.VsetDeviceID (platform.deviceKey);
    parameter.VsetInstance (2);
    parameter.VsetModule ("Mixer");
    parameter.VsetHandle ("gain");
    parameter.VsetOffset (3);
    parameter.VcomputeParameterKey();
    // Built from the same instance, module, handle and offset as the parameter. The test thus
    // checks which path is used, not how a path is spelled.
    const auto path = VDSPGrenmoorParameterID::VbuildControlPath (2, "Mixer", "gain", 3);

    auto* proxy = acquire (parameter);
    ASSERT_NE (dynamic_cast<VDSPGrenmoorProxy*> (proxy), nullptr);
    ASSERT_TRUE (proxy->VupdateNetwork (-6, false));
    ASSERT_TRUE (dspFamiliesIdle (*proxy));
    EXPECT_TRUE (proxy->VperformRemoteCommand (VDSPProxy::commandRead, {}));
    // One write, then one read, both without the mark for a wrong device. The write shows its
    // value in brackets, as in [-6].
    EXPECT_EQ (platform.getRequests().joinIntoString (","), "PUT " + path + " [-6],GET " + path);
    EXPECT_EQ (proxy->VgetProxyValue(), juce::var ("-12.5"));
    EXPECT_TRUE (proxy->VisValueValid() && proxy->VisOnline());

    // The device goes: the proxy forgets it and sends nothing more.
    VLogCapture log;
    // The service goes first, so the proxy has no platform to ask for the identity once it has
    // been told to forget it.
    VDSPServices::VsetPlatformService (nullptr);
    manager().VclearProxyTargetDevice (platform.deviceKey);
    EXPECT_TRUE (proxy->VperformRemoteCommand (VDSPProxy::commandRead, {}));
    EXPECT_EQ (log.count ("VDSPGrenmoorProxy->vDSPRead: Null device ID object or Null parameter ID."), 1);
    proxy->VremoveProxyUser();
}

TEST_F (VDSPProxyFamiliesTest, ADeviceForgottenWhileARequestRunsWaitsUntilTheRequestLetsGoOfItsIdentity)
{
    // The device proxy that owns the identity is deleted right after its value
    // proxies forget it, so forgetting must not end while a request still uses it.
    VDSPGrenmoorParameterID parameter;
    parameter.VsetDeviceID (platform.deviceKey);
    parameter.VsetModule ("Mixer");
    parameter.VsetHandle ("gain");
    parameter.VcomputeParameterKey();
    auto* proxy = acquire (parameter);
    ASSERT_NE (proxy, nullptr);

    // `entered` tells the test that the read is under way; `release` lets it finish. Together they
    // hold the request open for as long as the test needs.
    juce::WaitableEvent entered, release;
    // Set before the reader thread starts and cleared after it has been joined, so the function
    // never changes while a read may call it. The wait has a limit, so a failing test does not
    // hang.
    platform.duringRead = [&] { entered.signal(); release.wait (5000); };
    std::thread reader ([&] { proxy->VperformRemoteCommand (VDSPProxy::commandRead, {}); });
    ASSERT_TRUE (entered.wait (5000));

    std::atomic<bool> forgotten { false };
    // The flag is set only after the forgetting has returned, so it shows whether that call was
    // held up.
    std::thread remover ([&] { manager().VclearProxyTargetDevice (platform.deviceKey); forgotten = true; });
    juce::Thread::sleep (100); // time enough for a forgetting that does not wait to end
    // Taken before the read is released; afterwards the flag becomes true in either case and would
    // prove nothing.
    const bool forgottenDuringTheRequest = forgotten.load();
    release.signal();
    reader.join();
    remover.join();
    platform.duringRead = nullptr;

    EXPECT_FALSE (forgottenDuringTheRequest);
    EXPECT_TRUE (forgotten.load());
    // Exactly one read reached the device. Instance and offset were not set on the parameter, so
    // its path has 0 for both.
    EXPECT_EQ (platform.getRequests().joinIntoString (","), "GET " + VDSPGrenmoorParameterID::VbuildControlPath (0, "Mixer", "gain", 0));
    proxy->VremoveProxyUser();
}

//==============================================================================
TEST_F (VDSPProxyFamiliesTest, DuplicateControlParameterKeepsTheFirstTypeAndIsLoggedOnce)
{
    auto& library = VDefinitionLibraryManager::VgetInstance().VgetLibrary (VDefinitionLibraryManager::ctlLibrary);
    const int ids[] = { 880001, 880002 };
    // Both definitions have the same name and a parameter 4, and differ only in its type: 3 in the
    // first, 1 in the second.
    const int types[] = { 3, 1 };
    for (int i = 0; i < 2; ++i)
    {
        auto element = juce::parseXML ("<DEFINITION ID=\"" + juce::String (ids[i]) + "\" NAME=\"TESTDUP_C\">"
                                       "<CTL_PARAMETER ID=\"4\" NAME=\"Mode\" VT=\"" + juce::String (types[i]) + "\"/></DEFINITION>");
        ASSERT_NE (element, nullptr);
        auto module = std::make_unique<VDSPModuleDefinition>();
        // Loading returns the definition's ID, so this also confirms that the XML was accepted.
        ASSERT_EQ (module->VloadXML (element.get()), ids[i]);
        ASSERT_TRUE (library.vaddDefinition (std::move (module)));
    }

    VLogCapture log;
    // Called once both definitions are in the library, since the duplicate can be noticed only
    // when the cache is built from the two together.
    manager().VconstructParamDataTypeCache();
    EXPECT_EQ (log.count ("VDSPProxyManager->VconstructParamDataTypeCache: duplicate parameter ID TESTDUP_C : 4"), 1);
    EXPECT_EQ (VDSPProxyManager::VgetParameterDataType ("TESTDUP_C", 4), 3);
    // A parameter that neither definition has gives type 0.
    EXPECT_EQ (VDSPProxyManager::VgetParameterDataType ("TESTDUP_C", 5), 0);
    for (auto id : ids)
        library.VremoveDefinitionByID (id);
}
