/*
 * Checks what a parameter definition makes of its XML attributes: display format, typed default,
 * choice list, scaled values and the range text for web panels. Nearly every case writes a few
 * attributes, loads them into a fresh definition through loadParameter and asks the getters, so no
 * definition is shared between cases. Raw values are integers; PRECISION gives the power of ten
 * that divides them and D_STEP lowers the number of decimals shown. Many inputs sit on or just
 * past a limit, to pin down where a rule stops.
 */
#include "VDefinitionTestSupport.h"

#include "model/definitions/VParameterDefinition.h"
#include "model/object/VFailingOutputStream.h"

namespace
{
// The attributes go into the element as they stand, so a caller must write a quote inside a value
// as an XML entity. The parsed element is gone once this returns; the definition has to hold what
// it needs by then.
std::unique_ptr<VParameterDefinition> loadParameter (const juce::String& attributes)
{
    auto element = VparseTestXml ("<DSP_PARAMETER " + attributes + "/>");
    auto parameter = std::make_unique<VParameterDefinition>();
    // Text that does not parse leaves the definition as constructed, so a typing error in a test
    // shows up as wrong values, not as a crash.
    if (element != nullptr)
        parameter->VloadXML (element.get());
    return parameter;
}
} // namespace

using VParameterDefinitionTest = VDefinitionTest;

// The decimals shown are the precision less the powers of ten in the step. With precision 3, step
// 10 moves the second decimal, so two are shown; step 1000 is one whole unit, so none are. Step 0
// must also give an answer.
TEST_F (VParameterDefinitionTest, DisplayFormatFollowsPrecisionAndStep)
{
    struct Case
    {
        int precision, step;
        const char* format;
        int decimals;
    };
    const Case cases[] = {
        {3, 10, "%.2f", 2},
        {3, 1, "%.3f", 3},
        {3, 1000, "%.0f", 0},
        {3, 100, "%.1f", 1},
        {0, 1, "%.0f", 0},
        {0, 0, "%.0f", 0},
        {4, 1, "%.0f", 0}, // four decimals have no format of their own
        {1, 1, "%.1f", 1},
    };
    for (auto& c : cases)
    {
        auto p = loadParameter ("ID=\"1\" D_MAX=\"0\" D_MIN=\"-60000\" PRECISION=\"" + juce::String (c.precision) + "\" D_STEP=\"" + juce::String (c.step) + "\"");
        EXPECT_EQ (p->VgetDisplayFormat(), c.format) << c.precision << "/" << c.step;
        EXPECT_EQ (p->VgetDisplayDecimals(), c.decimals) << c.precision << "/" << c.step;
    }
}

TEST_F (VParameterDefinitionTest, AbsentAttributesTakeTheirDefaultsAndNumberZeroIsValid)
{
    auto p = loadParameter ("NAME=\"Gain\"");
    EXPECT_EQ (p->VgetDefinitionID(), 0);
    EXPECT_EQ (p->VgetName(), "Gain");
    EXPECT_EQ (p->VgetMaximum(), 1);
    EXPECT_EQ (p->VgetMinimum(), 0);
    EXPECT_EQ (p->VgetStep(), 1);
    EXPECT_EQ (p->VgetScope(), VParameterDefinition::scopeNone);
    // 0..1 with step 1 is a short list.
    EXPECT_EQ (p->VgetChoiceTexts(), (juce::StringArray{"0", "1"}));
    // A choice ID is the value plus one, so value 0 gets ID 1. JUCE combo boxes keep ID 0 for no
    // selection.
    EXPECT_EQ (p->VgetChoiceIDs(), (juce::Array<int>{1, 2}));
}

