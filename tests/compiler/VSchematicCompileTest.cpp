// Compiling a DSP schematic: the pre-compile's order, IDs and limits, the generated
// netlist, presets and third-party data, and the refusals of designs the
// processor cannot run.
#include "compiler/VSchematicContainer.h"
#include "compiler/VCompileLinkTable.h"
#include "support/VTestFiles.h"
#include "compiler/data/VDSPBorelineNetlist.h"
#include "compiler/data/VDSPBorelinePreset.h"
#include "compiler/data/VDSPMarwenNetlist.h"
#include "compiler/data/VDSPMarwenPreset.h"
#include "compiler/data/VDSPNetlistDebugDump.h"
#include "compiler/data/VDSPPelora3rdPartyControlConfig.h"
#include "model/ids/VUniqueName.h"
#include "compiler/modules/VCompilableTestSupport.h"
#include "core/VSystemSettings.h"

#include <juce_cryptography/juce_cryptography.h>
#include "model/containers/VProjectPresetSource.h"
#include "model/devices/thirdparty/V3rdPartyDevice.h"
#include "support/VScriptedPromptService.h"
#include "texts/VTextTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

namespace
{
// Factory rows that build DSP compilable modules; the fixture defines them.
constexpr int32_t compileCpuType = 1, compileHardwareType = 2, compileGainType = 5, compileSourceType = 6, compileOutputType = 7, compileWideType = 8,
                  compileLimitedType = 9, compileSystemType = 10, compileHeavyType = 11, compileRoomCombinerType = 125, compileFeedbackType = 64000;
constexpr uint64_t compileDeviceID = 0x1234;

// Answers the compiler's questions from plain fields, so a test can change a limit by assignment.
// It is not a third-party device, which is why compiling for it computes no phantom usage.
class VTestCompileDevice : public VBaseDevice
{
public:
    uint16_t audio = 4, network = 2, logic = 2, control = 1, trigger = 1, reserved = 1;
    juce::String processor { "PROC_A" };

    uint16_t VgetMaxAudioIO() override      { return audio; }
    uint16_t VgetMaxNetworkIO() override    { return network; }
    uint16_t VgetMaxLogicIO() override      { return logic; }
    uint16_t VgetMaxControlIO() override    { return control; }
    uint16_t VgetMaxTriggerIO() override    { return trigger; }
    uint16_t VgetMaxReservedIO() override   { return reserved; }
    juce::String VgetProcessorName() override { return processor; }
};

/** A project as the compiler sees it: the numbers of its presets, and what it was asked. */
class VTestPresetProject : public VDocumentContainer,
                           public VProjectPresetSource
{
public:
    // An entry with an empty name counts as not defined, the same as a missing number.
    std::map<int, juce::String> presets;
    bool hasList = true;
    // Mutable because the compiler asks through a const method. The set is sorted, so its last
    // element is the highest preset number asked for.
    mutable std::set<int> asked;

    bool VhasProjectPresetList() const override { return hasList; }
    bool VisPresetDefined (int number) const override
    {
        // Recorded before the lookup, so numbers without a preset are noted too. That is how a
        // test sees how far the compiler's search went.
        asked.insert (number);
        const auto it = presets.find (number);
        return it != presets.end() && it->second.isNotEmpty();
    }
    juce::String VgetDefinedPresetName (int number) const override
    {
        const auto it = presets.find (number);
        return it != presets.end() ? it->second : juce::String();
    }
};

// Reads a word with the high byte first, whatever the byte order of the machine: the bytes 0x12,
// 0x34 give 0x1234.
uint16_t word16 (const uint8_t* p) { return (uint16_t) ((p[0] << 8) | p[1]); }

/** The core headers and end words of a netlist, read from its bytes alone. */
struct DecodedCore
{
    // The entries are filled by position, so the order of these fields must match the list in
    // decodeCores. A swapped pair would still compile.
    uint16_t modules, audioBuffers, pins, interCore, logicBuffers, endWord, endZero;
    uint8_t rate;
};

// Cuts the buffer into one block per core and reads the words at fixed offsets. It shares no
// layout constant with the writer, so a shifted field shows up as a wrong number.
std::vector<DecodedCore> decodeCores (const VDSPPeloraNetlist& netlist, uint32_t blockSize, uint32_t cores)
{
    uint32_t size = 0;
    const auto* bytes = netlist.VgetNetlistBuffer (size);
    std::vector<DecodedCore> decoded;
    // A block that would run past the buffer is left out, so a short buffer gives fewer entries
    // than cores. Callers therefore check the size of the result before they index it.
    for (uint32_t c = 0; c < cores && (c + 1) * blockSize <= size; ++c)
    {
        const auto* block = bytes + c * blockSize;
        // The counts sit at the start of the block, the rate is the single byte 23, and the end
        // word and the zero after it fill the last four bytes.
        decoded.push_back ({ word16 (block), word16 (block + 2), word16 (block + 4), word16 (block + 14), word16 (block + 20),
                             word16 (block + blockSize - 4), word16 (block + blockSize - 2), block[23] });
    }
    return decoded;
}

// Points into the source tree, not the build folder, so files rewritten in update mode land where
// the test data is kept.
juce::File fixtureFolder()
{
    return juce::File (PELORA_SOURCE_DIR).getChildFile ("tests/compiler/fixtures");
}

// Any non-empty value switches the update on, even 0. To compare against the stored files the
// variable must be unset or empty.
bool updatingGoldenFiles()
{
    return juce::SystemStats::getEnvironmentVariable ("PELORA_UPDATE_GOLDEN", {}).isNotEmpty();
}
} // namespace

