#include "platform/letter_case.h"

#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#else
#include <locale.h>
#include <wctype.h>
#endif

namespace {

bool IsSurrogate(WChar unit) {
    const uint16_t value = static_cast<uint16_t>(unit);
    return value >= 0xD800 && value <= 0xDFFF;
}

#ifdef _WIN32
WChar Mapped(WChar unit, DWORD how) {
    wchar_t in = static_cast<wchar_t>(unit);
    wchar_t out = in;
    if (LCMapStringW(LOCALE_INVARIANT, how, &in, 1, &out, 1) != 1) return unit;
    return static_cast<WChar>(out);
}
#else
// A locale of its own, so that the process's locale stays as it is.
locale_t UnicodeLocale() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return locale;
}
#endif

}  // namespace

void LetterCases(WChar unit, WChar& lower, WChar& upper) {
    lower = unit;
    upper = unit;
    if (IsSurrogate(unit)) return;
#ifdef _WIN32
    lower = Mapped(unit, LCMAP_LOWERCASE);
    upper = Mapped(unit, LCMAP_UPPERCASE);
#else
    const locale_t locale = UnicodeLocale();
    if (locale == static_cast<locale_t>(0)) return;
    const wint_t wide = static_cast<wint_t>(static_cast<uint16_t>(unit));
    const wint_t l = towlower_l(wide, locale);
    const wint_t u = towupper_l(wide, locale);
    // A mapping beyond one UTF-16 code unit is no case this report can show.
    if (l <= 0xFFFF && !IsSurrogate(static_cast<WChar>(l))) lower = static_cast<WChar>(l);
    if (u <= 0xFFFF && !IsSurrogate(static_cast<WChar>(u))) upper = static_cast<WChar>(u);
#endif
}
