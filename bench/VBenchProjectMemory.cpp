// Resident memory of a loaded project: the 50 MB project file of the load case,
// loaded and held, beside the file's size (both in MiB).
#include "bench/VBenchDesigns.h"

#include "project/VProjectContainer.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

namespace
{
double projectMemoryResidentMB()
{
    const auto status = juce::File ("/proc/self/status").loadFileAsString();
    for (const auto& line : juce::StringArray::fromLines (status))
        if (line.startsWith ("VmRSS:"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getDoubleValue() / 1024.0;
    return -1;
}

constexpr int projectMemoryModulesEach = 1000;

int projectMemoryDevices()
{
    const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("PELORA_BENCH_PROJECT_DEVICES", {}).getIntValue();
    return fromEnvironment > 0 ? fromEnvironment : 44;
}

/** The project file the load case reads (same name, same size), generated here when
    this case runs first. */
juce::File projectMemoryFile()
{
    const auto target = VBenchDesigns::VgetScratchFolder().getChildFile ("bench_project.pjxml");
    if (target.getSize() > 0)
        return target;
    auto project = VBenchDesigns::VmakeProject (projectMemoryDevices(), projectMemoryModulesEach);
    if (project == nullptr || ! project->VsaveProjectXML (target))
        return {};
    return target;
}

/** The process's resident memory with the project loaded and held: the growth over the
    figure before the load (freed memory of earlier cases handed back first), once as
    the load leaves it and once with the memory the load freed handed back too (what
    the project itself holds). */
void BM_ProjectLoadResident (benchmark::State& state)
{
    const auto file = projectMemoryFile();
    if (file == juce::File())
        return state.SkipWithError ("the project could not be generated");
    double afterLoad = 0, held = 0, total = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        malloc_trim (0);
        const auto before = projectMemoryResidentMB();
        auto project = VBenchDesigns::VnewProject();
        state.ResumeTiming();
        juce::String message;
        if (! project->VloadProjectXML (file, message))
            return state.SkipWithError (("load failed: " + message).toRawUTF8());
        state.PauseTiming();
        afterLoad = projectMemoryResidentMB() - before;
        malloc_trim (0);
        total = projectMemoryResidentMB();
        held = total - before;
        project.reset();
        malloc_trim (0);
        state.ResumeTiming();
    }
    const auto fileMB = (double) file.getSize() / (1024.0 * 1024.0);
    state.counters["file_mb"] = fileMB;
    state.counters["rss_growth_mb"] = afterLoad;
    state.counters["rss_held_mb"] = held;
    state.counters["rss_total_mb"] = total;
    state.counters["held_per_file_byte"] = fileMB > 0 ? held / fileMB : 0;
    state.counters["modules"] = (double) projectMemoryDevices() * projectMemoryModulesEach;
}

BENCHMARK (BM_ProjectLoadResident)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (1);
} // namespace
