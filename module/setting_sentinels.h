// The defaults that the presence tests of the settings callbacks read a
// setting in a filter section with: values no real setting is expected to
// hold. A stored value equal to one reads as absent, as does an empty string.
#pragma once

#include <cstdint>

#include "params/wide.h"

// "-NeG" as text, and the same four characters as a 32-bit multi-character
// constant.
constexpr int32_t kIntSentinel = 0x2D4E6547;
inline constexpr WChar kStringSentinel[] = WTXT("-NeG");
