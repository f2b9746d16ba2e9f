/*
 * Checks the numeric modules by setting inputs, running single passes and comparing the outputs
 * with the changes each pass reports. Most tests build one module with its settings, or one for
 * each row of a table, and look at when it writes as closely as at what it writes. To tell a
 * rewritten value from an untouched one, some tests plant a marker in the output before a pass.
 * Every further module in the same test needs fresh() first, so that nothing carries over from the
 * one before.
 */
#include "VCTLModuleRunTest.h"

#include "control/logic/VCTLNumericModules.h"

#include <limits>

using VCTLNumericModulesTest = VCTLModuleRunTest;
using Change = VCTLProcessRunner::Change;
using Changes = juce::Array<Change>;

// Conversion to int32 cuts toward zero and stops at the limits: -3.9 gives -3 and 1e10 gives the
// maximum, while NaN gives 0. Selectors are unsigned, so -1.0 wraps to 4294967295 and does not
// become 0. Parsing skips leading blanks and stops at the first character that is not a digit, so
// " 42abc" gives 42 and "x1", with no leading number, gives 0.
TEST_F (VCTLNumericModulesTest, ConversionsSaturateAndParseLeadingIntegers)
{
    EXPECT_EQ (VCTLValueModule::VtruncateToInt32 (1e10), std::numeric_limits<int32_t>::max());
    EXPECT_EQ (VCTLValueModule::VtruncateToInt32 (-1e10), std::numeric_limits<int32_t>::min());
    EXPECT_EQ (VCTLValueModule::VtruncateToInt32 (std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ (VCTLValueModule::VtruncateToInt32 (-3.9), -3);
    EXPECT_EQ (VCTLValueModule::VtruncateToSelector (-1.0), 4294967295u);
    EXPECT_EQ (VCTLValueModule::VtruncateToSelector (1.9), 1u);
    EXPECT_EQ (VCTLValueModule::VtruncateToSelector (std::numeric_limits<double>::infinity()), 4294967295u);
    EXPECT_EQ (VCTLValueModule::VparseInteger (" 42abc"), 42);
    EXPECT_EQ (VCTLValueModule::VparseInteger ("-7"), -7);
    EXPECT_EQ (VCTLValueModule::VparseInteger ("x1"), 0);
    EXPECT_EQ (VCTLValueModule::VparseInteger ("99999999999999999999"), std::numeric_limits<int32_t>::max());
}

// Both sides are scaled by 1000 and the rest is cut off: 2.0004 becomes 2000 and equals 2.0, and
// -0.0005 becomes 0. Only the first condition that matches turns its output on; its number counts
// from 1, and 0 means that none matched.
TEST_F (VCTLNumericModulesTest, IfComparesInThousandthsAndReportsTheFirstMatch)
{
    struct Case { double input; std::vector<std::pair<int, double>> conditions; int matched; std::vector<bool> outs; };
    const Case cases[] = {
        { 2.0004, { { 0, 2.0 } }, 1, { true } },
        { -0.0005, { { 0, 0.0 } }, 1, { true } },
        { 5.0, { { 2, 4.0 }, { 4, 4.0 }, { 3, 5.0 } }, 1, { true, false, false } },
        { 1.0, { { 2, 4.0 }, { 6, 4.0 }, { 1, 1.0 } }, 0, { false, false, false } }, // operator 6 never matches
        { 1e7, { { 2, 1e6 }, { 4, 1e6 } }, 1, { true, false } },                      // x × 1000 past int32
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.input);
        fresh();
        const int n = (int) c.conditions.size();
        // The number of the match comes first, then one output for each condition, so condition k
        // is read at output k + 1.
        std::vector<int> outs (1, N);
        outs.insert (outs.end(), (size_t) n, L);
        rig<VCTLNIF____CComponent> (800302, n, n, { N }, outs, [&] (VCTLCompilableComponent& m) {
            for (int k = 0; k < n; ++k)
            {
                setCurrent (m, 0, k, 3, c.conditions[(size_t) k].first);
                setCurrent (m, 0, k, 4, c.conditions[(size_t) k].second);
            }
        });
        EXPECT_TRUE (pass().isEmpty()); // input absent: nothing written
        EXPECT_FALSE (valid (0));
        set (0, c.input);
        for (int round = 0; round < 2; ++round) // an unchanged result is written again
        {
            const auto changes = pass();
            ASSERT_TRUE (valid (0));
            EXPECT_EQ ((double) out (0), (double) c.matched);
            for (int k = 0; k < n; ++k)
            {
                EXPECT_EQ ((bool) out (k + 1), (bool) c.outs[(size_t) k]) << k;
                EXPECT_TRUE (changes.contains (change (9, k, 2, c.outs[(size_t) k] ? "1" : "0")));
            }
            // The match number has to be reported last, after the outputs of the conditions.
            EXPECT_EQ (changes.getLast(), change (9, 255, 1, juce::String (c.matched)));
            // Writes the same input again, so that the second round has an update to react to
            // although the value is unchanged.
            set (0, c.input);
        }
    }
}

// Maps x from a..b to ra..rb, so 5 in 0..10 gives 50 in 0..100, and values outside are held at the
// ends. With equal or reversed bounds the results fit a test against a first: 5 with bounds 10 and
// 0 is not above a and gives ra, 11 is above a and gives rb.
TEST_F (VCTLNumericModulesTest, RangeConverterMapsLinearlyAndClamps)
{
    struct Case { double a, b, ra, rb, x, y; };
    const Case cases[] = {
        { 0, 10, 0, 100, 5, 50 }, { 0, 10, 0, 100, -1, 0 }, { 0, 10, 0, 100, 12, 100 },
        { 5, 5, 1, 2, 5, 1 }, { 5, 5, 1, 2, 5.1, 2 }, { 10, 0, 1, 2, 5, 1 }, { 10, 0, 1, 2, 11, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.x);
        fresh();
        rig<VCTLNRCONV_CComponent> (800301, 1, 0, { N }, { N }, [&] (VCTLCompilableComponent& m) {
            setCurrent (m, 0, 255, 2, c.a);
            setCurrent (m, 0, 255, 3, c.b);
            setCurrent (m, 0, 255, 4, c.ra);
            setCurrent (m, 0, 255, 5, c.rb);
        });
        pass();
        set (0, c.x);
        pass();
        EXPECT_DOUBLE_EQ ((double) out (0), c.y);
    }
}

// The quotient is cut toward zero and the remainder keeps the dividend's sign: -7 by 2 gives -3
// and -1. Several divisors act as their product: 13 by 2 and 3 is 13 by 6, which gives 2 and 1. A
// zero among the divisors means that nothing is written.
TEST_F (VCTLNumericModulesTest, DivisionGivesQuotientAndRemainder)
{
    struct Case { double dividend; std::vector<double> divisors; bool written; int quotient; double remainder; };
    const Case cases[] = {
        { 7, { 2 }, true, 3, 1 }, { -7, { 2 }, true, -3, -1 }, { 7, { 2, 0 }, false, 0, 0 }, { 13, { 2, 3 }, true, 2, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.dividend);
        fresh();
        const int n = (int) c.divisors.size();
        // The dividend is an extra input in front of the n divisors, so there are n + 1 inputs.
        rig<VCTLNDIV___CComponent> (800307, n, 0, std::vector<int> ((size_t) n + 1, N), { N, N });
        pass();
        set (0, c.dividend);
        for (int k = 0; k < n; ++k)
            set (k + 1, c.divisors[(size_t) k]);
        const auto changes = pass();
        ASSERT_EQ (valid (0), c.written);
        // Without a result the outputs hold no value to compare.
        if (! c.written)
            continue;
        EXPECT_EQ ((int) out (0), c.quotient);
        EXPECT_DOUBLE_EQ ((double) out (1), c.remainder);
        EXPECT_TRUE (changes.contains (change (9, 255, 2, juce::String (c.quotient))));
    }
}

TEST_F (VCTLNumericModulesTest, AddWaitsForEveryInputAndAnUpdate)
{
    rig<VCTLNADD___CComponent> (800304, 3, 0, { N, N, N }, { N });
    pass();
    set (0, 1.0);
    set (1, 2.0);
    pass();
    EXPECT_FALSE (valid (0));
    set (2, 4.5);
    // Only the input that is new in this pass is reported, followed by the sum 1 + 2 + 4.5 = 7.5.
    EXPECT_EQ (pass(), (Changes { change (9, 2, 0, "4.5"), change (9, 255, 1, "7.5") }));
    // No input is written before the next pass, so the marker must survive; a needless
    // recalculation would replace it.
    plant (0, "marker");
    EXPECT_TRUE (pass().isEmpty());
    EXPECT_EQ (out (0).toString(), "marker");
}

TEST_F (VCTLNumericModulesTest, SubtractAndMultiply)
{
    // The first input is not part of the count of 2; the others are taken from it in turn: 10 - 3
    // - 2 = 5. The product below counts all three of its inputs.
    rig<VCTLNSUB___CComponent> (800305, 2, 0, { N, N, N }, { N });
    pass();
    set (0, 10.0);
    set (1, 3.0);
    set (2, 2.0);
    pass();
    EXPECT_DOUBLE_EQ ((double) out (0), 5.0);

    fresh();
    rig<VCTLNMULT__CComponent> (800306, 3, 0, { N, N, N }, { N });
    set (0, 2.0);
    set (1, -3.0);
    set (2, 0.5);
    pass();
    EXPECT_DOUBLE_EQ ((double) out (0), -3.0);
}

// Input 0 is the enable and setting 3 the mode. With 0, data passes only in a pass in which the
// enable itself was written as true; with 1 it passes as long as the enable is true.
TEST_F (VCTLNumericModulesTest, HolderPassesInputsByTriggerMode)
{
    for (const bool level : { false, true })
    {
        SCOPED_TRACE (level);
        fresh();
        rig<VCTLNBUFFERCComponent> (800311, 2, 0, { L, N, N }, { N, N }, [&] (VCTLCompilableComponent& m) {
            setCurrent (m, 0, 255, 3, level ? 1 : 0);
        });
        pass();
        set (1, 1.0);
        pass(); // enable absent: counts false
        EXPECT_FALSE (valid (0));
        // The 1.0 written while the enable was absent is still the input's value, so enabling
        // passes it on in both modes.
        set (0, true);
        pass();
        EXPECT_DOUBLE_EQ ((double) out (0), 1.0);
        set (1, 2.0);
        pass(); // the enable was not written this pass
        EXPECT_DOUBLE_EQ ((double) out (0), level ? 2.0 : 1.0);
        // A false enable blocks 3.0 in both modes, so each output keeps what it had: 2.0 in level
        // mode, 1.0 otherwise.
        set (0, false);
        set (1, 3.0);
        pass();
        EXPECT_DOUBLE_EQ ((double) out (0), level ? 2.0 : 1.0);
    }
}

// Selectors count from 1, so 3 selects output index 2. The outputs that were not selected keep
// their old value, or stay without one.
TEST_F (VCTLNumericModulesTest, OutputSelectorWritesOnlyTheSelectedOutput)
{
    rig<VCTLNOUTSELCComponent> (800313, 3, 3, { N, N }, { N, N, N });
    pass();
    set (0, 3.0);
    set (1, 7.0);
    pass();
    EXPECT_DOUBLE_EQ ((double) out (2), 7.0);
    EXPECT_FALSE (valid (0));

    set (0, 4.0); // past the outputs: nothing
    set (1, 8.0);
    const auto none = pass();
    EXPECT_TRUE (none.contains (change (9, 255, 0, "4")));
    EXPECT_DOUBLE_EQ ((double) out (2), 7.0);

    // The 8.0 arrived while no output was selected. It was not lost: it remains the input's value
    // and goes out once a valid output is chosen.
    set (0, 1.0); // a selector change copies the data input to the new output only
    pass();
    EXPECT_DOUBLE_EQ ((double) out (0), 8.0);
    EXPECT_DOUBLE_EQ ((double) out (2), 7.0);
    EXPECT_FALSE (valid (1));
}

// The selector counts the data inputs from 1 after truncation, so 1.9 picks the first one. A
// selector of -1 is reported as the wrapped unsigned number, selects no input and leaves the
// output without a value.
TEST_F (VCTLNumericModulesTest, InputSelectorTruncatesAndReportsUnsignedSelectors)
{
    rig<VCTLNINSEL_CComponent> (800312, 2, 0, { N, N, N }, { N });
    pass();
    set (1, 10.0);
    set (2, 20.0);
    set (0, -1.0);
    const auto negative = pass();
    EXPECT_TRUE (negative.contains (change (9, 255, 0, "4294967295")));
    EXPECT_FALSE (valid (0));
    set (0, 1.9);
    pass();
    EXPECT_DOUBLE_EQ ((double) out (0), 10.0);
    set (0, 2.0); // a selector change alone re-sends the newly selected input
    pass();
    EXPECT_DOUBLE_EQ ((double) out (0), 20.0);
}

TEST_F (VCTLNumericModulesTest, CounterActsOnFallingEdgesWithinItsLimits)
{
    // Setting 4 is the step, 5 and 6 are the lower and upper limits and 7 is the initial value.
    auto settings = [] (double initial) {
        return [initial] (VCTLCompilableComponent& m) {
            setCurrent (m, 0, 255, 4, 1.0);
            setCurrent (m, 0, 255, 5, 0.0);
            setCurrent (m, 0, 255, 6, 3.0);
            setCurrent (m, 0, 255, 7, initial);
            setCurrent (m, 9, 255, 3, 42.0); // the stored result yields to the initial value
        };
    };
    rig<VCTLNINC___CComponent> (800309, 0, 0, { L, L, L }, { N }, settings (0.0));
    pass();
    EXPECT_DOUBLE_EQ ((double) out (0), 0.0);
    // Raises an input and drops it again with a pass after each, and returns the output after
    // both, so the two edges can be checked apart.
    auto pulse = [this] (int input) {
        set (input, true);
        pass();
        const double before = (double) out (0);
        set (input, false);
        pass();
        return std::make_pair (before, (double) out (0));
    };
    juce::Array<double> seen;
    for (int k = 0; k < 4; ++k)
    {
        const auto [onRise, onFall] = pulse (1);
        EXPECT_DOUBLE_EQ (onRise, k == 0 ? 0.0 : seen.getLast()); // nothing on the rising edge
        seen.add (onFall);
    }
    // The fourth pulse is held at the upper limit of 3.
    EXPECT_EQ (seen, (juce::Array<double> { 1, 2, 3, 3 }));
    EXPECT_DOUBLE_EQ (pulse (0).second, 0.0);

    fresh();
    // An initial value of 5 lies above the upper limit and is kept as it is. A pulse up then gives
    // 3, as the limit applies to the result, while a pulse down gives 4: going down is not held to
    // the upper limit.
    rig<VCTLNINC___CComponent> (800309, 0, 0, { L, L, L }, { N }, settings (5.0));
    pass();
    EXPECT_DOUBLE_EQ ((double) out (0), 5.0);
    EXPECT_DOUBLE_EQ (pulse (1).second, 3.0);
    fresh();
    rig<VCTLNINC___CComponent> (800309, 0, 0, { L, L, L }, { N }, settings (5.0));
    pass();
    EXPECT_DOUBLE_EQ (pulse (2).second, 4.0);
}

// All three inputs are set before a single pass, which queues them in input order, and each pass
// releases one. The fourth pass has nothing left to release.
TEST_F (VCTLNumericModulesTest, QueueReleasesOneValuePerPassInInputOrder)
{
    rig<VCTLNQUEUE_CComponent> (800314, 3, 0, { N, N, N }, { N });
    pass();
    set (0, 1.0);
    set (1, 2.0);
    set (2, 3.0);
    juce::Array<double> seen;
    for (int k = 0; k < 4; ++k)
    {
        // A text in the output marks a pass that wrote nothing; it is recorded as -1.
        plant (0, "none");
        pass();
        seen.add (out (0).isString() ? -1.0 : (double) out (0));
    }
    EXPECT_EQ (seen, (juce::Array<double> { 1, 2, 3, -1 }));
    set (1, 2.0); // an updated, unchanged input is queued again
    pass();
    EXPECT_DOUBLE_EQ ((double) out (0), 2.0);
}

// The argument of pass is the time. The 5 that enters at 1000 with a delay of 200 is due at 1200
// and stays so when the delay becomes 1000. The pass at 1100 queues the value once more, due at
// 1100 + 1000 = 2100.
TEST_F (VCTLNumericModulesTest, DelayLineKeepsDueTimesWhenTheDelayChanges)
{
    rig<VCTLNDELAY_CComponent> (800303, 1, 0, { N }, { N }, [] (VCTLCompilableComponent& m) {
        setCurrent (m, 0, 255, 2, 200);
    });
    pass (0);
    set (0, 5.0);
    pass (1000);
    runner->VsetParameterValue (target, 255, 0, 2, "1000");
    pass (1100);
    EXPECT_FALSE (valid (0));
    EXPECT_EQ (pass (1200), (Changes { change (9, 0, 1, "5") }));
    EXPECT_TRUE (valid (0));

    // The pending pass after the setting queued the present value again, 1000 later.
    EXPECT_TRUE (pass (2099).isEmpty());
    EXPECT_EQ (pass (2100), (Changes { change (9, 0, 1, "5") }));
    // With the line empty the module must stop asking for passes.
    EXPECT_FALSE (target->VisProcessRequired (runner->VgetBuffers()));
}

// The stored constants go out in the first pass without any input. Changing one of them later
// makes the module write and report both, the unchanged 1.5 included.
TEST_F (VCTLNumericModulesTest, ConstantsRewriteEveryOutputOnAChange)
{
    rig<VCTLNCONST_CComponent> (800300, 2, 2, {}, { N, N }, [] (VCTLCompilableComponent& m) {
        setCurrent (m, 9, 0, 0, 1.5);
        setCurrent (m, 9, 1, 0, -2.0);
    });
    EXPECT_EQ (pass(), (Changes { change (9, 0, 0, "1.5"), change (9, 1, 0, "-2") }));
    EXPECT_TRUE (pass().isEmpty());
    runner->VsetParameterValue (target, 1, 0, 0, "4");
    EXPECT_EQ (pass(), (Changes { change (9, 0, 0, "1.5"), change (9, 1, 0, "4") }));
    EXPECT_DOUBLE_EQ ((double) out (1), 4.0);

    // Settings for no channel or another parameter change nothing and leave no mark.
    runner->VsetParameterValue (target, 2, 0, 0, "9");
    runner->VsetParameterValue (target, 255, 0, 0, "9");
    runner->VsetParameterValue (target, 0, 0, 1, "9");
    EXPECT_FALSE (target->VisProcessRequired (runner->VgetBuffers()));
}

// Input 0 starts with a remembered 2, so setting it to 2 is no change and goes unreported. The
// value still counts: when input 1 arrives, only that input and the sum 2 + 1 = 3 are reported.
TEST_F (VCTLNumericModulesTest, InitialisationRestoresRememberedValues)
{
    rig<VCTLNADD___CComponent> (800304, 2, 0, { N, N }, { N }, [] (VCTLCompilableComponent& m) {
        setCurrent (m, 9, 0, 0, 2.0);
    });
    pass();
    set (0, 2.0);
    EXPECT_TRUE (pass().isEmpty());
    set (1, 1.0);
    EXPECT_EQ (pass(), (Changes { change (9, 1, 0, "1"), change (9, 255, 1, "3") }));
}
