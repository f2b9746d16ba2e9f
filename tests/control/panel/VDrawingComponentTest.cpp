/*
 * Tests the drawing elements of a panel: labels, pictures, rectangles, lines and ellipses. The
 * fixture's load() makes an element through the factory, optionally feeds it XML and keeps it
 * until teardown; exportWeb() and drawLines() then turn its output into text that can be compared.
 * The cases follow an element through saving, cloning, property edits, label expansion and the DXF
 * and web exports, and end with how picture bytes are read and registered. Entry indexes and DXF
 * handles are passed in and advanced by the writers, so the tests check the value left behind as
 * well as the text.
 */
#include "VWebPanelTestSupport.h"
#include "support/VTestFiles.h"
#include "export/dxf/VDXFTestSupport.h"

#include "compiler/data/VBorelinePanelImageConfig.h"
#include "control/panel/VDrawingComponent.h"
#include "control/panel/VDrawingImageComponent.h"
#include "control/panel/VDrawingLabelComponent.h"
#include "control/panel/VExpandableControlPanelContainer.h"
#include "export/dxf/VDXFDocumentWriter.h"
#include "export/dxf/VDXFEntityWriter.h"
#include "export/dxf/VDXFExportState.h"
#include "model/object/VObjectPropertyTable.h"

namespace
{
// Factory numbers of the five kinds. The first test pairs each with a second number that must
// build the same size and flags.
constexpr int32_t labelKind = 112100;
constexpr int32_t imageKind = 112101;
constexpr int32_t rectangleKind = 112102;
constexpr int32_t lineKind = 112103;
constexpr int32_t ellipseKind = 112104;

// Takes the characters without the terminating zero, so "AB" gives exactly 2 bytes. Text with a
// zero inside would be cut there.
juce::MemoryBlock drawingBytes (const char* text)
{
    return juce::MemoryBlock (text, std::strlen (text));
}

/** The attributes an element writes after those of its expandable base. */
juce::String ownAttributes (VDragableComponent& element)
{
    juce::MemoryOutputStream all, base;
    EXPECT_TRUE (element.VsaveXMLAttribute (all, nullptr, nullptr));
    // The qualified call skips the override and writes the base part alone. Cutting that many
    // characters off the full text leaves the element's own attributes, led by a blank; this works
    // only while the base part comes first, which the next check enforces.
    EXPECT_TRUE (element.VDragableComponent::VsaveXMLAttribute (base, nullptr, nullptr));
    EXPECT_TRUE (all.toString().startsWith (base.toString()));
    return all.toString().substring (base.toString().length());
}

/** The python that runs the drawing audit, or empty. */
juce::String drawingAuditPython()
{
    // The system's own interpreter is tried before whichever python3 the search path yields.
    for (auto* candidate : { "/usr/bin/python3", "python3" })
    {
        juce::ChildProcess probe;
        // A candidate counts only if it starts, ends within 30 seconds and exits with 0, and the
        // last of these requires that ezdxf can be imported.
        if (probe.start (juce::StringArray { candidate, "-c", "import ezdxf" }) && probe.waitForProcessToFinish (30000)
            && probe.getExitCode() == 0)
            return candidate;
    }
    return {};
}
} // namespace

/** Definitions of the panel kinds loaded, a fresh data folder and the log captured. */
class VDrawingComponentTest : public VWebPanelFixture
{
protected:
    void TearDown() override
    {
        // The elements are deleted before the base fixture is taken down. The DXF export state is
        // one shared instance, so it is reset to keep one test's drawings from influencing the
        // next.
        elements.clear();
        VDXFExportState::VgetInstance().Vreset();
        VWebPanelFixture::TearDown();
    }

    /** An element of a kind made by the factory, read from a `COMPONENT` element. */
    template <class Element>
    Element* load (int32_t kind, const juce::String& attributes = {})
    {
        // The unique_ptr holds the object until the cast has succeeded, so an object of the wrong
        // class is deleted and not leaked.
        std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (kind, nullptr, nullptr));
        auto* element = dynamic_cast<Element*> (object.get());
        EXPECT_NE (element, nullptr) << kind;
        if (element == nullptr)
            return nullptr;
        // Ownership moves from the unique_ptr to the elements array, and callers get a plain
        // pointer that is valid until TearDown.
        object.release();
        elements.add (element);
        // With no attributes the XML is not read at all, which leaves the factory's starting
        // values. That differs from loading an empty element, where missing attributes are given
        // their reading defaults.
        if (attributes.isNotEmpty())
        {
            auto xml = juce::parseXML ("<COMPONENT " + attributes + "/>");
            EXPECT_NE (xml, nullptr) << attributes;
            EXPECT_TRUE (element->VloadXML (*xml)) << attributes;
        }
        return element;
    }

    // What one web export leaves behind: its result, the index after the call and the text of both
    // streams.
    struct Export
    {
        bool result = false;
        int32_t index = 0;
        juce::String script, html;
    };

    static Export exportWeb (VSizableComponent& element, int32_t index = 4)
    {
        Export out;
        juce::MemoryOutputStream html, script;
        VWebPageMap pages;
        int32_t page = 1;
        // The index goes in and comes out through the same field. The default start of 4 shows up
        // as G_objectList[4] and should be 5 after one entry.
        out.index = index;
        out.result = element.VgenerateWebFiles (&html, &script, &pages, &page, &out.index);
        out.script = script.toString();
        out.html = html.toString();
        return out;
    }

    /** The DXF lines an element writes at origin (100, 500), handles from 1000. */
    static juce::StringArray drawLines (VSizableComponent& element, int32_t* handleAfter = nullptr)
    {
        juce::MemoryOutputStream out;
        int handle = 1000;
        EXPECT_TRUE (element.VgenerateDXF (out, { 100, 500 }, {}, &handle));
        // Each entity takes a handle, so the difference from 1000 tells how many were used.
        if (handleAfter != nullptr)
            *handleAfter = handle;
        return VDXFTestSupport::linesOf (out);
    }

    juce::File pictureFile (const juce::String& name, size_t size)
    {
        auto file = configRoot().getChildFile (name);
        // The block is filled with zeros; these files are about size, not about being real
        // pictures.
        juce::MemoryBlock bytes (size, true);
        EXPECT_TRUE (VTestFiles::Vwrite (file, bytes.getData(), bytes.getSize()));
        return file;
    }

    // Owns what load() returns and deletes it in TearDown.
    juce::OwnedArray<VBaseObject> elements;
};

