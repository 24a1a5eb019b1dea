// The plug-in, loaded as a host loads it, on inputs far beyond any usual
// size: every answer is whole and nothing is cut or lost.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/module/plugin_fixture.h"

#ifndef _WIN32
#include <unistd.h>

#include <filesystem>
#include <set>
#include <vector>

#include "tests/support/child_processes.h"
#include "tests/support/scoped_tmpdir.h"
#endif

namespace {

const WString kIncludeList = WTXT("FILTER_LIST\\AV_FILTER\\QXMT_SE_INCLUDE_LIST\\");
const WString kExcludeList = WTXT("FILTER_LIST\\AV_FILTER\\QXMT_SE_EXCLUDE_LIST\\");

class PluginLimitsTest : public PluginTest {
  protected:
    void TearDown() override {
        output_.Reset();
        PluginTest::TearDown();
    }

    // The computed value name over an input that holds fileName (none when
    // null), into output_.
    int32_t Compute(const WChar* name, const WString* fileName = nullptr) {
        QxRef<ParamNode> input = NewNode();
        if (fileName) PutString(input.Get(), WTXT("FileName"), *fileName);
        output_ = NewNode();
        return table_.computeValue(table_.context, input.Get(), 0, name, output_.Get());
    }

    QxRef<ParamNode> output_;
};

// A mask of 100,000 stars and a file name of a million code units, through
// both checks and the joined mask text.
TEST_F(PluginLimitsTest, HundredThousandStarsAgainstAMillionUnitName) {
    const WString stars(100000, WTXT('*'));
    PutString(settings_.Get(), kIncludeList + WTXT("stars"), stars + WTXT("b"));
    PutString(settings_.Get(), kExcludeList + WTXT("stars"), stars);
    Create();

    const WString endsInB = WString(1000000, WTXT('a')) + WTXT("B");
    const WString onlyA(1000000, WTXT('a'));
    EXPECT_EQ(Compute(WTXT("CheckIncludeMask"), &endsInB), 1);
    EXPECT_TRUE(BoolOf(output_.Get(), WTXT("CheckIncludeMask")));
    EXPECT_EQ(Compute(WTXT("CheckIncludeMask"), &onlyA), 0);
    EXPECT_TRUE(Names(output_.Get()).empty());
    // A run of stars at the end takes any rest but the empty one.
    EXPECT_EQ(Compute(WTXT("CheckExcludeMask"), &onlyA), 1);
    EXPECT_TRUE(BoolOf(output_.Get(), WTXT("CheckExcludeMask")));

    EXPECT_EQ(Compute(WTXT("SFDBMaskList")), 0);
    const WString joined = StringOf(output_.Get(), WTXT("SFDBMaskList"));
    EXPECT_EQ(joined.size(), 2 * stars.size() + 3);
    EXPECT_TRUE(joined == stars + WTXT("B;") + stars + WTXT(";"));
    EXPECT_TRUE(TakeLog().empty());
}

// 100,000 masks: the joined text holds every one, in order, none cut.
TEST_F(PluginLimitsTest, HundredThousandMasksAreJoinedWhole) {
    constexpr int kMasks = 100000;
    constexpr int kExcluded = 1000;  // the last masks go to the exclude list
    auto mask = [](int i) {
        char text[32];
        std::snprintf(text, sizeof text, "*.x%06d", i);
        return std::string(text);
    };
    // Added in falling order, so that only the sort puts them in order.
    for (int i = kMasks - 1; i >= 0; --i) {
        const std::string text = mask(i);
        const WString name = WTXT("M") + FromUtf8Lossy(std::to_string(i));
        PutString(settings_.Get(), (i < kMasks - kExcluded ? kIncludeList : kExcludeList) + name,
                  FromUtf8Lossy(text));
    }
    Create();

    std::string expected;
    for (int i = 0; i < kMasks; ++i) {
        std::string upper = mask(i);
        upper[2] = 'X';
        expected += upper + ";";
    }
    EXPECT_EQ(Compute(WTXT("SFDBMaskList")), 0);
    const std::string joined = ToUtf8(StringOf(output_.Get(), WTXT("SFDBMaskList")));
    EXPECT_EQ(joined.size(), expected.size());
    EXPECT_TRUE(joined == expected) << "the joined text differs from every mask in order";
    EXPECT_TRUE(TakeLog().empty());
}

#ifndef _WIN32

// Asks for count temporary files through a plug-in instance of its own and
// writes each name, one line, to channel; ends the process with 0 when every
// request answered a name.
[[noreturn]] void AskForTempFiles(int channel, int count) {
    PluginLibrary library;
    PluginEntryPoints entries;
    std::string error;
    if (!library.Load(DefaultPluginPath(), error) || !library.Resolve(entries, error)) _exit(2);
    QxRef<QXPAR::ValuesFactory> factory;
    QXPAR_CreateValuesFactory(factory.Out());
    QxRef<ParamNode> settings;
    factory->CreateNode(settings.Out());
    ParamNode* slot = settings.Get();
    CallbackTable table{};
    void* instance = nullptr;
    entries.create(&slot, &table, &instance);
    for (int i = 0; i < count; ++i) {
        QxRef<ParamNode> input;
        QxRef<ParamNode> output;
        factory->CreateNode(input.Out());
        factory->CreateNode(output.Out());
        try {
            table.computeValue(table.context, input.Get(), 0, WTXT("TempFileName"), output.Get());
        } catch (QXERR::Error* raised) {
            raised->Release();
            _exit(3);
        }
        QxRef<ParamValue> name;
        if (!output->TryGetValue(WTXT("TempFileName"), name.Out()) ||
            name->GetKind() != VK_STRING) {
            _exit(4);
        }
        // One short write per name: the pipe keeps each line whole.
        const std::string line = ToUtf8(static_cast<StringValue*>(name.Get())->GetValue()) + "\n";
        if (write(channel, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(5);
    }
    entries.destroy(instance);
    _exit(0);
}

// 8 processes, each loading the plug-in and asking 125 times at once: 1,000
// distinct names, every one an empty file that is there.
TEST(TempFileLimits, AThousandRequestsFromEightProcessesGetDistinctNewFiles) {
    namespace fs = std::filesystem;
    constexpr int kProcesses = 8;
    constexpr int kRequests = 125;
    char pattern[] = "/tmp/korvel-limits-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path directory = pattern;
    std::vector<std::string> lines;
    {
        const ScopedTmpdir tmpdir(pattern);
        lines =
            LinesFromChildren(kProcesses, [](int channel) { AskForTempFiles(channel, kRequests); });
    }

    const std::set<std::string> names(lines.begin(), lines.end());
    EXPECT_EQ(lines.size(), static_cast<size_t>(kProcesses * kRequests));
    EXPECT_EQ(names.size(), lines.size()) << "a name was handed out twice";
    for (const std::string& name : names) {
        const fs::path file = name;
        EXPECT_EQ(file.parent_path(), directory) << name;
        EXPECT_TRUE(fs::is_regular_file(file)) << name;
        EXPECT_EQ(fs::is_regular_file(file) ? fs::file_size(file) : 1u, 0u) << name;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(directory), fs::directory_iterator()),
              static_cast<std::ptrdiff_t>(lines.size()));
    fs::remove_all(directory);
}

#endif

}  // namespace
