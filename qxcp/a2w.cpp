// 8-bit text to UTF-16: UTF-8 on Linux, the ANSI code page on Windows.
#include <algorithm>
#include <cstring>

#include "params/error_codes.h"
#include "params/qxcp.h"
#include "qxcp/raise.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include "platform/utf8.h"
#endif

namespace {

#ifdef _WIN32
WString Widen(const char* source) {
    const int size = MultiByteToWideChar(CP_ACP, 0, source, -1, nullptr, 0);
    if (size <= 1) return WString();
    WString text(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, source, -1, &text[0], size);
    text.resize(static_cast<size_t>(size) - 1);  // without the terminating zero
    return text;
}
#else
// Bytes that are not valid UTF-8 become U+FFFD each.
WString Widen(const char* source) {
    return FromUtf8Lossy(source, std::strlen(source));
}
#endif

bool IsHighSurrogate(WChar unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

}  // namespace

// A count that ends between the two halves of a surrogate pair stops before
// the pair, so that the destination never holds half a character; the
// answer is then one less than the count. A negative count with a
// destination raises error 1049: the destination's size is unknown.
int32_t QXSTD_A2WHelper(WChar* destination, const char* source, int32_t count) {
    if (destination && count < 0) qxcp::Raise(qxcp::kA2WNegativeCount, kErrBadArgument, count);
    if (!source) {
        if (destination) destination[0] = 0;
        return 0;
    }
    const WString text = Widen(source);
    if (!destination) return static_cast<int32_t>(text.size());
    size_t written = std::min(text.size(), static_cast<size_t>(count));
    if (written > 0 && written < text.size() && IsHighSurrogate(text[written - 1])) --written;
    std::memcpy(destination, text.data(), written * sizeof(WChar));
    destination[written] = 0;
    return static_cast<int32_t>(written);
}
