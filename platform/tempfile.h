// The two Windows calls behind "TempFileName", for systems other than Windows,
// with Windows' contract.
#pragma once

#ifndef _WIN32

#include <cstdint>

// Writes the temporary directory (TMPDIR, else /tmp) with a trailing "/" and
// answers its length. When size is too small it writes nothing and answers
// the size needed, terminator included. 0 on failure.
uint32_t GetTempPathA(uint32_t size, char* buffer);

// With unique 0: creates a new empty file named directory + the first three
// characters of prefix + four hexadecimal digits + ".tmp", exclusively (an
// existing name or a link is never opened) and readable by its owner only,
// trying further numbers until one is free; writes the name into buffer,
// which holds 260 bytes, and answers the number used. With a nonzero unique
// it forms the name with that number and creates nothing. 0 on failure.
uint32_t GetTempFileNameA(const char* directory, const char* prefix, uint32_t unique, char* buffer);

#endif
