// What the fuzz targets share: a finding ends the run with a message, and
// every library object made for an input must be gone when it is done.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "qxcp/qxcp_host.h"

// Reports the finding on standard error and aborts, which libFuzzer takes for
// a crash and saves the input of.
[[noreturn]] inline void ReportFinding(const char* target, const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", target, what.c_str());
    std::abort();
}

// Runs one input and reports a finding when it leaves library objects alive.
template <class Run>
void RunReleasingAll(const char* target, Run&& run) {
    const int64_t liveBefore = QXCP_LiveObjects();
    run();
    const int64_t left = QXCP_LiveObjects() - liveBefore;
    if (left != 0) {
        ReportFinding(target, std::to_string(left) + " library objects left alive after the input");
    }
}
