/*
 * Checks how sizable and named components take property edits, write themselves as XML and read
 * that XML back, together with the separate editing attributes. Property edits go in by row number
 * through VupdateObjectProperty, and the tests then look at the field, the return value and the
 * modified flag. Writing gives bare attribute text, so the tests wrap it in an element before
 * parsing it again. Position edits need a parent container and renames through VreplaceName need
 * one too, which is why some tests build a container and others pass a null parent on purpose.
 */
#include "VConnectivityTestDoubles.h"

#include "support/VScriptedPromptService.h"

#include "model/connectivity/VComponentEditingAttributes.h"
#include "model/connectivity/VNamedComponent.h"
#include "model/containers/VNamedContainer.h"
#include "model/object/VObjectPropertyTable.h"
#include "model/object/VXmlAttribute.h"

namespace
{
// The parent is set before VobjectInitialize runs, so initialisation already sees it. The caller
// owns the raw pointer that comes back: it must be handed to a container with VaddChild or, for a
// null parent, be put in a unique_ptr.
template <class T>
T* makeComponent (VBaseObject* parent)
{
    auto* component = new T();
    component->VsetParent (parent);
    component->VobjectInitialize();
    return component;
}

// Gives only the attributes, with a leading space and no tag, so a caller can build an element as
// "<C" + text + "/>". A failed save marks the test as failed but still returns the text written up
// to then.
juce::String sizableAttributesOf (VBaseObject& object)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE (object.VsaveXMLAttribute (out, nullptr, nullptr));
    return out.toString();
}

/** A container of the given size holding one sizable child at x, y with width, height. */
struct SizableInContainer
{
    // One number serves both axes: the container is square, x is also the y, and width is also the
    // height. A case for row 4 or 6 can therefore use the same columns as one for row 3 or 5.
    SizableInContainer (int containerWidth, int x, int width)
    {
        container.VobjectInitialize();
        container.VsetContainerSize (containerWidth, containerWidth);
        child = makeComponent<VSizableComponent> (&container);
        child->VsetPosition (x, x);
        child->VsetSize (width, width);
        container.VaddChild (child);
    }

    // The container is held by value and is given the child through VaddChild. The child pointer
    // below is only for looking at it and must not be deleted.
    VNamedContainer container;
    VSizableComponent* child = nullptr;
};
} // namespace

using VSizableComponentTest = VConnectivityTest;

TEST_F (VSizableComponentTest, PositionAndSizeSnapToTensAndStayInsideTheContainer)
{
    struct Case
    {
        // Rows 3, 4, 5 and 6 edit x, y, width and height. The x and width columns are the state
        // before the edit, value is what is typed.
        int row, containerWidth, x, width, value;
        bool accepted;
        int expected; // the edited field afterwards
    };
    // A position is truncated to tens first and then fitted. 380 with width 100 would end at 480
    // in a container of 400, so it becomes 400 - 100 = 300. 410 lies outside the container itself
    // and is refused instead. A width is cut rather than refused: at x 350 only 400 - 350 = 50
    // remains of the 100 typed.
    const Case cases[] = {
        { 3, 400, 0, 10, 37, true, 30 },     // truncated to a multiple of 10
        { 3, 400, 50, 10, -5, true, 0 },     // -5 truncates to 0
        { 3, 400, 50, 10, -15, false, 50 },  // -10 is negative: refused
        { 3, 400, 50, 10, 410, false, 50 },  // beyond the container
        { 3, 400, 0, 100, 380, true, 300 },  // pushed back inside
        { 4, 400, 0, 100, 399, true, 300 },
        { 5, 400, 0, 10, 5, true, 10 },      // below the minimum size
        { 5, 6000, 0, 10, 5000, true, 3000 },// above the maximum size
        { 5, 6000, 0, 10, 3000, true, 3000 },
        { 5, 400, 350, 10, 100, true, 50 },  // cut at the container's edge
        { 6, 400, 0, 10, -20, false, 10 },
    };

    for (const auto& c : cases)
    {
        SizableInContainer fixture (c.containerWidth, c.x, c.width);
        auto& child = *fixture.child;
        // Building the fixture may leave the flag set, so it is cleared here to make the check
        // below tell about the edit alone.
        child.VsetModifiedFlag (false);
        EXPECT_EQ (child.VupdateObjectProperty (c.row, c.value), c.accepted) << c.row << " " << c.value;
        // A refused edit must leave the starting value, for example 50 for x or 10 for the height.
        const int field = c.row == 3 ? child.VgetX() : c.row == 4 ? child.VgetY() : c.row == 5 ? child.VgetWidth() : child.VgetHeight();
        EXPECT_EQ (field, c.expected) << c.row << " " << c.value;
        // An accepted edit counts as a modification even when the field ends where it began: a
        // width of 5 is raised to 10, which it already was.
        EXPECT_EQ (child.VisModified(), c.accepted);
    }

    // Without a container every position edit is refused.
    std::unique_ptr<VSizableComponent> loose (makeComponent<VSizableComponent> (nullptr));
    EXPECT_FALSE (loose->VupdateObjectProperty (3, 20));
}

