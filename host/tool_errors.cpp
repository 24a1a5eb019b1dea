/*
 * Formats a library error's fields as UTF-8 key=value text, reading the object without releasing
 * it.
 */
#include "host/tool_errors.h"

#include <cstring>

#include "platform/utf8.h"

std::string DescribeError(QXERR::Error* error) {
    if (!error) return "a null error object";
    // The library's 8-bit texts (module and file names) as valid UTF-8.
    auto AsUtf8 = [](const char* text) { return ValidUtf8(text, std::strlen(text)); };
    // Converted to UTF-8 rather than only validated like the names; escaping keeps its line breaks
    // from splitting the message.
    const std::string param = EscapeText(ToUtf8(error->GetParam()), Escapes::kLineBreaks);
    return "module=" + AsUtf8(error->GetModule()) + " code=" + std::to_string(error->GetId()) +
           " file=" + AsUtf8(error->GetFile()) + " line=" + std::to_string(error->GetLine()) +
           " param=" + param;
}
