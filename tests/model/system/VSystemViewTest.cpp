/*
 * Exercises the system view from single points and cables up to a whole drawing. Objects come from
 * the numeric type factory through create, which also checks their class; points own the cables
 * that leave them and save them inside their own element. Component tests must first put a
 * definition into the shared library, because the points are built from it. The last test wires
 * two components, exports them as DXF and lets an outside Python script audit the result.
 */
#include "model/connectivity/VConnectivityTestDoubles.h"

#include "model/object/VObjectPropertyTable.h"
#include "model/system/VSystemComponent.h"
#include "model/system/VSystemIO.h"
#include "model/system/VSystemLink.h"
#include "export/dxf/VDXFDocumentWriter.h"
#include "export/dxf/VDXFEntityWriter.h"
#include "export/dxf/VDXFExportState.h"
#include "../../export/dxf/VDXFTestSupport.h"

namespace
{
// Makes an object through the factory and hands it over as a T. The first pointer gives up
// ownership only when the cast succeeds; on a wrong class it still deletes the object, and the
// caller gets null along with a recorded failure.
template <class T>
std::unique_ptr<T> create (int32_t type, VBaseObject* parent = nullptr)
{
    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (type, parent, nullptr));
    auto* typed = dynamic_cast<T*> (object.get());
    EXPECT_NE (typed, nullptr) << type;
    if (typed != nullptr)
        object.release();
    return std::unique_ptr<T> (typed);
}

// Takes the type before the id, while VsetCableTexts wants the id first; both are strings, so a
// swap would compile.
std::unique_ptr<VSystemLink> cable (const juce::String& type, const juce::String& id)
{
    auto link = create<VSystemLink> (290011);
    link->VsetCableTexts (id, type, "", "", "");
    return link;
}
} // namespace

using VSystemViewTest = VConnectivityTest;

TEST_F (VSystemViewTest, EveryPointKindNamesItsTagAndCreatesItsOwnCable)
{
    struct Case { int32_t pointType; const char* outTag; int32_t linkType; const char* linkTag; };
    // A cable's type is 290000 plus the point type, except for point type 20, whose cable is
    // 290017.
    const Case cases[] = {
        { 2, "NA_OUT", 290002, "NA_LNK" },  { 3, "NL_OUT", 290003, "NL_LNK" },  { 4, "SA_OUT", 290004, "SA_LNK" },
        { 5, "SL_OUT", 290005, "SL_LNK" },  { 7, "NC_OUT", 290007, "NC_LNK" },  { 8, "SC_OUT", 290008, "SC_LNK" },
        { 9, "SE_OUT", 290009, "SE_LNK" },  { 10, "S232_OUT", 290010, "S232_LNK" }, { 11, "S485_OUT", 290011, "S485_LNK" },
        { 12, "SPOT_OUT", 290012, "SPOT_LNK" }, { 13, "DD_OUT", 290013, "DD_LNK" }, { 20, "SUSB_OUT", 290017, "SUSB_LNK" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.outTag);
        auto point = create<VSystemIO> (280000 + c.pointType);
        ASSERT_NE (point, nullptr);
        EXPECT_EQ (point->VgetPointType(), c.pointType);
        // The tag depends on the kind, and the _OUT names appear only for outputs; a new point
        // writes an _IN tag.
        point->VsetPointKind (VIO::outputKind);
        EXPECT_EQ (point->VgetElementTag(), c.outTag);
        EXPECT_EQ (point->VgetLinkTypeID(), c.linkType);
        // The point is the cable's parent. The cable is declared later and so is destroyed first.
        auto link = create<VSystemLink> (point->VgetLinkTypeID(), point.get());
        ASSERT_NE (link, nullptr);
        EXPECT_EQ (link->VgetElementTag(), c.linkTag);
    }
    auto base = create<VSystemIO> (80002);
    EXPECT_EQ (base->VgetLinkTypeID(), 90002);
}

