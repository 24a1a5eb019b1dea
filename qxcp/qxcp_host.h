// Controls of the parameter library for hosts and tests: where the failure
// log goes, an in-memory copy of its lines, and the count of live objects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "params/qxcp.h"

// The log goes nowhere until a host says otherwise.
QXCP_API void QXCP_LogToNowhere();
QXCP_API void QXCP_LogToStderr();
// Appends to the file (UTF-8 path); false, with the log unchanged, when it
// cannot be opened.
QXCP_API bool QXCP_LogToFile(const char* path);

// While on, every line is also kept in memory, wherever the log goes.
QXCP_API void QXCP_CaptureLog(bool on);
// Moves the kept lines (without line ends) into lines.
QXCP_API void QXCP_TakeCapturedLog(std::vector<std::string>& lines);

// Objects of the library alive now: errors, values, nodes and factories.
QXCP_API int64_t QXCP_LiveObjects();

// Adds the member unless the node has one of that name already: false then,
// and the node unchanged. One lookup where TryGetValue and AddValue take
// two, for a reader that adds millions of members. node is one that this
// library made; null or any other raises 1049, as a null name or value does.
QXCP_API bool QXCP_AddValueIfAbsent(ParamNode* node, const WChar* name, ParamValue* value);
// QXCP_AddValueIfAbsent of a string value holding the length units at text
// (none of them zero; text need not end in one), made only when the name is
// absent. The node holds the new value's only reference: a reader of
// millions of members takes and drops no count per member. A null text
// raises 1049.
QXCP_API bool QXCP_AddStringIfAbsent(ParamNode* node, const WChar* name, const WChar* text,
                                     size_t length);
// A hint ahead of adding or looking up the name: in a node of very many
// members, asks memory for the place the lookup starts at, so that the wait
// overlaps what the caller does before the lookup. Changes nothing; node
// and name as for QXCP_AddValueIfAbsent.
QXCP_API void QXCP_PrefetchMember(ParamNode* node, const WChar* name);
