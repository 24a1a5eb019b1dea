// Peak resident memory of reading a 200 MB settings file full of mask lists,
// as a multiple of the file's size. Each load runs in a child process of its
// own, so that its peak is its own; the file is written once per shape.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/settings/settings_file.h"
#include "params/qxcp.h"
#include "params/qxref.h"
#include "qxcp/qxcp_host.h"

namespace {

constexpr size_t kFileBytes = 200u * 1000 * 1000;
constexpr int kMasksPerList = 1000;

// A mask of about length code units: an extension, or a path-like pattern
// padded with a folder name.
std::string MaskText(size_t length, long number) {
    std::string mask = "*.e" + std::to_string(number);
    if (length > mask.size() + 2) {
        mask = "*\\\\" + std::string(length - mask.size() - 2, 'd') + mask.substr(1);
    }
    return mask;
}

// Filter sections, each with an include list and an exclude list of masks,
// until the file holds kFileBytes bytes.
std::string WriteListHeavyFile(size_t maskLength) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("korvel-bench-lists-" + std::to_string(maskLength) + ".json"))
                                 .string();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return std::string();
    size_t written = 0;
    auto put = [&](const std::string& text) {
        written += std::fwrite(text.data(), 1, text.size(), file);
    };
    put("{\"QXMT_SE_TIME_LIMIT\": 30, \"FILTER_LIST\": {\n");
    long number = 0;
    for (int section = 0; written < kFileBytes; ++section) {
        put(std::string(section ? ",\n" : "") + "\"SECTION_" + std::to_string(section) + "\": {");
        for (const char* list : {"QXMT_SE_INCLUDE_LIST", "QXMT_SE_EXCLUDE_LIST"}) {
            put(std::string(list[8] == 'E' ? ", " : "") + "\"" + list + "\": {\n");
            for (int i = 0; i < kMasksPerList; ++i, ++number)
                put(std::string(i ? ",\n" : "") + "  \"Mask" + std::to_string(i) + "\": \"" +
                    MaskText(maskLength, number) + "\"");
            put("}");
        }
        put("}");
    }
    put("\n}}\n");
    std::fclose(file);
    return path;
}

// Loads the file in a child process; answers its peak resident set in bytes,
// or 0 when the load failed.
size_t PeakOfLoad(const std::string& path) {
    const pid_t child = fork();
    if (child == 0) {
        QXCP_LogToNowhere();
        QxRef<QXPAR::ValuesFactory> factory;
        QXPAR_CreateValuesFactory(factory.Out());
        QxRef<ParamNode> tree;
        SettingsError error;
        const bool loaded = LoadSettingsFile(path, factory.Get(), tree, error);
        _exit(loaded ? 0 : 1);
    }
    int status = 0;
    rusage usage{};  // of that child alone
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return 0;
    return static_cast<size_t>(usage.ru_maxrss) * 1024;
}

// Argument: the masks' length in code units.
void BM_LoadSettings_PeakMemory(benchmark::State& state) {
    const std::string path = WriteListHeavyFile(static_cast<size_t>(state.range(0)));
    std::error_code unused;
    const double fileBytes = static_cast<double>(std::filesystem::file_size(path, unused));
    size_t peak = 0;
    for (auto _ : state) {
        peak = PeakOfLoad(path);
        if (peak == 0) state.SkipWithError("the settings file did not load");
    }
    std::filesystem::remove(path, unused);
    state.counters["file_MB"] = fileBytes / 1e6;
    state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
    state.counters["peak_per_file_byte"] = static_cast<double>(peak) / fileBytes;
}

BENCHMARK(BM_LoadSettings_PeakMemory)
    ->Arg(8)
    ->Arg(60)
    ->Arg(200)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
