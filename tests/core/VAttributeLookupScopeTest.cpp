// Attribute look-ups answered from a scope's table give exactly what the element's own
// look-up gives: the same attribute (by address), or none.
#include "core/VAttributeLookupScope.h"
#include "core/VVarConversion.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
std::unique_ptr<juce::XmlElement> parsedElement (const char* text)
{
    auto element = juce::parseXML (juce::String::fromUTF8 (text));
    EXPECT_NE (element, nullptr) << text;
    return element;
}

/** Every name asked, in order, then backwards, then each twice: a table that tries the
    attribute after the last found is asked out of order as well as in order. */
std::vector<juce::String> lookUpOrder (const juce::StringArray& names)
{
    std::vector<juce::String> order (names.begin(), names.end());
    for (int i = names.size(); --i >= 0;)
        order.push_back (names[i]);
    for (const auto& name : names)
    {
        order.push_back (name);
        order.push_back (name);
    }
    return order;
}
} // namespace

TEST (VAttributeLookupScopeTest, ScopedLookUpsAnswerAsTheElementsOwn)
{
    juce::String many ("<E");
    for (int i = 0; i < 50; ++i)
        many << " A" << i << "=\"" << i << "\"";
    many << "/>";

    struct Case
    {
        juce::String xml;
        juce::StringArray asked;
    };
    const juce::StringArray common { "DEF_ID", "COMP_ID", "NAME", "EMPTY", "WIDTH", "MISSING", "name", "", "X", "Y",
                                     "DEF_IDX", "DEF_I", "A", "A3", "A49", "B", juce::String::fromUTF8 ("\xc3\xa9"),
                                     juce::String::fromUTF8 ("N\xc3\xa9") };
    const Case cases[] = {
        { "<E DEF_ID=\"1\" COMP_ID=\"2\" NAME=\"x\" EMPTY=\"\" WIDTH=\"10\" X=\"-3\"/>", common },
        // A repeated name: the first of them answers, wherever the last look-up stopped.
        { "<E A=\"1\" B=\"2\" A=\"3\" B=\"4\" A=\"5\"/>", common },
        { "<E/>", common },
        // More attributes than a table holds: the toolkit answers.
        { many, common },
        // A name beyond ASCII (which only code makes, never the parser): the toolkit answers.
        { {}, common },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.xml);
        auto element = c.xml.isNotEmpty() ? parsedElement (c.xml.toRawUTF8()) : std::make_unique<juce::XmlElement> ("E");
        ASSERT_NE (element, nullptr);
        if (c.xml.isEmpty())
            for (const char* name : { "DEF_ID", "\xc3\xa9", "N\xc3\xa9", "NAME" })
                element->setAttribute (juce::Identifier (juce::String::fromUTF8 (name)), name);
        std::vector<const juce::String*> expected;
        const auto order = lookUpOrder (c.asked);
        for (const auto& name : order)
            expected.push_back (VUtility::VfindAttribute (*element, name));

        const VAttributeLookupScope scope (*element);
        for (size_t i = 0; i < order.size(); ++i)
            EXPECT_EQ (VUtility::VfindAttribute (*element, order[i]), expected[i]) << "look-up " << i << ": " << order[i];
    }
}

TEST (VAttributeLookupScopeTest, NestedScopesServeTheirOwnElementsAndRestoreTheOuter)
{
    auto outer = parsedElement ("<O NAME=\"outer\" WIDTH=\"1\"/>");
    auto inner = parsedElement ("<I NAME=\"inner\" HEIGHT=\"2\"/>");
    ASSERT_NE (outer, nullptr);
    ASSERT_NE (inner, nullptr);
    const auto check = [&]
    {
        EXPECT_EQ (*VUtility::VfindAttribute (*outer, "NAME"), "outer");
        EXPECT_EQ (*VUtility::VfindAttribute (*inner, "NAME"), "inner");
        EXPECT_EQ (VUtility::VfindAttribute (*outer, "HEIGHT"), nullptr);
        EXPECT_EQ (VUtility::VfindAttribute (*inner, "WIDTH"), nullptr);
    };

    const VAttributeLookupScope outerScope (*outer);
    check();
    {
        const VAttributeLookupScope innerScope (*inner);
        check();
    }
    check();
}
