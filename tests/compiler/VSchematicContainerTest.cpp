// The DSP schematic: its saved settings and figures, its file, and the resource
// accounting that spreads a design over the processor's cores.
#include "compiler/VSchematicContainer.h"
#include "compiler/modules/VCompilableTestSupport.h"
#include "core/VXmlEnvelope.h"
#include "core/VXmlReader.h"
#include "texts/VTextTables.h"

#include <gtest/gtest.h>

namespace
{
constexpr int32_t limitedType = 60140;  ///< at most two per core
constexpr int32_t plainType = 60141;    ///< costs 10 MIPS and 100 of memory 1
constexpr int32_t sinkType = 60142;     ///< a signal output
} // namespace

// Fixture for the schematic tests. SetUp registers three module types and creates one schematic;
// add() hangs modules on it and configure() gives it a processor and budgets. The usual order is
// configure, add, VmarkUsageStale, then the assignment or calculation under test.
class VSchematicContainerTest : public VCompilableTest
{
protected:
    void SetUp() override
    {
        VCompilableTest::SetUp();
        // Both elements carry the same figures, so a module costs the same whichever of the two is
        // read. The limit of 2 stands in the plain type's cost as well, but only the limited type
        // is defined with LIMITED_OBJ.
        const juce::String cost ("<DSP_BORELINE_MIPS MIPS_HARDCODE=\"TRUE\" DM_HARDCODE=\"TRUE\" MIPS_BASE=\"10\" PER_CORE_LIMIT=\"2\" MEM_BASE=\"100 0 0 0 0 0 0\"/>"
                                 "<DSP_MARWEN_MIPS MIPS_HARDCODE=\"TRUE\" DM_HARDCODE=\"TRUE\" MIPS_BASE=\"10\" PER_CORE_LIMIT=\"2\" MEM_BASE=\"100 0 0 0 0 0 0\"/>");
        define (limitedType, "Limited", "<IO G_1_T_0_IN=\"1\" G_1_T_0_OUT=\"1\"/>" + cost, "LIMITED_OBJ=\"TRUE\"");
        define (plainType, "Plain", "<IO G_1_T_0_IN=\"1\" G_1_T_0_OUT=\"1\"/>" + cost);
        define (sinkType, "Out", "<IO G_1_T_0_IN=\"1\"/>", "IS_SIGNAL_OUTPUT=\"TRUE\"");
        schematic.reset (dynamic_cast<VSchematicContainer*> (
            VBaseObject::VcreateObject (VSchematicContainer::objectTypeID, nullptr, nullptr)));
        ASSERT_NE (schematic, nullptr);
    }

    void TearDown() override
    {
        // The schematic goes before the base fixture is torn down, the reverse of the order in
        // SetUp.
        schematic.reset();
        VCompilableTest::TearDown();
    }

    // Builds a module with one input and one output group and adds it to the schematic. The type
    // ID is set before the IO points are rebuilt, since they come from that type's definition.
    // Tests use the returned pointer but never delete it.
    VDSPCompilableComponent* add (int32_t type, const juce::String& name)
    {
        auto* module = new VDSPCompilableComponent();
        module->VsetObjectTypeID (type);
        module->VsetParent (schematic.get());
        module->VobjectInitialize();
        module->VsetName (name);
        module->VsetInputGroupCount (1);
        module->VsetOutputGroupCount (1);
        module->VreConstructIOPointsFromDefinition();
        schematic->VaddChild (module);
        return module;
    }

    // Only the first memory gets a budget; the value-initialised array leaves the others at 0.
    void configure (int dspType, uint32_t cores, uint32_t mips, uint32_t memory1 = 0, int32_t audioIO = 0)
    {
        schematic->VsetDSPTypeAndCoreCount (dspType, cores);
        VSchematicContainer::MemoryBudgets memory {};
        memory[0] = memory1;
        schematic->VsetDSPResourceConfig (mips, memory, audioIO, 0, {});
    }

