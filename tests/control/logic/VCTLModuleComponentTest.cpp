/*
 * Exercises control modules from outside: the parameter text they write into a netlist, their IO
 * buffer entries, saving and loading as XML, cloning, buffer slot allocation, the pending state at
 * run time and parameter references. Modules come from addModule or placeModule of the fixture, or
 * straight from VBaseObject::VcreateObject, in which case the test holds them in a unique_ptr.
 * Netlist tests pass a parameter and a meter counter by reference, and the write advances both.
 * Load tests parse an element written by hand or taken from a module's own saved text and read the
 * result back through the getters.
 */
#include "VCTLTestSupport.h"

#include "model/ids/VScopedIOBufferAllocators.h"
#include "compiler/points/VCompilableIO.h"
#include "control/logic/VCTLIOModuleComponent.h"
#include "model/params/VDSP3rdPartyParameterID.h"
#include "model/params/VDSPPeloraParameterID.h"
#include "protocols/VDSPGenericParameterID.h"

using VCTLModuleComponentTest = VCTLTest;

namespace
{
// Type number for definitions made up by the tests. The value test uses it as it stands, the
// policy test registers the seven numbers after it.
constexpr int32_t policyType = 866001;

std::string segment (const char* path, const char* value)
{
    // The zero byte is appended as a string of length one, because adding the literal "\0" would
    // append nothing: a C string ends at its first zero.
    return std::string (path) + ":" + value + std::string (1, '\0');
}

/** The segments joined as the netlist holds them: ';' between, CR at the end. */
std::string segments (std::initializer_list<std::string> parts)
{
    std::string text;
    for (const auto& part : parts)
    {
        if (! text.empty())
            text += ';';
        text += part;
    }
    // An empty list would give a lone CR, not an empty text.
    return text + "\r";
}

/** A control module as found in a project file. */
std::unique_ptr<juce::XmlElement> moduleElement (const juce::String& attributes, const juce::String& children = {})
{
    // DEF_ID is fixed, yet the element also serves numericIO modules: the class is chosen by the
    // type given to VcreateObject, before anything is loaded.
    return juce::parseXML ("<COMPONENT DEF_ID=\"800100\" " + attributes + ">" + children + "</COMPONENT>");
}
} // namespace

//==============================================================================
TEST_F (VCTLModuleComponentTest, AndGateWritesOneSegmentPerInputStateAndItsOutputState)
{
    auto* gate = addModule (VCTLTypes::andGate, "And", 2);
    ASSERT_NE (gate, nullptr);
    // The object ID becomes part of every path, so it is set before the write.
    gate->VsetObjectID (12);

    auto netlist = makeNetlist();
    uint32_t parameters = 0, meters = 0;
    ASSERT_TRUE (gate->VwriteNetlistParam (parameters, meters, netlist.get()));

    // After the definition name a path holds object ID, module type, channel, aux and parameter.
    // So 12/9/1/0/0 is parameter 0 on channel 1, the state of the second input, and 12/9/255/0/1
    // is parameter 1 on channel 255, which stands for the module as a whole.
    EXPECT_EQ (parameterText (*netlist), segments ({ segment ("/CTL/AND____C/12/9/0/0/0", "0"),
                                                     segment ("/CTL/AND____C/12/9/1/0/0", "0"),
                                                     segment ("/CTL/AND____C/12/9/255/0/1", "0") }));
    EXPECT_EQ (parameters, 3u);
    EXPECT_EQ (meters, 3u); // run-time states are meter values
}