// Defines small modules with known costs, builds schematics from them and runs the compile with
// scripted answers in place of dialogs.
class VSchematicCompileTest : public VCompilableTest
{
protected:
    void SetUp() override
    {
        VCompilableTest::SetUp();
        // Lives for the whole test, so that questions from the compile are recorded and answered
        // from the queue instead of waiting for a user.
        prompts = std::make_unique<VScriptedPromptService::Guard>();
        VSystemSettings::get().superUser = false;
        // The same cost is stated once for each product line, so a module built with it costs 10
        // MIPS and 100 units of the first memory kind whichever line compiles it.
        const juce::String cost ("<DSP_BORELINE_MIPS MIPS_HARDCODE=\"TRUE\" DM_HARDCODE=\"TRUE\" MIPS_BASE=\"10\" MEM_BASE=\"100 0 0 0 0 0 0\"/>"
                                 "<DSP_MARWEN_MIPS MIPS_HARDCODE=\"TRUE\" DM_HARDCODE=\"TRUE\" MIPS_BASE=\"10\" MEM_BASE=\"100 0 0 0 0 0 0\"/>");
        define (compileCpuType, "CPU", "<IO G_1_T_1_IN=\"1\" IN_1_TO_64=\"TRUE\"/>");
        // The hardware module has a Phantom parameter with ID 4 per channel. The phantom power
        // test switches it on by its address.
        define (compileHardwareType, "HW", "<IO G_1_T_0_IN=\"1\" G_1_T_0_OUT=\"1\" IN_1_TO_64=\"TRUE\"/>"
                "<DSP_PARAMETER ID=\"1\" NAME=\"Trim\" MODTYPE=\"2\" DUPLICATE_POLICY=\"CHANNEL\" DEFAULT=\"3\"/>"
                "<DSP_PARAMETER ID=\"4\" NAME=\"Phantom\" MODTYPE=\"2\" DUPLICATE_POLICY=\"CHANNEL\" DEFAULT=\"0\" LIMIT=\"TRUE\"/>");
        define (compileSystemType, "SYS", "<IO G_1_T_0_IN=\"1\" IN_1_TO_64=\"TRUE\"/>");
        define (compileGainType, "Gain", "<IO G_1_T_0_IN=\"1\" G_1_T_0_OUT=\"1\" IN_1_TO_64=\"TRUE\"/>" + cost
                + "<DSP_PARAMETER ID=\"1\" NAME=\"Gain\" MODTYPE=\"3\" DUPLICATE_POLICY=\"CHANNEL\" DEFAULT=\"5\"/>"
                  "<DSP_PARAMETER ID=\"2\" NAME=\"Mute\" MODTYPE=\"3\" DUPLICATE_POLICY=\"MODULE\" DEFAULT=\"0\"/>");
        define (compileSourceType, "Src", "<IO G_2_T_0_OUT=\"1\" OUT_1_TO_64=\"TRUE\"/>" + cost, "IS_SIGNAL_SOURCE=\"TRUE\"");
        define (compileOutputType, "Out", "<IO G_1_T_0_IN=\"1\" IN_1_TO_64=\"TRUE\"/>" + cost, "IS_SIGNAL_OUTPUT=\"TRUE\"");
        define (compileWideType, "Wide", "<IO G_1_T_0_IN=\"1\" G_2_T_0_OUT=\"1\" IN_1_TO_64=\"TRUE\" OUT_1_TO_64=\"TRUE\"/>");
        // At most two of these fit on one core, which lets a test fill the cores by count while
        // the MIPS stay low.
        define (compileLimitedType, "Limited", "<IO G_1_T_0_IN=\"1\" G_1_T_0_OUT=\"1\"/>"
                "<DSP_BORELINE_MIPS MIPS_HARDCODE=\"TRUE\" MIPS_BASE=\"1\" PER_CORE_LIMIT=\"2\"/>"
                "<DSP_MARWEN_MIPS MIPS_HARDCODE=\"TRUE\" MIPS_BASE=\"1\" PER_CORE_LIMIT=\"2\"/>", "LIMITED_OBJ=\"TRUE\"");
        // 1250 of 1000 MIPS with either line's reserve: 125 percent.
        define (compileHeavyType, "Heavy", "<IO G_1_T_0_IN=\"1\" G_1_T_0_OUT=\"1\"/>"
                "<DSP_BORELINE_MIPS MIPS_HARDCODE=\"TRUE\" MIPS_BASE=\"1121\"/><DSP_MARWEN_MIPS MIPS_HARDCODE=\"TRUE\" MIPS_BASE=\"1100\"/>");
        define (compileRoomCombinerType, "RoomComb", "<IO G_1_T_0_IN=\"1\" G_2_T_0_OUT=\"1\" IN_1_TO_64=\"TRUE\" OUT_1_TO_64=\"TRUE\"/>"
                "<DSP_BORELINE_MIPS MIPS_HARDCODE=\"TRUE\" DM_HARDCODE=\"TRUE\" MIPS_BASE=\"7\"/>"
                "<DSP_MARWEN_MIPS MIPS_HARDCODE=\"TRUE\" DM_HARDCODE=\"TRUE\" MIPS_BASE=\"7\"/>");
        // Its second half closes the processing order like an output.
        define (compileFeedbackType, "Feedback", "<IO G_1_T_0_IN=\"1\" G_1_T_0_OUT=\"1\"/>", "IS_SIGNAL_OUTPUT=\"TRUE\"");
    }

    // The schematic has the project as its parent, so it is destroyed first. The settings are
    // shared by the whole process and are put back here because a failed ASSERT leaves a test
    // early.
    void TearDown() override
    {
        schematic.reset();
        project.reset();
        VSystemSettings::get().superUser = false;
        VSystemSettings::get().logDspDebug = false;
        prompts.reset();
        VCompilableTest::TearDown();
    }

    VScriptedPromptService& promptService() { return prompts->service; }

    /** A schematic with CPU, hardware and system modules (and a second-core system
        module on two cores), 1000 MIPS and ample memory per core. */
    void makeSchematic (int dspType, uint32_t cores, uint32_t mips = 1000)
    {
        // Each call starts with a new project, so presets and recorded questions of an earlier
        // round are gone. Tests must fill project->presets after this call, not before.
        project = std::make_unique<VTestPresetProject>();
        schematic.reset (dynamic_cast<VSchematicContainer*> (
            VBaseObject::VcreateObject (VSchematicContainer::objectTypeID, nullptr, nullptr)));
        ASSERT_NE (schematic, nullptr);
        schematic->VsetParent (project.get());
        schematic->VsetDSPTypeAndCoreCount (dspType, cores);
        schematic->VsetSystemModule (VSchematicContainer::cpuModuleID, systemModule (compileCpuType, 2));
        schematic->VsetSystemModule (VSchematicContainer::hardwareModuleID, systemModule (compileHardwareType, 4));
        schematic->VsetSystemModule (VSchematicContainer::systemModuleID, systemModule (compileSystemType, 2));
        // The second system module belongs to the second core. A one-core schematic is left
        // without it.
        if (cores > 1)
            schematic->VsetSystemModule (VSchematicContainer::secondSystemModuleID, systemModule (compileSystemType, 2));
        configure (mips);
    }

    // Sets the budgets again on the current schematic. The memory figure is far above what the
    // modules use, so unless a test sets its own budgets only the MIPS can run out.
    void configure (uint32_t mips)
    {
        VSchematicContainer::MemoryBudgets memory;
        memory.fill (1000000);
        schematic->VsetDSPResourceConfig (mips, memory, 4, 2, {});
    }

    // Builds a module outside any schematic, and the caller passes its ownership on. If the type
    // cannot be built, the failure is recorded and null returned.
    std::unique_ptr<VDSPCompilableComponent> systemModule (int32_t type, int channels)
    {
        std::unique_ptr<VDSPCompilableComponent> module (
            dynamic_cast<VDSPCompilableComponent*> (VBaseObject::VcreateObject (type, nullptr, nullptr)));
        EXPECT_NE (module, nullptr) << type;
        if (module != nullptr)
        {
            // The order matters: the points are built from the channel count, and the value list
            // is made for the module in its final size.
            module->VsetInputGroupCount (channels);
            module->VreConstructIOPointsFromDefinition();
            module->vreGenerateCurrentValueList (false, false, 0, 0);
        }
        return module;
    }

    // Creates a module with the schematic as parent, sizes it and adds it. The pointer returned is
    // borrowed and must not be used after the next makeSchematic.
    VDSPCompilableComponent* add (int32_t type, const juce::String& name, int numIn = 1, int numOut = 1)
    {
        auto* module = dynamic_cast<VDSPCompilableComponent*> (VBaseObject::VcreateObject (type, schematic.get(), nullptr));
        EXPECT_NE (module, nullptr) << type;
        // EXPECT only records the failure and carries on, so the null pointer has to be stopped
        // here before it is used.
        if (module == nullptr)
            return nullptr;
        module->VsetName (name);
        module->VsetInputGroupCount (numIn);
        module->VsetOutputGroupCount (numOut);
        module->VreConstructIOPointsFromDefinition();
        module->vreGenerateCurrentValueList (false, false, 0, 0);
        // Added only when its points and values are complete, in the order of the calls. Some
        // tests rely on that to list modules against the direction of the signal.
        schematic->VaddChild (module);
        return module;
    }

