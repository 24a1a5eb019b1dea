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
    // With realTime, the real time per iteration is kept instead (that of
    // manual timing, for benchmarks that time their children).
    explicit MedianReporter(bool realTime = false) : realTime_(realTime) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) {
                failed_ |= Fails(run);
                continue;
            }
            // With repetitions, the median stands for the benchmark.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            seconds_[run.run_name.str()] =
                (realTime_ ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime()) /
                benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
    }

    // Seconds per iteration of the benchmark of that name, or a negative
    // number when it did not run.
    double Seconds(const std::string& name) const {
        const auto found = seconds_.find(name);
        return found == seconds_.end() ? -1.0 : found->second;
    }
    const std::map<std::string, double>& AllSeconds() const { return seconds_; }

    bool failed() const { return failed_; }

    // The exponent of the last argument fitted to the times of the family's
    // benchmarks ("family/ARG/.../ARG"): least squares of log time over log
    // argument. NaN for a family that did not run with two arguments at least.
    double Exponent(const std::string& family) const {
        double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (const auto& [name, seconds] : seconds_) {
            if (name.compare(0, family.size() + 1, family + "/") != 0) continue;
            const double x = std::log(LastArgument(name.substr(family.size() + 1)));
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

  protected:
    // Whether a benchmark that stopped with an error fails the program; a
    // program may let some stop without failing (a peer that cannot run).
    virtual bool Fails(const Run&) const { return true; }

  private:
    // The last of the numbers in "ARG/ARG/manual_time" and the like.
    static double LastArgument(const std::string& arguments) {
        double last = 0;
        size_t start = 0;
        for (;;) {
            const size_t end = arguments.find('/', start);
            const std::string part = arguments.substr(start, end - start);
            if (!part.empty() && part.find_first_not_of("0123456789") == std::string::npos)
                last = std::stod(part);
            if (end == std::string::npos) return last;
            start = end + 1;
        }
    }

    bool realTime_;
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
