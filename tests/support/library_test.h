// Base fixture for tests that touch the parameter library: captures the
// failure log, and fails the test when it leaves a library object alive.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "params/qxcp.h"
#include "params/qxref.h"
#include "qxcp/qxcp_host.h"

class LibraryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        QXCP_CaptureLog(true);
        std::vector<std::string> stale;
        QXCP_TakeCapturedLog(stale);
        liveAtStart_ = QXCP_LiveObjects();
    }
    void TearDown() override {
        EXPECT_EQ(QXCP_LiveObjects(), liveAtStart_) << "library objects left alive";
        QXCP_CaptureLog(false);
    }

    // The log lines written since the last call (or the test's start).
    static std::vector<std::string> TakeLog() {
        std::vector<std::string> lines;
        QXCP_TakeCapturedLog(lines);
        return lines;
    }

    int64_t liveAtStart_ = 0;
};
