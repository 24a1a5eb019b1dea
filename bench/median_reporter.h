// The console report, keeping the CPU time per iteration of every benchmark
// (the median when repeated), so that a program can print ratios and fits of
// one run at its end.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class MedianReporter : public benchmark::ConsoleReporter {
  public:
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
    bool failed() const { return failed_; }

  protected:
    // Whether a benchmark that stopped with an error fails the program; a
    // program may let some stop without failing (a peer that cannot run).
    virtual bool Fails(const Run&) const { return true; }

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
