/*
 * Turns an error object raised by the plug-in into one line of text for a message. DescribeError
 * reads the object's fields, brings their text into valid UTF-8 and asks ErrorMeaning for words to
 * put beside the code. The object is only read here, so the caller has to keep it alive until the
 * string is made.
 */
#include "host/cli/tool_errors.h"

#include <cstring>

#include "params/error_codes.h"
#include "platform/utf8.h"

// The results are string literals, so nobody frees them. An unknown code gives null, which must be
// tested before it is joined to a string, as DescribeError does.
const char* ErrorMeaning(int32_t code) {
    switch (code) {
        case kErrBadPath:
            return "a path or setting name without a backslash, a setting name part longer "
                   "than 99 code units, or a container that is no container";
        case kErrWrongKind:
            return "a value of another kind than the one asked for";
        case kErrNamePresent:
            return "a name that is already present";
        case kErrNoSuchMember:
            return "a path component that names nothing, or names a leaf";
        case kErrNameAbsent:
            return "a name that is not present";
        case kErrBadIndex:
            return "an array index outside the array";
        case kErrBadArgument:
            return "a null pointer, a negative size, or a value of a kind that cannot be copied";
        case kErrException:
            return "a standard exception, memory exhaustion included";
        case kErrNullError:
            return "a thrown null error object";
        case kErrNoSettings:
            return "the instance has no settings access";
        case kErrNoTempFile:
            return "no temporary directory, or no free name in it";
        default:
            return nullptr;
    }
}

std::string DescribeError(QXERR::Error* error) {
    if (!error) return "a null error object";
    // The library's 8-bit texts (module and file names) as valid UTF-8.
    auto AsUtf8 = [](const char* text) { return ValidUtf8(text, std::strlen(text)); };
    // A parameter with a line break in it would otherwise split the description over two lines.
    const std::string param = EscapeText(ToUtf8(error->GetParam()), Escapes::kLineBreaks);
    const char* meaning = ErrorMeaning(error->GetId());
    // For a code without a meaning the brackets go too, leaving "code=N file=F".
    return "module=" + AsUtf8(error->GetModule()) + " code=" + std::to_string(error->GetId()) +
           (meaning ? std::string(" (") + meaning + ")" : std::string()) +
           " file=" + AsUtf8(error->GetFile()) + " line=" + std::to_string(error->GetLine()) +
           " param=" + param;
}
