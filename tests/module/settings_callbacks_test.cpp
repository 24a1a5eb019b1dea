// The three settings callbacks over the top of the tree ("ROOT") and over the
// filter sections, with their presence tests and failure reports.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "module/global.h"
#include "tests/module/allocation_failure.h"
#include "tests/module/plugin_fixture.h"

namespace {

const WChar kUnchanged[] = WTXT("host's own");

class SettingsCallbackTest : public PluginTest {
  protected:
    void SetUp() override {
        PluginTest::SetUp();
        ParamNode* root = settings_.Get();
        for (const WString section : {WTXT(""), WTXT("FILTER_LIST\\AV_FILTER\\")}) {
            PutString(root, section + WTXT("Text"), section.empty() ? WTXT("top") : WTXT("abc"));
            PutString(root, section + WTXT("Empty"), WTXT(""));
            PutString(root, section + WTXT("Neg"), WTXT("-NeG"));
            PutInt(root, section + WTXT("Number"), section.empty() ? 7 : 42);
            PutInt(root, section + WTXT("Sentinel"), 760112455);
            PutBool(root, section + WTXT("Off"), false);
            PutBool(root, section + WTXT("On"), true);
        }
        PutString(root, WTXT("Key"), WTXT("upper"));
        PutString(root, WTXT("FILTER_LIST\\root\\Key"), WTXT("lower"));
        PutString(root, WTXT("FILTER_LIST\\AV_FILTER\\A\\B"), WTXT("deep"));
        PutInt(root, WTXT("FILTER_LIST\\AV_FILTER\\A\\N"), 5);
        Create();
    }
};

TEST_F(SettingsCallbackTest, StringSetting) {
    const struct {
        const WChar* name;
        const WChar* answer;  // kUnchanged: the host's object keeps its text
        size_t logLines;
    } cases[] = {
        {WTXT("ROOT\\Text"), WTXT("top"), 0},       {WTXT("ROOT\\Empty"), WTXT(""), 0},
        {WTXT("ROOT\\Neg"), WTXT("-NeG"), 0},       {WTXT("ROOT\\Missing"), WTXT("default"), 1},
        {WTXT("ROOT\\Number"), WTXT("default"), 1}, {WTXT("ROOT\\Key"), WTXT("upper"), 0},
        {WTXT("root\\Key"), WTXT("lower"), 0},      {WTXT("AV_FILTER\\Text"), WTXT("abc"), 0},
        {WTXT("AV_FILTER\\A\\B"), WTXT("deep"), 0}, {WTXT("AV_FILTER\\Empty"), kUnchanged, 0},
        {WTXT("AV_FILTER\\Neg"), kUnchanged, 0},    {WTXT("AV_FILTER\\Missing"), kUnchanged, 1},
        {WTXT("AV_FILTER\\Number"), kUnchanged, 1}, {WTXT("NO_SUCH_FILTER\\Text"), kUnchanged, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.name));
        WString result = kUnchanged;
        table_.getStringSetting(instance_, c.name, WTXT("default"), &result);
        EXPECT_EQ(result, c.answer);
        EXPECT_EQ(TakeLog().size(), c.logLines);
    }
}

TEST_F(SettingsCallbackTest, IntSetting) {
    const struct {
        const WChar* name;
        int32_t answer;
        size_t logLines;
    } cases[] = {
        {WTXT("ROOT\\Number"), 7, 0},         {WTXT("ROOT\\Sentinel"), 760112455, 0},
        {WTXT("ROOT\\Missing"), -1, 1},       {WTXT("ROOT\\Text"), -1, 1},
        {WTXT("AV_FILTER\\Number"), 42, 0},   {WTXT("AV_FILTER\\A\\N"), 5, 0},
        {WTXT("AV_FILTER\\Sentinel"), -1, 0}, {WTXT("AV_FILTER\\Missing"), -1, 1},
        {WTXT("AV_FILTER\\Text"), -1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.name));
        EXPECT_EQ(table_.getIntSetting(instance_, c.name, -1), c.answer);
        EXPECT_EQ(TakeLog().size(), c.logLines);
    }
}

