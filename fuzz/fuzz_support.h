// What the fuzz targets share: a finding ends the run with a message, and
// every library object made for an input must be gone when it is done.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "params/wide.h"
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

// Decodes UTF-16 text from fuzzer bytes in [at, end), up to a zero byte or
// the end; answers where it stopped. Each byte below 0xF0 is one code unit of
// that value; a byte from 0xF0 up takes the next two bytes as one code unit
// (high byte first), so that every unit can be reached while masks and texts
// in ASCII stay readable in the corpus. No zero unit is produced.
inline const uint8_t* DecodeUnits(const uint8_t* at, const uint8_t* end, WString& out) {
    while (at < end && *at != 0) {
        uint16_t unit = *at++;
        if (unit >= 0xF0) {
            if (end - at < 2) break;
            unit = static_cast<uint16_t>((at[0] << 8) | at[1]);
            at += 2;
            if (unit == 0) continue;  // no zero inside a zero-terminated text
        }
        out += static_cast<WChar>(unit);
    }
    return at;
}
