// The wildcard matcher beside the matchers a user could pick instead (the C
// library's fnmatch, RE2, PCRE2 with its JIT), on typical file-name masks and
// on families of masks that are hard for matchers that try every split; and
// a mask-list check beside a bare matcher loop over the same masks.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/mask_peers.h"
#include "bench/mask_rows.h"
#include "bench/median_reporter.h"
#include "bench/settings_tree.h"
#include "masks/masklist.h"
#include "masks/matcher.h"
#include "params/paramhelper.h"
#include "params/qxcp.h"
#include "platform/utf8.h"
#include "platform/wide_runtime.h"

namespace {

// ---------------------------------------------------------------------------
// Rows: a mask against a few texts, the time for all of them. The texts are
// upper-cased beforehand, as the plug-in upper-cases a file name once per
// request. Each row runs with every matcher of its table: the case-sensitive
// table has MatchMask beside the peers, all with the mask upper-cased too;
// the case-folding table has the plug-in's call (the text's length known,
// the mask as stored) beside the peers in their case-folding forms, on the
// same text and mask.

struct Row {
    std::vector<WString> texts;
    WString mask;
};

enum class Matcher { kOurs, kFnmatch, kRe2, kPcre2 };

const char* MatcherName(Matcher matcher, bool fold) {
    switch (matcher) {
        case Matcher::kOurs:
            return fold ? "plugin" : "MatchMask";
        case Matcher::kFnmatch:
            return fold ? "fnmatch_fold" : "fnmatch";
        case Matcher::kRe2:
            return fold ? "re2_fold" : "re2";
        default:
            return fold ? "pcre2_fold" : "pcre2";
    }
}

std::unique_ptr<MaskPeer> MakePeer(Matcher matcher, const WString& mask, bool fold) {
    switch (matcher) {
        case Matcher::kFnmatch:
            return std::make_unique<FnmatchPeer>(mask, fold);
        case Matcher::kRe2:
            return std::make_unique<Re2Peer>(mask, fold);
        default:
            return std::make_unique<Pcre2Peer>(mask, fold);
    }
}

// What the matcher must answer for each text: MatchMask on both upper-cased.
std::vector<int> Expected(const Row& row) {
    const WString mask = Upper(row.mask.c_str());
    std::vector<int> answers;
    for (const WString& text : row.texts) {
        answers.push_back(MatchMask(Upper(text.c_str()).c_str(), mask.c_str()));
    }
    return answers;
}

void RowLabel(benchmark::State& state, const Row& row, const std::vector<int>& expected) {
    const int matches = static_cast<int>(std::count(expected.begin(), expected.end(), 1));
    std::string mask = ToUtf8(row.mask);
    if (mask.size() > 24) mask = mask.substr(0, 21) + "...";
    state.SetLabel(mask + " (" + std::to_string(matches) + " of " +
                   std::to_string(row.texts.size()) + " match)");
}

void RunOurs(benchmark::State& state, const Row& row, bool fold) {
    const std::vector<int> expected = Expected(row);
    std::vector<WString> texts;
    for (const WString& text : row.texts) texts.push_back(Upper(text.c_str()));
    const WString mask = fold ? row.mask : Upper(row.mask.c_str());
    std::vector<int> answers(texts.size());
    for (auto _ : state) {
        for (size_t i = 0; i < texts.size(); ++i) {
            answers[i] = fold ? MatchMaskUpperCased(texts[i].c_str(), texts[i].size(), mask.c_str())
                              : MatchMask(texts[i].c_str(), mask.c_str());
        }
        benchmark::DoNotOptimize(answers.data());
    }
    if (answers != expected) state.SkipWithError("the answers differ from MatchMask's");
    RowLabel(state, row, expected);
}

// A peer's answers for all texts, or an empty vector when it gave up.
std::vector<int> PeerAnswers(MaskPeer& peer, const std::vector<WString>& texts,
                             const std::vector<std::string>& texts8) {
    std::vector<int> answers;
    for (size_t i = 0; i < texts.size(); ++i) {
        const int answer = peer.Match(texts[i], texts8[i]);
        if (answer < 0) return {};
        answers.push_back(answer);
    }
    return answers;
}

// Peers that try every split can take minutes on a long row. Each peer row is
// first run once in a child process given kProbeSeconds; a row that takes
// longer is not timed. The outcome is kept for the repetitions of the row.
constexpr unsigned kProbeSeconds = 2;
// The start of the message of a peer row that is not timed: a peer's limit,
// not a fault, so it does not fail the program. Differing answers do.
const std::string kNotTimed = "not timed: ";
constexpr int kProbeGaveUp = 254;

std::map<std::string, std::string>& ProbeProblems() {
    static std::map<std::string, std::string> problems;
    return problems;
}

std::string Probe(MaskPeer& peer, const std::vector<WString>& texts,
                  const std::vector<std::string>& texts8) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) return "no child process for the probe";  // fails the run
    if (child == 0) {
        alarm(kProbeSeconds);
        const std::vector<int> answers = PeerAnswers(peer, texts, texts8);
        _exit(answers.empty() ? kProbeGaveUp : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) {
        return kNotTimed + "one run takes over " + std::to_string(kProbeSeconds) + " s";
    }
    if (WEXITSTATUS(status) == kProbeGaveUp)
        return kNotTimed + "the peer gave up (a limit of its own)";
    return "";
}

