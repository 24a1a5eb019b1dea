// Reading settings files: a file that another program cuts short or writes
// to while it is mapped gives no tree and no crash, and a stream is read only
// as far as a settings file can go on, with the verdict of the whole.
#include "host/settings/file_io.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "host/settings/settings_file.h"
#include "platform/utf8.h"
#include "tests/qxcp/qxcp_test.h"
#include "tests/support/scratch_folder.h"

#ifdef _WIN32
#include <windows.h>
#endif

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

class ReadJsonTextTest : public QxcpTest {
  protected:
    // What the parse says of text: "ok" and the tree's top names, or the
    // refusal.
    std::string Verdict(const std::string& text) {
        QxRef<ParamNode> tree;
        SettingsError error;
        if (!ParseSettings(text, "s", factory_.Get(), tree, error)) return error.Describe();
        std::vector<WString> names;
        tree->GetNames(names);
        return "ok " + std::to_string(names.size());
    }

    // text as ReadJsonText reads it from a stream.
    std::string ReadAsStream(const std::string& text) {
        std::FILE* stream = OpenScratchFile();
        EXPECT_NE(stream, nullptr);
        if (!stream) return std::string();
        std::fwrite(text.data(), 1, text.size(), stream);
        std::fflush(stream);
        std::rewind(stream);
        std::string read;
        std::string error;
        EXPECT_TRUE(ReadJsonText(stream, read, error)) << error;
        std::fclose(stream);
        return read;
    }
};

// Texts near and far from a settings file, read as a stream, get the verdict
// of the whole text: a valid one is read whole, and a refused one is refused
// at the same place for the same reason, from however little was read (but
// for bytes that are not UTF-8 after the end of what was read).
TEST_F(ReadJsonTextTest, TheTextReadHasTheVerdictOfTheWhole) {
    const std::string seeds[] = {
        "\xEF\xBB\xBF{\"a\": [1, -0, 2.5e+3, -2.5E-30, 1e55, 0.5, true, false, null, "
        "\"x\\\"\\u00e9\xC3\xA9\\t\"], \"b\": {\"$int64\": -7}, \"c\": {}, \"d\": [[], {\"e\": "
        "0}]}\n",
        "{\n  \"FILTER_LIST\": {\"AV_FILTER\": {\"QXMT_SE_INCLUDE_LIST\": {\"m\": \"*.exe\"}}},\n"
        "  \"n\": 10, \"z\": 0.5e1, \"k\": {\"$kind5\": 3}\r\n}  \t",
        std::string(300, '[') + std::string(300, ']'),
        "{\"d\":" + std::string(255, '[') + std::string(255, ']') + "}",
        "{\"d\":" + std::string(254, '[') + "1" + std::string(254, ']') + "}",
    };
    const char bytes[] =
        "{}[]:,\"\\ 019eE.-+truefalsn\n\t\x01\xC3\xA9\xE2\x82\xEF\xBB\xBF\xFF\x80x";
    std::mt19937 random(17);
    int stopped = 0;
    for (const std::string& seed : seeds) {
        // A JSON text whose top is an object, nested no deeper than a
        // settings file may be, is read whole, whatever the parse then says.
        if (seed[0] != '[') {
            ASSERT_TRUE(nlohmann::json::accept(seed));
            EXPECT_EQ(ReadAsStream(seed), seed);
        }
        for (int round = 0; round < 3000; ++round) {
            std::string text = seed;
            for (int edits = 1 + static_cast<int>(random() % 3); edits > 0; --edits) {
                const size_t at = random() % (text.size() + 1);
                const char byte = round == 0 ? '\0' : bytes[random() % (sizeof bytes - 1)];
                switch (random() % 5) {
                    case 0:
                        if (at < text.size()) text[at] = byte;
                        break;
                    case 1:
                        text.insert(at, 1, byte);
                        break;
                    case 2:
                        if (at < text.size()) text.erase(at, 1);
                        break;
                    case 3:
                        text.resize(at);
                        break;
                    default:
                        text += std::string(1 + random() % 8, byte);
                }
            }
            const std::string read = ReadAsStream(text);
            ASSERT_EQ(text.compare(0, read.size(), read), 0);
            const std::string whole = Verdict(text);
            // Text that is not UTF-8 is refused before it is parsed, so bytes
            // of that kind after the end go unseen; the text read is refused
            // all the same.
            size_t invalid = 0;
            if (IsValidUtf8(text.data(), text.size(), &invalid) || invalid < read.size())
                ASSERT_EQ(Verdict(read), whole) << ::testing::PrintToString(text);
            else
                ASSERT_EQ(Verdict(read).rfind("s:", 0), 0u) << ::testing::PrintToString(text);
            if (whole.rfind("ok ", 0) == 0) {
                ASSERT_EQ(read, text);
            }
            if (read.size() < text.size()) ++stopped;
        }
    }
    EXPECT_GT(stopped, 1000);  // the reading stopped short often
}

