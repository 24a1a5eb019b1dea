#include "params/paramhelper.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "params/error_codes.h"
#include "params/guard.h"
#include "params/qxref.h"
#include "platform/utf8.h"
#include "platform/wide_runtime.h"

#ifdef _WIN32
#include <cwchar>
#endif

namespace {

constexpr const char* kModule = "QXPAR";
constexpr const char* kSourceFile = "paramhelper";
constexpr WChar kSeparator = WTXT('\\');

// The places that report or raise in this file, with their fixed lines.
constexpr GuardSite kGetIntSite{kModule, kSourceFile, 88};
constexpr GuardSite kGetStringSite{kModule, kSourceFile, 89};
constexpr GuardSite kGetBoolSite{kModule, kSourceFile, 90};
constexpr GuardSite kGetInt64Site{kModule, kSourceFile, 91};
constexpr GuardSite kGetKind5Site{kModule, kSourceFile, 92};
constexpr GuardSite kGetNodeSite{kModule, kSourceFile, 93};
constexpr GuardSite kAddNodeSite{kModule, kSourceFile, 224};
constexpr GuardSite kAddArraySite{kModule, kSourceFile, 249};
constexpr GuardSite kArraySizeSite{kModule, kSourceFile, 264};
constexpr GuardSite kSetNoSeparatorSite{kModule, kSourceFile, 282};
constexpr GuardSite kSetAddSite{kModule, kSourceFile, 292};
constexpr GuardSite kSetReplaceSite{kModule, kSourceFile, 297};
constexpr GuardSite kSetElementSite{kModule, kSourceFile, 311};
constexpr GuardSite kGetNoSeparatorSite{kModule, kSourceFile, 330};
constexpr GuardSite kNoSuchComponentSite{kModule, kSourceFile, 431};
constexpr GuardSite kLeafWithRestSite{kModule, kSourceFile, 448};
constexpr GuardSite kNotContainerSite{kModule, kSourceFile, 483};

// A zero-terminated copy of one path component, as the nodes take names.
// Components up to the inline size stay on the stack, so that resolving a
// usual settings path allocates nothing; a longer one goes to the heap
// buffer, which later components reuse.
class ComponentName {
  public:
    const WChar* Set(const WChar* begin, const WChar* end) {
        const size_t length = static_cast<size_t>(end - begin);
        if (length < kInlineSize) {
            std::copy(begin, end, inline_);
            inline_[length] = 0;
            return inline_;
        }
        heap_.assign(begin, end);
        return heap_.c_str();
    }

