// Attribute writing and reading: numbers and texts come out as juce::String and the
// escaping always wrote them, and a missing attribute is told from an empty one.
#include "core/VVarConversion.h"
#include "core/VXmlEnvelope.h"
#include "model/object/VXmlAttribute.h"
#include "model/params/VParamXml.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace
{
// Runs the given writer on a fresh stream and returns exactly the bytes it produced. The length
// comes from the stream and not from a terminator, so a missing or surplus byte shows in the
// comparison. A writer that returns false fails the calling test here.
template <typename Write>
std::string writtenBy (Write&& write)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE (write (out));
    return std::string (static_cast<const char*> (out.getData()), out.getDataSize());
}

// The UTF-8 bytes of the text as a std::string, so that a comparison goes byte by byte. toRawUTF8
// points into the juce::String, and the copy is made while that still lives.
std::string asStored (const juce::String& text)
{
    return text.toRawUTF8();
}
} // namespace

TEST (VXmlAttributeTest, NumbersAndTextsAreWrittenAsJuceStringsAndTheEscapingGiveThem)
{
    using A = VXmlAttribute;
    // The two limits have the most digits, and the smallest value has no positive counterpart in
    // 64 bits, so a writer that negates first would overflow on it.
    for (const int64_t value : { (int64_t) 0, (int64_t) -1, (int64_t) 42, std::numeric_limits<int64_t>::min(),
                                 std::numeric_limits<int64_t>::max() })
        EXPECT_EQ (writtenBy ([&] (auto& out) { return A::VwriteInt (out, "N", value); }),
                   " N=\"" + asStored (juce::String (value)) + "\"");
    // This is 2^64 - 1. Passed through a signed 64-bit number it would come out as -1.
    EXPECT_EQ (writtenBy ([] (auto& out) { return A::VwriteUInt (out, "U", std::numeric_limits<uint64_t>::max()); }),
               " U=\"18446744073709551615\"");
    // The 4 is the length in bytes: the trailing space belongs to the value and has to be written.
    EXPECT_EQ (writtenBy ([] (auto& out) { return A::VwriteBytes (out, "B", "1 2 ", 4); }), " B=\"1 2 \"");

    // Texts with and without what escaping replaces, valid and ill-formed, and one
    // longer than the writer's own buffer.
    const juce::String texts[] = { "", "plain", "a&b\"c'd<e>f", juce::String::fromUTF8 ("\xC3\xA9t\xC3\xA9 & <co>"),
                                   juce::String (juce::CharPointer_UTF8 ("bad\xC3(&")), juce::String (juce::CharPointer_UTF8 ("bad\xC3(")),
                                   juce::String::repeatedString ("x&", 400) };
    // VescapeXMLString is the reference, so the streaming writer has to agree with it byte for
    // byte. In the ill-formed texts 0xC3 announces a second byte that never follows; one of them
    // has an & later, which still needs escaping.
    for (const auto& text : texts)
        EXPECT_EQ (writtenBy ([&] (auto& out) { return A::VwriteEscaped (out, "T", text); }),
                   " T=\"" + asStored (VUtility::VescapeXMLString (text)) + "\"")
            << text;

    // Writing an empty text must return true and add nothing. A false here would break every chain
    // of writes joined with &&.
    EXPECT_EQ (writtenBy ([] (auto& out) { return VUtility::VwriteToStream (out, "\n<DSP_V") && VUtility::VwriteToStream (out, ""); }),
               "\n<DSP_V");
}

