// The eight entry points: exports, create, destroy, update settings, the
// filter query and the fixed answers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "module/global.h"
#include "params/error_codes.h"
#include "tests/module/allocation_failure.h"
#include "tests/module/plugin_fixture.h"
#include "tests/support/tree_text.h"

namespace {

// Tests the plug-in from the host's side, through the entry points the fixture resolves and the
// callback table that create fills. A typical test builds a settings tree, passes the address of
// the slot that points to it to create, then makes calls and compares the return code 2, the out
// parameters, the log lines and the captured stdout. The loaded library is shared by the suite,
// while the tree, table and instance belong to one test, and TearDown destroys whatever instance_
// still holds. The tests that make chosen allocations fail are built under
// KORVEL_CAN_FAIL_ALLOCATIONS. The text below is what a completed update prints, so empty output
// shows that nothing was replaced.
const char kUpdateLines[] =
    "---------- update settings ---------------------------\n"
    "---------- update settings DONE ---------------------------\n";

// Ordinals count from 1 and the name table from 0, so ordinal 8 is checked against
// kKorvelEntryNames[7]. Reordering that table without the export ordinals fails here.
TEST_F(PluginTest, EntryPointsAreFoundByNameAndOrdinalOnly) {
    for (int ordinal = 1; ordinal <= 8; ++ordinal) {
        const char* name = kKorvelEntryNames[ordinal - 1];
        SCOPED_TRACE(name);
        void* byName = library_->FindByName(name);
        EXPECT_NE(byName, nullptr);
        if (PluginLibrary::HasOrdinals()) {
            EXPECT_EQ(library_->FindByOrdinal(ordinal), byName);
        }
    }
    // This stands outside the HasOrdinals check, so the lookup has to answer null for 9 even where
    // the platform has no ordinals.
    EXPECT_EQ(library_->FindByOrdinal(9), nullptr);
    // The callbacks reach the host through the table only.
    for (const char* hidden : {"ComputeValue", "GetStringSetting", "GetIntSetting",
                               "GetBoolSetting", "SplitSettingName", "DllMain"}) {
        EXPECT_EQ(library_->FindByName(hidden), nullptr) << hidden;
    }
}

TEST_F(PluginTest, LoadingAMissingLibraryNamesItInTheError) {
    PluginLibrary missing;
    std::string error;
    EXPECT_FALSE(missing.Load(ExecutableDirectory() + "no-such-plugin.bin", error));
    EXPECT_NE(error.find("no-such-plugin.bin"), std::string::npos) << error;
    PluginEntryPoints entries;
    // Resolving on a library that did not load must fail too, and the error must then name the
    // create entry, which shows that Resolve wrote its own text after Load's.
    EXPECT_FALSE(missing.Resolve(entries, error));
    EXPECT_NE(error.find(KORVEL_ENTRY_CREATE), std::string::npos) << error;
}

// Both outputs start as a non-null pointer that cannot be an instance, so a create that left
// either one unwritten would be noticed.
TEST_F(PluginTest, CreateFillsTheTableAndHandsOutTheInstance) {
    void* const stale = &table_;
    instance_ = stale;
    table_.context = stale;
    ASSERT_EQ(entries_.create(&settingsSlot_, &table_, &instance_), 2);
    // An ASSERT, because Layout() below reads the memory instance_ points to.
    ASSERT_NE(instance_, stale);
    EXPECT_EQ(table_.context, instance_);
    EXPECT_NE(table_.computeValue, nullptr);
    EXPECT_NE(table_.getStringSetting, nullptr);
    EXPECT_NE(table_.getIntSetting, nullptr);
    EXPECT_NE(table_.getBoolSetting, nullptr);
    EXPECT_EQ(Layout().settingsHandle, &settingsSlot_);
    EXPECT_NE(Layout().settings, nullptr);
    EXPECT_TRUE(TakeLog().empty());
}

// Two instances over separate trees hold Level 1 and Level 2, so an answer taken from the wrong
// tree shows in the number.
TEST_F(PluginTest, InstanceKeepsTheNodeFoundAtCreationAndSharesNothing) {
    PutInt(settings_.Get(), WTXT("Level"), 1);
    Create();
    QxRef<ParamNode> other = NewNode();
    PutInt(other.Get(), WTXT("Level"), 2);
    ParamNode* otherSlot = other.Get();
    CallbackTable otherTable{};
    void* otherInstance = nullptr;
    ASSERT_EQ(entries_.create(&otherSlot, &otherTable, &otherInstance), 2);

    // The first instance stores the address of this slot. If it followed the slot again at each
    // call, the read below would give 2 instead of 1.
    settingsSlot_ = other.Get();  // the host reuses its location
    EXPECT_EQ(table_.getIntSetting(instance_, WTXT("ROOT\\Level"), 0), 1);
    EXPECT_EQ(otherTable.getIntSetting(otherInstance, WTXT("ROOT\\Level"), 0), 2);
    // TearDown knows instance_ alone, so the second instance has to be destroyed here, while its
    // tree is still held by other.
    EXPECT_EQ(entries_.destroy(otherInstance), 2);
}

TEST_F(PluginTest, DestroyFreesTheHelperAndLeavesTheHostsNode) {
    PutString(settings_.Get(), WTXT("Kept"), WTXT("yes"));
    // Counted after the tree is built and before Create, so the difference is what the instance
    // adds. The equality after destroy catches an object left behind as well as one released too
    // often.
    const int64_t before = QXCP_LiveObjects();
    Create();
    EXPECT_GT(QXCP_LiveObjects(), before);  // the helper's factory
    EXPECT_EQ(entries_.destroy(instance_), 2);
    // Cleared so that TearDown does not destroy the same instance a second time.
    instance_ = nullptr;
    EXPECT_EQ(QXCP_LiveObjects(), before);
    EXPECT_EQ(StringOf(settings_.Get(), WTXT("Kept")), WTXT("yes"));
}

// No instance is created and the other arguments are null, so these entries must answer without
// reading them. The flag is both input and output: zero stays 0, and 2 or 255 comes back as 1.
TEST_F(PluginTest, FixedAnswers) {
    const struct {
        uint8_t flag;
        uint8_t answered;
    } flags[] = {{0, 0}, {1, 1}, {2, 1}, {255, 1}};
    for (const auto& row : flags) {
        uint8_t flag = row.flag;
        EXPECT_EQ(entries_.flagAnswer(nullptr, nullptr, nullptr, nullptr, &flag), 2);
        EXPECT_EQ(flag, row.answered) << "flag " << int(row.flag);
    }
    int32_t answer = -7;
    EXPECT_EQ(entries_.constantAnswer(nullptr, nullptr, nullptr, &answer), 2);
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(entries_.noOp5(), 2);
    EXPECT_EQ(entries_.noOp7(), 2);
}

// The name must match exactly: lower case or a trailing space makes it another filter, which is
// enabled even though UseAVFilter is stored as false. A missing or text value for AV_FILTER also
// answers 1, at the cost of one log line.
TEST_F(PluginTest, FilterQueryReadsUseAVFilterOnlyForAVFilter) {
    enum Stored { kAbsent, kTrue, kFalse, kText };
    const struct {
        const WChar* filter;
        Stored stored;
        uint8_t enabled;
        size_t logLines;  // the getter reports a missing or mistyped member
    } cases[] = {
        {WTXT("AV_FILTER"), kAbsent, 1, 1},  {WTXT("AV_FILTER"), kTrue, 1, 0},
        {WTXT("AV_FILTER"), kFalse, 0, 0},   {WTXT("AV_FILTER"), kText, 1, 1},
        {WTXT("av_filter"), kFalse, 1, 0},   {WTXT("AV_FILTER "), kFalse, 1, 0},
        {WTXT("SPAM_FILTER"), kFalse, 1, 0}, {WTXT(""), kFalse, 1, 0},
    };
    Create();
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.filter) + " stored " + std::to_string(c.stored));
        settings_->Clear();  // read afresh on every call
        if (c.stored == kTrue || c.stored == kFalse) {
            PutBool(settings_.Get(), WTXT("UseAVFilter"), c.stored == kTrue);
        }
        if (c.stored == kText) PutString(settings_.Get(), WTXT("UseAVFilter"), WTXT("no"));
        // Neither 0 nor 1, so a query that returns 2 without writing its answer fails the check.
        uint8_t enabled = 0x55;
        EXPECT_EQ(entries_.filterQuery(instance_, nullptr, c.filter, nullptr, &enabled), 2);
        EXPECT_EQ(enabled, c.enabled);
        EXPECT_EQ(TakeLog().size(), c.logLines);
    }
}

