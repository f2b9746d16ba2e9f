/*
 * Checks where a control's value ends up when it is sent: in the values stored in a module, or in
 * the proxies of a device's parameters. A helper builds parameter IDs for one device, and the
 * sinks turn these into module values to store or proxies to acquire, which the tests then read
 * back directly. The last test puts one sink of each kind behind a mode number and compares the
 * reported outcomes. Proxy writes run on pool workers and some notifications arrive through the
 * message loop, so those checks first wait for both to settle.
 */
#include "compiler/modules/VCompilableTestSupport.h"

#include "compiler/modules/VModuleValueSink.h"
#include "devices/values/VDSPProxy.h"
#include "devices/values/VDSPProxyManager.h"
#include "devices/values/VDSPProxySink.h"
#include "devices/frame/VProxyProcessorPool.h"
#include "model/params/VDSPPeloraParameterID.h"
#include "net/VNetTestSupport.h"

namespace
{
constexpr uint64_t sinkDeviceID = 0x0000123400000007ull;

// Type 3, the channel, aux 0 and parameter 1 are the same four numbers the tests pass to VmakeKey.
// gainOf (*m, 1) therefore addresses the value stored under VmakeKey (3, 1, 0, 1). The key is
// computed last, once the fields are set.
std::unique_ptr<VDSPParameterID> gainOf (VCompilableComponent& module, uint8_t channel)
{
    auto id = std::make_unique<VDSPPeloraParameterID>();
    id->VsetDeviceID (sinkDeviceID);
    id->VsetModuleID (module.VgetObjectID());
    id->VsetModuleDefinitionName ("TestGain");
    id->VsetModuleType (3);
    id->VsetChannelID (channel);
    id->VsetAuxID (0);
    id->VsetParamID (1);
    id->VsetDSPType (0);
    id->VsetProcessorType (0);
    id->VcomputeParameterKey();
    return id;
}

// One object takes both listener roles, which is why the tests pass it twice when they make a
// proxy sink. Separate counters show which kind of message arrived.
struct CountingListener : juce::ChangeListener, juce::ActionListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
    void actionListenerCallback (const juce::String&) override     { ++actions; }
    int changes = 0;
    int actions = 0;
};

// The tests keep the two numbers apart, as in 4 and 40, so a stored value tells which of them was
// used.
VBoundValue boundOf (int32_t current, const juce::var& var)
{
    VBoundValue bound;
    bound.current = current;
    bound.var = var;
    return bound;
}
} // namespace

class VParameterSinksTest : public VCompilableTest
{
protected:
    void TearDown() override
    {
        // The writes started workers of the pool.
        VProxyProcessorPool::VdeleteInstance();
        // The manager goes after the pool, because a worker still holds a user of its proxy until
        // its write ends.
        VDSPProxyManager::VdeleteInstance();
        VCompilableTest::TearDown();
    }
};

TEST_F (VParameterSinksTest, TheModuleSinkStoresEveryParameterAndReadsTheFirst)
{
    VTestSchematic schematic;
    auto* m = schematic.VaddModule (testGainType, "G", 2, 0);
    VModuleValueSink::Parameters parameters;
    // Channel 1 goes in first on purpose: the first parameter is then the first in the list, not
    // the lowest channel.
    parameters.push_back (gainOf (*m, 1));
    parameters.push_back (gainOf (*m, 0));
    VModuleValueSink sink (parameters);
    const auto gain0 = VDSPValue::VmakeKey (3, 0, 0, 1), gain1 = VDSPValue::VmakeKey (3, 1, 0, 1);

    // Without a module nothing is stored and nothing read.
    juce::var read (-7);
    EXPECT_FALSE (sink.Vsend (boundOf (4, 40), {}));
    EXPECT_FALSE (sink.VreadCurrent (read));
    // A failed read leaves the caller's variable alone, so the starting -7 is still there.
    EXPECT_EQ ((int) read, -7);

    sink.VsetModule (m);
    ASSERT_TRUE (sink.Vsend (boundOf (4, 40), {}));
    EXPECT_EQ (intValue (*m, gain0), 40);
    EXPECT_EQ (intValue (*m, gain1), 40);

    // Asked for the integer, the module keeps the control's own value, not the device value.
    VSendOptions asInteger;
    asInteger.storeAsInteger = true;
    ASSERT_TRUE (sink.Vsend (boundOf (4, 40), asInteger));
    EXPECT_EQ (intValue (*m, gain0), 4);
    EXPECT_EQ (intValue (*m, gain1), 4);

    // Channel 0 still holds 4 from the integer send, so the 12 read next can only come from the
    // first list entry.
    ASSERT_TRUE (m->VsetCurrentValue (gain1, 12));
    ASSERT_TRUE (sink.VreadCurrent (read));
    EXPECT_EQ ((int) read, 12);

    // The sink uses the caller's list and not a copy. Emptying it leaves nothing to read although
    // the module is still set, so the list has to outlive the sink.
    parameters.clear();
    EXPECT_FALSE (sink.VreadCurrent (read));
}

