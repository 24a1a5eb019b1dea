// The guarded block: runs work that may fail, reports what it catches to the
// failure log and turns it into one held error object.
//
// Caught, in this order:
//  1. QXERR::Error*: reported at level 5 with the error and held; a null
//     pointer is replaced by a new error 1183 of module "QXSTD".
//  2. std::bad_alloc: reported at level 5 without an error; a new error 1182
//     of module "QXSTD" is held.
//  3. any other std::exception: as 2, at level 1.
// Anything else passes through.
//
// The short form, used by the settings callbacks, reports the same way but
// holds nothing and makes no error; memory exhaustion is reported at level 1
// there like any other standard exception.
//
// Every place that reports or raises is named by a GuardSite constant, so
// that a report or an error names the same place in every build.
#pragma once

#include <cstdint>
#include <exception>
#include <new>

#include "params/error_codes.h"
#include "params/qxcp.h"
#include "params/qxref.h"

struct GuardSite {
    const char* module;  // module named in the report, or carried by the error raised
    const char* file;    // source file base name
    int32_t line;
};

// Throws a new error of the site's module, file and line with the code and
// the parameter text (null: empty), whose one reference the catcher owns.
[[noreturn]] inline void RaiseError(const GuardSite& site, int32_t code, const WChar* param) {
    QXERR_throwError(site.module, code, site.file, site.line, nullptr, param);
}

namespace guard_detail {

inline QXERR::Error* MakeError(const GuardSite& site, int32_t code) {
    QXERR::Error* made = nullptr;
    QXERR_CreateError(&made, "QXSTD", code, site.file, site.line, nullptr);
    return made;
}

}  // namespace guard_detail

// Runs body() in a guarded block. Answers the held error (one reference for
// the caller), or an empty holder when body() finished normally.
template <class Body>
QxRef<QXERR::Error> RunGuarded(const GuardSite& site, Body&& body) {
    try {
        body();
        return {};
    } catch (QXERR::Error* error) {
        QXERR::SayFailure(5, error, site.module, site.file, site.line);
        return QxRef<QXERR::Error>(error ? error : guard_detail::MakeError(site, kErrNullError));
    } catch (const std::bad_alloc&) {
        QXERR::SayFailure(5, nullptr, site.module, site.file, site.line);
        return QxRef<QXERR::Error>(guard_detail::MakeError(site, kErrException));
    } catch (const std::exception&) {
        QXERR::SayFailure(1, nullptr, site.module, site.file, site.line);
        return QxRef<QXERR::Error>(guard_detail::MakeError(site, kErrException));
    }
}

// Throws the held error again as the same pointer, with a reference added
// for the catcher. Does nothing for an empty holder.
inline void RaiseHeld(const QxRef<QXERR::Error>& held) {
    if (!held) return;
    held->AddRef();
    throw held.Get();
}

// The short form: answers true when body() finished normally.
template <class Body>
bool RunReported(const GuardSite& site, Body&& body) {
    try {
        body();
        return true;
    } catch (QXERR::Error* error) {
        QXERR::SayFailure(5, error, site.module, site.file, site.line);
        if (error) error->Release();
    } catch (const std::exception&) {
        QXERR::SayFailure(1, nullptr, site.module, site.file, site.line);
    }
    return false;
}