    // Keeps the compile's products together with its verdict, so a test can still read the
    // netlist, presets and configuration after the call.
    struct Compiled
    {
        VDSPPeloraNetlist::Ptr netlist;
        VDSPPeloraPreset::Ptr presets;
        VDSPPelora3rdPartyControlConfig::Ptr thirdParty;
        bool ok = false;
        int32_t status = 0;
        juce::String error;
    };

    /** The device's part first (fresh objects, header, enabled presets), then the compile. */
    Compiled compile (VBaseDevice& device)
    {
        Compiled c;
        // Type 0 is the second product line and needs its own netlist, preset and configuration
        // classes. All three are chosen by the same flag so that they cannot be mixed.
        const bool second = schematic->VgetDSPType() == 0;
        c.netlist = second ? VDSPPeloraNetlist::Ptr (new VDSPBorelineNetlist()) : VDSPPeloraNetlist::Ptr (new VDSPMarwenNetlist());
        c.presets = second ? VDSPPeloraPreset::Ptr (new VDSPBorelinePreset()) : VDSPPeloraPreset::Ptr (new VDSPMarwenPreset());
        c.thirdParty = second ? VDSPPelora3rdPartyControlConfig::Ptr (new VDSPBoreline3rdPartyControlConfig())
                              : VDSPPelora3rdPartyControlConfig::Ptr (new VDSPMarwen3rdPartyControlConfig());
        // The compile fills in a netlist whose header already stands. The header is written for
        // the schematic's core count, so makeSchematic has to come first.
        EXPECT_TRUE (c.netlist->VinitializeNetlistHeader (compileDeviceID, schematic->VgetCoreCount()));
        c.presets->VinitializePresets (compileDeviceID);
        c.thirdParty->VinitializeConfig();
        for (const auto& [number, name] : project->presets)
            c.presets->VenablePreset (number, name, true);
        // A refusal is not a test failure at this point: ok, status and error are handed back,
        // because many tests expect the compile to fail.
        c.ok = schematic->VcompileSchematic (&device, c.netlist.get(), c.presets.get(), c.thirdParty.get(), c.status, c.error);
        return c;
    }

    std::unique_ptr<VScriptedPromptService::Guard> prompts;
    std::unique_ptr<VTestPresetProject> project;
    std::unique_ptr<VSchematicContainer> schematic;
    VTestCompileDevice device;

protected:
    /** What a compile leaves in the schematic, one line each: every module's core, ID,
        hop count and its points' hop counts and buffers, each core's usage, and the
        buffer counts. */
    juce::String compiledState() const
    {
        // Written as text so that two states can be compared in one check and a mismatch prints
        // the lines that differ.
        juce::StringArray lines;
        for (auto* module : schematic->VgetDSPModules())
        {
            juce::String text;
            text << module->VgetName() << " core " << module->VgetCoreNumber() << " id " << (int) module->VgetModuleID()
                 << " hop " << module->VgetHopCount() << " points";
            for (int i = 0; i < module->VgetInputCount(); ++i)
                text << " " << module->VgetCompilableInput (i)->VgetHopCount() << "/"
                     << (int) module->VgetCompilableInput (i)->VgetIOBuffer();
            for (int i = 0; i < module->VgetOutputCount(); ++i)
                text << " " << module->VgetCompilableOutput (i)->VgetHopCount() << "/"
                     << (int) module->VgetCompilableOutput (i)->VgetIOBuffer();
            lines.add (text);
        }
        // Both cores are listed even for a one-core schematic, so a figure wrongly left on the
        // second core would show.
        for (int core = 0; core < 2; ++core)
        {
            juce::String text;
            text << "core " << core << " mips " << schematic->VgetMIPSUsage (core) << " memory";
            for (int k = 0; k < VSchematicContainer::numMemoryKinds; ++k)
                text << " " << schematic->VgetMemoryUsage (core, k);
            lines.add (text);
        }
        lines.add ("buffers " + juce::String (schematic->VgetAudioIOBufferCount()) + " "
                   + juce::String (schematic->VgetLogicIOBufferCount()));
        return lines.joinIntoString ("\n");
    }
};

//==============================================================================
TEST_F (VSchematicCompileTest, SystemModulesTakeTheFixedIDsOfTheirProductLine)
{
    struct Case { int dspType; uint32_t cores; uint16_t hardware, system, second, cpu; };
    // The second core's numbers start 0x1000 higher: its system module 0x13FF is 0x1000 + 0x3FF,
    // the first core's number on the same line.
    for (const auto& c : { Case { 0, 1, 0x201, 0x1FF, 0, 0x202 }, Case { 1, 2, 0x401, 0x3FF, 0x13FF, 0x402 } })
    {
        makeSchematic (c.dspType, c.cores);
        add (compileGainType, "G");
        int32_t status = 0;
        juce::String error;
        // A check without a netlist is enough here, because the IDs are already given out in the
        // pre-compile.
        ASSERT_TRUE (schematic->VcheckCompileResources (&device, status, error)) << error;
        EXPECT_EQ (schematic->VgetSystemModule (VSchematicContainer::hardwareModuleID)->VgetModuleID(), c.hardware);
        EXPECT_EQ (schematic->VgetSystemModule (VSchematicContainer::systemModuleID)->VgetModuleID(), c.system);
        EXPECT_EQ (schematic->VgetSystemModule (VSchematicContainer::cpuModuleID)->VgetModuleID(), c.cpu);
        if (c.cores > 1)
            EXPECT_EQ (schematic->VgetSystemModule (VSchematicContainer::secondSystemModuleID)->VgetModuleID(), c.second);
        // A dry run leaves the buffer counts and no current allocator behind.
        EXPECT_GT (schematic->VgetAudioIOBufferCount(), 0);
        // The allocator is reached through a global pointer while a compile runs. It must be null
        // afterwards, or later buffer IDs would be drawn from a finished compile.
        EXPECT_EQ (VUniqueAudioIOBufferID::VgetCurrentAllocator(), nullptr);
        EXPECT_TRUE (promptService().prompts.empty());
    }
}

TEST_F (VSchematicCompileTest, ModulesAreProcessedInHopOrderAndNumberedPerCore)
{
    makeSchematic (1, 1);
    // Added in reverse of the signal's way, so the IDs 0, 1, 2 expected for source, gain and
    // output can only come from the hop counts and not from the order in the list.
    auto* out = add (compileOutputType, "Out");
    auto* gain = add (compileGainType, "Gain");
    auto* source = add (compileSourceType, "Src");
    ASSERT_TRUE (VTestSchematic::link (source, 0, gain, 0));
    ASSERT_TRUE (VTestSchematic::link (gain, 0, out, 0));
    // The setting is on for this one compile and switched off before the first ASSERT, so an early
    // return cannot leave it on.
    VSystemSettings::get().logDspDebug = true;
    auto c = compile (device);
    VSystemSettings::get().logDspDebug = false;
    ASSERT_TRUE (c.ok) << c.error;
    // With the debug setting on, the hashed netlist is dumped.
    EXPECT_TRUE (VDSPNetlistDebugDump::VgetDumpFile ("DSP_debug_0.txt").existsAsFile());
    EXPECT_EQ (source->VgetModuleID(), 0);
    EXPECT_EQ (gain->VgetModuleID(), 1);
    EXPECT_EQ (out->VgetModuleID(), 2);
    EXPECT_EQ (VUniqueAudioIOBufferID::VgetCurrentAllocator(), nullptr);
}

