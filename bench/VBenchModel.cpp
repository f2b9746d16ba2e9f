// Project file load and save against JUCE's own XML parse and write of the same
// file, and the schematic compile at growing sizes.
#include "bench/VBenchDesigns.h"

#include "compiler/VSchematicContainer.h"
#include "compiler/data/VDSPMarwenNetlist.h"
#include "compiler/data/VDSPMarwenPreset.h"
#include "compiler/data/VDSPPelora3rdPartyControlConfig.h"
#include "project/VProjectContainer.h"
#include "model/devices/marwen/VMarwenDSPDevice.h"
#include "model/params/VGrenmoorControlList.h"

#include <benchmark/benchmark.h>

namespace
{
void BM_ProjectLoad (benchmark::State& state)
{
    const auto& file = VBenchDesigns::VgetProjectFile();
    if (file == juce::File())
        return state.SkipWithError ("the project could not be generated");
    for (auto _ : state)
    {
        state.PauseTiming();
        auto project = VBenchDesigns::VnewProject();
        state.ResumeTiming();
        juce::String message;
        if (! project->VloadProjectXML (file, message))
            return state.SkipWithError (("load failed: " + message).toRawUTF8());
        state.PauseTiming();
        project.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed ((int64_t) state.iterations() * file.getSize());
}

void BM_PlainXmlParse (benchmark::State& state)
{
    const auto& file = VBenchDesigns::VgetProjectFile();
    if (file == juce::File())
        return state.SkipWithError ("the project could not be generated");
    for (auto _ : state)
    {
        auto root = juce::XmlDocument::parse (file);
        if (root == nullptr)
            return state.SkipWithError ("parse failed");
        state.PauseTiming();
        root.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed ((int64_t) state.iterations() * file.getSize());
}

void BM_ProjectSave (benchmark::State& state)
{
    const auto& file = VBenchDesigns::VgetProjectFile();
    auto project = VBenchDesigns::VnewProject();
    juce::String message;
    if (file == juce::File() || ! project->VloadProjectXML (file, message))
        return state.SkipWithError ("the project could not be loaded");
    const auto target = file.getSiblingFile ("bench_saved.pjxml");
    for (auto _ : state)
    {
        project->VsetModified (true);
        if (! project->VsaveProjectXML (target))
            return state.SkipWithError ("save failed");
    }
    state.SetBytesProcessed ((int64_t) state.iterations() * target.getSize());
}

void BM_PlainXmlWrite (benchmark::State& state)
{
    const auto& file = VBenchDesigns::VgetProjectFile();
    auto root = file == juce::File() ? nullptr : juce::XmlDocument::parse (file);
    if (root == nullptr)
        return state.SkipWithError ("parse failed");
    const auto target = file.getSiblingFile ("bench_written.xml");
    for (auto _ : state)
        if (! root->writeTo (target))
            return state.SkipWithError ("write failed");
    state.SetBytesProcessed ((int64_t) state.iterations() * target.getSize());
    target.deleteFile();
}

// The parse of the same bytes by the same code swings by a fifth from run to run on
// a busy machine (other processes take the memory bandwidth it lives on), and so the
// ratio with it: both run five times and the medians make the figure.
BENCHMARK (BM_PlainXmlParse)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3)
    ->Repetitions (5)->ReportAggregatesOnly (true);
BENCHMARK (BM_ProjectLoad)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3)
    ->Repetitions (5)->ReportAggregatesOnly (true);
// The save's first write after a load also merges the memory the load's document
// freed, and how much is left to merge depends on how far that release has gone: one
// run of three saves swings by half. Both run five times and the medians make the figure.
BENCHMARK (BM_PlainXmlWrite)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3)
    ->Repetitions (5)->ReportAggregatesOnly (true);
BENCHMARK (BM_ProjectSave)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3)
    ->Repetitions (5)->ReportAggregatesOnly (true);

//==============================================================================
/** One device of the size asked, its schematic given room for any number of modules:
    the figure is the compile's own work, not the processor's budget check. */
struct VBenchCompileDesign
{
    explicit VBenchCompileDesign (int modules)
    {
        project = VBenchDesigns::VnewProject();
        device = VBenchDesigns::VaddDSPDevice (*project, "DSP");
        schematic = device != nullptr ? device->VgetSchematic() : nullptr;
        if (schematic == nullptr || ! VBenchDesigns::VfillSchematic (*schematic, modules))
        {
            schematic = nullptr;
            return;
        }
        VSchematicContainer::MemoryBudgets memory;
        memory.fill (1u << 30);
        schematic->VsetDSPResourceConfig (1u << 30, memory, 60000, 60000, schematic->VgetSamplingRates());
    }

    std::unique_ptr<VProjectContainer> project;
    VMarwenDSPDevice* device = nullptr;
    VSchematicContainer* schematic = nullptr;
};