TEST_F (VParameterSinksTest, TheProxySinkHoldsFollowsAndWritesOneProxyPerParameter)
{
    VTestSchematic schematic;
    auto* m = schematic.VaddModule (testGainType, "G", 2, 0);
    auto gain0 = gainOf (*m, 0), gain1 = gainOf (*m, 1);
    CountingListener listener;
    auto sink = std::make_unique<VDSPProxySink> (listener, listener);

    juce::var read (-7);
    EXPECT_FALSE (sink->VreadCurrent (read));
    // With no proxies a send succeeds, since nothing refuses it, and holding all values is true of
    // an empty set. Only the read fails, as it needs a proxy to take a value from.
    EXPECT_TRUE (sink->Vsend (boundOf (1, 10), {}));
    EXPECT_TRUE (sink->VholdAllDeviceValues());

    auto* first = sink->Vacquire (*gain0);
    auto* second = sink->Vacquire (*gain1);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    ASSERT_NE (first, second);
    EXPECT_EQ (sink->VgetProxies(), (std::vector<VDSPProxy*> { first, second }));
    EXPECT_EQ (first->VgetProxyUsers(), 1);

    // Only the first proxy gets a value, so 33 shows which one the sink reads.
    first->VsetProxyValue (33);
    ASSERT_TRUE (sink->VreadCurrent (read));
    EXPECT_EQ ((int) read, 33);

    // Any online proxy makes the sink online; holding values takes every proxy's.
    EXPECT_FALSE (sink->VisAnyOnline());
    EXPECT_FALSE (sink->VholdAllDeviceValues());
    // One proxy online with a valid value is enough for the first question but not for the second,
    // which stays false until the other proxy has both too.
    first->VsetProxyOnlineFlag (true);
    first->VmarkValueValid();
    EXPECT_TRUE (sink->VisAnyOnline());
    EXPECT_FALSE (sink->VholdAllDeviceValues());
    second->VsetProxyOnlineFlag (true);
    second->VmarkValueValid();
    EXPECT_TRUE (sink->VholdAllDeviceValues());

    VSendOptions forced;
    forced.force = true;
    forced.delayMs = 150;
    ASSERT_TRUE (sink->Vsend (boundOf (2, 20), forced));
    for (auto* proxy : { first, second })
    {
        // The proxies receive the device value 20, not the control's own 2.
        EXPECT_EQ ((int) proxy->VgetLastWrittenValue(), 20);
        EXPECT_TRUE (proxy->VwasLastWriteForced());
    }
    // Each write runs on a pool worker that holds a user of its proxy until it ends
    // (after the send delay): the counts below are the sink's once every worker has.
    auto* pool = VProxyProcessorPool::VgetInstance();
    // Both counts must be zero: with no worker busy, a write could still be waiting for one.
    ASSERT_TRUE (VwaitUntil ([pool] { return pool->VgetBusyCount() == 0 && pool->VgetWaitingCount() == 0; }));

    // The value changes above announced themselves; only the messages below count.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    // Reset only after the loop has run, or late messages from the earlier changes would be
    // counted below.
    listener.changes = listener.actions = 0;
    // The change message calls its listeners at once, while the action message is posted and needs
    // the loop to run before it is counted.
    first->sendSynchronousChangeMessage();
    second->sendActionMessage ("x");
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (listener.changes, 1);
    EXPECT_EQ (listener.actions, 1);

    // Released, the sink gives the user counts back and stops listening.
    sink->Vrelease();
    EXPECT_TRUE (sink->VgetProxies().empty());
    EXPECT_EQ (first->VgetProxyUsers(), 0);
    EXPECT_EQ (second->VgetProxyUsers(), 0);
    first->sendSynchronousChangeMessage();
    EXPECT_EQ (listener.changes, 1);

    // Destroying the sink releases what it still holds.
    ASSERT_EQ (sink->Vacquire (*gain0), first);
    EXPECT_EQ (first->VgetProxyUsers(), 1);
    sink.reset();
    EXPECT_EQ (first->VgetProxyUsers(), 0);
}

