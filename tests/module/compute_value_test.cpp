// The computed-value callback: the joined mask text, temporary file names and
// the include/exclude checks, as the host asks for them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "module/global.h"
#include "params/error_codes.h"
#include "tests/module/plugin_fixture.h"
#include "tests/support/scoped_tmpdir.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/temp_file_name.h"
#include "tests/support/wide_path.h"

namespace {

namespace fs = std::filesystem;

class ComputeValueTest : public PluginTest {
  protected:
    void SetUp() override {
        PluginTest::SetUp();
        input_ = NewNode();
        output_ = NewNode();
        Create();
    }
    void TearDown() override {
        std::error_code ignored;
        for (const fs::path& name : tempFiles_) fs::remove(name, ignored);
        input_.Reset();
        output_.Reset();
        PluginTest::TearDown();
    }

    int32_t Compute(const WChar* name, ParamNode* output = nullptr) {
        return table_.computeValue(instance_, input_.Get(), 0x5A5A, name,
                                   output ? output : output_.Get());
    }
    // The code of the error that the request raises; 0 when it raises none.
    int32_t ComputeError(const WChar* name, WString* param = nullptr) {
        try {
            Compute(name);
        } catch (QXERR::Error* error) {
            const int32_t code = error->GetId();
            if (param) *param = error->GetParam();
            error->Release();
            return code;
        }
        return 0;
    }

    void PutMasks(const WChar* list, const std::vector<const WChar*>& masks) {
        const WString path = WString(WTXT("FILTER_LIST\\AV_FILTER\\")) + list + WTXT("\\m");
        int index = 0;
        for (const WChar* mask : masks) {
            PutString(settings_.Get(), path + static_cast<WChar>(WTXT('a') + index++), mask);
        }
    }
    void PutIncludes(const std::vector<const WChar*>& masks) {
        PutMasks(WTXT("QXMT_SE_INCLUDE_LIST"), masks);
    }
    void PutExcludes(const std::vector<const WChar*>& masks) {
        PutMasks(WTXT("QXMT_SE_EXCLUDE_LIST"), masks);
    }

    // The "TempFileName" member of output, checked to name an existing empty
    // file, which the test removes at its end.
    WString TempFileOf(ParamNode* output) {
        const WString name = StringOf(output, WTXT("TempFileName"));
        const fs::path file(name);
        tempFiles_.push_back(file);
        EXPECT_TRUE(fs::is_regular_file(file)) << file.u8string();
        std::error_code error;
        EXPECT_EQ(fs::file_size(file, error), 0u) << file.u8string();
        return name;
    }