void RunPeer(benchmark::State& state, const std::string& name, const Row& row, Matcher matcher,
             bool fold) {
    const std::vector<int> expected = Expected(row);
    std::vector<WString> texts;
    std::vector<std::string> texts8;
    for (const WString& text : row.texts) {
        texts.push_back(Upper(text.c_str()));
        texts8.push_back(ToUtf8(texts.back()));
    }
    const WString mask = fold ? row.mask : Upper(row.mask.c_str());
    const std::unique_ptr<MaskPeer> peer = MakePeer(matcher, mask, fold);
    if (!peer->problem().empty()) {
        state.SkipWithError((kNotTimed + peer->problem()).c_str());
        return;
    }
    auto known = ProbeProblems().find(name);
    if (known == ProbeProblems().end()) {
        known = ProbeProblems().emplace(name, Probe(*peer, texts, texts8)).first;
    }
    if (!known->second.empty()) {
        state.SkipWithError(known->second.c_str());
        return;
    }
    std::vector<int> answers;
    for (auto _ : state) {
        answers = PeerAnswers(*peer, texts, texts8);
        benchmark::DoNotOptimize(answers.data());
    }
    if (answers != expected) state.SkipWithError("the answers differ from MatchMask's");
    RowLabel(state, row, expected);
}

// Registers the row with each matcher as "PREFIX/MATCHER/ARGUMENT".
void RegisterRow(const std::string& prefix, int64_t argument, const std::function<Row()>& makeRow,
                 benchmark::TimeUnit unit) {
    for (const bool fold : {false, true}) {
        for (const Matcher matcher :
             {Matcher::kOurs, Matcher::kFnmatch, Matcher::kRe2, Matcher::kPcre2}) {
            const std::string name =
                prefix + "/" + MatcherName(matcher, fold) + "/" + std::to_string(argument);
            benchmark::RegisterBenchmark(name.c_str(), [name, makeRow, matcher,
                                                        fold](benchmark::State& state) {
                const Row row = makeRow();
                if (matcher == Matcher::kOurs) {
                    RunOurs(state, row, fold);
                } else {
                    RunPeer(state, name, row, matcher, fold);
                }
            })->Unit(unit);
        }
    }
}

// ---------------------------------------------------------------------------
// The rows of bench/mask_rows.h: the typical masks against the same names,
// and every family at each length.

void RegisterTypicalRows() {
    for (size_t i = 0; i < sizeof kTypicalMasks / sizeof *kTypicalMasks; ++i) {
        RegisterRow(
            "Typical", static_cast<int64_t>(i),
            [i] {
                Row row;
                for (const WChar* name : kNames) row.texts.push_back(name);
                row.mask = kTypicalMasks[i];
                return row;
            },
            benchmark::kNanosecond);
    }
}