// The time limit in the new tree decides whether the update happens. A missing member, 0 and the
// text "30" leave the old tree in place, while -1 and 30 replace it.
TEST_F(PluginTest, UpdateSettingsReplacesTheStoredTreeOnANonzeroTimeLimit) {
    enum TimeLimit { kAbsent, kZero, kText, kNegative, kPositive };
    const struct {
        TimeLimit limit;
        bool replaced;
    } cases[] = {
        {kAbsent, false}, {kZero, false}, {kText, false}, {kNegative, true}, {kPositive, true}};
    Create();
    for (const auto& c : cases) {
        SCOPED_TRACE("time limit case " + std::to_string(c.limit));
        settings_->Clear();
        PutString(settings_.Get(), WTXT("Name"), WTXT("old"));
        PutInt(settings_.Get(), WTXT("FILTER_LIST\\AV_FILTER\\Level"), 1);
        QxRef<ParamNode> fresh = NewNode();
        PutString(fresh.Get(), WTXT("Name"), WTXT("new"));
        PutInt(fresh.Get(), WTXT("FILTER_LIST\\AV_FILTER\\Level"), 2);
        PutBool(fresh.Get(), WTXT("FILTER_LIST\\AV_FILTER\\Scan"), false);
        if (c.limit == kZero) PutInt(fresh.Get(), WTXT("QXMT_SE_TIME_LIMIT"), 0);
        if (c.limit == kText) PutString(fresh.Get(), WTXT("QXMT_SE_TIME_LIMIT"), WTXT("30"));
        if (c.limit == kNegative) PutInt(fresh.Get(), WTXT("QXMT_SE_TIME_LIMIT"), -1);
        if (c.limit == kPositive) PutInt(fresh.Get(), WTXT("QXMT_SE_TIME_LIMIT"), 30);
        // Three members with a time limit (Name, FILTER_LIST and the limit), two without. The old
        // tree has two, so a replaced tree is told apart by its count as well as its values.
        const size_t freshMembers = Names(fresh.Get()).size();

        testing::internal::CaptureStdout();
        EXPECT_EQ(entries_.updateSettings(instance_, nullptr, fresh.Get()), 2);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.replaced ? kUpdateLines : "");

        WString name = WTXT("unset");
        table_.getStringSetting(instance_, WTXT("ROOT\\Name"), WTXT("none"), &name);
        EXPECT_EQ(name, c.replaced ? WTXT("new") : WTXT("old"));
        EXPECT_EQ(table_.getIntSetting(instance_, WTXT("AV_FILTER\\Level"), 0), c.replaced ? 2 : 1);
        // Scan exists in the new tree alone, as false. Without a replacement the read falls back
        // to the default true, hence the negation.
        EXPECT_EQ(table_.getBoolSetting(instance_, WTXT("AV_FILTER\\Scan"), true), !c.replaced);
        EXPECT_EQ(Names(settings_.Get()).size(), c.replaced ? freshMembers : 2u);
        EXPECT_EQ(Names(fresh.Get()).size(), freshMembers);  // only read
        // Empties the log between cases without checking it, since reads of missing or mistyped
        // members may have reported.
        TakeLog();
    }
}

