/*
 * Runs a started process runner over inverter modules defined here and checks pass order, change
 * reports, the clock, pending marks and the size of the cell array. The inverter writes its output
 * cell and reports the same value in one call, so a value set with VsetInputValue travels down a
 * chain in a single VrunCycle. The tests then compare the returned changes, the cells and the
 * inverter's own counters. Vstart has to come first; once Vstop has run, cycles return no changes
 * and settings are refused.
 */
#include "VCTLTestSupport.h"

#include <limits>

using VCTLProcessRunnerTest = VCTLTest;

namespace
{
/** A logic inverter as a concrete module would be written on the framework: it
    reports its output under its "Out State" path and records its run-time calls. */
class VTestInverter : public VCTLCompilableComponent
{
public:
    void VinitializeProcessControl() override
    {
        outPath = vbuildValuePath (stateModuleType, 0, 0, 1);
        ++initialised;
        VCTLCompilableComponent::VinitializeProcessControl();
    }

    void VreleaseProcessControl() override { ++released; }

    void VprocessControlModule (VCTLIOBuffers& buffers, int32_t extra, juce::Array<const juce::String*>& paths,
                                juce::StringArray& texts) override
    {
        const juce::ScopedLock sl (VgetModuleLock());
        const int in = vgetInputBuffer (0);
        // A module also runs when it is merely pending, so a stale input must be passed over here;
        // otherwise the pass after start would invert an empty cell and report a value that was
        // not set.
        if (buffers.VisFresh (in))
        {
            const bool out = ! (bool) buffers.VgetValue (in);
            buffers.VwriteValue (vgetOutputBuffer (0), out);
            vreportValue (outPath, VgetValueText (logicPointKind, out), paths, texts);
        }
        // Taken outside the fresh check, so a run caused by a setting alone still records the
        // time.
        seenTime = VgetNowMilliseconds();
        VCTLCompilableComponent::VprocessControlModule (buffers, extra, paths, texts);
    }

    juce::String outPath;
    int initialised = 0, released = 0;
    int64_t seenTime = 0;
};
} // namespace

TEST_F (VCTLProcessRunnerTest, TwoModuleChainIsProcessedInOrderWithinOnePass)
{
    // Child order is the reverse of the processing order.
    auto* second = placeModule<VTestInverter> (VCTLTypes::notGate, "Second", 1);
    auto* first = placeModule<VTestInverter> (VCTLTypes::notGate, "First", 1);
    ASSERT_TRUE (link (first, 0, second, 0));
    ASSERT_TRUE (compile()) << messageText;

    auto& r = run();
    EXPECT_EQ (r.VgetProcessOrder(), (juce::Array<VCTLModuleComponent*> { first, second }));
    EXPECT_EQ (first->initialised, 1);
    // Three cells serve four points, because first's output and second's input share one through
    // the link.
    EXPECT_EQ (r.VgetBuffers().VgetSize(), 3);

    // The first pass runs both (pending after initialisation); nothing is fresh yet.
    EXPECT_TRUE (r.VrunCycle().isEmpty());
    EXPECT_EQ (r.VgetLastProcessedCount(), 2);
    EXPECT_TRUE (r.VrunCycle().isEmpty());
    EXPECT_EQ (r.VgetLastProcessedCount(), 0);

    ASSERT_TRUE (r.VsetInputValue (first->VgetInputBufferID (0), true));
    const auto changes = r.VrunCycle();
    using Change = VCTLProcessRunner::Change;
    juce::Array<Change> expected;
    // True enters first, which writes 0; second finds that cell fresh within the same pass and
    // writes 1.
    expected.add (Change { "/CTL/NOT____C/" + juce::String (first->VgetObjectID()) + "/9/0/0/1", "0" });
    expected.add (Change { "/CTL/NOT____C/" + juce::String (second->VgetObjectID()) + "/9/0/0/1", "1" });
    EXPECT_EQ (changes, expected);
    EXPECT_EQ ((bool) r.VgetBuffers().VgetValue (second->VgetOutputBufferID (0)), true);
    EXPECT_FALSE (r.VgetBuffers().VanyUpdated()); // cleared between cycles
    EXPECT_TRUE (r.VgetBuffers().VisValid (2));

    r.Vstop();
    EXPECT_EQ (first->released, 1);
    EXPECT_EQ (second->released, 1);
    EXPECT_TRUE (r.VrunCycle().isEmpty());
}

TEST_F (VCTLProcessRunnerTest, ModulesReadTheRunnersClockAndSignalPendingData)
{
    auto* module = placeModule<VTestInverter> (VCTLTypes::notGate, "Only", 1);
    ASSERT_TRUE (compile());
    auto& r = run();
    clock->VsetMilliseconds (5000);
    r.VrunCycle();
    EXPECT_EQ (module->seenTime, 5000);
    clock->Vadvance (250);
    ASSERT_TRUE (r.VsetParameterValue (module, 255, 0, 0, "1")); // a setting makes it pending
    r.VrunCycle();
    EXPECT_EQ (module->seenTime, 5250);

    EXPECT_FALSE (r.VisDataPending());
    module->VnotifyDataPending();
    EXPECT_TRUE (r.VisDataPending());
    r.VrunCycle();
    EXPECT_FALSE (r.VisDataPending());

    r.Vstop();
    module->VnotifyDataPending(); // no longer registered
    EXPECT_FALSE (r.VisDataPending());
    EXPECT_FALSE (r.VsetParameterValue (module, 255, 0, 0, "1"));
}

TEST_F (VCTLProcessRunnerTest, BufferIDsFromAFileNeverReachOutsideTheCells)
{
    auto* module = placeModule<VTestInverter> (VCTLTypes::notGate, "Odd", 1);
    module->VsetInputBufferID (0, -4);
    module->VsetOutputBufferID (0, 9);
    module->VsetModuleID (0);

    VCTLProcessRunner r (std::make_shared<VCTLManualClock>());
    r.Vstart ({ module }, 0); // the recorded buffer 9 sizes the cells
    // The highest ID in use is 9, so cells 0 to 9 are needed although the maximum passed to Vstart
    // is 0.
    EXPECT_EQ (r.VgetBuffers().VgetSize(), 10);
    EXPECT_FALSE (r.VsetInputValue (-4, true));
    EXPECT_FALSE (r.VsetInputValue (10, true));
    r.VrunCycle();
    // Input -4 has no cell and so is never fresh, which keeps the inverter from writing its
    // output.
    EXPECT_FALSE (r.VgetBuffers().VisValid (9));
    EXPECT_TRUE (r.VgetBuffers().VgetValue (-1).isVoid());

    // An ID past the 16-bit range sizes the cells to that range, no further.
    module->VsetOutputBufferID (0, std::numeric_limits<int32_t>::max());
    r.Vstart ({ module }, 0);
    // 0x10000 is 65536 cells, for IDs 0 to 65535.
    EXPECT_EQ (r.VgetBuffers().VgetSize(), 0x10000);
    r.VrunCycle();
}