TEST_F (VCTLModuleComponentTest, DuplicatePoliciesDecideChannelAndAuxBytes)
{
    struct Case { const char* policy; int numIn, numOut; juce::StringArray paths; };
    // Each path is channel/aux. CHANNEL gives one entry per input with aux 0, MODULE a single
    // 255/0, and AUX one entry per output on channel 255. CHANNEL_AUX gives inputs times outputs
    // with aux running fastest, so 2 and 3 make six entries. An unknown policy gives no entry, but
    // the write still succeeds.
    const Case cases[] = {
        { "CHANNEL", 4, 1, { "0/0", "1/0", "2/0", "3/0" } },
        { "MODULE", 4, 1, { "255/0" } },
        { "AUX", 2, 3, { "255/0", "255/1", "255/2" } },
        { "AUX_CHNL0", 2, 2, { "0/0", "0/1" } },
        { "CHANNEL_AUX", 2, 3, { "0/0", "0/1", "0/2", "1/0", "1/1", "1/2" } },
        { "CHANNEL", 0, 0, { "0/0" } }, // no inputs counts as one channel
        { "SOMETHING", 2, 2, {} },
    };
    int32_t type = policyType;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.policy + juce::String (" ") + juce::String (c.numIn));
        ++type; // a definition per case: earlier modules keep theirs
        define (type, "POLICY_C",
                "<IO G_1_T_17_IN=\"1\" G_2_T_17_OUT=\"1\"/>"
                "<CTL_PARAMETER ID=\"1\" NAME=\"P\" VT=\"0\" DEFAULT=\"3\" MODTYPE=\"0\" DUPLICATE_POLICY=\""
                    + juce::String (c.policy) + "\"/>");
        auto* module = placeModule<VCTLCompilableComponent> (type, "M");
        // The write expands the policy over these counts, so they have to be in place before it.
        module->VsetInputGroupCount (c.numIn);
        module->VsetOutputGroupCount (c.numOut);
        module->VsetObjectID (7);

        auto netlist = makeNetlist();
        uint32_t parameters = 0, meters = 0;
        ASSERT_TRUE (module->VwriteNetlistParam (parameters, meters, netlist.get()));

        std::string expected;
        for (const auto& p : c.paths)
            expected += (expected.empty() ? "" : ";") + segment (("/CTL/POLICY_C/7/0/" + p + "/1").toRawUTF8(), "3");
        // The CR belongs to a list with at least one segment; the unknown policy must leave the
        // text empty, without a CR.
        EXPECT_EQ (parameterText (*netlist), c.paths.isEmpty() ? std::string() : expected + "\r");
        EXPECT_EQ (parameters, (uint32_t) c.paths.size());
        EXPECT_EQ (meters, 0u); // settings are no meter values
    }
}

TEST_F (VCTLModuleComponentTest, ValuesComeFromTheCurrentValueListAndAnEmptyTextBecomesABlank)
{
    // Four parameters, but three segments are expected: Hidden carries NON_CURRENT_VALUE_PARAM and
    // is left out. MODTYPE becomes the field after the object ID, which is why Bytes appears under
    // 3/5.
    define (policyType, "VALUES_C",
            "<IO G_0_T_19_IN=\"1\"/>"
            "<CTL_PARAMETER ID=\"0\" NAME=\"Flag\" VT=\"1\" DEFAULT=\"0\" MODTYPE=\"0\" DUPLICATE_POLICY=\"MODULE\"/>"
            "<CTL_PARAMETER ID=\"1\" NAME=\"Number\" VT=\"2\" DEFAULT=\"0\" MODTYPE=\"0\" DUPLICATE_POLICY=\"MODULE\"/>"
            "<CTL_PARAMETER ID=\"2\" NAME=\"Bytes\" VT=\"4\" DEFAULT=\"\" MODTYPE=\"5\" DUPLICATE_POLICY=\"MODULE\"/>"
            "<CTL_PARAMETER ID=\"3\" NAME=\"Hidden\" VT=\"0\" DEFAULT=\"4\" MODTYPE=\"0\" DUPLICATE_POLICY=\"MODULE\" NON_CURRENT_VALUE_PARAM=\"TRUE\"/>");
    auto* module = placeModule<VCTLCompilableComponent> (policyType, "V");
    module->VsetObjectID (3);
    // Both values differ from the DEFAULT of 0, so the text below shows that the write reads the
    // current values and not the definition. One third comes out with six digits.
    ASSERT_TRUE (module->VsetModuleWideValue (0, true));
    ASSERT_TRUE (module->VsetModuleWideValue (1, 1.0 / 3.0));

    auto netlist = makeNetlist();
    uint32_t parameters = 0, meters = 0;
    ASSERT_TRUE (module->VwriteNetlistParam (parameters, meters, netlist.get()));
    EXPECT_EQ (parameterText (*netlist), segments ({ segment ("/CTL/VALUES_C/3/0/255/0/0", "1"),
                                                     segment ("/CTL/VALUES_C/3/0/255/0/1", "0.333333"),
                                                     segment ("/CTL/VALUES_C/3/5/255/0/2", " ") }));
    // Bytes is the one meter value: its module type is 5, while parameters of type 0 count as
    // settings, as in the policy test.
    EXPECT_EQ (meters, 1u);
}