TEST_F (VSystemViewTest, PointsWriteTheirCablesInsideTheirElementAndReadThemBack)
{
    auto point = create<VSystemRS485IO> (280011);
    point->VsetPointKind (VIO::outputKind);
    auto link = cable ("CAT5", "12");
    ASSERT_TRUE (point->VaddOutputLink (link.get()));
    // Given up only after the point has accepted the cable; had it been refused, the smart pointer
    // would still delete it.
    link.release();

    const auto saved = save (*point);
    EXPECT_TRUE (saved.startsWith ("\n<S485_OUT DEF_ID=\"280011\"")) << saved;
    EXPECT_TRUE (saved.endsWith (" CABLE=\"12\" CABLE_TYPE=\"CAT5\">\n</S485_LNK></S485_OUT>")) << saved;
    EXPECT_TRUE (saved.contains (">\n<S485_LNK DEF_ID=\"290011\"")) << saved;

    // The network kinds end with a line feed before the end tag.
    auto network = create<VSystemNetworkLogicIO> (280003);
    EXPECT_TRUE (save (*network).endsWith ("\n</NL_IN>"));

    // Adds three cables after the saved one: one without a type, one of an unknown type and a
    // valid one. The first two are skipped without failing the load, so cables 12 and 7 remain, in
    // file order.
    auto element = juce::parseXML (saved
                                       .replace ("</S485_OUT>", "<s485_lnk CABLE=\"no type\"/><S485_LNK DEF_ID=\"9999999\"/>"
                                                                "<S485_LNK DEF_ID=\"290011\" CABLE=\"7\"/></S485_OUT>"));
    ASSERT_NE (element, nullptr);
    auto loaded = create<VSystemRS485IO> (280011);
    ASSERT_TRUE (loaded->VloadXML (*element));
    ASSERT_EQ (loaded->VgetOutputLinks().size(), 2);
    auto* first = dynamic_cast<VSystemRS485Link*> (loaded->VgetOutputLinks()[0]);
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->VgetLabel(), "CAT5 ID:12");
    EXPECT_EQ (dynamic_cast<VSystemLink*> (loaded->VgetOutputLinks()[1])->VgetCableID(), "7");

    // An input point never reads cable children.
    auto input = juce::parseXML (R"(<S485_IN IO="0"><S485_LNK DEF_ID="290011"/></S485_IN>)");
    auto inputPoint = create<VSystemRS485IO> (280011);
    ASSERT_TRUE (inputPoint->VloadXML (*input));
    EXPECT_TRUE (inputPoint->VgetOutputLinks().isEmpty());
}

TEST_F (VSystemViewTest, NetworkAudioPointsKeepTheirDanteIndex)
{
    auto point = create<VSystemNetworkAudioIO> (280002);
    EXPECT_TRUE (point->VhasDanteIndex());
    // An index that was never set is not written at all.
    EXPECT_FALSE (save (*point).contains ("DANTE_IDX"));
    point->VsetDanteIndex (3);
    const auto saved = save (*point);
    EXPECT_TRUE (saved.contains (" DANTE_IDX=\"3\">")) << saved;
    auto loaded = create<VSystemNetworkAudioIO> (280002);
    ASSERT_TRUE (loaded->VloadXML (*juce::parseXML (saved)));
    EXPECT_EQ (loaded->VgetDanteIndex(), 3);
}

TEST_F (VSystemViewTest, DanteConnectionDetailObjectsRefuseCopiesAndEdits)
{
    auto point = create<VSystemDanteConnectionDetailIO> (280013);
    auto target = create<VSystemDanteConnectionDetailIO> (280013);
    point->VsetLabel ("Ch 1");
    point->VobjectClone (target.get(), true);
    // The target keeps its empty label: the clone is refused as a whole, with an error and no
    // partial copy.
    EXPECT_EQ (target->VgetLabel(), "");
    auto link = create<VSystemDanteConnectionDetailLink> (290013);
    auto linkTarget = create<VSystemDanteConnectionDetailLink> (290013);
    link->VsetCableTexts ("1", "", "", "", "");
    link->VobjectClone (linkTarget.get(), true);
    EXPECT_EQ (linkTarget->VgetCableID(), "");
    EXPECT_FALSE (link->VisEditable());
    // One error from the point and one from the cable.
    EXPECT_EQ (errorsContaining ("Does NOT support object clone"), 2);
}

