/*
 * Exercises a single generic control parameter, from its XML element to its converted numbers. Two
 * helpers parse an element into a parameter and write one back, and the first test uses them for
 * the round trip. The later tests build parameters in code: one follows the comparison key and the
 * device identity, the others move values between raw, control and displayed forms. In those
 * conversion tests one parameter keeps its range, decimals and value table from statement to
 * statement, so the order of the setters decides the expected numbers. Once a value table is set,
 * its entries answer in place of the linear map.
 */
#include "VProtocolTestSupport.h"

#include "protocols/VDSPGenericParameterID.h"
#include "protocols/VGenericValueTable.h"

#include <cmath>
#include <limits>

namespace
{
// Text that does not parse gives a parameter with its default values, not null, and the result of
// VloadXML is not checked here. A test therefore has to compare the fields it cares about.
std::unique_ptr<VDSPGenericParameterID> loadParameter (const juce::String& xml)
{
    auto parameter = std::make_unique<VDSPGenericParameterID>();
    if (auto element = VparseProtocolXml (xml))
        parameter->VloadXML (*element);
    return parameter;
}

juce::String written (VDSPGenericParameterID& parameter)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE (parameter.VwriteXML (out));
    return out.toString();
}
} // namespace

TEST (VDSPGenericParameterIDTest, ReadsAndWritesTheElement)
{
    // An element without attributes shows the defaults: periodic reading on and a maximum of 1.
    // Written back, it has only IP, which appears even when empty; the other attributes are left
    // out.
    auto empty = loadParameter ("<GENERIC_CONTROL/>");
    EXPECT_TRUE (empty->VisPeriodicRead());
    EXPECT_EQ (empty->VgetDSPMax(), 1);
    EXPECT_EQ (empty->VgetKeyAttributeCount(), 0);
    EXPECT_EQ (written (*empty), "\n<GENERIC_CONTROL IP=\"\">\n</GENERIC_CONTROL>");

    // present, the flag reads as every flag: only "TRUE" or "1" keeps it on
    auto lowerCase = loadParameter (R"(<GENERIC_CONTROL PERIODIC_READ="false"/>)");
    EXPECT_FALSE (lowerCase->VisPeriodicRead());

    // The input mixes forms on purpose: a lower-case key_attr tag, hex bytes with and without 0x,
    // an escaped character in the unit, and a type 20 whose value does not survive.
    auto full = loadParameter (R"(<GENERIC_CONTROL IP="10.0.0.2" PERIODIC_READ="FALSE" DEVICE_PERM_ID="70000" PROTOCOL="2000001"
        WRITE_MSG_ID="10" WRITE_REPLY_ID="12" READ_MSG_ID="11" READ_REPLY_ID="13" DSP_MAX="100" DSP_MIN="-5" DSP_DECIMAL="2"
        DSP_UNIT="d&lt;B" DESC_NAME="Level">
          <KEY_ATTR T="1" V="0x1F ff"/><key_attr T="12" V="abcde"/><KEY_ATTR T="20" V="x"/>
          <DEV_ATTR T="2" V="7"/></GENERIC_CONTROL>)");
    // The identifier keeps 16 bits: 70000 - 65536 = 4464, the number that appears in the written
    // element below.
    EXPECT_EQ (full->VgetDevicePermID(), 70000 & 0xFFFF);
    ASSERT_EQ (full->VgetKeyAttributeCount(), 3);
    const uint8_t* data = nullptr;
    int size = 0;
    ASSERT_TRUE (full->VgetKeyAttributeBinary (0, data, size));
    EXPECT_EQ (std::vector<uint8_t> (data, data + size), (std::vector<uint8_t> { 0x1F, 0xFF }));
    // The slot is larger than the five characters of "abcde", so a slot size must not be taken for
    // a text length.
    EXPECT_EQ (full->VgetKeyAttributes().VgetSlotSize (1), 8);
    EXPECT_EQ (full->VgetDeviceKeyAttributes().VgetEntryCount(), 1);

    // The output is a normal form and not a copy of the input: tags in upper case, hex in lower
    // case without a prefix, and the type 20 attribute kept in its place with an empty value.
    // Keeping the place leaves the indexes of the attributes unchanged.
    EXPECT_EQ (written (*full),
               "\n<GENERIC_CONTROL IP=\"10.0.0.2\" PERIODIC_READ=\"FALSE\" DEVICE_PERM_ID=\"4464\" PROTOCOL=\"2000001\""
               " WRITE_MSG_ID=\"10\" WRITE_REPLY_ID=\"12\" READ_MSG_ID=\"11\" READ_REPLY_ID=\"13\" DSP_MAX=\"100\" DSP_MIN=\"-5\""
               " DSP_DECIMAL=\"2\" DSP_UNIT=\"d&lt;B\" DESC_NAME=\"Level\">"
               "\n<KEY_ATTR T=\"1\" V=\"1f ff\" > </KEY_ATTR>"
               "\n<KEY_ATTR T=\"12\" V=\"abcde\" > </KEY_ATTR>"
               "\n<KEY_ATTR T=\"20\" V=\"\" > </KEY_ATTR>"
               "\n<DEV_ATTR  T=\"2\" V=\"7\"> </DEV_ATTR>"
               "\n</GENERIC_CONTROL>");

    // A stream that stops accepting data must make the whole write report false.
    VFailingStream failing (3);
    EXPECT_FALSE (full->VwriteXML (failing));
}

