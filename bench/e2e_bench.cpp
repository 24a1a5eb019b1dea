// The plug-in as the host sees it: each request through the loaded library's
// entry points and callbacks, beside the same work done directly with the
// linked matcher, mask lists and parameter helper. At the end the program
// prints the ratio of each request to its direct counterpart, measured in
// the same run.
//
// The program also counts every allocation (global operator new) and shows
// that the matcher makes none.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bench/median_reporter.h"
#include "bench/settings_tree.h"
#include "host/plugin/plugin_loader.h"
#include "masks/masklist.h"
#include "masks/matcher.h"
#include "module/korvel_plugin.h"
#include "params/paramhelper.h"
#include "params/qxcp.h"
#include "params/qxref.h"
#include "params/wide.h"
#include "platform/wide_runtime.h"
#include "qxcp/qxcp_host.h"

// ---------------------------------------------------------------------------
// Counting allocator.

namespace {
std::atomic<uint64_t> allocations{0};

void* CountedAllocation(std::size_t size) noexcept {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}

// Out of line, so that the compiler does not take the free() of a block
// from the replaced operator new for a mismatched pair.
[[gnu::noinline]] void CountedRelease(void* block) noexcept {
    std::free(block);
}
}  // namespace

void* operator new(std::size_t size) {
    if (void* block = CountedAllocation(size)) return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return CountedAllocation(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return CountedAllocation(size);
}
void operator delete(void* block) noexcept {
    CountedRelease(block);
}
void operator delete[](void* block) noexcept {
    CountedRelease(block);
}
void operator delete(void* block, std::size_t) noexcept {
    CountedRelease(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    CountedRelease(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    CountedRelease(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    CountedRelease(block);
}

namespace {

// ---------------------------------------------------------------------------
// The plug-in, loaded once from beside this program, and instances over
// settings trees.

const char* const kFilterInt = "MaxAttachmentSize";
const char* const kFilterString = "Action";

struct LoadedPlugin {
    PluginLibrary library;
    PluginEntryPoints entries;
    std::string error;
    bool loaded = false;

    LoadedPlugin() {
        loaded = library.Load(DefaultPluginPath(), error) && library.Resolve(entries, error);
    }
};

LoadedPlugin& Plugin() {
    static LoadedPlugin plugin;
    return plugin;
}

class Instance {
  public:
    explicit Instance(ParamNode* settings) : slot_(settings) {
        Plugin().entries.create(&slot_, &table_, &instance_);
    }
    ~Instance() {
        if (instance_) Plugin().entries.destroy(instance_);
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    const CallbackTable& table() const { return table_; }
    void* context() const { return table_.context; }

  private:
    ParamNode* slot_;  // the host's location of its settings node
    CallbackTable table_{};
    void* instance_ = nullptr;
};

// Skips the benchmark when the plug-in did not load; answers whether it did.
bool RequirePlugin(benchmark::State& state) {
    if (Plugin().loaded) return true;
    state.SkipWithError(Plugin().error.c_str());
    return false;
}

WString Wide(const char* text) {
    return WString(text, text + std::char_traits<char>::length(text));
}

WString Upper(const WString& text) {
    WString copy = text;
    WideUpper(copy);
    return copy;
}

// ---------------------------------------------------------------------------
// "CheckIncludeMask" over a list of N masks that the file name does not
// match, so that the whole list is read, against a bare matcher loop over the
// same masks upper-cased beforehand.

// Requests "CheckIncludeMask" for the file name over an instance on the
// settings, once per iteration; answers the last answer.
int32_t RequestCheckIncludeMask(benchmark::State& state, ParamNode* settings,
                                const WString& fileName) {
    SettingsTree input;
    input.AddString(input.root(), WTXT("FileName"), fileName);
    SettingsTree output;
    const Instance instance(settings);
    const ComputeValueFn compute = instance.table().computeValue;
    int32_t answer = 0;
    for (auto _ : state) {
        answer =
            compute(instance.context(), input.root(), 0, WTXT("CheckIncludeMask"), output.root());
        benchmark::DoNotOptimize(answer);
    }
    return answer;
}

void BM_CheckIncludeMask_Plugin(benchmark::State& state) {
    if (!RequirePlugin(state)) return;
    SettingsTree settings;
    settings.AddMaskList(WTXT("QXMT_SE_INCLUDE_LIST"), state.range(0));
    if (RequestCheckIncludeMask(state, settings.root(), kUnmatchedName) != 0) {
        state.SkipWithError("a mask matched; the list was not read whole");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_CheckIncludeMask_BareLoop(benchmark::State& state) {
    std::vector<WString> masks;
    for (int64_t i = 0; i < state.range(0); ++i) masks.push_back(Upper(ListMask(i)));
    const WString name = Upper(kUnmatchedName);
    bool matched = false;
    for (auto _ : state) {
        matched = false;
        for (const WString& mask : masks) {
            if (MatchMask(name.c_str(), mask.c_str())) {
                matched = true;
                break;
            }
        }
        benchmark::DoNotOptimize(matched);
    }
    if (matched) state.SkipWithError("a mask matched; the list was not read whole");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The interface floor: a minimal client of the same library walking the
// same list node as the plug-in does (GetNames, then per name GetValue,
// GetKind, the text, Release) and matching each mask, upper-cased as the
// matcher reads it, against the name upper-cased once. What a request costs
// beyond this is the plug-in's own.
void BM_CheckIncludeMask_Floor(benchmark::State& state) {
    SettingsTree settings;
    settings.AddMaskList(WTXT("QXMT_SE_INCLUDE_LIST"), state.range(0));
    QxRef<ParamValue> listValue;
    settings.FilterSection()->GetValue(WTXT("QXMT_SE_INCLUDE_LIST"), listValue.Out());
    ParamNode* list = static_cast<NodeValue*>(listValue.Get())->GetValue();
    const WString name = Upper(kUnmatchedName);
    bool matched = false;
    for (auto _ : state) {
        matched = false;
        std::vector<WString> names;
        list->GetNames(names);
        for (const WString& member : names) {
            QxRef<ParamValue> value;
            list->GetValue(member.c_str(), value.Out());
            if (value->GetKind() != VK_STRING) continue;
            const WChar* mask = static_cast<StringValue*>(value.Get())->GetValue();
            if (MatchMaskUpperCased(name.c_str(), name.size(), mask)) {
                matched = true;
                break;
            }
        }
        benchmark::DoNotOptimize(matched);
    }
    if (matched) state.SkipWithError("a mask matched; the list was not read whole");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_CheckIncludeMask_Plugin)->Arg(0)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_CheckIncludeMask_BareLoop)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_CheckIncludeMask_Floor)->Arg(10)->Arg(100)->Arg(1000);

// ---------------------------------------------------------------------------
// The matcher inside the plug-in against the same matcher linked here: a
// request over a list of one mask less a request over an empty list, beside
// the call the plug-in makes, alone, on the same mask and the upper-cased
// name. The name is long (1,000 units) and holds no digit, and the mask
// tries a set at every place of it, so that the matcher's part of the
// request outweighs reading one member.

const WChar* const kLongNameMask = WTXT("*[0-9][0-9][0-9][0-9]*.xls?");

WString LongName() {
    WString name;
    while (name.size() < 990) name += WTXT("quarterly report_");
    name.resize(990);
    return name + WTXT("_final.xlsx");
}

void BM_OneMask_Plugin(benchmark::State& state) {
    if (!RequirePlugin(state)) return;
    SettingsTree settings;
    ParamNode* list = settings.AddNode(settings.FilterSection(), WTXT("QXMT_SE_INCLUDE_LIST"));
    if (state.range(0) == 1) settings.AddString(list, WTXT("M0000"), kLongNameMask);
    if (RequestCheckIncludeMask(state, settings.root(), LongName()) != 0) {
        state.SkipWithError("the mask matched");
    }
}

void BM_OneMask_MatchMask(benchmark::State& state) {
    const WString name = Upper(LongName());
    int32_t answer = 0;
    for (auto _ : state) {
        answer = MatchMaskUpperCased(name.c_str(), name.size(), kLongNameMask);
        benchmark::DoNotOptimize(answer);
    }
    if (answer != 0) state.SkipWithError("the mask matched");
}

BENCHMARK(BM_OneMask_Plugin)->Arg(0)->Arg(1);
BENCHMARK(BM_OneMask_MatchMask);

// ---------------------------------------------------------------------------
// Settings in a filter section through the callbacks, against a typed read
// of the same member by the parameter helper and by the library's node.

struct FilterSettings {
    SettingsTree tree;
    ParamNode* section;
    FilterSettings() : section(tree.FilterSection()) {
        tree.AddInt(section, Wide(kFilterInt), 10485760);
        tree.AddString(section, Wide(kFilterString), WTXT("quarantine"));
    }
};

WString CallbackName(const char* key) {
    return WTXT("AV_FILTER\\") + Wide(key);
}
WString HelperPath(const char* key) {
    return WTXT("FILTER_LIST\\AV_FILTER\\") + Wide(key);
}

void BM_GetIntSetting_Plugin(benchmark::State& state) {
    if (!RequirePlugin(state)) return;
    const FilterSettings settings;
    const Instance instance(settings.tree.root());
    const WString name = CallbackName(kFilterInt);
    int32_t value = 0;
    for (auto _ : state) {
        value = instance.table().getIntSetting(instance.context(), name.c_str(), -1);
        benchmark::DoNotOptimize(value);
    }
    if (value != 10485760) state.SkipWithError("the setting was not read");
}

void BM_GetIntSetting_HelperGetter(benchmark::State& state) {
    const FilterSettings settings;
    ParamHelper helper(settings.tree.root());
    const WString path = HelperPath(kFilterInt);
    int32_t value = 0;
    for (auto _ : state) {
        value = helper.GetIntValue(path, -1);
        benchmark::DoNotOptimize(value);
    }
    if (value != 10485760) state.SkipWithError("the setting was not read");
}

void BM_GetIntSetting_NodeGetValue(benchmark::State& state) {
    const FilterSettings settings;
    const WString key = Wide(kFilterInt);
    int32_t value = 0;
    for (auto _ : state) {
        QxRef<ParamValue> member;
        settings.section->GetValue(key.c_str(), member.Out());
        value = static_cast<IntValue*>(member.Get())->GetValue();
        benchmark::DoNotOptimize(value);
    }
    if (value != 10485760) state.SkipWithError("the setting was not read");
}

void BM_GetStringSetting_Plugin(benchmark::State& state) {
    if (!RequirePlugin(state)) return;
    const FilterSettings settings;
    const Instance instance(settings.tree.root());
    const WString name = CallbackName(kFilterString);
    WString value;
    for (auto _ : state) {
        instance.table().getStringSetting(instance.context(), name.c_str(), WTXT("none"), &value);
        benchmark::DoNotOptimize(value.data());
    }
    if (value != WTXT("quarantine")) state.SkipWithError("the setting was not read");
}

void BM_GetStringSetting_HelperGetter(benchmark::State& state) {
    const FilterSettings settings;
    ParamHelper helper(settings.tree.root());
    const WString path = HelperPath(kFilterString);
    WString value;
    for (auto _ : state) {
        value = helper.GetStringValue(path, WTXT("none"));
        benchmark::DoNotOptimize(value.data());
    }
    if (value != WTXT("quarantine")) state.SkipWithError("the setting was not read");
}

void BM_GetStringSetting_NodeGetValue(benchmark::State& state) {
    const FilterSettings settings;
    const WString key = Wide(kFilterString);
    WString value;
    for (auto _ : state) {
        QxRef<ParamValue> member;
        settings.section->GetValue(key.c_str(), member.Out());
        value = static_cast<StringValue*>(member.Get())->GetValue();
        benchmark::DoNotOptimize(value.data());
    }
    if (value != WTXT("quarantine")) state.SkipWithError("the setting was not read");
}

BENCHMARK(BM_GetIntSetting_Plugin);
BENCHMARK(BM_GetIntSetting_HelperGetter);
BENCHMARK(BM_GetIntSetting_NodeGetValue);
BENCHMARK(BM_GetStringSetting_Plugin);
BENCHMARK(BM_GetStringSetting_HelperGetter);
BENCHMARK(BM_GetStringSetting_NodeGetValue);

// ---------------------------------------------------------------------------
// "SFDBMaskList" over include and exclude lists of N masks in all, into a
// fresh output node per request as a host would pass it, against joining
// the lists directly.

void AddSplitLists(SettingsTree& settings, int64_t count) {
    settings.AddMaskList(WTXT("QXMT_SE_INCLUDE_LIST"), count - count / 4);
    settings.AddMaskList(WTXT("QXMT_SE_EXCLUDE_LIST"), count / 4);
}

void BM_SFDBMaskList_Plugin(benchmark::State& state) {
    if (!RequirePlugin(state)) return;
    SettingsTree settings;
    AddSplitLists(settings, state.range(0));
    SettingsTree input;
    const Instance instance(settings.root());
    const ComputeValueFn compute = instance.table().computeValue;
    size_t length = 0;
    for (auto _ : state) {
        SettingsTree output;
        compute(instance.context(), input.root(), 0, WTXT("SFDBMaskList"), output.root());
        QxRef<ParamValue> joined;
        output.root()->GetValue(WTXT("SFDBMaskList"), joined.Out());
        length =
            std::char_traits<WChar>::length(static_cast<StringValue*>(joined.Get())->GetValue());
        benchmark::DoNotOptimize(length);
    }
    ParamHelper direct(settings.root());
    if (length != JoinMaskLists(direct).size()) state.SkipWithError("the joined text differs");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SFDBMaskList_JoinMaskLists(benchmark::State& state) {
    SettingsTree settings;
    AddSplitLists(settings, state.range(0));
    ParamHelper helper(settings.root());
    size_t length = 0;
    for (auto _ : state) {
        const WString joined = JoinMaskLists(helper);
        length = joined.size();
        benchmark::DoNotOptimize(length);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_SFDBMaskList_Plugin)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_SFDBMaskList_JoinMaskLists)->Arg(1000);

// ---------------------------------------------------------------------------
// The matcher allocates nothing: typical masks, a list's masks, masks of
// many stars, a lower-case mask longer than the upper-casing call's stack
// copy, and a long text, with every allocation of the program counted while
// MatchMask and MatchMaskUpperCased run.

void BM_MatchMask_Allocations(benchmark::State& state) {
    std::vector<WString> masks = {WTXT("*.EXE"), WTXT("A?.DOC"), WTXT("[A-C]*.TMP"),
                                  WTXT("*REPORT*2024*.XLS?"), WTXT("[!\\]]*[\u0410-\u042F]")};
    for (int64_t i = 0; i < 100; ++i) masks.push_back(Upper(ListMask(i)));
    masks.push_back(WString(2000, WTXT('*')) + WTXT("Z"));
    WString stars;
    for (int i = 0; i < 500; ++i) stars += WTXT("*A");
    masks.push_back(stars + WTXT("B"));
    masks.push_back(WTXT("*") + WString(5000, WTXT('a')) + WTXT("b"));
    const std::vector<WString> texts = {WTXT("SETUP.EXE"), WTXT("QUARTERLY REPORT 2024 FINAL.XLSX"),
                                        Upper(kUnmatchedName), WTXT(""), WString(20000, WTXT('A'))};

    // The counter must see an allocation that surely happens, or its zero
    // below would prove nothing.
    const uint64_t probe = allocations.load(std::memory_order_relaxed);
    benchmark::DoNotOptimize(std::make_unique<WString>(texts.back()).get());
    if (allocations.load(std::memory_order_relaxed) == probe) {
        state.SkipWithError("the allocation counter is not in use");
        return;
    }

    uint64_t counted = 0;
    int32_t matches = 0;
    for (auto _ : state) {
        const uint64_t before = allocations.load(std::memory_order_relaxed);
        for (const WString& text : texts) {
            for (const WString& mask : masks) {
                matches += MatchMask(text.c_str(), mask.c_str());
                matches += MatchMaskUpperCased(text.c_str(), text.size(), mask.c_str());
            }
        }
        counted += allocations.load(std::memory_order_relaxed) - before;
        benchmark::DoNotOptimize(matches);
    }
    state.counters["allocations"] = static_cast<double>(counted);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size() * masks.size()));
    if (counted != 0) state.SkipWithError("the matcher allocated");
}

BENCHMARK(BM_MatchMask_Allocations);

// ---------------------------------------------------------------------------
// The console report, then the ratio of each request to its direct
// counterpart in CPU time per iteration.

struct Ratio {
    const char* request;
    const char* direct;
};

const Ratio kRatios[] = {
    {"BM_CheckIncludeMask_Plugin/10", "BM_CheckIncludeMask_BareLoop/10"},
    {"BM_CheckIncludeMask_Plugin/100", "BM_CheckIncludeMask_BareLoop/100"},
    {"BM_CheckIncludeMask_Plugin/1000", "BM_CheckIncludeMask_BareLoop/1000"},
    {"BM_CheckIncludeMask_Plugin/10", "BM_CheckIncludeMask_Floor/10"},
    {"BM_CheckIncludeMask_Plugin/100", "BM_CheckIncludeMask_Floor/100"},
    {"BM_CheckIncludeMask_Plugin/1000", "BM_CheckIncludeMask_Floor/1000"},
    {"BM_GetIntSetting_Plugin", "BM_GetIntSetting_HelperGetter"},
    {"BM_GetIntSetting_Plugin", "BM_GetIntSetting_NodeGetValue"},
    {"BM_GetStringSetting_Plugin", "BM_GetStringSetting_HelperGetter"},
    {"BM_GetStringSetting_Plugin", "BM_GetStringSetting_NodeGetValue"},
    {"BM_SFDBMaskList_Plugin/1000", "BM_SFDBMaskList_JoinMaskLists/1000"},
};

class RatioReporter : public MedianReporter {
  public:
    void Finalize() override {
        MedianReporter::Finalize();
        std::printf("\n%-34s %-38s %s\n", "request", "direct", "ratio");
        for (const Ratio& ratio : kRatios) {
            const double request = Seconds(ratio.request);
            const double direct = Seconds(ratio.direct);
            if (request < 0 || direct < 0) continue;
            std::printf("%-34s %-38s %.2f\n", ratio.request, ratio.direct, request / direct);
        }
        const double withMask = Seconds("BM_OneMask_Plugin/1");
        const double withoutMask = Seconds("BM_OneMask_Plugin/0");
        const double alone = Seconds("BM_OneMask_MatchMask");
        if (withMask >= 0 && withoutMask >= 0 && alone >= 0) {
            std::printf("%-34s %-38s %.2f\n", "OneMask_Plugin/1 - /0", "BM_OneMask_MatchMask",
                        (withMask - withoutMask) / alone);
        }
        const double joinExponent = Exponent("BM_SFDBMaskList_Plugin");
        if (joinExponent == joinExponent)
            std::printf("%-34s %-38s %.2f\n", "BM_SFDBMaskList_Plugin", "exponent of list size",
                        joinExponent);
    }
};

}  // namespace

// Takes the place of benchmark_main's main (an archive member, linked only
// when no main is defined), for the ratio report.
int main(int argc, char** argv) {
    QXCP_LogToNowhere();
    RatioReporter reporter;
    return RunBenchmarks(argc, argv, reporter);
}
