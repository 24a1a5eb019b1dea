/*
 * Reads the whole input into memory, then cuts it at the end byte and converts each piece from
 * UTF-8, appending to names as it goes, so names found before a failure stay in the list.
 */
#include "host/settings/name_file.h"

#include <cstdio>

#include "host/settings/file_io.h"
#include "platform/utf8.h"

bool ReadNameFile(const std::string& path, bool nulEnded, std::vector<WString>& names,
                  std::string& error) {
    const bool fromStdin = path == "-";
    const std::string source = fromStdin ? std::string("standard input") : path;
    std::string text;
    std::string reason;
    if (!(fromStdin ? ReadWholeStream(stdin, text, reason) : ReadWholeFile(path, text, reason))) {
        error = source + ": " + reason;
        return false;
    }
    const char end = nulEnded ? '\0' : '\n';
    size_t number = 0;
    for (size_t start = 0; start < text.size();) {
        size_t stop = text.find(end, start);
        // The last name may lack its end. "a\nb" gives two names, and so does "a\nb\n", because
        // start then equals the size and the loop ends.
        if (stop == std::string::npos) stop = text.size();
        size_t length = stop - start;
        if (!nulEnded && length > 0 && text[start + length - 1] == '\r') --length;
        ++number;
        WString name;
        size_t bad = 0;
        if (!FromUtf8(text.data() + start, length, name, &bad)) {
            error = source + ": name " + std::to_string(number) + " is not valid UTF-8 (at byte " +
                    std::to_string(bad + 1) + ")";
            return false;
        }
        // Can only happen with line feeds as ends; with nulEnded the split has consumed every NUL.
        if (name.find(WChar(0)) != WString::npos) {
            error = source + ": line " + std::to_string(number) + " holds U+0000";
            return false;
        }
        names.push_back(std::move(name));
        start = stop + 1;
    }
    return true;
}
