// Reading a 200 MB settings file full of mask lists: the peak resident memory
// of a load as a multiple of the file's size, and the time of a load beside
// a parse-only pass of simdjson and of the JSON parser the reader is built
// on, over the same file in the same run. Each peak is measured in a child
// process of its own, so that it is the load's alone; each file is written
// once per shape and removed at the end.
#include <benchmark/benchmark.h>
#include <simdjson.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "bench/median_reporter.h"
#include "host/settings/file_io.h"
#include "host/settings/settings_file.h"
#include "params/qxcp.h"
#include "params/qxref.h"
#include "qxcp/qxcp_host.h"

namespace {

constexpr size_t kFileBytes = 200u * 1000 * 1000;
constexpr int kMasksPerList = 1000;

// How the masks are laid out: filter sections of an include and an exclude
// list of kMasksPerList masks each, or one include list holding them all.
enum Layout : int64_t { kSections = 0, kOneList = 1 };

// A mask of exactly length code units (at least 8): a star, an extension
// of six letters and digits that numbers the mask, and for longer masks a
// folder-like run of letters before it.
std::string MaskText(size_t length, long number) {
    std::string extension(6, '0');
    for (size_t i = extension.size(); i-- > 0; number /= 36)
        extension[i] = "0123456789abcdefghijklmnopqrstuvwxyz"[number % 36];
    if (length <= 8) return "*." + extension;
    return "*" + std::string(length - 9, 'd') + "*." + extension;
}

// The shapes measured: the masks' length in code units and the layout.
constexpr std::pair<int64_t, Layout> kShapes[] = {
    {8, kSections}, {15, kSections}, {60, kSections}, {8, kOneList}, {15, kOneList},
};

// Writes a file of the shape, of about fileBytes, into folder; answers its
// path, or an empty one when it could not be written.
std::string WriteListHeavyFile(size_t maskLength, Layout layout, const std::string& folder,
                               size_t fileBytes) {
    const std::string path = (std::filesystem::path(folder) /
                              ("korvel-bench-lists-" + std::to_string(maskLength) + "-" +
                               std::to_string(layout) + "-" + std::to_string(getpid()) + ".json"))
                                 .string();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return std::string();
    size_t written = 0;
    auto put = [&](const std::string& text) {
        written += std::fwrite(text.data(), 1, text.size(), file);
    };
    long number = 0;
    auto putList = [&](const char* list, bool more) {
        put(std::string("\"") + list + "\": {\n");
        for (long i = 0; more ? written < fileBytes : i < kMasksPerList; ++i, ++number)
            put(std::string(i ? ",\n" : "") + "  \"Mask" + std::to_string(i) + "\": \"" +
                MaskText(maskLength, number) + "\"");
        put("}");
    };
    put("{\"QXMT_SE_TIME_LIMIT\": 30, \"FILTER_LIST\": {\n");
    if (layout == kOneList) {
        put("\"AV_FILTER\": {");
        putList("QXMT_SE_INCLUDE_LIST", true);
        put("}");
    }
    for (int section = 0; layout == kSections && written < fileBytes; ++section) {
        put(std::string(section ? ",\n" : "") + "\"SECTION_" + std::to_string(section) + "\": {");
        putList("QXMT_SE_INCLUDE_LIST", false);
        put(", ");
        putList("QXMT_SE_EXCLUDE_LIST", false);
        put("}");
    }
    put("\n}}\n");
    const bool complete = std::ferror(file) == 0;
    if (std::fclose(file) != 0 || !complete) {
        std::remove(path.c_str());
        return std::string();
    }
    return path;
}

// The file of each shape, written on first use and removed at exit.
class BenchFiles {
  public:
    ~BenchFiles() {
        std::error_code unused;
        for (const auto& entry : paths_) std::filesystem::remove(entry.second, unused);
    }
    const std::string& Path(size_t maskLength, Layout layout) {
        std::string& path = paths_[{maskLength, layout}];
        if (path.empty())
            path = WriteListHeavyFile(maskLength, layout,
                                      std::filesystem::temp_directory_path().string(), kFileBytes);
        return path;
    }

