// The library's own errors: each place that raises one has a fixed source
// file name and line number, so that a report names the same place in every
// build.
#pragma once

#include <cstdint>

#include "params/wide.h"

namespace qxcp {

struct RaiseSite {
    const char* file;
    int32_t line;
};

// Node members.
constexpr RaiseSite kAddPresentName{"paramnode", 110};  // 1043, param: the name
constexpr RaiseSite kGetAbsentName{"paramnode", 120};   // 1047, param: the name
constexpr RaiseSite kNodeNullArgument{"paramnode", 130};
// Array elements.
constexpr RaiseSite kGetAtBadIndex{"paramarray", 210};  // 1048, param: the index
constexpr RaiseSite kSetAtBadIndex{"paramarray", 211};  // 1048, param: the index
constexpr RaiseSite kNegativeSize{"paramarray", 220};   // 1049, param: the count
constexpr RaiseSite kArrayNullArgument{"paramarray", 230};
// Values, the factory, deep copies, errors and text conversion.
constexpr RaiseSite kValueNullArgument{"paramvalue", 310};
constexpr RaiseSite kUncopyableKind{"paramvalue", 320};  // 1049, param: the kind
constexpr RaiseSite kFactoryNullArgument{"valuesfactory", 410};
constexpr RaiseSite kErrorNullArgument{"qxerr", 510};
constexpr RaiseSite kA2WNegativeCount{"qxstd", 610};  // 1049, param: the count

// Throws, as QXERR_throwError does, an error of module "QXPAR".
[[noreturn]] void Raise(const RaiseSite& site, int32_t code, const WChar* param);
[[noreturn]] void Raise(const RaiseSite& site, int32_t code, int64_t number);

// A null pointer argument: error 1049 whose param names the argument.
[[noreturn]] void RaiseNull(const RaiseSite& site, const WChar* argumentName);

template <class T>
void RequireArgument(const RaiseSite& site, const T* pointer, const WChar* argumentName) {
    if (!pointer) RaiseNull(site, argumentName);
}

}  // namespace qxcp