//==============================================================================
// Kinds, XML and cloning

TEST_F (VDrawingComponentTest, FactoryBuildsEachKindWithItsSizeAndFlags)
{
    struct Case
    {
        int32_t kind;
        int width, height;
        uint32_t flags;
    };
    // Each kind is listed with its second number and the same expectations. The pictures are the
    // one kind whose flags differ.
    const Case cases[] = {
        { labelKind, 60, 20, 0x1DB }, { 70010, 60, 20, 0x1DB },     { imageKind, 60, 60, 0xD9 },
        { 70015, 60, 60, 0xD9 },      { rectangleKind, 60, 60, 0x1DB }, { 70011, 60, 60, 0x1DB },
        { lineKind, 60, 20, 0x1DB },  { 70016, 60, 20, 0x1DB },     { ellipseKind, 60, 40, 0x1DB },
        { 70017, 60, 40, 0x1DB },
    };
    for (const auto& c : cases)
    {
        auto* element = load<VDrawingComponent> (c.kind);
        ASSERT_NE (element, nullptr) << c.kind;
        EXPECT_EQ (element->VgetWidth(), c.width) << c.kind;
        EXPECT_EQ (element->VgetHeight(), c.height) << c.kind;
        EXPECT_EQ (element->VgetFlags(), c.flags) << c.kind;
    }
    EXPECT_EQ (VsavedPanelText (*load<VDrawingRectangleComponent> (rectangleKind)).substring (0, 11), "\n<COMPONENT");
    // The thickness closes the start tag because the fill flag is off and so not written after it.
    EXPECT_TRUE (VsavedPanelText (*load<VDrawingRectangleComponent> (rectangleKind)).endsWith ("\" LINE_THICKNESS=\"1\">\n</COMPONENT>"));
}

TEST_F (VDrawingComponentTest, ShapesWriteTheirThicknessAlwaysAndTheirFillOnlyWhenSet)
{
    auto* rectangle = load<VDrawingRectangleComponent> (rectangleKind);
    EXPECT_EQ (ownAttributes (*rectangle), " LINE_THICKNESS=\"1\"");
    rectangle->VsetFillArea (true);
    // Thickness comes before the fill in the saved text, whichever was set first.
    rectangle->VsetLineThickness (3);
    EXPECT_EQ (ownAttributes (*rectangle), " LINE_THICKNESS=\"3\" FILL_AREA=\"TRUE\"");

    auto* reread = load<VDrawingRectangleComponent> (rectangleKind, ownAttributes (*rectangle).trim());
    EXPECT_TRUE (reread->VisFillArea());
    EXPECT_EQ (reread->VgetLineThickness(), 3);

    // Flags are case-sensitive; a missing thickness is 1.
    auto* lower = load<VDrawingEllipseComponent> (ellipseKind, "FILL_AREA=\"true\"");
    EXPECT_FALSE (lower->VisFillArea());
    EXPECT_EQ (lower->VgetLineThickness(), 1);

    auto* line = load<VDrawingLineComponent> (lineKind, "LINE_TYPE=\"12\" LINE_THICKNESS=\"2\"");
    // The attributes were read with the type first but are saved with the thickness first: the
    // order is the writer's own.
    EXPECT_EQ (ownAttributes (*line), " LINE_THICKNESS=\"2\" LINE_TYPE=\"12\"");
    EXPECT_EQ (load<VDrawingLineComponent> (lineKind, "X=\"10\"")->VgetLineType(), 1);
}

TEST_F (VDrawingComponentTest, LabelTextsRoundTripAndOldFilesGiveTheTextAsName)
{
    EXPECT_EQ (load<VDrawingLabelComponent> (labelKind, "NAME=\"Output\"")->VgetLabelText(), "Output");
    EXPECT_EQ (load<VDrawingLabelComponent> (labelKind, "NAME=\"Output\" LABEL_TEXT=\"Shown\"")->VgetLabelText(), "Shown");
    // A label without texts saves neither of its attributes, which also lets NAME act as the
    // fallback when the file is read again.
    EXPECT_EQ (ownAttributes (*load<VDrawingLabelComponent> (labelKind)), juce::String());

    auto* label = load<VDrawingLabelComponent> (labelKind);
    // The quote, the bracket and the ampersand all have a meaning in XML, so this fails unless the
    // saving side escapes them.
    label->VsetLabelText ("a\"<b");
    label->VsetDynamicLabelText ("#o & \"x\"");
    const auto saved = ownAttributes (*label);
    auto* reread = load<VDrawingLabelComponent> (labelKind, saved.trim());
    EXPECT_EQ (reread->VgetLabelText(), "a\"<b") << saved;
    EXPECT_EQ (reread->VgetDynamicLabelText(), "#o & \"x\"") << saved;
}