TEST_F (VSizableComponentTest, ColourRowsTakeNamesAndEscapeThemWhenWritten)
{
    std::unique_ptr<VSizableComponent> c (makeComponent<VSizableComponent> (nullptr));
    EXPECT_TRUE (c->VupdateObjectProperty (8, "red"));
    // The word is recognised in any case, and for the border it is replaced by the real colour
    // name. Row 9 below differs: the text colour keeps the word "default" as it was typed.
    EXPECT_TRUE (c->VupdateObjectProperty (8, "DEFAULT"));
    EXPECT_EQ (c->VgetBorderColour(), "darkslategrey");
    EXPECT_TRUE (c->VupdateObjectProperty (9, "default"));
    EXPECT_EQ (c->VgetTextColour(), "default");
    EXPECT_TRUE (c->VupdateObjectProperty (22, 9));
    EXPECT_EQ (c->VgetFontSize(), 9);

    // A colour typed freely must not break the element.
    const juce::String typed ("red\" X=\"5<&");
    EXPECT_TRUE (c->VupdateObjectProperty (7, typed));
    // Written without escaping, the quote after red would end COMP_COLOR and the rest would be
    // read as an attribute X, or make the text unparsable. The checks below cover both outcomes.
    const auto text = "<C" + sizableAttributesOf (*c) + "/>";
    auto element = juce::parseXML (text);
    ASSERT_NE (element, nullptr) << text;
    EXPECT_EQ (element->getStringAttribute ("COMP_COLOR"), typed);
    EXPECT_FALSE (element->hasAttribute ("X"));
}

TEST_F (VSizableComponentTest, FreshComponentWritesItsSizeAndReadsDefaultsBack)
{
    std::unique_ptr<VSizableComponent> fresh (makeComponent<VSizableComponent> (nullptr));
    const auto text = sizableAttributesOf (*fresh);
    EXPECT_TRUE (text.contains (" WIDTH=\"10\" HEIGHT=\"10\" COMP_COLOR=\"black\" BORDER_COLOR=\"darkslategrey\" TEXT_COLOR=\"white\""))
        << text;
    // Values at their defaults are left out of the text: a position of 0 and the font size. Width,
    // height and the colours are written even when they are defaults.
    for (auto* absent : { " X=", " Y=", "F_SIZE" })
        EXPECT_FALSE (text.contains (absent)) << absent;

    auto element = juce::parseXML ("<C" + text + "/>");
    std::unique_ptr<VSizableComponent> loaded (makeComponent<VSizableComponent> (nullptr));
    // A position other than 0 is set first, so the check below proves that loading resets a
    // missing X and Y instead of leaving 70 and 80.
    loaded->VsetPosition (70, 80);
    ASSERT_TRUE (loaded->VloadXML (*element));
    EXPECT_EQ (loaded->VgetBounds(), juce::Rectangle<int> (0, 0, 10, 10));
    EXPECT_EQ (loaded->VgetFontSize(), 15);

    // Missing size and colours read as 0 and the default names.
    auto bare = juce::parseXML ("<C F_SIZE=\"12\"/>");
    ASSERT_TRUE (loaded->VloadXML (*bare));
    // Loading does not apply the minimum of 10 that a width edit enforces: a missing WIDTH really
    // gives 0.
    EXPECT_EQ (loaded->VgetWidth(), 0);
    EXPECT_EQ (loaded->VgetBorderColour(), "darkslategrey");
    EXPECT_EQ (loaded->VgetFontSize(), 12);
    EXPECT_TRUE (sizableAttributesOf (*loaded).contains ("F_SIZE=\"12\""));

    // An empty colour is not written, so it reads as the default too, and a save and
    // the save after reloading it agree.
    auto empty = juce::parseXML ("<C COMP_COLOR=\"\" BORDER_COLOR=\"\" TEXT_COLOR=\"\"/>");
    ASSERT_TRUE (loaded->VloadXML (*empty));
    EXPECT_EQ (loaded->VgetBorderColour(), "darkslategrey");
    const auto saved = sizableAttributesOf (*loaded);
    EXPECT_TRUE (saved.contains ("COMP_COLOR=\"black\" BORDER_COLOR=\"darkslategrey\" TEXT_COLOR=\"white\"")) << saved;
}

