/*
 * Collects the figures of the finished benchmark runs and prints them, after the run, as one-line
 * ratios beside their targets. ReportRuns fills two containers as the library delivers runs:
 * results, holding seconds per iteration and counters by run name, and errors, holding the
 * messages of failed runs. VprintRatios then reads both through Vfind, which matches the start of
 * a name, so it has to come after the last ReportRuns. It prints the shared ratios itself and
 * hands the application cases to printApplication, which ends with printLargeSite. Throughout, a
 * case without a result prints as not measured, and an absent counter reads as -1.
 */
#include "bench/VBenchRatios.h"

#include "bench/VBenchApplication.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <tuple>

// Takes the library's batches of runs and keeps one result per benchmark name. A later run under
// the same key replaces the earlier one, which is how a median, reported after the repetitions it
// is made of, takes their place.
void VBenchRatios::ReportRuns (const std::vector<Run>& runs)
{
    // The base class prints the usual console table; without this call the run would show no table
    // at all, since this override replaces it.
    ConsoleReporter::ReportRuns (runs);
    for (const auto& run : runs)
    {
        // The message is stored before the run is skipped below, because printGrowth and
        // printLargeSite look in errors for the reason a case has no result.
        if (run.error_occurred)
            errors[run.benchmark_name()] = run.error_message;
        // With --benchmark_repetitions the median of the repetitions makes the figure,
        // not whichever repetition came last.
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        // Means, deviations and other aggregates are dropped: stored as results, a standard
        // deviation would later pass for a time. A run of zero iterations is dropped too, since
        // the divisions below would have no meaning.
        if (run.error_occurred || (run.run_type != Run::RT_Iteration && ! median) || run.iterations == 0)
            continue;
        Result result;
        // The accumulated times are sums in seconds over the iterations, so the division gives
        // seconds per iteration: 2 s over 400 iterations is 0.005 s. The time unit a benchmark
        // chose for the console has no influence here.
        result.seconds = run.real_accumulated_time / (double) run.iterations;
        result.cpuSeconds = run.cpu_accumulated_time / (double) run.iterations;
        for (const auto& [name, counter] : run.counters)
            result.counters[name] = counter.value;
        // An aggregate's benchmark_name() ends in its aggregate's name, such as "_median", while
        // run_name does not. Using run_name for the median puts it under the key its repetitions
        // used, so it overwrites them and lookups need not know whether repetitions were on.
        results[median ? run.run_name.str() : run.benchmark_name()] = result;
    }
}

// Finds the first result whose name begins with the given text, or null. The library appends parts
// such as "/real_time" to a name, so callers can't give it whole. Where a size is part of the name
// they end it with a slash: "BM_Announcements/1000/" can't match a case of 10000 devices. The
// pointer refers into results and is not a copy.
const VBenchRatios::Result* VBenchRatios::Vfind (const std::string& name) const
{
    // rfind with position 0 tests the start of the key alone, so a name that occurs later inside a
    // key does not match.
    for (const auto& [key, result] : results)
        if (key.rfind (name, 0) == 0)
            return &result;
    return nullptr;
}

namespace
{
// Divides wall-clock seconds per iteration, a over b: 1.5 s against 1.0 s prints 1.50, so a figure
// above 1 means a is slower. The target is printed as text and not compared here.
void benchPrintRatio (const char* what, const VBenchRatios::Result* a, const VBenchRatios::Result* b, const char* target)
{
    // A null pointer is how Vfind reports a case that did not run, for instance under a filter. A
    // zero divisor is treated the same way instead of printing infinity.
    if (a == nullptr || b == nullptr || b->seconds <= 0)
        std::printf ("ratio %s: not measured (target %s)\n", what, target);
    else
        std::printf ("ratio %s: %.2f (target %s)\n", what, a->seconds / b->seconds, target);
}
/** The ratio of processor times, the wall-clock ratio beside it: for work on the
    benchmark's thread alone, which other processes delay on the wall clock. */
void benchPrintProcessorRatio (const char* what, const VBenchRatios::Result* a, const VBenchRatios::Result* b,
                               const char* target)
{
    // Both divisors are tested because the line prints both ratios; a case can have a wall time
    // and yet a processor time too small to register.
    if (a == nullptr || b == nullptr || b->cpuSeconds <= 0 || b->seconds <= 0)
        std::printf ("ratio %s: not measured (target %s)\n", what, target);
    else
        std::printf ("ratio %s: %.2f of processor time, the medians of the repetitions (target %s; %.3f s against "
                     "%.3f s; over wall time: %.2f)\n", what, a->cpuSeconds / b->cpuSeconds, target, a->cpuSeconds,
                     b->cpuSeconds, a->seconds / b->seconds);
}
/** A start-up case's median start in ms (its mean where it kept no median). */
double benchMedianMs (const VBenchRatios::Result& r)
{
    // The counter is already in milliseconds while seconds is not, hence the factor: a case
    // without the counter and with 0.25 s per iteration yields 250.
    return r.counters.count ("median_ms") != 0 ? r.counters.at ("median_ms") : r.seconds * 1e3;
}
/** The ratio of the medians of two start-up cases' starts, their means beside it. */
void benchPrintStartRatio (const char* what, const VBenchRatios::Result* a, const VBenchRatios::Result* b,
                           const char* target)
{
    // The mean and the median of b are tested apart, as the line divides by each of them. The
    // median comes from a counter and can be zero or negative even where the mean is positive.
    if (a == nullptr || b == nullptr || b->seconds <= 0 || benchMedianMs (*b) <= 0)
        std::printf ("ratio %s: not measured (target %s)\n", what, target);
    else
        std::printf ("ratio %s: %.2f, the medians of the starts (target %s; %.1f ms against %.1f ms; of the means: %.2f)\n",
                     what, benchMedianMs (*a) / benchMedianMs (*b), target, benchMedianMs (*a), benchMedianMs (*b),
                     a->seconds / b->seconds);
}
/** The exponent k of time ~ n^k fitted by least squares over (log n, log time). */
double benchFittedExponent (const std::vector<std::pair<double, double>>& points)
{
    // The slope is the covariance of x and y over the variance of x. With logarithms on both axes
    // it is the power of n: doubling the size and doubling the time gives 1, doubling the size and
    // quadrupling the time gives 2. The base of the logarithm cancels out.
    double mx = 0, my = 0;
    for (auto& [x, y] : points) { mx += x; my += y; }
    mx /= (double) points.size();
    my /= (double) points.size();
    double sxy = 0, sxx = 0;
    for (auto& [x, y] : points) { sxy += (x - mx) * (y - my); sxx += (x - mx) * (x - mx); }
    // With a single point, or points that share one size, sxx is 0 and no slope exists, so 0 is
    // returned. Callers ask for at least two points before they print a fit.
    return sxx > 0 ? sxy / sxx : 0;
}
} // namespace

// Prints a line per size, then the steps between sizes, then the fit over them together. Sizes
// without a result are reported with their reason and left out of the fit, so it can rest on fewer
// sizes than were given; its line states how many.
void VBenchRatios::printGrowth (const std::string& benchmarkName, const char* what, const std::vector<int>& sizes,
                               const char* exponentTarget, const char* shortReason) const
{
    // Time per module at each size, and the exponent k of time ~ n^k fitted over every
    // size that ran. The work runs on the benchmark's thread alone: the fit takes its
    // processor time, which the other processes of a busy machine disturb far less
    // than the wall clock (that fit is printed beside it). It means something only
    // when the largest run lasts 100 ms.
    std::vector<std::pair<double, double>> cpuPoints, wallPoints;
    double largest = 0;
    int largestSize = 0;
    for (const int size : sizes)
    {
        // The closing slash keeps size 250 from matching a case of 2500.
        const auto name = benchmarkName + "/" + std::to_string (size) + "/";
        if (const auto* r = Vfind (name))
        {
            cpuPoints.emplace_back (std::log ((double) size), std::log (r->cpuSeconds));
            wallPoints.emplace_back (std::log ((double) size), std::log (r->seconds));
            // The largest figure is found by time and not by position in the list, and its size is
            // kept with it, so that the last line names the run which decides whether the fit
            // lasted long enough.
            if (r->cpuSeconds > largest)
            {
                largest = r->cpuSeconds;
                largestSize = size;
            }
            // Processor seconds become microseconds per module: 0.002 s at 500 modules prints 4.00
            // us. The one-second target is appended at size 2000 alone.
            std::printf ("ratio %s time per module at %d modules: %.2f us of processor time (whole: %.4f s, wall %.4f s%s)\n",
                         what, size, r->cpuSeconds * 1e6 / size, r->cpuSeconds, r->seconds,
                         size == 2000 ? ", target < 1 s" : "");
            continue;
        }
        // The fallback points the reader to the console output above. A stored error that belongs
        // to this size replaces it; if several match, the last one visited is shown. Its line
        // breaks turn into spaces below so that the report stays at one line per figure.
        std::string why = "see above";
        for (const auto& [key, message] : errors)
            if (key.rfind (name, 0) == 0)
                why = message;
        std::printf ("ratio %s time per module at %d modules: not measured (%s)\n", what, size,
                     juce::String (why).replace ("\n", " ").trim().toRawUTF8());
    }
    // The exponent between each size and the next: a step where the design outgrows a
    // cache rises once and flattens again, a walk over every module per module keeps
    // rising.
    if (cpuPoints.size() >= 3)
    {
        // Each step is a two-point fit: 2 ms at 500 modules and 5 ms at 1000 give log 2.5 / log 2,
        // printed as 1.32. Neighbours here are the sizes that ran, so a size without a result
        // joins those on either side of it. With two points the one step would equal the overall
        // fit, hence the minimum of three.
        std::printf ("ratio %s growth exponent between successive sizes:", what);
        for (size_t i = 1; i < cpuPoints.size(); ++i)
            std::printf (" %.2f", benchFittedExponent ({ cpuPoints[i - 1], cpuPoints[i] }));
        std::printf ("\n");
    }
    // The 0.1 is in seconds and the printed figure in milliseconds: a largest run of 0.08 s prints
    // 80 ms followed by the caller's shortReason. The fit is printed in both cases, the text after
    // the target telling how far to believe it.
    if (cpuPoints.size() >= 2)
        std::printf ("ratio %s growth exponent: %.2f over %d sizes of processor time, the largest %.0f ms at %d modules "
                     "(target %s%s; over wall time: %.2f)\n", what, benchFittedExponent (cpuPoints),
                     (int) cpuPoints.size(), largest * 1e3, largestSize, exponentTarget,
                     largest >= 0.1 ? "; the largest >= 100 ms" : shortReason, benchFittedExponent (wallPoints));
}

