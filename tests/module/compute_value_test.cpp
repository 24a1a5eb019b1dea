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
#include "tests/module/allocation_failure.h"
#include "tests/module/plugin_fixture.h"
#include "tests/support/scoped_tmpdir.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/temp_file_name.h"
#include "tests/support/wide_path.h"

namespace {

namespace fs = std::filesystem;

const WChar kSfdb[] = WTXT("SFDBMaskList");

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
    // What an error object carries, as the host sees it.
    struct Raised {
        int32_t code = 0;  // 0: the request raised no error
        std::string module;
        std::string file;
        int32_t line = 0;
        WString param;
    };
    Raised ComputeRaised(const WChar* name) {
        Raised raised;
        try {
            Compute(name);
        } catch (QXERR::Error* error) {
            raised = {error->GetId(), error->GetModule(), error->GetFile(), error->GetLine(),
                      error->GetParam()};
            error->Release();
        }
        return raised;
    }
    // The code of the error that the request raises; 0 when it raises none.
    int32_t ComputeError(const WChar* name) { return ComputeRaised(name).code; }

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
        int32_t line;
        WString param;
    } cases[] = {
        {scratch.Path() / std::string(300, 'd'), 154, WTXT("")},
        {missing, 159, WidePath(missing) + kPathSeparator},
#ifndef _WIN32
        {scratch.Path() / "Pr\xFC"
                          "fung",
         154, WTXT("")},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.directory.u8string().substr(0, 60));
        ScopedTmpdir tmpdir(c.directory);
        const Raised raised = ComputeRaised(WTXT("TempFileName"));
        EXPECT_EQ(raised.code, kErrNoTempFile);
        EXPECT_EQ(raised.module, "KORVEL");
        EXPECT_EQ(raised.file, "Korvel");
        EXPECT_EQ(raised.line, c.line);
        EXPECT_EQ(raised.param, c.param);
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
    std::vector<WString> names = {WTXT("checkincludemask"), WTXT("SFDBMASKLIST"),
                                  WTXT("tempfilename"), WTXT("")};
    // Each served name with a character more at either end, or one less.
    for (const WString served : {WTXT("SFDBMaskList"), WTXT("TempFileName"),
                                 WTXT("CheckIncludeMask"), WTXT("CheckExcludeMask")}) {
        names.push_back(served + WTXT(" "));
        names.push_back(served + WTXT("x"));
        names.push_back(WTXT("x") + served);
        names.push_back(served.substr(0, served.size() - 1));
    }
    for (const WString& name : names) {
        SCOPED_TRACE(ToUtf8(name));
        EXPECT_EQ(Compute(name.c_str()), 0);
        EXPECT_TRUE(Names(output_.Get()).empty());
    }
    EXPECT_TRUE(TakeLog().empty());
}

// A node whose every operation fails as fail() does: a foreign library's
// node, or one that runs out of memory. It lives on the stack.
class FailingNode final : public ParamNode {
  public:
    explicit FailingNode(void (*fail)()) : fail_(fail) {}
    int32_t AddRef() override { return ++refs_; }
    int32_t Release() override { return --refs_; }
    void AddValue(const WChar*, ParamValue*) override { fail_(); }
    void ReplaceValue(const WChar*, ParamValue*) override { fail_(); }
    void GetValue(const WChar*, ParamValue**) override { fail_(); }
    bool TryGetValue(const WChar*, ParamValue**) override {
        fail_();
        return false;
    }
    void GetNames(std::vector<WString>&) override { fail_(); }
    void Clear() override { fail_(); }
    void CopyFrom(ParamNode*) override { fail_(); }
    int32_t refs() const { return refs_; }

  private:
    void (*fail_)();
    int32_t refs_ = 1;
};

[[noreturn]] void FailAsAbsent() {
    QXERR_throwError("QXPAR", kErrNameAbsent, "paramnode", 120, nullptr, WTXT("FileName"));
}
[[noreturn]] void FailAsLibrary() {
    QXERR_throwError("QXPAR", kErrBadArgument, "paramnode", 130, nullptr, WTXT("value"));
}
[[noreturn]] void FailAsOutOfMemory() {
    throw std::bad_alloc();
}