void BM_SchematicCompile (benchmark::State& state)
{
    VBenchCompileDesign design ((int) state.range (0));
    if (design.schematic == nullptr)
        return state.SkipWithError ("the schematic could not be generated");
    juce::String error;
    for (auto _ : state)
    {
        VDSPMarwenNetlist::Ptr netlist (new VDSPMarwenNetlist());
        VDSPMarwenPreset::Ptr presets (new VDSPMarwenPreset());
        VDSPPelora3rdPartyControlConfig::Ptr thirdParty (new VDSPMarwen3rdPartyControlConfig());
        netlist->VinitializeNetlistHeader (0x1234, design.schematic->VgetCoreCount());
        presets->VinitializePresets (0x1234);
        thirdParty->VinitializeConfig();
        for (int number = 1; number <= 3; ++number)
            presets->VenablePreset (number, "Scene " + juce::String (number), true);
        int32_t status = 0;
        if (! design.schematic->VcompileSchematic (design.device, netlist.get(), presets.get(), thirdParty.get(), status, error))
            return state.SkipWithError (("compile refused: " + error.trim()).toRawUTF8());
    }
    state.counters["modules"] = (double) state.range (0);
}

/** The pre-compile alone (order, hop counts, buffers, cores, IDs, usage): the part
    whose growth the netlist's fixed size does not cut short. */
void BM_SchematicPreCompile (benchmark::State& state)
{
    VBenchCompileDesign design ((int) state.range (0));
    if (design.schematic == nullptr)
        return state.SkipWithError ("the schematic could not be generated");
    for (auto _ : state)
    {
        int32_t status = 0;
        juce::String error;
        if (! design.schematic->VcheckCompileResources (design.device, status, error))
            return state.SkipWithError (("pre-compile refused: " + error.trim()).toRawUTF8());
    }
}

// The pre-compile takes about a microsecond a module, over the sizes of one device's
// design and a few times past it: each size runs for a second, and the growth is
// fitted to the processor time per run. (Far past any device, from about 16,000
// modules in one schematic, its walks outgrow the processor's caches and the time per
// module steps up once; a project spreads such counts over many devices, which the
// project pre-compile case measures.)
BENCHMARK (BM_SchematicPreCompile)->Arg (125)->Arg (250)->Arg (500)->Arg (1000)->Arg (2000)->Arg (4000)
    ->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (1.0);
// One device takes what one processor core's pins and its fixed-size netlist hold:
// about 900 modules (1,000 exceed the 1,536 pins of the core; 2,000 overflow the
// netlist, as on the device itself). The largest compile lasts a few milliseconds;
// the other line's two cores and twice the netlist hold about twice the modules, still
// far from a compile of 100 ms: the growth over many modules is the project
// compile-all's, over many devices. The sizes the device refuses run still, so that
// the figure says why they are missing.
BENCHMARK (BM_SchematicCompile)->Arg (125)->Arg (250)->Arg (500)->Arg (750)->Arg (1000)->Arg (2000)
    ->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (2.0);

/** The hostile control-list reply kept with the fuzz regressions: one module of
    forty controls of size ffff, 1,381 bytes standing for 2.6 million values. */
juce::String hugeControlListReply()
{
    juce::StringArray controls;
    for (int i = 0; i < 40; ++i)
        controls.add ("{\"ctrl_name\":\"c" + juce::String (i) + "\",\"size\":\"ffff\"}");
    return "[{\"mod_name\":\"M\",\"ctrlList\":[" + controls.joinIntoString (",") + "]}]";
}

/** A platform device's control-list reply of 1.4 kB that stands for 2.6 million
    values (262,144 after the cap): what the thread that receives it spends before it
    can go on. Target: under 100 ms. Deriving every identifier is the worker's part,
    measured beside it. */
void BM_ControlListReplyRead (benchmark::State& state)
{
    const auto reply = hugeControlListReply();
    for (auto _ : state)
    {
        VGrenmoorControlList::Values values;
        VGrenmoorControlList::VprocessControlListReply (200, reply, 1, values);
        benchmark::DoNotOptimize (values.VgetValueCount());
    }
}

void BM_ControlListDeriveAll (benchmark::State& state)
{
    const auto reply = hugeControlListReply();
    VGrenmoorControlList::Values values;
    if (! VGrenmoorControlList::VprocessControlListReply (200, reply, 1, values))
        return state.SkipWithError ("the reply is missing");
    for (auto _ : state)
    {
        int64_t keys = 0;
        values.VforEachIdentifier ([&keys] (VDSPGrenmoorParameterID& id) { keys ^= id.VgetParameterKey(); });
        benchmark::DoNotOptimize (keys);
    }
}

BENCHMARK (BM_ControlListReplyRead)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_ControlListDeriveAll)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
} // namespace
