// Two builds of the matcher in one process, old (functions prefixed A) and
// new (prefixed B), timed in turn on the rows of bench_masks and on a few
// more typical masks: per row the median time of each and the median of the
// per-round ratios new / old. Built and run by matcher-ab.sh, which compiles
// both sides with the flags of the Release build.
//
//   matcher_ab [MAX_N] [FILTER]   family rows up to MAX_N units of text
//                                 (default 1000), rows whose name holds FILTER
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/mask_rows.h"
#include "params/wide.h"

int32_t AMatchMask(const WChar* text, const WChar* mask);
int32_t AMatchMaskUpperCased(const WChar* upperText, size_t length, const WChar* mask);
int32_t BMatchMask(const WChar* text, const WChar* mask);
int32_t BMatchMaskUpperCased(const WChar* upperText, size_t length, const WChar* mask);

namespace {

struct Row {
    std::string name;
    WString mask;                // as stored: lower case
    std::vector<WString> texts;  // upper-cased, as a request upper-cases a name
};

// Masks with a set after a star, on the typical names too.
const WChar* const kSetAfterStarMasks[] = {WTXT("*[0-9].jpg"), WTXT("*[0-9]*.xlsx"),
                                           WTXT("*_[0-9][0-9]*")};

std::vector<Row> Rows(int64_t maxLength) {
    std::vector<Row> rows;
    auto addTypical = [&rows](const WChar* mask) {
        // The masks are ASCII: their names are their units.
        Row row{std::string(mask, mask + std::char_traits<WChar>::length(mask)), mask, {}};
        for (const WChar* name : kNames) row.texts.push_back(Upper(name));
        rows.push_back(row);
    };
    for (const WChar* mask : kTypicalMasks) addTypical(mask);
    for (const WChar* mask : kSetAfterStarMasks) addTypical(mask);
    for (const Family& family : kFamilies) {
        for (const bool planted : {false, true}) {
            for (const int64_t n : kLengths) {
                if (n > maxLength) break;
                rows.push_back({std::string(family.name) + (planted ? "/planted/" : "/absent/") +
                                    std::to_string(n),
                                FamilyMask(family, n),
                                {FamilyText(family, planted, n)}});
            }
        }
    }
    return rows;
}

volatile int32_t sink;

template <class Work>
double NanosecondsPerRound(Work work, long rounds) {
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < rounds; ++i) work();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    return std::chrono::duration<double, std::nano>(elapsed).count() / static_cast<double>(rounds);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int64_t maxLength = argc > 1 ? std::atoll(argv[1]) : 1000;
    const std::string filter = argc > 2 ? argv[2] : "";
    constexpr int kRounds = 41;
    using Plain = int32_t (*)(const WChar*, const WChar*);
    using Folding = int32_t (*)(const WChar*, size_t, const WChar*);
    const Plain plain[2] = {AMatchMask, BMatchMask};
    const Folding folding[2] = {AMatchMaskUpperCased, BMatchMaskUpperCased};

    for (const Row& row : Rows(maxLength)) {
        if (row.name.find(filter) == std::string::npos) continue;
        const WString upperMask = Upper(row.mask.c_str());
        for (const WString& text : row.texts) {
            if (AMatchMask(text.c_str(), upperMask.c_str()) !=
                    BMatchMask(text.c_str(), upperMask.c_str()) ||
                AMatchMaskUpperCased(text.c_str(), text.size(), row.mask.c_str()) !=
                    BMatchMaskUpperCased(text.c_str(), text.size(), row.mask.c_str())) {
                std::fprintf(stderr, "%s: the two builds answer differently\n", row.name.c_str());
                return 1;
            }
        }
        // About 200,000 units of text per timing.
        size_t units = 0;
        for (const WString& text : row.texts) units += text.size() + 10;
        const long repeats = std::max(1L, 200000L / static_cast<long>(units));

        std::vector<double> plainTimes[2], foldingTimes[2], plainRatios, foldingRatios;
        for (int round = 0; round < kRounds; ++round) {
            double plainTime[2], foldingTime[2];
            for (int turn = 0; turn < 2; ++turn) {
                // Old first in even rounds, new first in odd ones.
                const int side = (round & 1) ? 1 - turn : turn;
                const Plain match = plain[side];
                plainTime[side] = NanosecondsPerRound(
                    [&] {
                        for (const WString& text : row.texts) {
                            sink = match(text.c_str(), upperMask.c_str());
                        }
                    },
                    repeats);
                const Folding matchFolding = folding[side];
                foldingTime[side] = NanosecondsPerRound(
                    [&] {
                        for (const WString& text : row.texts) {
                            sink = matchFolding(text.c_str(), text.size(), row.mask.c_str());
                        }
                    },
                    repeats);
            }
            for (int side = 0; side < 2; ++side) {
                plainTimes[side].push_back(plainTime[side]);
                foldingTimes[side].push_back(foldingTime[side]);
            }
            plainRatios.push_back(plainTime[1] / plainTime[0]);
            foldingRatios.push_back(foldingTime[1] / foldingTime[0]);
        }
        std::printf("%-28s MatchMask %9.1f %9.1f ns %.3f | plug-in %9.1f %9.1f ns %.3f\n",
                    row.name.c_str(), Median(plainTimes[0]), Median(plainTimes[1]),
                    Median(plainRatios), Median(foldingTimes[0]), Median(foldingTimes[1]),
                    Median(foldingRatios));
    }
    return 0;
}
