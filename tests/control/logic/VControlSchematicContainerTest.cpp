/*
 * Exercises the control schematic from its module graph to its files: compiling orders and numbers
 * the modules, assigns their buffers, binds device references and writes an XML file with its MD5
 * digest. Further tests cover the netlist counts, the growth of the drawing area, the round trip
 * through XML and the refusal of damaged input. Tests build the graph with addModule() and link()
 * on the fixture's schematic, then read results back from the modules, the written text, the
 * messages and the log. Messages are appended, so a test that compares them exactly has to start
 * from a known text.
 */
#include "VCTLTestSupport.h"

#include "model/containers/VContainerTestDoubles.h"

#include "model/ids/VUniqueAudioIOBufferID.h"
#include "model/ids/VUniqueLogicIOBufferID.h"
#include "control/logic/VCTLIOModuleComponent.h"
#include "core/VFileUtil.h"
#include "core/VXmlEnvelope.h"
#include "protocols/VDSPGenericParameterID.h"
#include "texts/VTextTables.h"

using VControlSchematicContainerTest = VCTLTest;

namespace
{
/** Binds an IO module to a generic parameter of a protocol. */
void bindGeneric (VCTLIOModuleComponent& io, int protocol, uint16_t devicePermID = 0)
{
    VDSPGenericParameterID id;
    bool changed = false;
    id.VsetProtocolID (protocol, changed);
    id.VsetDevicePermID (devicePermID);
    // An ASSERT inside a helper ends only the helper, so after a failure here the calling test
    // goes on with a module that was not bound.
    ASSERT_TRUE (io.VassignParameterReference (&id));
}
} // namespace

