/*
 * Tests how points and links attach to each other and stay consistent through saving, loading,
 * cloning, pasting, undo and removal. A link is created at its source point and is then known at
 * both ends: in the source's output or in-out list, and at the destination's input or in-out list.
 * Most tests use two modules, a and b, and check both ends after each step, along with the
 * messages logged for refused links. Loading builds the points and their links first and connects
 * them afterwards by object ID and point index. The last tests cover failing saves and the bill of
 * materials.
 */
#include "VConnectivityTestDoubles.h"

#include "export/dxf/VDXFExportState.h"

namespace
{
/** Two (or three) modules with two audio inputs and two audio outputs each. */
class VIOLinkTest : public VConnectivityTest
{
protected:
    // The definition has to be registered before the modules are added. The IDs 1 and 2 are
    // asserted because tests below write them out in notification texts, error messages and XML.
    void SetUp() override
    {
        VConnectivityTest::SetUp();
        defineModule ("G_0_T_4_IN=\"2\" G_0_T_4_OUT=\"2\"");
        a = document.VaddModule ("A");
        b = document.VaddModule ("B");
        ASSERT_EQ (a->VgetObjectID(), 1);
        ASSERT_EQ (b->VgetObjectID(), 2);
    }

    // Both helpers dereference the result, so the index must be one the module has: 0 or 1 with
    // the fixture's definition.
    static VIO& out (VConnectivityComponent* m, int i)  { return *m->VgetOutputPoint (i); }
    static VIO& in (VConnectivityComponent* m, int i)   { return *m->VgetInputPoint (i); }

    // Asks the source's output point to make the link, and passes on its null when the link is
    // refused. Object IDs are read at the time of the call, so both modules must already be in the
    // document.
    VLink* link (VConnectivityComponent* from, int o, VConnectivityComponent* to, int i)
    {
        return out (from, o).VcreateNewOutputLink (from->VgetObjectID(), o, to->VgetObjectID(), i);
    }

    VTestDocument document;
    VTestModule* a = nullptr;
    VTestModule* b = nullptr;
};

juce::String documentXml (const juce::String& sourcePoints, const juce::String& destinationPoints)
{
    return "<DOC DEF_ID=\"130002\"><COMPONENT DEF_ID=\"66000\" COMP_ID=\"1\" NAME=\"A\" CH_OFFSET_DONE=\"TRUE\">" + sourcePoints
         + "</COMPONENT><COMPONENT DEF_ID=\"66000\" COMP_ID=\"2\" NAME=\"B\" CH_OFFSET_DONE=\"TRUE\">" + destinationPoints
         + "</COMPONENT></DOC>";
}

// Has no IO attribute, and such a point loads as an input.
const char* const oneInput = "<SA_IN DEF_ID=\"280004\" PT=\"4\"/>";
} // namespace

TEST_F (VIOLinkTest, NewLinkAttachesBothEndsAndAddingItAgainChangesNothing)
{
    VRecordingIOListener listener;
    // The listener is local while the point belongs to the fixture's document, so it is removed
    // again before the test ends.
    out (a, 1).VaddIOListener (&listener);
    const int entriesBefore = document.VgetUndoEntryCount();

    auto* l = link (a, 1, b, 0);
    ASSERT_NE (l, nullptr);
    EXPECT_EQ (in (b, 0).VgetInputLink(), l);
    EXPECT_TRUE (in (b, 0).VisConnected());
    EXPECT_EQ (l->VgetSourceComponent(), a);
    EXPECT_EQ (l->VgetDestinationComponent(), b);
    EXPECT_TRUE (l->VisOutputToInputLink());
    EXPECT_EQ (listener.calls, juce::StringArray ("created 1:1>2:0"));
    EXPECT_TRUE (a->VisModified());

    // Making the link must add undo entries. Adding the same link again returns true but leaves
    // list, notifications and undo history as they were, so an undo does not have to step through
    // an empty action.
    const int entriesAfter = document.VgetUndoEntryCount();
    EXPECT_GT (entriesAfter, entriesBefore);
    EXPECT_TRUE (out (a, 1).VaddOutputLink (l));
    EXPECT_EQ (out (a, 1).VgetOutputLinks().size(), 1);
    EXPECT_EQ (document.VgetUndoEntryCount(), entriesAfter);
    EXPECT_TRUE (out (a, 1).VcheckLinkAlreadyExists (1, 1, 2, 0));
    EXPECT_EQ (a->VfindOutputLink (1, 1, 2, 0), l);
    out (a, 1).VremoveIOListener (&listener);
}