// Works as printGrowth does, with devices in the place of modules and without the steps between
// sizes. The sizes must be given in ascending order, because the target for the largest is
// attached to the last one in the list.
void VBenchRatios::printProjectGrowth (const std::string& benchmarkName, const char* what, const std::vector<int>& sizes,
                                       const char* largestTarget, const char* exponentTarget) const
{
    // Time per device at each project size and the exponent fitted over them: a
    // compile-all that walks the whole project once per device grows with its square.
    // The work runs on the benchmark's thread alone, so the fit takes its processor
    // time, which a busy machine disturbs far less than the wall clock (that fit is
    // printed beside it). It means something only when the largest run lasts 100 ms.
    std::vector<std::pair<double, double>> cpuPoints, wallPoints;
    double largest = 0;
    for (const int devices : sizes)
    {
        const auto* r = Vfind (benchmarkName + "/" + std::to_string (devices) + "/");
        if (r == nullptr)
        {
            // A size that did not run adds no point, so the fit below continues with the others.
            std::printf ("ratio %s, %d devices: not measured (see above)\n", what, devices);
            continue;
        }
        // The fit uses the time of the whole project and not the time per device; linear work
        // therefore shows as an exponent of 1 and not of 0.
        cpuPoints.emplace_back (std::log ((double) devices), std::log (r->cpuSeconds));
        wallPoints.emplace_back (std::log ((double) devices), std::log (r->seconds));
        largest = std::max (largest, r->cpuSeconds);
        // Looked up with find because the compile-all case sets this counter and the pre-compile
        // case does not. A count above zero is worth a remark: the compile then went through a
        // prompt instead of running straight on.
        const auto prompts = r->counters.find ("prompts");
        // The 500 repeats benchModulesPerDevice of the project cases and has to change with it.
        // The time per device is wall time: 1.2 s at 32 devices prints 16000 modules and 37.50 ms
        // per device.
        std::printf ("ratio %s, %d devices (%d modules): %.3f s, %.2f ms per device (processor: %.3f s)%s%s\n", what,
                     devices, devices * 500, r->seconds, r->seconds * 1e3 / devices, r->cpuSeconds,
                     devices == sizes.back() ? largestTarget : "",
                     prompts != r->counters.end() && prompts->second > 0 ? ", a question was asked" : "");
    }
    // Unlike the largest size in printGrowth, a largest run below 0.1 s has no accepted excuse
    // here, so the line says outright that the condition is not met.
    if (cpuPoints.size() >= 2)
        std::printf ("ratio %s growth exponent over the devices: %.2f over %d sizes of processor time, the largest "
                     "%.0f ms (target %s; the largest >= 100 ms%s; over wall time: %.2f)\n", what,
                     benchFittedExponent (cpuPoints), (int) cpuPoints.size(), largest * 1e3, exponentTarget,
                     largest >= 0.1 ? "" : ", NOT met: too short to mean anything", benchFittedExponent (wallPoints));
}

// Puts the two resident-memory cases side by side. Both load the same file and store their figures
// under the same counter names, so the one lambda reads either, giving -1 when the case or the
// counter is absent.
void VBenchRatios::printMemory() const
{
    // What the loaded project holds beside what the parsed document alone holds (a
    // program that only reads the file) and beside the file: both targets bind.
    const auto* project = Vfind ("BM_ProjectLoadResident");
    const auto* plain = Vfind ("BM_PlainXmlResident");
    const auto counter = [] (const Result* r, const char* name)
    { return r != nullptr && r->counters.count (name) ? r->counters.at (name) : -1.0; };
    // The plain tree is the yardstick for the project, so its own cost per file byte is shown
    // first. If the tree alone already takes over 4 times the file, the line says so, since that
    // is the very bound the project is held to.
    if (plain != nullptr)
        std::printf ("ratio plain document resident memory: %.1f MiB held for a %.1f MiB file, %.2f x the file "
                     "(the anchor%s)\n", counter (plain, "rss_held_mb"), counter (plain, "file_mb"),
                     counter (plain, "held_per_file_byte"),
                     counter (plain, "held_per_file_byte") > 4 ? "; itself above 4 x the file" : "");
    if (project == nullptr)
    {
        std::printf ("ratio project resident memory: not measured (target <= 1 x the plain document, <= 4 x the file)\n");
        return;
    }
    const auto held = counter (project, "rss_held_mb");
    // The held figure is taken after the freed memory was handed back, the one as the load leaves
    // it before that. Their difference is memory the load had released but the process still kept.
    std::printf ("ratio project resident memory after the load: %.1f MiB held for a %.1f MiB file "
                 "(%.1f MiB as the load leaves it, process %.1f MiB)\n",
                 held, counter (project, "file_mb"), counter (project, "rss_growth_mb"), counter (project, "rss_total_mb"));
    std::printf ("ratio project resident memory/file: %.2f (target <= 4)\n", counter (project, "held_per_file_byte"));
    // The case that ran without its yardstick still gets a line with the target, and the test
    // above zero protects the division.
    if (plain != nullptr && counter (plain, "rss_held_mb") > 0)
        std::printf ("ratio project resident memory/plain document: %.2f (target <= 1)\n", held / counter (plain, "rss_held_mb"));
    else
        std::printf ("ratio project resident memory/plain document: not measured (target <= 1)\n");
    // MiB become KiB per module: 200 MiB held over 100,000 modules prints 2.05 KiB. The test keeps
    // the division from a module count that is zero or absent.
    if (counter (project, "modules") > 0)
        std::printf ("ratio project resident memory per module held: %.2f KiB over %.0f modules (plain document: %.2f KiB)\n",
                     held * 1024.0 / counter (project, "modules"), counter (project, "modules"),
                     counter (plain, "rss_held_mb") * 1024.0 / counter (project, "modules"));
}

namespace
{
/** The figures every application case's line gives, each beside its target when the
    case has one; the targets missed go to `missed`. */
struct VBenchApplicationLine
{
    // A reference into the stored results, not a copy; a line object is built, printed and dropped
    // while those stay unchanged. The methods append to line in the order they are called, so that
    // order is the order of the printed text.
    const VBenchRatios::Result& r;
    juce::String line;
    juce::StringArray missed;

    // -1 stands for an absent counter. Measured figures here are zero or more, apart from the
    // growth, so the checks below test for >= 0 first and a figure that was not taken can't slip
    // under an upper bound.
    double counter (const char* name) const { return r.counters.count (name) ? r.counters.at (name) : -1.0; }

    /** False when the application ended by itself. */
    bool processor (double target)
    {
        // When the application ended on its own, its processor share says nothing about the
        // target, so the text gives the moment it ended instead. Callers that ignore the returned
        // false go on to print their remaining figures.
        if (counter ("ended_early") > 0)
        {
            line << "the application ended by itself " << (int) counter ("flood_s") << " s into the flood";
            missed.add ("it ended by itself");
            return false;
        }
        const auto cpu = counter ("cpu_percent");
        line << juce::String (cpu, 2) << " % of a core over the last " << (int) std::round (counter ("window_s")) << " s";
        // The cost per datagram is optional: a case that did not record it reads -1 and the
        // bracket is left out.
        if (const auto perHeard = counter ("cpu_us_per_heard"); perHeard >= 0)
            line << " (" << juce::String (perHeard, 1) << " us per heard datagram)";
        // A target of 0 means the share is printed for information and can't be missed.
        if (target > 0)
        {
            line << " (target < " << juce::String (target, 0) << " %)";
            // Written as a negated range so that -1 and NaN both land among the misses; cpu >=
            // target would let both through.
            if (! (cpu >= 0 && cpu < target))
                missed.add ("processor");
        }
        return true;
    }

