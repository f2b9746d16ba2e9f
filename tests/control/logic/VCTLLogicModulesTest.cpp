/*
 * Runs the gates, delay, timer, trigger, flicker filter and flip-flop one at a time through the
 * process runner. A case builds a module with rig(), giving its inputs, outputs and settings, then
 * alternates set() with pass() and compares the ordered list of reported changes with the output
 * buffer. Timed cases hand each pass its own time in milliseconds, so edges can be checked to the
 * exact pass. Many cases spend one pass first, because a new module is pending before it has any
 * input.
 */
#include "VCTLModuleRunTest.h"

#include "control/logic/VCTLLogicModules.h"

using VCTLLogicModulesTest = VCTLModuleRunTest;
using Change = VCTLProcessRunner::Change;
using Changes = juce::Array<Change>;

TEST_F (VCTLLogicModulesTest, FactoryCreatesEachLogicClass)
{
    // The type id alone selects the class, which the table of gates further down relies on when it
    // builds modules by id.
    EXPECT_NE (addModule<VCTLAND____CComponent> (800100, "a", 2), nullptr);
    EXPECT_NE (addModule<VCTLOR_____CComponent> (800101, "o", 2), nullptr);
    EXPECT_NE (addModule<VCTLNOT____CComponent> (800102, "n", 1), nullptr);
    EXPECT_NE (addModule<VCTLXOR____CComponent> (800103, "x", 2), nullptr);
    EXPECT_NE (addModule<VCTLLDELAY_CComponent> (800104, "d", 1), nullptr);
    EXPECT_NE (addModule<VCTLLTIMER_CComponent> (800105, "t"), nullptr);
    EXPECT_NE (addModule<VCTLLTRIG__CComponent> (800106, "q", 1), nullptr);
    EXPECT_NE (addModule<VCTLLFLICK_CComponent> (800107, "f", 1), nullptr);
    EXPECT_NE (addModule<VCTLLFLIPF_CComponent> (800108, "p"), nullptr);
}

TEST_F (VCTLLogicModulesTest, AndWritesOnlyWhenAllValidAndOneUpdated)
{
    rig<VCTLAND____CComponent> (800100, 3, 0, { L, L, L }, { L });
    pass(); // the initial pending pass: nothing valid yet
    set (0, true);
    set (1, true);
    pass(); // input 2 still invalid: no output, but the changed inputs are reported
    EXPECT_FALSE (valid (0));

    set (2, false);
    // Inputs 0 and 1 were reported in the pass before, so only the output is left to report: true,
    // true and false give "0".
    EXPECT_EQ (pass(), (Changes { change (9, 255, 1, "0") })); // input 2 equals its last seen false
    EXPECT_EQ ((bool) out (0), false);
    // Shows how the short form expands: the three numbers become the segments 9, 255 and 1, with a
    // fixed 0 before the last.
    EXPECT_EQ (path (9, 255, 1), "/CTL/AND____C/" + juce::String (target->VgetObjectID()) + "/9/255/0/1");

    // The marker sits in the output buffer, and finding it unchanged after the pass proves that
    // the output was not written, not even with an equal value.
    plant (0, "marker");
    EXPECT_TRUE (pass().isEmpty()); // all valid, none updated
    EXPECT_EQ (out (0).toString(), "marker");

    // Being sent again counts as an update, even with the same value.
    set (1, true); // re-sent unchanged: the output is written again
    EXPECT_EQ (pass(), (Changes { change (9, 255, 1, "0") }));
}

TEST_F (VCTLLogicModulesTest, AndReportsAChangedInputWhileAnotherIsInvalid)
{
    rig<VCTLAND____CComponent> (800100, 2, 0, { L, L }, { L });
    pass();
    set (0, true);
    // A change at channel 0, number 0 is the input's own report. The gate's result would appear at
    // 255, 1 and is absent while input 1 is invalid.
    EXPECT_EQ (pass(), (Changes { change (9, 0, 0, "1") }));
    EXPECT_FALSE (valid (0));
}

