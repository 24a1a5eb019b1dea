// korvel: the mail-scanning host on the bench. Arguments arrive as UTF-8 (on
// Windows as UTF-16, converted here); output leaves as UTF-8 bytes.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "host/cli/tool.h"
#include "host/cli/tool_errors.h"
#include "host/settings/file_io.h"

#ifdef _WIN32
#include "platform/utf8.h"

namespace {

int Main(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        const WString wide(argv[i]);
        std::string utf8 = ToUtf8(wide);
        WString back;
        // A lone surrogate has no UTF-8 form; refuse it rather than pass on
        // a changed argument.
        if (!FromUtf8(utf8, back) || back != wide) {
            std::fputs(("korvel: argument " + std::to_string(i) +
                        " holds a lone surrogate, which has no UTF-8 form\n")
                           .c_str(),
                       stderr);
            return kExitUsage;
        }
        arguments.push_back(std::move(utf8));
    }
    return RunTool(arguments);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    UseBinaryStandardStreams();
    try {
        return Main(argc, argv);
    } catch (const std::bad_alloc&) {
        FailOutOfMemory();
        return kExitFailed;
    }
}

#else

int main(int argc, char** argv) {
    UseBinaryStandardStreams();
    try {
        return RunTool(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::bad_alloc&) {  // copying the arguments
        FailOutOfMemory();
        return kExitFailed;
    }
}

#endif
