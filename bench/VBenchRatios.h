#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

/**
    Collects every run's time per iteration (and its counters) by benchmark name, so
    that the ratios against the plain work can be printed once all have run.
*/
class VBenchRatios : public benchmark::ConsoleReporter
{
public:
    struct Result
    {
        double seconds = 0;      ///< real time per iteration
        double cpuSeconds = 0;   ///< processor time of the benchmark's thread per iteration
        std::map<std::string, double> counters;
    };

    void ReportRuns (const std::vector<Run>& runs) override;

    /** The result of the benchmark whose name starts with `name`, or null. */
    const Result* Vfind (const std::string& name) const;

    /** Prints one line per ratio the benchmarks give, with its target. */
    void VprintRatios() const;

private:
    void printMemory() const;
    /** One line for each case of the whole application under announcing devices. */
    void printApplication() const;
    /** The cases of a large site: a remembered site that answers, and a site going online. */
    void printLargeSite() const;
    /** `shortReason` follows the largest time when that is under 100 ms. */
    void printGrowth (const std::string& benchmarkName, const char* what, const std::vector<int>& sizes,
                      const char* exponentTarget, const char* shortReason) const;
    void printProjectGrowth (const std::string& benchmarkName, const char* what, const std::vector<int>& sizes,
                             const char* largestTarget, const char* exponentTarget) const;

    std::map<std::string, Result> results;
    std::map<std::string, std::string> errors;   ///< why a run measured nothing, by benchmark name
};
