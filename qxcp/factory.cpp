// The factory through which hosts and the plug-in make new values and nodes.
#include "params/qxcp.h"
#include "qxcp/lib_object.h"
#include "qxcp/param_node.h"
#include "qxcp/raise.h"
#include "qxcp/values.h"

namespace qxcp {
namespace {

// Hands out new library objects through out pointers, each with one reference that the caller must
// release. The factory's methods only choose the implementation class; Make deduces the interface
// from the argument and stores the converted pointer. The factory keeps no state, so what it made
// may outlive it.
template <class Impl, class Interface>
void Make(Interface** out, const WChar* argumentName = WTXT("value")) {
    RequireArgument(kFactoryNullArgument, out, argumentName);
    *out = new Impl;
}

class FactoryImpl final : public Counted<QXPAR::ValuesFactory> {
  public:
    void CreateStringValue(StringValue** value) override { Make<StringValueImpl>(value); }
    void CreateBoolValue(BoolValue** value) override { Make<BoolValueImpl>(value); }
    void CreateIntValue(IntValue** value) override { Make<IntValueImpl>(value); }
    void CreateInt64Value(Int64Value** value) override { Make<Int64ValueImpl>(value); }
    void CreateKind5Value(Kind5Value** value) override { Make<Kind5ValueImpl>(value); }
    void CreateNodeValue(NodeValue** value) override { Make<NodeValueImpl>(value); }
    void CreateArrayValue(ParamArray** value) override { Make<ArrayImpl>(value); }
    void CreateEmptyValue(ParamValue** value) override { Make<EmptyValueImpl>(value); }
    // Passes its own argument name, because Make's default would call the pointer "value".
    void CreateNode(ParamNode** node) override { Make<NodeImpl>(node, WTXT("node")); }
};

}  // namespace
}  // namespace qxcp

void QXPAR_CreateValuesFactory(QXPAR::ValuesFactory** factory) {
    // Checked before the factory is allocated; the caller then owns its single reference.
    qxcp::RequireArgument(qxcp::kFactoryNullArgument, factory, WTXT("factory"));
    *factory = new qxcp::FactoryImpl;
}
