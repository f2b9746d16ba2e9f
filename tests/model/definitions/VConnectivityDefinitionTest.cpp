/*
 * Checks how connectivity, palette and IO card definitions read their XML attributes, including
 * malformed, repeated and out-of-range ones. Apart from the naming test, which calls static
 * functions, the tests pass short DEFINITION texts to the load helper and then compare what the
 * getters of the returned object answer. Where a log message is part of the expected result, the
 * capture is created before the load that writes it.
 */
#include "VDefinitionTestSupport.h"

#include "model/definitions/VAttributeIndex.h"
#include "model/definitions/VConnectivityObjectDefinition.h"
#include "model/definitions/VDefinitionLibraries.h"
#include "model/definitions/VDragableDefinition.h"
#include "model/definitions/VIOBoardDefinition.h"

namespace
{
// Parses the text, loads it into a new definition and checks the returned ID, where 0 means that
// the definition was refused. The object is returned even then, so that a caller can check what a
// refusal leaves in it. The element is destroyed on return, so the definition must hold its own
// copies of what it read. EXPECT is used because ASSERT cannot stand in a function that returns a
// value.
template <class Definition>
std::unique_ptr<Definition> load (const juce::String& xml, int expectedID = 1)
{
    auto element = VparseTestXml (xml);
    auto definition = std::make_unique<Definition>();
    EXPECT_EQ (definition->VloadXML (element.get()), expectedID) << xml;
    return definition;
}
} // namespace

using VConnectivityDefinitionTest = VDefinitionTest;

TEST_F (VConnectivityDefinitionTest, DimensionAndChannelNamesFollowTheirRule)
{
    using C = VConnectivityObjectDefinition;
    // The index counts direction fastest, then type, then group, with 3 directions and 21 types:
    // (group * 21 + type) * 3 + direction. So 64 is (1 * 21 + 0) * 3 + 1, which is G_1_T_0_OUT,
    // and 251 is the last of 4 * 21 * 3 = 252 dimensions. An index past the end gives an empty
    // name.
    EXPECT_EQ (C::VgetDimensionName (0), "G_0_T_0_IN");
    EXPECT_EQ (C::VgetDimensionName (2), "G_0_T_0_INOUT");
    EXPECT_EQ (C::VgetDimensionName (3), "G_0_T_1_IN");
    EXPECT_EQ (C::VgetDimensionName (64), "G_1_T_0_OUT");
    EXPECT_EQ (C::VgetDimensionName (251), "G_3_T_20_INOUT");
    EXPECT_EQ (C::VgetDimensionName (252), juce::String());
    EXPECT_EQ (C::VgetInputChannelName (128), "IN_128");
    EXPECT_EQ (C::VgetInputChannelName (129), juce::String());
    EXPECT_EQ (C::VgetOutputChannelName (1), "OUT_1");
}

TEST_F (VConnectivityDefinitionTest, PinCountsNamesAndFlags)
{
    // Point names are numbered from 0 and read only below the count of their dimension. G_1_T_0_IN
    // has a count of 1, so the name with index 1 must be ignored.
    auto d = load<VConnectivityObjectDefinition> (
        "<DEFINITION ID=\"1\"><IO SUPPORT_PROPAGATE=\"FALSE\" G_0_T_0_IN=\"1\" G_0_T_0_IN_0=\"Priority\""
        " G_1_T_0_IN=\"1\" G_1_T_0_IN_1=\"never read\" G_1_T_0_OUT=\"1\" G_1_T_0_OUT_0=\"\""
        " G_0_T_4_OUT=\"abc\" G_2_T_5_OUT=\"0\" G_3_T_20_INOUT=\" 3x\" G_3_T_20_INOUT_2=\"last\" IN_1_TO_64=\"TRUE\" IN_3=\"TRUE\"/></DEFINITION>");

    // A count is the leading integer of its text, after any blanks: \" 3x\" gives 3, while \"abc\"
    // gives 0.
    struct Case { int g, t, dir, count; };
    const Case counts[] = { { 0, 0, 0, 1 }, { 1, 0, 0, 1 }, { 1, 0, 1, 1 }, { 0, 4, 1, 0 }, { 2, 5, 1, 0 }, { 3, 20, 2, 3 } };
    for (auto& c : counts)
        EXPECT_EQ (d->VgetPinCount (c.g, c.t, c.dir), c.count) << c.g << " " << c.t << " " << c.dir;

    EXPECT_EQ (d->VgetPinName (0, 0, 0, 0), "Priority");
    EXPECT_EQ (d->VgetPinName (1, 0, 0, 1), juce::String());
    EXPECT_EQ (d->VgetPinName (1, 0, 1, 0), juce::String());
    EXPECT_EQ (d->VgetPinName (3, 20, 2, 2), "last");
    EXPECT_FALSE (d->VsupportsPropagation());
    EXPECT_TRUE (d->VhasPointGroup (3));
    // A dimension with a count of 0 does not make its group or type present: group 2 has only the
    // \"0\" and type 4 only the \"abc\".
    EXPECT_FALSE (d->VhasPointGroup (2));
    EXPECT_TRUE (d->VhasPointType (20));
    EXPECT_FALSE (d->VhasPointType (4));
    EXPECT_EQ (d->VgetInputCountChoices().size(), 64);
    EXPECT_EQ (d->VgetInputCountChoices().getFirst(), 1);
    EXPECT_TRUE (d->VgetOutputCountChoices().isEmpty());
}