// The same 125 percent is tried on both product lines: one is over its maximum and refuses, the
// other is only over 100 and lets the user decide.
TEST_F (VSchematicCompileTest, MIPSAboveTheMaximumWarnsAboveOneHundredAsks)
{
    // 125 percent: above the second line's 120, below the first line's 130.
    makeSchematic (0, 1);
    add (compileHeavyType, "H");
    promptService().VqueueAlertAnswer (0); // the warning's answer changes nothing
    auto c = compile (device);
    EXPECT_FALSE (c.ok);
    // Status 2 goes with a compile that was refused. The text names the general failure, while the
    // percentage appears in the prompt alone.
    EXPECT_EQ (c.status, 2);
    EXPECT_EQ (c.error, VUtility::VgetMessageText (267));
    ASSERT_EQ (promptService().prompts.size(), 1u);
    EXPECT_TRUE (promptService().prompts[0].text.startsWith (VUtility::VgetMessageText (264) + "125%"));
    EXPECT_EQ (promptService().prompts[0].buttons.size(), 2);

    struct Answer { int button; bool compiles; };
    // On the first line the load is 1100 + 150 in reserve = 1250 of 1000 MIPS. Button 0 accepts
    // this and the compile succeeds, button 1 refuses it.
    for (const auto& a : { Answer { 1, false }, Answer { 0, true } })
    {
        // The record of prompts grows from compile to compile, so it is emptied to make the count
        // of one below belong to this round.
        promptService().prompts.clear();
        makeSchematic (1, 1);
        add (compileHeavyType, "H");
        promptService().VqueueAlertAnswer (a.button);
        c = compile (device);
        EXPECT_EQ (c.ok, a.compiles) << a.button;
        ASSERT_EQ (promptService().prompts.size(), 1u);
        EXPECT_EQ (promptService().prompts[0].text, VUtility::VgetMessageText (265));
        if (! a.compiles)
            EXPECT_EQ (c.error, VUtility::VgetMessageText (267));
    }

    // A dry run asks nothing and lets the figures pass.
    promptService().prompts.clear();
    // The schematic is still the overloaded one from the last round, so the dry run really has
    // figures over 100 percent to pass over.
    int32_t status = 0;
    juce::String error;
    EXPECT_TRUE (schematic->VcheckCompileResources (&device, status, error));
    EXPECT_TRUE (promptService().prompts.empty());
}

TEST_F (VSchematicCompileTest, MemoryAboveItsBudgetIsRefusedWithTheBreakdown)
{
    // Replaces the fixture's Heavy for this test. With 1 MIPS it stays far below the MIPS limit,
    // so the one prompt must come from the memory.
    define (compileHeavyType, "Hungry", "<IO G_1_T_0_IN=\"1\" G_1_T_0_OUT=\"1\"/>"
            "<DSP_MARWEN_MIPS MIPS_HARDCODE=\"TRUE\" DM_HARDCODE=\"TRUE\" MIPS_BASE=\"1\" MEM_BASE=\"0 500 0 0 0 0 0\"/>");
    makeSchematic (1, 1);
    VSchematicContainer::MemoryBudgets memory;
    memory.fill (1000000);
    // Only the second kind is made scarce. The module asks for 500 of these 400 units, which is
    // the 125 percent expected for Data Mem B.
    memory[1] = 400;
    schematic->VsetDSPResourceConfig (1000, memory, 4, 2, {});
    add (compileHeavyType, "H");
    promptService().VqueueAlertAnswer (0);
    const auto c = compile (device);
    EXPECT_FALSE (c.ok);
    EXPECT_EQ (c.error, VUtility::VgetMessageText (267));
    ASSERT_EQ (promptService().prompts.size(), 1u);
    const auto& text = promptService().prompts[0].text;
    // The percentages of the first and some later kinds are not spelled out. The checks fix the
    // order of the kinds and the two figures the test controls.
    EXPECT_TRUE (text.startsWith (VUtility::VgetMessageText (266) + "Data Mem A ")) << text;
    EXPECT_TRUE (text.contains ("% : Data Mem B 125% : Program Mem A 0%")) << text;
    EXPECT_TRUE (text.endsWith ("% : External Mem 0%\n\n" + VUtility::VgetMessageText (268))) << text;
}

TEST_F (VSchematicCompileTest, SuperUserRaisesTheFirstLineMaximum)
{
    // With the reserve this comes to 1250 + 150 = 1400 of 1000, or 140 percent. That is above the
    // normal maximum of 130 but within what a super user may have.
    define (compileHeavyType, "Heavy", "<IO G_1_T_0_IN=\"1\" G_1_T_0_OUT=\"1\"/><DSP_MARWEN_MIPS MIPS_HARDCODE=\"TRUE\" MIPS_BASE=\"1250\"/>");
    for (bool superUser : { false, true })
    {
        promptService().prompts.clear();
        VSystemSettings::get().superUser = superUser;
        makeSchematic (1, 1);
        add (compileHeavyType, "H");
        promptService().VqueueAlertAnswer (0);
        const auto c = compile (device);
        EXPECT_EQ (c.ok, superUser);
        ASSERT_EQ (promptService().prompts.size(), 1u);
        // Both rounds bring up one prompt, but a different one: the plain user gets the warning
        // that refuses, the super user the question that button 0 accepts.
        EXPECT_EQ (promptService().prompts[0].text.startsWith (VUtility::VgetMessageText (264)), ! superUser);
    }
}

// With a limit of 2 per core, modules 0 and 1 go to the first core and 2 and 3 to the second. The
// fifth finds no third core to move to.
TEST_F (VSchematicCompileTest, PerCoreLimitExhaustedOnTheLastCoreFailsThePreCompile)
{
    makeSchematic (1, 2);
    juce::Array<VDSPCompilableComponent*> limited;
    for (int i = 0; i < 5; ++i)
        limited.add (add (compileLimitedType, "L" + juce::String (i)));
    int32_t status = 0;
    // The text set beforehand is expected to be gone: the dry run replaces the caller's error,
    // while a full compile adds to it.
    juce::String error ("earlier\n");
    EXPECT_FALSE (schematic->VcheckCompileResources (&device, status, error));
    EXPECT_EQ (status, 2);
    EXPECT_EQ (error, VUtility::VgetMessageText (356) + "Limited" + VUtility::VgetMessageText (357));
    EXPECT_EQ (limited[2]->VgetCoreNumber(), 1);
    // Module IDs on the second core start at 4096, so the first module placed there gets exactly
    // that number.
    EXPECT_EQ (limited[2]->VgetModuleID(), 4096);
}

TEST_F (VSchematicCompileTest, PinsPerCoreAreLimitedTo1536)
{
    struct Case { int lastOutputs; bool compiles; };
    // Eleven modules of 129 pins make 1419. The last adds 64 + 52 + 1 = 117 for exactly 1536, and
    // one more output gives the 1537 that is refused.
    for (const auto& c : { Case { 52, true }, Case { 53, false } })
    {
        makeSchematic (1, 1);
        // Eleven modules of 64 + 64 + 1 pins and one of 64 + c.lastOutputs + 1.
        for (int i = 0; i < 11; ++i)
            add (compileWideType, "W" + juce::String (i), 64, 64);
        add (compileWideType, "Last", 64, c.lastOutputs);
        auto result = compile (device);
        EXPECT_EQ (result.ok, c.compiles) << result.error;
        if (! c.compiles)
        {
            EXPECT_EQ (result.status, 2);
            // The message carries the count reached and then the limit, so both numbers are
            // checked to the digit.
            EXPECT_EQ (result.error, VUtility::VgetMessageText (399) + "1537\n" + VUtility::VgetMessageText (164) + "1536\n");
        }
    }
}

