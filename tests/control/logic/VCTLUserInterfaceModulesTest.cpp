/*
 * Checks how the button, momentary button, slider and radio button modules turn panel settings and
 * input values into output 0 and a list of reported changes. A test rigs one module with starting
 * values, puts in new input values or settings, runs passes and compares the change list and the
 * output afterwards. The order of these calls matters: a setting reaches the output in the next
 * pass, and a first pass may already send the starting state. The last test holds the library
 * definitions against the parameter numbers used by the slider tests.
 */
#include "VCTLModuleRunTest.h"

#include "control/logic/VCTLUserInterfaceModules.h"
#include "model/definitions/VParameterDefinition.h"

using Change = VCTLProcessRunner::Change;
using Changes = juce::Array<Change>;

namespace
{
constexpr int32_t uiButton = 800700, uiSlider = 800701, uiMomentary = 800702, uiRadio = 800703;
} // namespace

class VCTLUserInterfaceModulesTest : public VCTLModuleRunTest
{
protected:
    /** Runs a pass and tells whether it wrote output 0 (a planted marker was replaced). */
    bool passWrites (Changes* changes = nullptr)
    {
        // A rewrite of the same value would look like no write at all, so a string, a type these
        // logic and number outputs do not carry, is put there first.
        plant (0, "marker");
        auto reported = pass();
        if (changes != nullptr)
            *changes = reported;
        return ! out (0).isString();
    }

    bool setting (uint8_t parameter, const juce::String& text, uint8_t channel = 255)
    {
        // The result tells that the runner took the setting, not that a module reacted: channel 0
        // and parameter 9 are accepted in the tests below and change nothing.
        return runner->VsetParameterValue (target, channel, 0, parameter, text);
    }
};

//==============================================================================
TEST_F (VCTLUserInterfaceModulesTest, ButtonWithoutInputWritesItsStateInTheFirstPass)
{
    // A starting state of true separates a real first write from an output that is merely false by
    // default.
    rig<VCTLUIBTN__CComponent> (uiButton, 0, 0, { L }, { L }, [] (VCTLCompilableComponent& m)
                                { setCurrent (m, 9, 255, 3, true); });
    Changes changes;
    EXPECT_TRUE (passWrites (&changes));
    EXPECT_TRUE ((bool) out (0));
    EXPECT_EQ (changes, (Changes { change (9, 255, 1, "1") }));
    // The starting state goes out once; without a new click or input the second pass neither
    // writes nor reports.
    EXPECT_FALSE (passWrites (&changes));
    EXPECT_TRUE (changes.isEmpty());
}

TEST_F (VCTLUserInterfaceModulesTest, ButtonSendsAPanelClickBeforeTheInputTakesOver)
{
    rig<VCTLUIBTN__CComponent> (uiButton, 0, 0, { L }, { L });
    // Uses up the starting state, so that the click below is the only thing left to send.
    pass();
    ASSERT_TRUE (setting (3, "1")); // clicked on the panel while "Out State" is 0
    set (0, false);
    // Click and input meet in one pass: the click decides output 0 and parameter 1, while the
    // input's false is only shown as parameter 0.
    EXPECT_EQ (pass(), (Changes { change (9, 255, 0, "0"), change (9, 255, 1, "1") }));
    EXPECT_TRUE ((bool) out (0));
    // The input (still valid, its updated flag not asked) drives the next pass.
    EXPECT_EQ (pass(), (Changes { change (9, 255, 0, "0"), change (9, 255, 1, "0"), change (9, 255, 3, "0") }));
    EXPECT_FALSE ((bool) out (0));

    // Settings of another channel or number change nothing.
    ASSERT_TRUE (setting (3, "1", 0));
    ASSERT_TRUE (setting (9, "1"));
    // Parameter 1 is missing because the output stays false, whereas 0 and 3 are reported again
    // with the values they already had.
    EXPECT_EQ (pass(), (Changes { change (9, 255, 0, "0"), change (9, 255, 3, "0") }));
}