TEST_F (VCTLLogicModulesTest, GatesCombineTheirInputs)
{
    struct Case { int32_t type; std::vector<bool> inputs; bool expected; };
    const Case cases[] = {
        { 800103, { true, true, true }, true },   // XOR: odd count of trues
        { 800103, { true, true, false }, false },
        { 800101, { false, false, true }, true }, // OR
        { 800101, { false, false, false }, false },
        { 800100, { true, true, true }, true },   // AND
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        // Each row needs a new setup, or inputs and outputs of the previous gate would carry over.
        fresh();
        rig<VCTLCompilableComponent> (c.type, 3, 0, { L, L, L }, { L });
        for (int i = 0; i < 3; ++i)
            set (i, (bool) c.inputs[(size_t) i]);
        // The inputs are set before the first pass, so that pass alone has to produce a valid
        // output.
        pass();
        ASSERT_TRUE (valid (0));
        EXPECT_EQ ((bool) out (0), c.expected);
    }
}

TEST_F (VCTLLogicModulesTest, NotReSentReportsTheOutputAgainNotTheInput)
{
    rig<VCTLNOT____CComponent> (800102, 2, 0, { L, L }, { L, L });
    pass();
    set (1, true);
    // The order counts in this comparison: the input's report comes first, then the inverted
    // output of the same channel. Channel 0 got no input and stays invalid.
    EXPECT_EQ (pass(), (Changes { change (9, 1, 0, "1"), change (9, 1, 1, "0") }));
    EXPECT_FALSE (valid (0));
    set (1, true);
    EXPECT_EQ (pass(), (Changes { change (9, 1, 1, "0") }));
    EXPECT_EQ ((bool) out (1), false);
}

// The time passed must exceed the period, so with passes 100 apart the count from 0 fires at 1100,
// not at 1000. The pulse ends one pass later at 1200 and counting starts again there, which gives
// 2300 and 2400.
TEST_F (VCTLLogicModulesTest, TimerPulsesOnePassAfterEachPeriod)
{
    rig<VCTLLTIMER_CComponent> (800105, 0, 0, {}, { L }, [] (VCTLCompilableComponent& m) {
        setCurrent (m, 0, 255, 1, 1);
        setCurrent (m, 0, 255, 2, 1000);
    });
    juce::Array<int64_t> highAt, lowAt;
    for (int64_t t = 0; t <= 2400; t += 100)
        for (const auto& c : pass (t))
            (c.text == "1" ? highAt : lowAt).add (t);
    EXPECT_EQ (highAt, (juce::Array<int64_t> { 1100, 2300 }));
    EXPECT_EQ (lowAt, (juce::Array<int64_t> { 1200, 2400 }));
    EXPECT_EQ ((bool) out (0), false);
}

TEST_F (VCTLLogicModulesTest, TimerWithPeriodZeroOrStoppedNeverWrites)
{
    rig<VCTLLTIMER_CComponent> (800105, 0, 0, {}, { L }, [] (VCTLCompilableComponent& m) {
        setCurrent (m, 0, 255, 1, 1);
        setCurrent (m, 0, 255, 2, 0);
    });
    for (int64_t t = 0; t <= 5000; t += 100)
        EXPECT_TRUE (pass (t).isEmpty());
    EXPECT_FALSE (valid (0));

    // Started by a setting: counts from the next pass.
    runner->VsetParameterValue (target, 255, 0, 2, "300");
    // The new period was set after the pass at 5000, but counting begins with this pass. 6300 is
    // exactly 300 later and still silent, 6301 fires.
    pass (6000);
    EXPECT_TRUE (pass (6300).isEmpty());
    EXPECT_EQ (pass (6301), (Changes { change (9, 255, 0, "1") }));
    runner->VsetParameterValue (target, 255, 0, 1, "0");
    // The pulse raised at 6301 is still closed with a "0" although the timer has been switched
    // off. After that it stays silent.
    EXPECT_EQ (pass (6400), (Changes { change (9, 255, 0, "0") }));
    EXPECT_TRUE (pass (9000).isEmpty());
}