// Each case passes one limit that is reached only while the netlist is being written, after the
// pre-compile has accepted the design.
TEST_F (VSchematicCompileTest, GenerationLimitsAppendToTheCallersText)
{
    juce::String parameters;
    // Eight parameters per channel on 64 channels make 512 values per module. Eight such modules
    // give 4096, two more than the limit of 4094.
    for (int p = 1; p <= 8; ++p)
        parameters << "<DSP_PARAMETER ID=\"" << p << "\" NAME=\"P" << p << "\" MODTYPE=\"3\" DUPLICATE_POLICY=\"CHANNEL\" DEFAULT=\"0\"/>";
    define (compileHeavyType, "Params", "<IO G_1_T_0_IN=\"1\" IN_1_TO_64=\"TRUE\"/>" + parameters);

    struct Case { const char* what; int32_t type; int modules, channels; juce::String expected; };
    // In the first case the pins alone need 16 x 128 words of two bytes, 4096 bytes, which is more
    // than the 4092 allowed even before any header word.
    const Case cases[] {
        // Sixteen records of 64 + 64 words pass the 4092 bytes of a second-line core.
        { "netlist", compileWideType, 16, 64, VUtility::VgetMessageText (64) + "\n" },
        // Eight modules of 8 x 64 parameters pass the second line's 4094.
        { "parameters", compileHeavyType, 8, 64, VUtility::VgetMessageText (164) + "4094\n" },
    };
    for (const auto& c : cases)
    {
        makeSchematic (0, 1);
        for (int i = 0; i < c.modules; ++i)
            add (c.type, "M" + juce::String (i), c.channels, c.channels);
        Compiled result;
        // The objects are made by hand because the helper compile starts with an empty error, and
        // this test needs text in it beforehand.
        auto netlist = VDSPPeloraNetlist::Ptr (new VDSPBorelineNetlist());
        ASSERT_TRUE (netlist->VinitializeNetlistHeader (compileDeviceID, 1));
        VDSPPeloraPreset::Ptr presets (new VDSPBorelinePreset());
        VDSPPelora3rdPartyControlConfig::Ptr config (new VDSPBoreline3rdPartyControlConfig());
        result.error = "earlier\n";
        EXPECT_FALSE (schematic->VcompileSchematic (&device, netlist.get(), presets.get(), config.get(), result.status,
                                                    result.error)) << c.what;
        EXPECT_EQ (result.status, 2) << c.what;
        // What the caller had written must survive in front, since a device may collect the
        // messages of several steps in one string.
        EXPECT_TRUE (result.error.startsWith ("earlier\n")) << c.what;
        EXPECT_TRUE (result.error.endsWith (c.expected)) << c.what << ": " << result.error;
    }
}

TEST_F (VSchematicCompileTest, AModuleWithoutAHopCountIsAnInvalidSequence)
{
    makeSchematic (1, 1);
    // Fed by a module the DSP compile does not order: its hop count stays unset.
    auto* feeder = new VTestCompilable();
    // Created directly and not by the factory, so the type, the parent and the initialisation that
    // creation would supply are set one by one.
    feeder->VsetObjectTypeID (testSourceType);
    feeder->VsetParent (schematic.get());
    feeder->VobjectInitialize();
    feeder->VsetOutputGroupCount (1);
    feeder->VreConstructIOPointsFromDefinition();
    schematic->VaddChild (feeder);
    auto* gain = add (compileGainType, "G");
    // The gain now waits for a hop count from a module that never gets one. An unconnected input
    // would not do, since a module without a feed compiles.
    ASSERT_TRUE (VTestSchematic::link (feeder, 0, gain, 0));

    const auto c = compile (device);
    EXPECT_FALSE (c.ok);
    EXPECT_EQ (c.status, 2);
    EXPECT_EQ (c.error, VUtility::VgetMessageText (71) + "SCH0002\n");
    EXPECT_TRUE (log->contains ("VSchematicContainer::vpreCompileSchematic: Invalid Sequence!"));
    // The failure leaves through another path than success, and the current allocator must be
    // taken back on that one too.
    EXPECT_EQ (VUniqueAudioIOBufferID::VgetCurrentAllocator(), nullptr);
}

TEST_F (VSchematicCompileTest, MissingDeviceOrNetlistIsAnInternalError)
{
    makeSchematic (1, 1);
    int32_t status = 0;
    juce::String error;
    // The device is given and the netlist missing, which has its own code, SCH0003. The call must
    // stop before it touches any of the null arguments.
    EXPECT_FALSE (schematic->VcompileSchematic (&device, nullptr, nullptr, nullptr, status, error));
    EXPECT_EQ (error, VUtility::VgetMessageText (71) + "SCH0003\n");
    // Emptied so that the second comparison sees the text of one call and not of two.
    error.clear();
    // Here the device is missing, so the code is SCH0001. The dry run needs no netlist but cannot
    // do without the device's limits.
    EXPECT_FALSE (schematic->VcheckCompileResources (nullptr, status, error));
    EXPECT_EQ (error, VUtility::VgetMessageText (71) + "SCH0001\n");
    EXPECT_EQ (status, 2);
}

TEST_F (VSchematicCompileTest, DesignsTheProcessorCannotRunAreRefused)
{
    // The last entry is null when the refusal names the module instead of giving an internal code.
    // The loop chooses its check by that.
    struct Case { const char* what; int dspType; uint32_t cores; int32_t type; int numIn, numOut; const char* code; };
    const Case cases[] {
        { "three cores", 1, 3, compileGainType, 1, 1, "SCH0009" },
        { "two second-line cores", 0, 2, compileGainType, 1, 1, "SCH0009" },
        { "beyond the cost table", 1, 1, compileRoomCombinerType, 8, 8, "SCH0010" },
        { "feedback on one core", 1, 1, compileFeedbackType, 1, 1, nullptr },
    };
    for (const auto& c : cases)
    {
        makeSchematic (c.dspType, c.cores);
        add (c.type, "M", c.numIn, c.numOut);
        int32_t status = 0;
        juce::String error;
        EXPECT_FALSE (schematic->VcheckCompileResources (&device, status, error)) << c.what;
        EXPECT_EQ (status, 2) << c.what;
        // With a code, only the end of the text is compared, because other lines may stand before
        // it. Without one, the text must begin with the name of the refused module.
        if (c.code != nullptr)
            EXPECT_TRUE (error.endsWith (VUtility::VgetMessageText (71) + c.code + "\n")) << c.what << ": " << error;
        else
            EXPECT_TRUE (error.startsWith ("\"M\" -- " + VUtility::VgetMessageText (122) + "\"Feedback\"")) << error;
    }
    // The feedback module compiles on two cores.
    makeSchematic (1, 2);
    // The same module was refused on one core just above, so the number of cores is what made the
    // difference.
    add (compileFeedbackType, "M");
    int32_t status = 0;
    juce::String error;
    EXPECT_TRUE (schematic->VcheckCompileResources (&device, status, error)) << error;
}

