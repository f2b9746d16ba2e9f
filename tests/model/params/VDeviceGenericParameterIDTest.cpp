/*
 * Checks a list of typed values packed into one byte buffer: its layout, typed access, resizing,
 * copying, XML text and loading limits. The helpers cover both directions, as written turns a list
 * into text and loaded parses text into a new list, while usedBytes cuts out the part of the
 * buffer in use so that whole layouts compare as hex. Entries are addressed by the order in which
 * they were added, so the add calls at the top of a test fix the indexes used below them.
 */
#include "model/params/VDeviceGenericParameterID.h"
#include "model/params/VParamTestSupport.h"
#include "support/VLogCapture.h"
#include "support/VTestEnvironment.h"

#include <cstring>
#include <gtest/gtest.h>
#include <limits>

using Form = VDeviceGenericParameterID::Form;

namespace
{
juce::String written (const VDeviceGenericParameterID& list, Form form)
{
    VLimitedOutputStream stream;
    EXPECT_TRUE (list.VwriteAttributesXML (stream, form));
    return stream.text();
}

// Copies the bytes, so the result stays valid when the list changes later. Only the used length is
// taken, because the capacity can be larger (384 against 304 in the growth test).
juce::MemoryBlock usedBytes (const VDeviceGenericParameterID& list)
{
    return juce::MemoryBlock (list.VgetValueBuffer(), (size_t)list.VgetUsedLength());
}

// Wraps the children in an OWNER element because the loader looks for its tags among the children
// of the element it is given. Text that does not parse records a failure and returns an empty
// list. EXPECT is needed here, since ASSERT cannot be used in a function that returns a value.
VDeviceGenericParameterID loaded (const juce::String& children, Form form = Form::deviceAttribute)
{
    VDeviceGenericParameterID list;
    auto xml = VparseElement ("<OWNER>" + children + "</OWNER>");
    EXPECT_NE (xml, nullptr);
    if (xml != nullptr)
    {
        EXPECT_TRUE (list.VloadAttributesXML (*xml, form));
    }
    return list;
}
} // namespace

TEST (VDeviceGenericParameterIDTest, ElementFormsHaveTheirExactSpacing)
{
    VDeviceGenericParameterID list;
    EXPECT_EQ (written (list, Form::deviceAttribute), "");
    list.VaddKeyAttributeUInt8 (5);
    // The two forms differ in more than the tag: the device form has two spaces before T, the key
    // form one space before the closing bracket. The comparison is exact, so a change of spacing
    // alone fails.
    EXPECT_EQ (written (list, Form::deviceAttribute), "\n<DEV_ATTR  T=\"2\" V=\"5\"> </DEV_ATTR>");
    EXPECT_EQ (written (list, Form::keyAttribute), "\n<KEY_ATTR T=\"2\" V=\"5\" > </KEY_ATTR>");
}

TEST (VDeviceGenericParameterIDTest, SlotsAreLittleEndianAndZeroPadded)
{
    VDeviceGenericParameterID list;
    EXPECT_EQ (list.VaddKeyAttributeUInt8 (5), 0);
    EXPECT_EQ (list.VaddKeyAttributeString ("abcde"), 1);
    EXPECT_EQ (list.VaddKeyAttributeUInt32 (0x01020304u), 2);
    // A short negative number is padded with zeros and not sign-extended: -2 is stored as FE FF 00
    // 00.
    EXPECT_EQ (list.VaddKeyAttributeInt16 (-2), 3);
    EXPECT_EQ (list.VaddKeyAttributeInt64 (-2), 4);

    EXPECT_EQ (list.VgetPosition (0), 0);
    EXPECT_EQ (list.VgetPosition (1), 4);
    // A slot is the value size rounded up to a multiple of 4, so the five bytes of "abcde" take 8.
    // The text is stored without a terminator, which is why the value size stays 5.
    EXPECT_EQ (list.VgetSlotSize (1), 8);
    EXPECT_EQ (list.VgetValueSize (1), 5);
    EXPECT_EQ (VhexOf (usedBytes (list)), VhexOf (VbytesOf ({5, 0, 0, 0,
                                                             'a', 'b', 'c', 'd', 'e', 0, 0, 0,
                                                             0x04, 0x03, 0x02, 0x01,
                                                             0xFE, 0xFF, 0, 0,
                                                             0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})));

    uint8_t u8 = 0;
    EXPECT_FALSE (list.VgetKeyAttributeUInt8 (1, u8));
    juce::String text;
    EXPECT_TRUE (list.VgetKeyAttributeString (1, text));
    EXPECT_EQ (text, "abcde");
    int16_t i16 = 0;
    EXPECT_TRUE (list.VgetKeyAttributeInt16 (3, i16));
    EXPECT_EQ (i16, -2);
}

