// A whole project compiled as an installer compiles it: 4 to 32 first-line DSP
// devices of 500 modules each (within one processor core's pin limit), each bound to
// a stand-in unit, through the project's compile-all; and 32 to 512 such devices'
// pre-compiles alone.
#include "bench/VBenchDesigns.h"

#include "compiler/VSchematicContainer.h"
#include "model/devices/VOfflineFirstLineDSPUnit.h"
#include "model/devices/marwen/VMarwenDSPDevice.h"
#include "project/VProjectContainer.h"
#include "support/VScriptedPromptService.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int benchModulesPerDevice = 500;

/** The project with every device bound to its own unit. */
struct VBenchCompileProject
{
    explicit VBenchCompileProject (int devices)
    {
        project = VBenchDesigns::VmakeProject (devices, benchModulesPerDevice);
        if (project == nullptr)
            return;
        for (int i = 0; i < project->VgetChildCount(); ++i)
        {
            auto* device = dynamic_cast<VMarwenDSPDevice*> (project->VgetChild (i));
            if (device == nullptr)
                continue;
            units.push_back (std::make_unique<VOfflineFirstLineDSPUnit> (0x0100000000ULL + (uint64_t) i));
            auto& unit = *units.back();
            unit.name = "Unit " + juce::String (i + 1);
            lookup.Vadd (unit);
            if (! device->VattachPhysicalDevice (unit.deviceID))
            {
                project.reset();
                return;
            }
            // The generated modules cost far more processing than a real design of
            // this size (about eight times one processor's budget at 500): the
            // schematic gets room for it, as the single-schematic case gives its own,
            // so the figure is the compile's work. The pin limit of one core stays.
            auto* schematic = device->VgetSchematic();
            VSchematicContainer::MemoryBudgets memory;
            memory.fill (1u << 30);
            schematic->VsetDSPResourceConfig (1u << 30, memory, 60000, 60000, schematic->VgetSamplingRates());
            dsp.add (device);
        }
    }

    ~VBenchCompileProject()
    {
        // The devices let go of their units before the units go.
        project.reset();
    }

    VTestPhysicalDeviceLookup lookup;
    std::vector<std::unique_ptr<VOfflineFirstLineDSPUnit>> units;
    std::unique_ptr<VProjectContainer> project;
    juce::Array<VMarwenDSPDevice*> dsp;
};

void BM_ProjectCompileAll (benchmark::State& state)
{
    VScriptedPromptService::Guard prompts;
    VBenchCompileProject design ((int) state.range (0));
    if (design.project == nullptr)
        return state.SkipWithError ("the project could not be generated");

    for (auto _ : state)
    {
        juce::Array<VBaseDevice*> devices;
        juce::StringArray names, onlineNames;
        juce::Array<bool> mapped, online, selected, load, backup;
        juce::Array<int> states;
        juce::String backupMessage, message;
        bool backupAllowed = false;
        int level = 0;
        if (! design.project->VcompileAllDevices (devices, names, mapped, onlineNames, online, selected, states, load,
                                                  backup, backupMessage, backupAllowed, message, level))
            return state.SkipWithError (("compile refused: " + message.trim()).toRawUTF8());
        for (auto* device : design.dsp)
            if (! device->VhasCompiledDesign())
                return state.SkipWithError ("a device was left without its compiled design");
    }
    state.counters["devices"] = (double) state.range (0);
    state.counters["modules"] = (double) (state.range (0) * benchModulesPerDevice);
    state.counters["prompts"] = (double) prompts.service.prompts.size();
}

/** Every device's pre-compile (order, hop counts, buffers, cores, IDs, usage) alone. */
void BM_ProjectPreCompile (benchmark::State& state)
{
    VBenchCompileProject design ((int) state.range (0));
    if (design.project == nullptr)
        return state.SkipWithError ("the project could not be generated");
    for (auto _ : state)
    {
        for (auto* device : design.dsp)
        {
            int32_t status = 0;
            juce::String error;
            if (! device->VgetSchematic()->VcheckCompileResources (device, status, error))
                return state.SkipWithError (("pre-compile refused: " + error.trim()).toRawUTF8());
        }
    }
    state.counters["devices"] = (double) state.range (0);
    // How much of its processor one device's design takes: the compile refuses above 100 %.
    if (! design.dsp.isEmpty())
    {
        auto* schematic = design.dsp.getFirst()->VgetSchematic();
        double memory = 0;
        for (int k = 0; k < VSchematicContainer::numMemoryKinds; ++k)
            memory = juce::jmax (memory, schematic->VgetMemoryUsage (0, k));
        state.counters["mips_percent"] = schematic->VgetMIPSUsage (0);
        state.counters["memory_percent"] = memory;
    }
}

// The pre-compile takes under half a millisecond a device: its sizes go up to where
// the largest run lasts over 100 ms, so that the fitted growth measures the work and
// not the timer (256 devices came to about 100 ms once the pre-compile stopped walking
// its modules' links again for the hop counts).
BENCHMARK (BM_ProjectPreCompile)->Arg (32)->Arg (64)->Arg (128)->Arg (256)->Arg (512)
    ->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (1.0);
BENCHMARK (BM_ProjectCompileAll)->Arg (4)->Arg (8)->Arg (16)->Arg (32)
    ->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (2.0);
} // namespace
