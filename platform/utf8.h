// Conversions between UTF-8 and the project's UTF-16 strings.
#pragma once

#include <cstddef>
#include <string>

#include "params/wide.h"

// UTF-16 to UTF-8. A code unit with no UTF-8 form (a lone surrogate) becomes
// U+FFFD.
std::string ToUtf8(const WChar* text, size_t length);
std::string ToUtf8(const WString& text);
std::string ToUtf8(const WChar* text);  // zero-terminated

// Strict UTF-8 to UTF-16: answers false at the first byte that does not
// start or continue a valid sequence (overlong forms, surrogates and values
// beyond U+10FFFF included), with its offset in *errorOffset when given.
bool FromUtf8(const char* text, size_t length, WString& out, size_t* errorOffset = nullptr);
bool FromUtf8(const std::string& text, WString& out, size_t* errorOffset = nullptr);

// Lenient UTF-8 to UTF-16: every byte that is not part of a valid sequence
// becomes U+FFFD.
WString FromUtf8Lossy(const char* text, size_t length);
WString FromUtf8Lossy(const std::string& text);

// Bytes of unknown origin (the library's 8-bit texts, words from a command
// line) as valid UTF-8: every byte that is not part of a valid sequence
// becomes U+FFFD, the rest stays as it is.
std::string ValidUtf8(const char* text, size_t length);
std::string ValidUtf8(const std::string& text);

// Which characters EscapeText writes as a backslash and a letter.
enum class Escapes {
    // Line feed as \n, carriage return as \r, so that a text stays on one
    // line; backslashes stay as they are (paths are full of them).
    kLineBreaks,
    // Also TAB as \t and backslash as \\, so that the text can be told apart
    // from TAB-separated fields and read back exactly.
    kLineBreaksTabsAndBackslashes,
};

std::string EscapeText(const std::string& text, Escapes escapes);