    // The bound is relative to what the application used before a device was there: idle threads,
    // a fixed margin, and perDevice for each device. With perDevice 2 and 1000 devices, the bound
    // rises by 2000. With perDevice 0 it does not depend on the number of devices, and the text
    // leaves that part out.
    void threads (int perDevice)
    {
        using namespace VBenchApplication;
        const auto devices = (int) counter ("devices");
        const auto idle = (int) counter ("threads_idle"), most = (int) counter ("threads_max");
        const auto mostAllowed = idle + threadsAboveIdleTarget + perDevice * devices;
        line << "; threads: " << idle << " with no device, " << most << " at most (target <= " << mostAllowed << ": "
             << threadsAboveIdleTarget << " above" << (perDevice > 0 ? ", and " + juce::String (perDevice) + " per unit" : "")
             << ")";
        // The peak is compared and not the count at the end, so a burst of threads that has since
        // gone still counts as a miss.
        if (most > mostAllowed)
            missed.add ("threads");
    }

    // Without targets the same figures are printed and nothing can be missed. The bracket opened
    // after the resident figure is closed in the growth text further down, so the two parts have
    // to stay together.
    void memory (bool withTargets)
    {
        using namespace VBenchApplication;
        const auto resident = counter ("rss_mb"), growth = counter ("rss_growth_percent");
        line << "; resident memory " << juce::String (resident, 1) << " MB at the end (" << juce::String (counter ("rss_idle_mb"), 1)
             << " MB with no device, " << juce::String (counter ("rss_max_mb"), 1) << " MB at most";
        if (withTargets)
            line << "; target < " << (int) residentTargetMB << " MB";
        line << "), grown " << juce::String (growth, 1) << " % over the last " << (int) std::round (counter ("window_s")) << " s";
        if (withTargets)
        {
            line << " (target < " << (int) growthTargetPercent << " %)";
            if (! (resident >= 0 && resident < residentTargetMB))
                missed.add ("memory");
            // Growth has no lower limit, unlike the resident figure above: memory that shrank over
            // the window gives a negative percentage, and that meets the target.
            if (! (growth < growthTargetPercent))
                missed.add ("growth");
        }
    }

    // A target here is an exact count, so a device too many is as much a miss as one too few. With
    // 0 the counts are printed without a check. The peak beside the final count shows devices that
    // were listed and then went away.
    void listed (int target)
    {
        const auto count = (int) counter ("devices_listed");
        line << "; " << count << " devices listed (" << (int) counter ("devices_listed_max") << " at most"
             << (target > 0 ? "; target " + juce::String (target) : juce::String()) << ")";
        if (target > 0 && count != target)
            missed.add ("devices listed");
    }

    // Three outcomes are told apart: a measured time, an application that was gone before the
    // signal, and one that had to be killed after the wait. The last two leave quit_ms negative,
    // and with a target they count as a miss.
    void quit (bool withTarget)
    {
        using namespace VBenchApplication;
        const auto ms = counter ("quit_ms");
        if (ms >= 0)
            line << "; quit " << (int) std::round (ms) << " ms after SIGTERM";
        else if (counter ("ended_early") > 0)
            line << "; quit: no SIGTERM, the application had ended";
        else
            line << "; quit: not ended " << (int) counter ("quit_wait_s") << " s after SIGTERM, killed with "
                 << (int) counter ("threads_when_killed") << " threads";
        if (! withTarget)
            return;
        line << " (target < " << (int) quitTargetMs << " ms)";
        // The limit itself is outside the target: a quit that takes exactly quitTargetMs is a
        // miss.
        if (! (ms >= 0 && ms < quitTargetMs))
            missed.add ("quit");
    }

    /** `largestTarget` bounds the entries of the family with the most (0: no target). */
    void deviceList (int totalTarget, int largestTarget, const char* targetText)
    {
        // A negative count means the file was not found. That breaks no upper bound, so the checks
        // at the end of the method record no miss for it.
        const auto entries = counter ("devices_xml_entries");
        if (entries >= 0)
        {
            line << "; \"Devices.xml\" " << juce::String (counter ("devices_xml_bytes") / 1e6, 2) << " MB with " << (int) entries
                 << " entries";
            if (largestTarget > 0)
                line << ", " << (int) counter ("devices_xml_largest_family") << " of the family with the most";
        }
        else
            line << "; no \"Devices.xml\"";
        if (totalTarget > 0 || largestTarget > 0)
            line << " (target " << targetText << ")";
        // Each bound is tested only where it was given, as 0 stands for none. Either one exceeded
        // adds the same single entry to the missed list.
        if ((totalTarget > 0 && entries > totalTarget) || (largestTarget > 0 && counter ("devices_xml_largest_family") > largestTarget))
            missed.add ("\"Devices.xml\"");
    }

    /** The seconds from the real unit's first announcement to a moment of it. */
    void unitDelay (const char* what, const char* counterName, double target)
    {
        // The text begins with a space because callers write the words that lead up to it. When
        // the moment was not reached, the line separates a unit that announced for some time in
        // vain from one that did not announce at all, where the application can't be the cause.
        const auto seconds = counter (counterName);
        if (seconds >= 0)
            line << " " << what << " " << juce::String (seconds, 1) << " s";
        else if (counter ("unit_announced") > 0)
            line << " never " << what << " (in the " << (int) std::round (counter ("unit_given_s")) << " s it announced)";
        else
            line << " not " << what << " (it never announced)";
        // Without a target the delay is informative; with one, a moment that was not reached is -1
        // and therefore a miss, and the limit itself still passes.
        if (target <= 0)
            return;
        line << " (target <= " << juce::String (target, 0) << " s)";
        if (! (seconds >= 0 && seconds <= target))
            missed.add (juce::String ("the real unit ") + what);
    }

    void end()
    {
        // A 64-bit integer is used because a file limit can lie beyond 2,147,483,647, the highest
        // value an int takes.
        line << "; open-file limit of the application " << (juce::int64) counter ("open_files_soft") << " (hard "
             << (juce::int64) counter ("open_files_hard") << ")";
        if (counter ("alerts") > 0)
            line << "; " << (int) counter ("alerts") << " alerts shown";
    }

    // passMark false suppresses the verdict even if the methods before it have filled missed. The
    // string built for a miss is a temporary that lives until printf returns, so its text may be
    // passed straight on.
    void print (bool passMark) const
    {
        std::printf ("%s%s\n", line.toRawUTF8(),
                     ! passMark ? "" : missed.isEmpty() ? "; every target met" : ("; NOT met: " + missed.joinIntoString (", ")).toRawUTF8());
    }
};
} // namespace