TEST_F (VCTLModuleComponentTest, CountersPassAtTheirLimitAndFailOneBeyond)
{
    auto* gate = addModule (VCTLTypes::notGate, "Not", 1);
    ASSERT_NE (gate, nullptr); // two run-time states: two parameters, two meter values

    struct Case { uint32_t parameters, meters; bool ok; };
    // The counter is compared before it is advanced. From 16383 the gate writes at 16383 and
    // 16384, and both pass. The meter limit works the same way at 2048: from 2047 the writes are
    // made at 2047 and 2048, while from 2048 the second one meets 2049 and fails.
    const Case cases[] = {
        { 16383, 0, true }, { 16384, 0, false }, // the second write is made at 16385
        { 16382, 0, true },
        { 0, 2047, true }, { 0, 2048, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.parameters) + " " + juce::String (c.meters));
        auto netlist = makeNetlist();
        // Copies, because the write changes its arguments and the table is const.
        uint32_t parameters = c.parameters, meters = c.meters;
        EXPECT_EQ (gate->VwriteNetlistParam (parameters, meters, netlist.get()), c.ok);
    }

    // A single write at exactly 16384 / 2048 passes, at 16385 / 2049 fails.
    auto single = [&] (uint32_t parameters, uint32_t meters)
    {
        // This module writes a single value that counts as parameter and as meter, so the counters
        // passed in are exactly the ones checked. It is removed again before returning, so each
        // call starts with a new one.
        auto* io = addModule (VCTLTypes::logicIO, "Io");
        auto netlist = makeNetlist();
        const bool ok = io->VwriteNetlistParam (parameters, meters, netlist.get());
        schematic->VremoveChild (io);
        return ok;
    };
    EXPECT_TRUE (single (16384, 0));
    EXPECT_FALSE (single (16385, 0));
    EXPECT_TRUE (single (0, 2048));
    EXPECT_FALSE (single (0, 2049));
}

TEST_F (VCTLModuleComponentTest, NetlistWriteFailsWithoutNetlistOrDefinition)
{
    auto* gate = addModule (VCTLTypes::andGate, "And", 2);
    uint32_t parameters = 0, meters = 0;
    EXPECT_FALSE (gate->VwriteNetlistParam (parameters, meters, nullptr));
    EXPECT_TRUE (log->contains ("VCTLCompilableComponent::VwriteNetlistParam: Cannot obtain Module Definition. Netlist build failed"));

    // A netlist that exists is not enough either; the tests that expect success take theirs from
    // makeNetlist.
    VDSPMarwenNetlist::Ptr unprepared (new VDSPMarwenNetlist()); // no parameter section
    EXPECT_FALSE (gate->VwriteNetlistParam (parameters, meters, unprepared.get()));
}