TEST_F (VConnectivityDefinitionTest, CountChoicesFromRangesAndSingleChannels)
{
    struct Case { const char* io; juce::Array<int> inputs; juce::StringArray inputTexts; int numOutputs; };
    // Flags are case-sensitive, so IN_5 with \"true\" offers no choice, and channel 129 lies past
    // the last one, 128. The range row leaves its input columns empty because the loop checks it
    // separately: 2 to 64 gives 63 choices.
    const Case cases[] = {
        { "IN_2=\"TRUE\" IN_4=\"TRUE\" IN_5=\"true\"", { 2, 4 }, { "2", "4" }, 0 },
        { "IN_129=\"TRUE\"", {}, {}, 0 },
        { "IN_2_TO_64=\"TRUE\" OUT_1_TO_64=\"TRUE\"", {}, {}, 64 },
        { "OUT_3=\"TRUE\" OUT_128=\"TRUE\"", {}, {}, 2 },
    };
    for (auto& c : cases)
    {
        auto d = load<VConnectivityObjectDefinition> ("<DEFINITION ID=\"1\"><IO " + juce::String (c.io) + "/></DEFINITION>");
        if (juce::String (c.io).contains ("IN_2_TO_64"))
        {
            EXPECT_EQ (d->VgetInputCountChoices().size(), 63);
            EXPECT_EQ (d->VgetInputCountChoices().getFirst(), 2);
        }
        else
        {
            EXPECT_EQ (d->VgetInputCountChoices(), c.inputs) << c.io;
            EXPECT_EQ (d->VgetInputCountTexts(), c.inputTexts) << c.io;
        }
        EXPECT_EQ (d->VgetOutputCountChoices().size(), c.numOutputs) << c.io;
        EXPECT_TRUE (d->VsupportsPropagation());
    }
}

TEST_F (VConnectivityDefinitionTest, RepeatedDimensionKeepsTheFirstAndOversizedDimensionIsRefused)
{
    VLogCapture log (4);
    // The second element, spelt in lower case, is read into the same definition as the first. Its
    // repeated G_0_T_0_IN is dropped together with its names, while its other dimensions are still
    // considered.
    auto d = load<VConnectivityObjectDefinition> (
        "<DEFINITION ID=\"1\"><IO G_0_T_0_IN=\"2\" G_0_T_0_IN_0=\"first\"/>"
        "<io G_0_T_0_IN=\"5\" G_0_T_0_IN_0=\"second\" G_0_T_0_OUT=\"300\" G_0_T_0_OUT_256=\"spill\" G_0_T_0_INOUT=\"256\" G_0_T_0_INOUT_255=\"edge\"/></DEFINITION>");
    EXPECT_EQ (d->VgetPinCount (0, 0, 0), 2);
    EXPECT_EQ (d->VgetPinName (0, 0, 0, 0), "first");
    EXPECT_TRUE (log.contains ("VConnectivityObjectDefinition->VloadXML: Duplicate IO dimension data for :G_0_T_0_IN. Skipping!"));

    // 300 points would put names of index 256 and up on the next dimension's keys.
    EXPECT_EQ (d->VgetPinCount (0, 0, 1), 0);
    EXPECT_TRUE (log.contains ("Too many IO points for :G_0_T_0_OUT"));
    // OUT index 256 would share its key with INOUT index 0, so this must stay empty and not show
    // \"spill\". A count of 256 is the largest accepted, with 255 as its last index.
    EXPECT_EQ (d->VgetPinName (0, 0, 2, 0), juce::String());
    EXPECT_EQ (d->VgetPinCount (0, 0, 2), 256);
    EXPECT_EQ (d->VgetPinName (0, 0, 2, 255), "edge");
    EXPECT_EQ (d->VgetPinName (0, 0, 1, 256), juce::String());
}

