// korvel lint on large mask lists: the settings text parsed and linted as
// the lint command does it, with the analysis's index of what masks force
// beside the comparison of every pair (the peer) and beside the parse alone
// (the floor).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/median_reporter.h"
#include "host/analysis/lint.h"
#include "host/settings/settings_file.h"
#include "params/qxcp.h"
#include "params/qxref.h"
#include "qxcp/qxcp_host.h"

namespace {

std::string Base36(long number, size_t width) {
    const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string text(width, '0');
    for (size_t i = width; i-- > 0; number /= 36) text[i] = digits[number % 36];
    return text;
}

// A list of an inherited tree: mostly extensions, then names with a fixed
// start, masks with "?" and sets, Office owner files, and a few masks that
// force nothing at either end; one in a hundred is a duplicate, and one
// more is shadowed.
std::string MixedMask(long i) {
    const std::string ext = Base36(i, 4);
    switch (i < 100 ? -1 : i % 100) {
        case 0:
            return MixedMask(i - 51);  // an earlier extension again
        case 1:
            return "[A-F]" + MixedMask(i - 52);  // shadowed by an earlier one
        case 98:
            return "*WORD" + Base36(i, 3) + "*";
        case 99:
            return "*" + Base36(i, 3) + "?.TMP";
        default:
            break;
    }
    const long kind = i % 100;
    if (kind < 50) return "*.e" + ext;
    if (kind < 75) return "INV" + Base36(i, 5) + "_*.PDF";
    if (kind < 85) return "REPORT-??." + ext;
    if (kind < 93) return "[A-F]*." + ext;
    return "~$*." + ext;
}

// Masks as in a tree that lists a form's numbered files.
std::string NumberedMask(long i) {
    char mask[32];
    std::snprintf(mask, sizeof mask, "A%06ld*.X", i);
    return mask;
}

std::string Tree(std::string (*mask)(long), long count) {
    std::string text = "{\"FILTER_LIST\": {\"AV_FILTER\": {\"QXMT_SE_INCLUDE_LIST\": {\n";
    for (long i = 0; i < count; ++i)
        text += std::string(i ? ",\n" : "") + "\"M" + std::to_string(i) + "\": \"" + mask(i) + "\"";
    return text +
           "},\n\"QXMT_SE_EXCLUDE_LIST\": {\"Temporary\": \"*.tmp\", \"Owner\": \"~*\", "
           "\"Backup\": \"*.bak\", \"Partial\": \"*.partial\", \"Thumbs\": \"THUMBS.DB\"}}}}";
}

// Two masks of 120,000 code units each, one holding the other, whose
// comparison costs more than a pair's bound.
std::string LongPairTree() {
    std::string stars;
    for (int i = 0; i < 60000; ++i) stars += "*A";
    return "{\"FILTER_LIST\": {\"AV_FILTER\": {\"QXMT_SE_INCLUDE_LIST\": {\"Wide\": \"" + stars +
           "*\", \"Narrow\": \"" + stars + "B\"}}}}";
}

// Parses the text, and lints it unless parseOnly; the findings' count, or
// -1 when the text is refused.
long ParseAndLint(const std::string& text, bool parseOnly, bool allPairs) {
    QxRef<QXPAR::ValuesFactory> factory;
    QXPAR_CreateValuesFactory(factory.Out());
    QxRef<ParamNode> tree;
    SettingsError error;
    SettingsLocations locations(LintNeedsLocation);
    if (!ParseSettings(text, "bench.json", factory.Get(), tree, error, &locations)) return -1;
    if (parseOnly) return 0;
    LintOptions options;
    options.allPairs = allPairs;
    // The peer as the analysis was: every pair, and no total bound.
    if (allPairs) options.workBound = static_cast<size_t>(-1) / 2;
    return static_cast<long>(
        LintSettings(LintedTree{tree.Get(), &locations, "bench.json"}, options).size());
}

enum class Mode { kParse, kIndexed, kAllPairs };

void Run(benchmark::State& state, const std::string& text, Mode mode) {
    QXCP_LogToNowhere();
    long findings = 0;
    for (auto _ : state) {
        findings = ParseAndLint(text, mode == Mode::kParse, mode == Mode::kAllPairs);
        benchmark::DoNotOptimize(findings);
    }
    if (findings < 0) state.SkipWithError("the generated settings were refused");
    state.counters["findings"] = static_cast<double>(findings);
}

template <Mode mode>
void BM_Mixed(benchmark::State& state) {
    Run(state, Tree(MixedMask, state.range(0)), mode);
}
template <Mode mode>
void BM_Numbered(benchmark::State& state) {
    Run(state, Tree(NumberedMask, state.range(0)), mode);
}
void BM_LongPair(benchmark::State& state) {
    Run(state, LongPairTree(), Mode::kIndexed);
}

BENCHMARK_TEMPLATE(BM_Mixed, Mode::kParse)->Arg(4000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Mixed, Mode::kIndexed)
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(10000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Mixed, Mode::kAllPairs)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Numbered, Mode::kParse)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Numbered, Mode::kIndexed)
    ->Arg(500)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Numbered, Mode::kAllPairs)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongPair)->Unit(benchmark::kMillisecond);

// At the end: the goals, the index beside every pair, the lint beside the
// parse, and the exponent of list length of the indexed analysis.
class LintReporter : public MedianReporter {
  public:
    void Finalize() override {
        MedianReporter::Finalize();
        const char* indexed = "BM_Mixed<Mode::kIndexed>/";
        const char* numbered = "BM_Numbered<Mode::kIndexed>/";
        std::printf("\n");
        Goal(std::string(indexed) + "50000", 5.0);
        Goal(std::string(numbered) + "10000", 2.0);
        Ratio(std::string(indexed) + "4000", "BM_Mixed<Mode::kAllPairs>/4000");
        Ratio(std::string(numbered) + "500", "BM_Numbered<Mode::kAllPairs>/500");
        Ratio(std::string(indexed) + "50000", "BM_Mixed<Mode::kParse>/50000");
        Ratio(std::string(numbered) + "10000", "BM_Numbered<Mode::kParse>/10000");
        const double small = Seconds(std::string(indexed) + "10000");
        const double large = Seconds(std::string(indexed) + "50000");
        if (small > 0 && large > 0)
            std::printf("exponent of list length, indexed, 10000 to 50000 masks: %.2f\n",
                        std::log(large / small) / std::log(5.0));
    }

  private:
    void Goal(const std::string& name, double limit) const {
        const double seconds = Seconds(name);
        if (seconds >= 0)
            std::printf("%-40s %8.3f s, goal under %.0f s: %s\n", name.c_str(), seconds, limit,
                        seconds < limit ? "met" : "missed");
    }
    void Ratio(const std::string& name, const std::string& other) const {
        const double seconds = Seconds(name);
        const double otherSeconds = Seconds(other);
        if (seconds >= 0 && otherSeconds > 0)
            std::printf("%-40s / %-34s %8.4f\n", name.c_str(), other.c_str(),
                        seconds / otherSeconds);
    }
};

}  // namespace

int main(int argc, char** argv) {
    LintReporter reporter;
    return RunBenchmarks(argc, argv, reporter);
}