TEST_F (VDrawingComponentTest, ImagesKeepTheirBytesUnlessTheNameIsAnEmbeddedPicture)
{
    // Registers a stand-alone resource under this name while the variable lives, which makes the
    // name count as an embedded picture. Bytes are set on the element as well, and the save must
    // leave them out.
    VUtility::VScopedTestResource resource ("device_dante_png", "picture");
    auto* embedded = load<VDrawingImageComponent> (imageKind, "IMAGE=\"device_dante_png\"");
    embedded->VsetImageData (drawingBytes ("bytes"));
    EXPECT_EQ (ownAttributes (*embedded), " IMAGE=\"device_dante_png\"");

    auto* own = load<VDrawingImageComponent> (imageKind, "IMAGE=\"logo.png\" SYS=\"TRUE\"");
    own->VsetImageData (drawingBytes ("AB"));
    // The number before the dot is the byte count. Two bytes are 16 bits, which at six bits a
    // character need the three characters after it.
    EXPECT_EQ (ownAttributes (*own), " IMAGE=\"logo.png\" IMAGE_DATA=\"2.AID\" SYS=\"TRUE\"");
    auto* reread = load<VDrawingImageComponent> (imageKind, ownAttributes (*own).trim());
    EXPECT_EQ (reread->VgetImageData(), drawingBytes ("AB"));
    EXPECT_TRUE (reread->VisSystemImage());
    EXPECT_FALSE (load<VDrawingImageComponent> (imageKind, "IMAGE=\"x\"")->VisSystemImage());

    // Text the checked decoder cannot trust leaves the bytes as they were.
    for (const char* hostile : { "-1.AB", "99999999999999.AB", "4.AB", "AB" })
    {
        // The four texts have a negative count, a huge count, a count of 4 with too few characters
        // behind it, and no dot at all. Loading still reports success in each case, so the log is
        // where a refusal can be seen.
        auto xml = juce::parseXML (juce::String ("<COMPONENT IMAGE_DATA=\"") + hostile + "\"/>");
        ASSERT_TRUE (reread->VloadXML (*xml)) << hostile;
        // reread holds "AB" from the load above, so a decoder that cleared the block before
        // checking the text would be caught.
        EXPECT_EQ (reread->VgetImageData(), drawingBytes ("AB")) << hostile;
    }
    EXPECT_TRUE (log->contains ("VDrawingImageComponent->VloadXMLAttribute: IMAGE_DATA refused"));
}

TEST_F (VDrawingComponentTest, CloneCopiesTheFieldsOfItsOwnKindOnly)
{
    auto* ellipse = load<VDrawingEllipseComponent> (ellipseKind, "FILL_AREA=\"TRUE\" LINE_THICKNESS=\"4\" X=\"30\"");
    auto* copy = load<VDrawingEllipseComponent> (ellipseKind);
    ellipse->VobjectClone (copy, false);
    EXPECT_TRUE (copy->VisFillArea());
    EXPECT_EQ (copy->VgetLineThickness(), 4);
    // X belongs to the base part, so the clone has to run the base copy as well as its own.
    EXPECT_EQ (copy->VgetX(), 30);

    auto* image = load<VDrawingImageComponent> (imageKind, "IMAGE=\"a.png\"");
    image->VsetImageData (drawingBytes ("xyz"));
    auto* imageCopy = load<VDrawingImageComponent> (imageKind);
    image->VobjectClone (imageCopy, false);
    EXPECT_EQ (imageCopy->VgetImageName(), "a.png");
    EXPECT_EQ (imageCopy->VgetImageData(), drawingBytes ("xyz"));

    // A rectangle is no ellipse: only the base part is copied.
    auto* rectangle = load<VDrawingRectangleComponent> (rectangleKind);
    ellipse->VobjectClone (rectangle, false);
    // X arrives although the kinds differ, because the base part is copied before the mismatch is
    // noticed and logged. The fill stays off even though a rectangle has such a flag too.
    EXPECT_EQ (rectangle->VgetX(), 30);
    EXPECT_FALSE (rectangle->VisFillArea());
    EXPECT_TRUE (log->contains ("VDrawingEllipseComponent::VobjectClone: Invalid object type!"));
}

//==============================================================================
// Properties

TEST_F (VDrawingComponentTest, RowsFollowTheKindAndLockWithTheElement)
{
    struct Case
    {
        int32_t kind;
        std::vector<int> rows;
    };
    const Case cases[] = {
        { rectangleKind, { 71, 72 } }, { ellipseKind, { 71, 72 } }, { lineKind, { 71, 89 } }, { labelKind, { 33 } }, { imageKind, { 31 } },
    };
    VObjectPropertyTable table;
    for (const auto& c : cases)
    {
        auto* element = load<VDrawingComponent> (c.kind);
        // The same element is filled unlocked and then locked, so the read-only state has to
        // follow the current flag.
        for (bool locked : { false, true })
        {
            element->VsetNonEditable (locked);
            // One table serves all kinds. Without clearing it, a row left by the previous kind
            // would pass as present.
            table.VclearAll();
            ASSERT_TRUE (element->VfillObjectProperties (table, true, true));
            for (int row : c.rows)
            {
                EXPECT_TRUE (table.VgetEntry (row).VisPresent()) << c.kind << " row " << row;
                EXPECT_EQ (table.VgetEntry (row).VisReadOnly(), locked) << c.kind << " row " << row;
            }
            EXPECT_TRUE (table.VgetEntry (3).VisPresent()) << "the sizable rows come first";
        }
        // Row 85 belongs to none of these kinds, and an edit to an unknown row has to be turned
        // down.
        EXPECT_FALSE (element->VupdateObjectProperty (85, 2)) << c.kind;
    }
}

