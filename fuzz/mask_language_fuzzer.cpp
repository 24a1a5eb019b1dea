// The mask analysis of the host tool against the matcher: a mask said to
// match nothing matches no name, a witness told apart matches the one mask
// and not the other, a mask said to be held in another matches no name
// that the other does not, masks said to share a name both match their
// witness and masks said to share none do not both match the name, and a
// mask said to match every name matches the name when it is not empty.
//
// Input: mask A, a zero byte, mask B, a zero byte, a name, in the code units
// of DecodeUnits. Masks and name are upper-cased as the mask lists do.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "host/analysis/mask_language.h"
#include "masks/matcher.h"
#include "params/wide.h"
#include "platform/wide_runtime.h"

namespace {

constexpr size_t kMaxMaskUnits = 40;
constexpr size_t kMaxNameUnits = 32;

[[noreturn]] void Fail(const std::string& what) {
    ReportFinding("mask_language", what);
}

bool Match(const WString& name, const WString& mask) {
    return MatchMask(name.c_str(), mask.c_str()) != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* end = data + size;
    WString outerMask;
    WString innerMask;
    WString name;
    const uint8_t* at = DecodeUnits(data, end, outerMask);
    if (at < end) at = DecodeUnits(at + 1, end, innerMask);
    if (at < end) DecodeUnits(at + 1, end, name);
    if (outerMask.size() > kMaxMaskUnits || innerMask.size() > kMaxMaskUnits ||
        name.size() > kMaxNameUnits)
        return -1;
    WideUpper(outerMask);
    WideUpper(innerMask);
    WideUpper(name);

    const MaskLanguage outer(outerMask);
    const MaskLanguage inner(innerMask);
    if (outer.matchesNothing() && Match(name, outerMask))
        Fail("a mask said to match nothing matches");

    WString witness;
    const Inclusion answer = LanguageIncluded(inner, outer, &witness);
    if (answer == Inclusion::kNotIncluded) {
        WString upper = witness;
        WideUpper(upper);
        if (upper != witness) Fail("a witness that is no upper-cased name");
        if (!Match(witness, innerMask) || Match(witness, outerMask))
            Fail("a witness that does not tell the masks apart");
    }
    if (answer == Inclusion::kIncluded && Match(name, innerMask) && !Match(name, outerMask))
        Fail("a mask said to be held in another matches a name the other does not");
    const Inclusion quick = LanguageIncluded(inner, outer);
    if (answer != Inclusion::kUndecided && quick != Inclusion::kUndecided && quick != answer)
        Fail("the answer without a witness differs");

    const Overlap overlap = LanguagesOverlap(inner, outer, &witness);
    if (overlap == Overlap::kOverlap && (!Match(witness, innerMask) || !Match(witness, outerMask)))
        Fail("a shared name that one of the masks does not match");
    if (overlap == Overlap::kDisjoint && Match(name, innerMask) && Match(name, outerMask))
        Fail("masks said to share no name both match one");
    if (EveryNameIncluded(outer) == Inclusion::kIncluded && !name.empty() &&
        !Match(name, outerMask))
        Fail("a mask said to match every name does not match one");
    return 0;
}