// VT selects how the DEFAULT text is read. The boolean type takes exactly TRUE or 1, so lower-case
// true is false. The integer type skips leading blanks and stops at the first character that is no
// digit, which turns " -45abc" into -45.
TEST_F (VParameterDefinitionTest, DefaultIsConvertedByValueType)
{
    EXPECT_TRUE ((bool)loadParameter ("VT=\"1\" DEFAULT=\"TRUE\"")->VgetDefaultValue());
    EXPECT_TRUE ((bool)loadParameter ("VT=\"1\" DEFAULT=\"1\"")->VgetDefaultValue());
    EXPECT_FALSE ((bool)loadParameter ("VT=\"1\" DEFAULT=\"true\"")->VgetDefaultValue());
    EXPECT_EQ ((int)loadParameter ("VT=\"0\" DEFAULT=\" -45abc\"")->VgetDefaultValue(), -45);
    EXPECT_DOUBLE_EQ ((double)loadParameter ("VT=\"2\" DEFAULT=\"2.5\"")->VgetDefaultValue(), 2.5);
    EXPECT_EQ (loadParameter ("VT=\"3\" DEFAULT=\"Hello\"")->VgetDefaultValue().toString(), "Hello");
    // Type 4 reads the text as hexadecimal, so 0aff is the two bytes 0a and ff.
    auto binary = loadParameter ("VT=\"4\" DEFAULT=\"0aff\"");
    auto* block = binary->VgetDefaultValue().getBinaryData();
    ASSERT_NE (block, nullptr);
    EXPECT_EQ (block->getSize(), 2u);
    // A type number without a conversion drops the text: 7 does not come through.
    EXPECT_EQ ((int)loadParameter ("VT=\"9\" DEFAULT=\"7\"")->VgetDefaultValue(), 0);
}

TEST_F (VParameterDefinitionTest, StringMapFillsChoicesWithinTheRangeAndMapsOnlyItsOwnValues)
{
    auto p = loadParameter ("ID=\"2\" MAP_STR=\"TRUE\" D_MIN=\"0\" D_MAX=\"2\" STR_0=\"Off\" STR_1=\"On\"");
    // Value 2 lies in the range but has no STR_2. It keeps its place with an empty text, so that
    // texts and IDs stay in step, while VgetMappedString falls back to the number.
    EXPECT_EQ (p->VgetChoiceTexts(), (juce::StringArray{"Off", "On", ""}));
    EXPECT_EQ (p->VgetChoiceIDs(), (juce::Array<int>{1, 2, 3}));
    EXPECT_EQ (p->VgetMappedString (0), "Off");
    EXPECT_EQ (p->VgetMappedString (2), "2");
    // 257 cut to eight bits would be 1 and give "On"; the lookup has to compare the whole value.
    EXPECT_EQ (p->VgetMappedString (257), "257");
    EXPECT_EQ (p->VgetMappedString (-1), "-1");

    // The range limits the choices, not the map: STR_0 lies below the minimum and is not offered,
    // yet its entry can still be read.
    auto fromOne = loadParameter ("ID=\"2\" MAP_STR=\"TRUE\" D_MIN=\"1\" D_MAX=\"1\" STR_0=\"Off\" STR_1=\"On\"");
    EXPECT_EQ (fromOne->VgetChoiceTexts(), juce::StringArray{"On"});
    ASSERT_NE (fromOne->VgetStringMapEntry (0), nullptr);
    EXPECT_EQ (*fromOne->VgetStringMapEntry (0), "Off");
}

// A list is offered for up to 20 entries, counted as (max - min) / step + 1. So 0 to 19 by 1 gives
// 20, 0 to 20 by 1 would give 21 and gets none, and 0 to 20 by 5 gives 5. A fractional precision,
// a negative minimum, a reversed range or a zero step gives none either.
TEST_F (VParameterDefinitionTest, ShortIntegerRangesBecomeChoiceLists)
{
    struct Case
    {
        const char* attributes;
        int choices;
    };
    const Case cases[] = {
        {"D_MIN=\"0\" D_MAX=\"19\" D_STEP=\"1\"", 20},
        {"D_MIN=\"0\" D_MAX=\"20\" D_STEP=\"1\"", 0},
        {"D_MIN=\"0\" D_MAX=\"20\" D_STEP=\"5\"", 5},
        {"D_MIN=\"0\" D_MAX=\"5\" D_STEP=\"1\" PRECISION=\"1\"", 0},
        {"D_MIN=\"-1\" D_MAX=\"5\" D_STEP=\"1\"", 0},
        {"D_MIN=\"5\" D_MAX=\"1\" D_STEP=\"1\"", 0},
        {"D_MIN=\"0\" D_MAX=\"5\" D_STEP=\"0\"", 0},
        // A negative step would count down for ever; it offers no list.
        {"D_MIN=\"0\" D_MAX=\"5\" D_STEP=\"-1\"", 0},
    };
    for (auto& c : cases)
        EXPECT_EQ (loadParameter (c.attributes)->VgetChoiceTexts().size(), c.choices) << c.attributes;

    auto p = loadParameter ("D_MIN=\"10\" D_MAX=\"30\" D_STEP=\"10\"");
    EXPECT_EQ (p->VgetChoiceTexts(), (juce::StringArray{"10", "20", "30"}));
    // IDs follow the value and not the position: 10 becomes 11, not 1.
    EXPECT_EQ (p->VgetChoiceIDs(), (juce::Array<int>{11, 21, 31}));
}