TEST_F (VDrawingComponentTest, EditsStoreTheValueAndMarkTheElement)
{
    auto* line = load<VDrawingLineComponent> (lineKind);
    // The mark is cleared first so that the one seen afterwards can only come from the edit.
    line->VsetModified (false);
    // A line starts with type 1, so this writes the value it already has, yet it still counts as a
    // change.
    EXPECT_TRUE (line->VupdateObjectProperty (89, 1)) << "an unchanged value is stored as well";
    EXPECT_TRUE (line->VisModified());
    EXPECT_TRUE (line->VupdateObjectProperty (89, 7));
    EXPECT_EQ (line->VgetLineType(), 7);

    auto* label = load<VDrawingLabelComponent> (labelKind);
    EXPECT_TRUE (label->VupdateObjectProperty (33, "Zone"));
    EXPECT_EQ (label->VgetLabelText(), "Zone");

    // Naming a picture marks it for loading; emptying the name drops the bytes.
    auto* image = load<VDrawingImageComponent> (imageKind);
    image->VsetImageData (drawingBytes ("old"));
    EXPECT_TRUE (image->VupdateObjectProperty (31, "new.png"));
    EXPECT_TRUE (image->VisImageLoadPending());
    // Naming a picture does not read it: the old bytes stay until VloadImageData is called.
    EXPECT_EQ (image->VgetImageData(), drawingBytes ("old"));
    EXPECT_TRUE (image->VupdateObjectProperty (31, ""));
    EXPECT_FALSE (image->VisImageLoadPending());
    EXPECT_TRUE (image->VgetImageData().isEmpty());
}

//==============================================================================
// Dynamic label text

TEST_F (VDrawingComponentTest, DynamicTextFollowsTheCellOfTheGroup)
{
    // The empty second name and the short list provide the two ways in which a name can be missing
    // for an index.
    const juce::StringArray outputs { "Main", "", "Left" };
    const juce::StringArray inputs { "Mic" };
    struct Case
    {
        const char* dynamicText;
        int32_t count, input, output;
        const juce::StringArray* inputNames;
        const juce::StringArray* outputNames;
        const char* expected;
    };
    // Without a usable name the index plus 1 is put in: "Output #o" at output 2 becomes "Output
    // 3". With a name, the name replaces the whole text, giving "Left". "Band #f" uses the output
    // index 4 and not the input index 9. Just the first "#o" is replaced, as "#i to 1 #o" shows.
    const Case cases[] = {
        { "Output #o", 4, 0, 2, nullptr, nullptr, "Output 3" },
        { "Output #o", 4, 0, 2, nullptr, &outputs, "Left" },     // the whole text is the name
        { "Output #o", 4, 0, 1, nullptr, &outputs, "Output 2" }, // an empty name counts the index
        { "Output #o", 4, 0, 7, nullptr, &outputs, "Output 8" }, // beyond the list
        { "#i to #o", 4, 1, 0, nullptr, nullptr, "#i to 1" },    // the last that applies decides
        { "#i to #o #o", 4, 0, 0, &inputs, nullptr, "#i to 1 #o" },
        { "In #i", 4, 0, 3, &inputs, nullptr, "Mic" },
        { "Band #f", 31, 9, 4, nullptr, nullptr, "Band 5" },
        { "Out#o", 4, 0, 2, nullptr, nullptr, "Out#o" },         // inside a word: nothing to replace
        { "#GEQFrequency", 10, 0, 0, nullptr, nullptr, "31.5" },
        { "#GEQFrequency", 10, 0, 9, nullptr, nullptr, "16K" },
        { "#GEQFrequency", 15, 0, 14, nullptr, nullptr, "16K" },
        { "#GEQFrequency", 31, 0, 30, nullptr, nullptr, "20K" },
        { "#GEQFrequency", 12, 0, 5, nullptr, nullptr, "20" },
    };
    for (const auto& c : cases)
    {
        // Starting from "before" shows that the text was really assigned. In the "Out#o" case no
        // number is put in, yet the label ends up with the dynamic text and not with "before".
        auto* label = load<VDrawingLabelComponent> (labelKind, "LABEL_TEXT=\"before\"");
        label->VsetDynamicLabelText (c.dynamicText);
        label->VexpandDynamicLabelText (c.count, c.input, c.output, c.inputNames, c.outputNames);
        EXPECT_EQ (label->VgetLabelText(), c.expected) << c.dynamicText << " " << c.output;
    }

    // Without a dynamic text, or one without placeholders, the label keeps its text;
    // a band beyond the caller's count reads past no table.
    auto* plain = load<VDrawingLabelComponent> (labelKind, "LABEL_TEXT=\"kept\"");
    plain->VexpandDynamicLabelText (4, 0, 0, nullptr, nullptr);
    EXPECT_EQ (plain->VgetLabelText(), "kept");
    plain->VsetDynamicLabelText ("Fixed");
    plain->VexpandDynamicLabelText (4, 0, 0, nullptr, nullptr);
    EXPECT_EQ (plain->VgetLabelText(), "kept");
    plain->VsetDynamicLabelText ("#GEQFrequency");
    // Bands 1000 and -5 lie outside the labels on either side. The calls just have to return; the
    // text they leave is not checked.
    plain->VexpandDynamicLabelText (10, 0, 1000, nullptr, nullptr);
    plain->VexpandDynamicLabelText (31, 0, -5, nullptr, nullptr);
    EXPECT_EQ (VDrawingLabelComponent::VgetGEQBandLabels().size(), 31);
}

