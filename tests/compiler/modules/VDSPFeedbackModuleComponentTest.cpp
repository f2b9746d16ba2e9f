// The feedback module's two halves and the AW module's saved channel count.
#include "compiler/data/VDSPMarwenNetlist.h"
#include "model/ids/VScopedIOBufferAllocators.h"
#include "compiler/modules/VAWDSPModuleComponent.h"
#include "compiler/modules/VDSPFeedbackModuleComponent.h"
#include "core/VXmlReader.h"
#include "VCompilableTestSupport.h"

#include <gtest/gtest.h>

namespace
{
constexpr int32_t feedbackType = 64000;
constexpr int32_t awType = 2155;

std::vector<uint16_t> coreWords (VDSPPeloraNetlist& netlist, uint32_t core)
{
    uint32_t size = 0;
    // Each core's block is 8192 bytes long, and the position compared in the loop counts from the
    // start of that block, header included.
    const auto* bytes = netlist.VgetNetlistBuffer (size) + core * 8192;
    std::vector<uint16_t> words;
    for (uint32_t p = 24; p < netlist.VgetNetlistPos (core); p += 2)
        words.push_back ((uint16_t) ((bytes[p] << 8) | bytes[p + 1]));
    return words;
}
} // namespace

// Fixture for modules that stand in a schematic. The feedback module is written, counted and
// re-mapped as two halves, and it remembers which half comes next, so the number and order of
// calls in a test decide what is checked.
class VDSPFeedbackModuleComponentTest : public VCompilableTest
{
protected:
    void SetUp() override
    {
        VCompilableTest::SetUp();
        define (feedbackType, "Feedback", "<IO G_1_T_0_IN=\"1\" G_1_T_0_OUT=\"1\"/>");
        define (awType, "AWMixer", "<IO G_1_T_0_IN=\"1\"/>");
    }

    static VDSPFeedbackModuleComponent* addFeedback (VTestSchematic& schematic, int channels)
    {
        auto* module = new VDSPFeedbackModuleComponent();
        module->VsetObjectTypeID (feedbackType);
        module->VsetParent (&schematic);
        module->VobjectInitialize();
        // Only the input group count is set. The definition ties inputs and outputs to the same
        // group, so two channels give two inputs and two outputs.
        module->VsetInputGroupCount (channels);
        module->VreConstructIOPointsFromDefinition();
        schematic.VaddChild (module);
        return module;
    }
};