TEST_F (VSchematicCompileTest, ZeroMIPSBudgetLeavesTheInterCoreCostOut)
{
    // The third argument sets a budget of 0 MIPS. A cost worked out as a share of it would divide
    // by zero, and the crossing link makes the compile reach that point.
    makeSchematic (1, 2, 0);
    auto* source = add (compileSourceType, "Src");
    auto* out = add (compileOutputType, "Out");
    ASSERT_TRUE (VTestSchematic::link (source, 0, out, 0));
    const auto c = compile (device);
    ASSERT_TRUE (c.ok) << c.error;
    // Proves that source and output are on different cores. Without a link between the cores the
    // test would pass without testing anything.
    EXPECT_EQ (out->VgetCoreNumber(), 1);
    // A division by the zero budget would show here as infinity or as not a number.
    EXPECT_TRUE (std::isfinite (schematic->VgetMIPSUsage (0)));
    EXPECT_TRUE (promptService().prompts.empty());
}

TEST_F (VSchematicCompileTest, ACheckOfResourcesLeavesWhatTheCompileLeavesOnTwoCores)
{
    // The check alone leaves out the renumbering only the netlist reads: every
    // figure it leaves in the schematic must still be the compile's.
    makeSchematic (1, 2);
    // The source feeds two branches that end in separate outputs, which gives the compile work to
    // spread over both cores.
    auto* source = add (compileSourceType, "Src");
    auto* left = add (compileGainType, "Left");
    auto* right = add (compileGainType, "Right");
    auto* out = add (compileOutputType, "Out");
    auto* spare = add (compileOutputType, "Spare");
    ASSERT_TRUE (VTestSchematic::link (source, 0, left, 0));
    ASSERT_TRUE (VTestSchematic::link (source, 0, right, 0));
    ASSERT_TRUE (VTestSchematic::link (left, 0, out, 0));
    ASSERT_TRUE (VTestSchematic::link (right, 0, spare, 0));

    auto snapshot = [this] { return compiledState(); };

    // The compile runs first and its state is kept as text. The check then works on the same
    // schematic and must arrive at the same lines.
    const auto c = compile (device);
    ASSERT_TRUE (c.ok) << c.error;
    // These two establish the premise: one branch has its gain on the first core and its output on
    // the second, so the costs between cores are part of the figures compared.
    ASSERT_EQ (out->VgetCoreNumber(), 1);
    ASSERT_EQ (left->VgetCoreNumber(), 0);
    const auto compiled = snapshot();

    int32_t status = 0;
    juce::String error;
    ASSERT_TRUE (schematic->VcheckCompileResources (&device, status, error)) << error;
    EXPECT_EQ (snapshot(), compiled);
}

// Compiles one design twice, once with the compact link table and once with the modules' own
// walks. State and netlist bytes must agree.
TEST_F (VSchematicCompileTest, TheCompactCopyOfTheLinksCompilesAsTheModulesOwnSteps)
{
    // Listed out of signal order, with fan-out from one output and from two, inputs
    // fed along paths of different lengths, an unconnected input, a module alone, and
    // on two cores links that cross between them.
    struct Line { int dspType; uint32_t cores, mips; };
    for (const auto& line : { Line { 1, 2, 4000 }, Line { 0, 1, 4000 } })
    {
        makeSchematic (line.dspType, line.cores, line.mips);
        // The output is created first although it comes last in the signal, so a walk that trusted
        // the list order would give wrong hop counts.
        auto* out = add (compileOutputType, "Out", 2);
        auto* late = add (compileGainType, "Late");
        auto* wide = add (compileWideType, "Wide", 1, 2);
        auto* source = add (compileSourceType, "Src");
        auto* first = add (compileGainType, "First");
        auto* second = add (compileGainType, "Second");
        auto* third = add (compileGainType, "Third");
        auto* spare = add (compileOutputType, "Spare");
        auto* unfed = add (compileGainType, "Unfed");
        auto* unfedOut = add (compileOutputType, "UnfedOut");
        add (compileGainType, "Alone");
        // Out is reached by two ways of unequal length: four links through First and Late, three
        // through Second. Its hop count has to follow the longer one, or it would be processed
        // before its input is ready.
        ASSERT_TRUE (VTestSchematic::link (source, 0, wide, 0));
        ASSERT_TRUE (VTestSchematic::link (wide, 0, first, 0));
        ASSERT_TRUE (VTestSchematic::link (wide, 0, second, 0));
        ASSERT_TRUE (VTestSchematic::link (wide, 1, third, 0));
        ASSERT_TRUE (VTestSchematic::link (first, 0, late, 0));
        ASSERT_TRUE (VTestSchematic::link (late, 0, out, 0));
        ASSERT_TRUE (VTestSchematic::link (second, 0, out, 1));
        ASSERT_TRUE (VTestSchematic::link (third, 0, spare, 0));
        ASSERT_TRUE (VTestSchematic::link (unfed, 0, unfedOut, 0));

        // The copy stands for this schematic, so the compile takes it.
        const auto modules = schematic->VgetDSPModules();
        // Built here in the open because the compile falls back on the modules' own walks when the
        // table does not apply. If that happened unnoticed, both runs would take the same way and
        // prove nothing.
        VCompileLinkTable table (modules);
        for (int i = 0; i < modules.size(); ++i)
            table.VaddModule (i, *modules[i], modules[i]->VisSourceModule());
        ASSERT_TRUE (table.VcalculateHopCounts());

        auto snapshot = [this] { return compiledState(); };
        // Returns the schematic's state and a copy of the bytes. The copy is needed because the
        // netlist is released when the lambda ends.
        auto compileBoth = [&]
        {
            const auto c = compile (device);
            EXPECT_TRUE (c.ok) << c.error;
            uint32_t size = 0;
            const auto* bytes = c.netlist->VgetNetlistBuffer (size);
            return std::make_pair (snapshot(), std::vector<uint8_t> (bytes, bytes + size));
        };

        const auto compact = compileBoth();
        if (line.cores > 1)
        {
            // Makes sure that the two-core round has a signal passing from one core to the other,
            // the case in which the buffers are renumbered.
            ASSERT_EQ (source->VgetCoreNumber(), 0);
            ASSERT_EQ (out->VgetCoreNumber(), 1) << "no link crosses the cores";
        }
        // From here on this schematic uses the modules' own walks. The next round makes a new
        // schematic, so the switch does not carry over.
        schematic->VsetCompactCompileWalks (false);
        const auto plain = compileBoth();
        EXPECT_EQ (compact.first, plain.first) << line.dspType;
        EXPECT_TRUE (compact.second == plain.second) << line.dspType;
    }
}