//==============================================================================
TEST_F (VCTLModuleComponentTest, OnlyNonZeroBufferEntriesBelowTheIOCountAreWritten)
{
    auto* gate = addModule (VCTLTypes::andGate, "And", 3);
    ASSERT_EQ (gate->VgetInputCount(), 3);
    // Entry 1 stays at zero to leave a gap: the save has to skip it and keep the number 2 for the
    // next entry, not close up the numbering.
    gate->VsetInputBufferID (0, 5);
    gate->VsetInputBufferID (2, 7);
    gate->VsetInputBufferID (5, 9); // beyond NUM_IN_IO
    // Negative on purpose. Only zero means nothing to write, so -3 has to appear in the text and
    // survive the load.
    gate->VsetOutputBufferID (0, -3);
    gate->VsetModuleID (4);

    const auto xml = save (*gate, 0);
    // Matching one unbroken string also fixes the order: DYNAMIC_ID, then inputs, then outputs.
    // DYNAMIC_ID holds what VsetModuleID set.
    EXPECT_TRUE (xml.contains (" DYNAMIC_ID=\"4\" IN_BUF_0=\"5\" IN_BUF_2=\"7\" OUT_BUF_0=\"-3\"")) << xml;
    EXPECT_FALSE (xml.contains ("IN_BUF_1"));
    EXPECT_FALSE (xml.contains ("IN_BUF_5"));
    EXPECT_TRUE (xml.contains (" COMPILED_ID=\"0\" DYNAMIC_ID")) << xml;

    // The text from save leaves the COMPONENT element open, so the closing tag is added before
    // parsing.
    auto element = juce::parseXML (xml + "</COMPONENT>");
    ASSERT_NE (element, nullptr);
    auto* copy = dynamic_cast<VCTLCompilableComponent*> (VBaseObject::VcreateObject (VCTLTypes::andGate, schematic.get(), nullptr));
    std::unique_ptr<VCTLCompilableComponent> owner (copy);
    ASSERT_TRUE (copy->VloadXML (*element));
    EXPECT_EQ (copy->VgetInputBufferID (0), 5);
    // A skipped entry reads back as 0, the value it had, so leaving it out loses nothing.
    EXPECT_EQ (copy->VgetInputBufferID (1), 0);
    EXPECT_EQ (copy->VgetInputBufferID (2), 7);
    EXPECT_EQ (copy->VgetOutputBufferID (0), -3);
    EXPECT_EQ (copy->VgetModuleID(), 4);
}

TEST_F (VCTLModuleComponentTest, BufferEntriesBeyondSixtyFourAreNeitherReadNorWritten)
{
    auto* gate = addModule (VCTLTypes::andGate, "And", 64);
    ASSERT_EQ (gate->VgetInputCount(), 64);
    gate->VsetInputBufferID (63, 11);
    // Entries run from 0 to 63. Setting 64 is ignored and reading it gives 0, so an index outside
    // the range does no harm to its neighbours.
    gate->VsetInputBufferID (64, 12); // no entry 64
    EXPECT_EQ (gate->VgetInputBufferID (64), 0);
    EXPECT_TRUE (save (*gate, 0).contains ("IN_BUF_63=\"11\""));

    // Both ends are tried: IN_BUF_64 and IN_BUF_-1 are attributes the parser accepts, but no entry
    // exists for them, so the load has to pass over them and still take IN_BUF_63.
    auto element = moduleElement ("NUM_IN=\"64\" NUM_IN_IO=\"64\" IN_BUF_63=\"3\" IN_BUF_64=\"4\" IN_BUF_-1=\"5\"");
    auto* copy = dynamic_cast<VCTLCompilableComponent*> (VBaseObject::VcreateObject (VCTLTypes::andGate, schematic.get(), nullptr));
    std::unique_ptr<VCTLCompilableComponent> owner (copy);
    ASSERT_TRUE (copy->VloadXML (*element));
    EXPECT_EQ (copy->VgetInputBufferID (63), 3);
    EXPECT_EQ (copy->VgetInputBufferID (64), 0);
    EXPECT_EQ (copy->VgetInputBufferID (-1), 0);
}

