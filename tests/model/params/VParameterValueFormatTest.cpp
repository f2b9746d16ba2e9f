/*
 * Checks the integer arithmetic between raw device values, shown text and control positions, and
 * then the records that tie a graph to its parameter ids. The format tests get a parameter from
 * withRange and compare tables of worked values, where rounding, truncation and signs matter. The
 * graph tests load a record from XML, where the type decides which attributes count, and then
 * write, reload and copy it.
 */
#include "model/params/VParameterValueFormat.h"
#include "model/params/VDSP3rdPartyParameterID.h"
#include "model/params/VGraphControlParameter.h"
#include "model/params/VParamTestSupport.h"

#include <gtest/gtest.h>
#include <memory>

namespace
{
// The default format 1 is the one in which the decimals count: raw 1234 with two decimals shows as
// 12.34, but as 1234 under valueTwoBytes. The setters report through changed, which is not looked
// at here.
std::unique_ptr<VDSP3rdPartyParameterID> withRange (int32_t dspMin, int32_t dspMax, int32_t decimals, int32_t valueFormat = 1)
{
    auto id = std::make_unique<VDSP3rdPartyParameterID>();
    bool changed;
    id->VsetDSPMax (dspMax, changed);
    id->VsetDSPMin (dspMin, changed);
    id->VsetDSPDecimal (decimals, changed);
    id->VsetValueFormat (valueFormat, changed);
    return id;
}
} // namespace

TEST (VParameterValueFormatTest, DecimalTextAndNumbers)
{
    struct Case
    {
        int decimals;
        int32_t raw;
        const char* text;
        double number;
    };
    // The sign must survive a zero whole part: -5 / 100 is 0 in integers, yet the text is -0.05.
    // With four decimals the text stays unscaled while the double is still divided, giving 12345
    // and 1.2345. A negative count acts like none.
    const Case cases[] = {
        {2, 1234, "12.34", 12.34},
        {2, -5, "-0.05", -0.05},
        {1, 7, "0.7", 0.7},
        {3, -1500, "-1.500", -1.5},
        {0, 1234, "1234", 1234.0},
        {4, 12345, "12345", 1.2345},
        {-1, 12, "12", 12.0},
    };
    for (const auto& c : cases)
    {
        auto id = withRange (-100000, 100000, c.decimals);
        EXPECT_EQ (id->VgetDSPValueText (c.raw), c.text);
        EXPECT_DOUBLE_EQ (id->VgetDSPValueAsDouble (c.raw), c.number);
    }
    auto bytes = withRange (0, 100000, 2, VDSP3rdPartyParameterID::valueTwoBytes);
    EXPECT_EQ (bytes->VformatDSPValueText (1234), "1234");
    EXPECT_EQ (withRange (0, 100000, 2)->VformatDSPValueText (1234), "12.34");
}

