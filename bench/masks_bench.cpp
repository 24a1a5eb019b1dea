// The wildcard matcher beside the C library's fnmatch (flags 0, the same
// inputs as UTF-8), on typical file-name masks and on masks with many stars;
// and a mask-list check beside a bare matcher loop over the same masks.
#include <benchmark/benchmark.h>
#include <fnmatch.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/median_reporter.h"
#include "bench/settings_tree.h"
#include "masks/masklist.h"
#include "masks/matcher.h"
#include "params/paramhelper.h"
#include "params/qxcp.h"
#include "platform/utf8.h"
#include "platform/wide_runtime.h"

namespace {

WString Upper(const WChar* text) {
    WString copy = text;
    WideUpper(copy);
    return copy;
}

WString Repeat(const WString& piece, int64_t times) {
    WString out;
    for (int64_t i = 0; i < times; ++i) out += piece;
    return out;
}

// ---------------------------------------------------------------------------
// Typical masks, each against the same realistic names, some matching. Both
// sides see the names and masks upper-cased, as the mask lists pass them.

const WChar* const kTypicalMasks[] = {WTXT("*.exe"), WTXT("a?.doc"), WTXT("[a-c]*.tmp"),
                                      WTXT("*report*2024*.xls?")};

const WChar* const kNames[] = {
    WTXT("setup.exe"),
    WTXT("invoice.exe.txt"),
    WTXT("a1.doc"),
    WTXT("abc.doc"),
    WTXT("beta_backup.tmp"),
    WTXT("draft.tmp"),
    WTXT("Quarterly report 2024 final.xlsx"),
    WTXT("report_2023_q4.xlsx"),
    WTXT("IMG_20240611_123456.jpg"),
    WTXT("very_long_attachment_name_with_many_parts_2024.tar.gz"),
};

struct TypicalInputs {
    std::vector<WString> names;
    std::vector<std::string> names8;
    WString mask;
    std::string mask8;
};

TypicalInputs Typical(int64_t maskIndex) {
    TypicalInputs in;
    for (const WChar* name : kNames) {
        in.names.push_back(Upper(name));
        in.names8.push_back(ToUtf8(in.names.back()));
    }
    in.mask = Upper(kTypicalMasks[maskIndex]);
    in.mask8 = ToUtf8(in.mask);
    return in;
}

void TypicalLabel(benchmark::State& state, const TypicalInputs& in, int matches) {
    state.SetLabel(in.mask8 + " (" + std::to_string(matches) + " of " +
                   std::to_string(in.names.size()) + " names match)");
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(in.names.size()));
}

void BM_Typical_MatchMask(benchmark::State& state) {
    const TypicalInputs in = Typical(state.range(0));
    int matches = 0;
    for (auto _ : state) {
        matches = 0;
        for (const WString& name : in.names) matches += MatchMask(name.c_str(), in.mask.c_str());
        benchmark::DoNotOptimize(matches);
    }
    TypicalLabel(state, in, matches);
}

void BM_Typical_fnmatch(benchmark::State& state) {
    const TypicalInputs in = Typical(state.range(0));
    int matches = 0;
    for (auto _ : state) {
        matches = 0;
        for (const std::string& name : in.names8) {
            matches += fnmatch(in.mask8.c_str(), name.c_str(), 0) == 0 ? 1 : 0;
        }
        benchmark::DoNotOptimize(matches);
    }
    TypicalLabel(state, in, matches);
}

// The plug-in's entry: the name upper-cased and measured once per request,
// the mask as stored, upper-cased as it is read.
void BM_Typical_MatchMaskUpperCased(benchmark::State& state) {
    const TypicalInputs in = Typical(state.range(0));
    const WString mask = kTypicalMasks[state.range(0)];
    int matches = 0;
    for (auto _ : state) {
        matches = 0;
        for (const WString& name : in.names) {
            matches += MatchMaskUpperCased(name.c_str(), name.size(), mask.c_str());
        }
        benchmark::DoNotOptimize(matches);
    }
    TypicalLabel(state, in, matches);
}

BENCHMARK(BM_Typical_MatchMask)->DenseRange(0, 3);
BENCHMARK(BM_Typical_MatchMaskUpperCased)->DenseRange(0, 3);
BENCHMARK(BM_Typical_fnmatch)->DenseRange(0, 3);