// The new node handed over may be the stored node itself, lie inside it or
// hold it: in each case the stored node ends with exactly the members the new
// node had when the call began.
TEST_F(PluginTest, UpdateSettingsReadsTheNewTreeAsItWasWhateverItsPlace) {
    enum Relation { kIdentical, kInside, kContaining };
    for (const Relation relation : {kIdentical, kInside, kContaining}) {
        SCOPED_TRACE("relation " + std::to_string(relation));
        QxRef<ParamNode> outer = NewNode();
        // For kIdentical both pointers stay on outer. For kInside the new node becomes the child
        // Pending of the stored one, and for kContaining the stored node becomes the child Old of
        // the new one.
        ParamNode* stored = outer.Get();
        ParamNode* fresh = outer.Get();
        if (relation == kContaining) stored = AddNode(outer.Get(), WTXT("Old"));
        PutString(stored, WTXT("Name"), WTXT("old"));
        PutInt(stored, WTXT("FILTER_LIST\\AV_FILTER\\Level"), 1);
        if (relation == kInside) fresh = AddNode(stored, WTXT("Pending"));
        if (relation != kIdentical) PutString(fresh, WTXT("Name"), WTXT("new"));
        PutInt(fresh, WTXT("QXMT_SE_TIME_LIMIT"), 5);
        PutInt(fresh, WTXT("FILTER_LIST\\AV_FILTER\\Depth"), 3);
        // Taken before the call because the update changes what fresh can see. With kInside the
        // replacement drops Pending, which is fresh itself, so fresh must not be used after the
        // call.
        const std::string expected = DescribeNode(fresh);

        ParamNode* slot = stored;
        CallbackTable table{};
        void* instance = nullptr;
        ASSERT_EQ(entries_.create(&slot, &table, &instance), 2);
        testing::internal::CaptureStdout();
        EXPECT_EQ(entries_.updateSettings(instance, nullptr, fresh), 2);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), kUpdateLines);
        EXPECT_EQ(DescribeNode(stored), expected);
        WString name;
        table.getStringSetting(instance, WTXT("ROOT\\Name"), WTXT("lost"), &name);
        EXPECT_EQ(name, relation == kIdentical ? WTXT("old") : WTXT("new"));
        EXPECT_EQ(table.getIntSetting(instance, WTXT("AV_FILTER\\Depth"), 0), 3);
        EXPECT_EQ(entries_.destroy(instance), 2);
        EXPECT_TRUE(TakeLog().empty());
    }
}

