// The failure log: the line format and where the lines go.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "tests/qxcp/qxcp_test.h"

namespace {

namespace fs = std::filesystem;

// The log destination outlives a test, so each test ends with it set back to nowhere. Reports are
// read from the capture through TakeLog, which empties it.
class LogTest : public QxcpTest {
  protected:
    void TearDown() override {
        // The destination leaves the file before the file is removed, since Windows normally does
        // not delete a file that is held open.
        QXCP_LogToNowhere();
        std::error_code ignored;
        // The path is empty when the test never called TempPath. The error_code overload reports a
        // failed removal without throwing.
        if (!tempPath_.empty()) fs::remove(tempPath_, ignored);
        QxcpTest::TearDown();
    }

    // Thrown and caught rather than created, because QXERR_CreateError takes no parameter text.
    static QxRef<QXERR::Error> ErrorWithParam(const WChar* param) {
        return CaughtError(
            [&] { QXERR_throwError("QXPAR", 1042, "paramhelper", 88, nullptr, param); });
    }

    // The one line a report made now writes to the capture.
    std::string ReportLine(int32_t level, QXERR::Error* error, const char* module, const char* file,
                           int32_t line) {
        QXERR::SayFailure(level, error, module, file, line);
        const std::vector<std::string> lines = TakeLog();
        // A line left from an earlier report would be counted too, so the capture must be empty on
        // entry. The expectation does not stop the function, hence the check for empty before
        // front().
        EXPECT_EQ(lines.size(), 1u);
        return lines.empty() ? std::string() : lines.front();
    }

    // A fresh path in the temporary folder, with a name beyond ASCII.
    std::string TempPath() {
        // The random number keeps runs side by side apart. Nothing is created yet; the path is
        // kept for ReadLines and TearDown.
        tempPath_ =
            fs::temp_directory_path() /
            fs::u8path(u8"qxcp-log-\u00e9-" + std::to_string(std::random_device()()) + ".txt");
        return tempPath_.u8string();
    }

    std::vector<std::string> ReadLines() const {
        // Binary mode keeps a stray carriage return visible in the line instead of dropping it on
        // Windows.
        std::ifstream in(tempPath_, std::ios::binary);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    fs::path tempPath_;
};

TEST_F(LogTest, ReportWithoutAnError) {
    EXPECT_EQ(ReportLine(1, nullptr, "QXSTD", "global", 120),
              "level=1 module=QXSTD file=global line=120");
    EXPECT_EQ(ReportLine(5, nullptr, nullptr, nullptr, -3), "level=5 module= file= line=-3");
}

TEST_F(LogTest, ReportWithAnError) {
    QxRef<QXERR::Error> error = ErrorWithParam(WTXT("\\UseAVFilter"));
    EXPECT_EQ(ReportLine(5, error.Get(), "QXPAR", "paramhelper", 88),
              "level=5 module=QXPAR file=paramhelper line=88 error=1042 error.module=QXPAR "
              "error.file=paramhelper error.line=88 param=\\UseAVFilter");
    // The report takes no reference.
    EXPECT_EQ(error->AddRef(), 2);
    error->Release();

    QxRef<QXERR::Error> made;
    QXERR_CreateError(made.Out(), "QXSTD", 1183, "Korvel", 7, nullptr);
    EXPECT_EQ(ReportLine(5, made.Get(), "QXSTD", "Korvel", 9),
              "level=5 module=QXSTD file=Korvel line=9 error=1183 error.module=QXSTD "
              "error.file=Korvel error.line=7 param=");
}

TEST_F(LogTest, ParamIsUtf8OnOneLine) {
    const WChar lineBreaks[] = {'a', '\n', 'b', '\r', '\n', 'c', 0};
    const WChar beyondBmp[] = {'x', 0xD83D, 0xDE00, 'y', 0};
    // Neither surrogate has its partner next to it, so each becomes U+FFFD, the bytes EF BF BD.
    const WChar loneSurrogates[] = {'a', 0xD800, 'b', 0xDC00, 0};
    const WChar blanks[] = {' ', 'k', ' ', '=', ' ', 0};
    // The expected text for the lone surrogates is split before its b, because \xBDb would be read
    // as one longer hex escape.
    const struct {
        const WChar* param;
        std::string shown;
    } cases[] = {
        {lineBreaks, "a\\nb\\r\\nc"},
        {beyondBmp, "x\xF0\x9F\x98\x80y"},
        {loneSurrogates,
         "a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD"},
        {blanks, " k = "},
    };
    for (const auto& c : cases) {
        QxRef<QXERR::Error> error = ErrorWithParam(c.param);
        const std::string line = ReportLine(5, error.Get(), "QXPAR", "paramhelper", 88);
        const std::string::size_type at = line.find(" param=");
        ASSERT_NE(at, std::string::npos) << line;
        // The key with its leading blank is 7 characters long. The parameter comes last on the
        // line, so everything after the key belongs to the value, blanks and = included.
        EXPECT_EQ(line.substr(at + 7), c.shown);
    }
}

TEST_F(LogTest, LineBreaksInModuleOrFileStayOnTheLine) {
    EXPECT_EQ(ReportLine(1, nullptr, "A\nB", "f\r", 1), "level=1 module=A\\nB file=f\\r line=1");
}

TEST_F(LogTest, FileDestinationAppendsWholeLines) {
    const std::string path = TempPath();
    {
        // A line already in the file shows that the log appends and does not truncate. The braces
        // close the stream before the log opens the file.
        std::ofstream earlier(tempPath_, std::ios::binary);
        earlier << "earlier line\n";
    }
    ASSERT_TRUE(QXCP_LogToFile(path.c_str()));
    QxRef<QXERR::Error> error = ErrorWithParam(WTXT("two\nlines"));
    QXERR::SayFailure(5, error.Get(), "QXPAR", "paramhelper", 88);
    QXERR::SayFailure(1, nullptr, "QXSTD", "global", 3);
    // Read back while the file is still the destination: each line is flushed.
    const std::vector<std::string> lines = ReadLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "earlier line");
    EXPECT_EQ(lines[1],
              "level=5 module=QXPAR file=paramhelper line=88 error=1042 error.module=QXPAR "
              "error.file=paramhelper error.line=88 param=two\\nlines");
    EXPECT_EQ(lines[2], "level=1 module=QXSTD file=global line=3");
    EXPECT_EQ(TakeLog().size(), 2u);  // the capture sees them as well