TEST_F (VConnectivityDefinitionTest, AnIOElementTooLargeToIndexLoadsAsTheSameElementSmall)
{
    // Past the attribute index's limit every name is asked of the element instead: the
    // definition must come out the same, repeated names keeping their first value.
    const juce::String io ("G_0_T_0_IN=\"2\" G_0_T_0_IN_0=\"a\" G_0_T_0_IN_1=\"b\" G_0_T_0_IN=\"7\" G_3_T_20_INOUT=\"1\""
                           " G_3_T_20_INOUT_0=\"c\" IN_1=\"TRUE\" IN_1=\"FALSE\" IN_128=\"1\" IN_129=\"TRUE\" OUT_2=\"FALSE\""
                           " OUT_2=\"TRUE\" OUT_64=\"TRUE\"");
    juce::String filler;
    // The filler alone reaches the limit, so together with the attributes in io the large element
    // is sure to exceed it.
    for (int i = 0; i < VAttributeIndex::maxIndexedAttributes; ++i)
        filler << " F_" << i << "=\"x\"";

    auto small = load<VConnectivityObjectDefinition> ("<DEFINITION ID=\"1\"><IO " + io + "/></DEFINITION>");
    auto large = load<VConnectivityObjectDefinition> ("<DEFINITION ID=\"1\"><IO " + io + filler + "/></DEFINITION>");
    for (auto* d : { small.get(), large.get() })
    {
        EXPECT_EQ (d->VgetPinCount (0, 0, 0), 2);
        EXPECT_EQ (d->VgetPinName (0, 0, 0, 1), "b");
        EXPECT_EQ (d->VgetPinCount (3, 20, 2), 1);
        EXPECT_EQ (d->VgetPinName (3, 20, 2, 0), "c");
        // IN_1 keeps its first value, TRUE, and \"1\" counts as set for IN_128. OUT_2 is FALSE
        // first, so its later TRUE must not add it to the outputs.
        EXPECT_EQ (d->VgetInputCountChoices(), (juce::Array<int> { 1, 128 }));
        EXPECT_EQ (d->VgetOutputCountChoices(), (juce::Array<int> { 64 }));
    }
}

TEST_F (VConnectivityDefinitionTest, ManufacturerAndPaletteFields)
{
    auto d = load<VDragableDefinition> ("<DEFINITION ID=\"1\" NAME=\"n\" HIDDEN=\"TRUE\" MANUFACTURER=\"M\" OEM=\"ALL\" REGION=\"Europe Asia_Pacific\""
                                        " IMAGE=\"i.png\" DRAG_TYPE=\"None\" DISPLAY_ORDER=\"12ab\" LIMITED_OBJ=\"true\" TOTAL_LIMIT=\"x3\"/>");
    EXPECT_EQ (d->VgetManufacturer(), "M");
    EXPECT_EQ (d->VgetRegion(), "Europe Asia_Pacific");
    // Numbers take their leading digits, so \"12ab\" gives 12 and \"x3\" gives 0. The flag
    // LIMITED_OBJ needs upper case TRUE, so \"true\" leaves it off.
    EXPECT_EQ (d->VgetDisplayOrder(), 12);
    EXPECT_FALSE (d->VisLimited());
    EXPECT_EQ (d->VgetTotalLimit(), 0);

    juce::MemoryOutputStream out;
    d->VmarkCustomDefined();
    EXPECT_FALSE (d->VisHidden());
    EXPECT_TRUE (d->VsaveXML (out));
    // The saved form is a run of attributes with a leading blank and no element around it. Marking
    // the definition as custom has replaced its categories and manufacturer, while OEM and REGION
    // keep their loaded values.
    EXPECT_EQ (out.toString(), " ID=\"1\" NAME=\"n\" DESC=\"\" CAT1=\"Custom Defined\" CAT2=\"Others\" MANUFACTURER=\"User Defined\" OEM=\"ALL\" REGION=\"Europe Asia_Pacific\"");

    // Without an ID the definition is refused, and the fields that were present in the text must
    // stay at their defaults.
    auto refused = load<VDragableDefinition> ("<DEFINITION NAME=\"n\" MANUFACTURER=\"M\" DISPLAY_ORDER=\"4\"/>", 0);
    EXPECT_EQ (refused->VgetManufacturer(), juce::String());
    EXPECT_EQ (refused->VgetDisplayOrder(), 0);
}