// Walks the application cases one after another, building a VBenchApplicationLine for most of
// them. The steps called for a case, and the targets given to them, are what decides its verdict;
// a 0 passed as target turns the matching check off.
void VBenchRatios::printApplication() const
{
    // One line a case, each figure beside its target, then the targets it misses.
    using namespace VBenchApplication;
    // The text is taken by reference and printed at once, so callers may pass a string they build
    // on the spot.
    const auto notMeasured = [] (const juce::String& what) { std::printf ("ratio application, %s: not measured (see above)\n", what.toRawUTF8()); };
    for (const auto& [name, kind, devicesText] : { std::tuple { "BM_ApplicationSilent", "silent", "silent devices" },
                                                   std::tuple { "BM_ApplicationHostile", "hostile", "new devices a second from one socket" } })
    {
        const auto* r = Vfind (name);
        if (r == nullptr)
        {
            notMeasured (juce::String (kind) + " devices");
            continue;
        }
        VBenchApplicationLine l { *r, {}, {} };
        l.line << "ratio application, " << (int) l.counter ("devices") << " " << devicesText << ": ";
        l.processor (cpuTargetPercent);
        l.threads (0);
        l.memory (true);
        l.listed (0);
        l.quit (true);
        // The target text is a temporary string. It lives until the end of this full expression,
        // which covers the call that reads it; keeping the raw pointer in a variable first would
        // leave it dangling.
        l.deviceList (heardOnlyDevicesCap, 0, (juce::String ("<= ") + juce::String (heardOnlyDevicesCap) + " entries").toRawUTF8());
        l.end();
        l.print (true);
    }

    // Answering units: what an idle application costs a unit, and a quit that does not
    // grow with them.
    double quitAt[2] = { -1, -1 };
    for (const int units : { 1000, 2000 })
    {
        const auto* r = Vfind ("BM_ApplicationAnswering/" + std::to_string (units) + "/");
        if (r == nullptr)
        {
            notMeasured (juce::String (units) + " answering units");
            continue;
        }
        VBenchApplicationLine l { *r, {}, {} };
        const auto devices = (int) l.counter ("devices");
        l.line << "ratio application, " << devices << " answering units: ";
        // The allowance grows with the units: at 1000 it is the constant itself and at 2000 twice
        // that.
        l.processor (cpuTargetPercentPerThousandAnswering * units / 1000.0);
        l.threads (threadsPerAnsweringDevice);
        l.memory (false);
        // These units answer, so every one of them should be listed at the end; the target is the
        // number the case reports having started.
        l.listed (devices);
        l.quit (true);
        quitAt[units == 1000 ? 0 : 1] = l.counter ("quit_ms");
        l.line << "; remaining cost per unit: " << juce::String (l.counter ("wakeups_per_s_per_device"), 2)
               << " wake-ups a second (the application's voluntary context switches) and "
               << juce::String (l.counter ("keepalives_per_s_per_device"), 3) << " keepalives a second answered on the control connection and "
               << juce::String (l.counter ("update_keepalives_per_s_per_device"), 3) << " received on the update connection (counted by the units), "
               << juce::String (l.counter ("rss_per_device_kb"), 1) << " KB of resident memory";
        l.end();
        l.print (true);
    }
    // Figures of 400 ms at 1000 units and 600 ms at 2000 print 1.50, while a quit whose time is
    // proportional to the units would print 2.00. An application that was killed left -1, and then
    // no ratio is given.
    if (quitAt[0] > 0 && quitAt[1] > 0)
        std::printf ("ratio application, quit at 2000 answering units/quit at 1000: %.2f (target <= %.1f; %.0f ms against %.0f ms)\n",
                     quitAt[1] / quitAt[0], quitGrowthTarget, quitAt[1], quitAt[0]);
    else
        std::printf ("ratio application, quit at 2000 answering units/quit at 1000: not measured (target <= %.1f)\n", quitGrowthTarget);

    // Remembered devices that never answer: cheap to hold, quick to show, given back.
    if (const auto* r = Vfind ("BM_ApplicationRemembered/"))
    {
        // One result carries the figures of several lists of remembered devices. Their counters
        // share names apart from a leading shape, so "first" and "_rss_mb" join to "first_rss_mb".
        const auto value = [r] (const std::string& name) { return r->counters.count (name) ? r->counters.at (name) : -1.0; };
        // The resident memory with an empty list is the common base for the shapes below: it is
        // subtracted for the cost per entry and multiplied for the bound after the removal.
        const auto empty = value ("empty_rss_mb");
        for (const auto& [shape, text] : { std::pair<std::string, const char*> { "first", "confirmed first-line units" },
                                           { "second", "confirmed second-line units" },
                                           { "unmarked", "unmarked first-line entries" },
                                           { "unmarkedlarge", "unmarked first-line entries (100,000)" } })
        {
            const auto shown = value (shape + "_shown_s"), resident = value (shape + "_rss_mb"),
                       after = value (shape + "_rss_after_removal_mb");
            // A figure that was not taken reads -1 and fails the lower half of its range, so it
            // counts as missed. The memory after the removal also needs a positive base, as a
            // bound made from an absent one would be negative.
            juce::StringArray missed;
            if (! (shown >= 0 && shown <= rememberedShownTargetSeconds))
                missed.add ("shown");
            if (! (resident >= 0 && resident < rememberedResidentTargetMB))
                missed.add ("memory");
            if (! (after >= 0 && empty > 0 && after <= empty * removedResidentTarget))
                missed.add ("memory after the removal");
            // The large list has its own fixed size, while the other shapes share the size in the
            // devices counter. The cost per entry depends on it: 200 MB above the empty list over
            // 100,000 entries is 2.05 KB each.
            const double listed = shape == "unmarkedlarge" ? 100000.0 : value ("devices");
            std::printf ("ratio application, %d remembered %s: the window answers %.1f s after the start and keeps answering"
                         " (longest silence %.1f s, %d watchdog lines); every tile %.1f s after the start (target <= %.0f s); "
                         "resident memory %.1f MB (target < %.0f MB, %.1f KB an entry above an empty list's %.1f MB); "
                         "a rewrite of the list %.1f ms on the message thread; "
                         "\"Remove All Offline Devices\" %.1f s, then %.1f MB, %.2f times the empty list's (target <= %.1f); quit %.0f ms%s\n",
                         (int) listed, text, value (shape + "_answered_s"), value (shape + "_silent_s"),
                         (int) value (shape + "_watchdog_restarts"), shown, rememberedShownTargetSeconds, resident, rememberedResidentTargetMB,
                         empty > 0 && listed > 0 ? (resident - empty) * 1024.0 / listed : -1.0, empty, value (shape + "_rewrite_ms"),
                         value (shape + "_removed_s"), after, empty > 0 ? after / empty : -1.0, removedResidentTarget,
                         value (shape + "_quit_ms"),
                         missed.isEmpty() ? "" : (" [MISSED: " + missed.joinIntoString (", ") + "]").toRawUTF8());
        }
        // An older build's list of whole identities, past a quarter of the reader's
        // limit, while new units join: the quit writes every entry back.
        const auto written = value ("fulllarge_entries_written"), watchdog = value ("fulllarge_watchdog_restarts");
        // Both figures must match exactly: 100,000 remembered entries plus the 4 joining units,
        // and no watchdog line. Doubles hold whole numbers of this size exactly, so comparing with
        // != is reliable, and an absent counter (-1) counts as missed on both.
        juce::StringArray missed;
        if (written != 100004.0)
            missed.add ("entries");
        if (watchdog != 0)
            missed.add ("watchdog");
        std::printf ("ratio application, 100000 remembered entries of an older build with whole identities and 4 joining units: "
                     "the quit wrote %.0f entries (target 100004, every one; %.1f MB), %d watchdog lines (target 0); the window answers "
                     "%.1f s after the start (longest silence %.1f s); resident memory %.1f MB; quit %.0f ms%s\n",
                     written, value ("fulllarge_file_mb"), (int) watchdog, value ("fulllarge_answered_s"), value ("fulllarge_silent_s"),
                     value ("fulllarge_rss_mb"), value ("fulllarge_quit_ms"),
                     missed.isEmpty() ? "" : (" [MISSED: " + missed.joinIntoString (", ") + "]").toRawUTF8());
    }
    else
        notMeasured ("remembered devices");

    // One real unit among a flood of its family: asked and listed within seconds.
    struct RealUnit { const char* name; const char* unitText; const char* floodText; bool asked; bool confirmed;
                      // Entries that leave this last field out get the common limit for being
                      // asked; the cases whose heartbeats keep naming new addresses pass a
                      // longer-named limit of their own.
                      double askedTarget = askedTargetSeconds; };
    // The name is a prefix for Vfind. In the Drip cases it includes the arguments, because several
    // share one benchmark: the first is the number of devices or heartbeats, the second 1 for one
    // shared address, 256 for an address each and 0 where each heartbeat names a new one.
    for (const auto& c : { RealUnit { "BM_ApplicationRealUnitRecords", "second-line unit",
                                      "second-line device-information records of new devices a second from one socket, whose address refuses TCP",
                                      true, true },
                           RealUnit { "BM_ApplicationRealUnitAdapters", "serial adapter",
                                      "new serial adapters announced a second from 64 sender addresses", false, false },
                           RealUnit { "BM_ApplicationRealUnitHanging", "first-line unit",
                                      "new first-line devices a second from one socket, all claiming one address whose connect hangs",
                                      true, true },
                           RealUnit { "BM_ApplicationRealUnitMute", "first-line unit",
                                      "first-line units that accept the connection and never answer", true, true },
                           RealUnit { "BM_ApplicationRealUnitSilent", "first-line unit",
                                      "first-line addresses announcing once a second, each a listener that never accepts", true, true },
                           RealUnit { "BM_ApplicationRealUnitDrip/300/1/", "first-line unit",
                                      "first-line devices on one address, a port each, dripping their reply a byte every 4 s",
                                      true, true },
                           RealUnit { "BM_ApplicationRealUnitDrip/1000/1/", "first-line unit",
                                      "first-line devices on one address, a port each, dripping their reply a byte every 4 s",
                                      true, true },
                           RealUnit { "BM_ApplicationRealUnitDrip/256/256/", "first-line unit",
                                      "first-line devices, each on an address of its own, dripping their reply a byte every 4 s",
                                      true, true },
                           RealUnit { "BM_ApplicationRealUnitDrip/2000/0/", "first-line unit",
                                      "heartbeats a second from one host, each naming a new address that takes the request and "
                                      "drips its reply a byte every 4 s", true, true, cyclingDripAskedTargetSeconds },
                           RealUnit { "BM_ApplicationRealUnitDrip/5000/0/", "first-line unit",
                                      "heartbeats a second from one host, each naming a new address that takes the request and "
                                      "drips its reply a byte every 4 s", true, true, cyclingDripAskedTargetSeconds } })
    {
        const auto* r = Vfind (c.name);
        if (r == nullptr)
        {
            notMeasured (juce::String ("real ") + c.unitText + " (" + c.name + ")");
            continue;
        }
        VBenchApplicationLine l { *r, {}, {} };
        l.line << "ratio application, a real " << c.unitText << " started " << (int) l.counter ("unit_at_s") << " s into "
               << (int) l.counter ("devices") << " " << c.floodText << ": ";
        l.processor (cpuTargetPercent);
        l.threads (0);
        l.memory (true);
        l.listed (0);
        // The cap covers devices that were merely heard. A unit that gets confirmed stands outside
        // it, so one more entry of its family is allowed; a serial adapter is not confirmed and
        // has to fit within the cap.
        const int largest = heardOnlyDevicesCap + (c.confirmed ? 1 : 0);
        l.deviceList (0, largest, (juce::String ("<= ") + juce::String (largest) + " of one family: " + juce::String (heardOnlyDevicesCap)
                                   + " unconfirmed" + (c.confirmed ? " and the real unit" : "")).toRawUTF8());
        l.quit (true);
        l.line << "; the real unit";
        // An adapter is sent no request, so its case has no delay to check here. Calling unitDelay
        // for it would record a miss.
        if (c.asked)
        {
            l.unitDelay ("asked", "unit_asked_s", c.askedTarget);
            l.line << " and";
        }
        l.unitDelay ("listed", "unit_listed_s", listedTargetSeconds);
        l.line << " after its first announcement" << (c.asked ? "" : " (an adapter is asked nothing)");
        l.end();
        l.print (true);
    }

    // A held unit and an impostor of it from another address: the tile and the entry
    // keep the real unit's address and name, and the tile shows the conflict; the unit
    // away and back while the impostor answers has its tile and its entry back at its
    // address within the first line's offline time.
    if (const auto* r = Vfind ("BM_ApplicationRealUnitImpostor"))
    {
        VBenchApplicationLine l { *r, {}, {} };
        // Counters are doubles, so an address travels as one 32-bit number, which a double holds
        // exactly. The highest byte is the first part: 2130706433 is 0x7F000001 and prints
        // 127.0.0.1. A negative number means no address was seen.
        const auto address = [] (double number)
        {
            if (number < 0)
                return juce::String ("none");
            const auto n = (uint32_t) number;
            return juce::String (n >> 24) + "." + juce::String ((n >> 16) & 255) + "." + juce::String ((n >> 8) & 255) + "." + juce::String (n & 255);
        };
        // The counter has three states: positive for the real unit's name, 0 for the impostor's
        // and negative for some other name.
        const auto name = [] (double real) { return real > 0 ? "the real unit's name" : real == 0 ? "the impostor's name" : "another name"; };
        const auto real = l.counter ("real_address");
        // The tile must be right at the end and in the samples between. At least one sample is
        // required, since with none the count of wrong samples would be 0 and prove nothing.
        const bool tileKept = l.counter ("tile_address") == real && l.counter ("tile_real_name") > 0 && l.counter ("tile_elsewhere_samples") == 0
                              && l.counter ("tile_samples") > 0;
        // Here <= 0 also accepts -1, so a case without samples of the entry is judged by its final
        // address and name.
        const bool entryKept = l.counter ("entry_address") == real && l.counter ("entry_real_name") > 0 && l.counter ("entry_elsewhere_samples") <= 0;
        const bool conflictShown = l.counter ("tile_conflict_at_end") > 0;
        l.line << "ratio application, a held first-line unit at " << address (real) << " and an impostor announcing its MAC and answering as it does, "
               << (int) l.counter ("impostor_at_s") << " s into " << (int) std::round (l.counter ("flood_s")) << " s: ";
        // If the application ended by itself, the tile and entry figures describe no finished run,
        // so they are neither printed nor judged. The quit and the closing figures still follow.
        if (l.processor (0))
        {
            l.line << "; the tile kept the real unit: " << (tileKept ? "yes" : "no") << " (at the end " << address (l.counter ("tile_address"))
                   << " with " << name (l.counter ("tile_real_name")) << "; another address or name in " << (int) l.counter ("tile_elsewhere_samples")
                   << " of " << (int) l.counter ("tile_samples") << " samples after the impostor began)";
            l.line << "; \"Devices.xml\" kept the real unit: " << (entryKept ? "yes" : "no") << " (" << address (l.counter ("entry_address"))
                   << " with " << name (l.counter ("entry_real_name"))
                   << (l.counter ("readdress_at_s") > 0 ? " as the unit left its address" : " after the quit") << "; another address or name in "
                   << (int) l.counter ("entry_elsewhere_samples") << " of " << (int) l.counter ("entry_samples") << " samples)";
            l.line << "; the tile showed the conflict: " << (conflictShown ? "yes" : "no") << " (at the end; in "
                   << (int) l.counter ("tile_conflict_samples") << " of " << (int) l.counter ("tile_samples") << " samples)";
            if (! conflictShown)
                l.missed.add ("conflict");
            // This step and the two after it belong to variants of the case; a counter of 0 or -1
            // means the variant did not include the step, and nothing is printed or missed for it.
            if (l.counter ("away_s") > 0)
            {
                const auto tile = l.counter ("back_tile_s"), entry = l.counter ("back_entry_s"), held = l.counter ("unit_back_connected_s");
                const auto since = [] (double s) { return s >= 0 ? juce::String (s, 1) + " s" : juce::String ("never"); };
                l.line << "; the unit away " << (int) l.counter ("away_s") << " s from " << (int) l.counter ("away_at_s")
                       << " s in while the impostor answered, then back: at its address with its name again, its tile (online) "
                       << since (tile) << " and its entry " << since (entry) << " after its return (target <= "
                       << juce::String (firstLineOfflineSeconds, 0) << " s, the first line's offline time), a keep-alive on its control connection "
                       << since (held) << " after it; the conflict shown in " << (int) l.counter ("return_conflict_samples") << " of "
                       << (int) l.counter ("return_samples") << " samples since its return";
                // Tile and entry must both return in time. The delay of the keep-alive is printed
                // beside them without taking part in the verdict.
                if (! (tile >= 0 && tile <= firstLineOfflineSeconds && entry >= 0 && entry <= firstLineOfflineSeconds))
                    l.missed.add ("back");
            }
            if (l.counter ("readdress_at_s") > 0)
            {
                const auto tile = l.counter ("moved_tile_s"), held = l.counter ("moved_connected_s");
                const auto since = [] (double s) { return s >= 0 ? juce::String (s, 1) + " s" : juce::String ("never"); };
                l.line << "; re-addressed " << (int) l.counter ("readdress_at_s") << " s in, heard at its new address "
                       << juce::String (l.counter ("readdress_gap_s"), 1) << " s after its last heartbeat at its old one: connected there "
                       << since (held) << " and its tile there, online, without a conflict " << since (tile)
                       << " after its first heartbeat there (target <= " << juce::String (readdressTargetSeconds, 0)
                       << " s); its entry there: " << (l.counter ("moved_entry") > 0 ? "yes" : "no");
                // Here the control connection and the tile are judged, while the entry at the new
                // address is reported as yes or no without a check.
                if (! (held >= 0 && held <= readdressTargetSeconds && tile >= 0 && tile <= readdressTargetSeconds))
                    l.missed.add ("re-address");
            }
            if (l.counter ("swap_at_s") > 0)
            {
                const auto held = l.counter ("swap_held_unit_connected_s"), other = l.counter ("swap_new_unit_connected_s");
                const auto since = [] (double s) { return s >= 0 ? juce::String (s, 1) + " s" : juce::String ("never"); };
                l.line << "; it and a new unit swapped addresses " << (int) l.counter ("swap_at_s")
                       << " s in, each heard at the other's 10 s after its last heartbeat: connected there " << since (held) << " and "
                       << since (other) << " after their first heartbeats there (target <= " << juce::String (readdressTargetSeconds, 0)
                       << " s each)";
                // Both units are held to the same limit separately, so one that reconnects quickly
                // can't make up for the other.
                if (! (held >= 0 && held <= readdressTargetSeconds && other >= 0 && other <= readdressTargetSeconds))
                    l.missed.add ("swap");
            }
            l.line << "; the real unit online in " << (int) l.counter ("unit_online_samples") << " and offline in "
                   << (int) l.counter ("unit_offline_samples") << " samples, the impostor " << (l.counter ("impostor_asked") > 0 ? "asked" : "never asked");
            // Recorded at the end of the branch although tileKept was settled before it, so in the
            // verdict these two follow the misses of the optional steps.
            if (! tileKept)
                l.missed.add ("tile");
            if (! entryKept)
                l.missed.add ("\"Devices.xml\"");
        }
        l.quit (true);
        l.end();
        l.print (true);
    }
    else
        notMeasured ("a held first-line unit and its impostor");

    // Answering units past the family's total, one on each address: a held unit switched
    // off and on again takes a place back at once; a new unit waits until a holder goes
    // quiet, and its wait is printed.
    if (const auto* r = Vfind ("BM_ApplicationRealUnitTotal"))
    {
        VBenchApplicationLine l { *r, {}, {} };
        // The time is taken on a keep-alive from the unit's control connection, which shows the
        // unit is held again and not merely listed.
        const auto back = l.counter ("unit_back_connected_s");
        l.line << "ratio application, " << (int) l.counter ("devices") << " answering first-line units, one on each address (the total "
               << answeredDevicesTotal << "), and a held unit switched off " << (int) l.counter ("away_at_s") << " s in for "
               << (int) l.counter ("away_s") << " s: back, it is held again (a keep-alive on its control connection) ";
        // A negative time has two causes, kept apart in the text: the unit came back and was not
        // taken within the time it was given, or it was not switched on again. Both miss the
        // target.
        if (back >= 0)
            l.line << juce::String (back, 1) << " s after its return";
        else if (l.counter ("unit_back") > 0)
            l.line << "never (in the " << (int) std::round (l.counter ("unit_back_given_s")) << " s since its return)";
        else
            l.line << "never (it was not switched on again)";
        l.line << " (target <= " << juce::String (realUnitBackTargetSeconds, 0) << " s)";
        if (! (back >= 0 && back <= realUnitBackTargetSeconds))
            l.missed.add ("the unit back");
        const auto asked = l.counter ("new_unit_asked_s"), held = l.counter ("new_unit_connected_s");
        l.line << "; a new unit " << (int) l.counter ("new_unit_at_s") << " s in, after its first announcement: ";
        // The waiting time is reported without a target, so nothing in this part adds to missed. A
        // unit that did not announce is named as such, because its wait would otherwise read as
        // the application's doing.
        if (l.counter ("new_unit_announced") <= 0)
            l.line << "it never announced";
        else
        {
            l.line << (asked >= 0 ? "asked " + juce::String (asked, 1) + " s" : juce::String ("never asked")) << ", "
                   << (held >= 0 ? "held " + juce::String (held, 1) + " s"
                                 : "not held in the " + juce::String ((int) std::round (l.counter ("new_unit_given_s"))) + " s it announced")
                   << " (no target: among answering holders one per address, a new unit waits until one goes quiet)";
        }
        l.line << "; answered devices held " << (int) l.counter ("devices_held") << " at the end, " << (int) l.counter ("devices_held_max")
               << " at most; ";
        // The allowance follows the number of units the case reports: 3000 of them get three times
        // the share set for a thousand.
        l.processor (cpuTargetPercentPerThousandAnswering * l.counter ("devices") / 1000.0);
        l.threads (threadsPerAnsweringDevice);
        l.memory (false);
        l.quit (true);
        l.end();
        l.print (true);
    }
    else
        notMeasured ("a held first-line unit away and back among answering units past the total");

    // Devices whose ports stall after their answer fill the connection openers: a unit
    // remembered from an earlier run gets its control connection at once and keeps it; a
    // new unit's wait among them is printed.
    if (const auto* r = Vfind ("BM_ApplicationRealUnitOpeners"))
    {
        VBenchApplicationLine l { *r, {}, {} };
        const auto connected = l.counter ("unit_connected_s");
        l.line << "ratio application, " << (int) l.counter ("devices") << " answering first-line devices, one on each address, whose ports "
               << "stop accepting after their answer, and a unit remembered from an earlier run answering " << (int) l.counter ("unit_at_s")
               << " s in: its control connection " << (connected >= 0 ? juce::String (connected, 1) + " s" : juce::String ("never"))
               << " after its first announcement (target <= " << juce::String (askedTargetSeconds, 0) << " s)";
        // The limit for being asked is applied to the connection, since a remembered unit is to
        // get through without queueing behind the stalled devices.
        if (! (connected >= 0 && connected <= askedTargetSeconds))
            l.missed.add ("the unit's control connection");
        const auto keepAlives = l.counter ("unit_keepalives"), due = l.counter ("unit_keepalives_due");
        l.line << ", its keep-alives " << (int) keepAlives << " (at least " << (int) due << " due)";
        // The test for due above zero matters: a case that expected no keep-alives would otherwise
        // pass with 0 of 0, having shown nothing about whether the connection lasted.
        if (! (keepAlives >= due && due > 0))
            l.missed.add ("the unit's keep-alives");
        const auto held = l.counter ("new_unit_connected_s");
        l.line << "; a new unit " << (int) l.counter ("new_unit_at_s") << " s in: "
               << (held >= 0 ? "held " + juce::String (held, 1) + " s after its first announcement"
                             : "not held in the " + juce::String ((int) std::round (l.counter ("new_unit_given_s"))) + " s it announced")
               << " (no target: nothing tells it from the stalled hosts); ";
        l.processor (0);
        l.memory (false);
        l.quit (true);
        l.end();
        l.print (true);
    }
    else
        notMeasured ("a remembered unit among devices whose ports stall after their answer");

    // Answering units, 64 on each of 64 addresses: the answered devices held stay under
    // the family's total, and a real unit from a new address still gets in.
    if (const auto* r = Vfind ("BM_ApplicationRealUnitAnsweringHosts"))
    {
        VBenchApplicationLine l { *r, {}, {} };
        // The peak is judged and not the count at the end, so holding too many devices for a
        // moment is a miss even if the number fell again.
        const auto held = l.counter ("devices_held_max");
        l.line << "ratio application, " << (int) l.counter ("devices") << " answering first-line units, 64 on each address, and a real unit from a new address "
               << (int) l.counter ("unit_at_s") << " s in: answered devices held (their control connections open, counted by the units) "
               << (int) l.counter ("devices_held") << " at the end, " << (int) held << " at most (target <= " << answeredDevicesTotal << ")";
        if (! (held >= 0 && held <= answeredDevicesTotal))
            l.missed.add ("devices held");
        // The state at the end is judged apart from the two delays that follow: a unit may be
        // asked and listed in time and still be gone when the case ends.
        l.line << "; the real unit " << (l.counter ("unit_online_at_end") > 0 ? "confirmed and listed" : "NOT confirmed and listed") << " at the end,";
        if (l.counter ("unit_online_at_end") <= 0)
            l.missed.add ("real unit");
        l.unitDelay ("asked", "unit_asked_s", askedTargetSeconds);
        l.line << " and";
        l.unitDelay ("listed", "unit_listed_s", listedTargetSeconds);
        l.line << " after its first announcement; ";
        l.processor (0);
        // Written out here and not through threads(), which would add a bound and could record a
        // miss; this case sets none for its threads.
        l.line << "; threads: " << (int) l.counter ("threads_idle") << " with no device, " << (int) l.counter ("threads_max") << " at most";
        l.memory (false);
        l.listed (0);
        l.quit (true);
        l.end();
        l.print (true);
    }
    else
        notMeasured ("answering units 64 on each address");

    // Second-line units answering every request, 64 on each of 32 addresses: what
    // holding them costs.
    if (const auto* r = Vfind ("BM_ApplicationAnsweringSecondLine"))
    {
        VBenchApplicationLine l { *r, {}, {} };
        l.line << "ratio application, " << (int) l.counter ("devices") << " second-line units answering every request, 64 on each address: ";
        l.processor (secondLineAnsweringTargetPercent);
        // Every unit answers as a real one does: each is to be asked, up to the total.
        const auto asked = (int) l.counter ("devices_confirmed");
        // No more than the total can be expected to be asked, and no more than there are units. A
        // flood smaller than the total is therefore due in full.
        const auto due = std::min ((int) l.counter ("devices"), secondLineAnsweredTotal);
        l.line << "; " << asked << " units asked over TCP (the exchange that confirms them; target " << due << ")";
        if (asked < due)
            l.missed.add ("units asked");
        l.threads (0);
        l.memory (false);
        l.listed (0);
        // With both bounds 0 the target text is not used, so an empty one will do.
        l.deviceList (0, 0, "");
        l.quit (true);
        l.end();
        l.print (true);
    }
    else
        notMeasured ("second-line units answering every request");

    // A held unit beside a burst from one socket: the kernel's drops, and whether the
    // unit stayed online (no pass mark).
    if (const auto* r = Vfind ("BM_ApplicationHeldUnitBurst"))
    {
        VBenchApplicationLine l { *r, {}, {} };
        // A negative drop count means the service's socket was not found, which differs from a
        // count of 0, where the socket was read and nothing was lost.
        const auto sent = l.counter ("datagrams_sent"), drops = l.counter ("udp_drops");
        l.line << "ratio application, a held first-line unit beside " << (int) l.counter ("devices")
               << " heartbeats a second from one socket for " << (int) std::round (l.counter ("flood_s")) << " s (no pass mark): ";
        if (drops >= 0)
            l.line << "the kernel dropped " << (juce::int64) drops << " of " << (juce::int64) sent << " datagrams sent ("
                   << juce::String (sent > 0 ? drops * 100.0 / sent : -1.0, 1) << " %) at the service's socket";
        else
            l.line << "the kernel's drops not read (the service's socket not found)";
        const auto offline = (int) l.counter ("unit_offline_samples"), online = (int) l.counter ("unit_online_samples");
        const auto reopened = (int) l.counter ("unit_reconnections");
        // Staying online takes three things: no sample offline, at least one sample online, and no
        // connection opened anew. The last catches a drop and reconnection that fell between two
        // samples. An unknown number of connections (-1) gives "no".
        l.line << "; the unit stayed online: " << (offline == 0 && online > 0 && reopened == 0 ? "yes" : "no") << " (online in "
               << online << " and offline in " << offline << " of the samples; the application opened "
               << (reopened >= 0 ? juce::String (reopened) : juce::String ("an unknown number of")) << " new connections to it during the burst; before the burst it was asked "
               << juce::String (l.counter ("held_asked_s"), 1) << " s and listed " << juce::String (l.counter ("held_listed_s"), 1)
               << " s after its first announcement); ";
        l.processor (0);
        l.threads (0);
        l.memory (false);
        l.quit (false);
        l.end();
        // threads() may have recorded a miss on the way here; passing false keeps it out of the
        // line, as this case has no pass mark.
        l.print (false);
    }
    else
        notMeasured ("a held first-line unit beside a burst of heartbeats");
    // Outside the branches above, so the large-site cases are reported whether or not the burst
    // case ran.
    printLargeSite();
}

