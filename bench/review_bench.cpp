// korvel diff as a user runs it: the built tool in a child process, loading
// the plug-in from bin/, over generated settings files written once.
//
// - BM_Diff/N: two trees of N include masks (and N/10 exclude masks) that
//   differ in one mask. At the end the exponent of N fitted to the times.
// - BM_DiffNames/M: diff --names over a corpus of M names, on two 1,000-mask
//   trees, beside BM_CheckTwice/M: `check` over the same names on each tree,
//   given as arguments in batches as xargs would. At the end their ratio.
//
// Each iteration's time is the child's own processor time (user and
// system, from wait4), so that the load of other processes on the machine
// counts less than in wall time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/median_reporter.h"
#include "bench/settings_tree.h"
#include "platform/utf8.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kCorpusMasks = 1000;
constexpr size_t kCheckBatch = 20000;  // names per check process

fs::path Folder() {
    static const fs::path folder = [] {
        const fs::path path =
            fs::temp_directory_path() / ("korvel-review-bench-" + std::to_string(getpid()));
        fs::create_directories(path);
        return path;
    }();
    return folder;
}

std::string Tool() {
    return (fs::read_symlink("/proc/self/exe").parent_path() / "korvel").string();
}

// A settings file of count include masks (ListMask shapes) and count / 10
// exclude masks, one member a line; with changed, mask count / 2 is another.
std::string TreeFile(int count, bool changed) {
    const fs::path path =
        Folder() / ("tree-" + std::to_string(count) + (changed ? "b" : "a") + ".json");
    if (fs::exists(path)) return path.string();
    std::FILE* file = std::fopen(path.string().c_str(), "wb");
    std::fputs("{\n  \"UseAVFilter\": true,\n  \"FILTER_LIST\": {\"AV_FILTER\": {\n", file);
    for (const char* list : {"QXMT_SE_INCLUDE_LIST", "QXMT_SE_EXCLUDE_LIST"}) {
        const bool include = list[8] == 'I';
        std::fprintf(file, "%s    \"%s\": {\n", include ? "" : ",\n", list);
        const int members = include ? count : count / 10;
        for (int i = 0; i < members; ++i) {
            std::string mask = ToUtf8(ListMask(include ? i : count + i));
            if (include && changed && i == count / 2) mask = "*.zzq";
            std::fprintf(file, "%s      \"M%05d\": \"%s\"", i ? ",\n" : "", i, mask.c_str());
        }
        std::fputs("\n    }", file);
    }
    std::fputs("\n  }}\n}\n", file);
    std::fclose(file);
    return path.string();
}

// Attachment-like names, some of which the generated masks match.
std::vector<std::string> CorpusNames(size_t count) {
    static const char* const kExtensions[] = {"pdf", "docx", "xlsx", "jpg", "zzq",
                                              "tmp", "txt",  "x012", "png", "zip"};
    std::vector<std::string> names;
    for (size_t i = 0; i < count; ++i)
        names.push_back((i % 3 ? "report " : "doc") + std::to_string(i % 997) + "_" +
                        std::to_string(i) + "." + kExtensions[i % 10]);
    return names;
}

std::string CorpusFile(size_t count) {
    const fs::path path = Folder() / ("names-" + std::to_string(count) + ".txt");
    if (fs::exists(path)) return path.string();
    std::FILE* file = std::fopen(path.string().c_str(), "wb");
    for (const std::string& name : CorpusNames(count)) std::fprintf(file, "%s\n", name.c_str());
    std::fclose(file);
    return path.string();
}

// Runs the tool with the arguments, its output thrown away; answers the
// child's processor time in seconds, or a negative number when it did not
// run or exited with a status above maxStatus.
double RunTool(const std::vector<std::string>& arguments, int maxStatus) {
    const std::string tool = Tool();
    std::vector<char*> argv{const_cast<char*>(tool.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int failed = posix_spawn(&child, tool.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) return -1;
    int status = 0;
    struct rusage usage {};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) > maxStatus)
        return -1;
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs the iteration's commands and takes their processor time as its time.
void TimeRuns(benchmark::State& state, const std::vector<std::vector<std::string>>& runs,
              int maxStatus) {
    for (auto _ : state) {
        double total = 0;
        for (const auto& arguments : runs) {
            const double seconds = RunTool(arguments, maxStatus);
            if (seconds < 0) {
                state.SkipWithError("korvel failed");
                return;
            }
            total += seconds;
        }
        state.SetIterationTime(total);
    }
}

void BM_Diff(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    // Exit status 1: an answer changes, as it must here.
    TimeRuns(state, {{"diff", TreeFile(count, false), TreeFile(count, true)}}, 1);
}
BENCHMARK(BM_Diff)->Arg(1000)->Arg(2000)->Arg(5000)->Arg(10000)->UseManualTime()->Unit(
    benchmark::kMillisecond);

void BM_DiffNames(benchmark::State& state) {
    const size_t count = static_cast<size_t>(state.range(0));
    TimeRuns(state,
             {{"diff", "--names", CorpusFile(count), TreeFile(kCorpusMasks, false),
               TreeFile(kCorpusMasks, true)}},
             1);
}

void BM_CheckTwice(benchmark::State& state) {
    const std::vector<std::string> names = CorpusNames(static_cast<size_t>(state.range(0)));
    std::vector<std::vector<std::string>> runs;
    for (const bool changed : {false, true})
        for (size_t start = 0; start < names.size(); start += kCheckBatch) {
            std::vector<std::string> arguments{"--settings", TreeFile(kCorpusMasks, changed),
                                               "check", "--"};
            for (size_t i = start; i < names.size() && i < start + kCheckBatch; ++i)
                arguments.push_back(names[i]);
            runs.push_back(std::move(arguments));
        }
    TimeRuns(state, runs, 0);
}
BENCHMARK(BM_DiffNames)->Arg(100000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_CheckTwice)->Arg(100000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kSecond);

// At the end the exponent of the list size fitted to BM_Diff, and each
// BM_DiffNames beside its BM_CheckTwice.
class ReviewReporter : public MedianReporter {
  public:
    ReviewReporter() : MedianReporter(true) {}
    void Finalize() override {
        MedianReporter::Finalize();
        const double exponent = Exponent("BM_Diff");
        if (exponent == exponent)
            std::printf("\nBM_Diff: exponent of the list size %.2f\n", exponent);
        for (const auto& [name, seconds] : AllSeconds()) {
            if (name.rfind("BM_DiffNames/", 0) != 0) continue;
            const double peer = Seconds("BM_CheckTwice" + name.substr(name.find('/')));
            if (peer > 0) std::printf("%s / BM_CheckTwice: %.3f\n", name.c_str(), seconds / peer);
        }
    }
};

}  // namespace

// Takes the place of benchmark_main's main, for the report at the end.
int main(int argc, char** argv) {
    ReviewReporter reporter;
    const int status = RunBenchmarks(argc, argv, reporter);
    std::error_code ignored;
    fs::remove_all(Folder(), ignored);
    return status;
}
