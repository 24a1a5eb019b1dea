// ParamHelper: typed access to one ParamNode of the settings tree by
// backslash-separated paths.
//
// A path's last backslash separates the container path from the key. An empty
// container path is the helper's own node; otherwise each component names a
// value inside the node reached so far. In an array container the key is a
// decimal element index.
#pragma once

#include <cstdint>
#include <ostream>

#include "params/qxcp.h"
#include "params/qxref.h"
#include "params/wide.h"

// Callback of EnumerateValues: context as passed, the member's name (empty
// for array elements) and its value, both lent for the call.
using EnumValuesCallback = void (*)(void* context, WString& name, ParamValue* value);

// Kind mask bits of EnumerateValues.
enum EnumKindMask : int32_t {
    kEnumNodes = 1,    // kind 10
    kEnumInts = 2,     // kind 3
    kEnumStrings = 4,  // kind 1
    kEnumBools = 8,    // kind 2
};

class ParamHelper {
  public:
    // Without a node: SetNode must come before any other operation.
    ParamHelper();
    // Over a node (no reference is taken); creates the helper's own factory.
    explicit ParamHelper(ParamNode* node);
    // Releases the factory; the node is left alone.
    virtual ~ParamHelper();

    ParamHelper(const ParamHelper&) = delete;
    ParamHelper& operator=(const ParamHelper&) = delete;

    void SetNode(ParamNode* node) { node_ = node; }
    ParamNode* GetNode() const { return node_; }

    // Path resolution.
    // The value named by a full path, with one reference for the caller.
    void GetValueAtPath(const WString& path, ParamValue** value);
    // True with *node set when the container is a node, false with *array set
    // when it is an array. Both are lent without a reference.
    bool GetContainer(const WString& containerPath, ParamNode** node, ParamArray** array);
    // The value at the end of a container path, lent; null for the empty path.
    ParamValue* WalkPath(const WString& containerPath);

    // Typed getters: the value at the path, or the default after logging the
    // failure. They let no error and no standard exception out.
    int32_t GetIntValue(const WString& path, int32_t defaultValue);
    WString GetStringValue(const WString& path, WString defaultValue);
    bool GetBoolValue(const WString& path, bool defaultValue);
    int64_t GetInt64Value(const WString& path, int64_t defaultValue);
    uint32_t GetKind5Value(const WString& path, uint32_t defaultValue);
    // The node inside the node value, lent without a reference.
    ParamNode* GetNodeValue(const WString& path, ParamNode* defaultValue);
    // As GetStringValue and GetNodeValue, for reads whose failure must not
    // pass for an answer: only a value that is absent or of another kind
    // answers the default (reported as above); any other failure, memory
    // exhaustion or a library error, is raised after its report.
    WString GetStringValueChecked(const WString& path, WString defaultValue);
    ParamNode* GetNodeValueChecked(const WString& path, ParamNode* defaultValue);

    // Typed setters: store a new value at the path; replace lets it take the
    // place of a member of the same name. Failures are raised.
    void SetStringValue(const WString& path, const WString& text, bool replace);
    void SetBoolValue(const WString& path, bool value, bool replace);
    void SetIntValue(const WString& path, int32_t value, bool replace);
    void SetInt64Value(const WString& path, int64_t value, bool replace);
    void SetKind5Value(const WString& path, uint32_t value, bool replace);
    // Stores a lent value; the container takes its own reference.
    void SetValueAtPath(const WString& path, ParamValue* value, bool replace);

    // Adds a new empty node member, or a new array of count elements.
    void AddNodeValue(const WString& containerPath, const WString& name);
    void AddArrayValue(const WString& containerPath, const WString& name, int32_t count);
    // The element count of the array that the path names.
    int32_t GetArraySize(const WString& path);
    // Calls back for each member (or element) whose kind the mask selects.
    void EnumerateValues(const WString& containerPath, int32_t kindMask, void* context,
                         EnumValuesCallback callback);
    // Removes every member of the node, if there is one.
    void Clear();
    // Empties the node and fills it with deep copies of source's members as
    // source was when the call began, whether source is the node itself, lies
    // inside it or holds it. A failure while source is read leaves the node
    // as it was; a failure while the node is filled puts its own members back
    // before it passes on.
    void ReplaceContent(ParamNode* source);

  private:
    ParamNode* node_ = nullptr;  // borrowed
    QxRef<QXPAR::ValuesFactory> factory_;
};

// Diagnostic printout of the tree under the helper's node, on standard
// output; "Not assign !\n" goes to out when the helper has no node.
void DumpParamHelper(std::wostream& out, ParamHelper& helper);
// Prints the members of node at depth (1 for the top), and below each node
// member its own members one level deeper.
void DumpParamNode(uint32_t depth, ParamNode* node);