// Setting 2 delays rising edges by 1000 and setting 3 falling edges by 200. The rise at 0 is due
// at 1000 and the fall at 100 is due at 300, so they come out in reverse order and the output ends
// true while the input is false.
TEST_F (VCTLLogicModulesTest, DelayRepeatsEveryEdgeAfterItsOwnDelay)
{
    rig<VCTLLDELAY_CComponent> (800104, 1, 0, { L }, { L }, [] (VCTLCompilableComponent& m) {
        setCurrent (m, 0, 255, 2, 1000);
        setCurrent (m, 0, 255, 3, 200);
    });
    pass (-1); // initial pass, input invalid
    clock->VsetMilliseconds (0);
    set (0, true);
    pass (0);
    set (0, false);
    pass (100);
    EXPECT_TRUE (pass (299).isEmpty());
    EXPECT_EQ (pass (300), (Changes { change (9, 0, 1, "0") }));
    EXPECT_FALSE ((bool) out (0));
    EXPECT_TRUE (pass (999).isEmpty());
    EXPECT_EQ (pass (1000), (Changes { change (9, 0, 1, "1") }));
    for (int64_t t = 1100; t < 3000; t += 100)
        EXPECT_TRUE (pass (t).isEmpty());
    EXPECT_TRUE ((bool) out (0));
    // With no edge left waiting, the module must stop asking to be run.
    EXPECT_FALSE (target->VisProcessRequired (runner->VgetBuffers()));
}

TEST_F (VCTLLogicModulesTest, DelayRisingAndFallingDueTogetherLeaveTrue)
{
    rig<VCTLLDELAY_CComponent> (800104, 1, 0, { L }, { L }, [] (VCTLCompilableComponent& m) {
        setCurrent (m, 0, 255, 2, 400);
        setCurrent (m, 0, 255, 3, 200);
    });
    pass (0);
    set (0, true);
    pass (0);    // rising due at 400
    set (0, false);
    pass (200);  // falling due at 400
    // Both edges fall due in this one pass. A single change is reported, and the rising edge
    // decides the value.
    EXPECT_EQ (pass (400), (Changes { change (9, 0, 1, "1") }));
    EXPECT_TRUE ((bool) out (0));
}

TEST_F (VCTLLogicModulesTest, DelayIgnoresSettingsForNoChannelOrTheWrongScope)
{
    rig<VCTLLDELAY_CComponent> (800104, 8, 0, { L, L, L, L, L, L, L, L }, { L, L, L, L, L, L, L, L });
    pass (0);
    // The module is idle to begin with, so a request to run further down can only come from a
    // setting it accepted.
    EXPECT_FALSE (target->VisProcessRequired (runner->VgetBuffers()));
    runner->VsetParameterValue (target, 70, 0, 2, "600");  // no such channel
    runner->VsetParameterValue (target, 255, 0, 0, "1");   // a per-channel state, module-wide
    runner->VsetParameterValue (target, 3, 0, 9, "1");     // a parameter it does not list
    EXPECT_FALSE (target->VisProcessRequired (runner->VgetBuffers()));
    runner->VsetParameterValue (target, 3, 0, 1, "1");
    EXPECT_TRUE (target->VisProcessRequired (runner->VgetBuffers()));
}

