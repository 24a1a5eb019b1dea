// Numeric codes carried by error objects.
#pragma once

#include <cstdint>

enum ErrorCode : int32_t {
    // Raised by the parameter helper.
    kErrBadPath = 1041,       // no backslash in a path; a container that is no container
    kErrWrongKind = 1042,     // a value of another kind than the one asked for
    kErrNoSuchMember = 1044,  // a path component that names nothing, or names a leaf
    // Raised by the parameter library.
    kErrNamePresent = 1043,  // AddValue with a name that is already present
    kErrNameAbsent = 1047,   // GetValue with a name that is not present
    kErrBadIndex = 1048,     // an array index outside the array
    kErrBadArgument = 1049,  // a null pointer or a negative size
    // Made by guarded blocks.
    kErrException = 1182,  // a standard exception, memory exhaustion included
    kErrNullError = 1183,  // a thrown null error pointer
    // Raised by the plug-in at its own boundary (module "KORVEL").
    kErrNoSettings = 1184,  // the instance has no settings helper
    kErrNoTempFile = 1185,  // no temporary directory, or no free name in it
};
