#include "platform/utf8.h"

#include <cstdint>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void AppendUtf16(WString& out, char32_t cp) {
    if (cp < 0x10000) {
        out += static_cast<WChar>(cp);
    } else {
        cp -= 0x10000;
        out += static_cast<WChar>(0xD800 + (cp >> 10));
        out += static_cast<WChar>(0xDC00 + (cp & 0x3FF));
    }
}

// Decodes one sequence at text[i]. Answers the number of bytes taken, or 0
// when the bytes there are not a valid sequence.
size_t DecodeOne(const unsigned char* text, size_t length, size_t i, char32_t& cp) {
    const unsigned char lead = text[i];
    if (lead < 0x80) {
        cp = lead;
        return 1;
    }
    size_t count;
    char32_t min;
    if ((lead & 0xE0) == 0xC0) {
        count = 2, cp = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        count = 3, cp = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        count = 4, cp = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (length - i < count) return 0;
    for (size_t k = 1; k < count; ++k) {
        const unsigned char next = text[i + k];
        if ((next & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (next & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return count;
}

}  // namespace

std::string ToUtf8(const WChar* text, size_t length) {
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        const char32_t unit = static_cast<uint16_t>(text[i]);
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length) {
            const char32_t low = static_cast<uint16_t>(text[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        AppendUtf8(out, (unit >= 0xD800 && unit <= 0xDFFF) ? kReplacement : unit);
    }
    return out;
}

std::string ToUtf8(const WString& text) {
    return ToUtf8(text.data(), text.size());
}

std::string ToUtf8(const WChar* text) {
    size_t length = 0;
    while (text[length]) ++length;
    return ToUtf8(text, length);
}

namespace {

// Decodes text; onInvalid(offset) is asked at each byte that is not part of
// a valid sequence and answers whether to go on (with U+FFFD in its place).
template <class OnInvalid>
bool Decode(const char* text, size_t length, WString& out, OnInvalid&& onInvalid) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    out.clear();
    out.reserve(length);
    for (size_t i = 0; i < length;) {
        char32_t cp;
        size_t taken = DecodeOne(bytes, length, i, cp);
        if (taken == 0) {
            if (!onInvalid(i)) return false;
            cp = kReplacement;
            taken = 1;
        }
        AppendUtf16(out, cp);
        i += taken;
    }
    return true;
}

}  // namespace

bool FromUtf8(const char* text, size_t length, WString& out, size_t* errorOffset) {
    WString result;
    const bool valid = Decode(text, length, result, [&](size_t offset) {
        if (errorOffset) *errorOffset = offset;
        return false;
    });
    if (valid) out = std::move(result);
    return valid;
}

bool FromUtf8(const std::string& text, WString& out, size_t* errorOffset) {
    return FromUtf8(text.data(), text.size(), out, errorOffset);
}

WString FromUtf8Lossy(const char* text, size_t length) {
    WString result;
    Decode(text, length, result, [](size_t) { return true; });
    return result;
}

WString FromUtf8Lossy(const std::string& text) {
    return FromUtf8Lossy(text.data(), text.size());
}

std::string ValidUtf8(const char* text, size_t length) {
    return ToUtf8(FromUtf8Lossy(text, length));
}

std::string ValidUtf8(const std::string& text) {
    return ValidUtf8(text.data(), text.size());
}

std::string EscapeText(const std::string& text, Escapes escapes) {
    const bool all = escapes == Escapes::kLineBreaksTabsAndBackslashes;
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        if (c == '\n') {
            escaped += "\\n";
        } else if (c == '\r') {
            escaped += "\\r";
        } else if (all && c == '\t') {
            escaped += "\\t";
        } else if (all && c == '\\') {
            escaped += "\\\\";
        } else {
            escaped += c;
        }
    }
    return escaped;
}