TEST_F (VSystemViewTest, CableColoursAndTextsFollowThePropertyRows)
{
    auto link = cable ("", "");
    struct Case { const char* typed; const char* stored; uint32_t drawn; };
    // Only the exact words DEFAULT and TransparentBlack are stored as empty and drawn in the
    // standard colour. Lower-case default is treated like any unknown name: the text is kept and
    // the drawn colour is 0, fully transparent.
    const Case cases[] = {
        { "DEFAULT", "", 0xff2020a0u }, { "TransparentBlack", "", 0xff2020a0u },
        { "default", "default", 0x00000000u }, { "red", "red", 0xffff0000u }, { "Nonsense", "Nonsense", 0x00000000u },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        // Cable rows are addressed by number: 41 is the colour, 38 the type, 39 the length and 40
        // the description. Row 37 is refused below.
        EXPECT_TRUE (link->VupdateObjectProperty (41, c.typed));
        EXPECT_EQ (link->VgetCableColour(), c.stored);
        EXPECT_EQ (link->VgetDrawingColour(), c.drawn);
    }
    EXPECT_TRUE (link->VupdateObjectProperty (38, "CAT5"));
    EXPECT_TRUE (link->VupdateObjectProperty (39, "12 m"));
    EXPECT_FALSE (link->VupdateObjectProperty (37, "x"));
    EXPECT_EQ (link->VgetCableLength(), "12 m");

    auto blank = cable ("", "");
    // Searching for CABLE also covers CABLE_TYPE and the other attributes that begin with it.
    EXPECT_FALSE (save (*blank).contains ("CABLE"));
}

TEST_F (VSystemViewTest, BillOfMaterialsRowsKeepTheirOwnCopyOfTheCableTexts)
{
    auto link = cable ("CAT5", "12");
    link->VupdateObjectProperty (39, "20 m");
    link->VupdateObjectProperty (40, "Stage box");
    // Owns its rows and deletes them at the end of the test, separately from the cable they
    // describe.
    juce::OwnedArray<VBOMData> rows;
    bool added = false;
    int32_t equipment = 0, cables = 0;
    link->VfillBOMList (new VBOMData(), true, added, rows, false, equipment, cables);
    ASSERT_EQ (rows.size(), 1);
    link.reset();   // the cable is deleted before the list is written
    EXPECT_EQ (rows[0]->wireType, "CAT5");
    EXPECT_EQ (rows[0]->cableID, "12");
    EXPECT_EQ (rows[0]->length, "20 m");
    EXPECT_EQ (rows[0]->description, "Stage box");
    EXPECT_EQ (rows[0]->cableNumber, 1);
}

TEST_F (VSystemViewTest, BillOfMaterialsRowsOfAComponentOutliveIt)
{
    // The number after T_ is a point type from the table in the first test and the value is how
    // many to make, so this component gets a single input of type 4.
    auto definition = juce::parseXML (R"(<DEFINITION ID="70000" NAME="Amp"><IO G_0_T_4_IN="1"/></DEFINITION>)");
    auto systemDefinition = std::make_unique<VConnectivityObjectDefinition>();
    // Loading returns the definition's id, the same number that create is given below to make the
    // component.
    ASSERT_EQ (systemDefinition->VloadXML (definition.get()), 70000);
    VDefinitionLibraryManager::VgetInstance()
        .VgetLibrary (VDefinitionLibraryManager::systemComponentLibrary)
        .vaddDefinition (std::move (systemDefinition));

    auto component = create<VSystemComponent> (70000);
    // The points come from the definition, so it has to be in the library by now.
    ASSERT_TRUE (component->VreConstructIOPointsFromDefinition());
    component->VsetName ("Amp A");
    component->VsetManufacturer ("Acme");
    component->VsetModel ("PA-2");

    juce::OwnedArray<VBOMData> rows;
    bool added = false;
    int32_t equipment = 0, cables = 0;
    component->VfillBOMList (new VBOMData(), true, added, rows, true, equipment, cables);
    ASSERT_EQ (rows.size(), 1);

    // The component is renamed and then deleted before the list is written.
    component->VsetName ("Renamed");
    component.reset();
    // The row still has the name from the time it was filled, which a pointer or reference to the
    // component could not give.
    EXPECT_EQ (rows[0]->deviceName, "Amp A");
    EXPECT_EQ (rows[0]->manufacturer, "Acme");
    EXPECT_EQ (rows[0]->model, "PA-2");
    EXPECT_EQ (rows[0]->inputConnection, "None");
}