// Checks that the table refuses a feedback module and a feed from outside the list, and that a
// damaged design fails the same way with or without it.
TEST_F (VSchematicCompileTest, TheCompactCopyOfTheLinksLeavesWhatItCannotStandFor)
{
    // A feedback module's hop count and passes are its own; a module fed from
    // outside the list, or by a loop read from a file, is only known to the modules'
    // own walk, which decides what becomes of it.
    makeSchematic (1, 2);
    auto* source = add (compileSourceType, "Src");
    auto* feedback = add (compileFeedbackType, "Feedback");
    ASSERT_TRUE (VTestSchematic::link (source, 0, feedback, 0));
    auto modules = schematic->VgetDSPModules();
    VCompileLinkTable withFeedback (modules);
    for (int i = 0; i < modules.size(); ++i)
        withFeedback.VaddModule (i, *modules[i], modules[i]->VisSourceModule());
    // False is the right answer here: it tells the caller to use the modules' own walk, not that
    // the design is wrong.
    EXPECT_FALSE (withFeedback.VcalculateHopCounts());

    // Without the feeding module in the list, the link leads out of it.
    modules.removeFirstMatchingValue (source);
    // The feedback module goes as well, otherwise it would cause the refusal again and hide the
    // effect of the missing source.
    modules.removeFirstMatchingValue (feedback);
    auto* gain = add (compileGainType, "G");
    ASSERT_TRUE (VTestSchematic::link (source, 0, gain, 0));
    modules.add (gain);
    VCompileLinkTable fedFromOutside (modules);
    for (int i = 0; i < modules.size(); ++i)
        fedFromOutside.VaddModule (i, *modules[i], modules[i]->VisSourceModule());
    // The gain's input leads to a module the table was not given, so no hop count can be worked
    // out for it.
    EXPECT_FALSE (fedFromOutside.VcalculateHopCounts());

    // Two modules fed from one output under one ID, as a damaged file may hold: the
    // walk asks the first alone, the second is never ordered, and the compile fails
    // alike with the copy and without.
    makeSchematic (1, 1);
    auto* from = add (compileSourceType, "Src");
    auto* asked = add (compileGainType, "Asked");
    auto* twin = add (compileGainType, "Twin");
    ASSERT_TRUE (VTestSchematic::link (from, 0, asked, 0));
    ASSERT_TRUE (VTestSchematic::link (from, 0, twin, 0));
    // Both links now carry the ID of the first module. Once the twin has that ID as well, a search
    // by ID finds the first and never the twin.
    for (auto* link : from->VgetOutputPoint (0)->VgetOutputLinks())
        link->VsetDestinationID (asked->VgetObjectID());
    twin->VsetObjectID (asked->VgetObjectID());
    std::vector<juce::String> errors;
    // The table is switched off for the second compile of the same damaged design, and the two
    // error texts are kept to be compared.
    for (bool compact : { true, false })
    {
        schematic->VsetCompactCompileWalks (compact);
        const auto c = compile (device);
        EXPECT_FALSE (c.ok) << compact;
        errors.push_back (c.error);
    }
    EXPECT_EQ (errors[0], errors[1]);
    EXPECT_EQ (errors[0], VUtility::VgetMessageText (71) + "SCH0002\n");
}

// Sets the same four presets on both lines and reads from the record of questions how far each
// line looked.
TEST_F (VSchematicCompileTest, SecondLineWritesOnlyItsSeventyPresets)
{
    for (int dspType : { 0, 1 })
    {
        makeSchematic (dspType, 1);
        auto* gain = add (compileGainType, "G");
        // The numbers lie on both sides of the second line's end: 69 is the last of seventy when
        // counting from 0, and 70 is the first beyond it.
        project->presets = { { 5, "Five" }, { 69, "Last" }, { 70, "Beyond" }, { 150, "Far" } };
        for (int preset : { 5, 69, 70, 150 })
            ASSERT_TRUE (gain->VsetPresetValueByAddress ((uint16_t) preset, 3, 0, 0, 1, preset));
        const auto c = compile (device);
        ASSERT_TRUE (c.ok) << c.error;
        // The highest number asked for shows the range: 0 to 69 on the second line and 0 to 199 on
        // the first, although the highest preset set is 150.
        EXPECT_EQ (*project->asked.rbegin(), dspType == 0 ? 69 : 199);
        EXPECT_TRUE (c.presets->VhasPreset (5));
    }

    // Outside a project, or with a project without a list, nothing is written.
    project->hasList = false;
    const auto c = compile (device);
    // A project without a list is no error: the compile succeeds and simply has no presets to
    // write.
    EXPECT_TRUE (c.ok);
}

TEST_F (VSchematicCompileTest, PhantomPowerAboveItsCapacityWarnsAndTheCompileGoesOn)
{
    // A device type made for this test, with room for two phantom channels. It must be in the
    // library before the frame is initialised from it.
    ASSERT_TRUE (manager().VgetLibrary (VDefinitionLibraryManager::marwenDeviceLibrary)
                     .VloadLibraryText ("<PELORA><PELORA_HEADER XML_TYPE=\"4\"/><LIBRARY>"
                                        "<DEFINITION ID=\"700410\" NAME=\"T_PHANTOM\" MAX_PHANTOM=\"2\"/>"
                                        "</LIBRARY></PELORA>", "test library"));
    V3rdPartyDevice frame;
    frame.VsetObjectTypeID (700410);
    frame.VobjectInitialize();
    frame.VsetName ("Frame");
    ASSERT_EQ (frame.VgetMaxPhantomChannels(), 2);

    makeSchematic (1, 1);
    auto* hardware = schematic->VgetSystemModule (VSchematicContainer::hardwareModuleID);
    // Three channels are switched on where the frame can feed two, which gives 3 / 2 = 150
    // percent. The hardware module has four channels, so all three exist.
    for (uint8_t channel = 0; channel < 3; ++channel)
        ASSERT_TRUE (hardware->VsetCurrentValue ((2u << 24) | ((uint32_t) channel << 16) | 4u, 1));
    promptService().VqueueAlertAnswer (1); // "Cancel" does not stop the compile
    auto c = compile (frame);
    EXPECT_TRUE (c.ok) << c.error;
    // Status 1 goes with a compile that succeeded but had something to warn about, unlike the 2 of
    // a refusal.
    EXPECT_EQ (c.status, 1);
    EXPECT_DOUBLE_EQ (schematic->VgetPhantomUsage(), 150.0);
    ASSERT_EQ (promptService().prompts.size(), 1u);
    EXPECT_EQ (promptService().prompts[0].text, "Device Frame\n" + VUtility::VgetMessageText (495));

    // Another kind of device computes no phantom usage.
    c = compile (device);
    // The value -1 means not computed, as distinct from 0 for no use. It also shows that the 150
    // of the compile before does not linger.
    EXPECT_EQ (schematic->VgetPhantomUsage(), -1.0);
}

TEST_F (VSchematicCompileTest, ValidationNamesEveryModuleTheProcessorRefuses)
{
    // The excluded name is the one the test device reports. The output module is excluded by
    // sampling rate 0 instead, so each module has a different reason to be refused.
    define (compileGainType, "Gain", "<IO G_1_T_0_IN=\"1\" G_1_T_0_OUT=\"1\"/>", "EXCLUDED_PROCESSOR=\"(PROC_A)\"");
    define (compileOutputType, "Out", "<IO G_1_T_0_IN=\"1\"/>", "IS_SIGNAL_OUTPUT=\"TRUE\" EXCLUDED_SAMPLING_RATE=\"0\"");
    for (int dspType : { 0, 1 })
    {
        makeSchematic (dspType, 1);
        add (compileGainType, "G");
        add (compileOutputType, "O");
        juce::String error;
        EXPECT_FALSE (schematic->VvalidateDSPModules (&device, error));
        juce::String expected = "\"G\" -- " + VUtility::VgetMessageText (122) + "\"Gain\"" + VUtility::VgetMessageText (123) + "\n";
        // On the second line a device check passes over the sampling rate, so only the gain is
        // named there. On the first line both appear, which shows that the check does not stop at
        // the first refusal.
        if (dspType == 1)
            expected << "\"O\" -- " << VUtility::VgetMessageText (122) << "\"Out\"" << VUtility::VgetMessageText (373) << "48KHz\n";
        EXPECT_EQ (error, expected) << dspType;

        // By name, the sampling rate counts on every line.
        error.clear();
        // The gain is excluded for PROC_A and not for PROC_B, so what remains to refuse here is
        // the sampling rate of the output module.
        EXPECT_FALSE (schematic->VvalidateModulesForModel ("PROC_B", error));
        EXPECT_TRUE (error.contains (VUtility::VgetMessageText (373))) << dspType;
    }
}

