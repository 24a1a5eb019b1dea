#include "qxcp/deep_copy.h"

#include <vector>

#include "params/error_codes.h"
#include "qxcp/raise.h"
#include "qxcp/values.h"

namespace qxcp {

namespace {

// A container whose copy exists but is still empty: exactly one of the two
// pairs is set. The copies are kept alive by the tree being built, the
// originals by the source tree.
struct PendingFill {
    ParamNode* fromNode = nullptr;
    ParamNode* toNode = nullptr;
    ParamArray* fromArray = nullptr;
    ParamArray* toArray = nullptr;
};

template <class Impl, class Interface>
ParamValue* CopyScalar(ParamValue* value) {
    QxRef<Impl> copy(new Impl);
    copy->SetValue(static_cast<Interface*>(value)->GetValue());
    return copy.Detach();
}

// Answers a new value (one reference) like the given one; a node or array
// comes back empty and is queued to be filled.
ParamValue* CopyShallow(ParamValue* value, std::vector<PendingFill>& pending) {
    switch (const ValueKind kind = value->GetKind()) {
        case VK_EMPTY:
            return new EmptyValueImpl;
        case VK_STRING:
            return CopyScalar<StringValueImpl, StringValue>(value);
        case VK_BOOL:
            return CopyScalar<BoolValueImpl, BoolValue>(value);
        case VK_INT:
            return CopyScalar<IntValueImpl, IntValue>(value);
        case VK_INT64:
            return CopyScalar<Int64ValueImpl, Int64Value>(value);
        case VK_KIND5:
            return CopyScalar<Kind5ValueImpl, Kind5Value>(value);
        case VK_NODE: {
            QxRef<NodeValueImpl> copy(new NodeValueImpl);
            PendingFill fill;
            fill.fromNode = static_cast<NodeValue*>(value)->GetValue();
            fill.toNode = copy->GetValue();
            pending.push_back(fill);
            return copy.Detach();
        }
        case VK_ARRAY: {
            QxRef<ArrayImpl> copy(new ArrayImpl);
            PendingFill fill;
            fill.fromArray = static_cast<ParamArray*>(value);
            fill.toArray = copy.Get();
            pending.push_back(fill);
            return copy.Detach();
        }
        default:
            // Only a value made outside the library can have another kind;
            // its content cannot be read, so it cannot be copied.
            Raise(kUncopyableKind, kErrBadArgument, static_cast<int64_t>(kind));
    }
}

void FillNode(ParamNode* from, ParamNode* to, std::vector<PendingFill>& pending) {
    std::vector<WString> names;
    from->GetNames(names);
    for (const WString& name : names) {
        QxRef<ParamValue> original;
        from->GetValue(name.c_str(), original.Out());
        const QxRef<ParamValue> copy(CopyShallow(original.Get(), pending));
        to->AddValue(name.c_str(), copy.Get());
    }
}

void FillArray(ParamArray* from, ParamArray* to, std::vector<PendingFill>& pending) {
    const int32_t size = from->GetSize();
    to->SetSize(size);
    for (int32_t i = 0; i < size; ++i) {
        QxRef<ParamValue> original;
        from->GetAt(i, original.Out());
        // A new array's elements are empty already.
        if (original->GetKind() == VK_EMPTY) continue;
        const QxRef<ParamValue> copy(CopyShallow(original.Get(), pending));
        to->SetAt(i, copy.Get());
    }
}

}  // namespace

QxRef<NodeImpl> CopyNode(ParamNode* source) {
    QxRef<NodeImpl> root(new NodeImpl);
    std::vector<PendingFill> pending;
    PendingFill first;
    first.fromNode = source;
    first.toNode = root.Get();
    pending.push_back(first);
    while (!pending.empty()) {
        const PendingFill fill = pending.back();
        pending.pop_back();
        if (fill.fromNode) {
            FillNode(fill.fromNode, fill.toNode, pending);
        } else {
            FillArray(fill.fromArray, fill.toArray, pending);
        }
    }
    return root;
}

}  // namespace qxcp
