// Fresh temporary files: the directory that the environment names, and a new
// empty file in it, named as the host expects. The naming and the search for
// a free name are the same on every system; only the directory lookup and
// the exclusive creation of one file are the system's own.
#pragma once

#include <cstddef>

#include "params/wide.h"

// The host's path buffers: a name holds fewer UTF-16 code units than this,
// so that it fits with its terminator.
constexpr size_t kTempPathSize = 260;

// The directory for temporary files, with a trailing separator: on Windows
// the one GetTempPathW answers (from TMP, TEMP or the profile), elsewhere
// TMPDIR, else /tmp. False when there is none, when it does not fit
// kTempPathSize, or when TMPDIR is not valid UTF-8 (a lossy conversion
// would name another folder).
bool TempDirectory(WString& directory);

// Creates a new empty file in directory, named by directory, a separator
// where it lacks one, the first three code units of prefix, four upper-case
// hexadecimal digits (0001 to FFFF) and ".tmp". The file is created
// exclusively: a name that exists in any form, a link included, is never
// opened but skipped. Where the search for a free number starts differs
// from call to call and from process to process, so concurrent callers
// rarely try the same names and the cost of a call depends on how full the
// directory is, not on how many calls came before. Readable by its owner
// only where the system has such modes. Answers the name in name; false,
// leaving name as it was, when the name would not fit kTempPathSize, when
// every number is taken, or when the directory takes no new file.
bool CreateTempFile(const WString& directory, const WChar* prefix, WString& name);
