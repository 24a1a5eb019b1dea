// Reading settings files where they lie: a file that another program cuts
// short or writes to while it is mapped gives no tree and no crash.
#include "host/settings/file_io.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "host/settings/settings_file.h"
#include "tests/qxcp/qxcp_test.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// As another program would: a new size, or a byte written in place.
bool CutShort(const fs::path& path, uintmax_t size) {
    std::error_code refused;
    fs::resize_file(path, size, refused);
    return !refused;
}

bool WriteInPlace(const fs::path& path, size_t offset) {
    std::FILE* file = std::fopen(path.u8string().c_str(), "r+b");
    if (!file) return false;
    const bool written =
        std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0 && std::fputc('y', file) != EOF;
    return std::fclose(file) == 0 && written;
}

constexpr size_t kBlock = 1 << 16;  // a whole number of pages everywhere

// Where the system lets another program change a mapped file, the view reads
// zero bytes where the file no longer has any, and says it changed; where it
// does not (Windows), the change is refused and the view stays whole.
TEST(MappedFile, AFileChangedWhileMappedIsToldApart) {
    ScratchFolder scratch("mapped");
    const fs::path path = scratch.Path() / "file.txt";
    for (const bool cut : {true, false}) {
        SCOPED_TRACE(cut ? "cut short" : "written in place");
        WriteText(path, std::string(3 * kBlock, 'x'));
        // Older than any write to come, however coarse the clock of the
        // file system.
        const fs::file_time_type before = fs::last_write_time(path) - std::chrono::hours(1);
        fs::last_write_time(path, before);
        MappedFile mapped;
        ASSERT_TRUE(mapped.Open(path.u8string()));
        EXPECT_FALSE(mapped.Changed());
#ifndef _WIN32
        // Only one view is guarded at a time; another is read otherwise.
        MappedFile second;
        EXPECT_FALSE(second.Open(path.u8string()));
#endif

        const bool changed = cut ? CutShort(path, kBlock) : WriteInPlace(path, 2 * kBlock);
#ifdef _WIN32
        EXPECT_FALSE(changed);
        EXPECT_FALSE(mapped.Changed());
        EXPECT_EQ(mapped.Text()[2 * kBlock], 'x');
#else
        ASSERT_TRUE(changed);
        EXPECT_TRUE(mapped.Changed());
        // A file cut short is told by its size, whatever its time says.
        if (cut) fs::last_write_time(path, before);
        EXPECT_TRUE(mapped.Changed());
        EXPECT_EQ(mapped.Text()[0], 'x');
        EXPECT_EQ(mapped.Text()[2 * kBlock], cut ? '\0' : 'y');
        EXPECT_EQ(mapped.Text()[3 * kBlock - 1], cut ? '\0' : 'x');
#endif
        EXPECT_EQ(mapped.Text().size(), 3 * kBlock);
    }
}

#ifndef _WIN32
// The path of the file the parse below cuts short, once.
std::string cutWhileParsing;

bool CutWhenFirstAsked(const WString&, const WString&, size_t) {
    if (!cutWhileParsing.empty()) {
        fs::resize_file(fs::u8path(cutWhileParsing), 1000000);
        cutWhileParsing.clear();
    }
    return false;
}

class LoadSettingsFileTest : public QxcpTest {};

// A large file cut short while it is parsed: refused as changed, with
// nothing left behind.
TEST_F(LoadSettingsFileTest, AFileCutShortWhileReadIsRefusedAsChanged) {
    ScratchFolder scratch("cut");
    const fs::path path = scratch.Path() / "big.json";
    std::string json = "{\"L\": {\n";
    for (int i = 0; json.size() < (20 << 20); ++i)
        json += "\"m" + std::to_string(i) + "\": \"*.e" + std::to_string(i) + "\",\n";
    json += "\"z\": 1}}";
    WriteText(path, json);

    QxRef<ParamNode> tree;
    SettingsError error;
    SettingsLocations locations(CutWhenFirstAsked);
    cutWhileParsing = path.u8string();
    EXPECT_FALSE(LoadSettingsFile(path.u8string(), factory_.Get(), tree, error, &locations));
    EXPECT_TRUE(cutWhileParsing.empty());  // it was cut while parsed
    EXPECT_FALSE(tree);
    EXPECT_EQ(error.Describe(), path.u8string() + ": changed while it was read");

    // Unchanged, the same file is read.
    WriteText(path, json);
    EXPECT_TRUE(LoadSettingsFile(path.u8string(), factory_.Get(), tree, error));
    EXPECT_TRUE(tree);
}
#endif

}  // namespace