// A link can be refused after its source was found, when the destination turns out to be taken or
// missing. The checks on output 1 make sure that neither its list nor its connected flag keeps a
// trace of the attempt.
TEST_F (VIOLinkTest, LinksThatCannotBeMadeLeaveNothingBehind)
{
    ASSERT_NE (link (a, 0, b, 0), nullptr);

    // A second link into the same input.
    EXPECT_EQ (link (a, 1, b, 0), nullptr);
    EXPECT_EQ (errorsContaining ("VIO::VaddInputLink: Input alrady connected, cannot add link: 0"), 1);
    EXPECT_TRUE (out (a, 1).VgetOutputLinks().isEmpty());
    EXPECT_FALSE (out (a, 1).VisConnected());

    // The wrong source ID, and a destination index past the input list.
    EXPECT_EQ (out (a, 1).VcreateNewOutputLink (7, 1, 2, 1), nullptr);
    EXPECT_EQ (errorsContaining ("VIO::VcreateNewOutputLink: Cannot Add link. Expected Comp ID : 7"), 1);
    // Module b has inputs 0 and 1, so index 5 finds no point.
    EXPECT_EQ (link (a, 1, b, 5), nullptr);
    EXPECT_EQ (errorsContaining ("VLink::VreConnectLinks: Cannot get point. Error connecting inputs for destination object :2"), 1);
    EXPECT_TRUE (out (a, 1).VgetOutputLinks().isEmpty());
}

// Each row gives a kind and the four answers expected from it. An in-out point takes an ordinary
// input link and both in-out links, but no ordinary output link.
TEST_F (VIOLinkTest, PointKindsDecideWhichLinksAPointTakes)
{
    // Declared outside the loop so that the links outlive every point that refers to them.
    VLink x, y;
    struct Case
    {
        int kind;
        bool input, output, inOutSource, inOutDest;
    };
    const Case cases[] = { { VIO::inputKind, true, false, false, false },
                           { VIO::outputKind, false, true, false, false },
                           { VIO::inOutKind, true, false, true, true } };
    for (const auto& c : cases)
    {
        VIO point;
        point.VobjectInitialize();
        point.VsetPointKind (c.kind);
        EXPECT_EQ (point.VaddInputLink (&x), c.input) << c.kind;
        EXPECT_EQ (point.VaddOutputLink (&y), c.output) << c.kind;
        EXPECT_EQ (point.VaddInOutSourceLink (&y), c.inOutSource) << c.kind;
        EXPECT_EQ (point.VaddInOutDestLink (&x), c.inOutDest) << c.kind;
        EXPECT_EQ (point.VisConnected(), true) << c.kind;

        // Removing one of two links keeps the flag; removing the last clears it.
        if (c.inOutSource)
        {
            // The in-out point holds three attachments: x as input, y as in-out source and x as
            // in-out destination. After the first two are removed the third still keeps it
            // connected.
            EXPECT_TRUE (point.VremoveInputLink (&x));
            EXPECT_TRUE (point.VremoveInOutSourceLink (&y));
            EXPECT_TRUE (point.VisConnected());
            EXPECT_TRUE (point.VremoveInOutDestLink (&x));
            EXPECT_FALSE (point.VisConnected());
        }
        else if (c.output)
        {
            EXPECT_TRUE (point.VremoveOutputLink (&y));
            EXPECT_FALSE (point.VisConnected());
        }
        else
        {
            // Removing a link the input does not hold answers false and leaves x attached.
            EXPECT_FALSE (point.VremoveInputLink (&y));
            EXPECT_TRUE (point.VremoveInputLink (&x));
            EXPECT_FALSE (point.VisConnected());
        }
    }
}

using VIOInOutLinkTest = VConnectivityTest;