TEST_F (VCTLLogicModulesTest, TriggerQueuesPulsesWithGapsOfTheWidth)
{
    constexpr int64_t T = 10000;
    rig<VCTLLTRIG__CComponent> (800106, 2, 0, { L, L }, { L }, [] (VCTLCompilableComponent& m) {
        setCurrent (m, 0, 255, 2, 200);
    });
    pass (T - 1000);
    set (0, true);
    std::vector<std::pair<int64_t, juce::String>> edges;
    // Keeps the output's changes only. The inputs report in the same passes and would otherwise
    // mix with the edges.
    auto record = [&] (int64_t t) {
        for (const auto& c : pass (t))
            if (c.path == path (9, 255, 1))
                edges.push_back ({ t, c.text });
    };
    record (T);
    // This edge arrives while the first pulse is still high. It is queued: the pulse ends at T +
    // 200, a gap of 200 follows, and the second pulse runs from T + 400 to T + 600.
    set (1, true);
    for (int64_t t = T + 50; t <= T + 1000; t += 50)
        record (t);
    const std::vector<std::pair<int64_t, juce::String>> expected {
        { T, "1" }, { T + 200, "0" }, { T + 400, "1" }, { T + 600, "0" }
    };
    EXPECT_EQ (edges, expected);

    // An edge soon after an off waits until the last off plus the width.
    set (0, false);
    // The input has to be seen low in a pass of its own, or setting it true again would be no
    // edge.
    pass (T + 1100);
    set (0, true);
    edges.clear();
    record (T + 1150); // not before: the last off was at T + 600, long ago
    EXPECT_EQ (edges, (std::vector<std::pair<int64_t, juce::String>> { { T + 1150, "1" } }));
    record (T + 1350);
    set (0, false);
    record (T + 1400);
    set (0, true);
    record (T + 1450); // last off T + 1350: the next pulse starts at T + 1550
    record (T + 1500);
    record (T + 1550);
    EXPECT_EQ (edges, (std::vector<std::pair<int64_t, juce::String>> { { T + 1150, "1" }, { T + 1350, "0" }, { T + 1550, "1" } }));
}

TEST_F (VCTLLogicModulesTest, FlickerFilterWritesAtTheEndOfTheHoldEvenUnchanged)
{
    rig<VCTLLFLICK_CComponent> (800107, 1, 0, { L }, { L }, [] (VCTLCompilableComponent& m) {
        setCurrent (m, 0, 255, 2, 200);
    });
    pass (0);
    set (0, false);
    pass (0);
    set (0, true);
    EXPECT_EQ (pass (0), (Changes { change (9, 0, 0, "1") }));
    set (0, false);
    // The change back at 100 starts the hold of 200 again, so it ends at 300 and not at 200. The
    // input is reported at once, the output only then.
    EXPECT_EQ (pass (100), (Changes { change (9, 0, 0, "0") }));
    EXPECT_TRUE (pass (299).isEmpty());
    EXPECT_EQ (pass (300), (Changes { change (9, 0, 1, "0") }));
    EXPECT_TRUE (valid (0));
    EXPECT_FALSE ((bool) out (0));

    set (0, true);
    pass (400);
    EXPECT_EQ (pass (600), (Changes { change (9, 0, 1, "1") }));
    EXPECT_FALSE (target->VisProcessRequired (runner->VgetBuffers()));
}

TEST_F (VCTLLogicModulesTest, FlipFlopSetResetAndTrigger)
{
    rig<VCTLLFLIPF_CComponent> (800108, 0, 0, { L, L, L }, { L });
    pass();
    set (0, true);
    set (1, true);
    const auto both = pass();
    EXPECT_EQ (both[both.size() - 1], change (9, 255, 1, "1"));
    // With inputs 0 and 1 both true in the same pass, the state ends false.
    EXPECT_FALSE ((bool) out (0));
    EXPECT_TRUE (both.contains (change (5, 255, 4, "0")));

    set (2, true);
    // Input 2 turning true inverts the state. The new state is reported first, at 5, 255, 4, and
    // the input after it.
    EXPECT_EQ (pass(), (Changes { change (5, 255, 4, "1"), change (9, 255, 2, "1") }));
    EXPECT_TRUE ((bool) out (0));
    set (2, true); // unchanged: nothing
    EXPECT_TRUE (pass().isEmpty());
}

TEST_F (VCTLLogicModulesTest, FlipFlopStartsFromItsKeptState)
{
    rig<VCTLLFLIPF_CComponent> (800108, 0, 0, { L, L, L }, { L }, [] (VCTLCompilableComponent& m) {
        // Sets the kept state to 1 before the start. The trigger then gives "0", whereas a module
        // starting from false would have given "1".
        setCurrent (m, 5, 255, 4, 1);
    });
    pass();
    set (2, true);
    EXPECT_EQ (pass(), (Changes { change (5, 255, 4, "0"), change (9, 255, 2, "1") }));
    EXPECT_FALSE ((bool) out (0));
}