TEST_F (VParameterDefinitionTest, ConversionsScaleAndRoundHalvesAwayFromZero)
{
    auto gain = loadParameter ("PRECISION=\"3\" D_STEP=\"10\" D_MIN=\"-60000\" D_MAX=\"0\"");
    EXPECT_DOUBLE_EQ (gain->VgetRealValue (-45000), -45.0);
    EXPECT_EQ (gain->VgetMappedString (-45000), "-45.00");
    EXPECT_EQ (gain->VgetPrecisionScale(), 1000);
    // Step 10 leaves two decimals, so -45.005 is a half and goes away from zero to -45.01.
    EXPECT_DOUBLE_EQ (gain->VgetRoundedRealValue (-45005), -45.01);
    EXPECT_DOUBLE_EQ (gain->VgetRoundedRealValue (12345), 12.35);

    // Step 1000 leaves no decimals: 500 is 0.5 and rounds to 1, while 499 stays below the half and
    // gives 0.
    auto coarse = loadParameter ("PRECISION=\"3\" D_STEP=\"1000\"");
    EXPECT_DOUBLE_EQ (coarse->VgetRoundedRealValue (500), 1.0);
    EXPECT_DOUBLE_EQ (coarse->VgetRoundedRealValue (-500), -1.0);
    EXPECT_DOUBLE_EQ (coarse->VgetRoundedRealValue (499), 0.0);
    EXPECT_EQ (loadParameter ("PRECISION=\"0\"")->VgetPrecisionScale(), 1);
}

TEST_F (VParameterDefinitionTest, ScopeFlagsAndKindsAreRead)
{
    struct Case
    {
        const char* text;
        int scope;
    };
    // Scope names match in exact case; a lower-case or unknown name counts as no scope.
    const Case cases[] = {{"NONE", 0}, {"MODULE", 1}, {"CHANNEL", 2}, {"AUX", 3}, {"AUX_CHNL0", 4}, {"CHANNEL_AUX", 5}, {"channel", 0}, {"OTHER", 0}};
    for (auto& c : cases)
        EXPECT_EQ (loadParameter ("DUPLICATE_POLICY=\"" + juce::String (c.text) + "\"")->VgetScope(), c.scope) << c.text;

    // Both numbers are kept in fewer bits than the text can hold: 265 comes back as 9, which is
    // 265 - 256, and 65537 as 1. The flags need upper-case TRUE.
    auto p = loadParameter ("MODTYPE=\"265\" PRECISION=\"65537\" NOREAD=\"TRUE\" NO_PRESET=\"TRUE\" NON_CURRENT_VALUE_PARAM=\"true\" UNIT=\"dB\"");
    EXPECT_EQ (p->VgetModuleType(), 9);
    EXPECT_EQ (p->VgetPrecision(), 1);
    EXPECT_TRUE (p->VisNotReadBack());
    EXPECT_TRUE (p->VisNotInPresets());
    EXPECT_FALSE (p->VisNotCurrentValue());
    EXPECT_EQ (p->VgetUnit(), "dB");

    auto dsp = std::make_unique<VDSPParameterDefinition>();
    auto element = VparseTestXml ("<P ID=\"4\" MINI_CONTROL_TYPE=\"MINI_CONTROL_DIAL_BUTTON\" MIC_PRE_PARAM=\"TRUE\" THIRD_TYPE=\"3\" THIRD_INC=\"TRUE\" LIMIT=\"TRUE\"/>");
    // Loading returns the ID it read, and it does not depend on the element's tag name.
    EXPECT_EQ (dsp->VloadXML (element.get()), 4);
    EXPECT_EQ (dsp->VgetMiniControlType(), VDSPParameterDefinition::miniControlDialButton);
    EXPECT_TRUE (dsp->VisMicPreampParameter());
    EXPECT_TRUE (dsp->VisThirdPartyIncrement());
    EXPECT_TRUE (dsp->VisLimited());
    EXPECT_FALSE (dsp->VisThirdPartyToggle());
    EXPECT_EQ (dsp->VgetThirdPartyType(), 3);
}