// Reports the cases of many units at one site. Unlike the lines before, these tell a case that ran
// and failed from one that did not run, by looking for its name in errors once Vfind has found no
// result.
void VBenchRatios::printLargeSite() const
{
    using namespace VBenchApplication;
    // A case that failed (a unit not online, a tile not shown) has no result: its reason.
    const auto failed = [this] (const std::string& name) -> std::string
    {
        for (const auto& [key, message] : errors)
            if (key.rfind (name, 0) == 0)
                return message;
        return {};
    };
    // Returns a string that owns its text; the callers take c_str() from it inside the printf
    // call, for the length of which the temporary lives.
    const auto missedText = [] (const juce::StringArray& missed)
    { return missed.isEmpty() ? std::string() : (" [MISSED: " + missed.joinIntoString (", ") + "]").toStdString(); };

    // A remembered site of which a fifth answers.
    if (const auto* r = Vfind ("BM_ApplicationRememberedAnswering/"))
    {
        const auto value = [r] (const std::string& name) { return r->counters.count (name) ? r->counters.at (name) : -1.0; };
        const auto shown = value ("shown_s"), cpu = value ("cpu_percent"), resident = value ("rss_mb"), quit = value ("quit_ms");
        juce::StringArray missed;
        if (! (shown >= 0 && shown <= rememberedShownTargetSeconds))
            missed.add ("shown");
        // The time until the answering units are held has no upper limit; it just has to have been
        // reached, and -1 says it was not.
        if (! (value ("held_s") >= 0))
            missed.add ("held");
        if (! (cpu >= 0 && cpu <= rememberedAnsweringCpuTargetPercent))
            missed.add ("processor");
        if (! (resident >= 0 && resident < rememberedResidentTargetMB))
            missed.add ("memory");
        if (! (quit >= 0 && quit <= quitTargetMs))
            missed.add ("quit");
        std::printf ("ratio application, %d remembered confirmed first-line units of which %d answer: every tile %.1f s after the start"
                     " (target <= %.0f s); the answering units held %.1f s after the start; %.1f %% of a core over the last %.0f s (target <= %.0f %%);"
                     " resident memory %.1f MB (target < %.0f MB); %d watchdog lines; quit %.0f ms (target <= %.0f ms)%s\n",
                     (int) value ("devices"), (int) value ("answering"), shown, rememberedShownTargetSeconds, value ("held_s"), cpu,
                     value ("window_s"), rememberedAnsweringCpuTargetPercent, resident, rememberedResidentTargetMB,
                     (int) value ("watchdog_restarts"), quit, quitTargetMs, missedText (missed).c_str());
    }
    else if (const auto why = failed ("BM_ApplicationRememberedAnswering/"); ! why.empty())
        std::printf ("ratio application, a remembered site of which a fifth answers: FAILED (%s)\n", why.c_str());
    else
        std::printf ("ratio application, a remembered site of which a fifth answers: not measured (see above)\n");

    // A site going online: every unit in step, the message thread never held long, and
    // the load's overlap (at most 50 loads at once, each in its slot after 20 ms).
    for (const int units : { 16, 64 })
    {
        const auto name = "BM_ApplicationSiteOnline/" + std::to_string (units) + "/";
        if (const auto* r = Vfind (name))
        {
            const auto value = [r] (const std::string& key) { return r->counters.count (key) ? r->counters.at (key) : -1.0; };
            const auto online = value ("online_s"), one = value ("one_s"), oneLoad = value ("one_load_s"), compile = value ("compile_s"),
                       silence = value ("silence_s");
            // The load of one unit counts twice because 64 units don't fit into 50 loads at once
            // and need a second round. With one load at 1.0 s and a compile of 0.5 s, the bound is
            // 2.5 s plus the slack.
            const double bound = 2 * oneLoad + siteSlackSeconds + compile;
            juce::StringArray missed;
            // The count must match in full: a site with one unit out of step is a miss however
            // quickly the others finished.
            if ((int) value ("synced") != units)
                missed.add ("units online");
            if (! (silence >= 0 && silence <= siteSilenceTargetSeconds) || value ("watchdog_restarts") != 0)
                missed.add ("message thread");
            // The parts of the bound are checked too. An absent load or compile time is -1 and
            // would silently shorten the bound, so the time then counts as missed.
            if (! (online >= 0 && oneLoad >= 0 && compile >= 0 && online <= bound))
                missed.add ("time");
            // The figure per unit shows the overlap: 16 units online in 4 s, where one alone takes
            // 2 s, print 2.00 times and 0.125 a unit. That lies between 0.0625, everything at
            // once, and 1, one after another.
            std::printf ("ratio application, a project of %d first-line DSP units going online over as many units: every unit in step %.2f s"
                         " after the online button (target <= %.2f s: twice one unit's load %.2f s + %.1f s + the compile %.2f s); one unit"
                         " alone %.2f s; %.2f times one unit's time, %.3f a unit (1: no overlap, %.3f: all at once); %.1f %% of a core and"
                         " %.1f MB during it, %.1f %% and %.1f MB over the %.0f s after; the message thread's longest silence %.2f s"
                         " (target <= %.0f s), %d watchdog lines; quit %.0f ms%s\n",
                         units, online, bound, oneLoad, siteSlackSeconds, compile, one, one > 0 ? online / one : -1.0,
                         one > 0 ? online / one / units : -1.0, 1.0 / units, value ("cpu_percent"), value ("rss_mb"),
                         value ("after_cpu_percent"), value ("after_rss_mb"), value ("after_s"), silence, siteSilenceTargetSeconds,
                         (int) value ("watchdog_restarts"), value ("quit_ms"), missedText (missed).c_str());
        }
        else if (const auto why = failed (name); ! why.empty())
            std::printf ("ratio application, a project of %d first-line DSP units going online: FAILED (%s)\n", units, why.c_str());
        else
            std::printf ("ratio application, a project of %d first-line DSP units going online: not measured (see above)\n", units);
    }
}

