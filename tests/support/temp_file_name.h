// Reads back the names of fresh temporary files: folder, a separator, "wq",
// four upper-case hexadecimal digits and ".tmp".
#pragma once

#include "params/wide.h"
#include "tests/support/wide_path.h"

// The number in name, a temporary file's name in folder; 0 when name has
// another form.
inline unsigned TempFileNumber(const WString& name, const WString& folder) {
    const WString stem = folder + kPathSeparator + WTXT("wq");
    if (name.size() != stem.size() + 8 || name.compare(0, stem.size(), stem) != 0 ||
        name.compare(stem.size() + 4, 4, WTXT(".tmp")) != 0) {
        return 0;
    }
    unsigned number = 0;
    for (size_t i = stem.size(); i < stem.size() + 4; ++i) {
        const WChar c = name[i];
        const bool digit = c >= '0' && c <= '9';
        if (!digit && !(c >= 'A' && c <= 'F')) return 0;
        number = number * 16 + static_cast<unsigned>(digit ? c - '0' : c - 'A' + 10);
    }
    return number;
}