TEST (VXmlAttributeTest, AMissingAttributeGivesTheDefaultAndAnEmptyOneReadsAsEmpty)
{
    // EMPTY is present without characters and MISSING is never set. The checks below rest on that
    // difference.
    juce::XmlElement element ("E");
    element.setAttribute ("NUM", "12");
    element.setAttribute ("EMPTY", "");
    element.setAttribute ("FLAG", "TRUE");
    element.setAttribute ("NEG", "-1");
    element.setAttribute ("ODD", " +7x");

    EXPECT_EQ (VXmlAttribute::VreadInt (element, "NUM", 5), 12);
    // The default 5 stands in for an absent attribute only; an empty one is read as a number and
    // gives 0.
    EXPECT_EQ (VXmlAttribute::VreadInt (element, "EMPTY", 5), 0);
    EXPECT_EQ (VXmlAttribute::VreadInt (element, "MISSING", 5), 5);
    EXPECT_EQ (VXmlAttribute::VreadInt (element, "NEG", 5), -1);
    // Leading space and plus sign are passed over and reading stops at the x, so " +7x" gives 7.
    EXPECT_EQ (VXmlAttribute::VreadInt (element, "ODD", 5), 7);

    EXPECT_EQ (VParamXml::VgetInt64Attribute (element, "NEG", 9), -1);
    EXPECT_EQ (VParamXml::VgetInt64Attribute (element, "EMPTY", 9), 0);
    EXPECT_EQ (VParamXml::VgetInt64Attribute (element, "MISSING", 9), 9);

    EXPECT_TRUE (VUtility::VreadFlagAttribute (element, "FLAG"));
    // With a default of true, an empty flag still gives false, because the default applies only
    // where the attribute is absent.
    EXPECT_FALSE (VUtility::VreadFlagAttribute (element, "EMPTY", true));
    EXPECT_TRUE (VUtility::VreadFlagAttribute (element, "MISSING", true));
    EXPECT_FALSE (VUtility::VreadFlagAttribute (element, "MISSING"));

    // Asserted and not just expected, since the next line dereferences the pointer.
    ASSERT_NE (VUtility::VfindAttribute (element, "EMPTY"), nullptr);
    EXPECT_TRUE (VUtility::VfindAttribute (element, "EMPTY")->isEmpty());
    EXPECT_EQ (*VUtility::VfindAttribute (element, "NUM"), "12");
    EXPECT_EQ (VUtility::VfindAttribute (element, "MISSING"), nullptr);
    EXPECT_EQ (VUtility::VfindAttribute (element, "num"), nullptr) << "names are compared as they are";
    EXPECT_EQ (VUtility::VfindAttribute (juce::XmlElement ("NONE"), "NUM"), nullptr);
}

TEST (VXmlAttributeTest, TagNamesMatchInAnyCaseAsTheElementsOwnTest)
{
    struct Case { const char* tag; const char* name; };
    // The literal before "DSP_V" is split because a hex escape takes in every hex digit after it,
    // and the D would become part of \xA9.
    const Case cases[] = { { "PRESET", "PRESET" }, { "preset", "PRESET" }, { "PreSet", "PRESET" }, { "PRESETS", "PRESET" },
                           { "PRESE", "PRESET" }, { "DSP_V", "DSP_V" }, { "DSP_W", "DSP_V" }, { "\xC3\xA9" "DSP_V", "DSP_V" },
                           { "DSP_\xC3\xA9", "DSP_V" }, { "P\xC3\xA9", "PRESET" }, { "\xC4\xB1n", "IN" } };
    // The expected result is what juce's own hasTagName says, not a fixed value, so both have to
    // fold case alike outside ASCII too, as with the dotless i against "IN".
    for (const auto& c : cases)
    {
        const juce::XmlElement element (juce::String::fromUTF8 (c.tag));
        EXPECT_EQ (VUtility::VhasTagName (element, c.name), element.hasTagName (c.name)) << c.tag;
    }
    // A text element carries its characters as text and has no tag name, so "PRESET" as content
    // must not match.
    const std::unique_ptr<juce::XmlElement> text (juce::XmlElement::createTextElement ("PRESET"));
    EXPECT_FALSE (VUtility::VhasTagName (*text, "PRESET"));
}

TEST (VXmlAttributeTest, OwnTextHoldsNoStorageOfTheParsedElement)
{
    // A kept text that shared the element's storage would hold the parsed document's
    // memory for as long as the object lives.
    auto element = juce::parseXML (juce::String::fromUTF8 ("<E NAME=\"Gain \xc3\xa9\" COLOUR=\"black\" EMPTY=\"\"/>"));
    ASSERT_NE (element, nullptr);
    const juce::String shared ("black");
    // Copies of a juce::String share one reference-counted buffer, so equal addresses mean shared
    // storage and different ones a separate copy.
    const auto storage = [] (const juce::String& text) { return (const void*) text.getCharPointer().getAddress(); };

    struct Case { const char* name; const char* expected; bool isShared; };
    for (const auto& c : { Case { "NAME", "Gain \xc3\xa9", false }, Case { "COLOUR", "black", true },
                           Case { "EMPTY", "", false }, Case { "MISSING", "", false } })
    {
        SCOPED_TRACE (c.name);
        const auto text = VXmlAttribute::VreadOwnText (*element, c.name, shared);
        EXPECT_EQ (text, juce::String::fromUTF8 (c.expected));
        // Empty texts are left out because juce gives them all one static buffer; their addresses
        // would be equal without anything being held.
        if (const auto* inElement = VUtility::VfindAttribute (*element, c.name); inElement != nullptr && text.isNotEmpty())
        {
            EXPECT_NE (storage (text), storage (*inElement));
        }
        // A text equal to the shared one comes back as that very string, so "black" costs no new
        // storage and still lets go of the element.
        if (c.isShared)
        {
            EXPECT_EQ (storage (text), storage (shared));
        }
    }
}