TEST (VDeviceGenericParameterIDTest, TypedAccessNeverConverts)
{
    VDeviceGenericParameterID list;
    list.VaddKeyAttributeUInt32 (7);
    // The 99 is a marker: a refused read must leave the caller's variable as it was.
    int32_t asSigned = 99;
    EXPECT_FALSE (list.VgetKeyAttributeInt32 (0, asSigned));
    EXPECT_EQ (asSigned, 99);
    EXPECT_FALSE (list.VsetKeyAttributeInt32 (0, 1));
    // With one entry, index 1 is just past the end and -1 just before the start; both must be
    // refused.
    EXPECT_FALSE (list.VsetKeyAttributeUInt32 (1, 1));
    EXPECT_FALSE (list.VsetKeyAttributeUInt32 (-1, 1));
    uint32_t value = 0;
    EXPECT_TRUE (list.VgetKeyAttributeUInt32 (0, value));
    EXPECT_EQ (value, 7u);
}

TEST (VDeviceGenericParameterIDTest, BufferGrowsInStepsAndKeepsEarlierEntries)
{
    VDeviceGenericParameterID list;
    list.VaddKeyAttributeUInt16 (0xBEEF);
    uint8_t big[300];
    for (int i = 0; i < 300; ++i)
        big[i] = (uint8_t)i;
    list.VaddKeyAttributeBinary (big, 300);
    // The number takes a slot of 4 and the binary 300, together 304. Capacity grows in steps of
    // 128, so three steps give 384.
    EXPECT_EQ (list.VgetCapacity(), 384);
    EXPECT_EQ (list.VgetUsedLength(), 304);

    uint16_t first = 0;
    ASSERT_TRUE (list.VgetKeyAttributeUInt16 (0, first));
    EXPECT_EQ (first, 0xBEEF);
    const uint8_t* data = nullptr;
    int size = 0;
    ASSERT_TRUE (list.VgetKeyAttributeBinary (1, data, size));
    ASSERT_EQ (size, 300);
    EXPECT_EQ (std::memcmp (data, big, 300), 0);
}

TEST (VDeviceGenericParameterIDTest, ResizingTextMovesLaterEntries)
{
    VDeviceGenericParameterID list;
    list.VaddKeyAttributeString ("abcd");
    list.VaddKeyAttributeUInt32 (0xAABBCCDD);
    list.VaddKeyAttributeString ("zz");

    // Nine characters need a slot of 12 instead of 4, so both later entries move up by 8 and the
    // used length becomes 12 + 4 + 4 = 20.
    ASSERT_TRUE (list.VsetKeyAttributeString (0, "123456789"));
    EXPECT_EQ (list.VgetPosition (1), 12);
    EXPECT_EQ (list.VgetPosition (2), 16);
    EXPECT_EQ (list.VgetUsedLength(), 20);
    uint32_t middle = 0;
    ASSERT_TRUE (list.VgetKeyAttributeUInt32 (1, middle));
    EXPECT_EQ (middle, 0xAABBCCDDu);

    ASSERT_TRUE (list.VsetKeyAttributeString (0, "ab"));
    EXPECT_EQ (list.VgetPosition (1), 4);
    EXPECT_EQ (list.VgetUsedLength(), 12);
    // The two bytes after "ab" must be zero again, although the longer text had filled them.
    EXPECT_EQ (VhexOf (usedBytes (list)), VhexOf (VbytesOf ({'a', 'b', 0, 0, 0xDD, 0xCC, 0xBB, 0xAA, 'z', 'z', 0, 0})));

    // The last entry grows and shrinks the same way.
    ASSERT_TRUE (list.VsetKeyAttributeString (2, "0123456"));
    EXPECT_EQ (list.VgetUsedLength(), 16);
    ASSERT_TRUE (list.VsetKeyAttributeString (2, ""));
    // An empty text takes no slot at all: only the 4 bytes of "ab" and the 4 of the number remain.
    EXPECT_EQ (list.VgetUsedLength(), 8);
    // Starts non-empty, so that the comparison below shows the read really wrote an empty text.
    juce::String last = "x";
    ASSERT_TRUE (list.VgetKeyAttributeString (2, last));
    EXPECT_EQ (last, "");
}

