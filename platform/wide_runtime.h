// The runtime's wide-string operations whose behaviour shows outside, each in
// one place: exact comparison, upper-casing, and decimal reading.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "params/wide.h"

#ifdef _WIN32
#include <wchar.h>

#include <cwchar>
#endif

// Code unit by code unit, as unsigned 16-bit numbers; <0, 0 or >0.
inline int WideCompare(const WChar* a, const WChar* b) {
#ifdef _WIN32
    return wcscmp(a, b);
#else
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return static_cast<int>(static_cast<uint16_t>(*a)) -
           static_cast<int>(static_cast<uint16_t>(*b));
#endif
}

inline bool WideEqual(const WChar* a, const WChar* b) {
    return WideCompare(a, b) == 0;
}

#ifndef _WIN32
// The default locale's upper case of one code unit: only a to z change.
// Branch-free, so that loops over many units can work on several at once.
inline WChar UpperDefaultLocale(WChar c) {
    const bool lower = static_cast<WChar>(c - u'a') <= WChar(u'z' - u'a');
    return static_cast<WChar>(lower ? c - (u'a' - u'A') : c);
}
#endif

// Upper-cases up to the first zero code unit, and answers how many units
// come before it. On Windows this is the runtime's _wcsupr under the
// process's current locale; elsewhere it is the default-locale behaviour,
// where only the letters a to z change.
inline size_t WideUpper(WString& text) {
    if (text.empty()) return 0;
#ifdef _WIN32
    _wcsupr(&text[0]);
    return wcslen(text.c_str());
#else
    // The zero is found first, so that the loop that changes the units has
    // no early exit and can work on several at once.
    const size_t length = std::char_traits<WChar>::find(text.data(), text.size(), 0)
                              ? std::char_traits<WChar>::length(text.data())
                              : text.size();
    for (size_t i = 0; i < length; ++i) text[i] = UpperDefaultLocale(text[i]);
    return length;
#endif
}

// One code unit upper-cased as WideUpper upper-cases it inside a text. On
// Windows the runtime's _wcsupr sees it as a text of its own, so a locale's
// mapping that would join a unit to its neighbour (none does under the
// default locale) is not applied.
inline WChar WideUnitUpper(WChar c) {
#ifdef _WIN32
    WChar unit[2] = {c, 0};
    _wcsupr(unit);
    return unit[0];
#else
    return UpperDefaultLocale(c);
#endif
}

// Sets out to text, up to its first zero, upper-cased as WideUpper does. A
// caller that reuses out for many texts allocates only when one is longer
// than any before.
inline void WideUpperCopy(const WChar* text, WString& out) {
#ifdef _WIN32
    out.assign(text);
    WideUpper(out);
#else
    const size_t length = std::char_traits<WChar>::length(text);
    out.resize(length);
    WChar* units = &out[0];
    for (size_t i = 0; i < length; ++i) units[i] = UpperDefaultLocale(text[i]);
#endif
}

// Reads a decimal integer as _wtoi does: leading white space, one optional
// sign, then digits up to the first other code unit; no digits give 0.
// A value outside the 32-bit range is clamped to its nearest bound instead of
// overflowing.
inline int32_t WideToInt(const WChar* text) {
    auto isSpace = [](WChar c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (isSpace(*text)) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = (*text++ == '-');
    int64_t value = 0;
    const int64_t limit = negative ? -static_cast<int64_t>(std::numeric_limits<int32_t>::min())
                                   : std::numeric_limits<int32_t>::max();
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        if (value > limit) {
            value = limit;
            // Keep consuming digits without growing the value.
        }
    }
    return static_cast<int32_t>(negative ? -value : value);
}