TEST_F (VParameterSinksTest, AControlAsksTheProxySinkAboutItsSourcesWithoutSeeingAProxy)
{
    VTestSchematic schematic;
    auto* m = schematic.VaddModule (testGainType, "G", 3, 0);
    auto gain0 = gainOf (*m, 0), gain1 = gainOf (*m, 1), gain2 = gainOf (*m, 2);
    CountingListener listener;
    VDSPProxySink proxies (listener, listener);
    // The checks go through the base interface, as a control would; the concrete sink is kept only
    // to look up the proxies to compare with.
    VParameterSink& sink = proxies;

    // Without sources nothing is answered and texts stay as they are.
    juce::String text ("kept");
    sink.VgetReadCommandText (text);
    sink.VgetWriteCommandText (5, text);
    EXPECT_EQ (text, "kept");
    EXPECT_EQ (sink.VgetFirstSource(), nullptr);
    EXPECT_EQ (sink.VgetLastSource(), nullptr);
    sink.VreadFromDevice();

    ASSERT_TRUE (sink.Vfollow (*gain0));
    ASSERT_TRUE (sink.Vfollow (*gain1));
    auto* first = proxies.VgetProxies()[0];
    auto* second = proxies.VgetProxies()[1];
    EXPECT_EQ (sink.VgetNumSources(), 2);
    EXPECT_EQ (sink.VgetFirstSource(), first);
    EXPECT_EQ (sink.VgetLastSource(), second);
    EXPECT_TRUE (sink.VfollowsSource (second));
    EXPECT_FALSE (sink.VfollowsSource (nullptr));

    // A proxy it does not follow is still described; anything else is not.
    auto* other = VDSPProxyManager::VgetInstance()->VacquireDSPProxy (gain2->VgetDevicePhysicalID(), *gain2);
    ASSERT_NE (other, nullptr);
    EXPECT_FALSE (sink.VfollowsSource (other));
    other->VsetProxyOnlineFlag (true);
    other->VsetProxyValue (71);
    VSourceState state;
    ASSERT_TRUE (sink.VgetSourceState (other, state));
    EXPECT_TRUE (state.online);
    // Setting a value does not make it count as held from the device; this proxy was never marked
    // valid.
    EXPECT_FALSE (state.holdsDeviceValue);
    juce::var value (-1);
    ASSERT_TRUE (sink.VreadSourceValue (other, value));
    EXPECT_EQ ((int) value, 71);
    other->VremoveProxyUser();

    juce::ChangeBroadcaster notAProxy;
    // Filled with values a wrong answer would change, so a refused question is seen to leave its
    // outputs untouched.
    state = { true, true };
    value = -1;
    EXPECT_FALSE (sink.VgetSourceState (&notAProxy, state));
    EXPECT_FALSE (sink.VgetSourceState (nullptr, state));
    EXPECT_FALSE (sink.VreadSourceValue (&notAProxy, value));
    EXPECT_TRUE (state.online && state.holdsDeviceValue);
    EXPECT_EQ ((int) value, -1);

    // Reads and command texts are the first proxy's.
    sink.VreadFromDevice();
    EXPECT_EQ (first->VgetReadRequestCount(), 1);
    EXPECT_EQ (second->VgetReadRequestCount(), 0);
    juce::String own, asked ("x");
    first->VobtainDSPReadCommandString (own);
    sink.VgetReadCommandText (asked);
    EXPECT_EQ (asked, own);
    first->VobtainDSPWriteCommandString (9, own);
    sink.VgetWriteCommandText (9, asked);
    EXPECT_EQ (asked, own);
}