TEST (VDeviceGenericParameterIDTest, LoadingReadsEachValueTextByType)
{
    struct Case
    {
        const char* element;
        int type;
        std::initializer_list<int> bytes; // the entry's value bytes
        const char* writtenBack;          // the V text written again
    };
    // Type 1 is hex bytes parted by single spaces, so a double space yields an extra 00, and a 0x
    // prefix is accepted. Type 11 is true only for upper-case TRUE. An unknown type such as 20
    // keeps its entry and code but holds no bytes. A number too large for its type keeps its low
    // bits, 261 - 256 = 5, and a missing V reads as zero. The tag itself matches in either case.
    const Case cases[] = {
        {"<DEV_ATTR T=\"1\" V=\"0a FF 1\"/>", 1, {0x0A, 0xFF, 0x01}, "0a ff 01"},
        {"<DEV_ATTR T=\"1\" V=\"0a  ff 01\"/>", 1, {0x0A, 0x00, 0xFF, 0x01}, "0a 00 ff 01"},
        {"<DEV_ATTR T=\"1\" V=\"0x1F ff\"/>", 1, {0x1F, 0xFF}, "1f ff"},
        {"<DEV_ATTR T=\"1\" V=\"\"/>", 1, {}, ""},
        {"<DEV_ATTR T=\"11\" V=\"true\"/>", 11, {0}, "FALSE"},
        {"<DEV_ATTR T=\"11\" V=\"TRUE\"/>", 11, {1}, "TRUE"},
        {"<DEV_ATTR T=\"20\" V=\"5\"/>", 20, {}, ""},
        {"<dev_attr T=\"2\" V=\"261\"/>", 2, {5}, "5"},
        {"<DEV_ATTR T=\"7\" V=\"-2\"/>", 7, {0xFE, 0xFF}, "-2"},
        {"<DEV_ATTR T=\"5\" V=\"18446744073709551615\"/>", 5, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "18446744073709551615"},
        {"<DEV_ATTR T=\"2\"/>", 2, {0}, "0"},
    };
    for (const auto& c : cases)
    {
        auto list = loaded (c.element);
        ASSERT_EQ (list.VgetEntryCount(), 1) << c.element;
        EXPECT_EQ (list.VgetTypeCode (0), c.type) << c.element;
        // Uses the value size and not the slot size, so padding never enters the comparison.
        EXPECT_EQ (VhexOf (juce::MemoryBlock (list.VgetValueBuffer() + list.VgetPosition (0), (size_t)list.VgetValueSize (0))),
                   VhexOf (VbytesOf (c.bytes)))
            << c.element;
        EXPECT_EQ (list.VgetValueText (0), c.writtenBack) << c.element;
    }
}

TEST (VDeviceGenericParameterIDTest, LoadingReplacesTheListAndReadsOnlyItsOwnTag)
{
    VDeviceGenericParameterID list;
    list.VaddKeyAttributeUInt32 (1);
    list.VaddKeyAttributeUInt32 (2);
    auto xml = VparseElement ("<OWNER><KEY_ATTR T=\"2\" V=\"9\"/><DEV_ATTR T=\"3\" V=\"4\"/></OWNER>");
    ASSERT_TRUE (list.VloadDeviceAttributesXML (*xml));
    ASSERT_EQ (list.VgetEntryCount(), 1);
    EXPECT_EQ (list.VgetTypeCode (0), 3);
    // Loading also gives back a fresh buffer of one 128-byte step.
    EXPECT_EQ (list.VgetCapacity(), 128);

    // The same element read in the other form finds the other child, and the entry from the first
    // load is gone.
    ASSERT_TRUE (list.VloadAttributesXML (*xml, Form::keyAttribute));
    ASSERT_EQ (list.VgetEntryCount(), 1);
    EXPECT_EQ (list.VgetTypeCode (0), 2);
}