// ---------------------------------------------------------------------------
// "*a" k times, then "b", against n letters "a": never a match. A matcher
// that tries every split at every star does work that grows like the
// binomial (n, k); this one stays linear in n + k.
//
// "*", then k letters "a", then "b", against n letters "a": every start
// after the star runs k units before it fails, so a matcher that tries each
// start does work of about n x k.

struct StarInputs {
    WString text;
    WString mask;
};

StarInputs ManyStars(const benchmark::State& state) {
    return StarInputs{Repeat(WTXT("a"), state.range(1)),
                      Repeat(WTXT("*a"), state.range(0)) + WTXT("b")};
}

StarInputs LongTail(const benchmark::State& state) {
    return StarInputs{Repeat(WTXT("a"), state.range(1)),
                      WTXT("*") + Repeat(WTXT("a"), state.range(0)) + WTXT("b")};
}

// "*", then k "?", then "b*", against n letters "a": a star followed by a
// run of "?" that any position can start.
StarInputs QuestionTail(const benchmark::State& state) {
    return StarInputs{Repeat(WTXT("a"), state.range(1)),
                      WTXT("*") + Repeat(WTXT("?"), state.range(0)) + WTXT("b*")};
}

template <StarInputs (*Inputs)(const benchmark::State&)>
void BM_MatchMask(benchmark::State& state) {
    const StarInputs in = Inputs(state);
    for (auto _ : state) benchmark::DoNotOptimize(MatchMask(in.text.c_str(), in.mask.c_str()));
    state.SetComplexityN(state.range(0) + state.range(1));
}

template <StarInputs (*Inputs)(const benchmark::State&)>
void BM_fnmatch(benchmark::State& state) {
    const StarInputs in = Inputs(state);
    const std::string text = ToUtf8(in.text);
    const std::string mask = ToUtf8(in.mask);
    for (auto _ : state) benchmark::DoNotOptimize(fnmatch(mask.c_str(), text.c_str(), 0));
    state.SetComplexityN(state.range(0) + state.range(1));
}

// k against n = 4k.
void Sizes(benchmark::internal::Benchmark* b, int64_t largestK) {
    for (int64_t k = 1; k <= largestK; k *= 4) b->Args({k, 4 * k});
}
void ManyStarSizes(benchmark::internal::Benchmark* b) {
    Sizes(b, 16384);
}
void LongTailSizes(benchmark::internal::Benchmark* b) {
    Sizes(b, 1024);
}

BENCHMARK_TEMPLATE(BM_MatchMask, ManyStars)->Apply(ManyStarSizes)->Complexity(benchmark::oN);
BENCHMARK_TEMPLATE(BM_fnmatch, ManyStars)->Apply(ManyStarSizes)->Complexity();
BENCHMARK_TEMPLATE(BM_MatchMask, LongTail)->Apply(LongTailSizes)->Complexity(benchmark::oNSquared);
BENCHMARK_TEMPLATE(BM_fnmatch, LongTail)->Apply(LongTailSizes)->Complexity();
BENCHMARK_TEMPLATE(BM_MatchMask, QuestionTail)->Apply(LongTailSizes)->Complexity(benchmark::oN);
BENCHMARK_TEMPLATE(BM_fnmatch, QuestionTail)->Apply(LongTailSizes)->Complexity();

// ---------------------------------------------------------------------------
// Masks of the families above against a million letters "A": (*A) x 1000
// then B, * then A x 1000 then B, * then ? x 100 then B*. None matches.

const int64_t kMillion = 1000000;

StarInputs Million(const benchmark::State& state) {
    const WString text = Repeat(WTXT("A"), kMillion);
    switch (state.range(0)) {
        case 0:
            return StarInputs{text, Repeat(WTXT("*A"), 1000) + WTXT("B")};
        case 1:
            return StarInputs{text, WTXT("*") + Repeat(WTXT("A"), 1000) + WTXT("B")};
        default:
            return StarInputs{text, WTXT("*") + Repeat(WTXT("?"), 100) + WTXT("B*")};
    }
}

void MillionLabel(benchmark::State& state) {
    static const char* const labels[] = {"(*A)x1000 B", "* Ax1000 B", "* ?x100 B*"};
    state.SetLabel(labels[state.range(0)]);
}

