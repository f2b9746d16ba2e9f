// Resident memory of a loaded project beside the plain document's: the 50 MB project
// file of the load case, loaded into a project and held, and the same file parsed
// into a juce::XmlDocument tree and held (what a program that only reads the file
// holds), in the same run.
#include "bench/VBenchDesigns.h"

#include "project/VProjectContainer.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

namespace
{
double benchResidentMiB()
{
    const auto status = juce::File ("/proc/self/status").loadFileAsString();
    for (const auto& line : juce::StringArray::fromLines (status))
        if (line.startsWith ("VmRSS:"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getDoubleValue() / 1024.0;
    return -1;
}

/** The resident figure with freed memory handed back first, so that what earlier
    cases freed is not counted as held. */
double benchTrimmedResidentMiB()
{
    malloc_trim (0);
    return benchResidentMiB();
}

void benchSetFileCounters (benchmark::State& state, const juce::File& file, double heldMiB)
{
    const auto fileMiB = (double) file.getSize() / (1024.0 * 1024.0);
    state.counters["file_mb"] = fileMiB;
    state.counters["rss_held_mb"] = heldMiB;
    state.counters["held_per_file_byte"] = fileMiB > 0 ? heldMiB / fileMiB : 0;
    state.counters["modules"] = (double) VBenchDesigns::VgetProjectFileModules();
}

/** The process's resident memory with the project loaded and held: the growth over the
    figure before the load, once as the load leaves it and once with the memory the
    load freed (its parsed document among it) handed back too: what the project
    itself holds. */
void BM_ProjectLoadResident (benchmark::State& state)
{
    const auto& file = VBenchDesigns::VgetProjectFile();
    if (file == juce::File())
        return state.SkipWithError ("the project could not be generated");
    double afterLoad = 0, held = 0, total = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        const auto before = benchTrimmedResidentMiB();
        auto project = VBenchDesigns::VnewProject();
        state.ResumeTiming();
        juce::String message;
        if (! project->VloadProjectXML (file, message))
            return state.SkipWithError (("load failed: " + message).toRawUTF8());
        state.PauseTiming();
        afterLoad = benchResidentMiB() - before;
        project->VwaitForParsedDocumentRelease();
        total = benchTrimmedResidentMiB();
        held = total - before;
        project.reset();
        malloc_trim (0);
        state.ResumeTiming();
    }
    benchSetFileCounters (state, file, held);
    state.counters["rss_growth_mb"] = afterLoad;
    state.counters["rss_total_mb"] = total;
}

/** The same file parsed into a plain XML tree and held. */
void BM_PlainXmlResident (benchmark::State& state)
{
    const auto& file = VBenchDesigns::VgetProjectFile();
    if (file == juce::File())
        return state.SkipWithError ("the project could not be generated");
    double held = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        const auto before = benchTrimmedResidentMiB();
        state.ResumeTiming();
        auto root = juce::XmlDocument::parse (file);
        if (root == nullptr)
            return state.SkipWithError ("parse failed");
        state.PauseTiming();
        held = benchTrimmedResidentMiB() - before;
        root.reset();
        malloc_trim (0);
        state.ResumeTiming();
    }
    benchSetFileCounters (state, file, held);
}

BENCHMARK (BM_PlainXmlResident)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (1);
BENCHMARK (BM_ProjectLoadResident)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (1);
} // namespace