TEST_F (VParameterDefinitionTest, HugePrecisionGivesABoundedScaleAndTableFormattedTexts)
{
    struct Case { const char* precision; int scale; };
    // The scale stops at 1000000000, the largest power of ten a 32-bit signed integer holds. A
    // precision of -1 ends at the same limit.
    const Case cases[] = { { "9", 1000000000 }, { "10", 1000000000 }, { "400", 1000000000 }, { "-1", 1000000000 } };
    for (auto& c : cases)
    {
        auto p = loadParameter ("PRECISION=\"" + juce::String (c.precision) + "\" MAP_STR=\"TRUE\" D_MIN=\"-1\" D_MAX=\"1\" STR_0=\"Zero\"");
        EXPECT_EQ (p->VgetPrecisionScale(), c.scale) << c.precision;

        // The range writer formats every value through the four-entry "%.Nf" table.
        EXPECT_TRUE (p->VgetDisplayFormat() == "%.0f" || p->VgetDisplayFormat() == "%.1f" || p->VgetDisplayFormat() == "%.2f"
                     || p->VgetDisplayFormat() == "%.3f") << c.precision;
        juce::MemoryOutputStream out;
        EXPECT_TRUE (p->VwriteWebPanelRange (out, 0, {}));
        EXPECT_TRUE (out.toString().startsWith ("max:1, min:-1, step:1,\nmapStr:true, str:[\"")) << out.toString();
        EXPECT_TRUE (out.toString().contains ("\"Zero\"")) << out.toString();
        // A format built from the raw precision could write hundreds of decimals for each number;
        // the length bound would catch that.
        EXPECT_LT (out.toString().length(), 80) << c.precision;
    }
}

TEST_F (VParameterDefinitionTest, WebPanelRangeWritesTheRangeAndTheTexts)
{
    auto gain = loadParameter ("D_MAX=\"0\" D_MIN=\"-60000\" D_STEP=\"10\" PRECISION=\"3\"");
    juce::MemoryOutputStream plain;
    EXPECT_TRUE (gain->VwriteWebPanelRange (plain, 0, {}));
    EXPECT_EQ (plain.toString(), "max:0, min:-60000, step:10,\n");

    // The XML entities become plain quotes on loading, and the writer then escapes them with a
    // backslash. Value 2 has no text, so its number is written, unlike the empty text in the
    // choice list.
    auto mode = loadParameter ("MAP_STR=\"TRUE\" D_MIN=\"0\" D_MAX=\"2\" STR_0=\"Off\" STR_1=\"On &quot;A&quot;\"");
    juce::MemoryOutputStream mapped;
    EXPECT_TRUE (mode->VwriteWebPanelRange (mapped, 0, {}));
    EXPECT_EQ (mapped.toString(), "max:2, min:0, step:1,\nmapStr:true, str:[\"Off\", \"On \\\"A\\\"\", \"2\"],\n");

    // The labels a control passes are escaped too: none can end the string or the script.
    juce::MemoryOutputStream labelled;
    EXPECT_TRUE (mode->VwriteWebPanelRange (labelled, 5, { "L0", "a\\</script>" }));
    EXPECT_EQ (labelled.toString(), "max:2, min:0, step:1,\nmapStr:true, str:[\"L0\", \"a\\\\\\u003C/script\\u003E\"],\n");

    // A refused write fails the call, in the range line and in the label line.
    for (int accepted = 0; accepted < 2; ++accepted)
    {
        VFailingOutputStream failing (accepted);
        EXPECT_FALSE (mode->VwriteWebPanelRange (failing, 0, {})) << accepted;
    }
}
