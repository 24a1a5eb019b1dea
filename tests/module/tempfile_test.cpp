// GetTempPathA and GetTempFileNameA of the platform layer: the directory,
// the names, exclusive creation and concurrent callers.
#include "platform/tempfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_processes.h"

namespace {

namespace fs = std::filesystem;

// Each test works on the real file system in a directory of its own, made by mkdtemp and removed
// with all it holds afterwards. TMPDIR belongs to the whole process, so SetUp keeps its state and
// TearDown puts it back, whatever the test set. The tests pair the number GetTempFileNameA returns
// with the name it writes, and NameFor rebuilds that name from the number.
class TempFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes over the six X characters in place, so the pattern has to be a writable
        // array.
        char pattern[] = "/tmp/korvel-tempfile-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory_ = pattern;
        // The text is copied because a later setenv may invalidate the pointer from getenv. The
        // separate flag is needed since an unset TMPDIR and an empty one both leave savedTmpdir_
        // empty.
        if (const char* old = std::getenv("TMPDIR")) savedTmpdir_ = old;
        hadTmpdir_ = std::getenv("TMPDIR") != nullptr;
    }
    void TearDown() override {
        hadTmpdir_ ? setenv("TMPDIR", savedTmpdir_.c_str(), 1) : unsetenv("TMPDIR");
        // The overload with an error code keeps a failed removal from throwing out of TearDown.
        std::error_code ignored;
        fs::remove_all(directory_, ignored);
    }

    // Serves only names made with the prefix "wq". The number is padded to four uppercase hex
    // digits: 0x12 gives "wq0012.tmp".
    std::string NameFor(unsigned number) const {
        char name[300];
        std::snprintf(name, sizeof name, "%s/wq%04X.tmp", directory_.c_str(), number);
        return name;
    }

    std::string directory_;
    std::string savedTmpdir_;
    bool hadTmpdir_ = false;
};