TEST_F (VIOInOutLinkTest, InOutLinksSurviveSaveLoadCloneAndDisconnection)
{
    // In-out points keep their links apart from the other points' lists: the lists
    // must come through every path that makes, copies or empties them.
    defineModule ("G_0_T_4_INOUT=\"1\"");
    // In-out points are kept in the module's input list, so they are fetched as input points.
    auto point = [] (VConnectivityComponent* m) -> VIO& { return *m->VgetInputPoint (0); };
    VTestDocument drawn;
    auto* p = drawn.VaddModule ("P");
    auto* q = drawn.VaddModule ("Q");
    ASSERT_NE (point (p).VcreateNewInputAndOutputSourceLink (p->VgetObjectID(), 0, q->VgetObjectID(), 0), nullptr);

    auto xml = juce::parseXML ("<DOC" + save (drawn) + "</DOC>");
    ASSERT_NE (xml, nullptr);
    VTestDocument loaded;
    // The file stores the link at its source point only. The load has to enter it in the
    // destination's list as well, which the next checks confirm by comparing the pointers.
    ASSERT_TRUE (loaded.VloadXML (*xml));
    auto& source = point (loaded.VgetModule (0));
    auto& destination = point (loaded.VgetModule (1));
    ASSERT_EQ (source.VgetInOutSourceLinks().size(), 1);
    auto* link = source.VgetInOutSourceLinks()[0];
    EXPECT_EQ (destination.VgetInOutDestLinks(), juce::Array<VLink*> { link });
    EXPECT_TRUE (source.VgetInOutDestLinks().isEmpty());
    EXPECT_TRUE (destination.VgetInOutSourceLinks().isEmpty());
    EXPECT_TRUE (source.VisConnected() && destination.VisConnected());
    // The same text from both documents shows that the load lost nothing that the save writes.
    EXPECT_EQ (save (loaded), save (drawn));

    // The copy is never added to the document, so the test owns it.
    std::unique_ptr<VTestModule> copy (loaded.VcreateModule());
    loaded.VgetModule (0)->VobjectClone (copy.get(), true);
    ASSERT_EQ (point (copy.get()).VgetInOutSourceLinks().size(), 1);
    // The clone must have a link object of its own. A shared pointer would leave two points owning
    // one link.
    EXPECT_NE (point (copy.get()).VgetInOutSourceLinks()[0], link);

    // The destination is emptied first and the source after it, and each must end with an empty
    // list and a cleared connected flag.
    destination.VdisconnectAll();
    EXPECT_TRUE (destination.VgetInOutDestLinks().isEmpty());
    EXPECT_FALSE (destination.VisConnected());
    source.VdisconnectAll();
    EXPECT_TRUE (source.VgetInOutSourceLinks().isEmpty());
    EXPECT_FALSE (source.VisConnected());
}

// There are 93 texts: 3 modules of 4 labels, 2 modules of 40 and one empty label. The texts repeat
// from module to module, which is what makes sharing possible.
TEST_F (VIOLinkTest, BaseLabelsReadFromElementsKeepTheirTextsWhenMoreRecurThanAreShared)
{
    // Modules of four labels, then of more labels than the load keeps at hand, then
    // an empty label: every point reads its own text, never a part of the parsed
    // element, and the points of the small modules share one copy per text.
    juce::StringArray texts;
    for (int module = 0; module < 3; ++module)
        for (int i = 0; i < 4; ++i)
            texts.add ("In " + juce::String (i + 1));
    for (int module = 0; module < 2; ++module)
        for (int i = 0; i < 40; ++i)
            texts.add (" " + juce::String (i + 1));
    texts.add ({});

    std::vector<std::unique_ptr<VIO>> points;
    for (const auto& text : texts)
    {
        // The empty text is tested as a missing attribute, not as an empty one.
        auto element = juce::parseXML (text.isEmpty() ? juce::String ("<P/>") : "<P BLBL=\"" + text + "\"/>");
        auto point = std::make_unique<VIO>();
        point->VobjectInitialize();
        ASSERT_TRUE (point->VloadXMLAttribute (*element));
        // Equal character pointers would mean that the label shares its buffer with the parsed
        // element.
        if (text.isNotEmpty())
            EXPECT_NE (point->VgetBaseLabel().getCharPointer(), element->getStringAttribute ("BLBL").getCharPointer());
        points.push_back (std::move (point));
    }
    for (size_t i = 0; i < points.size(); ++i)
        EXPECT_EQ (points[i]->VgetBaseLabel(), texts[(int) i]) << i;
    // Points 4 to 11 belong to the second and third small module. Point 9, for example, must share
    // its buffer with point 1, since 9 % 4 = 1. Comparing pointers tells a shared text from one
    // that is merely equal.
    for (size_t i = 4; i < 12; ++i)
        EXPECT_EQ (points[i]->VgetBaseLabel().getCharPointer(), points[i % 4]->VgetBaseLabel().getCharPointer()) << i;
}