// Views add and subtract positions and sizes (ends of points, bounding boxes): the
// extremes a crafted file can hold are brought within a range where that cannot
// overflow.
TEST_F (VSizableComponentTest, ExtremePositionsAndSizesFromAFileAreBounded)
{
    const auto most = juce::String (std::numeric_limits<int>::max()), least = juce::String (std::numeric_limits<int>::min());
    auto element = juce::parseXML ("<C X=\"" + most + "\" Y=\"" + least + "\" WIDTH=\"" + most + "\" HEIGHT=\"99999999999\"/>");
    std::unique_ptr<VSizableComponent> loaded (makeComponent<VSizableComponent> (nullptr));
    ASSERT_TRUE (loaded->VloadXML (*element));
    const auto bound = VXmlAttribute::maxCoordinate;
    EXPECT_EQ (loaded->VgetBounds().getX(), bound);
    EXPECT_EQ (loaded->VgetBounds().getY(), -bound);
    EXPECT_EQ (loaded->VgetWidth(), bound);
    // 99999999999 does not fit an int, so only the magnitude is checked and not which value the
    // text turns into.
    EXPECT_LE (std::abs (loaded->VgetBounds().getHeight()), bound);
    // The right edge is x + width, here bound + bound. With the two int maxima of the file this
    // sum would overflow.
    EXPECT_EQ (loaded->VgetBounds().getRight(), 2 * bound);

    // The editing attributes read X on their own path, so the same element is used to show that
    // the limit holds there as well.
    VComponentEditingAttributes editing;
    ASSERT_TRUE (editing.VloadXMLAttribute (*element));
    juce::MemoryOutputStream out;
    ASSERT_TRUE (editing.VsaveXML (out, 0, nullptr, nullptr));
    EXPECT_TRUE (out.toString().contains ("X=\"" + juce::String (bound) + "\"")) << out.toString();

    // Ordinary positions are read as they stand.
    auto plain = juce::parseXML ("<C X=\"-40\" Y=\"1230\" WIDTH=\"80\" HEIGHT=\"60\"/>");
    ASSERT_TRUE (loaded->VloadXML (*plain));
    EXPECT_EQ (loaded->VgetBounds(), juce::Rectangle<int> (-40, 1230, 80, 60));
}

TEST_F (VSizableComponentTest, EditingAttributesWriteOnlyWhatIsSet)
{
    VComponentEditingAttributes attributes;
    juce::MemoryOutputStream out;
    ASSERT_TRUE (attributes.VsaveXML (out, 1, nullptr, nullptr));
    // DEF_ID is written even when nothing is set. The indent argument of 1 does not show in the
    // text; the element starts on a new line.
    EXPECT_EQ (out.toString(), "\n<EDIT_ATTR DEF_ID=\"9999999\">\n</EDIT_ATTR>");

    attributes.x = 20;
    attributes.height = 300;
    attributes.scale = 0.5;
    juce::MemoryOutputStream second;
    ASSERT_TRUE (attributes.VsaveXML (second, 1, nullptr, nullptr));
    EXPECT_EQ (second.toString(), "\n<EDIT_ATTR DEF_ID=\"9999999\" X=\"20\" HEIGHT=\"300\" SCALE=\"0.5\">\n</EDIT_ATTR>");

    VComponentEditingAttributes loaded;
    auto element = juce::parseXML (second.toString());
    ASSERT_TRUE (loaded.VloadXMLAttribute (*element));
    EXPECT_EQ (loaded.x, 20);
    // y was never written because it was not set, and a missing attribute reads as 0.
    EXPECT_EQ (loaded.y, 0);
    EXPECT_DOUBLE_EQ (loaded.scale, 0.5);
}

