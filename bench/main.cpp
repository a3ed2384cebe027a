#include "testing/OffscreenPlatform.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace {

// Each benchmark of ours against its floor, run in the same process: it may take at most
// `limit` times the floor's time.
// Wall time where a benchmark's work runs on a thread of its own, which the CPU time of the
// benchmark's thread does not see.
struct Budget {
    const char* measured;
    const char* floor;
    double limit;
    bool wall = false;
};
constexpr Budget kBudgets[] = {
    {"doubToStr/typical", "toChars/typical", 3},
    {"doubToStr/large", "toChars/large", 3},
    {"strToDoub", "fromChars", 3},
    {"keystroke", "sixSetTexts", 2},
    // The preview reads only a file's beginning, however large the file.
    {"preview/1GB", "preview/1MB", 1.5, true},
    {"convert/dialog", "convert/cli", 1.2, true},
};

// Figures that have a limit of their own: a benchmark's counter, or "ms" for its wall time.
struct Limit {
    const char* benchmark;
    const char* figure;
    double max;
};
constexpr Limit kLimits[] = {
    {"preview/1GB", "ms", 100},
    // The event loop of the window goes on while the dialog converts.
    {"eventLoop/dialog", "largestGapMs", 50},
};

// Prints as the console reporter does and keeps each benchmark's CPU seconds per
// iteration: the median where it ran repeatedly, its only run otherwise, NaN where it failed.
class TimeKeeper : public benchmark::ConsoleReporter {
public:
    TimeKeeper() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // The median follows the repetitions it sums up, so it is the one kept.
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median") {
                const std::string name = run.run_name.str();
                const double unit = benchmark::GetTimeUnitMultiplier(run.time_unit);
                seconds[name] = run.error_occurred ? std::nan("") : run.GetAdjustedCPUTime() / unit;
                wallSeconds[name] = run.error_occurred ? std::nan("") : run.GetAdjustedRealTime() / unit;
                for (const auto& [counter, value] : run.counters)
                    counters[name][counter] = run.error_occurred ? std::nan("") : double(value);
            }
    }

    std::map<std::string, double> seconds;
    std::map<std::string, double> wallSeconds;
    std::map<std::string, std::map<std::string, double>> counters;
};

} // namespace

int main(int argc, char** argv)
{
    preferOffscreenPlatform();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    TimeKeeper times;
    benchmark::RunSpecifiedBenchmarks(&times);
    benchmark::Shutdown();

    bool met = true;
    std::printf("\n%-20s %-18s %7s %7s\n", "benchmark", "floor", "ratio", "budget");
    for (const Budget& b : kBudgets) {
        const auto& kept = b.wall ? times.wallSeconds : times.seconds;
        const auto measured = kept.find(b.measured);
        const auto floor = kept.find(b.floor);
        if (measured == kept.end() || floor == kept.end()) {
            std::printf("%-20s %-18s %7s %6.2fx  not run\n", b.measured, b.floor, "-", b.limit);
            continue;
        }
        const double ratio = measured->second / floor->second;
        // A failed benchmark leaves a NaN ratio, which misses its budget too.
        met = met && ratio <= b.limit;
        std::printf("%-20s %-18s %6.2fx %6.2fx  %s\n", b.measured, b.floor, ratio, b.limit,
                    ratio <= b.limit ? "PASS" : "FAIL");
    }
    for (const Limit& l : kLimits) {
        const auto wall = times.wallSeconds.find(l.benchmark);
        const auto counters = times.counters.find(l.benchmark);
        if (wall == times.wallSeconds.end())
            continue;
        double value = std::nan("");
        if (std::string(l.figure) == "ms")
            value = wall->second * 1000;
        else if (counters != times.counters.end() && counters->second.count(l.figure))
            value = counters->second.at(l.figure);
        met = met && value <= l.max;
        std::printf("%-20s %-18s %7.1f %7.1f  %s\n", l.benchmark, l.figure, value, l.max, value <= l.max ? "PASS" : "FAIL");
    }
    return met ? 0 : 1;
}
