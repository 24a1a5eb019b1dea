// Deep copies of settings trees.
#pragma once

#include "params/qxcp.h"
#include "params/qxref.h"
#include "qxcp/param_node.h"

namespace qxcp {

// A new node holding copies of the source's members, in the source's order,
// copied down to the leaves. The source is read through its interface only.
// The walk keeps its own list of containers still to fill, so a tree of any
// depth is copied with a constant stack.
QxRef<NodeImpl> CopyNode(ParamNode* source);

}  // namespace qxcp
