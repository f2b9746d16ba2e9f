/*
 * Tests the connection points of compilable modules and the links they own. Most cases create one
 * point from its type ID, set its direction or load it from XML, and then look at its tag, its
 * links, the saved text or the log. One case builds a small schematic instead and goes through the
 * compile steps in their order: compile state, hop counts, readiness, then buffer assignment,
 * where links decide when a buffer is released. The last case counts the markers that unconnected
 * points add to a DXF drawing.
 */
#include "compiler/modules/VCompilableTestSupport.h"

#include "export/dxf/VDXFExportState.h"

namespace
{
std::unique_ptr<juce::XmlElement> element (const juce::String& text)
{
    auto e = juce::parseXML (text);
    EXPECT_NE (e, nullptr) << text;
    return e;
}

// Gives null, along with a failed expectation, when the type ID does not make a VCompilableIO.
std::unique_ptr<VCompilableIO> createPoint (int32_t type)
{
    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (type, nullptr, nullptr));
    auto* point = dynamic_cast<VCompilableIO*> (object.get());
    EXPECT_NE (point, nullptr) << type;
    // Ownership passes to the returned pointer only once the cast has worked. If it failed, object
    // still owns what was made and deletes it on return.
    if (point != nullptr)
        object.release();
    return std::unique_ptr<VCompilableIO> (point);
}

int count (const juce::String& text, const juce::String& part)
{
    int n = 0;
    // The search goes on one character after each hit, so overlapping hits count too: "aa" is
    // found twice in "aaa".
    for (int i = text.indexOf (part); i >= 0; i = text.indexOf (i + 1, part))
        ++n;
    return n;
}
} // namespace

using VCompilableIOTest = VCompilableTest;

TEST_F (VCompilableIOTest, OutputPointWithItsLinkRoundTripsByteForByte)
{
    // The text is laid out just as the writer does it, with a line break before each opening tag
    // and before the link's closing tag but none before the point's. Any difference in spacing or
    // attribute order fails the comparison.
    const juce::String text = "\n<LA_OUT DEF_ID=\"280000\" BLBL=\" 1\" GT=\"1\" IO=\"1\">"
                              "\n<LA_LNK DEF_ID=\"290000\" SRCID=\"11\" DSTID=\"21\" SX=\"260\" SY=\"80\" EX=\"290\" EY=\"80\" T=\"1\">"
                              "\n</LA_LNK></LA_OUT>";
    auto point = createPoint (280000);
    ASSERT_TRUE (point->VloadXML (*element (text)));
    ASSERT_EQ (point->VgetOutputLinks().size(), 1);
    EXPECT_NE (dynamic_cast<VLocalAudioLink*> (point->VgetOutputLinks()[0]), nullptr);
    EXPECT_EQ (save (*point), text);
}