// Attributes are compared as complete text, so order, escaping and left-out defaults are all fixed
// by it. A changed order would alter saved files even if they still loaded.
TEST_F (VIOLinkTest, PointAndLinkAttributesAreWrittenInOrderAndOnlyWhenSet)
{
    VIO point;
    point.VobjectInitialize();
    juce::MemoryOutputStream plain;
    ASSERT_TRUE (point.VsaveXMLAttribute (plain, nullptr, nullptr));
    EXPECT_EQ (plain.toString(), " DEF_ID=\"9999999\"");

    // The first three values come out as PT="4", IO="1" and NU="3"; the last one is 0 and is not
    // written.
    point.VsetPointValues (4, 1, 3, 0);
    point.VsetGIValue (2);
    point.VsetGTValue (1);
    point.VsetBaseLabel ("In <1>");
    point.VsetLabel ("Mic");
    juce::MemoryOutputStream full;
    ASSERT_TRUE (point.VsaveXMLAttribute (full, nullptr, nullptr));
    EXPECT_EQ (full.toString(), " DEF_ID=\"9999999\" LBL=\"Mic\" BLBL=\"In &lt;1&gt;\" GT=\"1\" GI=\"2\" PT=\"4\" IO=\"1\" NU=\"3\"");

    // A label of nothing but spaces counts as unset, so the base label is displayed.
    point.VsetLabel ("   ");
    EXPECT_EQ (point.VgetDisplayLabel(), "In <1>");

    VLink plainLink;
    plainLink.VobjectInitialize();
    juce::MemoryOutputStream noLink;
    ASSERT_TRUE (plainLink.VsaveXMLAttribute (noLink, nullptr, nullptr));
    EXPECT_EQ (noLink.toString(), " DEF_ID=\"9999999\"");

    VLink routed;
    // The route has one horizontal piece at y 270, a vertical one at x 360 and a last horizontal
    // one at y 350, so the two bends are (360, 270) and (360, 350).
    routed.VobjectInitialize();
    routed.VsetStartPosition (260, 270);
    routed.VsetEndPosition (430, 350);
    routed.VsetRouteType (2);
    routed.VsetBendPoint (0, 360, 270);
    routed.VsetBendPoint (1, 360, 350);
    juce::MemoryOutputStream route;
    ASSERT_TRUE (routed.VsaveXMLAttribute (route, nullptr, nullptr));
    EXPECT_EQ (route.toString(), " DEF_ID=\"9999999\" SX=\"260\" SY=\"270\" EX=\"430\" EY=\"350\" T=\"2\""
                                 " P0X=\"360\" P0Y=\"270\" P1X=\"360\" P1Y=\"350\"");

    // Read back: the bends come back with the route type; a lower-case tag does not count.
    auto element = juce::parseXML ("<L" + route.toString() + " TAG=\"true\" TAG_N=\"x\"/>");
    VLink loaded;
    loaded.VobjectInitialize();
    ASSERT_TRUE (loaded.VloadXML (*element));
    EXPECT_EQ (loaded.VgetBendCount(), 2);
    EXPECT_TRUE (loaded.VhasBends());
    EXPECT_EQ (loaded.VgetBendPoint (1), juce::Point<int> (360, 350));
    EXPECT_FALSE (loaded.VisTagged());

    // The drawn wire goes through the start, both bends and the end.
    auto& state = VDXFExportState::VgetInstance();
    // A drawn x is the offset plus the link's x, and a drawn y is the offset minus the link's y,
    // because y grows upwards in the drawing. The 360 looked for below is the start, 100 + 260.
    state.containerOffsetX = 100;
    state.containerOffsetY = 1000;
    juce::MemoryOutputStream dxf;
    int handle = 1;
    ASSERT_TRUE (loaded.VgenerateDXF (dxf, {}, {}, &handle));
    const auto drawing = dxf.toString();
    EXPECT_TRUE (drawing.contains ("LWPOLYLINE"));
    EXPECT_TRUE (drawing.contains ("360")) << drawing;
    EXPECT_TRUE (drawing.contains ("460")) << drawing;   // 100 + 360
    EXPECT_TRUE (drawing.contains ("650")) << drawing;   // 1000 - 350
    // The state is shared with other tests, so the offsets set above must not stay.
    state.Vreset();
}

