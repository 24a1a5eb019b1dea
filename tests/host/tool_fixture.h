// Runs the built korvel tool as a user runs it, with a folder of its own
// per test suite for the files it is given.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/host/process.h"

inline std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

class ToolTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = std::filesystem::temp_directory_path() /
               ("korvel-tool-test-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(dir_);
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    // Writes a file into the suite's folder and answers its path (UTF-8).
    static std::string WriteFile(const std::string& name, const std::string& content) {
        const std::filesystem::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << content;
        return path.u8string();
    }

    // KORVEL_TOOL_FILE is the tool's file name, run from the build's bin/.
    static ProcessResult Korvel(const std::vector<std::string>& arguments,
                                const std::string& input = std::string()) {
        return RunProcess(std::filesystem::absolute(KORVEL_TOOL_FILE).u8string(), arguments, input);
    }

    static inline std::filesystem::path dir_;
};