  private:
    std::map<std::pair<size_t, Layout>, std::string> paths_;
};

BenchFiles files;

double FileBytes(const std::string& path) {
    std::error_code unused;
    return static_cast<double>(std::filesystem::file_size(path, unused));
}

bool Load(const std::string& path) {
    QxRef<QXPAR::ValuesFactory> factory;
    QXPAR_CreateValuesFactory(factory.Out());
    QxRef<ParamNode> tree;
    SettingsError error;
    return LoadSettingsFile(path, factory.Get(), tree, error);
}

// Loads the file in a child process; answers its peak resident set in bytes,
// or 0 when the load failed.
size_t PeakOfLoad(const std::string& path) {
    const pid_t child = fork();
    if (child == 0) _exit(Load(path) ? 0 : 1);
    int status = 0;
    rusage usage{};  // of that child alone
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return 0;
    return static_cast<size_t>(usage.ru_maxrss) * 1024;
}

// Arguments of every benchmark here: the masks' length in code units and
// the layout.
const std::string& FileOf(benchmark::State& state) {
    return files.Path(static_cast<size_t>(state.range(0)), static_cast<Layout>(state.range(1)));
}

void BM_LoadSettings_PeakMemory(benchmark::State& state) {
    const std::string& path = FileOf(state);
    size_t peak = 0;
    for (auto _ : state) {
        peak = PeakOfLoad(path);
        if (peak == 0) state.SkipWithError("the settings file did not load");
    }
    state.counters["file_MB"] = FileBytes(path) / 1e6;
    state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
    state.counters["peak_per_file_byte"] = static_cast<double>(peak) / FileBytes(path);
}

// The whole load: reading the file, parsing it and building the tree, and
// releasing the tree again.
void BM_LoadSettings_Time(benchmark::State& state) {
    const std::string& path = FileOf(state);
    for (auto _ : state) {
        if (!Load(path)) state.SkipWithError("the settings file did not load");
    }
}

// simdjson reading the file and parsing it into its document, nothing more.
void BM_SimdjsonParse_Time(benchmark::State& state) {
    const std::string& path = FileOf(state);
    simdjson::dom::parser parser;
    for (auto _ : state) {
        simdjson::dom::element document;
        if (parser.load(path).get(document) != simdjson::SUCCESS)
            state.SkipWithError("simdjson did not parse the file");
        benchmark::DoNotOptimize(document);
    }
}

// The reader's own JSON parser reading the file with events that keep
// nothing: the least a load through it can cost.
struct DiscardingEvents : nlohmann::json::json_sax_t {
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception&) override {
        return false;
    }
};

// The file is mapped and parsed through an iterator over its bytes, as the
// load reads it, so that the two differ only in what the load does beyond
// the parse.
void BM_JsonSaxParse_Time(benchmark::State& state) {
    const std::string& path = FileOf(state);
    for (auto _ : state) {
        MappedFile mapped;
        if (!mapped.Open(path)) {
            state.SkipWithError("the file could not be mapped");
            break;
        }
        const std::string_view text = mapped.Text();
        DiscardingEvents events;
        if (!nlohmann::json::sax_parse(text.data(), text.data() + text.size(), &events))
            state.SkipWithError("the file did not parse");
    }
}

void Shapes(benchmark::internal::Benchmark* benchmark) {
    for (const auto& [length, layout] : kShapes) benchmark->Args({length, layout});
    benchmark->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_LoadSettings_PeakMemory)->Apply(Shapes);
BENCHMARK(BM_LoadSettings_Time)->Apply(Shapes);
BENCHMARK(BM_SimdjsonParse_Time)->Apply(Shapes);
BENCHMARK(BM_JsonSaxParse_Time)->Apply(Shapes);

class LoadReporter : public MedianReporter {
  public:
    void Finalize() override {
        MedianReporter::Finalize();
        std::printf("\n%-12s %18s %18s %18s\n", "shape", "load / simdjson", "load / sax parse",
                    "sax / simdjson");
        for (const auto& [name, seconds] : AllSeconds()) {
            const std::string prefix = "BM_LoadSettings_Time/";
            if (name.compare(0, prefix.size(), prefix) != 0) continue;
            const std::string shape = name.substr(prefix.size());
            const double simdjson = Seconds("BM_SimdjsonParse_Time/" + shape);
            const double sax = Seconds("BM_JsonSaxParse_Time/" + shape);
            if (simdjson <= 0 || sax <= 0) continue;
            std::printf("%-12s %18.2f %18.2f %18.2f\n", shape.c_str(), seconds / simdjson,
                        seconds / sax, sax / simdjson);
        }
    }
};

}  // namespace

// --write-shapes FOLDER MB: writes a file of each shape, of about MB
// megabytes, into FOLDER and prints their paths, for comparing the loads of
// two builds process against process (bench/load-ab.sh).
int WriteShapes(const std::string& folder, const std::string& megabytes) {
    const size_t bytes = std::strtoul(megabytes.c_str(), nullptr, 10) * 1000 * 1000;
    if (bytes == 0) {
        std::fprintf(stderr, "--write-shapes: MB must be a positive number, not %s\n",
                     megabytes.c_str());
        return 2;
    }
    for (const auto& [length, layout] : kShapes) {
        const std::string path =
            WriteListHeavyFile(static_cast<size_t>(length), layout, folder, bytes);
        if (path.empty()) {
            std::fprintf(stderr, "--write-shapes: cannot write into %s\n", folder.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--write-shapes") return WriteShapes(argv[2], argv[3]);
    QXCP_LogToNowhere();
    LoadReporter reporter;
    return RunBenchmarks(argc, argv, reporter);
}