TEST_F (VCTLUserInterfaceModulesTest, ButtonPassThroughOnlyUpdatesTheShownState)
{
    rig<VCTLUIBTN__CComponent> (uiButton, 0, 0, { L }, { L }, [] (VCTLCompilableComponent& m)
                                { setCurrent (m, 0, 255, 4, 1); });
    set (0, true);
    Changes changes;
    // The marker survives: the input's true reaches the shown state in parameter 3 but neither
    // output 0 nor parameter 1.
    EXPECT_FALSE (passWrites (&changes));
    EXPECT_EQ (changes, (Changes { change (9, 255, 0, "1"), change (9, 255, 3, "1") }));
}

TEST_F (VCTLUserInterfaceModulesTest, MomentaryButtonSendsOnlyTheStateSeenAtAPass)
{
    rig<VCTLUIMBTN_CComponent> (uiMomentary, 0, 0, {}, { L });
    EXPECT_FALSE (passWrites());
    ASSERT_TRUE (setting (1, "1"));
    ASSERT_TRUE (setting (1, "0")); // pressed and released between two passes
    // Settings are not queued. After 1 and then 0 the state is back where the last pass saw it, so
    // nothing is pending.
    EXPECT_FALSE (passWrites());
    ASSERT_TRUE (setting (1, "1"));
    Changes changes;
    EXPECT_TRUE (passWrites (&changes));
    EXPECT_TRUE ((bool) out (0));
    EXPECT_EQ (changes, (Changes { change (9, 255, 0, "1") }));
    EXPECT_FALSE (passWrites()) << "only pending after a change";
}

TEST_F (VCTLUserInterfaceModulesTest, SliderAndRadioButtonMapPositionsAndInputs)
{
    // Both types are rigged with the same module class, so one set of expectations has to hold for
    // both.
    for (const auto type : { uiSlider, uiRadio })
    {
        SCOPED_TRACE (type);
        fresh();
        rig<VCTLUISliderModule> (type, 0, 0, { N }, { N }, [] (VCTLCompilableComponent& m)
                                 {
                                     // Parameter 2 is the value at position 0 and parameter 3 the
                                     // value at position 1000, so position 250 gives 0 + 100 * 250
                                     // / 1000 = 25.
                                     setCurrent (m, 0, 255, 2, 0.0);
                                     setCurrent (m, 0, 255, 3, 100.0);
                                     setCurrent (m, 9, 255, 4, 250);
                                 });
        EXPECT_EQ (pass(), (Changes { change (9, 255, 1, "25") }));
        EXPECT_EQ ((double) out (0), 25.0);

        struct Step { double input; const char* position; };
        // Only the position is limited and made whole: 150 is shown as 1000 and 33.3339 as 333,
        // while the output passes the input on unchanged.
        const Step steps[] = { { 30.0, "300" }, { 150.0, "1000" }, { -5.0, "0" }, { 33.3339, "333" } };
        for (const auto& step : steps)
        {
            set (0, step.input);
            const auto changes = pass();
            EXPECT_TRUE (changes.contains (change (9, 255, 4, step.position))) << step.input;
            EXPECT_EQ ((double) out (0), step.input);
        }
        // The input stays the output; its position's value (33.3) does not take
        // turns with it from pass to pass.
        for (int i = 0; i < 3; ++i)
        {
            const auto changes = pass();
            EXPECT_EQ ((double) out (0), 33.3339);
            EXPECT_FALSE (changes.contains (change (9, 255, 1, "33.3")));
        }

        // A panel move goes out in the next pass.
        ASSERT_TRUE (setting (4, "500"));
        // The moved position wins this pass although the input still holds 33.3339, just as a
        // click does on the button.
        EXPECT_TRUE (pass().contains (change (9, 255, 1, "50")));
        EXPECT_EQ ((double) out (0), 50.0);
    }
}

