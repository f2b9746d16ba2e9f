/*
 * Checks two families of module that differ in when a new input reaches the output: a store writes
 * it in the same pass, a feedback module latches it and writes it one pass later, which is what
 * allows a loop through it. A case wires a module with module(), sets inputs with set(), runs
 * passes and compares the reported changes and the output cells with what it expects. State
 * carries over from pass to pass, so the order of the calls matters, and fresh() comes before a
 * second rig in the same test.
 */
#include "VCTLModuleRunTest.h"

#include "control/logic/VCTLFeedbackModuleComponent.h"
#include "control/logic/VCTLStoreModules.h"

using Change = VCTLProcessRunner::Change;
using Changes = juce::Array<Change>;

namespace
{
// Hex digits are read in pairs, so "0102" gives the two bytes 01 and 02; the result is a binary
// var, the form a byte-stream cell holds.
juce::var storeBytes (const juce::String& hex)
{
    juce::MemoryBlock block;
    block.loadFromHexString (hex);
    return block;
}

juce::String storeHex (const juce::var& value)
{
    const auto* block = value.getBinaryData();
    // A var without binary data gives a text that no bytes can produce, so a comparison fails
    // instead of reading through a null pointer.
    return block != nullptr ? juce::String::toHexString (block->getData(), (int) block->getSize(), 0) : "<none>";
}

constexpr int32_t lstore = 800603, nstore = 800604, bstore = 800605, lfb = 800600, nfb = 800601, bfb = 800602;
} // namespace

class VCTLStoreFeedbackModulesTest : public VCTLModuleRunTest
{
protected:
    /** A store or feedback module of `type` with `channels` channels of one kind. */
    template <class Module>
    Module* module (int32_t type, int kind, std::function<void (VCTLCompilableComponent&)> preset = {}, int channels = 1)
    {
        // The same kinds go to both sides, so input i and output i form channel i; two logic
        // channels give { L, L } twice.
        return rig<Module> (type, channels, channels, std::vector<int> ((size_t) channels, kind),
                            std::vector<int> ((size_t) channels, kind), preset);
    }

    /** Runs a pass and tells whether it wrote output o (a planted marker was replaced). */
    bool passWrites (int o, juce::Array<Change>* changes = nullptr)
    {
        // The modules write logic values, numbers or bytes, so a string left in the cell means no
        // write. When the result is false the cell still holds the marker and not the earlier
        // output.
        plant (o, "marker");
        auto reported = pass();
        if (changes != nullptr)
            *changes = reported;
        return ! out (o).isString();
    }
};

//==============================================================================
TEST_F (VCTLStoreFeedbackModulesTest, StoreReportsInputAndStoredValueOnlyWhenTheInputChanges)
{
    module<VCTLLSTORE_CComponent> (lstore, L);
    EXPECT_TRUE (pass().isEmpty()) << "nothing is written at start";
    EXPECT_FALSE (valid (0));

    set (0, true);
    EXPECT_EQ (pass(), (Changes { change (9, 0, 0, "1"), change (5, 0, 2, "1") }));
    EXPECT_TRUE ((bool) out (0));
    // The store compares with its last input, so a repeated true neither writes nor reports.
    set (0, true);
    Changes changes;
    EXPECT_FALSE (passWrites (0, &changes));
    EXPECT_TRUE (changes.isEmpty());

    fresh();
    module<VCTLNSTORE_CComponent> (nstore, N);
    set (0, 1.5);
    EXPECT_TRUE (passWrites (0, &changes));
    EXPECT_EQ (changes, (Changes { change (9, 0, 0, "1.5"), change (5, 0, 2, "1.5") }));
    set (0, 1.5);
    EXPECT_FALSE (passWrites (0));

    fresh();
    module<VCTLBSTORE_CComponent> (bstore, B);
    set (0, storeBytes ("0102"));
    pass();
    // The new bytes begin with the old ones, so the comparison has to take the length into
    // account.
    set (0, storeBytes ("010203"));
    EXPECT_EQ (pass(), (Changes { change (9, 0, 0, "010203"), change (5, 0, 2, "010203") }));
    EXPECT_EQ (storeHex (out (0)), "010203");
    set (0, 7.0); // not a byte stream: skipped
    EXPECT_FALSE (passWrites (0));
}

TEST_F (VCTLStoreFeedbackModulesTest, StoreRestoresItsLastInputAndTakesItsStoredValueSetting)
{
    auto* store = module<VCTLLSTORE_CComponent> (lstore, L, [] (VCTLCompilableComponent& m)
                                                 {
                                                     // Channel 1 gets a last input of true and a stored
                                                     // value of 1, while channel 0 gets none; that is why
                                                     // the same true is silent on one and reported on the
                                                     // other.
                                                     setCurrent (m, 9, 1, 0, true);
                                                     setCurrent (m, 5, 1, 2, 1);
                                                 }, 2);
    set (1, true); // equal to the restored last input
    EXPECT_TRUE (pass().isEmpty());
    set (0, true);
    EXPECT_EQ (pass(), (Changes { change (9, 0, 0, "1"), change (5, 0, 2, "1") }));

    // The stored value of a channel: parameter 2 below the output count only.
    EXPECT_FALSE (store->VisProcessPending());
    runner->VsetParameterValue (store, 255, 0, 2, "1");
    // With two outputs the valid channels are 0 and 1, so channel 2 is the first one out of range.
    runner->VsetParameterValue (store, 2, 0, 2, "1");
    runner->VsetParameterValue (store, 0, 0, 0, "1");
    EXPECT_FALSE (store->VisProcessPending()) << "channel 255, a channel beyond the outputs and parameter 0 are ignored";
    runner->VsetParameterValue (store, 0, 0, 2, "01");
    EXPECT_TRUE (store->VisProcessPending());
}