  private:
    static constexpr size_t kInlineSize = 64;
    WChar inline_[kInlineSize];
    WString heap_;
};

// Walks the container path [begin, end) from root, one component per turn
// of the loop, so that the depth of a path costs no stack. Answers the value
// the path ends at, lent (the tree keeps it), or null for the empty path.
ParamValue* WalkComponents(ParamNode* root, const WChar* begin, const WChar* end) {
    if (begin == end) return nullptr;
    ComponentName component;
    ParamNode* node = root;
    for (;;) {
        const WChar* separator = std::find(begin, end, kSeparator);
        const WChar* rest = separator == end ? end : separator + 1;
        const WChar* name = component.Set(begin, separator);
        QxRef<ParamValue> value;
        if (!node->TryGetValue(name, value.Out()))
            RaiseError(kNoSuchComponentSite, kErrNoSuchMember, name);
        // The node keeps its own reference, so the value stays valid after
        // ours is dropped.
        if (rest == end) return value.Get();
        // Only a node can hold further components. An array cannot name an
        // element by a path component (elements are reached by the key's
        // index alone), so further components after an array are refused
        // like those after a leaf.
        if (value->GetKind() != VK_NODE) {
            const WString restOfPath(rest, end);
            RaiseError(kLeafWithRestSite, kErrNoSuchMember, restOfPath.c_str());
        }
        node = static_cast<NodeValue*>(value.Get())->GetValue();
        begin = rest;
    }
}

// The container that the container path [begin, end) names: true with *node
// set for a node (root for the empty path), false with *array set for an
// array. Both are lent.
bool ResolveContainer(ParamNode* root, const WChar* begin, const WChar* end, ParamNode** node,
                      ParamArray** array) {
    *node = nullptr;
    *array = nullptr;
    ParamValue* value = WalkComponents(root, begin, end);
    if (!value) {
        *node = root;
        return true;
    }
    switch (value->GetKind()) {
        case VK_NODE:
            *node = static_cast<NodeValue*>(value)->GetValue();
            return true;
        case VK_ARRAY:
            *array = static_cast<ParamArray*>(value);
            return false;
        default: {
            const WString containerPath(begin, end);
            RaiseError(kNotContainerSite, kErrBadPath, containerPath.c_str());
        }
    }
}

// A value path split at its last backslash and its container resolved. The
// key runs to the path's own terminating zero, so it needs no copy.
struct ResolvedPath {
    ParamNode* node = nullptr;    // the container, when it is a node
    ParamArray* array = nullptr;  // the container, when it is an array
    const WChar* key = nullptr;   // member name, or element index in decimal
};

ResolvedPath ResolveValuePath(ParamNode* root, const WString& path, const GuardSite& noSeparator) {
    const size_t separator = path.rfind(kSeparator);
    if (separator == WString::npos) RaiseError(noSeparator, kErrBadPath, path.c_str());
    const WChar* begin = path.c_str();
    ResolvedPath resolved;
    resolved.key = begin + separator + 1;
    ResolveContainer(root, begin, begin + separator, &resolved.node, &resolved.array);
    return resolved;
}

// Failures that say only that the value is not there as asked: a member or
// element that is absent, a value of another kind, or a container on the
// way that is no container.
bool IsAbsentOrMistyped(QXERR::Error& error) {
    switch (error.GetId()) {
        case kErrBadPath:
        case kErrWrongKind:
        case kErrNoSuchMember:
        case kErrNameAbsent:
        case kErrBadIndex:
            return true;
        default:
            return false;
    }
}

// What a getter does with a failure once the guard has reported it.
enum class OnFailure {
    kDefault,            // answer the default
    kRaiseUnlessAbsent,  // raise it again, unless IsAbsentOrMistyped
};

// The typed getters' one pattern: the value at the path, checked for its
// kind, its content converted to Result; after a caught failure (reported by
// the guard) the default, or the failure raised again as onFailure says.
template <class Typed, class Result>
Result ReadTyped(ParamHelper& helper, const WString& path, ValueKind kind, const GuardSite& site,
                 Result defaultValue, OnFailure onFailure = OnFailure::kDefault) {
    Result result = std::move(defaultValue);
    const QxRef<QXERR::Error> held = RunGuarded(site, [&] {
        QxRef<ParamValue> value;
        helper.GetValueAtPath(path, value.Out());
        if (value->GetKind() != kind) RaiseError(site, kErrWrongKind, path.c_str());
        result = Result(static_cast<Typed*>(value.Get())->GetValue());
    });
    if (held && onFailure == OnFailure::kRaiseUnlessAbsent && !IsAbsentOrMistyped(*held.Get())) {
        RaiseHeld(held);
    }
    return result;
}

// The typed setters' one pattern: a new value from the factory, its content
// set, stored at the path. The new value's reference is dropped on every way
// out; the container keeps one of its own.
template <class Typed, class Content>
void StoreNewValue(ParamHelper& helper, const QxRef<QXPAR::ValuesFactory>& factory,
                   void (QXPAR::ValuesFactory::*create)(Typed**), Content content,
                   const WString& path, bool replace) {
    QxRef<Typed> created;
    (factory.Get()->*create)(created.Out());
    created->SetValue(content);
    helper.SetValueAtPath(path, created.Get(), replace);
}

// Adds a new member value to the container that containerPath names, in a
// guarded block that covers the path resolution too; a failure is reported
// there and raised again.
void AddToContainer(ParamHelper& helper, const WString& containerPath, const WString& name,
                    ParamValue* value, const GuardSite& site) {
    RaiseHeld(RunGuarded(site, [&] {
        ParamNode* node = nullptr;
        ParamArray* array = nullptr;
        if (helper.GetContainer(containerPath, &node, &array)) {
            node->AddValue(name.c_str(), value);
        } else {
            array->SetAt(WideToInt(name.c_str()), value);
        }
    }));
}

// Whether the enumeration's kind mask selects a value of this kind. Kinds
// without a mask bit, arrays among them, are never selected.
bool KindSelected(ValueKind kind, int32_t kindMask) {
    int32_t bit = 0;
    switch (kind) {
        case VK_NODE:
            bit = kEnumNodes;
            break;
        case VK_INT:
            bit = kEnumInts;
            break;
        case VK_STRING:
            bit = kEnumStrings;
            break;
        case VK_BOOL:
            bit = kEnumBools;
            break;
        default:
            break;
    }
    return (kindMask & bit) != 0;
}

// The dump's single way out: the text is formatted alike everywhere and only
// this final write differs.
void WriteOut(const WString& text) {
#ifdef _WIN32
    wprintf(L"%ls", text.c_str());
#else
    // A wide print would fix the orientation of stdout to wide, and narrow
    // prints after it would be lost, so the text goes out as UTF-8 through
    // the narrow stream.
    fputs(ToUtf8(text.c_str()).c_str(), stdout);
#endif
}

// Puts the members node held back in place of whatever it holds now. The
// failure that made this necessary is the one the caller passes on, so a
// failure here (memory once more) ends the restore early and is dropped:
// the node then holds the members put back so far.
void RestoreMembers(ParamNode& node, const std::vector<WString>& names,
                    const std::vector<QxRef<ParamValue>>& members) {
    try {
        node.Clear();
        for (size_t i = 0; i < names.size(); ++i) node.AddValue(names[i].c_str(), members[i].Get());
    } catch (QXERR::Error* error) {
        if (error) error->Release();
    } catch (const std::exception&) {
    }
}

}  // namespace