TEST_F (VCTLModuleComponentTest, ReferenceChildrenLoadInKindOrderAndTheLastWins)
{
    struct Case { const char* children; const char* kind; const char* description; };
    // A module holds one reference, so each child read replaces the one before. Among equal tags
    // the document order decides and "second" wins. Between tags the reading order decides:
    // GENERIC_CONTROL comes after DSP_CONTROL, and 3RD_PARTY_CONTROL after THIRD_PARTY_CONTROL, so
    // "old" wins although it stands first.
    const Case cases[] = {
        { "", "none", "" },
        { "<DSP_CONTROL DESC_NAME=\"first\"/><DSP_CONTROL DESC_NAME=\"second\"/>", "dsp", "second" },
        // Kinds are read in a fixed order, whatever the document order.
        { "<GENERIC_CONTROL DESC_NAME=\"generic\"/><DSP_CONTROL DESC_NAME=\"dsp\"/>", "generic", "generic" },
        { "<3RD_PARTY_CONTROL DESC_NAME=\"old\"/><THIRD_PARTY_CONTROL DESC_NAME=\"new\"/>", "third", "old" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.children);
        auto element = moduleElement ("NUM_IN=\"2\"", c.children);
        ASSERT_NE (element, nullptr);
        std::unique_ptr<VCTLCompilableComponent> module (dynamic_cast<VCTLCompilableComponent*> (
            VBaseObject::VcreateObject (VCTLTypes::andGate, schematic.get(), nullptr)));
        ASSERT_TRUE (module->VloadXML (*element));

        auto* reference = module->VgetParameterReference();
        // The kind is told by the class of the object. A reference of any other class shows up as
        // "?" and fails the comparison instead of passing as "none".
        const juce::String kind = reference == nullptr ? "none"
                                : dynamic_cast<VDSPPeloraParameterID*> (reference) != nullptr ? "dsp"
                                : dynamic_cast<VDSP3rdPartyParameterID*> (reference) != nullptr ? "third"
                                : dynamic_cast<VDSPGenericParameterID*> (reference) != nullptr ? "generic" : "?";
        EXPECT_EQ (kind, juce::String (c.kind));
        EXPECT_EQ (module->VgetReferenceDescription(), juce::String (c.description));

        const auto xml = save (*module, 0);
        // All four child tags end in _CONTROL, so this finds a saved reference of whichever kind
        // and also proves that none is written when there is none.
        EXPECT_EQ (xml.contains ("_CONTROL"), reference != nullptr) << xml;
    }
}

TEST_F (VCTLModuleComponentTest, CloneCopiesReferenceDeeplyAndBuffersButNotTheDynamicID)
{
    auto* io = addModule<VCTLIOModuleComponent> (VCTLTypes::numericIO, "Io");
    ASSERT_NE (io, nullptr);
    VDSPGenericParameterID generic;
    bool changed = false;
    generic.VsetProtocolID (2000007, changed);
    generic.VsetDescription ("Volume");
    ASSERT_TRUE (io->VassignParameterReference (&generic));
    EXPECT_TRUE (io->VisModified());
    // Even the same reference is refused a second time; a module that has one does not replace it
    // through this call.
    EXPECT_FALSE (io->VassignParameterReference (&generic)); // one reference only
    io->VsetCompiledID (9);
    io->VsetModuleID (6);
    io->VsetInputBufferID (0, 21);
    io->VsetOutputBufferID (0, 22);
    io->VsetUIRange (0.0, 100.0, 1.0);
    io->VsetDSPRange (0, 1000);

    std::unique_ptr<VCTLIOModuleComponent> copy (dynamic_cast<VCTLIOModuleComponent*> (
        VBaseObject::VcreateObject (VCTLTypes::numericIO, schematic.get(), nullptr)));
    io->VobjectClone (copy.get(), true);

    EXPECT_EQ (copy->VgetCompiledID(), 9);
    // The module ID of 6 is not taken over, while the compiled ID of 9 and both buffer entries
    // are.
    EXPECT_EQ (copy->VgetModuleID(), 0);
    EXPECT_EQ (copy->VgetInputBufferID (0), 21);
    EXPECT_EQ (copy->VgetOutputBufferID (0), 22);
    EXPECT_EQ (copy->VgetUIMax(), 100.0);
    EXPECT_EQ (copy->VgetDSPMax(), 1000);
    auto* copied = dynamic_cast<VDSPGenericParameterID*> (copy->VgetParameterReference());
    ASSERT_NE (copied, nullptr);
    // The copy must own a separate object, as a shared one would not outlive the removal of the
    // original below.
    EXPECT_NE (copied, io->VgetParameterReference());
    EXPECT_EQ (copied->VgetProtocolID(), 2000007);

    schematic->VremoveChild (io); // the original goes; the copy keeps its own reference
    EXPECT_EQ (copy->VgetReferenceDescription(), "Volume");

    // A target of another class keeps its own levels and the failure is logged.
    std::unique_ptr<VCTLCompilableComponent> gate (dynamic_cast<VCTLCompilableComponent*> (
        VBaseObject::VcreateObject (VCTLTypes::andGate, schematic.get(), nullptr)));
    copy->VobjectClone (gate.get(), true);
    EXPECT_TRUE (log->contains ("VCTLIOModuleComponent::VobjectClone: Invalid object type!"));
}