// The two link elements name the same ends and differ only in SX. The first one is kept, which the
// start position of 5 instead of 9 shows, and the input must point to that link and not to the
// dropped one.
TEST_F (VIOLinkTest, LoadedDocumentDropsDuplicateLinksAndAttachesTheRest)
{
    const auto twoLinks = "<SA_OUT DEF_ID=\"280004\" PT=\"4\" IO=\"1\">"
                          "<SA_LNK DEF_ID=\"90000\" SRCID=\"1\" DSTID=\"2\" SX=\"5\"/>"
                          "<SA_LNK DEF_ID=\"90000\" SRCID=\"1\" DSTID=\"2\" SX=\"9\"/></SA_OUT>";
    auto xml = juce::parseXML (documentXml (twoLinks, oneInput));
    VTestDocument loaded;
    ASSERT_TRUE (loaded.VloadXML (*xml));
    EXPECT_EQ (errorsContaining ("VIO::VremoveDuplicateOutputLinks: Detected duplicate links! Removing duplicates"), 1);
    EXPECT_TRUE (loaded.VisUndoBufferEmpty()) << "loading is not an editing step";

    auto* source = loaded.VgetModule (0);
    auto* destination = loaded.VgetModule (1);
    ASSERT_NE (source, nullptr);
    ASSERT_EQ (source->VgetOutputPoint (0)->VgetOutputLinks().size(), 1);
    auto* kept = source->VgetOutputPoint (0)->VgetOutputLinks()[0];
    EXPECT_EQ (kept->VgetStartPosition().x, 5);
    EXPECT_EQ (destination->VgetInputPoint (0)->VgetInputLink(), kept);

    const auto saved = save (loaded);
    // Equal first and last positions mean at most one link element; the next check rules out none
    // at all.
    EXPECT_EQ (saved.indexOf ("<SA_LNK"), saved.lastIndexOf ("<SA_LNK"));
    EXPECT_TRUE (saved.contains ("<SA_LNK")) << saved;
    EXPECT_NE (juce::parseXML ("<DOC" + saved + "</DOC>"), nullptr) << saved;
}

// A link to a component that is not in the file does not stop the load, while a link to a
// component that exists but has no fitting point does. The rows also cover more old-format inputs
// than the module's definition has: it has 2, so the third, index 2, is the one reported.
TEST_F (VIOLinkTest, BadLinksInAFileNeverCrashTheLoad)
{
    struct Case
    {
        const char* name;
        juce::String source, destination;
        bool loads;
        const char* error;
    };
    // Wraps one link from object 1 in an output point. The attributes passed in decide where it
    // ends, and a missing DSTIDX means input 0.
    const auto linkTo = [] (const char* attributes)
    {
        return "<SA_OUT DEF_ID=\"280004\" PT=\"4\" IO=\"1\"><SA_LNK DEF_ID=\"90000\" SRCID=\"1\" " + juce::String (attributes)
             + "/></SA_OUT>";
    };
    const Case cases[] = {
        { "missing destination", linkTo ("DSTID=\"9\""), oneInput, true, nullptr },
        { "point past the list", linkTo ("DSTID=\"2\" DSTIDX=\"4\""), oneInput, false,
          "VLink::VreConnectLinks: Cannot get point. Error connecting inputs for destination object :2" },
        { "input list point of the wrong kind", linkTo ("DSTID=\"2\""), "<SA_IN DEF_ID=\"280004\" IO=\"1\"/>", false,
          "VLink::VreConnectLinks: Invlid type. Error connecting inputs for destination object :2" },
        { "extra old-format inputs", "<IN/><IN/><IN/>", oneInput, false,
          "VConnectivityComponent::VloadXML: Error loading OLD Input point #2" },
    };

    for (const auto& c : cases)
    {
        // The log gathers over the whole test, so it is emptied to count the messages of this row
        // alone.
        log->Vclear();
        auto xml = juce::parseXML (documentXml (c.source, c.destination));
        VTestDocument loaded;
        EXPECT_EQ (loaded.VloadXML (*xml), c.loads) << c.name;
        if (c.error != nullptr)
        {
            EXPECT_EQ (errorsContaining (c.error), 1) << c.name;
        }
        if (c.loads)
        {
            auto* source = loaded.VgetModule (0);
            ASSERT_EQ (source->VgetOutputPoint (0)->VgetOutputLinks().size(), 1) << c.name;
            // The link to the missing object 9 stays in the output's list without a destination,
            // so code that walks the links of a loaded document must expect null here.
            EXPECT_EQ (source->VgetOutputPoint (0)->VgetOutputLinks()[0]->VgetDestinationComponent(), nullptr);
        }
    }
}