ParamHelper::ParamHelper() : ParamHelper(nullptr) {}

ParamHelper::ParamHelper(ParamNode* node) : node_(node) {
    QXPAR_CreateValuesFactory(factory_.Out());
}

ParamHelper::~ParamHelper() = default;

void ParamHelper::GetValueAtPath(const WString& path, ParamValue** value) {
    const ResolvedPath resolved = ResolveValuePath(node_, path, kGetNoSeparatorSite);
    if (resolved.node) {
        resolved.node->GetValue(resolved.key, value);
    } else {
        resolved.array->GetAt(WideToInt(resolved.key), value);
    }
}

bool ParamHelper::GetContainer(const WString& containerPath, ParamNode** node, ParamArray** array) {
    const WChar* begin = containerPath.c_str();
    return ResolveContainer(node_, begin, begin + containerPath.size(), node, array);
}

ParamValue* ParamHelper::WalkPath(const WString& containerPath) {
    const WChar* begin = containerPath.c_str();
    return WalkComponents(node_, begin, begin + containerPath.size());
}

int32_t ParamHelper::GetIntValue(const WString& path, int32_t defaultValue) {
    return ReadTyped<IntValue>(*this, path, VK_INT, kGetIntSite, defaultValue);
}

WString ParamHelper::GetStringValue(const WString& path, WString defaultValue) {
    return ReadTyped<StringValue>(*this, path, VK_STRING, kGetStringSite, std::move(defaultValue));
}

bool ParamHelper::GetBoolValue(const WString& path, bool defaultValue) {
    return ReadTyped<BoolValue>(*this, path, VK_BOOL, kGetBoolSite, defaultValue);
}

int64_t ParamHelper::GetInt64Value(const WString& path, int64_t defaultValue) {
    return ReadTyped<Int64Value>(*this, path, VK_INT64, kGetInt64Site, defaultValue);
}

uint32_t ParamHelper::GetKind5Value(const WString& path, uint32_t defaultValue) {
    return ReadTyped<Kind5Value>(*this, path, VK_KIND5, kGetKind5Site, defaultValue);
}

