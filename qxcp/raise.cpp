/*
 * Throws the library's errors under fixed sites; the number and null-argument forms both end in
 * the text form.
 */
#include "qxcp/raise.h"

#include <string>

#include "params/error_codes.h"
#include "params/qxcp.h"

namespace qxcp {

void Raise(const RaiseSite& site, int32_t code, const WChar* param) {
    QXERR_throwError("QXPAR", code, site.file, site.line, nullptr, param);
}

void Raise(const RaiseSite& site, int32_t code, int64_t number) {
    const std::string digits = std::to_string(number);
    // Digits and minus are ASCII, so widening each char suffices: -5 gives "-5".
    const WString param(digits.begin(), digits.end());
    Raise(site, code, param.c_str());
}

void RaiseNull(const RaiseSite& site, const WChar* argumentName) {
    Raise(site, kErrBadArgument, argumentName);
}

}  // namespace qxcp