    // Saves the schematic to memory and returns just its MIPS list. An absent attribute reads as
    // an empty string, so output that fails to parse returns a marker text instead.
    juce::String attributesOf()
    {
        juce::MemoryOutputStream out;
        EXPECT_TRUE (schematic->VsaveXML (out, 1, nullptr, nullptr));
        auto root = VUtility::VparseXml (out.toString());
        return root != nullptr ? root->getStringAttribute ("MIPS") : juce::String ("<unparsed>");
    }

    std::unique_ptr<VSchematicContainer> schematic;
};

TEST_F (VSchematicContainerTest, EmptyDesignShowsTheCoreReserveOfItsProductLine)
{
    struct Case { int dspType; const char* mips; };
    // The figures are percentages of the core's MIPS budget: 15 means 150 of the 1000 configured
    // here.
    for (const auto& c : { Case { 1, "15" }, Case { 0, "12.9" } })
    {
        configure (c.dspType, 1, 1000);
        EXPECT_EQ (attributesOf(), c.mips) << c.dspType;
    }
    // Two cores: each shows its share of the whole reserve; no cores: empty lists.
    configure (1, 2, 1000);
    EXPECT_EQ (attributesOf(), "15 15");
    configure (1, 0, 1000);
    EXPECT_EQ (attributesOf(), "");
}

TEST_F (VSchematicContainerTest, SchematicFileAttributesInOrderWrittenThroughATemporaryFile)
{
    configure (1, 1, 1000, 10000);
    schematic->VsetIOBufferCounts (3, 2);
    const auto target = configRoot().getChildFile ("Schematic.xml");
    ASSERT_TRUE (schematic->VsaveSchematicXML (target));
    // Exactly one file may remain, so the temporary file must be gone once the save returns.
    EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);
    EXPECT_EQ (VUtility::VreadXMLFileHeader (target), 1);

    const auto text = target.loadFileAsString();
    const char* order[] { " DSP_TYPE=\"1\"", " NUM_DSP_CORE=\"1\"", " SAMPLING_RATE=\"0\"", " MIPS=\"15\"", " Memory1=",
                          " Memory7=", " AUDIO_IO_BUFFER=\"3\"", " LOGIC_IO_BUFFER=\"2\"", " MODEL=\"Generic\"",
                          " FILE_HASH=\"                                \"" };
    int position = 0;
    // Each search starts where the previous item was found, so an attribute written too early is
    // missed. indexOf then returns -1, which is below position and stops the test. The leading
    // space in each item keeps it from matching the tail of a longer attribute name.
    for (const auto* item : order)
    {
        const int found = text.indexOf (position, item);
        ASSERT_GE (found, position) << item << "\n" << text;
        position = found;
    }
    // With no phantom usage set, the attribute is left out, and loading reports its absence as -1.
    EXPECT_FALSE (text.contains ("Phatom"));

    // Read back: figures, counts and an absent phantom usage.
    VSchematicContainer copy;
    ASSERT_TRUE (copy.VloadSchematicXML (target));
    EXPECT_EQ (copy.VgetDSPType(), 1);
    EXPECT_EQ (copy.VgetAudioIOBufferCount(), 3);
    EXPECT_DOUBLE_EQ (copy.VgetMIPSUsage (0), 15.0);
    EXPECT_DOUBLE_EQ (copy.VgetPhantomUsage(), -1.0);
}

TEST_F (VSchematicContainerTest, UsageListsReadTheFirstTwoNumbersOnly)
{
    auto three = juce::parseXML ("<SCHEMATIC MIPS=\"12.5 30\t7\" Memory2=\"4\" Phatom=\"55\"/>");
    ASSERT_TRUE (schematic->VloadXMLAttribute (*three));
    EXPECT_DOUBLE_EQ (schematic->VgetMIPSUsage (0), 12.5);
    EXPECT_DOUBLE_EQ (schematic->VgetMIPSUsage (1), 30.0);
    // The indices are core, then memory, both from zero, so (0, 1) reads Memory2.
    EXPECT_DOUBLE_EQ (schematic->VgetMemoryUsage (0, 1), 4.0);
    EXPECT_DOUBLE_EQ (schematic->VgetPhantomUsage(), 55.0);

    // Loading again into the same schematic shows two rules: a core missing from the list keeps
    // its earlier figure, here 30, while a missing phantom usage goes back to -1.
    auto one = juce::parseXML ("<SCHEMATIC MIPS=\"1.5\"/>");
    ASSERT_TRUE (schematic->VloadXMLAttribute (*one));
    EXPECT_DOUBLE_EQ (schematic->VgetMIPSUsage (0), 1.5);
    EXPECT_DOUBLE_EQ (schematic->VgetMIPSUsage (1), 30.0);
    EXPECT_DOUBLE_EQ (schematic->VgetPhantomUsage(), -1.0);
}