#ifdef KORVEL_CAN_FAIL_ALLOCATIONS

// Memory running out at any one allocation of an update: the update either
// completes, or its failure leaves the call and the stored node keeps
// exactly the members it had; it never ends holding part of either tree.
TEST_F(PluginTest, AnUpdateThatFailsHalfWayKeepsTheStoredSettings) {
    PutString(settings_.Get(), WTXT("Name"), WTXT("old"));
    PutString(settings_.Get(), WTXT("FILTER_LIST\\AV_FILTER\\QXMT_SE_INCLUDE_LIST\\m"),
              WTXT("*.EXE"));
    const std::string before = DescribeNode(settings_.Get());
    QxRef<ParamNode> fresh = NewNode();
    PutInt(fresh.Get(), WTXT("QXMT_SE_TIME_LIMIT"), 5);
    // The mask is stored under n here and under m in the old tree, so a result mixing both lists
    // matches neither description.
    PutString(fresh.Get(), WTXT("FILTER_LIST\\AV_FILTER\\QXMT_SE_INCLUDE_LIST\\n"), WTXT("*.COM"));
    PutInt(fresh.Get(), WTXT("FILTER_LIST\\AV_FILTER\\Level"), 2);
    const std::string after = DescribeNode(fresh.Get());
    Create();
    int failed = 0;
    // Fails the first allocation, then the second, and so on, until a run ends without reaching
    // the nth. That last run had no failure, so it also covers the plain update.
    for (int nth = 1;; ++nth) {
        SCOPED_TRACE("allocation " + std::to_string(nth));
        testing::internal::CaptureStdout();
        const FailedAllocationRun run = CallWithFailedAllocation(
            nth, [&] { entries_.updateSettings(instance_, nullptr, fresh.Get()); });
        const std::string printed = testing::internal::GetCapturedStdout();
        TakeLog();
        const std::string stored = DescribeNode(settings_.Get());
        // The output alone does not settle the outcome, as a failure may come after the first line
        // is printed. The new tree is expected when the call returned and both lines appeared;
        // otherwise the old one must be intact.
        if (run.answered && printed == kUpdateLines) {
            EXPECT_EQ(stored, after);
        } else {
            // A failed read of the time limit answers without updating.
            EXPECT_EQ(stored, before) << printed;
            failed += !run.answered;
        }
        if (!run.reached) break;
        // Back to the old tree for the next run.
        settings_->Clear();
        PutString(settings_.Get(), WTXT("Name"), WTXT("old"));
        PutString(settings_.Get(), WTXT("FILTER_LIST\\AV_FILTER\\QXMT_SE_INCLUDE_LIST\\m"),
                  WTXT("*.EXE"));
        // The instance is reused, so each run must start from the same tree; a difference here
        // would make the later comparisons meaningless.
        ASSERT_EQ(DescribeNode(settings_.Get()), before);
    }
    EXPECT_GT(failed, 0);  // failures were injected and left the call
}