void BM_Million_MatchMask(benchmark::State& state) {
    const StarInputs in = Million(state);
    for (auto _ : state) benchmark::DoNotOptimize(MatchMask(in.text.c_str(), in.mask.c_str()));
    MillionLabel(state);
}

void BM_Million_fnmatch(benchmark::State& state) {
    const StarInputs in = Million(state);
    const std::string text = ToUtf8(in.text);
    const std::string mask = ToUtf8(in.mask);
    for (auto _ : state) benchmark::DoNotOptimize(fnmatch(mask.c_str(), text.c_str(), 0));
    MillionLabel(state);
}

BENCHMARK(BM_Million_MatchMask)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Million_fnmatch)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// A check over a list of N masks that none matches, so that every member is
// read, beside a bare matcher loop (and an fnmatch loop) over the same masks
// upper-cased beforehand.

void BM_List_FileMatchesMaskList(benchmark::State& state) {
    SettingsTree tree;
    tree.AddMaskList(WTXT("QXMT_SE_INCLUDE_LIST"), state.range(0));
    ParamHelper settings(tree.root());
    const WString name = kUnmatchedName;
    bool matched = false;
    for (auto _ : state) {
        matched = FileMatchesMaskList(settings, IncludeListPath(), name);
        benchmark::DoNotOptimize(matched);
    }
    if (matched) state.SkipWithError("a mask matched; the walk did not read every member");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_List_MatchMaskLoop(benchmark::State& state) {
    std::vector<WString> masks;
    for (int64_t i = 0; i < state.range(0); ++i) masks.push_back(Upper(ListMask(i).c_str()));
    const WString name = Upper(kUnmatchedName);
    for (auto _ : state) {
        bool matched = false;
        for (const WString& mask : masks) {
            if (MatchMask(name.c_str(), mask.c_str())) {
                matched = true;
                break;
            }
        }
        benchmark::DoNotOptimize(matched);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_List_fnmatchLoop(benchmark::State& state) {
    std::vector<std::string> masks;
    for (int64_t i = 0; i < state.range(0); ++i)
        masks.push_back(ToUtf8(Upper(ListMask(i).c_str())));
    const std::string name = ToUtf8(Upper(kUnmatchedName));
    for (auto _ : state) {
        bool matched = false;
        for (const std::string& mask : masks) {
            if (fnmatch(mask.c_str(), name.c_str(), 0) == 0) {
                matched = true;
                break;
            }
        }
        benchmark::DoNotOptimize(matched);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_List_FileMatchesMaskList)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_List_MatchMaskLoop)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_List_fnmatchLoop)->Arg(10)->Arg(100)->Arg(1000);

// ---------------------------------------------------------------------------
// At the end: each MatchMask row beside its fnmatch row, and per family the
// exponent of text length fitted to the MatchMask and fnmatch times (least
// squares of log time over log length, lengths being the last argument).

class MatcherReporter : public MedianReporter {
  public:
    void Finalize() override {
        MedianReporter::Finalize();
        std::printf("\n%-44s %12s %12s %7s\n", "MatchMask row", "MatchMask", "fnmatch", "ratio");
        for (const auto& [name, seconds] : AllSeconds()) {
            const size_t at = name.find("MatchMask");
            if (at == std::string::npos) continue;
            std::string other = name;
            other.replace(at, 9, "fnmatch");
            const size_t upper = other.find("UpperCased");
            if (upper != std::string::npos) other.erase(upper, 10);
            const double fnmatchSeconds = Seconds(other);
            if (fnmatchSeconds < 0) continue;
            std::printf("%-44s %10.4g s %10.4g s %7.3f\n", name.c_str(), seconds, fnmatchSeconds,
                        seconds / fnmatchSeconds);
        }
        std::printf("\n%-32s %s\n", "family", "exponent of text length");
        for (const char* family :
             {"BM_MatchMask<ManyStars>", "BM_fnmatch<ManyStars>", "BM_MatchMask<LongTail>",
              "BM_fnmatch<LongTail>", "BM_MatchMask<QuestionTail>", "BM_fnmatch<QuestionTail>"}) {
            const double exponent = Exponent(family);
            if (exponent == exponent) std::printf("%-32s %.2f\n", family, exponent);
        }
    }
};

}  // namespace

// Takes the place of benchmark_main's main, for the report at the end.
int main(int argc, char** argv) {
    MatcherReporter reporter;
    return RunBenchmarks(argc, argv, reporter);
}