ParamNode* ParamHelper::GetNodeValue(const WString& path, ParamNode* defaultValue) {
    return ReadTyped<NodeValue>(*this, path, VK_NODE, kGetNodeSite, defaultValue);
}

WString ParamHelper::GetStringValueChecked(const WString& path, WString defaultValue) {
    return ReadTyped<StringValue>(*this, path, VK_STRING, kGetStringSite, std::move(defaultValue),
                                  OnFailure::kRaiseUnlessAbsent);
}

ParamNode* ParamHelper::GetNodeValueChecked(const WString& path, ParamNode* defaultValue) {
    return ReadTyped<NodeValue>(*this, path, VK_NODE, kGetNodeSite, defaultValue,
                                OnFailure::kRaiseUnlessAbsent);
}

void ParamHelper::SetStringValue(const WString& path, const WString& text, bool replace) {
    // Zero-terminated: an embedded zero ends the stored text there.
    StoreNewValue(*this, factory_, &QXPAR::ValuesFactory::CreateStringValue, text.c_str(), path,
                  replace);
}

void ParamHelper::SetBoolValue(const WString& path, bool value, bool replace) {
    StoreNewValue(*this, factory_, &QXPAR::ValuesFactory::CreateBoolValue, value, path, replace);
}

void ParamHelper::SetIntValue(const WString& path, int32_t value, bool replace) {
    StoreNewValue(*this, factory_, &QXPAR::ValuesFactory::CreateIntValue, value, path, replace);
}

void ParamHelper::SetInt64Value(const WString& path, int64_t value, bool replace) {
    StoreNewValue(*this, factory_, &QXPAR::ValuesFactory::CreateInt64Value, value, path, replace);
}

void ParamHelper::SetKind5Value(const WString& path, uint32_t value, bool replace) {
    StoreNewValue(*this, factory_, &QXPAR::ValuesFactory::CreateKind5Value, value, path, replace);
}

void ParamHelper::SetValueAtPath(const WString& path, ParamValue* value, bool replace) {
    // Resolution errors reach the caller unreported.
    const ResolvedPath resolved = ResolveValuePath(node_, path, kSetNoSeparatorSite);
    const WChar* name = resolved.key;
    if (!resolved.node) {
        RaiseHeld(
            RunGuarded(kSetElementSite, [&] { resolved.array->SetAt(WideToInt(name), value); }));
        return;
    }
    ParamNode* node = resolved.node;
    const QxRef<QXERR::Error> addFailure =
        RunGuarded(kSetAddSite, [&] { node->AddValue(name, value); });
    if (addFailure && replace && addFailure->GetId() == kErrNamePresent) {
        // The name is present: replace it. The failed add stays in the log
        // and its error is dropped.
        RaiseHeld(RunGuarded(kSetReplaceSite, [&] { node->ReplaceValue(name, value); }));
        return;
    }
    RaiseHeld(addFailure);
}

void ParamHelper::AddNodeValue(const WString& containerPath, const WString& name) {
    QxRef<NodeValue> created;
    factory_->CreateNodeValue(created.Out());
    AddToContainer(*this, containerPath, name, created.Get(), kAddNodeSite);
}

void ParamHelper::AddArrayValue(const WString& containerPath, const WString& name, int32_t count) {
    QxRef<ParamArray> created;
    factory_->CreateArrayValue(created.Out());
    created->SetSize(count);
    AddToContainer(*this, containerPath, name, created.Get(), kAddArraySite);
}

int32_t ParamHelper::GetArraySize(const WString& path) {
    ParamNode* node = nullptr;
    ParamArray* array = nullptr;
    if (GetContainer(path, &node, &array)) RaiseError(kArraySizeSite, kErrBadPath, path.c_str());
    return array->GetSize();
}

