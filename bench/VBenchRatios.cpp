#include "bench/VBenchRatios.h"

#include <cmath>
#include <cstdio>

void VBenchRatios::ReportRuns (const std::vector<Run>& runs)
{
    ConsoleReporter::ReportRuns (runs);
    for (const auto& run : runs)
    {
        if (run.error_occurred || run.run_type != Run::RT_Iteration || run.iterations == 0)
            continue;
        Result result;
        result.seconds = run.real_accumulated_time / (double) run.iterations;
        for (const auto& [name, counter] : run.counters)
            result.counters[name] = counter.value;
        results[run.benchmark_name()] = result;
    }
}

const VBenchRatios::Result* VBenchRatios::Vfind (const std::string& name) const
{
    for (const auto& [key, result] : results)
        if (key.rfind (name, 0) == 0)
            return &result;
    return nullptr;
}

namespace
{
void benchPrintRatio (const char* what, const VBenchRatios::Result* a, const VBenchRatios::Result* b, const char* target)
{
    if (a == nullptr || b == nullptr || b->seconds <= 0)
        std::printf ("ratio %s: not measured (target %s)\n", what, target);
    else
        std::printf ("ratio %s: %.2f (target %s)\n", what, a->seconds / b->seconds, target);
}
} // namespace

void VBenchRatios::printGrowth (const std::string& benchmarkName, const char* what) const
{
    // Time per module at each size, and the exponent k of time ~ n^k fitted over every
    // size that ran.
    std::vector<std::pair<double, double>> points;
    for (const int size : { 125, 250, 500, 1000, 2000, 4000 })
    {
        if (const auto* r = Vfind (benchmarkName + "/" + std::to_string (size) + "/"))
        {
            points.emplace_back (std::log ((double) size), std::log (r->seconds));
            std::printf ("ratio %s time per module at %d modules: %.1f us (whole: %.3f s%s)\n", what, size,
                         r->seconds * 1e6 / size, r->seconds, size == 2000 ? ", target < 1 s" : "");
        }
        else
        {
            std::printf ("ratio %s time per module at %d modules: not measured (see above)\n", what, size);
        }
    }
    if (points.size() >= 2)
    {
        double mx = 0, my = 0;
        for (auto& [x, y] : points) { mx += x; my += y; }
        mx /= (double) points.size();
        my /= (double) points.size();
        double sxy = 0, sxx = 0;
        for (auto& [x, y] : points) { sxy += (x - mx) * (y - my); sxx += (x - mx) * (x - mx); }
        std::printf ("ratio %s growth exponent: %.2f over %d sizes (target: n log n, about 1.1 here)\n", what,
                     sxy / sxx, (int) points.size());
    }
}

void VBenchRatios::VprintRatios() const
{
    std::printf ("\n");
    benchPrintRatio ("project load/parse", Vfind ("BM_ProjectLoad"), Vfind ("BM_PlainXmlParse"), "<= 2");
    benchPrintRatio ("project save/write", Vfind ("BM_ProjectSave"), Vfind ("BM_PlainXmlWrite"), "<= 2");

    printGrowth ("BM_SchematicCompile", "compile");
    printGrowth ("BM_SchematicPreCompile", "pre-compile");

    const auto* upload = Vfind ("BM_DesignUpload");
    const auto* copy = Vfind ("BM_PlainLoopbackCopy");
    if (upload != nullptr && copy != nullptr && upload->seconds > 0)
        std::printf ("ratio upload/raw loopback throughput: %.2f (target >= 0.5)\n", copy->seconds / upload->seconds);
    else
        std::printf ("ratio upload/raw loopback throughput: not measured (target >= 0.5)\n");

    if (const auto* a = Vfind ("BM_Announcements"))
    {
        std::printf ("ratio announcements CPU share of one core: %.2f %% (target < 5 %%)\n", a->counters.count ("cpu_percent") ? a->counters.at ("cpu_percent") : -1.0);
        std::printf ("ratio announcements resident memory: %.1f MB (target < 200 MB)\n", a->counters.count ("rss_mb") ? a->counters.at ("rss_mb") : -1.0);
    }
    else
    {
        std::printf ("ratio announcements: not measured (targets < 5 %% of a core, < 200 MB)\n");
    }

    benchPrintRatio ("start-up/bare window", Vfind ("BM_ConsoleStartup"), Vfind ("BM_BareWindow"), "<= 2");
}
