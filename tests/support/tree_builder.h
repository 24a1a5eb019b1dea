// Settings trees built through the parameter library's own factory, as a
// host builds the trees it hands over: each Add makes one value and adds it
// to a node under a name.
#pragma once

#include <cstdint>

#include "params/qxcp.h"
#include "params/qxref.h"
#include "params/wide.h"

class TreeBuilder {
  public:
    TreeBuilder() { QXPAR_CreateValuesFactory(factory_.Out()); }

    QXPAR::ValuesFactory* Factory() const { return factory_.Get(); }

    // A new empty node with one reference for the caller.
    QxRef<ParamNode> NewNode() const {
        QxRef<ParamNode> node;
        factory_->CreateNode(node.Out());
        return node;
    }

    void AddInt(ParamNode* node, const WString& name, int32_t content) const {
        Add(node, name, &QXPAR::ValuesFactory::CreateIntValue, content);
    }
    void AddString(ParamNode* node, const WString& name, const WString& content) const {
        Add(node, name, &QXPAR::ValuesFactory::CreateStringValue, content.c_str());
    }
    void AddBool(ParamNode* node, const WString& name, bool content) const {
        Add(node, name, &QXPAR::ValuesFactory::CreateBoolValue, content);
    }
    void AddInt64(ParamNode* node, const WString& name, int64_t content) const {
        Add(node, name, &QXPAR::ValuesFactory::CreateInt64Value, content);
    }
    void AddKind5(ParamNode* node, const WString& name, uint32_t content) const {
        Add(node, name, &QXPAR::ValuesFactory::CreateKind5Value, content);
    }
    void AddEmpty(ParamNode* node, const WString& name) const {
        QxRef<ParamValue> value;
        factory_->CreateEmptyValue(value.Out());
        node->AddValue(name.c_str(), value.Get());
    }
    // Answers the new member's node, lent.
    ParamNode* AddNode(ParamNode* node, const WString& name) const {
        QxRef<NodeValue> value;
        factory_->CreateNodeValue(value.Out());
        node->AddValue(name.c_str(), value.Get());
        return value->GetValue();
    }

  private:
    template <class Typed, class Content>
    void Add(ParamNode* node, const WString& name, void (QXPAR::ValuesFactory::*create)(Typed**),
             Content content) const {
        QxRef<Typed> value;
        (factory_.Get()->*create)(value.Out());
        value->SetValue(content);
        node->AddValue(name.c_str(), value.Get());
    }

    QxRef<QXPAR::ValuesFactory> factory_;
};