TEST_F (VCTLUserInterfaceModulesTest, SliderPositionsOfValuesEitherWayRound)
{
    struct Case { double high, low, value; int32_t position; };
    // From 100 down to 0, the value 30 lies (30 - 100) / (0 - 100) = 0.7 of the way, hence
    // position 700; 150 would lie at -0.5 and stops at 0. NaN needs a fixed answer because
    // converting it to an integer is undefined in C++.
    const Case cases[] = {
        { 0, 100, 30.0, 300 }, { 0, 100, -1.0, 0 }, { 0, 100, 101.0, 1000 },
        { 100, 0, 30.0, 700 }, { 100, 0, 150.0, 0 }, { 100, 0, -1.0, 1000 }, // the shipped defaults' way round
        { 5, 5, 5.0, 0 }, { 5, 5, 5.5, 1000 },                               // no span: the two bounds
        { 0, 100, std::numeric_limits<double>::quiet_NaN(), 0 },
    };
    for (const auto& c : cases)
    {
        fresh();
        auto* slider = rig<VCTLUISliderModule> (uiSlider, 0, 0, { N }, { N }, [&] (VCTLCompilableComponent& m)
                                                {
                                                    setCurrent (m, 0, 255, 2, c.high);
                                                    setCurrent (m, 0, 255, 3, c.low);
                                                });
        EXPECT_EQ (slider->VgetValuePosition (c.value), c.position) << c.high << ".." << c.low << " " << c.value;
        // The way back for position 700 is 100 + (0 - 100) * 700 / 1000 = 30. A value outside the
        // range comes back as the nearer bound, not as itself.
        EXPECT_EQ (slider->VgetPositionValue (c.position), c.position == 0 ? c.high : c.high + (c.low - c.high) * c.position / 1000.0);
    }
}

TEST_F (VCTLUserInterfaceModulesTest, SliderPassThroughMovesOnlyThePosition)
{
    rig<VCTLUISliderModule> (uiSlider, 0, 0, { N }, { N }, [] (VCTLCompilableComponent& m)
                             {
                                 setCurrent (m, 0, 255, 2, 0.0);
                                 setCurrent (m, 0, 255, 3, 100.0);
                                 setCurrent (m, 0, 255, 5, 1);
                             });
    // Lets the starting position go out first, so that the pass below shows the effect of the
    // input alone.
    pass();
    set (0, 40.0);
    Changes changes;
    EXPECT_FALSE (passWrites (&changes));
    EXPECT_EQ (changes, (Changes { change (9, 255, 0, "40"), change (9, 255, 4, "400") }));
}

TEST_F (VCTLUserInterfaceModulesTest, ShippedSliderAndRadioButtonDefinitionsListTheSameSixParameters)
{
    struct Parameter { const char* name; int valueType, moduleType; };
    // The row index is the parameter number. The last column is the number that setCurrent() and
    // change() take first: 9 for the in, out and current values, 0 for the range and pass through.
    const Parameter expected[] = { { "In Value", 2, 9 },         { "Out Value", 2, 9 },     { "Range High Value", 2, 0 },
                                   { "Range Low Value", 2, 0 },  { "Current Value", 0, 9 }, { "Pass through", 1, 0 } };
    for (const auto type : { uiSlider, uiRadio })
    {
        // The cast gives null for a missing ID as well as for another kind of definition, so the
        // test must stop before using it.
        auto* definition = dynamic_cast<VDSPModuleDefinition*> (
            manager().VgetLibrary (VDefinitionLibraryManager::ctlLibrary).VgetDefinitionByID (type));
        ASSERT_NE (definition, nullptr) << type;
        EXPECT_EQ (definition->VgetNumParameters(), 6) << type;
        for (int p = 0; p < 6; ++p)
        {
            auto* parameter = definition->VgetParameterDefinition (p);
            ASSERT_NE (parameter, nullptr) << type << " " << p;
            EXPECT_EQ (parameter->VgetName(), expected[p].name) << type;
            EXPECT_EQ (parameter->VgetValueType(), expected[p].valueType) << type << " " << p;
            EXPECT_EQ ((int) parameter->VgetModuleType(), expected[p].moduleType) << type << " " << p;
        }
        auto* position = definition->VgetParameterDefinition (4);
        EXPECT_EQ (position->VgetUnit(), "%");
        EXPECT_EQ (position->VgetPrecision(), 1);
        // The same upper end that the position tests expect for values at or beyond the far bound.
        EXPECT_EQ (position->VgetMaximum(), 1000);
    }
}
