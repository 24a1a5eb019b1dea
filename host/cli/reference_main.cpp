// korvel_reference: writes the tool's manual page or its bash completion,
// for the build to install with the tool.
//
//   korvel_reference man README VERSION OUTPUT
//   korvel_reference bash-completion OUTPUT
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>

#include "host/cli/reference_pages.h"

namespace {

int Usage() {
    std::fputs(
        "usage: korvel_reference man README VERSION OUTPUT\n"
        "       korvel_reference bash-completion OUTPUT\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    std::string text;
    try {
        // Each form demands its exact argument count, so OUTPUT is the last argument in both; any
        // other call gets the usage text and status 2.
        if (what == "man" && argc == 5) {
            std::ifstream file(argv[2], std::ios::binary);
            const std::string readme((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
            // Stream-buffer iterators set no flags on the stream, so reaching the end is no error
            // here; a file that did not open is.
            if (!file) throw std::runtime_error(std::string("cannot read ") + argv[2]);
            text = ManualPage(readme, argv[3]);
        } else if (what == "bash-completion" && argc == 3) {
            text = BashCompletion();
        } else {
            return Usage();
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "korvel_reference: %s\n", failure.what());
        return 1;
    }
    // Opened only once the text is complete, so a failure above leaves an existing output
    // untouched.
    std::ofstream out(argv[argc - 1], std::ios::binary);
    out << text;
    // Flushes what is still buffered, so the test below also sees a late write error.
    out.close();
    if (!out) {
        std::fprintf(stderr, "korvel_reference: cannot write %s\n", argv[argc - 1]);
        return 1;
    }
    return 0;
}