TEST_F (VCTLModuleComponentTest, IOModuleRangesHaveDefaultsAndSurviveASaveUnchanged)
{
    auto* io = addModule<VCTLIOModuleComponent> (VCTLTypes::numericIO, "Io");
    ASSERT_NE (io, nullptr);
    // The lower default is -2147483647, one above the smallest 32-bit integer, so that the range
    // is symmetrical.
    EXPECT_EQ (io->VgetDSPMin(), -2147483647);
    // Written after the compilable attributes, in this order, each double exactly.
    EXPECT_TRUE (save (*io, 0).contains (" UI_MAX=\"2147483647\" UI_MIN=\"-2147483647\" UI_STEP=\"2147483647\""
                                         " DSP_MAX=\"2147483647\" DSP_MIN=\"-2147483647\">"));

    // Saves a module and loads the text into a new one. The check inside is an EXPECT because a
    // gtest ASSERT returns without a value and cannot be used in a lambda that returns one; a null
    // element stops the condition before it is dereferenced.
    const auto reload = [this] (VCTLIOModuleComponent& source)
    {
        auto element = juce::parseXML (save (source, 0) + "</COMPONENT>");
        std::unique_ptr<VCTLIOModuleComponent> copy (dynamic_cast<VCTLIOModuleComponent*> (
            VBaseObject::VcreateObject (VCTLTypes::numericIO, schematic.get(), nullptr)));
        EXPECT_TRUE (element != nullptr && copy->VloadXML (*element));
        return copy;
    };
    {
        auto copy = reload (*io);
        EXPECT_EQ (copy->VgetUIMax(), 2147483647.0);
        EXPECT_EQ (copy->VgetUIMin(), -2147483647.0);
        EXPECT_EQ (copy->VgetUIStep(), 2147483647.0);
    }
    // Six significant digits would bring 1234567 back as 1234570.
    io->VsetUIRange (12.5, 1234567.0, 0.1);
    io->VsetDSPRange (-5, 7);
    {
        auto copy = reload (*io);
        EXPECT_EQ (copy->VgetUIMax(), 1234567.0);
        EXPECT_EQ (copy->VgetUIMin(), 12.5);
        // Compared for exact equality, so the saved text has to carry enough digits for 0.1 to
        // parse back to the same double.
        EXPECT_EQ (copy->VgetUIStep(), 0.1);
        EXPECT_EQ (copy->VgetDSPMin(), -5);
        EXPECT_EQ (copy->VgetDSPMax(), 7);
    }

    // Files of the six-digit writer held the defaults rounded: they read as the defaults.
    auto old = moduleElement ("UI_MAX=\"2.14748e+09\" UI_MIN=\"-2.14748e+09\" UI_STEP=\"2.14748e+09\"");
    std::unique_ptr<VCTLIOModuleComponent> loaded (dynamic_cast<VCTLIOModuleComponent*> (
        VBaseObject::VcreateObject (VCTLTypes::numericIO, schematic.get(), nullptr)));
    ASSERT_TRUE (loaded->VloadXMLAttribute (*old));
    // Taken literally, 2.14748e+09 is 2147480000, which is 3647 short of the default, so the load
    // has to turn the rounded value back into the full one.
    EXPECT_EQ (loaded->VgetUIMax(), 2147483647.0);
    EXPECT_EQ (loaded->VgetUIMin(), -2147483647.0);
    EXPECT_EQ (loaded->VgetUIStep(), 2147483647.0);
}

TEST_F (VCTLModuleComponentTest, FactoryGivesEveryControlModuleRowAControlClass)
{
    for (auto type : { 800000, 800001, 800006 })
    {
        std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (type, schematic.get(), nullptr));
        EXPECT_NE (dynamic_cast<VCTLIOModuleComponent*> (object.get()), nullptr) << type;
    }
    // The loop follows the library's own ID list, so a definition added there is tested without a
    // change here and fails if the factory gives it another class.
    for (int id : manager().VgetLibrary (VDefinitionLibraryManager::ctlLibrary).VgetDefinitionIDList())
    {
        std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (id, schematic.get(), nullptr));
        auto* module = dynamic_cast<VCTLCompilableComponent*> (object.get());
        ASSERT_NE (module, nullptr) << id;
        EXPECT_EQ (module->VgetDSPType(), 1);
        // Masked, so the other flag bits are free to differ between modules.
        EXPECT_EQ (module->VgetFlags() & 0x100u, 0x100u);
        // Nothing has been called on the object but getters, so the definition must already be
        // attached when VcreateObject returns.
        EXPECT_NE (module->VgetCachedDefinition(), nullptr) << id;
    }
}