TEST_F (VSchematicContainerTest, PerCoreLimitStartsTheNextCoreAndAbortsOnTheLast)
{
    // Five modules need only 50 MIPS and 500 of memory, far below these budgets, so the per-core
    // limit alone decides the split.
    configure (1, 2, 100000, 1000000);
    juce::Array<VDSPCompilableComponent*> order;
    for (int i = 0; i < 5; ++i)
        order.add (add (limitedType, "L" + juce::String (i)));

    bool abort = false;
    juce::String error;
    schematic->VmarkUsageStale();
    schematic->vassignModulesToCores (0, 0, order, abort, error);

    // L0 and L1 fill core 0, and L2 and L3 fill core 1. L4 has no further core to go to, so it
    // stays on core 1 and raises the abort.
    const int cores[] { 0, 0, 1, 1, 1 };
    // An ID is the core number times 4096 plus the position on that core: L4 is third on core 1,
    // giving 4096 + 2 = 4098.
    const int ids[] { 0, 1, 4096, 4097, 4098 };
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (order[i]->VgetCoreNumber(), cores[i]) << i;
        EXPECT_EQ (order[i]->VgetModuleID(), ids[i]) << i;
    }
    EXPECT_TRUE (abort);
    // The message names the module type, not the instance L4.
    EXPECT_EQ (error, VUtility::VgetMessageText (356) + "Limited" + VUtility::VgetMessageText (357));
}

TEST_F (VSchematicContainerTest, SinkGoesToTheLastCoreAndCoreOneKeepsItsOwnLoad)
{
    configure (1, 2, 1000, 1000000);
    auto* first = add (plainType, "A");
    auto* sink = add (sinkType, "Out");
    bool abort = false;
    juce::String error;
    schematic->VmarkUsageStale();
    schematic->vassignModulesToCores (0, 0, { first, sink }, abort, error);
    EXPECT_FALSE (abort);
    EXPECT_EQ (first->VgetCoreNumber(), 0);
    // Core 0 has ample room left, so it is being a signal output that moves this module to the
    // last core. Numbering restarts there, hence 4096.
    EXPECT_EQ (sink->VgetCoreNumber(), 1);
    EXPECT_EQ (sink->VgetModuleID(), 4096);
    // Core 1: reserve 150 + 10 of 1000.
    EXPECT_DOUBLE_EQ (schematic->VgetMIPSUsage (0), 16.0);
}

TEST_F (VSchematicContainerTest, IOBuffersBeyondTheMemoryBudgetCountAsOverTheLimit)
{
    // 20 audio buffers need 1280 of a 1000 budget: unsigned arithmetic would show a
    // tiny figure and let the design pass.
    configure (1, 1, 1000, 1000, 20);
    add (plainType, "A");
    schematic->VmarkUsageStale();
    uint32_t mips = 0;
    VSchematicContainer::MemoryBudgets totals {};
    schematic->vcalculateDesignResources (true, 0, 0, mips, totals);
    // The total holds the module's own 100 only; the buffers' 1280 is not added to it. They show
    // in the usage percentage instead, where 1000 - 1280 would wrap to a huge unsigned budget if
    // not handled as negative.
    EXPECT_EQ (totals[0], 100u);
    EXPECT_GT (schematic->VgetMemoryUsage (0, 0), 300.0);
}