TEST (VDeviceGenericParameterIDTest, ListsBeyondTheLimitsAreRefusedFromAFile)
{
    // Every message of a device copies and hashes its list: a file must not make it
    // grow without end. The limits themselves still load.
    VLogCapture log;
    const juce::String bigText (juce::String::repeatedString ("x", VDeviceGenericParameterID::maxLoadedBytes));
    // The last row is the one that tests the sum: each of its two values fits alone, but together
    // they exceed the byte limit.
    const struct
    {
        int entries;
        juce::String value;
        bool loads;
    } cases[] = {
        { VDeviceGenericParameterID::maxLoadedEntries, "1", true },
        { VDeviceGenericParameterID::maxLoadedEntries + 1, "1", false },
        { 1, bigText, true },
        { 1, bigText + "x", false },
        { 2, bigText, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.entries) + " of " + juce::String (c.value.length()));
        juce::String children;
        for (int i = 0; i < c.entries; ++i)
            children << "<DEV_ATTR T=\"12\" V=\"" << c.value << "\"/>";
        auto xml = VparseElement ("<OWNER>" + children + "</OWNER>");
        ASSERT_NE (xml, nullptr);
        VDeviceGenericParameterID list;
        // An entry from before the load shows that a refused load leaves the list empty and does
        // not keep the old content.
        list.VaddKeyAttributeUInt8 (1);
        EXPECT_EQ (list.VloadDeviceAttributesXML (*xml), c.loads);
        EXPECT_EQ (list.VgetEntryCount(), c.loads ? c.entries : 0);
    }
    // One message for each refused list, not for each value: three of the rows above do not load.
    EXPECT_EQ (log.count ("VDeviceGenericParameterID::VloadAttributesXML: More DEV_ATTR values than a device can have. List refused"), 3);
}

TEST (VDeviceGenericParameterIDTest, EveryTypeSurvivesSaveAndLoadBitForBit)
{
    VDeviceGenericParameterID list;
    const uint8_t raw[] = {0x00, 0x7F, 0x80, 0xFF, 0x10};
    list.VaddKeyAttributeBinary (raw, 5);
    list.VaddKeyAttributeUInt8 (255);
    list.VaddKeyAttributeUInt16 (65535);
    list.VaddKeyAttributeUInt32 (4294967295u);
    list.VaddKeyAttributeUInt64 (std::numeric_limits<uint64_t>::max());
    list.VaddKeyAttributeInt8 (-128);
    list.VaddKeyAttributeInt16 (-32768);
    list.VaddKeyAttributeInt32 (std::numeric_limits<int32_t>::min());
    list.VaddKeyAttributeInt64 (std::numeric_limits<int64_t>::min());
    list.VaddKeyAttributeDouble (0.1);
    list.VaddKeyAttributeDouble (1.0 / 3.0);
    list.VaddKeyAttributeBoolean (true);
    // Holds the characters that XML must escape, plus a two-byte UTF-8 character.
    list.VaddKeyAttributeString ("a<b & \"c\" 'd' >\xc3\xa9");
    list.VaddKeyAttributeFloat (0.3f);
    list.VaddKeyAttributeFloat (123456.789f);

    for (auto form : {Form::deviceAttribute, Form::keyAttribute})
    {
        const auto xmlText = "<OWNER>" + written (list, form) + "</OWNER>";
        auto xml = VparseElement (xmlText);
        ASSERT_NE (xml, nullptr) << xmlText;
        VDeviceGenericParameterID back;
        back.VloadAttributesXML (*xml, form);
        ASSERT_EQ (back.VgetEntryCount(), list.VgetEntryCount());
        // Comparing bytes and not numbers exposes a loss in the last bit when 1/3 or 0.3f passes
        // through decimal text.
        EXPECT_EQ (VhexOf (usedBytes (back)), VhexOf (usedBytes (list))) << xmlText;
    }
}

TEST (VDeviceGenericParameterIDTest, DoublesAreWrittenInTheirShortestExactForm)
{
    VDeviceGenericParameterID list;
    list.VaddKeyAttributeDouble (0.1);
    list.VaddKeyAttributeDouble (1.0 / 3.0);
    list.VaddKeyAttributeDouble (-2.5);
    list.VaddKeyAttributeFloat (0.3f);
    EXPECT_EQ (list.VgetValueText (0), "0.1");
    EXPECT_EQ (list.VgetValueText (1), "0.3333333333333333");
    EXPECT_EQ (list.VgetValueText (2), "-2.5");
    // A float gets the shortest text that is exact for a float. Widened to a double first, 0.3f
    // would show as 0.30000001192092896.
    EXPECT_EQ (list.VgetValueText (3), "0.3");
}