void RegisterFamilyRows() {
    for (const Family& family : kFamilies) {
        for (const bool planted : {false, true}) {
            for (const int64_t n : kLengths) {
                RegisterRow(
                    std::string(family.name) + (planted ? "/planted" : "/absent"), n,
                    [&family, planted, n] {
                        Row row;
                        row.texts.push_back(FamilyText(family, planted, n));
                        row.mask = FamilyMask(family, n);
                        return row;
                    },
                    n >= 100000 ? benchmark::kMicrosecond : benchmark::kNanosecond);
            }
        }
    }
}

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
// At the end: per row of each table the time of our matcher beside the best
// peer and every peer, and per family the exponent of text length fitted to
// each matcher's times (least squares of log time over log length).

const char* const kCaseMatchers[] = {"MatchMask", "fnmatch", "re2", "pcre2"};
const char* const kFoldMatchers[] = {"plugin", "fnmatch_fold", "re2_fold", "pcre2_fold"};

class MatcherReporter : public MedianReporter {
  protected:
    bool Fails(const Run& run) const override {
        return run.error_message.compare(0, kNotTimed.size(), kNotTimed) != 0;
    }

  public:
    void Finalize() override {
        MedianReporter::Finalize();
        Table("case-sensitive", kCaseMatchers);
        Table("case-folding", kFoldMatchers);
        std::printf("\n%-28s %s\n", "family / matcher", "exponent of text length");
        for (const Family& family : kFamilies) {
            for (const char* kind : {"absent", "planted"}) {
                for (const char* const* matchers : {kCaseMatchers, kFoldMatchers}) {
                    for (int m = 0; m < 4; ++m) {
                        const double exponent =
                            Exponent(std::string(family.name) + "/" + kind + "/" + matchers[m]);
                        if (exponent != exponent) continue;
                        std::printf("%s/%s/%s %.2f\n", family.name, kind, matchers[m], exponent);
                    }
                }
            }
        }
    }

  private:
    // One line per row: ours, the best peer's name and time, the ratio, then
    // every peer's time ("-" where it did not run).
    void Table(const char* title, const char* const matchers[4]) const {
        std::printf("\n%s: row | %s | best peer | ratio | %s %s %s\n", title, matchers[0],
                    matchers[1], matchers[2], matchers[3]);
        const std::string ourPart = std::string("/") + matchers[0] + "/";
        for (const auto& [name, ours] : AllSeconds()) {
            const size_t at = name.find(ourPart);
            if (at == std::string::npos) continue;
            const std::string prefix = name.substr(0, at);
            const std::string argument = name.substr(at + ourPart.size());
            const std::string row = prefix + "/" + argument;
            double best = -1;
            const char* bestName = "-";
            std::string peers;
            for (int m = 1; m < 4; ++m) {
                const double peer = Seconds(prefix + "/" + matchers[m] + "/" + argument);
                peers += " " + (peer < 0 ? std::string("-") : Format(peer));
                if (peer >= 0 && (best < 0 || peer < best)) {
                    best = peer;
                    bestName = matchers[m];
                }
            }
            std::printf("%s | %s | %s %s | %s |%s\n", row.c_str(), Format(ours).c_str(), bestName,
                        best < 0 ? "-" : Format(best).c_str(),
                        best < 0 ? "-" : Ratio(ours / best).c_str(), peers.c_str());
        }
    }

    static std::string Format(double seconds) {
        char text[32];
        if (seconds < 1e-6) {
            std::snprintf(text, sizeof text, "%.3g ns", seconds * 1e9);
        } else if (seconds < 1e-3) {
            std::snprintf(text, sizeof text, "%.3g us", seconds * 1e6);
        } else if (seconds < 1) {
            std::snprintf(text, sizeof text, "%.3g ms", seconds * 1e3);
        } else {
            std::snprintf(text, sizeof text, "%.3g s", seconds);
        }
        return text;
    }
    static std::string Ratio(double ratio) {
        char text[32];
        std::snprintf(text, sizeof text, "%.3g", ratio);
        return text;
    }
};

}  // namespace

// Takes the place of benchmark_main's main, for the rows registered here and
// the report at the end.
int main(int argc, char** argv) {
    RegisterTypicalRows();
    RegisterFamilyRows();
    MatcherReporter reporter;
    return RunBenchmarks(argc, argv, reporter);
}