TEST_F(TempFileTest, TempPathComesFromTmpdirWithATrailingSeparator) {
    const struct {
        const char* tmpdir;  // null: unset
        const char* path;
    } cases[] = {
        {nullptr, "/tmp/"},
        {"", "/tmp/"},
        {"/var/spool", "/var/spool/"},
        {"/var/spool/", "/var/spool/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tmpdir ? c.tmpdir : "(unset)");
        c.tmpdir ? setenv("TMPDIR", c.tmpdir, 1) : unsetenv("TMPDIR");
        char buffer[260];
        // The answer leaves out the terminator: 5 for "/tmp/".
        EXPECT_EQ(GetTempPathA(sizeof buffer, buffer), std::strlen(c.path));
        EXPECT_STREQ(buffer, c.path);
    }
}

TEST_F(TempFileTest, TempPathTooLongForTheBufferAnswersTheSizeNeeded) {
    setenv("TMPDIR", "/var/x", 1);  // "/var/x/" and its terminator: 8 bytes
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    // The two answers count differently: a refused call gives 8, terminator included, a successful
    // one 7 without it. The '#' shows that the refused call left the start of the buffer alone.
    EXPECT_EQ(GetTempPathA(7, buffer), 8u);
    EXPECT_EQ(buffer[0], '#');
    EXPECT_EQ(GetTempPathA(8, buffer), 7u);
    EXPECT_STREQ(buffer, "/var/x/");
}

TEST_F(TempFileTest, CreatesAnEmptyFileReadableByItsOwnerOnly) {
    // With the mask cleared, the 0600 seen below is the mode the function asked for and not one
    // narrowed by the mask. It is restored before the assertions, because a failing ASSERT leaves
    // the test at once.
    const mode_t oldMask = umask(0);
    char name[260];
    const uint32_t number = GetTempFileNameA(directory_.c_str(), "wq", 0, name);
    umask(oldMask);
    ASSERT_NE(number, 0u);
    EXPECT_LE(number, 0xFFFFu);
    EXPECT_EQ(name, NameFor(number));
    struct stat status {};
    // lstat does not follow links, so a link in place of the file would fail the next check.
    ASSERT_EQ(lstat(name, &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(status.st_size, 0);
}

TEST_F(TempFileTest, NameIsDirectorySeparatorThreePrefixCharactersAndHexDigits) {
    char name[260];
    // The slash already at the end is not doubled, and "korvel" is cut to "kor".
    const uint32_t number = GetTempFileNameA((directory_ + "/").c_str(), "korvel", 0, name);
    ASSERT_NE(number, 0u);
    char expected[300];
    std::snprintf(expected, sizeof expected, "%s/kor%04X.tmp", directory_.c_str(), number);
    EXPECT_STREQ(name, expected);
}

TEST_F(TempFileTest, NonzeroUniqueFormsTheNameAndCreatesNothing) {
    char name[260];
    EXPECT_EQ(GetTempFileNameA(directory_.c_str(), "wq", 0x1A2B, name), 0x1A2Bu);
    EXPECT_EQ(name, NameFor(0x1A2B));
    EXPECT_FALSE(fs::exists(name));
}

TEST_F(TempFileTest, NameMustFitTheBuffer) {
    // directory + "/" + "wq" + four digits + ".tmp" + terminator: 260 bytes at most.
    const std::string fitting = directory_ + "/" + std::string(259 - directory_.size() - 12, 'd');
    // The 12 is the slash before the d's plus the 11 characters of "/wqXXXX.tmp". The directory is
    // thus 248 characters long and the full name 259.
    ASSERT_TRUE(fs::create_directory(fitting));
    char name[260];
    const uint32_t number = GetTempFileNameA(fitting.c_str(), "wq", 0, name);
    EXPECT_NE(number, 0u);
    EXPECT_EQ(std::strlen(name), 259u);

    const std::string tooLong = fitting + "e";
    ASSERT_TRUE(fs::create_directory(tooLong));
    // Cleared first, so that the value checked below stems from this call. The directory staying
    // empty shows that nothing was created under a shortened name.
    errno = 0;
    EXPECT_EQ(GetTempFileNameA(tooLong.c_str(), "wq", 0, name), 0u);
    EXPECT_EQ(errno, ENAMETOOLONG);
    EXPECT_TRUE(fs::is_empty(tooLong));
}

TEST_F(TempFileTest, MissingDirectoryGivesNoName) {
    char name[260];
    EXPECT_EQ(GetTempFileNameA((directory_ + "/missing").c_str(), "wq", 0, name), 0u);
}

// With every number taken but one, that one is found wherever the search
// starts; a link at a free-looking name is neither followed nor reused. With
// all taken there is no name.
TEST_F(TempFileTest, TakenNamesAndLinksAreSkippedUntilNoneIsLeft) {
    const unsigned free = 0x1234;
    const unsigned linked = 0x4321;
    // Zero is left out because it is the answer for failure, so 65535 numbers exist and 65533 of
    // them are filled here.
    for (unsigned number = 1; number <= 0xFFFF; ++number) {
        if (number == free || number == linked) continue;
        // The temporary stream closes at the end of the statement, so open descriptors do not pile
        // up over the loop.
        std::ofstream(NameFor(number));
    }
    const std::string target = directory_ + "/link-target";
    // The target does not exist: creating a file through the link would bring it into being, which
    // the last check of the test would notice.
    ASSERT_EQ(symlink(target.c_str(), NameFor(linked).c_str()), 0);

    char name[260];
    EXPECT_EQ(GetTempFileNameA(directory_.c_str(), "wq", 0, name), free);
    EXPECT_EQ(name, NameFor(free));
    // The call before used up the one free number, so this one finds none.
    EXPECT_EQ(GetTempFileNameA(directory_.c_str(), "wq", 0, name), 0u);
    EXPECT_FALSE(fs::exists(target));
}

// 8 processes of 2 threads each make 50 names apiece: all distinct, all there.
TEST_F(TempFileTest, ConcurrentCallersNeverGetTheSameName) {
    constexpr int kProcesses = 8;
    constexpr int kThreads = 2;
    constexpr int kNamesPerThread = 25;
    const std::vector<std::string> lines = LinesFromChildren(kProcesses, [&](int channel) {
        auto work = [&] {
            for (int i = 0; i < kNamesPerThread; ++i) {
                char name[261];
                // _exit ends the whole process, both threads included, and the two codes tell a
                // failed creation from a failed write.
                if (GetTempFileNameA(directory_.c_str(), "wq", 0, name) == 0) _exit(3);
                const size_t length = std::strlen(name);
                // The newline takes the place of the terminator, so length + 1 bytes are sent and
                // the array is no C string from here on.
                name[length] = '\n';
                // One short write per name: pipes keep it whole.
                if (write(channel, name, length + 1) != ssize_t(length + 1)) _exit(4);
            }
        };
        std::thread threads[kThreads];
        for (auto& thread : threads) thread = std::thread(work);
        // Both threads must end before the lambda returns, since they use its locals by reference.
        for (auto& thread : threads) thread.join();
    });

    const std::set<std::string> names(lines.begin(), lines.end());
    // 8 * 2 * 25 = 400 names. An equally large set proves them distinct, and an equal count of
    // directory entries proves that no further files were left behind.
    EXPECT_EQ(lines.size(), size_t(kProcesses * kThreads * kNamesPerThread));
    EXPECT_EQ(names.size(), lines.size());
    for (const std::string& name : names) EXPECT_TRUE(fs::is_regular_file(name)) << name;
    EXPECT_EQ(std::distance(fs::directory_iterator(directory_), fs::directory_iterator()),
              std::ptrdiff_t(lines.size()));
}

}  // namespace