TEST_F (VControlSchematicContainerTest, EmptySchematicCompilesToAFileOfTypeOneWithItsDigest)
{
    ASSERT_TRUE (compile());
    EXPECT_TRUE (messageText.isEmpty());
    EXPECT_EQ (schematic->VgetMaxIOBuffer(), 0);

    EXPECT_EQ (VUtility::VreadXMLFileHeader (compiledFile), 1);
    const auto text = compiledFile.loadFileAsString();
    EXPECT_TRUE (text.contains ("<CTL_SCHEMATIC")) << text;
    EXPECT_TRUE (text.contains (" MAX_IO_BUF=\"0\""));
    // Without any driver the attribute is left out, not written as an empty list.
    EXPECT_FALSE (text.contains ("INSTALLED_DRIVERS"));
    // The digest covers the bytes on disk, so changing the file after the compile would break the
    // match.
    EXPECT_EQ (digest, VUtility::VgetFileMD5 (compiledFile));
    EXPECT_EQ (digest.length(), 32);
    // Written through a temporary file that is renamed, never left behind.
    EXPECT_EQ (compiledFile.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST_F (VControlSchematicContainerTest, ChainGetsPositionsAndBuffersInProcessingOrder)
{
    // Added sink first: the processing order, not the child order, numbers them.
    auto* second = addModule (VCTLTypes::notGate, "Second", 1);
    auto* first = addModule (VCTLTypes::notGate, "First", 1);
    // The link makes the module added last the source, so processing order and child order differ
    // and the IDs below can tell them apart.
    ASSERT_TRUE (link (first, 0, second, 0));
    // Sets the flags beforehand; otherwise the checks for cleared flags below could pass without
    // the compile clearing anything.
    schematic->VsetModifiedWithChildren (true);

    ASSERT_TRUE (compile()) << messageText;
    EXPECT_EQ (first->VgetModuleID(), 0);
    EXPECT_EQ (second->VgetModuleID(), 1);
    EXPECT_EQ (first->VgetInputBufferID (0), 0);   // unconnected input: the empty input
    EXPECT_EQ (first->VgetOutputBufferID (0), 2);  // the first linked output
    EXPECT_EQ (second->VgetInputBufferID (0), 2);
    EXPECT_EQ (second->VgetOutputBufferID (0), 1); // unconnected output: the empty output
    // The highest buffer number, not a count: 0 and 1 stand for the empty input and output, so the
    // single link takes 2.
    EXPECT_EQ (schematic->VgetMaxIOBuffer(), 2);
    EXPECT_FALSE (schematic->VisModified());
    EXPECT_FALSE (first->VisModified());

    const auto text = compiledFile.loadFileAsString();
    EXPECT_TRUE (text.contains (" MAX_IO_BUF=\"2\""));
    EXPECT_TRUE (text.contains (" DYNAMIC_ID=\"1\" IN_BUF_0=\"2\" OUT_BUF_0=\"1\"")) << text;
    // The empty input buffer 0 is no entry to write.
    EXPECT_TRUE (text.contains (" DYNAMIC_ID=\"0\" OUT_BUF_0=\"2\"")) << text;
}

TEST_F (VControlSchematicContainerTest, SinkModulesArePlacedInTheLastPass)
{
    auto* source = addModule (VCTLTypes::numericConstant, "Const");
    auto* sink = addModule (800005, "UdpOut"); // a signal output with a byte-stream input
    auto* middle = addModule (VCTLTypes::notGate, "Not", 1);
    ASSERT_NE (source, nullptr);
    ASSERT_NE (sink, nullptr);
    ASSERT_TRUE (compile()) << messageText;
    EXPECT_EQ (sink->VgetHopCount(), 3);
    // Child order would have given the sink ID 1. It gets 2 because it waits for the last pass,
    // even though nothing is linked to it.
    EXPECT_EQ (sink->VgetModuleID(), 2);
    // Which of the other two comes first is left open; both only have to precede the sink.
    EXPECT_LT (middle->VgetModuleID(), 2);
}

TEST_F (VControlSchematicContainerTest, UnreachableModulesFailWithCTL0002)
{
    auto* a = addModule (VCTLTypes::notGate, "A", 1);
    auto* b = addModule (VCTLTypes::notGate, "B", 1);
    // A module outside the loop can still be placed, which shows that one unreachable group is
    // enough to fail the whole compile.
    addModule (VCTLTypes::notGate, "Free", 1);
    ASSERT_TRUE (link (a, 0, b, 0));
    ASSERT_TRUE (link (b, 0, a, 0)); // a loop without a source: never reached

    messageText = "before\n"; // the compile appends
    EXPECT_FALSE (compile());
    EXPECT_EQ (messageText, "before\n" + VUtility::VgetMessageText (71) + "CTL0002\n");
    EXPECT_EQ (messageLevel, 2);
    EXPECT_TRUE (log->contains ("VControlSchematicContainer::vpreCompileSchematic: Invalid Sequence!"));
    // The failure comes before anything is written, so no partial file is left for a later step to
    // pick up.
    EXPECT_FALSE (compiledFile.exists());
    // The current allocators are reached through static calls, so one left set by a failed compile
    // would carry over into the next.
    EXPECT_EQ (VUniqueLogicIOBufferID::VgetCurrentAllocator(), nullptr);
    EXPECT_EQ (VUniqueAudioIOBufferID::VgetCurrentAllocator(), nullptr);
}

TEST_F (VControlSchematicContainerTest, InstalledDriversListDistinctProtocolsInFirstAppearance)
{
    auto* seven = addModule<VCTLIOModuleComponent> (VCTLTypes::logicIO, "A");
    auto* three = addModule<VCTLIOModuleComponent> (VCTLTypes::numericIO, "B");
    auto* again = addModule<VCTLIOModuleComponent> (VCTLTypes::binaryIO, "C");
    addModule<VCTLIOModuleComponent> (VCTLTypes::logicIO, "Unbound");
    // The protocols appear as 7, 3, 7 and are listed as 7, 3: the repeat is dropped, the order is
    // not sorted, and the unbound module adds nothing.
    bindGeneric (*seven, 7);
    bindGeneric (*three, 3);
    bindGeneric (*again, 7);

    ASSERT_TRUE (compile()) << messageText;
    EXPECT_EQ (schematic->VgetInstalledDrivers(), (juce::Array<int32_t> { 7, 3 }));
    EXPECT_TRUE (compiledFile.loadFileAsString().contains (" INSTALLED_DRIVERS=\"7 3\""));

    // Any white space separates the numbers when they are read.
    auto element = juce::parseXML ("<CTL_SCHEMATIC DEF_ID=\"130022\" MAX_IO_BUF=\"9\" INSTALLED_DRIVERS=\"7\t\t3 \r\n 12\"/>");
    // The factory returns a base pointer; the unique_ptr takes ownership of the cast result, which
    // is null if the object is of another class.
    std::unique_ptr<VControlSchematicContainer> loaded (dynamic_cast<VControlSchematicContainer*> (
        VBaseObject::VcreateObject (VControlSchematicContainer::objectTypeID, nullptr, nullptr)));
    ASSERT_TRUE (loaded->VloadXML (*element));
    // A run such as two tabs counts as one separator, so no empty piece turns into a driver number
    // 0.
    EXPECT_EQ (loaded->VgetInstalledDrivers(), (juce::Array<int32_t> { 7, 3, 12 }));
    EXPECT_EQ (loaded->VgetMaxIOBuffer(), 9);
}

TEST_F (VControlSchematicContainerTest, CompileBindsIOModuleReferencesToTheirDevices)
{
    auto* io = addModule<VCTLIOModuleComponent> (VCTLTypes::logicIO, "A");
    auto* unknown = addModule<VCTLIOModuleComponent> (VCTLTypes::logicIO, "B");
    bindGeneric (*io, 2000001, 5);
    bindGeneric (*unknown, 2000001, 6);
    // Gives the module an address that the compile has to replace; without it, an untouched
    // reference could pass for one that was reset.
    dynamic_cast<VDSPGenericParameterID*> (unknown->VgetParameterReference())->VsetIPAddressText ("10.0.0.9");

    // The map below holds only the address of this record, so it has to live until the compile has
    // returned.
    VDeviceGenericParameterID record;
    record.VaddKeyAttributeUInt16 (42);
    // Both maps are keyed by the device number given to bindGeneric(): 5 is present and 6 is
    // missing. The key is read from its high byte down, so 0x0A becomes the leading 10 of the
    // address text.
    const std::map<uint16_t, uint64_t> keys { { 5, 0x0A000001 } };
    const std::map<uint16_t, const VDeviceGenericParameterID*> records { { 5, &record } };
    compiledFile = configRoot().getChildFile ("c.xml");
    ASSERT_TRUE (schematic->VcompileControlSchematic (compiledFile, keys, records, digest, messageLevel, messageText));

    auto* bound = dynamic_cast<VDSPGenericParameterID*> (io->VgetParameterReference());
    EXPECT_EQ (bound->VgetIPAddressText(), "10.0.0.1");
    // The single entry is the key attribute 42 added to the record, so the compile has brought
    // over the attributes along with the address.
    EXPECT_EQ (bound->VgetDeviceKeyAttributes().VgetEntryCount(), 1);
    // A device the map lacks gets key 0.
    EXPECT_EQ (dynamic_cast<VDSPGenericParameterID*> (unknown->VgetParameterReference())->VgetIPAddressText(), "0.0.0.0");
}

//==============================================================================
TEST_F (VControlSchematicContainerTest, NetlistParametersThatFitGiveNoMessage)
{
    // A gate counts one parameter for each input and one for its output: 64 + 1 = 65, then 35 + 1
    // = 36.
    addModule (VCTLTypes::andGate, "A", 64); // 65 parameters
    addModule (VCTLTypes::andGate, "B", 35); // 36 more: 101
    auto netlist = makeNetlist();
    uint32_t parameters = 0, meters = 0;
    ASSERT_TRUE (schematic->VgenerateNetlistParam (parameters, meters, netlist.get(), messageLevel, messageText));
    // The count 101 is just above the 100 quoted in the failure messages of the next test, yet it
    // gives no message: passing 100 alone is no failure.
    EXPECT_EQ (parameters, 101u);
    EXPECT_TRUE (messageText.isEmpty());
    EXPECT_EQ (messageLevel, 0);
}

TEST_F (VControlSchematicContainerTest, NetlistFailuresExplainWhichLimitWasPassed)
{
    addModule (VCTLTypes::andGate, "A", 2); // three states
    struct Case { uint32_t parameters, meters; bool netlist; juce::String text; const char* logLine; };
    // Counting goes on from the values passed in, and the gate adds 3 to each: 16383 + 3 = 16386
    // parameters, 2047 + 3 = 2050 meters. The message quotes the sum. The last case starts at 0
    // and fails only because there is no netlist.
    const Case cases[] = {
        { 16383, 0, true,
          VUtility::VgetMessageText (65) + "16386\n" + VUtility::VgetMessageText (164) + "100\n",
          "VControlSchematicContainer::VgenerateNetlistParam: Parameter count exceed system limit. Count is:16386" },
        { 0, 2047, true,
          VUtility::VgetMessageText (66) + "2050\n" + VUtility::VgetMessageText (164) + "100\n",
          "VControlSchematicContainer::VgenerateNetlistParam: Meter count exceed system limit. Count is:2050" },
        { 0, 0, false, VUtility::VgetMessageText (71) + "SCH0006\n",
          "VControlSchematicContainer::VgenerateNetlistParam: Unknown compile error!" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.logLine);
        auto netlist = makeNetlist();
        uint32_t parameters = c.parameters, meters = c.meters;
        // Text and level must start clean for the exact comparison. The log is not cleared between
        // cases, which works because each expects a different line.
        messageText.clear();
        messageLevel = 0;
        EXPECT_FALSE (schematic->VgenerateNetlistParam (parameters, meters, c.netlist ? netlist.get() : nullptr,
                                                        messageLevel, messageText));
        EXPECT_EQ (messageText, c.text);
        EXPECT_EQ (messageLevel, 2);
        EXPECT_TRUE (log->contains (c.logLine)) << log->text();
    }
}

//==============================================================================
TEST_F (VControlSchematicContainerTest, SchematicWithModulesAndALinkLoadsAndSavesBackByteIdentical)
{
    auto* gate = addModule (VCTLTypes::andGate, "Gate", 2, 0, 100, 40);
    auto* io = addModule<VCTLIOModuleComponent> (VCTLTypes::logicIO, "Lamp", 0, 0, 400, 40);
    bindGeneric (*io, 2000003, 4);
    io->VsetDSPRange (0, 1);
    ASSERT_TRUE (link (gate, 0, io, 0));
    // Asking for the attributes creates them, which gives the save an EDIT_ATTR element to bring
    // back.
    auto* attributes = gate->VobtainEditingAttributes();
    ASSERT_NE (attributes, nullptr);
    EXPECT_EQ (gate->VobtainEditingAttributes(), attributes); // made once
    // Compiling before the save means that the round trip starts from modules which already have
    // their IDs and buffers.
    ASSERT_TRUE (compile()) << messageText;

    const auto first = save (*schematic);
    EXPECT_TRUE (first.contains ("<EDIT_ATTR")) << first;
    auto element = juce::parseXML (first);
    ASSERT_NE (element, nullptr) << first;
    std::unique_ptr<VControlSchematicContainer> loaded (dynamic_cast<VControlSchematicContainer*> (
        VBaseObject::VcreateObject (VControlSchematicContainer::objectTypeID, nullptr, nullptr)));
    ASSERT_TRUE (loaded->VloadXML (*element)) << log->text();
    // Comparing the whole text also catches an attribute that is lost, added or moved, without
    // naming it here.
    EXPECT_EQ (save (*loaded), first);

    auto modules = loaded->VgetControlModules();
    // The child order survives the load, so index 0 is the gate and index 1 the IO module.
    ASSERT_EQ (modules.size(), 2);
    EXPECT_NE (dynamic_cast<VCTLIOModuleComponent*> (modules[1]), nullptr);
    EXPECT_TRUE (modules[1]->VhasParameterReference());
    EXPECT_NE (modules[0]->VgetEditingAttributes(), nullptr);
}

TEST_F (VControlSchematicContainerTest, AddingAChildGrowsTheDrawingAreaAndNeverShrinksIt)
{
    schematic->VsetContainerSize (700, 700);
    auto* far = addModule (VCTLTypes::notGate, "Far", 1, 0, 1000, 10);
    // The new width is the module's x of 1000, plus a margin of 300, plus its own width. The
    // height of 700 already suffices and stays.
    EXPECT_EQ (schematic->VgetContainerWidth(), 1300 + far->VgetWidth());
    EXPECT_EQ (schematic->VgetContainerHeight(), 700);
    addModule (VCTLTypes::notGate, "Near", 1, 0, 0, 0);
    // The module at 0, 0 needs far less room, but adding a child never takes width away.
    EXPECT_EQ (schematic->VgetContainerWidth(), 1300 + far->VgetWidth());
    EXPECT_EQ (far->VgetDSPType(), 1);
}

TEST_F (VControlSchematicContainerTest, ARunOfChangesAndALoadGrowTheDrawingAreaOnceAtTheEnd)
{
    // Each growth walked every module: loading or pasting a large schematic grew with
    // the square of its size. Modules further right each time would have reported a
    // size per module; only the end's growth is seen, and it is where growing after
    // every add (and fitting after every removal) ends.
    const auto sizesTold = [] (const VRecordingListener& listener)
    {
        // All size reports end up in one string, so an extra report makes the comparison fail just
        // as a wrong size does.
        juce::StringArray sizes;
        for (const auto& line : listener.ownLog)
            if (line.startsWith ("size "))
                sizes.add (line);
        return sizes.joinIntoString (", ");
    };
    const auto sizeText = [] (int w, int h) { return "size " + juce::String (w) + "x" + juce::String (h); };

    // Set by the first block and used by the two after it, so the blocks depend on running in this
    // order.
    int moduleWidth = 0;
    {
        SCOPED_TRACE ("adds in a row");
        schematic->VsetContainerSize (700, 700);
        VRecordingListener listener;
        schematic->VaddContainerListener (&listener);
        {
            // The changes count as one run until this guard is destroyed at the closing brace,
            // which is when the area grows.
            VBaseContainer::BulkChange bulk (schematic.get());
            // Growing after each add would report widths of 1300, 2300 and 3300 plus the module
            // width; only the last may be seen.
            for (int i = 1; i <= 3; ++i)
                moduleWidth = addModule (VCTLTypes::notGate, "Far", 1, 0, 1000 * i, 10)->VgetWidth();
        }
        // Has to come after the guard's scope, or the listener would miss the one report the test
        // is about.
        schematic->VremoveContainerListener (&listener);
        EXPECT_EQ (sizesTold (listener), sizeText (3300 + moduleWidth, 700));
    }
    {
        SCOPED_TRACE ("a load");
        auto element = juce::parseXML (save (*schematic));
        ASSERT_NE (element, nullptr);
        // The saved size is already the grown one. Setting it back to 700 leaves the load
        // something to grow and to report.
        element->setAttribute ("CONTAINER_WIDTH", 700);
        element->setAttribute ("CONTAINER_HEIGHT", 700);
        std::unique_ptr<VControlSchematicContainer> loaded (dynamic_cast<VControlSchematicContainer*> (
            VBaseObject::VcreateObject (VControlSchematicContainer::objectTypeID, nullptr, nullptr)));
        VRecordingListener listener;
        loaded->VaddContainerListener (&listener);
        ASSERT_TRUE (loaded->VloadXML (*element)) << log->text();
        loaded->VremoveContainerListener (&listener);
        EXPECT_EQ (loaded->VgetChildCount(), 3);
        EXPECT_EQ (sizesTold (listener), sizeText (3300 + moduleWidth, 700));
    }
    {
        SCOPED_TRACE ("adds, then a removal: the removal's full fit");
        // The modules of the first block reach beyond x 3000 and would keep the area wide, so they
        // go before the size is reset.
        schematic->VremoveAllChildren();
        schematic->VsetContainerSize (700, 700);
        // Attached only after the reset to 700 by 700, so that this change of size is not
        // recorded.
        VRecordingListener listener;
        schematic->VaddContainerListener (&listener);
        {
            VBaseContainer::BulkChange bulk (schematic.get());
            addModule (VCTLTypes::notGate, "Near", 1, 0, 1000, 10);
            auto* far = addModule (VCTLTypes::notGate, "Far", 1, 0, 2000, 10);
            // The module at 2000 is gone before the run ends, so the fit sees only the one at
            // 1000: the width is 1300 plus the module's, and 2300 is never reported.
            schematic->VremoveChild (far);
        }
        schematic->VremoveContainerListener (&listener);
        EXPECT_EQ (sizesTold (listener), sizeText (1300 + moduleWidth, 700));
    }
}

TEST_F (VControlSchematicContainerTest, SchematicAndItsModulesAnswerTheControlOwnerAndKind)
{
    auto* gate = addModule (VCTLTypes::andGate, "Gate", 2);
    EXPECT_EQ (schematic->VgetOwnerDeviceID(), 0xFFFE);
    EXPECT_EQ (gate->VgetOwnerDeviceID(), 0xFFFE);
    // 0x100 is the bit directly above the eight in 0xFF, so the two checks together pin the kind
    // to that bit and rule out the lower ones.
    EXPECT_TRUE (schematic->VisContainerKindInMask (0x100));
    EXPECT_FALSE (schematic->VisContainerKindInMask (0xFF));
}

TEST_F (VControlSchematicContainerTest, FailedSaveLeavesTheTargetAndGivesNoDigest)
{
    const auto folder = configRoot().getChildFile ("folder");
    ASSERT_TRUE (folder.createDirectory());
    // A stale value shows whether a failed save really clears the digest; an empty one would prove
    // nothing.
    digest = "stale";
    // The target path is an existing directory, so the finished file cannot take its place, and
    // the directory must still be there afterwards.
    EXPECT_FALSE (schematic->VsaveControlSchematicXML (folder, digest, true));
    EXPECT_TRUE (digest.isEmpty());
    EXPECT_TRUE (folder.isDirectory());

    // Here the parent folders do not exist; the save fails instead of creating them.
    const auto missingFolder = configRoot().getChildFile ("missing/deeper/ProjectControlSchematic.xml");
    EXPECT_FALSE (schematic->VsaveControlSchematicXML (missingFolder, digest, true));
    EXPECT_TRUE (log->contains ("VControlSchematicContainer::VsaveControlSchematicXML: Error copying temp file"));
}

TEST_F (VControlSchematicContainerTest, DamagedPointsRefuseTheLoadInsteadOfChangingOnTheNextSave)
{
    // Each point (or child) would be written back as another element than it was read
    // from, so the schematic would change between a save and the save after reloading it.
    const struct
    {
        const char* name;
        const char* type;
        const char* attributes;
        // The IO attribute tells output points from input points: the first case lacks IO="1" in
        // its output element, and the last one has it in an input element.
        const char* points;
        // Looked up in a log that is kept across all cases, so the text must differ from case to
        // case or an earlier refusal could satisfy a later check.
        const char* error;
    } cases[] = {
        { "IO module output without a kind", "800000", "IN_OFFSET=\"1\" OUT_OFFSET=\"1\"",
          "<CL_IN DEF_ID=\"280017\" PT=\"17\"/><CL_OUT DEF_ID=\"280017\" PT=\"17\"/>",
          "VConnectivityComponent::VloadXML: Output point of another kind, load refused: Output Point index:0 IO:0" },
        { "point class of the DSP family", "800102", "NUM_IN=\"1\"",
          "<CL_IN DEF_ID=\"280017\" GT=\"1\" PT=\"17\"/><CL_OUT DEF_ID=\"280016\" GT=\"1\" PT=\"17\" IO=\"1\"/>",
          "VConnectivityComponent::VloadXML: Point of another family, load refused: CL_OUT written as PC_OUT" },
        { "logic point of type 0", "800102", "NUM_IN=\"1\"",
          "<CL_IN DEF_ID=\"280017\" GT=\"1\" PT=\"0\"/><CL_OUT DEF_ID=\"280017\" GT=\"1\" PT=\"17\" IO=\"1\"/>",
          "VIO::VloadXML: Point type 0 on a point of type 17, load refused" },
        { "point as a child of the schematic", "80000", "", "",
          "VBaseContainer->VloadContainerXML: A point or link cannot be a child. Type ID:80000" },
        { "link as a child of the schematic", "290014", "", "",
          "VBaseContainer->VloadContainerXML: A point or link cannot be a child. Type ID:290014" },
        { "schematic as a child of the schematic", "130022", "", "",
          "VBaseContainer->VloadContainerXML: A COMPONENT element holds an object saved as CTL_SCHEMATIC. Type ID:130022" },
        { "unlinked output in an input element", "800102", "NUM_IN=\"1\"",
          "<CL_IN DEF_ID=\"280017\" GT=\"1\" PT=\"17\" IO=\"1\"/><CL_OUT DEF_ID=\"280017\" GT=\"1\" PT=\"17\" IO=\"1\"/>",
          "VConnectivityComponent::VreConnectComponentLinks: Output point in the input list, Input Point index:0" },
    };
    for (const auto& c : cases)
    {
        // The frame around each case stays the same, so a refusal comes down to the type,
        // attributes and points that the case puts in.
        const auto text = juce::String ("<CTL_SCHEMATIC DEF_ID=\"130022\" NAME=\"N\"><COMPONENT DEF_ID=\"") + c.type + "\" "
                        + c.attributes + " COMP_ID=\"2\" NAME=\"M\" NUM_IN_IO=\"1\" NUM_OUT_IO=\"1\" CH_OFFSET_DONE=\"TRUE\" DSP_TYPE=\"1\">"
                        + c.points + "</COMPONENT></CTL_SCHEMATIC>";
        auto element = juce::parseXML (text);
        ASSERT_NE (element, nullptr) << c.name;
        // A new container for each case keeps whatever a refused load left behind out of the next
        // one.
        std::unique_ptr<VControlSchematicContainer> loaded (dynamic_cast<VControlSchematicContainer*> (
            VBaseObject::VcreateObject (VControlSchematicContainer::objectTypeID, nullptr, nullptr)));
        EXPECT_FALSE (loaded->VloadXML (*element)) << c.name;
        // A false result alone could come from some other refusal; the logged reason proves that
        // the intended check stopped the load.
        EXPECT_TRUE (log->contains (c.error)) << c.name << "\n" << log->text();
    }
}