    QxRef<ParamNode> input_;
    QxRef<ParamNode> output_;
    std::vector<fs::path> tempFiles_;
};

TEST_F(ComputeValueTest, SfdbMaskListJoinsSortedIncludesThenExcludes) {
    PutIncludes({WTXT("*.exe"), WTXT("a?.Doc")});
    PutBool(settings_.Get(), WTXT("FILTER_LIST\\AV_FILTER\\QXMT_SE_INCLUDE_LIST\\flag"), true);
    PutExcludes({WTXT("*.tmp")});
    EXPECT_EQ(Compute(WTXT("SFDBMaskList")), 0);
    EXPECT_EQ(Names(output_.Get()).size(), 1u);
    EXPECT_EQ(StringOf(output_.Get(), WTXT("SFDBMaskList")), WTXT("*.EXE;A?.DOC;*.TMP;"));
    EXPECT_TRUE(TakeLog().empty());

    // Asked again on the same output node: the latest text replaces the first,
    // after the report of the refused add.
    PutString(settings_.Get(), WTXT("FILTER_LIST\\AV_FILTER\\QXMT_SE_EXCLUDE_LIST\\b"), WTXT("b"));
    EXPECT_EQ(Compute(WTXT("SFDBMaskList")), 0);
    EXPECT_EQ(Names(output_.Get()).size(), 1u);
    EXPECT_EQ(StringOf(output_.Get(), WTXT("SFDBMaskList")), WTXT("*.EXE;A?.DOC;*.TMP;B;"));
    const std::vector<std::string> log = TakeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(LogField(log[0], "line"), "292");
    EXPECT_EQ(LogField(log[0], "error"), "1043");
}

TEST_F(ComputeValueTest, SfdbMaskListWithoutListsStoresEmptyText) {
    EXPECT_EQ(Compute(WTXT("SFDBMaskList")), 0);
    EXPECT_EQ(StringOf(output_.Get(), WTXT("SFDBMaskList")), WTXT(""));
    EXPECT_EQ(TakeLog().size(), 2u);  // each missing list, reported by its getter
}

TEST_F(ComputeValueTest, TempFileNameCreatesANewEmptyFileEachTime) {
    QxRef<ParamNode> second = NewNode();
    EXPECT_EQ(Compute(WTXT("TempFileName")), 0);
    EXPECT_EQ(Compute(WTXT("TempFileName"), second.Get()), 0);
    const WString first = TempFileOf(output_.Get());
    EXPECT_NE(first, TempFileOf(second.Get()));
    EXPECT_NE(TempFileNumber(first, first.substr(0, first.find_last_of(kPathSeparator))), 0u)
        << ToUtf8(first);

    // On the same output node the second name replaces the first.
    EXPECT_EQ(Compute(WTXT("TempFileName")), 0);
    EXPECT_EQ(Names(output_.Get()).size(), 1u);
    EXPECT_NE(TempFileOf(output_.Get()), first);
    TakeLog();
}

// The file lies in the very folder the environment names, whatever its
// characters: never in a sibling that an 8-bit rendering of the name would
// point to (a letter without its accent, a fullwidth reverse solidus or a
// division slash read as a separator), and the name answered is that file's.
TEST_F(ComputeValueTest, TempFileNameIsInTheFolderTheEnvironmentNames) {
    ScratchFolder scratch("tmpdir");
    const struct {
        const WChar* folder;
        const WChar* sibling;  // made beside it, to stay empty; null: none
    } cases[] = {
        {WTXT("plain"), nullptr},
        {WTXT("Pr\u0101fung"), WTXT("Prafung")},
        {WTXT("a\uFF3C..\uFF3Cb"), WTXT("b")},
        {WTXT("x\u2215y"), WTXT("x/y")},
        {WTXT("Pr\u00FCfung-\u6D4B\u8BD5"), nullptr},
    };
    for (const auto& c : cases) {
        const fs::path folder = scratch.Path() / WString(c.folder);
        SCOPED_TRACE(folder.u8string());
        output_->Clear();
        ASSERT_TRUE(fs::create_directories(folder));
        const fs::path sibling = c.sibling ? scratch.Path() / WString(c.sibling) : fs::path();
        if (c.sibling) {
            ASSERT_TRUE(fs::create_directories(sibling));
        }
        {
            ScopedTmpdir tmpdir(folder);
            ASSERT_EQ(Compute(WTXT("TempFileName")), 0);
        }
        const WString name = TempFileOf(output_.Get());
        EXPECT_NE(TempFileNumber(name, WidePath(folder)), 0u) << ToUtf8(name);
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
        if (c.sibling) {
            EXPECT_TRUE(fs::is_empty(sibling));
        }
    }
    EXPECT_TRUE(TakeLog().empty());
}

// A folder that does not fit the host's buffer, one that is missing, or (on
// systems whose names are bytes) one whose name is not UTF-8: the request
// fails instead of storing a name that is no new file.
TEST_F(ComputeValueTest, TempFileNameFailsWithoutAUsableDirectory) {
    ScratchFolder scratch("tmpdir");
    const fs::path missing = scratch.Path() / "missing";
    const struct {
        fs::path directory;
        WString param;
    } cases[] = {
        {scratch.Path() / std::string(300, 'd'), WTXT("")},
        {missing, WidePath(missing) + kPathSeparator},
#ifndef _WIN32
        {scratch.Path() / "Pr\xFC"
                          "fung",
         WTXT("")},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.directory.u8string().substr(0, 60));
        ScopedTmpdir tmpdir(c.directory);
        WString param = WTXT("unset");
        EXPECT_EQ(ComputeError(WTXT("TempFileName"), &param), kErrNoTempFile);
        EXPECT_EQ(param, c.param);
        EXPECT_TRUE(Names(output_.Get()).empty());
    }
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(ComputeValueTest, ChecksMatchTheFileNameAgainstTheirOwnList) {
    const struct {
        const WChar* request;
        std::vector<const WChar*> includes;
        std::vector<const WChar*> excludes;
        const WChar* fileName;  // null: the input lacks "FileName"
        int32_t answer;
    } cases[] = {
        {WTXT("CheckIncludeMask"), {WTXT("*.exe")}, {}, WTXT("Report.Exe"), 1},
        {WTXT("CheckIncludeMask"), {WTXT("*.doc"), WTXT("*.exe")}, {}, WTXT("a.EXE"), 1},
        {WTXT("CheckIncludeMask"), {WTXT("*.exe")}, {}, WTXT("Report.txt"), 0},
        {WTXT("CheckIncludeMask"), {}, {WTXT("*")}, WTXT("a.exe"), 0},
        {WTXT("CheckIncludeMask"), {WTXT("*")}, {}, nullptr, 1},
        {WTXT("CheckIncludeMask"), {WTXT("error")}, {}, nullptr, 1},
        {WTXT("CheckIncludeMask"), {}, {}, WTXT("a.exe"), 0},
        {WTXT("CheckExcludeMask"), {}, {WTXT("*.tmp")}, WTXT("x.TMP"), 1},
        {WTXT("CheckExcludeMask"), {}, {WTXT("*.tmp")}, WTXT("x.tmp.exe"), 0},
        {WTXT("CheckExcludeMask"), {WTXT("*")}, {}, WTXT("x.tmp"), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.request) + " " + (c.fileName ? ToUtf8(c.fileName) : "(none)"));
        settings_->Clear();
        input_->Clear();
        output_->Clear();
        PutIncludes(c.includes);
        PutExcludes(c.excludes);
        if (c.fileName) PutString(input_.Get(), WTXT("FileName"), c.fileName);
        EXPECT_EQ(Compute(c.request), c.answer);
        if (c.answer) {
            EXPECT_EQ(Names(output_.Get()).size(), 1u);
            EXPECT_TRUE(BoolOf(output_.Get(), c.request));
        } else {
            EXPECT_TRUE(Names(output_.Get()).empty());
        }
        TakeLog();
    }
}