// In the IO attribute 0 is an input, 1 an output and 2 an in-out point, and a missing one reads as
// an input.
TEST_F (VIOLinkTest, PointsWhoseKindContradictsTheirElementRefuseTheLoad)
{
    // A point is written back by its own kind, so each of these would move to the other
    // list (or become an in-out point) on the next load: the file is refused instead.
    struct Case
    {
        const char* name;
        juce::String source, destination;
        const char* error;
    };
    const auto outputRefused = "VConnectivityComponent::VloadXML: Output point of another kind, load refused: Output Point index:0";
    const auto inputRefused = "VConnectivityComponent::VreConnectComponentLinks: Output point in the input list, Input Point index:0";
    // The first four rows are refused when the output point is read. The last one passes that
    // stage and is refused when the component's links are connected, even though no link is
    // present. The old-format row has two inputs and two outputs, as many as the definition, so
    // that only the kind is wrong.
    const Case cases[] = {
        { "output element without a kind", "<SA_OUT DEF_ID=\"280004\" PT=\"4\"/>", oneInput, outputRefused },
        { "output element of an input", "<SA_OUT DEF_ID=\"280004\" PT=\"4\" IO=\"0\"/>", oneInput, outputRefused },
        { "output element of an in-out point", "<SA_OUT DEF_ID=\"280004\" PT=\"4\" IO=\"2\"/>", oneInput, outputRefused },
        { "old-format output read as an input", "<IN/><IN/><OUT IO=\"0\"/><OUT/>", oneInput, outputRefused },
        { "unlinked output in an input element", {}, "<SA_IN DEF_ID=\"280004\" PT=\"4\" IO=\"1\"/>", inputRefused },
    };

    for (const auto& c : cases)
    {
        log->Vclear();
        auto xml = juce::parseXML (documentXml (c.source, c.destination));
        VTestDocument loaded;
        EXPECT_FALSE (loaded.VloadXML (*xml)) << c.name;
        EXPECT_EQ (errorsContaining (c.error), 1) << c.name;
    }

    // The consistent forms load and come back unchanged.
    log->Vclear();
    auto xml = juce::parseXML (documentXml ("<SA_OUT DEF_ID=\"280004\" PT=\"4\" IO=\"1\"/>",
                                            "<SA_IN DEF_ID=\"280004\" PT=\"4\" IO=\"2\"/>"));
    VTestDocument loaded;
    ASSERT_TRUE (loaded.VloadXML (*xml)) << log->text();
    // The two saves are compared with each other and not with the XML above, because VTestIO picks
    // the tag by kind: the in-out point read from SA_IN is written as SA_INOUT.
    const auto first = save (loaded);
    auto again = juce::parseXML ("<DOC" + first + "</DOC>");
    ASSERT_NE (again, nullptr) << first;
    VTestDocument reloaded;
    ASSERT_TRUE (reloaded.VloadXML (*again)) << log->text();
    EXPECT_EQ (save (reloaded), first);
}

// Pasting copies the modules first and then rebuilds the links whose two ends were both copied.
// The link from a to b is therefore repeated between the copies, while the one from a to c is left
// out.
TEST_F (VIOLinkTest, PastedComponentsGetTheLinksBetweenTheCopies)
{
    auto* c = document.VaddModule ("C");
    auto* original = link (a, 0, b, 1);
    original->VsetStartPosition (10, 20);
    original->VsetEndPosition (30, 40);
    original->VsetRouteType (2);
    original->VsetBendPoint (0, 15, 20);
    ASSERT_NE (link (a, 1, c, 0), nullptr); // C is not pasted: this link is not copied

    // Does what a paste does before links are rebuilt. The copy must have its new ID and be in the
    // document by the end, since the next step looks up the copies by ID.
    auto copyOf = [this] (VTestModule* source)
    {
        auto* copy = document.VcreateModule();
        source->VobjectClone (copy, true);
        copy->VsetObjectID (0);     // the document gives the copy an ID of its own
        copy->VsetDisplayOrder (-1);
        copy->VdisconnectAll();     // copied links are dropped; the paste makes its own
        document.VaddChild (copy);
        return copy;
    };
    auto* copyA = copyOf (a);
    auto* copyB = copyOf (b);
    EXPECT_TRUE (out (copyA, 0).VgetOutputLinks().isEmpty());

    // The two lists run in parallel: the ID at one position in oldIDs becomes the ID at the same
    // position in newIDs. The third module is in neither, so a link to it has no counterpart.
    const juce::Array<uint16_t> oldIDs { a->VgetObjectID(), b->VgetObjectID() };
    const juce::Array<uint16_t> newIDs { copyA->VgetObjectID(), copyB->VgetObjectID() };
    // Called for both copies once both are in the document, so that either end can be found.
    EXPECT_TRUE (copyA->VreConnectComponentLinksFromPastedObjects (a, oldIDs, newIDs, 100, 200));
    EXPECT_TRUE (copyB->VreConnectComponentLinksFromPastedObjects (b, oldIDs, newIDs, 100, 200));

    ASSERT_EQ (out (copyA, 0).VgetOutputLinks().size(), 1);
    auto* pasted = out (copyA, 0).VgetOutputLinks()[0];
    EXPECT_TRUE (pasted->VhasEnds (copyA->VgetObjectID(), 0, copyB->VgetObjectID(), 1));
    EXPECT_EQ (in (copyB, 1).VgetInputLink(), pasted);
    // The whole route moves by the paste offset of (100, 200): the start (10, 20) becomes (110,
    // 220) and the bend (15, 20) becomes (115, 220).
    EXPECT_EQ (pasted->VgetStartPosition(), juce::Point<int> (110, 220));
    EXPECT_EQ (pasted->VgetBendPoint (0), juce::Point<int> (115, 220));
    EXPECT_TRUE (out (copyA, 1).VgetOutputLinks().isEmpty());
    // Pasting must not take over the input of the original module.
    EXPECT_EQ (in (b, 1).VgetInputLink(), original);
}

