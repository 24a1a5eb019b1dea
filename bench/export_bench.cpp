// Exporting a settings tree whose one node holds N members, beside a floor:
// the walk every export makes, reading each member and its text into UTF-8
// without writing any JSON. The report ends with the ratio to the floor per
// size and the exponent of N fitted to each; export is linear in N when its
// exponent is near the floor's, and its ratio stays put as N grows.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/median_reporter.h"
#include "host/settings/json_writer.h"
#include "host/settings/settings_export.h"
#include "platform/utf8.h"
#include "tests/support/tree_builder.h"

namespace {

// A tree {"L": {"m0": "*.e0", "m1": "*.e1", ...}} of count members.
class WideNode : public TreeBuilder {
  public:
    explicit WideNode(int64_t count) : root_(NewNode()) {
        ParamNode* list = AddNode(root_.Get(), WTXT("L"));
        for (int64_t i = 0; i < count; ++i) {
            const std::string number = std::to_string(i);
            AddString(list, FromUtf8Lossy("m" + number), FromUtf8Lossy("*.e" + number));
        }
    }
    ParamNode* root() const { return root_.Get(); }

  private:
    QxRef<ParamNode> root_;
};

void BM_Export(benchmark::State& state) {
    const WideNode tree(state.range(0));
    for (auto _ : state) {
        std::string text;
        JsonWriter out(text, JsonWriter::Layout::kIndented);
        ExportSettings(tree.root(), out);
        benchmark::DoNotOptimize(text.data());
    }
}

void BM_Walk(benchmark::State& state) {
    const WideNode tree(state.range(0));
    for (auto _ : state) {
        QxRef<ParamValue> list;
        tree.root()->GetValue(WTXT("L"), list.Out());
        ParamNode* node = static_cast<NodeValue*>(list.Get())->GetValue();
        std::vector<WString> names;
        node->GetNames(names);
        std::string text;
        for (const WString& name : names) {
            QxRef<ParamValue> member;
            node->GetValue(name.c_str(), member.Out());
            text += ToUtf8(name);
            text += ToUtf8(static_cast<StringValue*>(member.Get())->GetValue());
        }
        benchmark::DoNotOptimize(text.data());
    }
}

BENCHMARK(BM_Export)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Walk)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

class ExportReporter : public MedianReporter {
  public:
    void Finalize() override {
        MedianReporter::Finalize();
        std::printf("\n%-10s %12s %12s %7s\n", "members", "export", "walk", "ratio");
        for (const char* members : {"10000", "100000", "1000000"}) {
            const double exported = Seconds(std::string("BM_Export/") + members);
            const double walked = Seconds(std::string("BM_Walk/") + members);
            if (exported < 0 || walked < 0) continue;
            std::printf("%-10s %10.4g s %10.4g s %7.2f\n", members, exported, walked,
                        exported / walked);
        }
        std::printf("\n%-10s %s\n", "family", "exponent of the member count");
        for (const char* family : {"BM_Export", "BM_Walk"}) {
            const double exponent = Exponent(family);
            if (exponent == exponent) std::printf("%-10s %.2f\n", family, exponent);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    ExportReporter reporter;
    return RunBenchmarks(argc, argv, reporter);
}