// Has its own name because GoogleTest does not allow TEST and TEST_F in one suite.
class VDeviceGenericNumberTest : public VTempDataFolder
{
};

TEST_F (VDeviceGenericNumberTest, UnderflowReadsAsZeroAndOverflowIsRefused)
{
    struct Case { const char* value; int type; const char* writtenBack; bool refused; };
    // Type 10 is a double and 13 a float. Too small a number becomes plain 0, even when negative,
    // whereas too large a number is refused and its entry stays at 0. The size of the whole number
    // counts, not its exponent: e290 fits a double, but the long mantissa before it does not let
    // it. The float limit is about 3.4e38, so 3e38 loads and -3.5e38 does not.
    const Case cases[] = {
        { "1e-400", 10, "0", false },
        { "-1e-400", 10, "0", false },
        { "0.0000000001e-399", 10, "0", false },
        { "2.5e3", 10, "2500", false },
        { "inf", 10, "inf", false },
        { "1e400", 10, "0", true },
        { "-1e400", 10, "0", true },
        { "100000000000000000000e290", 10, "0", true },
        { "1e-50", 13, "0", false },
        { "1e39", 13, "0", true },
        { "-3.5e38", 13, "0", true },
        { "3e38", 13, "3e+38", false },
    };
    for (const auto& c : cases)
    {
        VLogCapture log (2);
        auto list = loaded ("<DEV_ATTR T=\"" + juce::String (c.type) + "\" V=\"" + c.value + "\"/>");
        ASSERT_EQ (list.VgetEntryCount(), 1) << c.value;
        EXPECT_EQ (list.VgetValueText (0), c.writtenBack) << c.value;
        // Compared with the flag in both directions, so an underflow that logged a refusal would
        // fail as well.
        EXPECT_EQ (log.contains ("VDeviceGenericParameterID::VloadAttributesXML: Refused unreadable or out-of-range number: " + juce::String (c.value)),
                   c.refused) << c.value;
    }
}

TEST (VDeviceGenericParameterIDTest, FailedWriteStopsAtOnce)
{
    VDeviceGenericParameterID list;
    list.VaddKeyAttributeUInt8 (1);
    list.VaddKeyAttributeUInt8 (2);
    VLimitedOutputStream stream (5);
    EXPECT_FALSE (list.VwriteDeviceAttributesXML (stream));
    // Five accepted writes cover the first element and the opening of the second, so this text
    // also depends on how an element is split into writes.
    EXPECT_EQ (stream.text(), "\n<DEV_ATTR  T=\"2\" V=\"1\"> </DEV_ATTR>\n<DEV_ATTR ");
}

TEST (VDeviceGenericParameterIDTest, CopyTakesEntriesAndRebuildsPositions)
{
    VDeviceGenericParameterID source;
    uint8_t big[200] = {};
    // A mark in the last byte of the big value shows that it was copied to its end.
    big[199] = 0x42;
    source.VaddKeyAttributeBinary (big, 200);
    source.VaddKeyAttributeString ("tail");

    VDeviceGenericParameterID copy;
    copy.VaddKeyAttributeUInt8 (1);
    copy.VcopyFrom (&source);
    // A null source changes nothing, as the checks below still find the copied content.
    copy.VcopyFrom (nullptr);
    EXPECT_EQ (copy.VgetCapacity(), source.VgetCapacity());
    EXPECT_EQ (VhexOf (usedBytes (copy)), VhexOf (usedBytes (source)));
    juce::String tail;
    ASSERT_TRUE (copy.VgetKeyAttributeString (1, tail));
    EXPECT_EQ (tail, "tail");
    const uint8_t* data = nullptr;
    int size = 0;
    ASSERT_TRUE (copy.VgetKeyAttributeBinary (0, data, size));
    // Entry 0 starts at position 0, so a shared buffer would give exactly this address.
    EXPECT_NE (data, source.VgetValueBuffer());
    EXPECT_EQ (data[199], 0x42);
}