TEST_F(SettingsCallbackTest, BoolSetting) {
    const struct {
        const WChar* name;
        bool defaultValue;
        bool answer;
        size_t logLines;  // a missing filter boolean is read twice
    } cases[] = {
        {WTXT("ROOT\\Off"), true, false, 0},           {WTXT("ROOT\\On"), false, true, 0},
        {WTXT("ROOT\\Missing"), true, true, 1},        {WTXT("ROOT\\Missing"), false, false, 1},
        {WTXT("ROOT\\Number"), true, true, 1},         {WTXT("AV_FILTER\\Off"), true, false, 0},
        {WTXT("AV_FILTER\\On"), false, true, 0},       {WTXT("AV_FILTER\\Missing"), true, true, 2},
        {WTXT("AV_FILTER\\Missing"), false, false, 2}, {WTXT("AV_FILTER\\Number"), true, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.name) + (c.defaultValue ? " default true" : " default false"));
        EXPECT_EQ(table_.getBoolSetting(instance_, c.name, c.defaultValue), c.answer);
        EXPECT_EQ(TakeLog().size(), c.logLines);
    }
}

TEST_F(SettingsCallbackTest, MistypedReadsReportTheFormedPath) {
    EXPECT_EQ(table_.getIntSetting(instance_, WTXT("ROOT\\Text"), 0), 0);
    EXPECT_EQ(TakeLog(),
              std::vector<std::string>{
                  "level=5 module=QXPAR file=paramhelper line=88 error=1042 "
                  "error.module=QXPAR error.file=paramhelper error.line=88 param=\\Text"});
    EXPECT_TRUE(table_.getBoolSetting(instance_, WTXT("AV_FILTER\\Text"), true));
    const std::string twice =
        "level=5 module=QXPAR file=paramhelper line=90 error=1042 "
        "error.module=QXPAR error.file=paramhelper error.line=90 "
        "param=FILTER_LIST\\AV_FILTER\\Text";
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{twice, twice}));
}

// Names the callbacks cannot split into their buffers are refused: the host
// gets its default and the log one report of the callback.
TEST_F(SettingsCallbackTest, UnsplittableNamesAnswerTheDefaultWithOneReport) {
    const WString longPart(kSettingNamePartSize, WTXT('x'));
    const WString names[] = {
        WTXT("NoBackslash"),
        WTXT(""),
        longPart + WTXT("\\Key"),
        WTXT("AV_FILTER\\") + longPart,
    };
    for (const WString& name : names) {
        SCOPED_TRACE(ToUtf8(name));
        const std::string expected = " error=1041 error.module=QXPAR error.file=Korvel";
        auto expectReport = [&](const char* line) {
            const std::vector<std::string> log = TakeLog();
            ASSERT_EQ(log.size(), 1u);
            EXPECT_EQ(log[0], std::string("level=5 module=QXSTD file=Korvel line=") + line +
                                  expected + " error.line=" + line + " param=" + ToUtf8(name));
        };
        WString result = kUnchanged;
        table_.getStringSetting(instance_, name.c_str(), WTXT("default"), &result);
        EXPECT_EQ(result, kUnchanged);
        expectReport("304");
        EXPECT_EQ(table_.getIntSetting(instance_, name.c_str(), -3), -3);
        expectReport("344");
        EXPECT_TRUE(table_.getBoolSetting(instance_, name.c_str(), true));
        expectReport("384");
    }
}

TEST_F(SettingsCallbackTest, SectionAndKeyOfTheFullBufferLengthAreRead) {
    const WString section(kSettingNamePartSize - 1, WTXT('S'));
    const WString key(kSettingNamePartSize - 1, WTXT('K'));
    PutString(settings_.Get(), WTXT("FILTER_LIST\\") + section + WTXT("\\") + key, WTXT("fits"));
    PutInt(settings_.Get(), key, 11);
    WString result;
    table_.getStringSetting(instance_, (section + WTXT("\\") + key).c_str(), WTXT("no"), &result);
    EXPECT_EQ(result, WTXT("fits"));
    EXPECT_EQ(table_.getIntSetting(instance_, (WTXT("ROOT\\") + key).c_str(), 0), 11);
    EXPECT_TRUE(TakeLog().empty());
}