TEST_F (VCompilableIOTest, EachTypedPointHasItsKindElementsAndLinks)
{
    struct Case { int32_t type; int32_t kind; const char* in; const char* out; const char* inOut; const char* linkTag; int32_t linkType; };
    // The point type is 280000 plus the kind, but the link type cannot be worked out that way:
    // kind 17 goes with 290014, not 290017.
    const Case cases[] = {
        { 280000, 0,  "LA_IN", "LA_OUT", "LA_INOUT", "LA_LNK", 290000 },
        { 280001, 1,  "LL_IN", "LL_OUT", "LL_INOUT", "LL_LNK", 290001 },
        { 280006, 6,  "LC_IN", "LC_OUT", "LC_INOUT", "LC_LNK", 290006 },
        { 280017, 17, "CL_IN", "CL_OUT", "CL_INOUT", "CL_LNK", 290014 },
        { 280018, 18, "CN_IN", "CN_OUT", "CN_INOUT", "CN_LNK", 290015 },
        { 280019, 19, "CB_IN", "CB_OUT", "CB_INOUT", "CB_LNK", 290016 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        auto point = createPoint (c.type);
        ASSERT_NE (point, nullptr);
        EXPECT_EQ (point->VgetPointType(), c.kind);
        EXPECT_EQ (point->VgetLinkTypeID(), c.linkType);
        // Indexed by direction: 0 is input, 1 output and 2 in-out, the same numbers as in the IO
        // attribute.
        const juce::String tags[] = { c.in, c.out, c.inOut };
        for (int direction = 0; direction < 3; ++direction)
        {
            point->VsetPointKind (direction);
            EXPECT_EQ (point->VgetElementTag(), tags[direction]);
        }

        // An output reads its links from its own link element; any other is ignored.
        const juce::String linkType (c.linkType);
        auto loaded = createPoint (c.type);
        // The second child carries a valid link type under a foreign tag, so it is the tag that
        // gets it ignored. The point element has no DEF_ID here, yet the saved text must contain
        // one.
        ASSERT_TRUE (loaded->VloadXML (*element (juce::String ("<") + c.out + " IO=\"1\"><" + c.linkTag + " DEF_ID=\"" + linkType
                                                 + "\" DSTID=\"2\"/><XX_LNK DEF_ID=\"" + linkType + "\"/></" + c.out + ">")));
        ASSERT_EQ (loaded->VgetOutputLinks().size(), 1);
        const auto text = save (*loaded);
        // Kind 0 is written without a PT attribute; the other kinds write theirs, for example
        // PT="17".
        const juce::String pointType = c.kind != 0 ? " PT=\"" + juce::String (c.kind) + "\"" : juce::String();
        EXPECT_TRUE (text.startsWith (juce::String ("\n<") + c.out + " DEF_ID=\"" + juce::String (c.type) + "\"" + pointType + " IO=\"1\">\n<"
                                      + c.linkTag + " DEF_ID=\"" + linkType + "\" DSTID=\"2\">\n</" + c.linkTag + "></" + c.out + ">"))
            << text;
    }

    // The plain classes make plain links.
    EXPECT_EQ (createPoint (80001)->VgetLinkTypeID(), 90001);
    EXPECT_EQ (createPoint (80003)->VgetLinkTypeID(), 90003);
}

TEST_F (VCompilableIOTest, LinkChildrenByDirection)
{
    // An in-out point takes its links as in-out source links.
    auto inOut = createPoint (280019);
    // IO="2" is the in-out direction. The link goes into the list of in-out source links, and the
    // output list has to stay empty.
    ASSERT_TRUE (inOut->VloadXML (*element ("<CB_INOUT IO=\"2\"><CB_LNK DEF_ID=\"290016\" B=\"1\"/></CB_INOUT>")));
    EXPECT_EQ (inOut->VgetInOutSourceLinks().size(), 1);
    EXPECT_TRUE (inOut->VgetOutputLinks().isEmpty());

    // An input point ignores link children.
    auto input = createPoint (280001);
    ASSERT_TRUE (input->VloadXML (*element ("<LL_IN IO=\"0\"><LL_LNK DEF_ID=\"290001\"/></LL_IN>")));
    EXPECT_TRUE (input->VgetOutputLinks().isEmpty());

    // Links without a class are skipped; a class that is not a link fails the load.
    auto control = createPoint (280006);
    // One child names a type that has no class and the other names no type. Both are passed over,
    // and the load still succeeds.
    ASSERT_TRUE (control->VloadXML (*element ("<LC_OUT IO=\"1\"><LC_LNK DEF_ID=\"9999999\"/><LC_LNK/></LC_OUT>")));
    EXPECT_TRUE (control->VgetOutputLinks().isEmpty());
    auto bad = createPoint (280006);
    // 230000 is a known type, the one of VModulePreset, so an object can be made, but it is no
    // link. This fails the load, unlike an unknown type.
    EXPECT_FALSE (bad->VloadXML (*element ("<LC_OUT IO=\"1\"><LC_LNK DEF_ID=\"230000\"/></LC_OUT>")));
    EXPECT_TRUE (bad->VgetOutputLinks().isEmpty());

    // A link of another kind would be written under its own tag and lost on the next
    // load: the load is refused.
    for (const char* type : { "290000", "290013" })
    {
        // Kind 17 takes only link type 290014. 290000 is a real link class too, but belongs to
        // kind 0, so the matching CL_LNK tag is not enough.
        auto other = createPoint (280017);
        EXPECT_FALSE (other->VloadXML (*element (juce::String ("<CL_OUT IO=\"1\"><CL_LNK DEF_ID=\"") + type + "\"/></CL_OUT>")))
            << type;
        EXPECT_TRUE (other->VgetOutputLinks().isEmpty()) << type;
        EXPECT_TRUE (log->contains (juce::String ("VCtlLogicIO::VloadXML: Link of another kind, load refused: CL_LNK DEF_ID:") + type))
            << log->text();
    }
}

TEST_F (VCompilableIOTest, DirectionChecksLogAndAnswerSafely)
{
    auto output = createPoint (280000);
    output->VsetPointKind (1);
    EXPECT_EQ (output->VgetInputHopCount(), -1);
    // The refused setter must leave the hop count at -1, its value while none has been set.
    output->VsetInputHopCount (4);
    EXPECT_EQ (output->VgetHopCount(), -1);
    EXPECT_EQ (log->count ("VCompilableIO::VgetInputHopCount: Invalid IO point behaviour!"), 1);
    EXPECT_EQ (log->count ("VCompilableIO::VsetInputHopCount: Invalid IO point behaviour!"), 1);

    auto input = createPoint (280000);
    input->VsetOutputHopCount (3);
    EXPECT_EQ (input->VgetHopCount(), -1);
    // Neither question applies to an input. It is logged, and the answers are the ones that hold
    // nothing up: all links released, no other core reached.
    EXPECT_TRUE (input->VisAllOutputLinkReleased());
    EXPECT_FALSE (input->VisConnectedToDifferentCore (1));
    EXPECT_EQ (log->count ("VCompilableIO::VsetOutputHopCount: Invalid IO point behaviour!"), 1);
    EXPECT_EQ (log->count ("VCompilableIO::VisAllOutputLinkReleased: Invalid IO point behaviour!"), 1);
    EXPECT_EQ (log->count ("VCompilableIO::VisConnectedToDifferentCore: Invalid IO point behaviour!"), 1);
}

TEST_F (VCompilableIOTest, OutputIntoAModuleThatIsNotCompilableNeverWaits)
{
    VTestSchematic schematic;
    auto* s = schematic.VaddModule (testSourceType, "S", 0, 0);
    auto* g = schematic.VaddModule (testGainType, "G");
    auto* plain = schematic.VaddPlainModule ("P");
    ASSERT_TRUE (VTestSchematic::link (s, 0, g, 0));
    ASSERT_TRUE (VTestSchematic::link (s, 0, plain, 0));
    // Links are listed in the order they were made, so index 0 leads to the gain and index 1 to
    // the plain module.
    auto* toModule = dynamic_cast<VCompilableLink*> (s->VgetOutputPoint (0)->VgetOutputLinks()[0]);
    auto* toPlain = dynamic_cast<VCompilableLink*> (s->VgetOutputPoint (0)->VgetOutputLinks()[1]);
    ASSERT_TRUE (toModule != nullptr && toPlain != nullptr);

    VUniqueBorelineAudioIOBufferID audio (0, 0, 0);
    VUniqueBorelineLogicIOBufferID logic (0, 0, 0);
    // Declared after the two allocators, so the scope ends before they are destroyed.
    VScopedIOBufferAllocators scope (audio, logic);
    ASSERT_TRUE (s->VinitializeCompileState() && g->VinitializeCompileState());
    // The link into the plain module cannot be followed. That is logged once, and the calculation
    // still succeeds for the rest.
    EXPECT_TRUE (s->VcalculateHopCount());
    EXPECT_EQ (log->count ("VCompilableLink::VcompileDestinationObject: Non compilable destionation object"), 1);

    uint16_t highestAudio = 0, highestLogic = 0;
    s->VsetReadyForAssignment (true);
    s->VassignIOBuffer (1, highestAudio, highestLogic);
    const auto buffer = s->VgetCompilableOutput (0)->VgetIOBuffer();
    // Both links carry the buffer; only the one into a compilable module waits.
    EXPECT_EQ (toPlain->VgetLinkIOBuffer(), buffer);
    EXPECT_TRUE (toPlain->VisReleased());
    EXPECT_FALSE (toModule->VisReleased());
    // The link into the gain is still waiting, so the source must not release the buffer yet.
    EXPECT_TRUE (s->released.isEmpty());
    EXPECT_EQ (toPlain->VgetDestinationCoreNumber(), 0);
    // With no compilable module at its end, this link reports core 0 and buffer 0xFFFF.
    EXPECT_EQ (toPlain->VgetDestinationCardIOBuffer(), 0xFFFF);

    g->VsetReadyForAssignment (true);
    // Assigning the gain's buffers releases the link it reads from. That was the last one waiting,
    // so the source now releases its buffer, exactly once.
    g->VassignIOBuffer (2, highestAudio, highestLogic);
    EXPECT_TRUE (toModule->VisReleased());
    EXPECT_EQ (s->released, juce::Array<uint16_t> (buffer));
}

TEST_F (VCompilableIOTest, DXFMarkersFollowKindDirectionAndConnection)
{
    VDXFExportState::VgetInstance();
    // The hatches field is the number of markers expected; where it is 0 the colour is not looked
    // at.
    struct Case { int32_t type; int direction; bool connected; int hatches; uint32_t colour; };
    // Type 280006 gets two markers in either direction where the other marked types get one, and
    // an in-out point of type 280001 gets none.
    const Case cases[] = {
        { 280000, 1, false, 1, VCompilableIO::unconnectedColour },
        { 280000, 2, false, 1, VCompilableIO::unconnectedColour },  // audio in-out points are marked too
        { 280001, 2, false, 0, 0 },
        { 280001, 0, false, 1, VCompilableIO::unconnectedColour },
        { 280006, 0, false, 2, VCompilableIO::unconnectedColour },
        { 280006, 1, false, 2, VCompilableIO::unconnectedColour },
        { 280019, 1, false, 1, VCompilableIO::unconnectedColour },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.type) + "/" + juce::String (c.direction));
        auto point = createPoint (c.type);
        point->VsetPointKind (c.direction);
        juce::MemoryOutputStream out;
        int handles = 0;
        ASSERT_TRUE (point->VgenerateDXFWithColour (out, { 10, 20 }, { 30, 0 }, &handles, 0xFF00FF00u));
        const auto text = out.toString();
        EXPECT_EQ (count (text, "HATCH"), c.hatches);
        if (c.hatches > 0)
        {
            // The colour is searched for as a signed decimal number, so one with its top bit set
            // appears as negative: 0xFF00FF00 would read -16711936.
            EXPECT_TRUE (text.contains (juce::String ((int) c.colour)));
        }
    }
}