TEST_F (VDSPFeedbackModuleComponentTest, SourceHalfIntoCoreZeroThenSinkHalfIntoCoreOne)
{
    VTestSchematic schematic;
    auto* feedback = addFeedback (schematic, 2);
    EXPECT_EQ (feedback->VgetRequiredCoreCount(), 2);
    feedback->VgetCompilableOutput (0)->VsetIOBuffer (0x1005);
    feedback->VgetCompilableOutput (1)->VsetIOBuffer (0x1006);
    feedback->VgetCompilableInput (0)->VsetIOBuffer (0x0040);
    feedback->VgetCompilableInput (1)->VsetIOBuffer (0x0041);

    VDSPMarwenNetlist::Ptr netlist (new VDSPMarwenNetlist());
    ASSERT_TRUE (netlist->VinitializeNetlistHeader (1, 2));
    // The two calls look the same but differ in effect: the first writes the source half into core
    // 0, the second the sink half into core 1. Each returns 40, the end position in its own core:
    // 24 header bytes plus eight words.
    EXPECT_EQ (feedback->VwriteNetlistData (netlist.get(), false, {}, {}), 40u);
    EXPECT_EQ (feedback->VwriteNetlistData (netlist.get(), false, {}, {}), 40u);
    // The source half lists 128 and 129 as its inputs and the module's output buffers as its
    // outputs. The sink half takes the module's input buffers and lists the same 128 and 129 as
    // its outputs, which ties the halves together channel by channel.
    EXPECT_EQ (coreWords (*netlist, 0), (std::vector<uint16_t> { 150, 2, 2, 0, 128, 0x1005, 129, 0x1006 }));
    EXPECT_EQ (coreWords (*netlist, 1), (std::vector<uint16_t> { 150, 2, 2, 0, 0x0040, 128, 0x0041, 129 }));

    // The compile initialisation starts at the first half again; re-mapped buffers
    // come from the audio table (0 without an entry), never with the logic mark.
    uint16_t modules = 0, pins = 0;
    ASSERT_TRUE (feedback->VcompileInitialization (modules, pins));
    EXPECT_EQ (modules, 2);
    // Each half counts as a module of its own, with 2 inputs, 2 outputs and one more, so the pin
    // total is 10.
    EXPECT_EQ (pins, 2 * (2 + 2 + 1));
    // Only the source half is written next, and it uses the output buffers, so the inputs need
    // none here.
    feedback->VgetCompilableOutput (0)->VsetIOBuffer (0x1005);
    feedback->VgetCompilableOutput (1)->VsetIOBuffer (0x1006);
    VDSPMarwenNetlist::Ptr remapped (new VDSPMarwenNetlist());
    ASSERT_TRUE (remapped->VinitializeNetlistHeader (1, 2));
    feedback->VwriteNetlistData (remapped.get(), true, { { 0x1005, 0x0300 } }, {});
    // 0x1005 is found in the table and becomes 0x0300. 0x1006 has no entry and becomes a plain 0,
    // without 0x8000 added.
    EXPECT_EQ (coreWords (*remapped, 0), (std::vector<uint16_t> { 150, 2, 2, 0, 128, 0x0300, 129, 0 }));
    EXPECT_EQ (remapped->VgetNetlistPos (1), 24);

    // On a single-core netlist the sink half has nowhere to go: the write reports failure.
    VDSPMarwenNetlist::Ptr single (new VDSPMarwenNetlist());
    ASSERT_TRUE (single->VinitializeNetlistHeader (1, 1));
    // The write above left the module waiting to write its sink half. Initialising again puts it
    // back to the source half, which fits into the only core.
    ASSERT_TRUE (feedback->VcompileInitialization (modules, pins));
    EXPECT_GT (feedback->VwriteNetlistData (single.get(), false, {}, {}), 0u);
    EXPECT_EQ (feedback->VwriteNetlistData (single.get(), false, {}, {}), 0u);

    EXPECT_EQ (feedback->VwriteNetlistData (nullptr, false, {}, {}), 0u);
    EXPECT_TRUE (log->contains ("VDSPFeedbackModuleComponent::VwriteNetlistData: null netlist parameter"));
}