TEST_F (VDrawingComponentTest, AnExpandedPageGivesEachCopyOfALabelItsOwnText)
{
    VExpandableControlPanelContainer page;
    // The type has to be set before VobjectInitialize, which works from it.
    page.VsetObjectTypeID (130021);
    page.VobjectInitialize();
    {
        // The resource lives just for this block. The page has read its elements when the block
        // ends, so the expansion below cannot depend on it.
        const VUtility::VScopedTestResource resource (
            "T_Labels_xml", "<PELORA><EXPANABLE_PANEL NAME=\"T\"><COMPONENT DEF_ID=\"112100\" X=\"10\" Y=\"10\" WIDTH=\"40\""
                            " HEIGHT=\"20\" PER_OUTPUT=\"TRUE\" DYNAMIC_LABEL_TEXT=\"Out #o\"/></EXPANABLE_PANEL></PELORA>");
        ASSERT_TRUE (page.VloadContainerXMLFromResource ("T_Labels_xml"));
    }
    const juce::StringArray outputNames { "", "Left" };
    // The one label of the template becomes three, for outputs 0 to 2. Output 0 has an empty name
    // and output 2 lies beyond the list, so both fall back to their number, while output 1 becomes
    // "Left".
    ASSERT_TRUE (page.VexpandMultiChannelControlElements (0, 3, 0, 0, nullptr, &outputNames, 0, 0, {}));

    juce::StringArray texts;
    // Children are visited in the page's order, so the comparison also checks that the copies
    // stand in output order.
    for (int i = 0; i < page.VgetChildCount(); ++i)
        if (auto* label = dynamic_cast<VDrawingLabelComponent*> (page.VgetChild (i)))
            texts.add (label->VgetLabelText());
    EXPECT_EQ (texts, juce::StringArray ({ "Out 1", "Left", "Out 3" }));
}

//==============================================================================
// Drawing export

TEST_F (VDrawingComponentTest, ShapesDrawTheirEntitiesInTheirColours)
{
    using namespace VDXFTestSupport;
    auto* stray = load<VDrawingLineComponent> (lineKind, "LINE_TYPE=\"17\" X=\"40\" Y=\"30\" BORDER_COLOR=\"Red\"");
    const auto strayLines = drawLines (*stray);
    // Type 17 is one past the highest type drawn in the panel test below. A line is still written,
    // but its start (codes 10 and 20) and end (11 and 21) stay at 0 in spite of X 40 and Y 30.
    EXPECT_EQ (valuesOf (strayLines, "0"), juce::StringArray ("LINE"));
    EXPECT_EQ (valuesOf (strayLines, "10"), juce::StringArray ("0"));
    EXPECT_EQ (valuesOf (strayLines, "20"), juce::StringArray ("0"));
    EXPECT_EQ (valuesOf (strayLines, "11"), juce::StringArray ("0"));
    EXPECT_EQ (valuesOf (strayLines, "21"), juce::StringArray ("0"));
    EXPECT_EQ (valueAfter (strayLines, "420"), juce::String (0xFF0000));

    auto* rectangle = load<VDrawingRectangleComponent> (rectangleKind, "FILL_AREA=\"TRUE\" COMP_COLOR=\"Blue\" BORDER_COLOR=\"NoSuchColour\"");
    int32_t after = 0;
    const auto rectangleLines = drawLines (*rectangle, &after);
    EXPECT_EQ (valuesOf (rectangleLines, "0"), juce::StringArray ({ "HATCH", "LWPOLYLINE" }));
    // The fill comes first in the component colour, then the outline in the border colour. A
    // colour name that is not known gives white, 0xFFFFFF.
    EXPECT_EQ (valuesOf (rectangleLines, "420"), juce::StringArray (juce::String (0x0000FF), juce::String (0xFFFFFF)));
    // Two entities starting from handle 1000 leave 1002 as the next free one.
    EXPECT_EQ (after, 1002);

    rectangle->VsetFillArea (false);
    EXPECT_EQ (valuesOf (drawLines (*rectangle), "0"), juce::StringArray ("LWPOLYLINE"));

    // Horizontal lines carry their arrow heads: type 4 at both ends.
    auto* arrows = load<VDrawingLineComponent> (lineKind, "LINE_TYPE=\"4\" X=\"10\" Y=\"20\" WIDTH=\"60\" HEIGHT=\"20\"");
    const auto arrowLines = drawLines (*arrows);
    EXPECT_EQ (valuesOf (arrowLines, "0"), juce::StringArray ({ "HATCH", "HATCH", "LINE" }));
    // The arrow heads come first and hold coordinates of their own, so the search for the line's
    // values has to start at the line itself.
    const auto lineAt = arrowLines.indexOf ("LINE") - 1; // the group code before it
    EXPECT_EQ (valueAfter (arrowLines, "10", lineAt), "110");
    // Y grows upwards in the drawing but downwards on the panel, and the line runs through the
    // middle of its box: 500 - 20 - 10 = 470. In X it goes from 100 + 10 = 110 to 110 + 60 = 170.
    EXPECT_EQ (valueAfter (arrowLines, "20", lineAt), "470");
    EXPECT_EQ (valueAfter (arrowLines, "11", lineAt), "170");
}