// A read inside a computed request that fails for another reason than an
// absent or mistyped value reaches the host as an error object, from the
// input node ("FileName") and from the settings (the mask lists) alike. An
// absent value still reads as its default.
TEST_F(ComputeValueTest, ReadFailuresReachTheHostAsErrors) {
    const struct {
        void (*fail)();
        int32_t code;  // 0: answered as for an absent value
    } failures[] = {
        {FailAsAbsent, 0},
        {FailAsLibrary, kErrBadArgument},
        {FailAsOutOfMemory, kErrException},
    };
    PutIncludes({WTXT("error")});
    PutExcludes({WTXT("*.exe")});
    for (const auto& f : failures) {
        SCOPED_TRACE("failure with code " + std::to_string(f.code));
        FailingNode input(f.fail);
        for (const WChar* request : {WTXT("CheckIncludeMask"), WTXT("CheckExcludeMask")}) {
            SCOPED_TRACE(ToUtf8(request));
            output_->Clear();
            int32_t answer = -1;
            int32_t raised = 0;
            try {
                answer = table_.computeValue(instance_, &input, 0, request, output_.Get());
            } catch (QXERR::Error* error) {
                raised = error->GetId();
                error->Release();
            }
            EXPECT_EQ(raised, f.code);
            // Absent: "Error" matches the include mask "error" only.
            if (f.code) {
                EXPECT_TRUE(Names(output_.Get()).empty());
            } else {
                EXPECT_EQ(answer, WString(request) == WTXT("CheckIncludeMask") ? 1 : 0);
            }
        }

        FailingNode settings(f.fail);
        ParamNode* slot = &settings;
        CallbackTable table{};
        void* instance = nullptr;
        ASSERT_EQ(entries_.create(&slot, &table, &instance), 2);
        PutString(input_.Get(), WTXT("FileName"), WTXT("a.exe"));
        for (const WChar* request : {WTXT("SFDBMaskList"), WTXT("CheckExcludeMask")}) {
            SCOPED_TRACE(ToUtf8(request) + " over failing settings");
            output_->Clear();
            int32_t raised = 0;
            try {
                EXPECT_EQ(table.computeValue(instance, input_.Get(), 0, request, output_.Get()), 0);
            } catch (QXERR::Error* error) {
                raised = error->GetId();
                error->Release();
            }
            EXPECT_EQ(raised, f.code);
            EXPECT_EQ(Names(output_.Get()).size(), WString(request) == kSfdb && !f.code ? 1u : 0u);
        }
        EXPECT_EQ(entries_.destroy(instance), 2);
        input_->Clear();
        EXPECT_EQ(input.refs(), 1);
        EXPECT_EQ(settings.refs(), 1);
        TakeLog();
    }
}

#ifdef KORVEL_CAN_FAIL_ALLOCATIONS

// Each allocation of a request fails in turn, one per run: the request then
// answers exactly as without the failure, or raises. A failed read never
// passes for the default "Error" or for an empty list, and memory exhaustion
// inside a read reaches the host as error 1182.
TEST_F(ComputeValueTest, AnAllocationFailureNeverPassesForAnAnswer) {
    PutIncludes({WTXT("*.doc"), WTXT("*.exe")});
    PutExcludes({WTXT("*.tmp"), WTXT("setup.*")});
    PutString(input_.Get(), WTXT("FileName"), WTXT("Setup.EXE"));
    const struct {
        const WChar* request;
        int32_t answer;
    } requests[] = {
        {WTXT("CheckIncludeMask"), 1},
        {WTXT("CheckExcludeMask"), 1},
        {kSfdb, 0},
        {WTXT("TempFileName"), 0},
    };
    // Temporary files of the runs go to a folder of their own.
    char folder[] = "/tmp/korvel-sweep-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const ScopedTmpdir tmpdir(folder);
    for (const auto& r : requests) {
        SCOPED_TRACE(ToUtf8(r.request));
        int nth = 1;
        for (;; ++nth) {
            SCOPED_TRACE("allocation " + std::to_string(nth));
            output_->Clear();
            TakeLog();
            int32_t answer = -1;
            const FailedAllocationRun run =
                CallWithFailedAllocation(nth, [&] { answer = Compute(r.request); });
            const std::vector<std::string> log = TakeLog();
            if (run.answered) {
                EXPECT_EQ(answer, r.answer);
                if (r.answer) {
                    EXPECT_TRUE(BoolOf(output_.Get(), r.request));
                } else if (WString(r.request) == kSfdb) {
                    EXPECT_EQ(StringOf(output_.Get(), r.request),
                              WTXT("*.DOC;*.EXE;*.TMP;SETUP.*;"));
                } else {
                    TempFileOf(output_.Get());  // an existing empty file
                }
            }
            // A getter that ran out of memory reports without an error object.
            for (const std::string& line : log) {
                if (LogField(line, "file") == "paramhelper" && LogField(line, "error").empty()) {
                    EXPECT_EQ(run.errorCode, kErrException) << line;
                }
            }
            if (!run.reached) break;
            EXPECT_FALSE(run.answered && !log.empty()) << "a failure was answered over";
        }
        EXPECT_GT(nth, 1);  // the request allocates, so failures were injected
    }
    std::filesystem::remove_all(folder);
}

#endif

}  // namespace