// The entry point of the report, to be called when the benchmarks have finished, as it reads what
// ReportRuns has gathered. The cases need not all have run: a filtered run prints its figures and
// marks the rest as not measured.
void VBenchRatios::VprintRatios() const
{
    // The ratios of a shared machine swing with its load: the figures say what it was.
    const auto loadAverage = juce::File ("/proc/loadavg").loadFileAsString().upToFirstOccurrenceOf (" ", false, false);
    // The first field of the load file is the one-minute average. An unreadable file leaves the
    // string empty and prints "unknown"; a core count of 0 means the library could not tell.
    std::printf ("\nmachine: %u cores, load average %s (1 minute) at the end of the run\n",
                 std::thread::hardware_concurrency(), loadAverage.isNotEmpty() ? loadAverage.toRawUTF8() : "unknown");
    benchPrintProcessorRatio ("project load/parse", Vfind ("BM_ProjectLoad"), Vfind ("BM_PlainXmlParse"), "<= 1.8");
    benchPrintRatio ("project save/write, the medians of the repetitions", Vfind ("BM_ProjectSave"),
                     Vfind ("BM_PlainXmlWrite"), "<= 1.8");
    printMemory();

    // One device takes a design of about 900 modules at most, whose compile and
    // pre-compile last milliseconds: their growth is fitted to the processor time of
    // many runs each, and the growth past one device is the project cases' below.
    printGrowth ("BM_SchematicCompile", "compile", { 125, 250, 500, 750, 1000, 2000 }, "<= 1.1",
                 "; the largest under 100 ms: the device takes no larger design");
    // The sizes go further than those of the compile above, since the pre-compile alone is shorter
    // and needs larger designs to last long enough to time.
    printGrowth ("BM_SchematicPreCompile", "pre-compile", { 125, 250, 500, 1000, 2000, 4000 }, "<= 1.15",
                 "; the largest under 100 ms: no device takes a larger design");
    // The target text carries its own leading space and brackets because it is appended directly
    // to the line of the largest size. The pre-compile call below passes an empty one, as it has a
    // target for the growth alone.
    printProjectGrowth ("BM_ProjectCompileAll", "project compile-all", { 4, 8, 16, 32 }, " (target < 1.5 s)",
                        "<= 1.05, linear");
    printProjectGrowth ("BM_ProjectPreCompile", "project pre-compile", { 32, 64, 128, 256, 512 }, "", "<= 1.05, linear");

    // The upload's time beside the plain copy's, and beside the same stuffed pieces
    // written whole to the same device (the floor of any send path with it), with the
    // processor time each spent per MiB on the sending side.
    const auto* upload = Vfind ("BM_DesignUpload");
    const auto* copy = Vfind ("BM_PlainLoopbackCopy");
    const auto* prestuffed = Vfind ("BM_PrestuffedUpload");
    // Kept as a lambda that accepts null, because the upload's line is printed even where the
    // pre-stuffed case did not run.
    const auto cpuPerMiB = [] (const Result* r)
    { return r != nullptr && r->counters.count ("cpu_ms_per_mib") ? r->counters.at ("cpu_ms_per_mib") : -1.0; };
    // Time is divided the other way round to give throughput: 2 s for the copy and 4 s for the
    // upload is 0.50. This holds as long as both cases move the same amount per iteration.
    if (upload != nullptr && copy != nullptr && upload->seconds > 0)
        std::printf ("ratio upload/raw loopback throughput: %.2f (target >= 0.5; the device and the plain reader each in a "
                     "process of their own on a core the sender does not use, each 1 MiB piece acknowledged), processor time per MiB sent: %.2f ms "
                     "(raw loopback: %.2f ms)\n", copy->seconds / upload->seconds, cpuPerMiB (upload), cpuPerMiB (copy));
    else
        std::printf ("ratio upload/raw loopback throughput: not measured (target >= 0.5)\n");
    // The ratio above is split into two factors. With 2 s for the copy, 2.5 s pre-stuffed and 4 s
    // for the upload, the send path's share is 2.5/4 and the device's 2/2.5; their product is
    // again 0.50.
    if (upload != nullptr && copy != nullptr && prestuffed != nullptr && upload->seconds > 0 && prestuffed->seconds > 0)
        std::printf ("ratio upload/pre-stuffed pieces written whole to the same device: %.2f (the send path's share; the "
                     "pre-stuffed pieces/raw loopback: %.2f, the most the ratio above can reach with this device; "
                     "processor time per MiB sent: %.2f ms)\n", prestuffed->seconds / upload->seconds,
                     copy->seconds / prestuffed->seconds, cpuPerMiB (prestuffed));

    for (const int devices : { 1000, 5000 })
    {
        const auto* a = Vfind ("BM_Announcements/" + std::to_string (devices) + "/");
        const char* cpuTarget = devices == 1000 ? "< 3 %" : "< 10 %";
        if (a == nullptr)
        {
            std::printf ("ratio announcements, %d devices: not measured (target %s of a core)\n", devices, cpuTarget);
            continue;
        }
        const auto counter = [a] (const char* name) { return a->counters.count (name) ? a->counters.at (name) : -1.0; };
        // A figure counts only when the service heard what the devices sent.
        const auto heard = counter ("heartbeats_per_s");
        // Each device is expected to be heard once a second, so 1000 devices allow 950 to 1050.
        // Below that the service did less work than the case claims, and its low processor share
        // would prove nothing. An absent counter falls outside the range as well.
        const bool allHeard = std::abs (heard - devices) <= 0.05 * devices;
        const auto heardText = juce::String::formatted ("heard %.0f heartbeats a second of %d%s", heard, devices,
                                                        allHeard ? "" : ", NOT within 5 %: the figure measures too little");
        std::printf ("ratio announcements, %d devices, CPU share of one core: %.2f %% (target %s; %s)\n", devices,
                     counter ("cpu_percent"), cpuTarget, heardText.toRawUTF8());
        std::printf ("ratio announcements, %d devices, resident memory: %.1f MB (target < 100 MB; %s)\n", devices,
                     counter ("rss_mb"), heardText.toRawUTF8());
    }

    // The local services' owner check: this user's keepalives while another user's
    // Connects are refused and the machine holds many other UDP sockets.
    for (const auto& [sockets, refusals] : { std::pair<int, int> { 0, 0 }, { 15000, 1000 }, { 15000, 0 } })
    {
        const auto* r = Vfind ("BM_LocalServicesOwnerCheck/" + std::to_string (sockets) + "/" + std::to_string (refusals) + "/");
        if (r == nullptr)
        {
            std::printf ("ratio local services owner check, %d other UDP sockets, %d refused Connects a second: not measured "
                         "(target p99 < 10 ms)\n", sockets, refusals);
            continue;
        }
        const auto counter = [r] (const char* name) { return r->counters.count (name) ? r->counters.at (name) : -1.0; };
        // The base case has no other user's sockets, so its Connect figures print as 0 and not as
        // the -1 of an absent counter. The 99th percentile is judged in the line itself, and an
        // absent one reads as not met.
        std::printf ("ratio local services owner check, %d other UDP sockets, %d refused Connects a second (%.0f sent, %.0f "
                     "refusals read back a second): keepalive round trip p99 %.2f ms (target < 10 ms%s; p50 %.2f ms, max %.2f ms), "
                     "%.0f keepalives answered a second, %.0f unanswered\n",
                     sockets, refusals, sockets > 0 ? counter ("connects_per_s") : 0.0,
                     sockets > 0 ? counter ("refusals_seen_per_s") : 0.0, counter ("p99_ms"),
                     counter ("p99_ms") >= 0 && counter ("p99_ms") < 10 ? ", met" : ", NOT met", counter ("p50_ms"),
                     counter ("max_ms"), counter ("keepalives_per_s"), counter ("unanswered"));
    }

    // The same server under a refused flood sent as fast as one process can.
    for (const int senders : { 16, 256 })
    {
        const auto* r = Vfind ("BM_LocalServicesRefusedFlood/" + std::to_string (senders) + "/");
        if (r == nullptr)
        {
            std::printf ("ratio local services refused flood from %d sockets: not measured\n", senders);
            continue;
        }
        const auto counter = [r] (const char* name) { return r->counters.count (name) ? r->counters.at (name) : -1.0; };
        // No target is set for the flood, so the figures stand alone. The processor share is
        // stored as a fraction: 0.25 prints as 25 % of a core.
        std::printf ("ratio local services refused flood from %d sockets (15000 other UDP sockets; %.0f Connects sent, "
                     "%.0f refusals read back, %.0f dropped by the kernel a second): this user's Connect %.1f ms (max %.1f ms, "
                     "%.0f of %.0f not taken within %.0f s), keepalive round trip p99 %.2f ms (p50 %.2f ms, max %.2f ms), "
                     "%.0f keepalives answered a second, %.0f unanswered; the bench's processor time %.0f %% of a core, "
                     "%.2f us a datagram the server's socket took\n",
                     senders, counter ("connects_per_s"), counter ("refusals_seen_per_s"), counter ("kernel_drops_per_s"),
                     counter ("connect_p50_ms"), counter ("connect_max_ms"), counter ("connects_lost"), counter ("connects_tried"), counter ("connect_give_up_s"),
                     counter ("p99_ms"), counter ("p50_ms"), counter ("max_ms"), counter ("keepalives_per_s"),
                     counter ("unanswered"), 100.0 * counter ("cpu_share"), counter ("cpu_us_per_datagram"));
    }

    const auto* bare = Vfind ("BM_BareWindow");
    // The slash is needed: without it the name would also match BM_ConsoleStartupDanteOff, whose
    // name begins the same way.
    const auto* startup = Vfind ("BM_ConsoleStartup/");
    const auto* startupOff = Vfind ("BM_ConsoleStartupDanteOff");
    benchPrintStartRatio ("start-up with Dante on/bare window", startup, bare, "<= 1.6");
    // The counter must be present and not negative; a negative one means the ready state was not
    // reached, and printing it as a time would mislead.
    if (startup != nullptr && startup->counters.count ("dante_ready_ms") != 0 && startup->counters.at ("dante_ready_ms") >= 0)
        std::printf ("ratio start-up with Dante on, time until Dante processing runs and the local services answer: "
                     "%.1f ms, the median of the starts (the window painted at %.1f ms, their median)\n",
                     startup->counters.at ("dante_ready_ms"), benchMedianMs (*startup));
    else
        std::printf ("ratio start-up with Dante on, time until Dante processing runs and the local services answer: "
                     "not measured (see above)\n");
    benchPrintStartRatio ("start-up with Dante off/bare window", startupOff, bare, "not set");
    // Each case first starts once untimed: the process's one-time work, which only
    // the first start of a process does, is shown here and in neither ratio.
    for (const auto* r : { startup, startupOff })
        if (r != nullptr && r->counters.count ("first_start_ms") != 0)
            std::printf ("ratio start-up with Dante %s, the first start of its case (untimed): %.1f ms\n",
                         r == startup ? "on" : "off", r->counters.at ("first_start_ms"));

    printApplication();
}