// An endless input ends at the first byte after which no settings file can
// go on: NUL bytes at once, a text after the top object at its first byte.
TEST_F(ReadJsonTextTest, ReadingStopsWhereNoSettingsFileCanGoOn) {
    const struct {
        std::string text;
        size_t read;
    } cases[] = {
        {std::string(100000, '\0'), 1},
        {std::string(100000, 'y'), 1},
        {"{\"a\": 1} " + std::string(100000, 'y'), 10},
        {"{\"a\": 12" + std::string(100000, 'y'), 9},  // the byte that ends the number
        {"{\"a\": \"\n" + std::string(100000, 'x'), 8},
        {"{\"\xC3\xA9\"\xC3\xA9" + std::string(100000, 'x'), 7},  // the character whole
        {"\xEF\xBB{" + std::string(100000, ' '), 3},
        {std::string(300, '{') + std::string(100000, ' '), 2},
        {"{\"a\":" + std::string(300, '[') + std::string(100000, ' '), 5 + 256},
        {"{\"a\": \"\x1F" + std::string(100000, 'x'), 8},  // a control character in a string
        {"[" + std::string(100000, ' '), 1},               // no object at the top
        {"\"x\"" + std::string(100000, ' '), 3},
        {"{\"a\": [1}" + std::string(100000, ' '), 9},     // a bracket that closes nothing open
        {"{\"a\": 01" + std::string(100000, ' '), 9},      // no digit after a leading 0
        {"{\"a\": {}}, " + std::string(100000, ' '), 10},  // nothing after the top object
        {"{\"\xEF\xBF\xBF\": 1} y", 12},  // a byte order mark's first byte in a name
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20));
        EXPECT_EQ(ReadAsStream(c.text).size(), c.read);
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

// Scratch files open at once are distinct files, each reading back what was
// written to it; on Windows each lies in the temporary directory that TMP
// names until it is closed (the runtime's own tmpfile writes to the root of
// the drive, by names that processes run at once take from each other).
TEST(ScratchFile, EachIsItsOwnFileAndGoesWhenClosed) {
    ScratchFolder folder("scratch");
#ifdef _WIN32
    const std::wstring directory = folder.Path().wstring() + L"\\";
    wchar_t saved[512] = {};
    const DWORD savedLength = GetEnvironmentVariableW(L"TMP", saved, 512);
    ASSERT_TRUE(SetEnvironmentVariableW(L"TMP", directory.c_str()));
#endif
    std::vector<std::FILE*> files;
    for (int i = 0; i < 20; ++i) {
        std::FILE* file = OpenScratchFile();
        ASSERT_NE(file, nullptr) << i;
        files.push_back(file);
        const std::string text = "file " + std::to_string(i);
        ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), file), text.size());
    }
#ifdef _WIN32
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 20);
#endif
    for (size_t i = 0; i < files.size(); ++i) {
        std::fflush(files[i]);
        std::rewind(files[i]);
        char read[32] = {};
        std::fread(read, 1, sizeof read - 1, files[i]);
        EXPECT_EQ(std::string(read), "file " + std::to_string(i));
        std::fclose(files[i]);
    }
#ifdef _WIN32
    EXPECT_TRUE(fs::is_empty(folder.Path()));
    SetEnvironmentVariableW(L"TMP", savedLength > 0 && savedLength < 512 ? saved : nullptr);
#endif
}

}  // namespace