// Deleting a link does not destroy it: the undo history keeps the object, so the pointer l stays
// valid and the same link comes back. Undo steps run backwards, first the deletion and then the
// creation.
TEST_F (VIOLinkTest, UndoRestoresADeletedLinkAndRemovesACreatedOne)
{
    VRecordingIOListener listener;
    out (a, 0).VaddIOListener (&listener);
    auto* l = link (a, 0, b, 1);

    out (a, 0).VdeleteOutputLink (l);
    EXPECT_TRUE (out (a, 0).VgetOutputLinks().isEmpty());
    EXPECT_EQ (in (b, 1).VgetInputLink(), nullptr);
    EXPECT_TRUE (l->VisHeldByUndo());

    document.VperformUndoAction();
    ASSERT_EQ (out (a, 0).VgetOutputLinks().size(), 1);
    EXPECT_EQ (out (a, 0).VgetOutputLinks()[0], l);
    EXPECT_EQ (in (b, 1).VgetInputLink(), l);
    // Undoing the deletion notifies listeners as a new link would, so views that follow the point
    // can draw it again.
    EXPECT_EQ (listener.calls, juce::StringArray ({ "created 1:0>2:1", "deleted", "created 1:0>2:1" }));

    // The step before was the creation: undoing it removes the link from both ends.
    document.VperformUndoAction();
    EXPECT_TRUE (out (a, 0).VgetOutputLinks().isEmpty());
    EXPECT_EQ (in (b, 1).VgetInputLink(), nullptr);
    out (a, 0).VremoveIOListener (&listener);
}

// Removing b also has to detach the link from a, which stays in the document. Otherwise a's output
// would still list a link to a component that is gone.
TEST_F (VIOLinkTest, RemovingAComponentDetachesItsLinksAndUndoPutsThemBack)
{
    auto* l = link (a, 0, b, 0);
    // The group ties the removal of the module and the detaching of its link together, so the
    // single undo below brings back both.
    document.VbeginUndoGroup(); // one editing step, as the editor deletes a selection
    document.VremoveChild (b);
    document.VendUndoGroup();
    EXPECT_TRUE (out (a, 0).VgetOutputLinks().isEmpty());
    EXPECT_FALSE (out (a, 0).VisConnected());

    document.VperformUndoAction();
    ASSERT_EQ (document.VgetChildCount(), 2);
    ASSERT_EQ (out (a, 0).VgetOutputLinks().size(), 1);
    // The pointer is compared to show that the original link returned and not a new one with the
    // same ends.
    EXPECT_EQ (out (a, 0).VgetOutputLinks()[0], l);
    EXPECT_EQ (in (b, 0).VgetInputLink(), l);
}

// Links find their points by index, so a new point number has to reach the attached link at either
// end. Input 1 becomes 5 and the link's destination index follows; output 0 becomes 3 and its
// source index follows.
TEST_F (VIOLinkTest, RenumberingAPointMovesTheLinkEnds)
{
    auto* l = link (a, 0, b, 1);
    in (b, 1).VsetPointNumber (5);
    EXPECT_EQ (l->VgetDestinationIndex(), 5);
    out (a, 0).VsetPointNumber (3);
    EXPECT_EQ (l->VgetSourceIndex(), 3);
}

