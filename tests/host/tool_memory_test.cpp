// The tool on settings files too large to hold twice: when the memory for
// the tree runs out, it refuses the file by name with exit status 2, never
// aborts (the limit is the process's address space, ulimit -v, which the
// sanitizers' own reservations exceed); and an error late in such a file is
// reported at its position.
#include <gtest/gtest.h>

#include <string>

#include "tests/host/tool_fixture.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(_WIN32)
#define KORVEL_CAN_LIMIT_ADDRESS_SPACE 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVEL_CAN_LIMIT_ADDRESS_SPACE 0
#endif
#endif
#ifndef KORVEL_CAN_LIMIT_ADDRESS_SPACE
#define KORVEL_CAN_LIMIT_ADDRESS_SPACE 1
#endif

class ToolMemoryTest : public ToolTest {};

#if KORVEL_CAN_LIMIT_ADDRESS_SPACE
TEST_F(ToolMemoryTest, ASettingsTreeBeyondTheMemoryIsRefusedByName) {
    // About 40 MB of masks, whose tree needs well over 150 MB.
    std::string json = "{\"FILTER_LIST\": {\"AV_FILTER\": {\"QXMT_SE_INCLUDE_LIST\": {";
    for (int i = 0; json.size() < 40'000'000; ++i)
        json +=
            (i ? ",\n\"m" : "\n\"m") + std::to_string(i) + "\": \"*.e" + std::to_string(i) + "\"";
    json += "}}}}";
    const std::string file = WriteFile("large.json", json);
    const std::string tool = std::filesystem::absolute(KORVEL_TOOL_FILE).u8string();
    // The tool's settings, and lint's and update's files alike.
    const struct {
        std::string arguments;
        std::string message;
    } cases[] = {
        {"--settings \"$1\" masks", "korvel: "},
        {"--settings \"$1\" lint", "korvel: lint: "},
        {"lint --update \"$1\"", "korvel: lint: "},
        {"update --dry-run \"$1\"", "korvel: update: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ProcessResult limited = RunProcess(
            "/bin/sh", {"-c", "ulimit -v 150000 && exec \"$0\" " + c.arguments, tool, file});
        EXPECT_EQ(limited.exitStatus, 2) << limited.err;
        EXPECT_EQ(limited.out, "");
        EXPECT_EQ(limited.err,
                  c.message + file + ": not enough memory to read the settings file\n");
    }

    // Without the limit the same file loads.
    const ProcessResult whole = Korvel({"--settings", file, "int", "ROOT\\Absent", "7"});
    EXPECT_EQ(whole.exitStatus, 0) << whole.err;
    EXPECT_EQ(whole.out, "7\n");
}
#endif

TEST_F(ToolMemoryTest, AnErrorLateInALargeFileHasItsPosition) {
    // Large enough for the reader to give back the pages it has passed,
    // which the report of the position reads again.
    std::string json = "{\"L\": {\n";
    size_t lines = 1;
    for (int i = 0; json.size() < 40'000'000; ++i, ++lines)
        json += "\"m" + std::to_string(i) + "\": \"*.e" + std::to_string(i) + "\",\n";
    json += "\"bad\": 1.5}}";
    const std::string file = WriteFile("late.json", json);
    const ProcessResult result = Korvel({"--settings", file, "masks"});
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.err, "korvel: " + file + ":" + std::to_string(lines + 1) +
                              ":8: number 1.5 has a fraction or an exponent: settings hold "
                              "integers only\n");
}

TEST_F(ToolMemoryTest, AFileBeyondTheReadersDropStepLoadsFromStandardInput) {
    // Standard input is read into memory, not mapped: the reader, which
    // hands a mapped file's passed pages back every 16 MB, must not try.
    std::string json = "{\"FILTER_LIST\": {\"L\": {\n";
    for (int i = 0; json.size() < 20'000'000; ++i)
        json += "\"m" + std::to_string(i) + "\": \"*.e" + std::to_string(i) + "\",\n";
    json += "\"end\": \"found\"}}}";
    const ProcessResult result = Korvel({"--settings", "-", "string", "L\\end", "d"}, json);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out, "found\n");
}

}  // namespace