TEST_F (VSizableComponentTest, RenamesGoThroughTheContainersNameRegistry)
{
    VScriptedPromptService::Guard prompts;
    VNamedContainer container;
    container.VobjectInitialize();
    container.VcreateUniqueRegistries (true, false);
    auto* gain = makeComponent<VNamedComponent> (&container);
    // The name is set before VaddChild, so adding the component is what enters "Gain" in the
    // registry.
    gain->VsetName ("Gain");
    container.VaddChild (gain);

    // "gain" is the same name to the registry.
    prompts.service.VqueueAlertAnswer (0);
    EXPECT_FALSE (gain->VupdateObjectProperty (1, "gain"));
    ASSERT_EQ (prompts.service.prompts.size(), 1u);
    EXPECT_EQ (prompts.service.prompts.back().text, "Name already used. Please select a different name.");
    EXPECT_EQ (gain->VgetName(), "Gain");

    prompts.service.VqueueAlertAnswer (0);
    EXPECT_FALSE (gain->VupdateObjectProperty (1, ""));
    EXPECT_EQ (prompts.service.prompts.back().text, "Component name cannot be empty. Please Retry.");

    // No answer is queued here, and the count of 2 afterwards shows that the prompt was not
    // reached.
    EXPECT_FALSE (gain->VupdateObjectProperty (1, "Gain"));   // unchanged: no prompt
    EXPECT_EQ (prompts.service.prompts.size(), 2u);

    EXPECT_TRUE (gain->VupdateObjectProperty (1, "Level"));
    EXPECT_EQ (gain->VgetName(), "Level");
    EXPECT_TRUE (gain->VisModified());
    // Reserving succeeds only for a free name, so this proves that the rename gave "Gain" back.
    // The next line proves that it took "Level", again regardless of case.
    EXPECT_TRUE (container.VreserveChildName ("GAIN"));        // released
    EXPECT_FALSE (container.VreserveChildName ("level"));      // taken

    // Without a registry any name goes, also a sibling's.
    VNamedContainer open;
    open.VobjectInitialize();
    auto* first = makeComponent<VNamedComponent> (&open);
    auto* second = makeComponent<VNamedComponent> (&open);
    first->VsetName ("A");
    open.VaddChild (first);
    open.VaddChild (second);
    EXPECT_TRUE (second->VreplaceName ("A"));

    std::unique_ptr<VNamedComponent> orphan (makeComponent<VNamedComponent> (nullptr));
    // Without a parent container the rename is refused and logged once, unlike the case above,
    // where a container without a registry accepts it.
    EXPECT_FALSE (orphan->VreplaceName ("X"));
    EXPECT_EQ (errorsContaining ("VNamedComponent::VreplaceName: Error container is null"), 1);
}

TEST_F (VSizableComponentTest, AFailedWriteIsReportedAtEveryPoint)
{
    std::unique_ptr<VNamedComponent> named (makeComponent<VNamedComponent> (nullptr));
    // Position and font size are moved off their defaults because default values are not written.
    // This way their writes are among those counted and failed below.
    named->VsetPosition (10, 20);
    named->VsetFontSize (11);
    VFailingOutputStream counting;
    ASSERT_TRUE (named->VsaveXML (counting, 1, nullptr, nullptr));
    // The first save ran through and gave the number of writes asked for. Each pass then uses a
    // smaller limit, from 0 upwards, so a write whose result is ignored anywhere in VsaveXML shows
    // up as a save that wrongly returns true, and the message names the limit.
    for (int limit = 0; limit < counting.VgetWritesAsked(); ++limit)
    {
        VFailingOutputStream failing (limit);
        EXPECT_FALSE (named->VsaveXML (failing, 1, nullptr, nullptr)) << limit;
    }
}
