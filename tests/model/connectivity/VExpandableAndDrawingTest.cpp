/*
 * Checks what components read from and write to XML, and what they produce as web script fields
 * and as DXF drawings. The expandable-component tests load one element through loadElement and
 * compare its state with the attributes written back. The output tests need defineModule first,
 * then place modules in a document and compare the generated text. Drawing also goes through a
 * shared export state, which a test resets after use so that its offsets do not reach the next
 * one.
 */
#include "VConnectivityTestDoubles.h"

#include "model/connectivity/VDragableComponent.h"
#include "export/dxf/VDXFExportState.h"
#include "../../export/dxf/VDXFTestSupport.h"

namespace
{
// Only attributes are read, so the tag name in the tests' XML is arbitrary. The component has no
// document or parent.
std::unique_ptr<VDragableComponent> loadElement (const juce::String& xml)
{
    auto element = juce::parseXML (xml);
    auto component = std::make_unique<VDragableComponent>();
    component->VobjectInitialize();
    EXPECT_TRUE (component->VloadXMLAttribute (*element));
    return component;
}

// Returns just the attribute text, with a space before each attribute and no tag around it.
juce::String attributesOf (VBaseObject& object)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE (object.VsaveXMLAttribute (out, nullptr, nullptr));
    return out.toString();
}
} // namespace

using VExpandableComponentTest = VConnectivityTest;

// With the flag set the list has 257 entries whatever the XML names, and unnamed ones are empty
// strings. Saving skips the empty ones, so a single name comes back as a single attribute.
TEST_F (VExpandableComponentTest, DynamicNamesLoadAsAFullListAndSaveOnlyWhatIsSet)
{
    auto element = loadElement (R"(<E HAS_DYN_NAME="TRUE" DYN_NAME_3="Lobby &amp; Bar"/>)");
    ASSERT_EQ (element->VgetDynamicDisplayNames().size(), 257);
    EXPECT_EQ (element->VgetDynamicDisplayNames()[3], "Lobby & Bar");
    EXPECT_EQ (element->VgetDynamicDisplayNames()[0], "");
    const auto saved = attributesOf (*element);
    EXPECT_TRUE (saved.contains (R"( HAS_DYN_NAME="TRUE")"));
    EXPECT_TRUE (saved.contains (R"( DYN_NAME_3="Lobby &amp; Bar")"));
    // First and last position are equal only when the text occurs once.
    EXPECT_EQ (saved.indexOf ("DYN_NAME_"), saved.lastIndexOf ("DYN_NAME_"));

    // Names without the flag are not read.
    EXPECT_TRUE (loadElement (R"(<E DYN_NAME_3="x"/>)")->VgetDynamicDisplayNames().isEmpty());
}

// Flags and direction are separate settings. "vertical" in lower case does not count as vertical,
// and "true" does not set the per-input flag, while PER_CARD is expected to accept "1". The
// direction is written for per-input and per-output elements; a per-card element loads it but does
// not save it, which a null savedDirection stands for.
TEST_F (VExpandableComponentTest, SettingsReadOnlyTheirExactTextsAndWriteDirectionOnlyForChannels)
{
    struct Case { const char* xml; bool perInput, perCard, vertical; const char* savedDirection; };
    const Case cases[] = {
        { R"(<E PER_INPUT="TRUE" CHANNEL_DIRECTION="Vertical"/>)", true, false, true, R"(CHANNEL_DIRECTION="Vertical")" },
        { R"(<E PER_INPUT="TRUE" CHANNEL_DIRECTION="vertical"/>)", true, false, false, R"(CHANNEL_DIRECTION="Horizontal")" },
        { R"(<E PER_CARD="TRUE" CHANNEL_DIRECTION="Vertical"/>)", false, true, true, nullptr },
        { R"(<E PER_INPUT="true" PER_CARD="1"/>)", false, true, false, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.xml);
        auto element = loadElement (c.xml);
        EXPECT_EQ (element->VisPerInput(), c.perInput);
        EXPECT_EQ (element->VisPerCard(), c.perCard);
        EXPECT_EQ (element->VisVertical(), c.vertical);
        const auto saved = attributesOf (*element);
        if (c.savedDirection != nullptr)
            EXPECT_TRUE (saved.contains (c.savedDirection)) << saved;
        else
            EXPECT_FALSE (saved.contains ("CHANNEL_DIRECTION")) << saved;
    }

    // Compares the whole tail of the attribute text, so the order counts too. The direction
    // appears although the XML has none, because PER_OUTPUT is set and the default is horizontal.
    auto element = loadElement (R"(<E DYN_MAX_OFFSET="-2" DYN_OUTPUT_MAX="TRUE" MULTI_X_OFFSET="40" PER_OUTPUT="TRUE"/>)");
    EXPECT_EQ (attributesOf (*element).fromFirstOccurrenceOf (" DYN_MAX_OFFSET", true, false),
               juce::String (R"( DYN_MAX_OFFSET="-2" DYN_OUTPUT_MAX="TRUE" PER_OUTPUT="TRUE" CHANNEL_DIRECTION="Horizontal" MULTI_X_OFFSET="40")"));
}