//==============================================================================
TEST_F (VCTLModuleComponentTest, IOBufferSlotsServeControlKindsFromTheLogicAllocator)
{
    auto* gate = addModule (VCTLTypes::andGate, "And", 2);
    VUniqueMarwenAudioIOBufferID audio (0);
    VUniqueMarwenLogicIOBufferID logic (0);
    // The calls below take no allocator; they use the pair made current here. It is declared after
    // both allocators and so is destroyed before them.
    const VScopedIOBufferAllocators current (audio, logic);

    uint16_t highestAudio = 0, highestLogic = 0;
    EXPECT_EQ (gate->VgetEmptyInputIOBuffer (17, highestAudio, highestLogic), 0);
    EXPECT_EQ (gate->VgetEmptyOutputIOBuffer (18, highestAudio, highestLogic), 1);
    EXPECT_EQ (highestLogic, 1);
    // Kinds 17, 18 and 19 draw on one sequence: the output slot for 18 was 1, this one for 19 is
    // 2, and the next for 17 is 3, even though 2 has been released in between.
    EXPECT_EQ (gate->VgetNextIOBuffer (19, highestAudio, highestLogic), 2);
    EXPECT_EQ (highestLogic, 2);
    gate->VreleaseIOBuffer (17, 2); // never given back during a compile
    EXPECT_EQ (gate->VgetNextIOBuffer (17, highestAudio, highestLogic), 3);
    EXPECT_EQ (highestAudio, 0);

    // Kinds 16 and 20 lie just outside the control kinds 17 to 19. They get 0 and a log entry, and
    // take no number: highestLogic is still 3 afterwards.
    for (int kind : { 0, 16, 20 })
    {
        EXPECT_EQ (gate->VgetNextIOBuffer (kind, highestAudio, highestLogic), 0) << kind;
        EXPECT_EQ (gate->VgetEmptyInputIOBuffer (kind, highestAudio, highestLogic), 0) << kind;
    }
    EXPECT_EQ (highestLogic, 3);
    EXPECT_TRUE (log->contains ("VCTLCompilableComponent::VgetNextIOBuffer: Invalid point type!"));
    EXPECT_TRUE (log->contains ("VCTLCompilableComponent::VgetEmptyInputIOBuffer: Invalid point type!"));
}

TEST_F (VCTLModuleComponentTest, BaseRunTimeIsPendingAfterInitialisationUntilOnePass)
{
    auto* gate = addModule (VCTLTypes::andGate, "And", 2);
    gate->VsetInputBufferID (0, 2);
    gate->VsetInputBufferID (1, 3);
    VCTLIOBuffers buffers (4);
    juce::Array<const juce::String*> paths;
    juce::StringArray texts;

    EXPECT_FALSE (gate->VisProcessRequired (buffers));
    gate->VinitializeProcessControl();
    EXPECT_TRUE (gate->VisProcessRequired (buffers));
    // One pass uses up the pending state. It adds nothing to paths, as the base run time has no
    // changed value to report.
    gate->VprocessControlModule (buffers, 0, paths, texts);
    EXPECT_FALSE (gate->VisProcessRequired (buffers));
    EXPECT_TRUE (paths.isEmpty());

    buffers.VwriteValue (3, true); // an updated input asks for a pass
    EXPECT_TRUE (gate->VisProcessRequired (buffers));
    // The updated mark on an input's buffer is what asks for a pass, so clearing the marks is
    // enough to end the request.
    buffers.VclearUpdated();
    EXPECT_FALSE (gate->VisProcessRequired (buffers));

    // No buffer is touched here: setting a parameter makes the module pending by itself.
    gate->VsetParameterValue (255, 0, 0, "1");
    EXPECT_TRUE (gate->VisProcessRequired (buffers));
}