TEST_F (VDrawingComponentTest, AnEllipseReservesOneHandleForItsOutlineFilledOrNot)
{
    using namespace VDXFTestSupport;
    for (bool filled : { false, true })
    {
        auto* ellipse = load<VDrawingEllipseComponent> (ellipseKind, filled ? "FILL_AREA=\"TRUE\"" : "");
        int32_t after = 0;
        const auto lines = drawLines (*ellipse, &after);
        const auto kinds = valuesOf (lines, "0");
        const auto handles = valuesOf (lines, "5");
        if (! filled)
        {
            EXPECT_EQ (kinds, juce::StringArray ("ELLIPSE"));
            EXPECT_EQ (handles, juce::StringArray ("1000"));
            EXPECT_EQ (after, 1001);
            continue;
        }
        EXPECT_EQ (kinds, juce::StringArray ({ "HATCH", "ELLIPSE" }));
        // The fill is written first but holds the second handle. It refers to its outline through
        // code 330, so the outline's handle has to be set aside before the outline itself is
        // written.
        EXPECT_EQ (handles, juce::StringArray ({ "1001", "1000" }));
        EXPECT_EQ (valueAfter (lines, "330"), "1000") << "the fill names its outline";
        EXPECT_EQ (after, 1002);
    }
}

TEST_F (VDrawingComponentTest, AWholePanelDrawingPassesTheAuditWithItsPicture)
{
    const auto python = drawingAuditPython();
    // A missing audit tool fails the test instead of skipping it, so the check cannot drop out
    // unnoticed.
    ASSERT_TRUE (python.isNotEmpty()) << "python3 with ezdxf (Debian python3-ezdxf) is needed for this test";

    const auto png = VDXFTestSupport::makePicture (20, 10, juce::PNGImageFormat());
    std::vector<VSizableComponent*> drawn {
        load<VDrawingRectangleComponent> (rectangleKind, "X=\"10\" Y=\"10\" WIDTH=\"60\" HEIGHT=\"40\" FILL_AREA=\"TRUE\" COMP_COLOR=\"Gold\""),
        load<VDrawingRectangleComponent> (rectangleKind, "X=\"100\" Y=\"10\" WIDTH=\"60\" HEIGHT=\"40\""),
        load<VDrawingEllipseComponent> (ellipseKind, "X=\"200\" Y=\"10\" WIDTH=\"60\" HEIGHT=\"40\" FILL_AREA=\"TRUE\""),
        load<VDrawingEllipseComponent> (ellipseKind, "X=\"300\" Y=\"10\" WIDTH=\"60\" HEIGHT=\"40\""),
        load<VDrawingLineComponent> (lineKind, "X=\"10\" Y=\"100\" WIDTH=\"60\" HEIGHT=\"20\" LINE_TYPE=\"4\""),
        load<VDrawingLineComponent> (lineKind, "X=\"100\" Y=\"100\" WIDTH=\"60\" HEIGHT=\"20\" LINE_TYPE=\"8\""),
        load<VDrawingLineComponent> (lineKind, "X=\"200\" Y=\"100\" WIDTH=\"60\" HEIGHT=\"20\" LINE_TYPE=\"12\""),
        load<VDrawingLineComponent> (lineKind, "X=\"300\" Y=\"100\" WIDTH=\"60\" HEIGHT=\"20\" LINE_TYPE=\"16\""),
        load<VDrawingLabelComponent> (labelKind, "X=\"10\" Y=\"200\" WIDTH=\"60\" HEIGHT=\"20\" LABEL_TEXT=\"Zone A\""),
    };
    auto* image = load<VDrawingImageComponent> (imageKind, "X=\"100\" Y=\"200\" WIDTH=\"60\" HEIGHT=\"60\"");
    // The folders are split off at the backslashes whatever the platform, and ".png" is added to
    // the whole remaining name. That is how "logo.old.png" ends up as logo.old.png.png in the
    // drawing and on disk.
    image->VsetImageName ("C:\\pics\\logo.old.png");
    image->VsetImageData (png);
    drawn.push_back (image);

    VDXFDrawing drawing;
    drawing.width = 600;
    drawing.height = 400;
    // The list is captured by reference, so it has to outlive the save. One handle runs through
    // all elements, which keeps the handles unique within the drawing.
    drawing.generate = [&drawn] (juce::OutputStream& out, juce::Point<int>& origin, juce::Point<int>&, int32_t& handle)
    {
        // The first element that fails ends the drawing and passes the failure on to the writer.
        for (auto* element : drawn)
            if (! element->VgenerateDXF (out, origin, {}, &handle))
                return false;
        return true;
    };
    const auto folder = configRoot().getChildFile ("drawings");
    ASSERT_TRUE (folder.createDirectory());
    const auto path = folder.getChildFile ("panel.dxf").getFullPathName();
    ASSERT_TRUE (VDXFDocumentWriter::VsaveDXF ({ drawing }, path));

    juce::ChildProcess audit;
    const auto script = juce::File (PELORA_SOURCE_DIR).getChildFile ("tests/export/dxf/audit_dxf.py");
    // 2 + 1 + 2 + 1 shapes, 3 + 1 + 1 + 1 lines, 3 for the label, 1 picture.
    ASSERT_TRUE (audit.start (juce::StringArray { python, script.getFullPathName(), path, "16" }));
    // The output is read up to its end before waiting for the exit. Waiting first could block for
    // good if the script filled the pipe.
    const auto output = audit.readAllProcessOutput();
    ASSERT_TRUE (audit.waitForProcessToFinish (60000));
    EXPECT_EQ (audit.getExitCode(), 0u) << output;

    EXPECT_TRUE (juce::File (path).loadFileAsString().contains (".\\panel_images\\logo.old.png.png"));
    juce::MemoryBlock written;
    // The picture is written beside the drawing, in the folder that its relative path names, and
    // its bytes must be unchanged.
    ASSERT_TRUE (folder.getChildFile ("panel_images").getChildFile ("logo.old.png.png").loadFileAsData (written));
    EXPECT_EQ (written, png);
}

