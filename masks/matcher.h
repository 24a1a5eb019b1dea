// Wildcard matching of UTF-16 texts against masks: "*" any run, "?" any one
// code unit, "[...]" sets with "!" negation and "-" ranges, "\" escapes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "params/wide.h"

// 1 when the whole text matches the whole mask, else 0. Both zero-terminated.
int32_t MatchMask(const WChar* text, const WChar* mask);

// As MatchMask(upperText, upper-cased mask), without a copy of the mask on
// the heap: its units are upper-cased as they are read, by WideUnitUpper, or
// once into a bounded copy on the stack where the whole match needs more
// than one pass. upperText is zero-terminated after length units and
// already upper-cased.
int32_t MatchMaskUpperCased(const WChar* upperText, size_t length, const WChar* mask);

// MatchMask's answer by segments alone, without the quick answers and the
// cheap rejections: the way MatchMask goes on when trying each split of the
// text has cost more than a bounded multiple of the text's length; open to
// the tests and the benchmarks.
int32_t MatchMaskBySegments(const WChar* text, const WChar* mask);

// 1 when RangeKey(lower) <= RangeKey(unit) <= RangeKey(upper), else 0.
int32_t InCharRange(uint32_t lower, uint32_t unit, uint32_t upper);

// Ordering key of a code unit in range tests: itself below 256, otherwise
// its two bytes exchanged.
uint16_t RangeKey(uint32_t unit);
