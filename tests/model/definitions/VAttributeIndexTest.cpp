#include "VDefinitionTestSupport.h"

#include "model/definitions/VAttributeIndex.h"

namespace
{
/** What the element's own look-up answers: the first attribute of the name, or null. */
const juce::String* elementAnswer (const juce::XmlElement& element, const juce::String& name)
{
    return element.hasAttribute (name) ? &element.getStringAttribute (name) : nullptr;
}

void expectSameAnswers (const juce::XmlElement& element, const juce::StringArray& names)
{
    const VAttributeIndex index (element);
    for (auto& name : names)
    {
        EXPECT_EQ (index.Vfind (name), elementAnswer (element, name)) << name;
        EXPECT_EQ (index.VgetText (name), element.getStringAttribute (name)) << name;
        EXPECT_EQ (index.VreadFlag (name), element.getStringAttribute (name) == "TRUE" || element.getStringAttribute (name) == "1") << name;
    }
}
} // namespace

TEST (VAttributeIndexTest, AnswersAsTheElementDoesForEveryKindOfName)
{
    // Duplicates (the first counts), an empty value, names differing only in case or by
    // a prefix, a non-ASCII value, and names the element lacks.
    const auto utf8 = [] (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); };
    auto element = VparseTestXml (utf8 (
        "<IO G_0_T_0_IN=\"2\" G_0_T_0_IN_0=\"first\" G_0_T_0_IN_0=\"second\" G_0_T_0_IN_1=\"\""
        " in_1=\"TRUE\" IN_1=\"1\" IN_10=\"FALSE\" NAME=\"\xe6\xb0\xb4\" OUT_1=\"TRUE\" OUT_1=\"FALSE\"/>"));
    ASSERT_NE (element, nullptr);
    ASSERT_EQ (element->getNumAttributes(), 10);
    expectSameAnswers (*element, { "G_0_T_0_IN", "G_0_T_0_IN_0", "G_0_T_0_IN_1", "G_0_T_0_IN_2", "G_0_T_0",
                                   "in_1", "IN_1", "In_1", "IN_10", "IN_100", "IN_", "NAME", "NAM",
                                   "OUT_1", "OUT_2", "" });

    const VAttributeIndex index (*element);
    ASSERT_NE (index.Vfind ("G_0_T_0_IN_0"), nullptr);
    EXPECT_EQ (*index.Vfind ("G_0_T_0_IN_0"), "first");
    EXPECT_TRUE (index.VreadFlag ("OUT_1"));
}

TEST (VAttributeIndexTest, AnElementWithoutAttributesAndOneAboveTheLimitAnswerAsTheyDo)
{
    auto empty = VparseTestXml ("<IO/>");
    ASSERT_NE (empty, nullptr);
    expectSameAnswers (*empty, { "IN_1", "" });

    // Past the limit every look-up goes to the element itself.
    juce::String text ("<IO");
    for (int i = 0; i <= VAttributeIndex::maxIndexedAttributes; ++i)
        text << " A_" << i << "=\"" << i << "\"";
    text << " A_7=\"again\"/>";
    auto large = VparseTestXml (text);
    ASSERT_NE (large, nullptr);
    ASSERT_GT (large->getNumAttributes(), VAttributeIndex::maxIndexedAttributes);
    expectSameAnswers (*large, { "A_0", "A_7", "A_1024", "A_1025", "B" });
}