TEST_F (VDSPFeedbackModuleComponentTest, WaitsForItsInputsButStaysAtHopCountOne)
{
    VTestSchematic schematic;
    auto* gain = schematic.VaddModule (testGainType, "Gain");
    auto* feedback = addFeedback (schematic, 1);
    auto* after = schematic.VaddModule (testGainType, "After");
    ASSERT_TRUE (VTestSchematic::link (gain, 0, feedback, 0));
    ASSERT_TRUE (VTestSchematic::link (feedback, 0, after, 0));

    uint16_t modules = 0, pins = 0;
    // All three modules need a fresh compile state before any hop count is asked for, since a
    // count left from earlier would hide the waiting that is checked below.
    ASSERT_TRUE (gain->VinitializeCompileState());
    ASSERT_TRUE (after->VinitializeCompileState());
    ASSERT_TRUE (feedback->VcompileInitialization (modules, pins));

    EXPECT_FALSE (feedback->VcalculateHopCount()); // the gain has no hop count yet
    EXPECT_EQ (feedback->VgetHopCount(), -1);
    // One call settles the whole chain: the gain gets its count, then the feedback module, then
    // the module after it. The feedback module reports 1 whatever feeds it, so its successor gets
    // 2.
    EXPECT_TRUE (gain->VcalculateHopCount());      // asks the feedback module again
    EXPECT_TRUE (feedback->VisHopCountComplete());
    EXPECT_EQ (feedback->VgetHopCount(), 1);
    EXPECT_EQ (feedback->VgetCompilableOutput (0)->VgetHopCount(), 1);
    EXPECT_EQ (after->VgetHopCount(), 2);

    // Counting: the first half against core 0, the second against core 1.
    VDSPCompilableComponent::CoreCounts perCoreModules {}, perCorePins {};
    feedback->VcountCoreResources (perCoreModules, perCorePins);
    feedback->VcountCoreResources (perCoreModules, perCorePins);
    EXPECT_EQ (perCoreModules[0], 1);
    EXPECT_EQ (perCoreModules[1], 1);
    // One input, one output and one more make 3 for the half on core 1.
    EXPECT_EQ (perCorePins[1], 3);

    // Pass 1 gives the outputs their buffers and keeps them.
    VUniqueMarwenAudioIOBufferID audio (10);
    VUniqueMarwenLogicIOBufferID logic (20);
    VScopedIOBufferAllocators scope (audio, logic);
    juce::Array<VDSPCompilableComponent*> order;
    int32_t assigned = 0;
    uint16_t highestAudio = 0, highestLogic = 0;
    // A request for another hop count must leave the module out of the order list. Only the
    // request for hop count 1, its own, adds it and assigns its output buffer.
    feedback->VassignIOBufferForHopCount (2, order, assigned, highestAudio, highestLogic);
    EXPECT_TRUE (order.isEmpty());
    feedback->VassignIOBufferForHopCount (1, order, assigned, highestAudio, highestLogic);
    ASSERT_EQ (order.size(), 1);
    const auto buffer = feedback->VgetCompilableOutput (0)->VgetIOBuffer();
    // 0xFFFF stands for a pin without a buffer.
    EXPECT_NE (buffer, 0xFFFF);
    EXPECT_EQ (highestAudio, buffer);
    feedback->VreleaseCompletedIOBuffers();
    // The buffer must still be taken after the release step. The two halves sit on different
    // cores, so a buffer given away here could be reused while the feedback path still needs it.
    EXPECT_TRUE (audio.VisGeneralIDTaken (buffer));

    feedback->VassignIOBuffer (3, highestAudio, highestLogic);
    EXPECT_TRUE (log->contains ("VDSPFeedbackModuleComponent::VassignIOBuffer: coding logic issue. Calling assign IO buffer at wrong hop count!"));

    // Every connected output enters the audio table, whatever the cores.
    VDSPCompilableComponent::RemapTable audioTable, logicTable;
    uint16_t audioCursor = 0x0500, logicCursor = 0x0600;
    feedback->VreMapInterCoreIOBuffers (audioTable, audioCursor, logicTable, logicCursor);
    EXPECT_EQ (audioTable.at (buffer), 0x0500);
    EXPECT_EQ (audioCursor, 0x0501);
}

TEST_F (VDSPFeedbackModuleComponentTest, AWModuleWritesItsChannelCountOnlyWhenNotOne)
{
    // Created through the factory by type number alone, so the cast below also proves that this
    // number leads to the AW class.
    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (awType, nullptr, nullptr));
    auto* module = dynamic_cast<VAWDSPModuleComponent*> (object.get());
    ASSERT_NE (module, nullptr);
    EXPECT_EQ (module->VgetChannelCount(), 1);
    // One is the starting count and is left out of the saved text, so a missing NUM_CH has to be
    // read as 1.
    EXPECT_FALSE (save (*module).contains ("NUM_CH"));

    module->VsetChannelCount (4);
    const auto text = save (*module);
    EXPECT_TRUE (text.contains (" NUM_CH=\"4\"")) << text;
    auto element = VUtility::VparseXml (text);
    ASSERT_NE (element, nullptr);
    VAWDSPModuleComponent loaded;
    // Type number, then initialisation, then loading: the saved count is read last so that
    // initialisation cannot overwrite it.
    loaded.VsetObjectTypeID (awType);
    loaded.VobjectInitialize();
    ASSERT_TRUE (loaded.VloadXML (*element));
    EXPECT_EQ (loaded.VgetChannelCount(), 4);

    VAWDSPModuleComponent copy;
    copy.VobjectInitialize();
    // The object called is the source and the argument is the target. The copy was given no type
    // number, so its count of 4 can only come from the clone.
    loaded.VobjectClone (&copy, true);
    EXPECT_EQ (copy.VgetChannelCount(), 4);

    uint16_t a = 0, l = 0;
    EXPECT_EQ (loaded.VgetNextIOBuffer (0, a, l), 0);
    EXPECT_NE (loaded.VobtainEditingAttributes(), nullptr);
}
