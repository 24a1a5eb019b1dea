#include "host/tool_errors.h"

#include "platform/utf8.h"

namespace {

// The library's 8-bit texts (module and file names) as valid UTF-8.
std::string AsUtf8(const char* text) {
    return ToUtf8(FromUtf8Lossy(text, std::char_traits<char>::length(text)));
}

}  // namespace

std::string DescribeError(QXERR::Error* error) {
    if (!error) return "a null error object";
    std::string param;
    for (char c : ToUtf8(error->GetParam())) {
        if (c == '\n')
            param += "\\n";
        else if (c == '\r')
            param += "\\r";
        else
            param += c;
    }
    return "module=" + AsUtf8(error->GetModule()) + " code=" + std::to_string(error->GetId()) +
           " file=" + AsUtf8(error->GetFile()) + " line=" + std::to_string(error->GetLine()) +
           " param=" + param;
}