TEST_F (VConnectivityDefinitionTest, IOBoardPointChoicesDefaultsAndAffiliates)
{
    struct Case { const char* attributes; juce::Array<int> choices; int minimum; };
    // Choices exist only when the minimum is at least 1 and below the maximum: 1 and 4 give 1, 2,
    // 3, 4, but 4 and 4 give none. A missing minimum takes the value of NUM_OF_POINTS, here 8.
    const Case cases[] = {
        { "MIN_NUM_OF_POINTS=\"1\" NUM_OF_POINTS=\"4\"", { 1, 2, 3, 4 }, 1 },
        { "MIN_NUM_OF_POINTS=\"4\" NUM_OF_POINTS=\"4\"", {}, 4 },
        { "MIN_NUM_OF_POINTS=\"0\" NUM_OF_POINTS=\"4\"", {}, 0 },
        { "NUM_OF_POINTS=\"8\"", {}, 8 },
        { "MIN_NUM_OF_POINTS=\"-1\" NUM_OF_POINTS=\"4\"", {}, -1 },
    };
    for (auto& c : cases)
    {
        auto card = load<VIOBoardDefinition> ("<DEFINITION ID=\"1\" " + juce::String (c.attributes) + "/>");
        EXPECT_EQ (card->VgetPointCountChoices(), c.choices) << c.attributes;
        EXPECT_EQ (card->VgetPointCountChoiceTexts().size(), c.choices.size());
        EXPECT_EQ (card->VgetMinNumberOfPoints(), c.minimum);
    }

    auto choices = load<VIOBoardDefinition> ("<DEFINITION ID=\"1\" MIN_NUM_OF_POINTS=\"1\" NUM_OF_POINTS=\"4\"/>");
    EXPECT_EQ (choices->VgetPointCountChoiceTexts(), (juce::StringArray { "1", "2", "3", "4" }));

    auto plain = load<VIOBoardDefinition> ("<DEFINITION ID=\"1\" DESC=\"Card\"/>");
    EXPECT_EQ (plain->VgetSupportRate(), 4);
    EXPECT_EQ (plain->VgetCardModuleID(), 9999999);
    EXPECT_EQ (plain->VgetSKU(), "Card");
    EXPECT_TRUE (plain->VgetAffiliatedCards().isEmpty());

    auto affiliated = load<VIOBoardDefinition> ("<DEFINITION ID=\"1\" AFFELIATES=\"600120 600122\" SKU=\"X-1\"/>");
    EXPECT_EQ (affiliated->VgetAffiliatedCards(), (juce::Array<int> { 600120, 600122 }));
    EXPECT_TRUE (affiliated->VisAffiliatedCard (600122));
    EXPECT_EQ (affiliated->VgetSKU(), "X-1");
}

TEST_F (VConnectivityDefinitionTest, NegativeOrHugePointCountIsRefusedInsteadOfLooping)
{
    VLogCapture log (4);
    struct Case { const char* attributes; bool loads; };
    // The accepted maximum is 256, which yields 256 choices, and 257 is already refused. The
    // second row shows that a negative count is refused even when the minimum is lower still. An
    // int counter cannot step past 2147483647, so that value must be refused before a list is
    // built from it.
    const Case cases[] = {
        { "MIN_NUM_OF_POINTS=\"1\" NUM_OF_POINTS=\"-1\"", false },
        { "MIN_NUM_OF_POINTS=\"-2\" NUM_OF_POINTS=\"-1\"", false },
        { "MIN_NUM_OF_POINTS=\"1\" NUM_OF_POINTS=\"2147483647\"", false },
        { "MIN_NUM_OF_POINTS=\"1\" NUM_OF_POINTS=\"257\"", false },
        { "MIN_NUM_OF_POINTS=\"1\" NUM_OF_POINTS=\"256\"", true },
    };
    for (auto& c : cases)
    {
        auto card = load<VIOBoardDefinition> ("<DEFINITION ID=\"7\" " + juce::String (c.attributes) + "/>", c.loads ? 7 : 0);
        EXPECT_EQ (card->VgetPointCountChoices().size(), c.loads ? 256 : 0) << c.attributes;
    }
    EXPECT_EQ (log.count ("VIOBoardDefinition->VloadXML: Invalid NUM_OF_POINTS"), 4);
    EXPECT_TRUE (log.contains ("VIOBoardDefinition->VloadXML: Invalid NUM_OF_POINTS -1 for definition ID 7. Definition Skipped!"));

    // In a library file the card is refused like any invalid definition.
    VIOBoardDefinitionLibrary library;
    EXPECT_FALSE (library.VloadLibraryText (VlibraryDocument ("<DEFINITION ID=\"600001\" NAME=\"BAD\" MIN_NUM_OF_POINTS=\"1\" NUM_OF_POINTS=\"-1\"/>"), "test"));
    EXPECT_EQ (library.VgetNumDefinitions(), 0);
}