TEST_F (VCTLStoreFeedbackModulesTest, FeedbackWritesItsInitialValueOnceAndALatchedValueOnePassLater)
{
    module<VCTLLFB____CComponent> (lfb, L, [] (VCTLCompilableComponent& m) { setCurrent (m, 0, 0, 2, 1); });
    EXPECT_TRUE (passWrites (0));
    EXPECT_TRUE ((bool) out (0)) << "the initial value";
    EXPECT_FALSE (passWrites (0));
    EXPECT_FALSE (passWrites (0));

    // False equals the last input (none was restored), so the latch reports
    // nothing, but the value is passed on all the same.
    set (0, false);
    Changes changes;
    EXPECT_FALSE (passWrites (0, &changes)) << "latched after the pass, not written in it";
    EXPECT_TRUE (changes.isEmpty());
    // The latch from the pass before is written now although nothing new came in; one more pass
    // writes nothing, as a latched value goes out once.
    EXPECT_TRUE (passWrites (0, &changes));
    EXPECT_FALSE ((bool) out (0));
    EXPECT_FALSE (passWrites (0));

    set (0, true);
    EXPECT_EQ (pass(), (Changes { change (9, 0, 0, "1") }));
    EXPECT_TRUE (passWrites (0));
    EXPECT_TRUE ((bool) out (0));

    fresh();
    module<VCTLNFB____CComponent> (nfb, N, [] (VCTLCompilableComponent& m) { setCurrent (m, 0, 0, 2, 2.5); });
    pass();
    EXPECT_EQ ((double) out (0), 2.5);
    set (0, 4.0);
    EXPECT_EQ (pass(), (Changes { change (9, 0, 0, "4") }));
    pass();
    EXPECT_EQ ((double) out (0), 4.0);

    fresh();
    module<VCTLBFB____CComponent> (bfb, B, [] (VCTLCompilableComponent& m) { setCurrent (m, 0, 0, 2, storeBytes ("aa")); });
    pass();
    EXPECT_EQ (storeHex (out (0)), "aa");
    set (0, 1.0); // not a byte stream: not latched
    // Two passes are needed to prove this: a wrongly latched number would show in the output only
    // on the second.
    pass();
    EXPECT_FALSE (passWrites (0));
    set (0, storeBytes ("bbcc"));
    EXPECT_EQ (pass(), (Changes { change (9, 0, 0, "bbcc") }));
    pass();
    EXPECT_EQ (storeHex (out (0)), "bbcc");
}

TEST_F (VCTLStoreFeedbackModulesTest, FeedbackInitialValueSettingReachesAChannelNotYetWritten)
{
    auto* feedback = module<VCTLLFB____CComponent> (lfb, L);
    EXPECT_FALSE (feedback->VisProcessRequired (runner->VgetBuffers()));
    runner->VsetParameterValue (feedback, 255, 0, 2, "1"); // addresses no channel
    runner->VsetParameterValue (feedback, 0, 0, 2, "1");
    pass();
    EXPECT_TRUE ((bool) out (0));
}

//==============================================================================
TEST_F (VCTLStoreFeedbackModulesTest, ALoopThroughAFeedbackModuleIsAcceptedAndRunsOnePassPerStep)
{
    constexpr int32_t notGate = VCTLTypes::notGate;
    // NOT -> X, then a new link X -> NOT (which asks NOT with origin X): refused
    // through a store, accepted through feedback.
    for (const auto type : { lstore, lfb })
    {
        SCOPED_TRACE (type);
        fresh();
        auto* gate = addModule (notGate, "Not", 1, 1);
        auto* point = addModule (type, "X", 1, 1);
        ASSERT_TRUE (link (gate, 0, point, 0));
        const bool accepted = gate->VcheckFeedbackLoop (point, 1, VCompilableComponent::VgetNewFeedbackPassStamp());
        EXPECT_EQ (accepted, type == lfb);
    }
    fresh();

    // The accepted loop compiles and oscillates: each value goes round once per pass.
    auto* gate = addModule (notGate, "Not", 1, 1);
    auto* feedback = addModule (lfb, "X", 1, 1);
    ASSERT_TRUE (link (gate, 0, feedback, 0));
    ASSERT_TRUE (link (feedback, 0, gate, 0));
    ASSERT_TRUE (compile()) << messageText;
    run();
    const int cell = feedback->VgetOutputBufferID (0);
    juce::Array<bool> seen;
    for (int i = 0; i < 4; ++i)
    {
        pass();
        seen.add ((bool) runner->VgetBuffers().VgetValue (cell));
    }
    // The cell reads false after the first pass. From then on a pass writes what was latched in
    // the pass before and the gate inverts it for the next one: true, false, true.
    EXPECT_EQ (seen, (juce::Array<bool> { false, true, false, true }));
}
