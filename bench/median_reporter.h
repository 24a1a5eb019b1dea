// The console report, keeping the CPU time per iteration of every benchmark
// (the median when repeated), so that a program can print ratios and fits of
// one run at its end.
#pragma once

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

class MedianReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) {
                failed_ = true;
                continue;
            }
            // With repetitions, the median stands for the benchmark.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            seconds_[run.run_name.str()] =
                run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
    }

    // Seconds per iteration of the benchmark of that name, or a negative
    // number when it did not run.
    double Seconds(const std::string& name) const {
        const auto found = seconds_.find(name);
        return found == seconds_.end() ? -1.0 : found->second;
    }
    const std::map<std::string, double>& AllSeconds() const { return seconds_; }

    // The exponent of the last argument fitted to the times of the family's
    // benchmarks ("family/.../N"): the least-squares slope of log time over
    // log N. NaN for a family that did not run at two values of N at least.
    double Exponent(const std::string& family) const {
        double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (const auto& [name, seconds] : seconds_) {
            if (name.compare(0, family.size() + 1, family + "/") != 0) continue;
            const double x = std::log(std::stod(name.substr(name.rfind('/') + 1)));
            const double y = std::log(seconds);
            n += 1;
            sx += x;
            sy += y;
            sxx += x * x;
            sxy += x * y;
        }
        if (n < 2) return std::nan("");
        return (n * sxy - sx * sy) / (n * sxx - sx * sx);
    }
    bool failed() const { return failed_; }

  private:
    std::map<std::string, double> seconds_;
    bool failed_ = false;
};

// What a benchmark program's main does: runs the benchmarks the command line
// selects into the reporter; answers 1 when an argument was not understood
// or a benchmark failed, else 0.
inline int RunBenchmarks(int argc, char** argv, MedianReporter& reporter) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.failed() ? 1 : 0;
}