TEST_F (VSystemViewTest, CableLabelsSitOnAYellowBoxBesideTheStart)
{
    using namespace VDXFTestSupport;
    struct Case { const char* type; const char* id; const char* label; };
    const Case cases[] = { { "CAT5", "12", "CAT5 ID:12" }, { "", "12", "ID:12" }, { "", "", nullptr } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto& state = VDXFExportState::VgetInstance();
        // The export state is shared by the whole process. The offset equals the origin passed to
        // VgenerateDXF, and Vreset below keeps it from reaching later drawings.
        state.containerOffsetX = 50;
        state.containerOffsetY = 50;
        auto link = cable (c.type, c.id);
        link->VsetStartPosition (100, 20);
        link->VsetEndPosition (200, 20);
        juce::MemoryOutputStream out;
        int32_t handle = 1000;
        ASSERT_TRUE (link->VgenerateDXF (out, { 50, 50 }, { 0, 0 }, &handle));
        state.Vreset();
        const auto lines = linesOf (out);
        if (c.label == nullptr)
        {
            // Each entity takes one handle, so a single step from 1000 means that neither box nor
            // label was drawn.
            EXPECT_EQ (handle, 1001);   // only the wire
            continue;
        }
        // The label is written as one \U+ code of four hex digits per character: C, 0x43, becomes
        // \U+0043.
        juce::String expected;
        for (auto ch : juce::String (c.label))
            expected << "\\U+" << juce::String::toHexString ((int) ch).toUpperCase().paddedLeft ('0', 4);
        EXPECT_EQ (valuesOf (lines, "1")[0], expected);
        EXPECT_TRUE (valuesOf (lines, "420").contains (juce::String (0xffff00)));
        // Group 420 holds a colour as a signed decimal number. With its alpha byte set, 0xff2020a0
        // is therefore -14671712, while the yellow has no alpha and stays positive.
        EXPECT_TRUE (valuesOf (lines, "420").contains (juce::String ((int32_t) 0xff2020a0u)));
    }

    // The box is 48 wide and 6 high for "CAT5 ID:12", placed left of a start that
    // lies right of the first bend.
    auto link = cable ("CAT5", "12");
    link->VsetStartPosition (100, 20);
    juce::MemoryOutputStream expectedBox, actual;
    // The box is expected at handle 1001 because the wire drawn before it takes 1000.
    int32_t a = 1001, b = 1000;
    // The left edge is 100 - 48 - 2 = 50, leaving a gap of 2 before the start. Vertical positions
    // change sign in the drawing, so 20 becomes -20, less 1 for the margin.
    ASSERT_TRUE (VUtility::VaddDXFRectangleHatch (expectedBox, a, 48, 6, 0xffff00, 0 + 100 - 48 - 2, 0 - 20 - 1));
    ASSERT_TRUE (link->VgenerateDXFWithColour (actual, {}, {}, &b, 0));
    EXPECT_TRUE (actual.toString().contains (expectedBox.toString()));
}

//==============================================================================
namespace
{
// Tries a fixed path first and then whatever the search path offers. Exit code 0 means that the
// import worked; the code is read only after the process has finished. Returns an empty string
// when no candidate has the module.
juce::String findPythonWithEzdxf()
{
    for (auto* candidate : { "/usr/bin/python3", "python3" })
    {
        juce::ChildProcess probe;
        if (probe.start (juce::StringArray { candidate, "-c", "import ezdxf" }) && probe.waitForProcessToFinish (30000)
            && probe.getExitCode() == 0)
            return candidate;
    }
    return {};
}
} // namespace