//==============================================================================
// Web panel export

TEST_F (VDrawingComponentTest, ShapesWriteTheirEntryAroundTheGeometry)
{
    auto* ellipse = load<VDrawingEllipseComponent> (ellipseKind, "COMP_ID=\"9\" X=\"10\" Y=\"20\" WIDTH=\"61\" HEIGHT=\"41\"");
    juce::MemoryOutputStream geometryHtml, geometry;
    // Calls the base version directly to obtain the geometry part by itself, which is then placed
    // in the expected entry. Page map, page and index may be null for this part.
    ASSERT_TRUE (ellipse->VSizableComponent::VgenerateWebFiles (&geometryHtml, &geometry, nullptr, nullptr, nullptr));
    EXPECT_TRUE (geometry.toString().startsWith ("x:10, y:50, width:61, height:41,\n")) << geometry.toString();

    const auto exported = exportWeb (*ellipse);
    ASSERT_TRUE (exported.result);
    EXPECT_EQ (exported.index, 5);
    // The halves are whole numbers rounded down: 61 gives 30 and 41 gives 20.
    EXPECT_EQ (exported.script, "G_objectList[4] =\n{\nobjType:\"Ellipse\", objName:\"V_9\", \n" + geometry.toString()
                                    + "lineThickness:1, halfWidth:30, halfHeight:20\n\n};\n");
    EXPECT_EQ (exported.html, "   <!-- Ellipse -->\n   <div class=\"VEllipseObject\" id=\"V_9_Obj\" ></div>\n");

    struct Case
    {
        int32_t kind;
        const char* attributes;
        const char* head;
        const char* tail;
        const char* html;
    };
    // A fill changes the object type in the script, for instance from Rectangle to SolidRectangle,
    // while the HTML class stays the same.
    const Case cases[] = {
        { rectangleKind, "FILL_AREA=\"TRUE\"", "objType:\"SolidRectangle\"", "lineThickness:1\n\n};\n", "VRectangleObject" },
        { rectangleKind, "LINE_THICKNESS=\"5\"", "objType:\"Rectangle\"", "lineThickness:5\n\n};\n", "VRectangleObject" },
        { ellipseKind, "FILL_AREA=\"TRUE\" WIDTH=\"60\" HEIGHT=\"40\"", "objType:\"SolidEllipse\"", "halfHeight:20\n\n};\n", "VEllipseObject" },
        { lineKind, "LINE_THICKNESS=\"3\"", "objType:\"Line\"", "lineThickness:3\n\n};\n", "VLineObject" },
        { imageKind, "IMAGE=\"PanelImage_1\"", "objType:\"Image\"", "image:\"PanelImage_1\"\n\n};\n", "VImageObject" },
    };
    for (const auto& c : cases)
    {
        const auto out = exportWeb (*load<VDrawingComponent> (c.kind, c.attributes));
        EXPECT_TRUE (out.result) << c.attributes;
        EXPECT_TRUE (out.script.contains (c.head)) << out.script;
        EXPECT_TRUE (out.script.endsWith (c.tail)) << out.script;
        EXPECT_TRUE (out.html.contains (c.html)) << out.html;
    }
}

TEST_F (VDrawingComponentTest, LabelTextsStayOneLineInsideTheirScriptString)
{
    struct Case
    {
        const char* text;
        const char* written;
    };
    const Case cases[] = {
        { "Two\nwords", "Two words" },
        { "a\"b", "a\\\"b" },
        { "x</script><script>alert(1)", "x\\u003C/script\\u003E\\u003Cscript\\u003Ealert(1)" },
    };
    for (const auto& c : cases)
    {
        auto* label = load<VDrawingLabelComponent> (labelKind, "COMP_ID=\"3\"");
        label->VsetLabelText (c.text);
        const auto out = exportWeb (*label);
        ASSERT_TRUE (out.result);
        EXPECT_TRUE (out.script.contains ("objType:\"Label\", objName:\"V_3\", \n")) << out.script;
        // The text is written twice, as objLabel and as labelText, and both places need the same
        // treatment.
        EXPECT_TRUE (out.script.endsWith (juce::String ("objLabel:\"") + c.written + "\", labelText:\"" + c.written + "\"\n};\n"))
            << out.script;
        EXPECT_FALSE (out.script.containsIgnoreCase ("</script")) << out.script;
        EXPECT_EQ (out.html, "   <!-- Label -->\n   <div class=\"VLabelObject\" id=\"V_3_Obj\" >\n"
                             "   <div class=\"VLabelName\" id=\"V_3_Name\"></div>\n   </div>\n");
    }

    auto* image = load<VDrawingImageComponent> (imageKind);
    image->VsetImageName ("a\"</script>.png");
    EXPECT_TRUE (exportWeb (*image).script.contains ("image:\"a\\\"\\u003C/script\\u003E.png\"\n"));
}

TEST_F (VDrawingComponentTest, AnElementWithoutDefinitionOrStreamStopsAfterTheEntryHead)
{
    auto* rectangle = load<VDrawingRectangleComponent> (rectangleKind, "COMP_ID=\"2\"");
    rectangle->VsetObjectTypeID (999999);
    // The element got its definition when the factory made it. Initializing again under a number
    // without a definition takes that away.
    rectangle->VobjectInitialize();
    const auto out = exportWeb (*rectangle, 0);
    EXPECT_FALSE (out.result);
    // The head is already in the stream when the geometry fails, so a caller has to go by the
    // result and not by whether something was written.
    EXPECT_EQ (out.script, "G_objectList[0] =\n{\nobjType:\"Rectangle\", objName:\"V_2\", \n");
    EXPECT_EQ (out.html, juce::String());

    juce::MemoryOutputStream script;
    int32_t index = 0;
    // A missing HTML stream and then a missing index are each refused, and the index must not have
    // moved.
    EXPECT_FALSE (rectangle->VgenerateWebFiles (nullptr, &script, nullptr, nullptr, &index));
    EXPECT_FALSE (rectangle->VgenerateWebFiles (&script, &script, nullptr, nullptr, nullptr));
    EXPECT_EQ (index, 0);
}

