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
struct Budget {
    const char* measured;
    const char* floor;
    double limit;
};
constexpr Budget kBudgets[] = {
    {"doubToStr/typical", "toChars/typical", 3},
    {"doubToStr/large", "toChars/large", 3},
    {"strToDoub", "fromChars", 3},
    {"keystroke", "sixSetTexts", 2},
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
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
                seconds[run.run_name.str()] = run.error_occurred
                    ? std::nan("")
                    : run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }

    std::map<std::string, double> seconds;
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
        const auto measured = times.seconds.find(b.measured);
        const auto floor = times.seconds.find(b.floor);
        if (measured == times.seconds.end() || floor == times.seconds.end()) {
            std::printf("%-20s %-18s %7s %6.2fx  not run\n", b.measured, b.floor, "-", b.limit);
            continue;
        }
        const double ratio = measured->second / floor->second;
        // A failed benchmark leaves a NaN ratio, which misses its budget too.
        met = met && ratio <= b.limit;
        std::printf("%-20s %-18s %6.2fx %6.2fx  %s\n", b.measured, b.floor, ratio, b.limit,
                    ratio <= b.limit ? "PASS" : "FAIL");
    }
    return met ? 0 : 1;
}