TEST_F (VExpandableComponentTest, ClonesCopyTheSettingsButNeverTheExpansionMark)
{
    auto source = loadElement (R"(<E HAS_DYN_NAME="TRUE" DYN_NAME_0="A" PER_OUTPUT="TRUE" MULTI_Y_OFFSET="25"/>)");
    // A non-zero mark on the source makes the later check for 0 on the target meaningful.
    source->expansionCopy = 1;
    VDragableComponent target;
    target.VobjectInitialize();
    source->VobjectClone (&target, false);
    EXPECT_EQ (target.expansionCopy, 0);
    EXPECT_TRUE (target.VisPerOutput());
    EXPECT_EQ (target.multipleYOffset, 25);
    EXPECT_EQ (target.VgetDynamicDisplayNames()[0], "A");

    // A sizable component that is not expandable has no list to receive the names, so the call
    // logs an error instead of copying.
    VSizableComponent plain;
    plain.VobjectInitialize();
    source->VcloneDynamicDisplayNames (&plain);
    EXPECT_EQ (errorsContaining ("VExpandableComponent::VcloneDynamicDisplayNames: Invalid object type!"), 1);
}

//==============================================================================
using VComponentOutputTest = VConnectivityTest;

// The web y is the component's y plus 30, here 40 + 30 = 70, while x is written as it is. The line
// break in the name becomes a space so that the label stays on one script line.
TEST_F (VComponentOutputTest, WebFieldsListPositionSizeColoursAndTheNameOnOneLine)
{
    defineModule ("G_0_T_4_IN=\"1\"");
    VTestDocument document;
    auto* module = document.VaddModule ("Main\nHall");
    module->VsetPosition (20, 40);
    module->VsetSize (100, 30);

    juce::MemoryOutputStream html, script;
    ASSERT_TRUE (module->VgenerateWebFiles (&html, &script, nullptr, nullptr, nullptr));
    EXPECT_EQ (script.toString(), "x:20, y:70, width:100, height:30,\n"
                                  "fontSize:15, objColor:\"black\", borderColor:\"darkslategrey\", textColor:\"white\",\n"
                                  "objLabel:\"Main Hall\",\n");

    // Without a definition (or a stream) nothing is written.
    VNamedComponent bare;
    bare.VobjectInitialize();
    juce::MemoryOutputStream other;
    // Both refused calls log the same message, hence the count of 2 below.
    EXPECT_FALSE (bare.VgenerateWebFiles (&html, &other, nullptr, nullptr, nullptr));
    EXPECT_FALSE (module->VgenerateWebFiles (&html, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ (other.getDataSize(), 0u);
    EXPECT_EQ (errorsContaining ("VSizableComponent::VgenerateWebFiles: null file stream! Abort!"), 2);
}

TEST_F (VComponentOutputTest, WebFieldsCannotBreakOutOfTheirScriptAndReportFailedWrites)
{
    defineModule ("G_0_T_4_IN=\"1\"");
    VTestDocument document;
    auto* module = document.VaddModule ("Hall \"A\"</script><script>alert(1)</script>\r\nB");
    module->VsetColours ("red\", x:\"", "blue", "white" + juce::String::charToString (0x2028));

    juce::MemoryOutputStream html, script;
    ASSERT_TRUE (module->VgenerateWebFiles (&html, &script, nullptr, nullptr, nullptr));
    const auto text = script.toString();
    EXPECT_EQ (text, "x:0, y:30, width:10, height:10,\n"
                     "fontSize:15, objColor:\"red\\\", x:\\\"\", borderColor:\"blue\", textColor:\"white\\u2028\",\n"
                     "objLabel:\"Hall \\\"A\\\"\\u003C/script\\u003E\\u003Cscript\\u003Ealert(1)\\u003C/script\\u003E\\r B\",\n");
    EXPECT_FALSE (text.containsIgnoreCase ("</script"));
    // Removing the line feeds shortens the text by exactly 3, so none came from the name or the
    // colours.
    EXPECT_EQ (text.removeCharacters ("\n").length() + 3, text.length()) << "exactly the three line ends of the fields";

    // A stream that refuses a write makes the call fail, whichever write it is.
    for (int accepted = 0; accepted < 2; ++accepted)
    {
        // Lets 0 writes through in the first round and 1 in the second, so the failure falls on a
        // different write each time.
        VFailingOutputStream failing (accepted);
        EXPECT_FALSE (module->VgenerateWebFiles (&html, &failing, nullptr, nullptr, nullptr)) << accepted;
    }
}

// Moving the third module to display order 3 leaves a gap after the second. Drawing stops there,
// so the third name must be missing from the output.
TEST_F (VComponentOutputTest, APageDrawsItsChildrenInDisplayOrderUntilTheFirstGap)
{
    using namespace VDXFTestSupport;
    defineModule ("G_0_T_4_IN=\"1\"");
    VTestDocument document;
    document.VsetDrawingPage (true);
    auto* first = document.VaddModule ("First");
    auto* second = document.VaddModule ("Second");
    auto* third = document.VaddModule ("Third");
    first->VsetPosition (20, 40);
    first->VsetSize (100, 30);
    second->VsetColours ("red", "transparent", "white");
    third->VsetDisplayOrder (3);

    juce::MemoryOutputStream out;
    int32_t handle = 1000;
    ASSERT_TRUE (document.VgenerateDXF (out, { 50, 50 }, { 0, 0 }, &handle));
    // The export state is a shared instance and keeps the page's offset after the call. It is
    // checked first and then reset for later tests.
    EXPECT_EQ (VDXFExportState::VgetInstance().containerOffsetX, 50);
    VDXFExportState::VgetInstance().Vreset();

    const auto lines = linesOf (out);
    // Each named block: fill, outline, name bar, name text; the points add their labels.
    const auto texts = valuesOf (lines, "1");
    // Names are written as one \U+ code per character, so the plain word would not be found in the
    // drawing.
    EXPECT_TRUE (texts.joinIntoString ("|").contains ("\\U+0046\\U+0069\\U+0072\\U+0073\\U+0074")); // "First"
    EXPECT_FALSE (out.toString().contains ("\\U+0054\\U+0068\\U+0069\\U+0072\\U+0064"));             // "Third"

    // The first block's fill starts at (50 + 20, 50 - 40) and the name is drawn at
    // half the font size; the transparent border of the second is white.
    EXPECT_TRUE (valuesOf (lines, "10").contains ("70"));
    EXPECT_TRUE (valuesOf (lines, "20").contains ("10"));
    EXPECT_TRUE (valuesOf (lines, "40").contains ("7"));
    EXPECT_TRUE (valuesOf (lines, "420").contains (juce::String (0xFFFFFF)));
    // The handle counter moves on by one for every group 5 value in the output: with 20 such
    // values it would end at 1020.
    EXPECT_EQ (handle, 1000 + (int) valuesOf (lines, "5").size());
}

// The module gives the page something to draw, and the refused write must come back through the
// document as false.
TEST_F (VComponentOutputTest, ADrawingStopsAtTheFirstFailedWrite)
{
    defineModule ("G_0_T_4_IN=\"1\"");
    VTestDocument document;
    document.VsetDrawingPage (true);
    document.VaddModule ("First");
    VDXFTestSupport::FailingOutputStream out;
    int32_t handle = 1000;
    EXPECT_FALSE (document.VgenerateDXF (out, { 50, 50 }, { 0, 0 }, &handle));
}
