#include "platform/utf8.h"

#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

}  // namespace

size_t Utf8SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0;
}

namespace {

// Decodes one sequence at text[i]. Answers the number of bytes taken, or 0
// when the bytes there are not a valid sequence.
size_t DecodeOne(const unsigned char* text, size_t length, size_t i, char32_t& cp) {
    const unsigned char lead = text[i];
    const size_t count = Utf8SequenceLength(lead);
    if (count <= 1) {
        cp = lead;
        return count;
    }
    static const unsigned char kLeadBits[] = {0, 0, 0x1F, 0x0F, 0x07};
    static const char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    cp = lead & kLeadBits[count];
    const char32_t min = kSmallest[count];
    if (length - i < count) return 0;
    for (size_t k = 1; k < count; ++k) {
        const unsigned char next = text[i + k];
        if ((next & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (next & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return count;
}

// The bytes at bytes as one unaligned word.
template <class Word>
Word WordAt(const unsigned char* bytes) {
    Word word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// How many bytes from i on are ASCII, read eight at a time where they can
// be: most settings text is, and it needs no decoding.
size_t AsciiRun(const unsigned char* text, size_t length, size_t i) {
    size_t end = i;
    for (; length - end >= 8; end += 8) {
        if (WordAt<uint64_t>(text + end) & 0x8080808080808080u) break;
    }
    while (end < length && text[end] < 0x80) ++end;
    return end - i;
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

// Whether all count bytes are ASCII. Most texts of a settings file are
// short: from four bytes on they are read as words, the last overlapping
// the one before.
bool IsAscii(const unsigned char* bytes, size_t count) {
    if (count >= 8) {
        uint64_t any = WordAt<uint64_t>(bytes + count - 8);
        for (size_t k = 0; k + 8 < count; k += 8) any |= WordAt<uint64_t>(bytes + k);
        return (any & 0x8080808080808080u) == 0;
    }
    if (count >= 4)
        return ((WordAt<uint32_t>(bytes) | WordAt<uint32_t>(bytes + count - 4)) & 0x80808080u) == 0;
    unsigned any = 0;
    for (size_t k = 0; k < count; ++k) any |= bytes[k];
    return any < 0x80;
}

// Widens count bytes of ASCII into units, each as the code unit of its own
// value: from four bytes on by steps of eight or four where SSE2 is, the
// last step overlapping the one before.
void WidenAscii(WChar* units, const unsigned char* bytes, size_t count) {
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    if (count >= 8) {
        auto widen = [&](size_t k) {
            const __m128i eight = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + k));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(units + k), _mm_unpacklo_epi8(eight, zero));
        };
        for (size_t k = 0; k + 8 < count; k += 8) widen(k);
        widen(count - 8);
        return;
    }
    if (count >= 4) {
        auto widen = [&](size_t k) {
            const __m128i four = _mm_cvtsi32_si128(static_cast<int>(WordAt<uint32_t>(bytes + k)));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(units + k), _mm_unpacklo_epi8(four, zero));
        };
        widen(0);
        widen(count - 4);
        return;
    }
#endif
    for (size_t k = 0; k < count; ++k) units[k] = static_cast<WChar>(bytes[k]);
}

// Appends count bytes of ASCII, each as the code unit of its own value.
void AppendAscii(WString& out, const unsigned char* bytes, size_t count) {
    if (count == 0) return;
    const size_t at = out.size();
    out.resize(at + count);
    WidenAscii(&out[at], bytes, count);
}

// Decodes text; onInvalid(offset) is asked at each byte that is not part of
// a valid sequence and answers whether to go on (with U+FFFD in its place).
template <class OnInvalid>
bool Decode(const char* text, size_t length, WString& out, OnInvalid&& onInvalid) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    out.clear();
    out.reserve(length);
    for (size_t i = 0; i < length;) {
        const size_t ascii = AsciiRun(bytes, length, i);
        AppendAscii(out, bytes + i, ascii);
        i += ascii;
        if (i == length) break;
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
    // ASCII cannot fail: it is widened into out's own storage, which a
    // caller converting text after text keeps from one to the next. Not
    // cleared first, a text of the length of the one before is written over
    // as it stands, not resized, filled with zeros and then written.
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    if (IsAscii(bytes, length)) {
        if (out.size() != length) out.resize(length);
        WidenAscii(&out[0], bytes, length);
        return true;
    }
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

bool IsValidUtf8(const char* text, size_t length, size_t* errorOffset) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    for (size_t i = 0; i < length;) {
        i += AsciiRun(bytes, length, i);
        if (i == length) break;
        char32_t unused;
        const size_t taken = DecodeOne(bytes, length, i, unused);
        if (taken == 0) {
            if (errorOffset) *errorOffset = i;
            return false;
        }
        i += taken;
    }
    return true;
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