TEST_F (VSystemViewTest, ASystemViewExportsAsADrawingThatPassesTheAudit)
{
    // A system component with an RS-485 output and an input, wired to a second one.
    auto definition = juce::parseXML (R"(<DEFINITION ID="70000" NAME="Amp"><IO G_0_T_11_IN="1" G_0_T_11_OUT="1" G_0_T_4_IN="1"/></DEFINITION>)");
    auto systemDefinition = std::make_unique<VConnectivityObjectDefinition>();
    ASSERT_EQ (systemDefinition->VloadXML (definition.get()), 70000);
    VDefinitionLibraryManager::VgetInstance()
        .VgetLibrary (VDefinitionLibraryManager::systemComponentLibrary)
        .vaddDefinition (std::move (systemDefinition));

    VTestDocument document;
    document.VsetDrawingPage (true);
    // Released at once because the document takes the components over as children in the loop
    // below; a and b are then only used to reach them.
    auto* a = create<VSystemComponent> (70000, &document).release();
    auto* b = create<VSystemComponent> (70000, &document).release();
    for (auto* c : { a, b })
    {
        ASSERT_TRUE (c->VreConstructIOPointsFromDefinition());
        document.VaddChild (c);
    }
    a->VsetName ("Amp A");
    b->VsetName ("Amp B");
    a->VsetPosition (20, 40);
    a->VsetSize (100, 80);
    b->VsetPosition (300, 40);
    b->VsetSize (100, 80);
    ASSERT_NE (dynamic_cast<VSystemRS485IO*> (a->VgetOutputPoint (0)), nullptr);
    // Joins output 0 of the first component to input 0 of the second. The output's own kind
    // decides the cable's class, hence the check for RS-485 just above.
    auto* link = a->VgetOutputPoint (0)->VcreateNewOutputLink (a->VgetObjectID(), 0, b->VgetObjectID(), 0);
    ASSERT_NE (link, nullptr);
    auto* cableLink = dynamic_cast<VSystemRS485Link*> (link);
    ASSERT_NE (cableLink, nullptr);
    cableLink->VsetCableTexts ("12", "CAT5", "", "", "");
    // The ends are set by hand to meet the boxes: 120 is the right edge of the first (20 + 100),
    // 300 the left edge of the second, and 80 their middle height (40 + 80 / 2).
    cableLink->VsetStartPosition (120, 80);
    cableLink->VsetEndPosition (300, 80);

    // The component's element holds its points and the cable.
    const auto saved = save (*a);
    EXPECT_TRUE (saved.startsWith ("\n<COMPONENT DEF_ID=\"70000\""));
    EXPECT_TRUE (saved.contains ("\n<S485_OUT") && saved.contains ("\n<S485_LNK DEF_ID=\"290011\""));
    EXPECT_TRUE (saved.endsWith ("\n</COMPONENT>"));

    VDXFDrawing drawing;
    drawing.width = 800;
    drawing.height = 600;
    // Holds the document by reference and is called during the save, so the document has to live
    // until VsaveDXF returns.
    drawing.generate = [&] (juce::OutputStream& out, juce::Point<int>& origin, juce::Point<int>& size, int32_t& handle)
    {
        return document.VgenerateDXF (out, origin, size, &handle);
    };

    const auto folder = configRoot().getChildFile ("drawings");
    ASSERT_TRUE (folder.createDirectory());
    const auto path = folder.getChildFile ("system.dxf").getFullPathName();
    ASSERT_TRUE (VDXFDocumentWriter::VsaveDXF ({ drawing }, path));
    const auto text = juce::File (path).loadFileAsString();
    EXPECT_TRUE (text.startsWith ("0\nSECTION"));
    EXPECT_TRUE (text.contains ("$ACADVER\n1\nAC1018"));
    EXPECT_FALSE (text.containsChar ('\r'));
    EXPECT_TRUE (text.endsWith ("\n0\nEOF"));
    const auto entities = text.fromFirstOccurrenceOf ("\n2\nENTITIES\n0\n", false, false);
    // The text now begins with the first entity's type name. Dropping that line leaves its handle,
    // group 5, which must be 1000.
    EXPECT_TRUE (entities.fromFirstOccurrenceOf ("\n", false, false).startsWith ("5\n1000\n")) << "first entity handle";
    // Pictures are saved as files beside the drawing, in a folder named after it with _images
    // added.
    EXPECT_TRUE (folder.getChildFile ("system_images").getChildFile ("RS485_png.png").existsAsFile());

    const auto python = findPythonWithEzdxf();
    ASSERT_TRUE (python.isNotEmpty()) << "python3 with ezdxf (Debian python3-ezdxf) is needed for this test";
    // Per component: block fill, outline, name bar, name; three point labels, two
    // RS-485 pictures, one audio box; plus the cable's wire, label box and label;
    // plus the document's frame: outline, title block, four rules, four captions.
    const int expected = 2 * (4 + 3 + 2 + 1) + 3 + 10;
    juce::ChildProcess audit;
    const auto script = juce::File (PELORA_SOURCE_DIR).getChildFile ("tests/export/dxf/audit_dxf.py");
    ASSERT_TRUE (audit.start (juce::StringArray { python, script.getFullPathName(), path, juce::String (expected) }));
    // Read before waiting: a child that fills its output pipe blocks until someone empties it, and
    // waiting first could then run into the timeout.
    const auto output = audit.readAllProcessOutput();
    ASSERT_TRUE (audit.waitForProcessToFinish (60000));
    EXPECT_EQ (audit.getExitCode(), 0u) << output;
}