TEST (VParameterValueFormatTest, ScalingRoundsHalvesUp)
{
    struct Case
    {
        int decimals;
        double shown;
        int32_t raw;
    };
    // Halves go towards plus infinity, so 12.5 becomes 13 but -2.5 becomes -2. 0.29 * 100 falls
    // just under 29 in binary, and truncation would give 28. With five decimals nothing is scaled,
    // and 1.4 simply rounds to 1.
    const Case cases[] = {
        {2, 0.125, 13},
        {0, 3.5, 4},
        {0, -2.5, -2},
        {2, 0.29, 29},
        {5, 1.4, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ (withRange (-1000, 1000, c.decimals)->VconvertDisplayValueToDSPValue (c.shown), c.raw) << c.shown;

    // Only the decimal-text format scales a typed value.
    EXPECT_EQ (withRange (0, 1000, 2)->VconvertTextValueToDSPValue (1.5), 150);
    // Without scaling the value is still rounded: 1.5 becomes 2.
    EXPECT_EQ (withRange (0, 1000, 2, VDSP3rdPartyParameterID::valueOneByte)->VconvertTextValueToDSPValue (1.5), 2);
}

TEST (VParameterValueFormatTest, LinearMapsAndTheirZeroWidthRanges)
{
    auto id = withRange (0, 100, 0);
    // The control's maximum comes before its minimum in these calls. Raw 33 of 0..100 maps to 330
    // of 0..1000; on the way back 335 gives 33.5, which is truncated to 33.
    EXPECT_EQ (id->VconvertDSPValueToControlValue (1000, 0, 33), 330);
    EXPECT_EQ (id->VconvertControlValueToDSPValue (1000, 0, 335), 33);
    // -4 lies below the control's minimum and is not clamped: (-4 + 3) * 20 / 6 gives -3, and -10
    // - 3 is -13, outside the raw range.
    EXPECT_EQ (withRange (-10, 10, 0)->VconvertControlValueToDSPValue (3, -3, -4), -13); // -20 / 6 truncates to -3
    EXPECT_EQ (withRange (0, 100, 1)->VgetControlValueText (1000, 0, 33), "33.0");
    EXPECT_DOUBLE_EQ (withRange (0, 100, 1)->VconvertDSPValueToControlDisplayValue (1000, 0, 33), 33.0);
    // One decimal turns 33.04 into 330.4, rounded to 330, and 330 of 0..1000 is raw 33.
    EXPECT_EQ (withRange (0, 100, 1)->VconvertControlDisplayValueToDSPValue (1000, 0, 33.04), 33);

    // A range without width answers its low end instead of dividing by zero.
    auto flat = withRange (5, 5, 0);
    // Either side may be flat. Here it is the raw range 5..5, so the control's minimum 2 comes
    // back; in the next line it is the control range 7..7, so the raw minimum 0 does.
    EXPECT_EQ (flat->VconvertDSPValueToControlValue (10, 2, 5), 2);
    EXPECT_EQ (id->VconvertControlValueToDSPValue (7, 7, 7), 0);
    EXPECT_EQ (VParameterValueFormat::VmapToRaw (7, 5, 9, 7, 7), 5);
}

TEST (VParameterValueFormatTest, SnapToStep)
{
    struct Case
    {
        int value, maximum, minimum, step, result;
    };
    // The grid starts at the minimum and not at zero, and values go down to it: 17 is 7 above 10,
    // one whole step of 5, so 15. For -7 the distance from -20 is 13, three steps of 4, so -8. A
    // step of 0 or of the largest integer leaves the value alone.
    const Case cases[] = {
        {17, 30, 10, 5, 15},
        {10, 30, 10, 5, 10},
        {30, 30, 10, 5, 30},
        {17, 30, 10, 2147483647, 17},
        {17, 30, 10, 0, 17},
        {-7, 0, -20, 4, -8},
    };
    for (const auto& c : cases)
        EXPECT_EQ (VsnapToStep (c.value, c.maximum, c.minimum, c.step), c.result) << c.value;
}

//==============================================================================
TEST (VGraphControlParameterTest, TypeChoosesTheAttributesRead)
{
    // Carries every id at once, each with a different number, so a result shows which attribute it
    // came from and an id the type does not use shows as -1.
    const char* element = "<GRAPH_CONTROL GRAPH_TYPE=\"%d\" GRAPH_MODULE_ID=\"70000\" GRAPH_MODULE_DEF_NAME=\"PEQ\" "
                          "GRAPH_GAIN_PARAM_ID=\"1\" GRAPH_FREQ_PARAM_ID=\"2\" GRAPH_BAND_PARAM_ID=\"3\" "
                          "GRAPH_SLOPE_PARAM_ID=\"4\" GRAPH_ANGLE_PARAM_ID=\"5\" GRAPH_BYPASS_PARAM_ID=\"6\" "
                          "GRAPH_TYPE_PARAM_ID=\"7\" GRAPH_NUM_BAND=\"9\" GRAPH_HP_FREQ_PARAM_ID=\"22\"/>";
    struct Case
    {
        int type;
        int resultType;
        int gain, freq, band, slope, angle, bypass, typeID;
        int bands;
    };
    // Type 5 has one band whatever the element says. Type 12 is unknown, so the new record stays
    // at type 0 and keeps 8 bands instead of reading the 9.
    const Case cases[] = {
        {0, 0, 1, 2, 3, -1, -1, 6, -1, 9},
        {3, 3, -1, 2, -1, -1, 5, 6, -1, 9},
        {5, 5, -1, 2, -1, 4, -1, 6, 7, 1},
        {7, 7, 1, -1, -1, -1, -1, 6, -1, 9},
        {8, 8, -1, -1, -1, -1, -1, -1, -1, 9},
        {12, 0, 1, 2, 3, -1, -1, 6, -1, 8},
    };
    for (const auto& c : cases)
    {
        VGraphControlParameter record;
        ASSERT_TRUE (record.VloadXML (*VparseElement (juce::String::formatted (element, c.type))));
        EXPECT_EQ (record.VgetGraphType(), c.resultType) << c.type;
        // Only the low 16 bits of the module id are kept: 70000 becomes 4464.
        EXPECT_EQ (record.VgetModuleID(), 70000 & 0xFFFF);
        EXPECT_EQ (record.VgetModuleDefinitionName(), "PEQ");
        const int ids[] = {record.VgetGainParamID(), record.VgetFreqParamID(), record.VgetBandParamID(), record.VgetSlopeParamID(),
                           record.VgetAngleParamID(), record.VgetBypassParamID(), record.VgetTypeParamID()};
        const int expected[] = {c.gain, c.freq, c.band, c.slope, c.angle, c.bypass, c.typeID};
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ (ids[i], expected[i]) << "type " << c.type << " id " << i;
        EXPECT_EQ (record.VgetNumBands(), c.bands) << c.type;
    }

    // An unknown type keeps the record's own type: a high-pass record reads the HP names.
    VGraphControlParameter highPass;
    highPass.VsetGraphType (5);
    ASSERT_TRUE (highPass.VloadXML (*VparseElement (juce::String::formatted (element, 42))));
    EXPECT_EQ (highPass.VgetGraphType(), 5);
    EXPECT_EQ (highPass.VgetFreqParamID(), 22);
}

TEST (VGraphControlParameterTest, WritesOnlyUsedIDsAndFixedIDsFollowTheType)
{
    VGraphControlParameter record;
    ASSERT_TRUE (record.VloadXML (*VparseElement ("<GRAPH_CONTROL GRAPH_TYPE=\"8\" GRAPH_MODULE_DEF_NAME=\"X&amp;Y\"/>")));
    // The fixed ids of type 8 are 0, 1, 3 and 4, so index and id part after the second; an index
    // past the last gives -1.
    EXPECT_EQ (record.VgetFixedParamID (0), 0);
    EXPECT_EQ (record.VgetFixedParamID (3), 4);
    EXPECT_EQ (record.VgetFixedParamID (4), -1);

    VLimitedOutputStream stream;
    ASSERT_TRUE (record.VwriteXML (stream));
    // Unused ids are left out, but the module id is written even when it was never given, as 0.
    // The name is escaped again on the way out.
    EXPECT_EQ (stream.text(), "\n<GRAPH_CONTROL GRAPH_TYPE=\"8\" GRAPH_MODULE_ID=\"0\" GRAPH_MODULE_DEF_NAME=\"X&amp;Y\">\n</GRAPH_CONTROL>");

    VGraphControlParameter back;
    ASSERT_TRUE (back.VloadXML (*VparseElement (stream.text())));
    // The text holds no fixed ids, so loading must have set them from the type.
    EXPECT_EQ (back.VgetFixedParamID (2), 3);
    EXPECT_EQ (back.VgetModuleDefinitionName(), "X&Y");

    VGraphControlParameter copy;
    copy.VcopyFrom (back);
    EXPECT_EQ (copy.VgetFixedParamID (1), 1);

    VLimitedOutputStream failing (2);
    EXPECT_FALSE (record.VwriteXML (failing));
    // After a refused write no end tag may follow, and the failure must reach the caller.
    EXPECT_FALSE (failing.text().contains ("</"));
}
