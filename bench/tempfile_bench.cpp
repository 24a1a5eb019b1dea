// Fresh temporary files in a folder that already holds many: the cost of a
// request grows with how full the folder is, not with how many requests
// came before, since every request starts its search at another number.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

#include "platform/tempfile.h"
#include "tests/support/wide_path.h"

namespace {

namespace fs = std::filesystem;

// Each iteration: one new file among N made before, removed again, so the
// folder keeps N files throughout.
void BM_TempFile_AmongExisting(benchmark::State& state) {
    std::random_device random;
    const fs::path folder =
        fs::temp_directory_path() / ("korvel-bench-tempfile-" + std::to_string(random()));
    fs::create_directory(folder);
    const WString directory = WidePath(folder);
    WString name;
    for (int64_t i = 0; i < state.range(0); ++i) {
        if (!CreateTempFile(directory, u"wq", name)) {
            state.SkipWithError("could not fill the folder");
            break;
        }
    }
    for (auto _ : state) {
        if (!CreateTempFile(directory, u"wq", name)) {
            state.SkipWithError("no name");
            break;
        }
        fs::remove(fs::path(name));
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}
BENCHMARK(BM_TempFile_AmongExisting)->Arg(0)->Arg(1000)->Arg(20000)->Arg(40000)->Arg(60000);

}  // namespace