TEST_F(PluginTest, CreateWithoutMemoryForTheInstanceHandsOutNone) {
    void* const stale = &table_;
    instance_ = stale;
    table_.context = stale;
    FailNothrowAllocation(1);
    // Create answers 2 even without an instance, so a host has to look at the returned pointer.
    // The stale values must be overwritten with null and the callbacks left unset.
    EXPECT_EQ(entries_.create(&settingsSlot_, &table_, &instance_), 2);
    EXPECT_EQ(instance_, nullptr);
    EXPECT_EQ(table_.context, nullptr);
    EXPECT_EQ(table_.computeValue, nullptr);
    EXPECT_EQ(table_.getStringSetting, nullptr);
    EXPECT_EQ(entries_.destroy(nullptr), 2);
}

// Every way in, with an instance whose settings helper could not be
// allocated: each call leaves exactly one report naming it and answers as an
// empty settings tree would; the mask requests raise the reported error.
TEST_F(PluginTest, InstanceWithoutSettingsHelperReportsEveryCallOnce) {
    // The stored values differ from the answers expected below: Level is 3 but 7 comes back, and
    // UseAVFilter is false but reads as true. An answer taken from the tree would therefore show.
    PutBool(settings_.Get(), WTXT("UseAVFilter"), false);
    PutInt(settings_.Get(), WTXT("Level"), 3);
    PutString(settings_.Get(), WTXT("FILTER_LIST\\AV_FILTER\\Name"), WTXT("stored"));
    PutString(settings_.Get(), WTXT("FILTER_LIST\\AV_FILTER\\QXMT_SE_INCLUDE_LIST\\m"), WTXT("*"));
    // The first such allocation in create is the instance, as the test above shows, and the second
    // is its settings helper.
    FailNothrowAllocation(2);
    Create();
    ASSERT_EQ(Layout().settings, nullptr);
    EXPECT_EQ(table_.context, instance_);
    // Compares the whole log with a single line in which the call's name is the part that varies.
    // Taking the log also empties it, so this must follow each call directly.
    auto expectReport = [&](const std::string& call) {
        EXPECT_EQ(TakeLog(), std::vector<std::string>{
                                 "level=5 module=QXSTD file=Korvel line=133 error=1184 "
                                 "error.module=KORVEL error.file=Korvel error.line=133 param=" +
                                 call});
    };

    EXPECT_EQ(table_.getIntSetting(instance_, WTXT("ROOT\\Level"), 7), 7);
    expectReport("GetIntSetting");
    EXPECT_TRUE(table_.getBoolSetting(instance_, WTXT("ROOT\\UseAVFilter"), true));
    expectReport("GetBoolSetting");
    WString text = WTXT("host");
    table_.getStringSetting(instance_, WTXT("AV_FILTER\\Name"), WTXT("default"), &text);
    // For a filter that is not there the host's string stays as it was, whereas a missing ROOT
    // member below writes the default.
    EXPECT_EQ(text, WTXT("host"));
    expectReport("GetStringSetting");
    table_.getStringSetting(instance_, WTXT("ROOT\\Name"), WTXT("default"), &text);
    EXPECT_EQ(text, WTXT("default"));
    expectReport("GetStringSetting");
    // A name it cannot split is reported as such, and only that.
    EXPECT_EQ(table_.getIntSetting(instance_, WTXT("NoBackslash"), 4), 4);
    const std::vector<std::string> badName = TakeLog();
    ASSERT_EQ(badName.size(), 1u);
    EXPECT_EQ(LogField(badName[0], "error"), "1041");

    // SPAM_FILTER logs nothing on a complete instance, but here the missing helper is reported for
    // it too.
    for (const WChar* filter : {WTXT("AV_FILTER"), WTXT("SPAM_FILTER")}) {
        uint8_t enabled = 0;
        EXPECT_EQ(entries_.filterQuery(instance_, nullptr, filter, nullptr, &enabled), 2);
        EXPECT_EQ(enabled, 1);
        expectReport("FilterQuery");
    }

    QxRef<ParamNode> fresh = NewNode();
    // A limit of 9 would normally trigger the update. Without the helper nothing is printed and
    // the tree keeps its three members: UseAVFilter, Level and FILTER_LIST.
    PutInt(fresh.Get(), WTXT("QXMT_SE_TIME_LIMIT"), 9);
    testing::internal::CaptureStdout();
    EXPECT_EQ(entries_.updateSettings(instance_, nullptr, fresh.Get()), 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(Names(settings_.Get()).size(), 3u);
    expectReport("UpdateSettings");

    // The input lacks "FileName": the file name is not read before the
    // missing settings end the request.
    QxRef<ParamNode> input = NewNode();
    QxRef<ParamNode> output = NewNode();
    for (const WChar* request :
         {WTXT("SFDBMaskList"), WTXT("CheckIncludeMask"), WTXT("CheckExcludeMask")}) {
        SCOPED_TRACE(ToUtf8(request));
        try {
            table_.computeValue(instance_, input.Get(), 0, request, output.Get());
            ADD_FAILURE() << "no error raised";
        } catch (QXERR::Error* error) {
            EXPECT_EQ(error->GetId(), kErrNoSettings);
            EXPECT_STREQ(error->GetModule(), "KORVEL");
            EXPECT_STREQ(error->GetFile(), "Korvel");
            EXPECT_EQ(error->GetLine(), 133);
            EXPECT_EQ(WString(error->GetParam()), request);
            // The error is thrown as a pointer, so the catcher has to release it once its fields
            // are read.
            error->Release();
        }
        expectReport(ToUtf8(request));
    }
    // Checked before the TempFileName request, which adds a member to the same output node.
    EXPECT_TRUE(Names(output.Get()).empty());
    // Requests that need no settings are served, and reported all the same.
    EXPECT_EQ(table_.computeValue(instance_, input.Get(), 0, WTXT("Unserved"), output.Get()), 0);
    expectReport("Unserved");
    EXPECT_EQ(table_.computeValue(instance_, input.Get(), 0, WTXT("TempFileName"), output.Get()),
              0);
    expectReport("TempFileName");
    const std::string tempFile = ToUtf8(StringOf(output.Get(), WTXT("TempFileName")));
    // Removing the file cleans up and also proves that the request created it, since remove fails
    // for a path that does not exist.
    EXPECT_EQ(std::remove(tempFile.c_str()), 0) << tempFile;
}

#endif

}  // namespace