TEST (VDSPGenericParameterIDTest, KeysComeFromKeyAttributesOnlyAndNeverMatchUncomputed)
{
    // The two differ in address and protocol but share their key attribute, so they are the same
    // parameter on different devices.
    VDSPGenericParameterID a, b;
    a.VsetIPAddressText ("10.0.0.1");
    b.VsetIPAddressText ("10.0.0.2");
    bool changed = false;
    b.VsetProtocolID (2000001, changed);
    a.VaddKeyAttributeString ("Zone 1");
    b.VaddKeyAttributeString ("Zone 1");

    // Neither key was computed: the comparison computes both instead of matching -1 with -1.
    EXPECT_TRUE (a.VisSameParameter (&b));
    EXPECT_NE (a.VgetCachedParameterKey(), VDSPParameterID::keyNotComputed);
    EXPECT_FALSE (a.VisSameDevice (&b));
    EXPECT_EQ (a.VgetDevicePhysicalID(), ((uint64_t) 0x0F000000u << 32) | 0x0A000001u);

    VDSPGenericParameterID c, d;
    c.VaddKeyAttributeString ("Zone 1");
    d.VaddKeyAttributeString ("Zone 2");
    EXPECT_FALSE (c.VisSameParameter (&d));

    // The device attributes do not enter the key; the key attributes do.
    const auto key = a.VcomputeParameterKey();
    // Only the device list changes here, and the recomputed key must equal the one taken just
    // before.
    a.VgetDeviceKeyAttributes().VaddKeyAttributeUInt8 (3);
    EXPECT_EQ (a.VcomputeParameterKey(), key);
    a.VsetKeyAttributeString (0, "Zone 9");
    EXPECT_NE (a.VcomputeParameterKey(), key);

    VDSPGenericParameterID copy;
    // The copy takes over the cached key and the device attributes, and it counts as the same
    // device without any further setup.
    copy.VcopyFrom (&a);
    EXPECT_EQ (copy.VgetCachedParameterKey(), a.VgetCachedParameterKey());
    EXPECT_EQ (copy.VgetDeviceKeyAttributes().VgetEntryCount(), 1);
    EXPECT_TRUE (copy.VisSameDevice (&a));

    // Setting the device ID sets the address as well: C0, A8, 01, 14 are 192, 168, 1 and 20.
    copy.VsetDeviceID (0xC0A80114u);
    EXPECT_EQ (copy.VgetIPAddressText(), "192.168.1.20");
}