TEST_F (VParameterSinksTest, TheModuleSinkReadsTheModuleItsControlIsBoundToAtEachSend)
{
    VTestSchematic schematic;
    auto* a = schematic.VaddModule (testGainType, "A", 2, 0);
    auto* b = schematic.VaddModule (testGainType, "B", 2, 0);
    const auto gain0 = VDSPValue::VmakeKey (3, 0, 0, 1), gain1 = VDSPValue::VmakeKey (3, 1, 0, 1);
    VCompilableComponent* bound = nullptr;
    // Captures the variable by reference, so assigning to it later changes the module the sinks
    // find without touching them.
    VModuleValueSink::ModuleSource source = [&bound] { return bound; };

    // One band's sink: its one parameter only.
    auto band = gainOf (*a, 1);
    VModuleValueSink single (*band, source);
    juce::var read (-7);
    EXPECT_FALSE (single.Vsend (boundOf (4, 40), {}));
    EXPECT_FALSE (single.VreadCurrent (read));

    bound = a;
    ASSERT_TRUE (single.Vsend (boundOf (4, 40), {}));
    EXPECT_EQ (intValue (*a, gain1), 40);
    // The other channel of the same module stays as it was, as this sink has just one parameter.
    EXPECT_NE (intValue (*a, gain0), 40);
    ASSERT_TRUE (single.VreadCurrent (read));
    EXPECT_EQ ((int) read, 40);

    // The module named at the send, not the one at construction.
    VModuleValueSink::Parameters parameters;
    parameters.push_back (gainOf (*a, 0));
    VModuleValueSink list (parameters, source);
    // The list was built from A's IDs while A was bound, yet 50 lands in B: the module comes from
    // the source, and the ID only says which value in it.
    bound = b;
    ASSERT_TRUE (list.Vsend (boundOf (5, 50), {}));
    EXPECT_EQ (intValue (*b, gain0), 50);
    EXPECT_NE (intValue (*a, gain0), 50);
    bound = nullptr;
    EXPECT_FALSE (list.VreadCurrent (read));
}

TEST_F (VParameterSinksTest, TheModePicksTheSinkAndTellsWhatBecameOfASend)
{
    VTestSchematic schematic;
    auto* m = schematic.VaddModule (testGainType, "G", 1, 0);
    CountingListener listener;
    VModuleValueSink::Parameters parameters;
    parameters.push_back (gainOf (*m, 0));
    VDSPProxySink* view = nullptr;
    auto offline = std::make_unique<VModuleValueSink> (parameters);
    // Ownership moves into the sinks on the next line, so this plain pointer is kept to rebind the
    // module for each case. It is valid as long as the sinks live.
    auto* module = offline.get();
    VParameterSinks sinks (VDSPProxySink::VmakeViewed (listener, listener, view), std::move (offline));
    ASSERT_NE (view, nullptr);
    EXPECT_EQ (&sinks.VgetOnline(), view);

    struct Case
    {
        int32_t mode;
        bool moduleBound;
        VParameterSinks::Sent sent;
    };
    // Mode 1 goes to the online sink and needs no module. Mode 0 goes to the module sink, which
    // refuses without a module and delivers with one. 2 and -1 pick no sink, even with a module
    // bound.
    const Case cases[] = {
        { 1, false, VParameterSinks::Sent::delivered },  // online without proxies: nothing to refuse
        { 0, false, VParameterSinks::Sent::refused },
        { 0, true, VParameterSinks::Sent::delivered },
        { 2, true, VParameterSinks::Sent::noSink },
        { -1, true, VParameterSinks::Sent::noSink },
    };
    // A control's binding sends through the sinks it is routed to, and nowhere before.
    VParameterBinding unrouted (VParameterBinding::processorFamily), routed (VParameterBinding::processorFamily);
    routed.VrouteTo (&sinks);
    for (const auto& c : cases)
    {
        // The cases share one sink, so the module is set or cleared each time and does not carry
        // over from the case before.
        module->VsetModule (c.moduleBound ? m : nullptr);
        EXPECT_EQ (sinks.Vsend (c.mode, boundOf (1, 10), {}), c.sent) << "mode " << c.mode;
        EXPECT_EQ (routed.Vsend (c.mode, boundOf (1, 10), {}), c.sent) << "mode " << c.mode;
        EXPECT_EQ (unrouted.Vsend (c.mode, boundOf (1, 10), {}), VSendResult::noSink) << "mode " << c.mode;
        auto* expected = c.mode == 1 ? &sinks.VgetOnline() : (c.mode == 0 ? &sinks.VgetOffline() : nullptr);
        EXPECT_EQ (sinks.VgetSink (c.mode), expected) << "mode " << c.mode;
    }
}