//==============================================================================
// Pictures

TEST_F (VDrawingComponentTest, PictureFilesUpToTwoMebibytesLoad)
{
    auto* image = load<VDrawingImageComponent> (imageKind);
    juce::String message;
    // 2 x 1024 x 1024 = 2097152 bytes is the largest size accepted; one byte more is refused.
    const auto exact = pictureFile ("exact.png", 2097152);
    EXPECT_TRUE (image->VreadImageFile (exact.getFullPathName(), message)) << message;
    EXPECT_EQ (image->VgetImageData().getSize(), 2097152u);

    const auto over = pictureFile ("over.png", 2097153);
    EXPECT_FALSE (image->VreadImageFile (over.getFullPathName(), message));
    EXPECT_EQ (message, "Image File larger than 2M image size limit, size =2097153");
    // The refused file leaves the picture loaded before it in place.
    EXPECT_EQ (image->VgetImageData().getSize(), 2097152u);

    EXPECT_FALSE (load<VDrawingImageComponent> (imageKind)->VloadImageData (message));
    EXPECT_EQ (message, "No image name specified. Please retry.");
}

TEST_F (VDrawingComponentTest, ANameFromAFileNeverReadsAPathOfItsOwn)
{
    // A temporary file lies outside the application data folder, so its full path is the one way
    // to reach it.
    const auto secret = juce::File::createTempFile (".png");
    ASSERT_TRUE (VTestFiles::VwriteText (secret, "outside the data folder"));
    juce::String message;

    // The path arrives as an XML attribute and not as a property edit. The file exists, yet it has
    // to be reported as not found.
    auto* image = load<VDrawingImageComponent> (imageKind, "IMAGE=\"" + secret.getFullPathName() + "\"");
    EXPECT_FALSE (image->VloadImageData (message));
    EXPECT_TRUE (image->VgetImageData().isEmpty());
    EXPECT_TRUE (message.startsWith ("Image File Not Found:")) << message;

    // The same path entered by the user now is read, and the mark is cleared.
    EXPECT_TRUE (image->VupdateObjectProperty (31, secret.getFullPathName()));
    EXPECT_TRUE (image->VloadImageData (message)) << message;
    EXPECT_EQ (image->VgetImageData(), drawingBytes ("outside the data folder"));
    // The mark set by the edit is used up by the load, so the permission to read a path covers
    // that one entry.
    EXPECT_FALSE (image->VisImageLoadPending());

    // A name in the data folder loads whoever named it.
    ASSERT_TRUE (VTestFiles::VwriteText (VSystemSettings::get().VgetApplicationDataFolder().getChildFile ("in.png"), "in the data folder"));
    // This name comes from XML too, but it is looked up in the data folder, where it needs no edit
    // beforehand.
    auto* local = load<VDrawingImageComponent> (imageKind, "IMAGE=\"in.png\"");
    EXPECT_TRUE (local->VloadImageData (message)) << message;
    EXPECT_EQ (local->VgetImageData(), drawingBytes ("in the data folder"));
    secret.deleteFile();
}

TEST_F (VDrawingComponentTest, RegistrationNamesThePictureOrReportsANameWithoutBytes)
{
    VBorelinePanelImageConfig images;
    int32_t warning = 0;
    // The report is added to and not replaced, which the text already in it makes visible.
    juce::String report = "before\n";

    auto* named = load<VDrawingImageComponent> (imageKind, "IMAGE=\"gone.png\"");
    // A name without bytes raises the warning from 0 to 1 but still counts as success. The picture
    // is not registered and keeps its name.
    EXPECT_TRUE (named->VregisterPanelImage (images, warning, report));
    EXPECT_EQ (warning, 1);
    EXPECT_EQ (report, "before\nEmpty Image detected. Image name:gone.png\n");
    EXPECT_EQ (images.VgetNumImages(), 0);
    EXPECT_EQ (named->VgetImageName(), "gone.png");

    auto* withBytes = load<VDrawingImageComponent> (imageKind, "IMAGE=\"logo.png\"");
    withBytes->VsetImageData (drawingBytes ("png"));
    // This one has neither name nor bytes. It is registered all the same, without a report, and
    // takes up a place in the list.
    auto* empty = load<VDrawingImageComponent> (imageKind);
    warning = 2;
    EXPECT_TRUE (withBytes->VregisterPanelImage (images, warning, report));
    EXPECT_TRUE (empty->VregisterPanelImage (images, warning, report));
    EXPECT_EQ (warning, 2) << "a warning already raised is kept";
    // The new name carries the position counted from 1, while VgetImage counts from 0:
    // PanelImage_1 is image 0. The original name is replaced on the element itself.
    EXPECT_EQ (withBytes->VgetImageName(), "PanelImage_1");
    EXPECT_TRUE (withBytes->VisSystemImage());
    EXPECT_EQ (empty->VgetImageName(), "PanelImage_2");
    ASSERT_EQ (images.VgetNumImages(), 2);
    EXPECT_EQ (images.VgetImage (0), drawingBytes ("png"));
    EXPECT_TRUE (images.VgetImage (1).isEmpty());
}
