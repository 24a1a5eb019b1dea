// The include and exclude lists of file-name masks in the settings tree.
#pragma once

#include <vector>

#include "params/paramhelper.h"
#include "params/wide.h"

// FILTER_LIST\AV_FILTER\QXMT_SE_INCLUDE_LIST and ...\QXMT_SE_EXCLUDE_LIST.
const WString& IncludeListPath();
const WString& ExcludeListPath();

// The upper-cased text of every string member of the list node, in the
// node's order. A missing list, or one that is no node, gives no masks.
std::vector<WString> ReadMaskList(ParamHelper& settings, const WString& listPath);

// The include masks sorted, then the exclude masks sorted, each followed by
// ";". Sorting compares unsigned 16-bit code units.
WString JoinMaskLists(ParamHelper& settings);

// True when the upper-cased file name matches an upper-cased mask of the list.
// The name is taken by value: a caller done with it moves it in.
bool FileMatchesMaskList(ParamHelper& settings, const WString& listPath, WString fileName);
