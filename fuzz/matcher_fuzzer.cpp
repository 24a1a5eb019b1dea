// The wildcard matcher against the recursive reference matcher of the tests:
// any difference in their answers is a finding.
//
// Input: the mask, a zero byte, the text, in the code units of DecodeUnits.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "masks/matcher.h"
#include "params/wide.h"
#include "platform/wide_runtime.h"
#include "tests/masks/mask_oracle.h"

namespace {

// The reference tries every split of the text at every star, so its work
// grows like the text length to the power of the star count: both are kept
// small enough for each input to take well under a millisecond. With few
// stars the text may be long enough for segment searches to leave trying
// each place, and a segment longer than the bit-parallel search takes.
constexpr size_t kMaxMaskUnits = 100;
constexpr size_t kMaxTextUnits = 32;
constexpr size_t kMaxStars = 5;
constexpr size_t kMaxTextUnitsFewStars = 300;
constexpr size_t kFewStars = 2;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* end = data + size;
    WString mask;
    WString text;
    const uint8_t* at = DecodeUnits(data, end, mask);
    if (at < end) DecodeUnits(at + 1, end, text);

    size_t stars = 0;
    for (WChar unit : mask) stars += (unit == WTXT('*'));
    const size_t maxText = stars <= kFewStars ? kMaxTextUnitsFewStars : kMaxTextUnits;
    if (mask.size() > kMaxMaskUnits || text.size() > maxText || stars > kMaxStars) {
        return -1;  // not worth keeping in the corpus
    }

    const int32_t expected = ReferenceMatch(text.c_str(), mask.c_str());
    const int32_t actual = MatchMask(text.c_str(), mask.c_str());
    if (actual != expected) {
        ReportFinding("matcher", "MatchMask answered " + std::to_string(actual) +
                                     ", the reference " + std::to_string(expected));
    }

    const int32_t bySegments = MatchMaskBySegments(text.c_str(), mask.c_str());
    if (bySegments != expected) {
        ReportFinding("matcher", "MatchMaskBySegments answered " + std::to_string(bySegments) +
                                     ", the reference " + std::to_string(expected));
    }

    // The upper-casing matcher against the reference on both upper-cased.
    WString upperText = text;
    WString upperMask = mask;
    WideUpper(upperText);
    WideUpper(upperMask);
    const int32_t upperExpected = ReferenceMatch(upperText.c_str(), upperMask.c_str());
    const int32_t upperActual =
        MatchMaskUpperCased(upperText.c_str(), upperText.size(), mask.c_str());
    if (upperActual != upperExpected) {
        ReportFinding("matcher", "MatchMaskUpperCased answered " + std::to_string(upperActual) +
                                     ", the reference " + std::to_string(upperExpected));
    }
    return 0;
}