// Checks store without replacing: a present member ends a match in the
// library's error, which reaches the host across the plug-in's boundary.
TEST_F(ComputeValueTest, CheckOnAnOutputThatHoldsTheMember) {
    PutIncludes({WTXT("*.exe")});
    PutExcludes({WTXT("*.exe")});
    PutString(input_.Get(), WTXT("FileName"), WTXT("a.exe"));
    for (const WChar* request : {WTXT("CheckIncludeMask"), WTXT("CheckExcludeMask")}) {
        SCOPED_TRACE(ToUtf8(request));
        output_->Clear();
        PutBool(output_.Get(), request, false);
        EXPECT_EQ(ComputeError(request), kErrNamePresent);
        EXPECT_FALSE(BoolOf(output_.Get(), request));
        EXPECT_EQ(TakeLog().size(), 1u);  // the setter's report
    }
    input_->Clear();
    PutString(input_.Get(), WTXT("FileName"), WTXT("a.txt"));
    EXPECT_EQ(Compute(WTXT("CheckExcludeMask")), 0);
    EXPECT_FALSE(BoolOf(output_.Get(), WTXT("CheckExcludeMask")));
}

TEST_F(ComputeValueTest, UnservedNamesWriteNothing) {
    PutIncludes({WTXT("*")});
    PutString(input_.Get(), WTXT("FileName"), WTXT("a.exe"));
    for (const WChar* name : {WTXT("checkincludemask"), WTXT("SFDBMASKLIST"), WTXT("tempfilename"),
                              WTXT(""), WTXT("CheckIncludeMask "), WTXT("CheckInclude")}) {
        SCOPED_TRACE(ToUtf8(name));
        EXPECT_EQ(Compute(name), 0);
        EXPECT_TRUE(Names(output_.Get()).empty());
    }
    EXPECT_TRUE(TakeLog().empty());
}

}  // namespace