// A name splits at its first backslash only: further backslashes belong to
// the key, under "ROOT" as in a section, and count towards its length.
TEST_F(SettingsCallbackTest, KeysHoldingBackslashes) {
    ParamNode* root = settings_.Get();
    PutString(root, WTXT("FILTER_LIST\\ROOT\\A\\B"), WTXT("as a section"));
    PutString(root, WTXT("FILTER_LIST\\AV_FILTER\\X\\Y\\Z"), WTXT("three deep"));
    const WString longKey = WTXT("A\\") + WString(kSettingNamePartSize - 3, WTXT('k'));
    PutString(root, WTXT("FILTER_LIST\\AV_FILTER\\") + longKey, WTXT("fits"));
    const struct {
        WString name;
        const WChar* answer;
        const char* reported;  // the error of the one report, if any
    } cases[] = {
        // "\A\B" begins with an empty component, which names nothing at the top.
        {WTXT("ROOT\\A\\B"), WTXT("default"), "1044"},
        {WTXT("ROOT\\\\Key"), WTXT("default"), "1044"},
        {WTXT("AV_FILTER\\X\\Y\\Z"), WTXT("three deep"), nullptr},
        {WTXT("AV_FILTER\\A\\\\B"), WTXT("deep"), nullptr},
        {WTXT("AV_FILTER\\") + longKey, WTXT("fits"), nullptr},
        {WTXT("AV_FILTER\\") + longKey + WTXT("k"), kUnchanged, "1041"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.name));
        WString result = kUnchanged;
        table_.getStringSetting(instance_, c.name.c_str(), WTXT("default"), &result);
        EXPECT_EQ(result, c.answer);
        const std::vector<std::string> log = TakeLog();
        if (c.reported) {
            ASSERT_EQ(log.size(), 1u);
            EXPECT_EQ(LogField(log[0], "error"), c.reported);
        } else {
            EXPECT_TRUE(log.empty());
        }
    }
}

#ifdef KORVEL_CAN_FAIL_ALLOCATIONS

// Each allocation of a settings read fails in turn, one per run. The callback
// answers the setting or the host's default, never anything else. A failure
// that arises inside a presence test but outside its getters is caught by the
// presence test's own guarded block: a level-5 report without an error
// object, at its own line. Since the getters take their paths by reference,
// a presence test allocates nothing outside its getters, so today the sweep
// meets only the callback's own allocations, reported by the callback.
TEST_F(SettingsCallbackTest, AllocationFailuresDuringSettingsReadsAnswerSettingOrDefault) {
    // What the host holds after a read; the host's string is made before the
    // failures are armed.
    int32_t number = 0;
    bool flag = false;
    WString text;
    const struct {
        const char* type;
        std::function<void()> read;
        std::function<std::string()> answer;
        std::string stored;
        std::string fallback;
        const char* presenceLine;
    } reads[] = {
        {"bool", [&] { flag = table_.getBoolSetting(instance_, WTXT("AV_FILTER\\Off"), true); },
         [&] { return std::to_string(flag); }, "0", "1", "27"},
        {"int", [&] { number = table_.getIntSetting(instance_, WTXT("AV_FILTER\\Number"), -1); },
         [&] { return std::to_string(number); }, "42", "-1", "45"},
        {"string",
         [&] {
             table_.getStringSetting(instance_, WTXT("AV_FILTER\\Text"), WTXT("default"), &text);
         },
         [&] { return ToUtf8(text); }, "abc", ToUtf8(kUnchanged), "66"},
    };
    for (const auto& r : reads) {
        SCOPED_TRACE(r.type);
        bool sawFailure = false;
        for (int nth = 1;; ++nth) {
            SCOPED_TRACE("allocation " + std::to_string(nth));
            text = kUnchanged;
            TakeLog();
            const FailedAllocationRun run = CallWithFailedAllocation(nth, r.read);
            EXPECT_TRUE(run.answered);  // the callbacks let nothing out
            const std::string answer = r.answer();
            const std::vector<std::string> log = TakeLog();
            sawFailure = sawFailure || !log.empty();
            if (log.empty()) {
                EXPECT_EQ(answer, r.stored);
            } else {
                EXPECT_TRUE(answer == r.stored || answer == r.fallback) << answer;
            }
            for (const std::string& line : log) {
                if (LogField(line, "file") != "global") continue;
                EXPECT_EQ(line,
                          std::string("level=5 module=QXSTD file=global line=") + r.presenceLine);
            }
            if (!run.reached) break;
        }
        // The sweep did reach an allocation of the read.
        EXPECT_TRUE(sawFailure);
    }
}

#endif

}  // namespace