void ParamHelper::EnumerateValues(const WString& containerPath, int32_t kindMask, void* context,
                                  EnumValuesCallback callback) {
    ParamNode* node = nullptr;
    ParamArray* array = nullptr;
    if (GetContainer(containerPath, &node, &array)) {
        // The names are taken once: members the callback adds are not
        // visited, and those it removes are skipped.
        std::vector<WString> names;
        node->GetNames(names);
        for (WString& name : names) {
            QxRef<ParamValue> value;
            if (!node->TryGetValue(name.c_str(), value.Out())) continue;
            if (KindSelected(value->GetKind(), kindMask)) callback(context, name, value.Get());
        }
        return;
    }
    // The bound is asked anew before every element, so that a callback that
    // resizes the array moves it.
    for (int32_t index = 0; index < array->GetSize(); ++index) {
        QxRef<ParamValue> element;
        array->GetAt(index, element.Out());
        if (!KindSelected(element->GetKind(), kindMask)) continue;
        WString noName;
        callback(context, noName, element.Get());
    }
}

void ParamHelper::Clear() {
    if (node_) node_->Clear();
}

void ParamHelper::ReplaceContent(ParamNode* source) {
    // Source is copied whole into a node of its own first: emptying the node
    // could otherwise free source (when it lies inside) or empty part of it
    // (when it holds the node) before it is read.
    QxRef<ParamNode> snapshot;
    factory_->CreateNode(snapshot.Out());
    snapshot->CopyFrom(source);
    // The members held now stay alive through the fill, so that a fill that
    // fails half way can put them back instead of leaving part of a tree.
    std::vector<WString> names;
    node_->GetNames(names);
    std::vector<QxRef<ParamValue>> members(names.size());
    for (size_t i = 0; i < names.size(); ++i) node_->GetValue(names[i].c_str(), members[i].Out());
    node_->Clear();
    try {
        node_->CopyFrom(snapshot.Get());
    } catch (...) {
        RestoreMembers(*node_, names, members);
        throw;
    }
}

void DumpParamHelper(std::wostream& out, ParamHelper& helper) {
    ParamNode* node = helper.GetNode();
    if (!node) {
        out << L"Not assign !\n";
        return;
    }
    DumpParamNode(1, node);
}

void DumpParamNode(uint32_t depth, ParamNode* node) {
    std::vector<WString> names;
    node->GetNames(names);
    const WString indent(depth > 1 ? depth - 1 : 0, WTXT('\t'));
    for (const WString& name : names) {
        // The indentation is written before the lookup and stays even when
        // the member turns out to print nothing.
        if (!indent.empty()) WriteOut(indent);
        QxRef<ParamValue> value;
        if (!node->TryGetValue(name.c_str(), value.Out())) continue;
        // Names and texts print up to their first zero, as "%ls" does.
        const WChar* printedName = name.c_str();
        WString line;
        switch (value->GetKind()) {
            case VK_EMPTY:
                line = WTXT("empty\n");
                break;
            case VK_STRING:
                line.append(WTXT("str: name:")).append(printedName).append(WTXT(",value:"));
                line.append(static_cast<StringValue*>(value.Get())->GetValue()).append(WTXT("\n"));
                break;
            case VK_BOOL:
                line.append(WTXT("bool: name:")).append(printedName);
                line.append(static_cast<BoolValue*>(value.Get())->GetValue()
                                ? WTXT(",value: true\n")
                                : WTXT(",value: false\n"));
                break;
            case VK_INT:
                line.append(WTXT("int: name:")).append(printedName).append(WTXT(",value:"));
                line.append(
                    FromUtf8Lossy(std::to_string(static_cast<IntValue*>(value.Get())->GetValue())));
                line.append(WTXT("\n"));
                break;
            case VK_NODE:
                line.append(WTXT("[")).append(printedName).append(WTXT("]\n"));
                WriteOut(line);
                DumpParamNode(depth + 1, static_cast<NodeValue*>(value.Get())->GetValue());
                continue;
            case VK_ARRAY:
                line.append(WTXT("<")).append(printedName).append(WTXT(">\n"));
                break;
            default:
                continue;
        }
        WriteOut(line);
    }
}
