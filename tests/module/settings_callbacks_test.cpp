// The three settings callbacks over the top of the tree ("ROOT") and over the
// filter sections, with their presence tests and failure reports.
#include <gtest/gtest.h>

#include <string>

#include "module/global.h"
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

}  // namespace