TEST_F (VCTLModuleComponentTest, ValueTextsOfTheThreeKinds)
{
    // The length is given because the last byte is zero and has to appear as the final 00 in the
    // hex text.
    juce::MemoryBlock bytes ("\x01\xab\x00", 3);
    struct Case { int kind; juce::var value; const char* text; };
    // Numbers are cut to six significant digits, so 2147483647 becomes 2.14748e+09 and cannot be
    // recovered from the text, unlike the UI range in a saved file.
    const Case cases[] = {
        { 17, true, "1" }, { 17, false, "0" },
        { 18, 25.0, "25" }, { 18, 1.0 / 3.0, "0.333333" }, { 18, 2147483647.0, "2.14748e+09" },
        { 19, juce::var (bytes), "01ab00" }, { 19, juce::var (juce::MemoryBlock()), "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (VCTLModuleComponent::VgetValueText (c.kind, c.value), juce::String (c.text)) << c.text;
}

TEST_F (VCTLModuleComponentTest, GenericReferencesTakeTheProtocolMappedToTheirDevice)
{
    auto* io = addModule<VCTLIOModuleComponent> (VCTLTypes::logicIO, "Io");
    VDSPGenericParameterID generic;
    bool changed = false;
    generic.VsetProtocolID (2000001, changed);
    generic.VsetDevicePermID (5);
    ASSERT_TRUE (io->VassignParameterReference (&generic));
    // Fetched once and read again after each update, which relies on the protocol ID being changed
    // inside the existing object and not by replacing it.
    auto* reference = dynamic_cast<VDSPGenericParameterID*> (io->VgetParameterReference());

    // The map goes from device ID to protocol ID. The reference belongs to device 5, so an entry
    // for 6 leaves 2000001 in place, while the entry for 5 sets 2000009.
    io->VupdateGenericProtocolID ({ { 6, 2000002 } }); // another device
    EXPECT_EQ (reference->VgetProtocolID(), 2000001);
    io->VupdateGenericProtocolID ({ { 5, 2000009 } });
    EXPECT_EQ (reference->VgetProtocolID(), 2000009);

    // The list already holds the module's ID, so collecting must leave it at one entry: duplicates
    // are not added.
    juce::Array<int32_t> ids { 2000009 };
    io->VcollectGenericProtocolID (ids);
    EXPECT_EQ (ids, (juce::Array<int32_t> { 2000009 }));
}

TEST_F (VCTLModuleComponentTest, StandInModulesKeepWhatAProjectHolds)
{
    // A script module with its own point counts, as its own class will write it.
    const juce::String xml = "\n<COMPONENT DEF_ID=\"800800\" COMP_ID=\"4\" DISPLAY_ORDER=\"0\" NAME=\"Script\" NUM_IN_IO=\"2\""
                             " NUM_OUT_IO=\"1\" U_IN_17=\"1\" U_IN_18=\"1\" U_OUT_19=\"1\" DSP_TYPE=\"1\" COMPILED_ID=\"0\""
                             " DYNAMIC_ID=\"0\">\n<CL_IN DEF_ID=\"280017\" PT=\"17\"></CL_IN>\n<CN_IN DEF_ID=\"280018\" PT=\"18\"></CN_IN>"
                             "\n<CB_OUT DEF_ID=\"280019\" PT=\"19\"></CB_OUT>\n</COMPONENT>";
    auto element = juce::parseXML (xml);
    ASSERT_NE (element, nullptr);
    std::unique_ptr<VCTLCompilableComponent> module (dynamic_cast<VCTLCompilableComponent*> (
        VBaseObject::VcreateObject (800800, schematic.get(), nullptr)));
    ASSERT_NE (module, nullptr);
    ASSERT_TRUE (module->VloadXML (*element));
    // One point of kind 17 and one of kind 18 make the two inputs that NUM_IN_IO states.
    EXPECT_EQ (module->VgetInputCount(), 2);
    const auto saved = save (*module, 0);
    // The counts per kind have to survive as well, since a total of 2 would not tell a 17 and 18
    // pair from two points of one kind.
    EXPECT_TRUE (saved.contains (" U_IN_17=\"1\" U_IN_18=\"1\" U_OUT_19=\"1\"")) << saved;
    EXPECT_TRUE (saved.contains ("<CN_IN")) << saved;
}