TEST_F (VIOLinkTest, TagNamesAreUniqueAmongTheOutputPointsOfAContainer)
{
    auto* first = link (a, 0, b, 0);
    auto* second = link (a, 1, b, 1);
    first->VsetLinkTag (true, "Bus");

    // False means that the name is taken. The second argument is a point to leave out of the
    // search, so a link can keep its own name: with output 0 left out, "Bus" is free again.
    EXPECT_FALSE (document.VcheckLinkTagName ("Bus", nullptr));
    EXPECT_TRUE (document.VcheckLinkTagName ("Bus", &out (a, 0)));
    EXPECT_TRUE (second->VcheckLinkTagName ("Bus") == false);
    EXPECT_TRUE (first->VcheckLinkTagName ("Bus"));

    // Setting a tag does not check the name itself, so the duplicate goes in. Leaving out output 0
    // no longer helps, because output 1 now has the name too.
    second->VsetLinkTag (true, "Bus");
    EXPECT_FALSE (document.VcheckLinkTagName ("Bus", &out (a, 0)));

    juce::String name;
    EXPECT_TRUE (first->VgetSourceLinkTag (name));
    EXPECT_EQ (name, "Bus");
    EXPECT_TRUE (first->VapplySourceLinkTagName ("Main"));
    EXPECT_EQ (first->VgetTagName(), "Main");

    // Tag names belong to output points, so asking an input answers false and logs an error.
    EXPECT_FALSE (in (b, 0).VcheckLinkTagName ("Bus"));
    EXPECT_EQ (errorsContaining ("VIO::VcheckLinkTagName: Trying to check name tag for an input point"), 1);
}

// Counts the writes of a complete save first, then repeats the save with every smaller limit. With
// 12 writes, for instance, the limits 0 to 11 would each have to fail, so no write's result may be
// ignored on the way up.
TEST_F (VIOLinkTest, ASaveThatCannotWriteAPointOrLinkReportsFailure)
{
    ASSERT_NE (link (a, 0, b, 0), nullptr);
    VFailingOutputStream counting;
    ASSERT_TRUE (a->VsaveXML (counting, 1, nullptr, nullptr));
    const int writes = counting.VgetWritesAsked();
    for (int limit = 0; limit < writes; ++limit)
    {
        VFailingOutputStream failing (limit);
        EXPECT_FALSE (a->VsaveXML (failing, 1, nullptr, nullptr)) << "writes accepted: " << limit;
    }
}

// The row passed in is used for the first connected input, and further inputs get rows that the
// call creates. Equipment is still counted once, since both rows describe the same module.
TEST_F (VIOLinkTest, BillOfMaterialsListsEachCableAtTheInputItEnds)
{
    link (a, 0, b, 0);
    link (a, 1, b, 1);

    juce::OwnedArray<VBOMData> rows;
    // Not deleted here, because the call puts it into the owned array, which deletes it.
    auto* row = new VBOMData();
    bool added = false;
    int equipment = 0, cables = 0;
    b->VfillBOMList (row, true, added, rows, true, equipment, cables);

    ASSERT_EQ (rows.size(), 2);
    EXPECT_EQ (rows[0], row);
    EXPECT_EQ (rows[0]->deviceName, "B");
    EXPECT_EQ (rows[0]->inputConnection, "Input 1(Audio)");
    EXPECT_EQ (rows[1]->inputConnection, "Input 2(Audio)");
    EXPECT_EQ (rows[1]->cableNumber, 2);
    EXPECT_EQ (equipment, 1);

    juce::OwnedArray<VBOMData> none;
    auto* lone = new VBOMData();
    // The flag is passed by reference and is set back before it is used for a separate list.
    added = false;
    a->VfillBOMList (lone, true, added, none, true, equipment, cables);
    EXPECT_EQ (none.size(), 1);
    // Both of a's links start at its outputs. Cables are listed where they end, so a gets a single
    // row without a connection.
    EXPECT_EQ (lone->inputConnection, "None");
}

// The counters run on from one component to the next. The row for a gets item number 2 but must
// not take the current cable count of 1 as its own cable number, and the count itself must stay at
// 1.
TEST_F (VIOLinkTest, ARowWithoutACableClaimsNoCableOfAnEarlierComponent)
{
    link (a, 0, b, 0);

    // Counted as the project counts: b's cable first, then a, whose inputs are free.
    juce::OwnedArray<VBOMData> rows;
    bool added = false;
    int equipment = 0, cables = 0;
    b->VfillBOMList (new VBOMData(), true, added, rows, true, equipment, cables);
    a->VfillBOMList (new VBOMData(), true, added, rows, true, equipment, cables);

    ASSERT_EQ (rows.size(), 2);
    EXPECT_EQ (rows[0]->cableNumber, 1);
    EXPECT_EQ (rows[1]->inputConnection, "None");
    EXPECT_EQ (rows[1]->itemNumber, 2);
    EXPECT_LE (rows[1]->cableNumber, 0) << "b's cable would be listed a second time, under a";
    EXPECT_EQ (cables, 1);
}
