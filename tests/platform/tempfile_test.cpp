// The temporary directory and fresh temporary files: where they go, their
// names, exclusive creation, and concurrent callers.
#include "platform/tempfile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/host_shell.h"
#include "tests/support/scoped_tmpdir.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/temp_file_name.h"
#include "tests/support/wide_path.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <thread>
#include <vector>

#include "tests/support/child_processes.h"
#endif

namespace {

namespace fs = std::filesystem;

// The name with the number given, as CreateTempFile forms it in folder.
fs::path NameFor(const fs::path& folder, unsigned number, const char* prefix = "wq") {
    // The number is padded to four upper-case hex digits, so 0x1A with "wq" gives wq001A.tmp. The
    // longest name formed here, a three-character prefix with four digits and ".tmp", takes 11
    // characters and the terminating zero, which fits in the 16.
    char name[16];
    std::snprintf(name, sizeof name, "%s%04X.tmp", prefix, number);
    return folder / name;
}

// Counts one level only, and a link counts as one entry whatever it points to. The iterator throws
// if the folder cannot be opened.
size_t EntriesIn(const fs::path& folder) {
    return static_cast<size_t>(
        std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(TempDirectory, IsTheFolderTheEnvironmentNamesWithASeparator) {
    ScratchFolder scratch("tempdir");
    const WString named = WidePath(scratch.Path());
    const struct {
        WString set;
        WString answer;
    } cases[] = {
        {named, named + kPathSeparator},
        {named + kPathSeparator, named + kPathSeparator},
    };
    // Named with or without its separator, the folder is answered with exactly one at the end.
    for (const auto& c : cases) {
        ScopedTmpdir tmpdir(c.set);
        WString directory = WTXT("unset");
        EXPECT_TRUE(TempDirectory(directory));
        EXPECT_EQ(directory, c.answer);
    }
}

// A relative folder is taken from the current one: the request answers a
// full path wherever the host stands.
TEST(TempDirectory, ARelativeFolderIsTakenFromTheCurrentOne) {
    ScratchFolder scratch("tempdir-relative");
    fs::create_directories(scratch.Path() / "sub" / "deeper");
    // The current folder belongs to the whole process, so it is kept here and put back at the end
    // for the tests that follow.
    const fs::path previous = fs::current_path();
    fs::current_path(scratch.Path());
    // Read back from the host instead of taken from scratch: if the temporary folder is reached
    // through a link, the host may answer the resolved path, and the expected answers have to
    // start with that one.
    const WString here = WidePath(fs::current_path());
    const struct {
        const char* set;
        WString answer;
    } cases[] = {
        {".", here + kPathSeparator},
        {"sub", here + kPathSeparator + WTXT("sub") + kPathSeparator},
        {"./sub/./deeper/",
         here + kPathSeparator + WTXT("sub") + kPathSeparator + WTXT("deeper") + kPathSeparator},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        ScopedTmpdir tmpdir(c.set);
        WString directory;
        EXPECT_TRUE(TempDirectory(directory));
        EXPECT_EQ(directory, c.answer);
        // The answer, separator included, has to work as the folder argument of CreateTempFile.
        WString name;
        ASSERT_TRUE(CreateTempFile(directory, WTXT("wq"), name));
        EXPECT_TRUE(fs::is_regular_file(fs::path(name)));
    }
    fs::current_path(previous);
}

TEST(TempDirectory, FailsWhenTheFolderDoesNotFitTheHostsBuffer) {
    // With its separator, 259 code units fit and 260 do not.
    const WString base = WidePath(fs::temp_directory_path() / "");
    for (const size_t length : {kTempPathSize - 1, kTempPathSize}) {
        SCOPED_TRACE(length);
        // One unit is left for the separator that TempDirectory adds. With a base of 5 units and a
        // length of 259, 253 letters give a folder of 258 units and an answer of 259. The folder
        // is never created: naming it is enough for an answer.
        const WString named = base + WString(length - base.size() - 1, WTXT('d'));
        ScopedTmpdir tmpdir(named);
        WString directory = WTXT("unset");
        if (length < kTempPathSize) {
            EXPECT_TRUE(TempDirectory(directory));
            EXPECT_EQ(directory, named + kPathSeparator);
        } else {
            // A refusal leaves the caller's string as it was, so no cut-off path can be taken for
            // an answer.
            EXPECT_FALSE(TempDirectory(directory));
            EXPECT_EQ(directory, WTXT("unset"));
        }
    }
}

#ifndef _WIN32

TEST(TempDirectory, TmpdirUnsetOrEmptyMeansTmpAndInvalidUtf8NamesNone) {
    {
        // An empty value counts the same as none at all; the block then removes the variable
        // altogether and expects the same answer. It closes before the next ScopedTmpdir is made,
        // so the two do not overlap.
        ScopedTmpdir tmpdir("");
        WString directory;
        EXPECT_TRUE(TempDirectory(directory));
        EXPECT_EQ(directory, u"/tmp/");
        unsetenv("TMPDIR");
        directory.clear();
        EXPECT_TRUE(TempDirectory(directory));
        EXPECT_EQ(directory, u"/tmp/");
    }
    // A lossy conversion would answer a folder other than the one named.
    ScopedTmpdir tmpdir(
        "/tmp/Pr\xFC"
        "fung");
    WString directory = u"unset";
    EXPECT_FALSE(TempDirectory(directory));
    EXPECT_EQ(directory, u"unset");
}

// With no current folder to take it from, a relative folder names none.
TEST(TempDirectory, ARelativeFolderWithoutACurrentOneNamesNone) {
    // Has to be read before the folder goes, since fs::current_path() throws when there is no
    // current folder.
    const fs::path previous = fs::current_path();
    {
        // The block ends with the process still standing in the scratch folder. The test depends
        // on the folder being gone from then on, so that "." has nothing to be resolved against.
        ScratchFolder scratch("tempdir-gone");
        fs::current_path(scratch.Path());
    }
    ScopedTmpdir tmpdir(".");
    WString directory = u"unset";
    EXPECT_FALSE(TempDirectory(directory));
    EXPECT_EQ(directory, u"unset");
    fs::current_path(previous);
}

TEST(TempFile, IsReadableByItsOwnerOnly) {
    ScratchFolder scratch("tempfile");
    // With no mask, the mode read below is the one the file was created with. A mask of 077 would
    // turn a request for 0666 into 0600 and hide it. The mask is shared by the whole process, so
    // it is put back before the first ASSERT can leave the test.
    const mode_t oldMask = umask(0);
    WString name;
    const bool created = CreateTempFile(WidePath(scratch.Path()), u"wq", name);
    umask(oldMask);
    ASSERT_TRUE(created);
    struct stat status {};
    // lstat does not follow links, so a link in place of the file would fail the regular-file
    // check.
    ASSERT_EQ(lstat(fs::path(name).c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

#endif

TEST(TempFile, IsANewEmptyFileNamedByPrefixAndFourHexDigits) {
    ScratchFolder scratch("tempfile");
    // The second case shows two rules at once: only the first three units of a prefix are used,
    // and a folder that already ends in a separator does not get another. An empty prefix is
    // allowed and leaves just the digits and ".tmp".
    const struct {
        WString directory;
        const WChar* prefix;
        std::string shown;
    } cases[] = {
        {WidePath(scratch.Path()), WTXT("wq"), "wq"},
        {WidePath(scratch.Path()) + kPathSeparator, WTXT("korvel"), "kor"},
        {WidePath(scratch.Path()), WTXT(""), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        WString name;
        ASSERT_TRUE(CreateTempFile(c.directory, c.prefix, name));
        const fs::path file(name);
        ASSERT_EQ(file.parent_path(), scratch.Path());
        const std::string leaf = file.filename().u8string();
        // The 8 are four digits and the four characters of ".tmp", so "wq" gives a name of 10.
        // This is an ASSERT because the substr calls below rely on the length.
        ASSERT_EQ(leaf.size(), c.shown.size() + 8) << leaf;
        EXPECT_EQ(leaf.substr(0, c.shown.size()), c.shown);
        // Reading the number and forming the name again checks the digits' case and the ending
        // too: wq00ab.tmp would read as 0xAB, but NameFor gives wq00AB.tmp.
        const unsigned number = std::stoul(leaf.substr(c.shown.size(), 4), nullptr, 16);
        EXPECT_EQ(file, NameFor(scratch.Path(), number, c.shown.c_str()));
        EXPECT_GE(number, 1u);
        EXPECT_TRUE(fs::is_regular_file(file));
        EXPECT_EQ(fs::file_size(file), 0u);
    }
    // One file for each case, and nothing else left behind by the search for a free name.
    EXPECT_EQ(EntriesIn(scratch.Path()), 3u);
}

TEST(TempFile, NameMustFitTheHostsBuffer) {
    ScratchFolder scratch("tempfile");
    // folder, separator, "wq", four digits, ".tmp": 259 code units at most.
    const WString base = WidePath(scratch.Path()) + kPathSeparator;
    // The 11 are the separator, "wq", four digits and ".tmp" (1 + 2 + 4 + 4). The folder thus has
    // 260 - 1 - 11 = 248 units and the full name 259; one letter more makes it 260.
    const WString fitting = base + WString(kTempPathSize - 1 - 11 - base.size(), WTXT('d'));
    const WString tooLong = fitting + WTXT('e');
    // Both folders exist, so the refusal below can only come from the length and not from a
    // missing folder.
    for (const WString& folder : {fitting, tooLong}) {
        ASSERT_TRUE(fs::create_directory(fs::path(folder)));
    }
    WString name;
    ASSERT_TRUE(CreateTempFile(fitting, WTXT("wq"), name));
    EXPECT_EQ(name.size(), kTempPathSize - 1);
    WString refused = WTXT("unset");
    EXPECT_FALSE(CreateTempFile(tooLong, WTXT("wq"), refused));
    EXPECT_EQ(refused, WTXT("unset"));
    // The length is refused before anything is created, or a file without an answered name would
    // be left here.
    EXPECT_TRUE(fs::is_empty(fs::path(tooLong)));
}

TEST(TempFile, AMissingFolderGivesNoName) {
    ScratchFolder scratch("tempfile");
    WString name = WTXT("unset");
    EXPECT_FALSE(CreateTempFile(WidePath(scratch.Path() / "missing"), WTXT("wq"), name));
    EXPECT_EQ(name, WTXT("unset"));
}

// With every number taken but one, that one is found wherever the search
// starts: a link at a free-looking name, dangling, to a file or to a folder,
// is neither followed nor answered. With all taken there is no name.
TEST(TempFile, TakenNamesAndLinksAreSkippedUntilNoneIsLeft) {
    ScratchFolder scratch("tempfile");
    const fs::path folder = scratch.Path() / "tmp";
    const fs::path missing = scratch.Path() / "missing-target";
    const fs::path file = scratch.Path() / "target-file";
    ASSERT_TRUE(fs::create_directory(folder));
    std::ofstream(file) << "kept";
    // Takes all 65535 numbers from 0001 to FFFF, then frees four of them and puts links at three.
    // Only 1234 is left as a name with nothing there.
    const std::string fill = "cd " + ShellWord(folder) +
                             " && printf 'wq%04X.tmp\\n' $(seq 1 65535) | xargs touch"
                             " && rm wq1234.tmp wq4321.tmp wqFFFF.tmp wq0001.tmp"
                             " && ln -s " +
                             ShellWord(missing) +
                             " wq4321.tmp"
                             " && ln -s " +
                             ShellWord(file) +
                             " wqFFFF.tmp"
                             " && ln -s " +
                             ShellWord(scratch.Path()) + " wq0001.tmp";
    ASSERT_EQ(RunHostShell(fill), 0);

    WString name;
    ASSERT_TRUE(CreateTempFile(WidePath(folder), WTXT("wq"), name));
    EXPECT_EQ(TempFileNumber(name, WidePath(folder)), 0x1234u);
    // The call above took the last free number, so this search goes through all of them and has to
    // end with a refusal.
    WString none = WTXT("unset");
    EXPECT_FALSE(CreateTempFile(WidePath(folder), WTXT("wq"), none));
    EXPECT_EQ(none, WTXT("unset"));
    // Creating through the dangling link would have made its target, and opening through the other
    // would have emptied the 4 bytes of "kept".
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_EQ(fs::file_size(file), 4u);
    EXPECT_EQ(EntriesIn(scratch.Path()), 2u);  // the folder and the target file
    EXPECT_EQ(RunHostShell("rm -r " + ShellWord(folder)), 0);
}

#ifndef _WIN32

// 8 processes of 2 threads each make 25 names apiece: all distinct, all there.
TEST(TempFile, ConcurrentCallersNeverGetTheSameName) {
    ScratchFolder scratch("tempfile");
    constexpr int kProcesses = 8;
    constexpr int kThreads = 2;
    constexpr int kNamesPerThread = 25;
    const WString folder = WidePath(scratch.Path());
    const std::vector<std::string> lines = LinesFromChildren(kProcesses, [&](int channel) {
        auto work = [&] {
            for (int i = 0; i < kNamesPerThread; ++i) {
                WString name;
                // _exit ends the child at once, without the exit handlers and destructors it
                // inherited from the test process. The codes 3 and 4 tell a failed creation from a
                // failed write.
                if (!CreateTempFile(folder, u"wq", name)) _exit(3);
                // One short write per name: pipes keep it whole.
                const std::string line = fs::path(name).string() + "\n";
                if (write(channel, line.data(), line.size()) != ssize_t(line.size())) _exit(4);
            }
        };
        // Both threads are joined before the function returns, because work uses its locals by
        // reference and destroying a thread that is still joinable ends the process.
        std::thread threads[kThreads];
        for (auto& thread : threads) thread = std::thread(work);
        for (auto& thread : threads) thread.join();
    });

    // The set drops duplicates: of 8 * 2 * 25 = 400 lines, a single name given twice would leave
    // 399.
    const std::set<std::string> names(lines.begin(), lines.end());
    EXPECT_EQ(lines.size(), size_t(kProcesses * kThreads * kNamesPerThread));
    EXPECT_EQ(names.size(), lines.size());
    for (const std::string& name : names) EXPECT_TRUE(fs::is_regular_file(name)) << name;
    // As many files as names: no caller created a file and then answered another.
    EXPECT_EQ(EntriesIn(scratch.Path()), lines.size());
}

#endif

}  // namespace