    QXCP_LogToNowhere();
    QXERR::SayFailure(1, nullptr, "QXSTD", "global", 4);
    EXPECT_EQ(ReadLines().size(), 3u);
    EXPECT_EQ(TakeLog().size(), 1u);
}

TEST_F(LogTest, AFileThatCannotBeOpenedLeavesTheDestination) {
    const std::string path = TempPath();
    ASSERT_TRUE(QXCP_LogToFile(path.c_str()));
    // Opening for writing can create a missing file but not a missing folder, so this path fails.
    const std::string unopenable =
        (fs::path(path).parent_path() / "no-such-dir" / "x.log").u8string();
    EXPECT_FALSE(QXCP_LogToFile(unopenable.c_str()));
    EXPECT_FALSE(QXCP_LogToFile(nullptr));
    QXERR::SayFailure(1, nullptr, "QXSTD", "global", 5);
    EXPECT_EQ(ReadLines(), std::vector<std::string>{"level=1 module=QXSTD file=global line=5"});
}

TEST_F(LogTest, StderrDestination) {
    QXCP_LogToStderr();
    ::testing::internal::CaptureStderr();
    QXERR::SayFailure(1, nullptr, "QXSTD", "global", 6);
    std::string written = ::testing::internal::GetCapturedStderr();
    // Text mode on Windows writes a carriage return before the line feed.
    if (written.size() >= 2 && written[written.size() - 2] == '\r')
        written.erase(written.size() - 2, 1);
    EXPECT_EQ(written, "level=1 module=QXSTD file=global line=6\n");
}

TEST_F(LogTest, NowhereWritesNothingButTheCaptureStillKeepsTheLine) {
    // Stderr is chosen first so that the next call has a destination to undo.
    QXCP_LogToStderr();
    QXCP_LogToNowhere();
    ::testing::internal::CaptureStderr();
    QXERR::SayFailure(1, nullptr, "QXSTD", "global", 7);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"level=1 module=QXSTD file=global line=7"});
}

}  // namespace
