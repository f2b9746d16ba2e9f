#include "support/VRegressionInput.h"

#include "core/VXmlEnvelope.h"
#include "core/VXmlReader.h"
#include "protocols/VDSPGenericParameterID.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>

namespace
{
std::string savedTextBytesOf (const juce::MemoryBlock& block)
{
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

std::string savedTextBytesOf (const juce::String& text)
{
    return std::string (text.toRawUTF8());
}

/** The element read from bytes through the project's reader, then loaded; null when
    the reader refuses the bytes. */
std::unique_ptr<VDSPGenericParameterID> load (const juce::MemoryBlock& bytes)
{
    auto element = VUtility::VparseXml (bytes);
    if (element == nullptr)
        return {};
    auto parameter = std::make_unique<VDSPGenericParameterID>();
    parameter->VloadXML (*element);
    return parameter;
}

juce::MemoryBlock save (VDSPGenericParameterID& parameter)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE (parameter.VwriteXML (out));
    return out.getMemoryBlock();
}

juce::MemoryBlock blockOf (const std::string& text)
{
    return juce::MemoryBlock (text.data(), text.size());
}
} // namespace

TEST (VSavedTextRoundTripTest, WriterWritesEveryByteTheTextHolds)
{
    // A text built from a non-shortest form ('D' as C1 84) decodes to fewer bytes than
    // it holds; counting the decoded bytes cut the tail of every saved text.
    const char raw[] = "Zone\xC1\x84\"/>";
    const auto text = juce::String::fromUTF8 (raw, (int) std::strlen (raw));
    juce::MemoryOutputStream out;
    ASSERT_TRUE (VUtility::VwriteToStream (out, text));
    EXPECT_EQ (savedTextBytesOf (out.getMemoryBlock()), std::string (raw));
}

TEST (VSavedTextRoundTripTest, EveryLoadedTextSurvivesSaveAndLoadByteForByte)
{
    const char* const texts[] = {
        "Zone 1",
        "Zone \xC3\xA9t\xC3\xA9",                          // two-byte letters
        "\xE9\x80\x9A\xE9\x81\x93 3",                      // three-byte letters
        "\xF0\x9F\x8E\xB5 A&B <C> \"q\" 'a'",              // four-byte letter and reserved characters
        "\xEF\xBF\xBD\xF4\x8F\xBF\xBF",                    // U+FFFD, U+10FFFF
    };
    for (const auto* text : texts)
    {
        const auto escaped = savedTextBytesOf (VUtility::VescapeXMLString (juce::String::fromUTF8 (text)));
        const auto element = "<GENERIC_CONTROL IP=\"" + escaped + "\" DSP_UNIT=\"" + escaped + "\">"
                             "<KEY_ATTR T=\"12\" V=\"" + escaped + "\"/><DEV_ATTR T=\"12\" V=\"" + escaped + "\"/></GENERIC_CONTROL>";

        auto first = load (blockOf (element));
        ASSERT_NE (first, nullptr) << text;
        const auto saved = save (*first);
        auto second = load (saved);
        ASSERT_NE (second, nullptr) << savedTextBytesOf (saved);
        EXPECT_EQ (savedTextBytesOf (save (*second)), savedTextBytesOf (saved)) << text;

        juce::String keyText, deviceText;
        ASSERT_TRUE (second->VgetKeyAttributeString (0, keyText));
        ASSERT_TRUE (second->VgetDeviceKeyAttributes().VgetKeyAttributeString (0, deviceText));
        EXPECT_EQ (savedTextBytesOf (second->VgetIPAddressText()), text);
        EXPECT_EQ (savedTextBytesOf (second->VgetDSPUnit()), text);
        EXPECT_EQ (savedTextBytesOf (keyText), text);
        EXPECT_EQ (savedTextBytesOf (deviceText), text);
    }
}

// The fuzzed elements held texts in non-shortest UTF-8 that lost their tails when
// saved, so the saved element no longer parsed. They are refused when read; any
// element that is read must come back from its save unchanged.
TEST (VSavedTextRoundTripTest, OverlongTextsAreRefusedWhenRead)
{
    struct Input { const char* target; const char* name; };
    const Input inputs[] = {
        { "key_attributes", "keyattr_overlong_utf8_truncated_write.xml" },
        { "key_attributes", "write_overlong_utf8_drops_bytes.xml" },
        { "third_party_element", "3p_overlong_utf8_truncated_write.bin" },
    };
    for (const auto& input : inputs)
    {
        auto bytes = VregressionBytes (input.target, input.name);
        ASSERT_GT (bytes.getSize(), 0u) << input.name;
        juce::String reason;
        EXPECT_EQ (VUtility::VparseXml (bytes, &reason), nullptr) << input.name;
        EXPECT_TRUE (reason.startsWith ("not valid UTF-8 at byte ")) << input.name << ": " << reason;

        if (auto parameter = load (bytes))
        {
            const auto saved = save (*parameter);
            auto again = load (saved);
            ASSERT_NE (again, nullptr) << savedTextBytesOf (saved);
            EXPECT_EQ (savedTextBytesOf (save (*again)), savedTextBytesOf (saved));
        }
    }
}