TEST (VDSPGenericParameterIDTest, ConvertsThroughRangesAndValueTables)
{
    VDSPGenericParameterID parameter;
    bool changed = false;
    ASSERT_TRUE (parameter.VsetDSPMax (100, changed));
    EXPECT_TRUE (changed);

    // The arguments are the high end, the low end and the value. Raw 55 on 0..100 is 5.5 on 0..10
    // and is cut to 5; going back, 5 gives 50, so a round trip can lose the remainder.
    EXPECT_EQ (parameter.VconvertDSPValueToControlValue (10, 0, 55), 5);
    EXPECT_EQ (parameter.VconvertControlValueToDSPValue (10, 0, 5), 50);
    // Equal ends give the start of the other range instead of dividing by zero.
    EXPECT_EQ (parameter.VconvertControlValueToDSPValue (3, 3, 5), 0);
    // The minimum may equal the maximum. The raw range is then empty, and the conversion gives the
    // control range's low end, 2.
    ASSERT_TRUE (parameter.VsetDSPMin (100, changed));
    EXPECT_EQ (parameter.VconvertDSPValueToControlValue (10, 2, 55), 2);

    // Both ends are 100 now, so a minimum of 101 or a maximum of 99 would cross the other end and
    // is refused.
    EXPECT_FALSE (parameter.VsetDSPMin (101, changed));
    EXPECT_FALSE (parameter.VsetDSPMax (99, changed));
    EXPECT_FALSE (parameter.VsetDSPDecimal (5, changed));
    // Five decimals are refused but -1 is accepted, and with it a raw value is shown unscaled.
    EXPECT_TRUE (parameter.VsetDSPDecimal (-1, changed));
    EXPECT_EQ (parameter.VgetDSPValueAsDouble (12345), 12345.0);

    struct Case { int decimals; int value; const char* text; double asDouble; };
    // The text and the number can part ways: with four decimals 12345 stays "12345" as text, while
    // the double is divided by 10000. With two decimals, -5 keeps its sign and gains zeros:
    // "-0.05".
    const Case cases[] = {
        { 2, -5, "-0.05", -0.05 }, { 4, 12345, "12345", 1.2345 }, { 1, 7, "0.7", 0.7 }, { 0, -3, "-3", -3.0 },
    };
    for (const auto& c : cases)
    {
        parameter.VsetDSPDecimal (c.decimals, changed);
        EXPECT_EQ (parameter.VgetDSPValueText (c.value), juce::String (c.text)) << c.decimals;
        EXPECT_DOUBLE_EQ (parameter.VgetDSPValueAsDouble (c.value), c.asDouble) << c.decimals;
    }
    parameter.VsetDSPDecimal (1, changed);
    // One decimal means a factor of 10: 2.26 becomes 22.6 and is rounded to 23, where the range
    // conversions above cut the fraction off.
    EXPECT_EQ (parameter.VconvertDisplayValueToDSPValue (2.26), 23);

    VGenericValueTable table;
    table.VloadXML (*VparseProtocolXml (R"(<VALUE_TABLE TABLE_ID="1" NUM_DECIMAL="1">
        <ENTRY DSP="40" UI="4" DS="-3.5"/><ENTRY DSP="50" UI="5" DS="0.0"/></VALUE_TABLE>)"));
    parameter.VsetValueTable (std::make_shared<const VGenericValueTable> (table));
    // The raw range is still 100..100, so the linear map would give 0 here and 100 in the next
    // line. The answers 4 and 50 can only come from the table's entries.
    EXPECT_EQ (parameter.VconvertDSPValueToControlValue (10, 0, 40), 4);
    EXPECT_EQ (parameter.VconvertControlValueToDSPValue (10, 0, 5), 50);
    // With a table, the display number leads to the entry's UI value, 4, and not to its DSP value,
    // 40. VgetDSPValueText takes that same 4, and a number without an entry, such as 9, gives
    // empty text.
    EXPECT_EQ (parameter.VconvertDisplayValueToDSPValue (-3.5), 4);
    EXPECT_EQ (parameter.VgetDSPValueText (4), "-3.5");
    EXPECT_TRUE (parameter.VgetDSPValueText (9).isEmpty());
}

TEST (VDSPGenericParameterIDTest, HugeOrNaNDisplayNumbersSaturateOrGiveTheLowEnd)
{
    VDSPGenericParameterID parameter;
    bool changed = false;
    ASSERT_TRUE (parameter.VsetDSPMin (-100, changed));
    ASSERT_TRUE (parameter.VsetDSPMax (100, changed));
    ASSERT_TRUE (parameter.VsetDSPDecimal (1, changed));

    constexpr int top = std::numeric_limits<int>::max();
    constexpr int bottom = std::numeric_limits<int>::min();
    struct Case { double displayed; int fromControl; int fromDisplay; };
    // The limits of saturation are those of int, not the range of -100..100. In the last row 23 x
    // 200 / 1000 is 4.6, cut to 4 before -100 is added, hence -96; cutting the sum of -95.4 would
    // give -95.
    const Case cases[] = {
        { std::nan (""), -100, -100 },  // the low ends of the control range and of the raw range
        { 1e12, top, top },
        { -1e12, bottom, bottom },
        { std::numeric_limits<double>::infinity(), top, top },
        { 2.26, -96, 23 },              // 23 on 0..1000 is -100 + 23 x 200 / 1000, truncated
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (parameter.VconvertControlDisplayValueToDSPValue (1000, 0, c.displayed), c.fromControl) << c.displayed;
        EXPECT_EQ (parameter.VconvertDisplayValueToDSPValue (c.displayed), c.fromDisplay) << c.displayed;
    }

    // A table whose display number 0 exists must not catch NaN either.
    VGenericValueTable table;
    table.VloadXML (*VparseProtocolXml (R"(<VALUE_TABLE TABLE_ID="1"><ENTRY DSP="50" UI="5" DS="0"/></VALUE_TABLE>)"));
    parameter.VsetValueTable (std::make_shared<const VGenericValueTable> (table));
    EXPECT_EQ (parameter.VconvertDisplayValueToDSPValue (std::nan ("")), -100);
    // The real display number 0 does find the entry and gives its UI value, so the NaN result
    // above is not caused by a table that fails to match.
    EXPECT_EQ (parameter.VconvertDisplayValueToDSPValue (0.0), 5);
    EXPECT_EQ (parameter.VconvertControlDisplayValueToDSPValue (1000, 0, 1e12), top);
}

TEST (VDSPGenericParameterIDTest, LinearMapsOfWideRangesSaturateInsteadOfWrapping)
{
    constexpr int top = std::numeric_limits<int>::max();
    constexpr int bottom = std::numeric_limits<int>::min();
    VDSPGenericParameterID parameter;
    bool changed = false;
    ASSERT_TRUE (parameter.VsetDSPMax (top, changed));
    ASSERT_TRUE (parameter.VsetDSPMin (bottom, changed));

    // The full 32-bit ranges on both sides: the product needs 64 bits and one more.
    EXPECT_EQ (parameter.VconvertControlValueToDSPValue (top, bottom, top), top);
    // With equal ranges on both sides the map is the identity, so both ends and the 0 between them
    // must come back exactly.
    EXPECT_EQ (parameter.VconvertControlValueToDSPValue (top, bottom, bottom), bottom);
    EXPECT_EQ (parameter.VconvertControlValueToDSPValue (top, bottom, 0), 0);
    EXPECT_EQ (parameter.VconvertDSPValueToControlValue (top, bottom, top), top);

    // A raw value far outside a narrow raw range maps beyond the 32-bit range.
    ASSERT_TRUE (parameter.VsetDSPMin (0, changed));
    ASSERT_TRUE (parameter.VsetDSPMax (1, changed));
    ASSERT_TRUE (parameter.VsetDSPDecimal (2, changed));
    // The raw range is 0..1, so each raw step is worth 1000000 control steps, and the largest int
    // lands far above 32 bits.
    EXPECT_EQ (parameter.VconvertDSPValueToControlValue (1000000, 0, top), top);
    EXPECT_EQ (parameter.VconvertDSPValueToControlValue (1000000, 0, bottom), bottom);
    // The control value saturates first and is scaled by the two decimals afterwards, which leaves
    // the largest int divided by 100.
    EXPECT_DOUBLE_EQ (parameter.VconvertDSPValueToControlDisplayValue (1000000, 0, top), top / 100.0);
    EXPECT_EQ (parameter.VconvertControlDisplayValueToDSPValue (1, 0, 1e9), top);
}

TEST (VDSPGenericParameterIDTest, ControlValueTextComesFromTheTableOrTheLinearMap)
{
    VDSPGenericParameterID parameter;
    bool changed = false;
    ASSERT_TRUE (parameter.VsetDSPMax (100, changed));
    ASSERT_TRUE (parameter.VsetDSPDecimal (2, changed));

    // Without a table: the control value as a plain integer, decimals or not.
    struct Case { int high, low, raw; const char* text; };
    // Raw values run over 0..100. Raw 33 on 0..1000 is 330, and -5 gives -50 because values
    // outside the range are not clamped. Raw 55 on 0..10 is cut to 5, and equal control ends give
    // that end, 7.
    const Case linear[] = {
        { 1000, 0, 33, "330" }, { 1000, 0, -5, "-50" }, { 10, 0, 55, "5" }, { 10, 2, 100, "10" }, { 7, 7, 50, "7" },
    };
    for (const auto& c : linear)
        EXPECT_EQ (parameter.VgetControlValueText (c.high, c.low, c.raw), juce::String (c.text)) << c.raw;

    // With one: the text stored for that raw value, also where two raw values share
    // one internal value; empty for a raw value the table lacks.
    VGenericValueTable table;
    table.VloadXML (*VparseProtocolXml (R"(<VALUE_TABLE TABLE_ID="1" NUM_DECIMAL="1">
        <ENTRY DSP="40" UI="4" DS="-3.5"/><ENTRY DSP="41" UI="4" DS="-3.4"/><ENTRY DSP="50" UI="5" DS="0.0"/></VALUE_TABLE>)"));
    parameter.VsetValueTable (std::make_shared<const VGenericValueTable> (table));
    // The lookup goes by raw value, so the control range has no influence: raw 50 gives "0.0" on
    // 0..1000 too.
    const Case tabled[] = {
        { 10, 0, 40, "-3.5" }, { 10, 0, 41, "-3.4" }, { 1000, 0, 50, "0.0" }, { 10, 0, 33, "" },
    };
    for (const auto& c : tabled)
        EXPECT_EQ (parameter.VgetControlValueText (c.high, c.low, c.raw), juce::String (c.text)) << c.raw;
}