//==============================================================================
// Golden fixtures: one small design per product line, compiled to bytes that a
// decoder of the core layout checks and that must not change unnoticed.

class VSchematicGoldenTest : public VSchematicCompileTest
{
protected:
    /** The fixture design: a source, two gains, a mixer-like wide module and an
        output, with presets and one third-party configuration. */
    void buildFixture (int dspType)
    {
        // Only used when the golden files are written anew. A change to this design has no effect
        // on a normal run, which loads the stored XML.
        makeSchematic (dspType, 1);
        auto* source = add (compileSourceType, "Src", 0, 2);
        auto* left = add (compileGainType, "GainL");
        auto* right = add (compileGainType, "GainR");
        auto* wide = add (compileWideType, "Wide", 2, 2);
        auto* out = add (compileOutputType, "Out", 2);
        ASSERT_TRUE (VTestSchematic::link (source, 0, left, 0));
        ASSERT_TRUE (VTestSchematic::link (source, 1, right, 0));
        ASSERT_TRUE (VTestSchematic::link (left, 0, wide, 0));
        ASSERT_TRUE (VTestSchematic::link (right, 0, wide, 1));
        ASSERT_TRUE (VTestSchematic::link (wide, 0, out, 0));
        ASSERT_TRUE (VTestSchematic::link (wide, 1, out, 1));
        // Two gains get values for the same preset, one for its Gain parameter and one for its
        // Mute, so the preset bytes cover a channel parameter and a module parameter.
        ASSERT_TRUE (left->VsetPresetValueByAddress (2, 3, 0, 0, 1, -6));
        ASSERT_TRUE (right->VsetPresetValueByAddress (2, 3, 0, 0, 2, 1));
        VUniqueName names;
        int32_t devices = 0;
        // The address 0x03000001 is the Gain parameter of the left module, the one entry the
        // third-party configuration is expected to hold.
        ASSERT_TRUE (left->VaddThirdPartyConfig ((3u << 24) | 1u, "LeftGain", names, devices));
    }

    void loadFixture (const juce::File& file, int dspType)
    {
        makeSchematic (dspType, 1);
        // Takes out the modules that makeSchematic put in, so the system modules found after
        // loading come from the file and a gap in the saved data cannot be hidden.
        schematic->VsetSystemModule (VSchematicContainer::cpuModuleID, nullptr);
        schematic->VsetSystemModule (VSchematicContainer::hardwareModuleID, nullptr);
        schematic->VsetSystemModule (VSchematicContainer::systemModuleID, nullptr);
        ASSERT_TRUE (schematic->VloadSchematicXML (file));
        // Sets the budgets once more after loading, so the compile runs with the test's figures
        // whatever the load has left.
        configure (1000);
    }

    static juce::MemoryBlock presetBytes (VDSPPeloraPreset& presets)
    {
        juce::MemoryBlock all;
        for (int preset : { 2 })
        {
            uint32_t size = 0;
            // An unfilled preset yields null and adds nothing, so the comparison with the golden
            // file would then fail on the length.
            if (const auto* data = presets.VgetFilledPresetBuffer (preset, size))
                all.append (data, size);
        }
        return all;
    }

    // Compares the bytes with the stored file. A failed ASSERT leaves only this function, so the
    // caller still goes on to its remaining files.
    static void checkGolden (const juce::String& name, const void* data, size_t size)
    {
        const auto file = fixtureFolder().getChildFile (name);
        // In update mode the file is written and then read back, so the comparison holds in that
        // run. Only a run without the update shows whether the output has changed.
        if (updatingGoldenFiles())
            ASSERT_TRUE (VTestFiles::Vwrite (file, data, size));
        juce::MemoryBlock expected;
        ASSERT_TRUE (file.loadFileAsData (expected)) << file.getFullPathName();
        EXPECT_TRUE (expected == juce::MemoryBlock (data, size)) << name << " differs from its golden file";
    }
};

// Loads the design of each line, compiles it, checks the layout by the decoder and then compares
// netlist, preset and third-party bytes with their files.
TEST_F (VSchematicGoldenTest, FixtureOfEachLineCompilesToItsGoldenBytes)
{
    struct Line { int dspType; const char* stem; uint32_t blockSize; uint16_t bufferBase; };
    for (const auto& line : { Line { 0, "SchematicLine0", 4096, 0 }, Line { 1, "SchematicLine1", 8192, 4096 } })
    {
        SCOPED_TRACE (line.stem);
        const auto fixture = fixtureFolder().getChildFile (juce::String (line.stem) + ".xml");
        if (updatingGoldenFiles())
        {
            buildFixture (line.dspType);
            ASSERT_TRUE (schematic->VsaveSchematicXML (fixture));
        }
        // The design is loaded from the file even when it has just been saved, so both modes
        // compile what the XML holds and not what was in memory.
        loadFixture (fixture, line.dspType);
        ASSERT_EQ (schematic->VgetDSPModules().size(), 5);
        // Set after the load because makeSchematic inside loadFixture has replaced the project.
        // The number 2 is the preset for which the fixture holds values.
        project->presets = { { 2, "Two" } };

        const auto c = compile (device);
        ASSERT_TRUE (c.ok) << c.error;

        // The layout, read back from the bytes alone.
        const auto cores = decodeCores (*c.netlist, line.blockSize, 1);
        ASSERT_EQ (cores.size(), 1u);
        EXPECT_EQ (cores[0].modules, 5);
        // One term per module, 21 in all. A gain needs one input, one output and one more pin, and
        // the wide module 2 + 2 + 1.
        EXPECT_EQ (cores[0].pins, 5 + 3 + 3 + 5 + 5);
        // The block repeats the netlist's fill position in its end word, so a reader can tell from
        // the block alone where the records stop.
        EXPECT_EQ (cores[0].endWord, c.netlist->VgetNetlistPos (0));
        EXPECT_EQ (cores[0].endZero, 0);
        EXPECT_EQ (cores[0].audioBuffers, (uint16_t) schematic->VgetAudioIOBufferCount());
        // On a single core no buffers pass between cores, so the number where those would begin
        // equals the count of audio buffers.
        EXPECT_EQ (cores[0].interCore, cores[0].audioBuffers);
        EXPECT_EQ (cores[0].rate, 0);
        uint32_t size = 0;
        const auto* bytes = c.netlist->VgetNetlistBuffer (size);
        // The hash covers the whole block with its unused part, so stray bytes behind the records
        // would change it.
        EXPECT_EQ (c.netlist->VgetHash(), juce::MD5 (bytes, line.blockSize).toHexString());

        EXPECT_EQ (c.thirdParty->VgetConfigCount(), 1);
        EXPECT_TRUE (c.presets->VhasPreset (2));

        uint32_t used = 0;
        const auto* usedBytes = c.netlist->VgetUsedNetlistBuffer (used);
        // Only the used part is stored, which keeps the golden file free of the block's padding.
        checkGolden (juce::String (line.stem) + "_Netlist.golden", usedBytes, used);
        const auto presets = presetBytes (*c.presets);
        checkGolden (juce::String (line.stem) + "_Preset.golden", presets.getData(), presets.getSize());
        uint32_t configSize = 0;
        const auto* config = c.thirdParty->VgetConfigBuffer (configSize);
        // The configuration depends on the product line as well, so each line has a file of its
        // own under its stem.
        checkGolden (juce::String (line.stem) + "_3rdParty.golden", config, configSize);
    }
}
