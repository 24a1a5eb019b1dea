// Loads the built plug-in as a host does and gives each test an instance over
// a settings tree built through the parameter library.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "host/plugin/plugin_loader.h"
#include "module/korvel_plugin.h"
#include "params/qxcp.h"
#include "params/qxref.h"
#include "params/wide.h"
#include "platform/utf8.h"
#include "tests/support/library_test.h"
#include "tests/support/tree_builder.h"

// What create hands out, as the host sees its memory: two pointer-sized
// fields, the settings handle and the settings helper.
struct InstanceLayout {
    ParamNode** settingsHandle;
    void* settings;
};

class PluginTest : public LibraryTest, protected TreeBuilder {
  protected:
    static void SetUpTestSuite() {
        library_ = new PluginLibrary;
        if (!library_->Load(DefaultPluginPath(), loadError_) ||
            !library_->Resolve(entries_, loadError_)) {
            delete library_;
            library_ = nullptr;
        }
    }
    static void TearDownTestSuite() {
        delete library_;
        library_ = nullptr;
    }

    void SetUp() override {
        LibraryTest::SetUp();
        ASSERT_NE(library_, nullptr) << loadError_;
        settings_ = NewNode();
        settingsSlot_ = settings_.Get();
    }
    void TearDown() override {
        if (instance_) {
            EXPECT_EQ(entries_.destroy(instance_), 2);
        }
        instance_ = nullptr;
        settings_.Reset();
        LibraryTest::TearDown();
    }

    // Creates the instance over settings_ and fills table_.
    void Create() {
        ASSERT_EQ(entries_.create(&settingsSlot_, &table_, &instance_), 2);
        ASSERT_NE(instance_, nullptr);
    }
    const InstanceLayout& Layout() const { return *static_cast<InstanceLayout*>(instance_); }

    // The node at a backslash path below root (no leading backslash), made
    // along the way where missing; lent.
    ParamNode* NodeAt(ParamNode* root, const WString& path) {
        ParamNode* node = root;
        size_t start = 0;
        while (start < path.size()) {
            size_t end = path.find(WTXT('\\'), start);
            if (end == WString::npos) end = path.size();
            const WString name = path.substr(start, end - start);
            QxRef<ParamValue> value;
            if (!node->TryGetValue(name.c_str(), value.Out())) {
                node = AddNode(node, name);
            } else {
                EXPECT_EQ(value->GetKind(), VK_NODE) << ToUtf8(name);
                node = static_cast<NodeValue*>(value.Get())->GetValue();
            }
            start = end + 1;
        }
        return node;
    }

    // Stores a new value at path below root ("A\B\Key" or "Key").
    void PutString(ParamNode* root, const WString& path, const WString& text) {
        AddString(ContainerOf(root, path), KeyOf(path), text);
    }
    void PutInt(ParamNode* root, const WString& path, int32_t number) {
        AddInt(ContainerOf(root, path), KeyOf(path), number);
    }
    void PutBool(ParamNode* root, const WString& path, bool flag) {
        AddBool(ContainerOf(root, path), KeyOf(path), flag);
    }

    static std::vector<WString> Names(ParamNode* node) {
        std::vector<WString> names;
        node->GetNames(names);
        return names;
    }
    // The member's kind, or -1 when the node lacks it.
    static int KindOf(ParamNode* node, const WChar* name) {
        QxRef<ParamValue> value;
        if (!node->TryGetValue(name, value.Out())) return -1;
        return value->GetKind();
    }
    static WString StringOf(ParamNode* node, const WChar* name) {
        QxRef<ParamValue> value;
        if (!node->TryGetValue(name, value.Out()) || value->GetKind() != VK_STRING) {
            ADD_FAILURE() << "no string member " << ToUtf8(name);
            return WString();
        }
        return static_cast<StringValue*>(value.Get())->GetValue();
    }
    static bool BoolOf(ParamNode* node, const WChar* name) {
        QxRef<ParamValue> value;
        if (!node->TryGetValue(name, value.Out()) || value->GetKind() != VK_BOOL) {
            ADD_FAILURE() << "no bool member " << ToUtf8(name);
            return false;
        }
        return static_cast<BoolValue*>(value.Get())->GetValue();
    }

    // One field of a failure-log line ("key=value ..."); param is the rest
    // of the line. Empty when the line has no such field.
    static std::string LogField(const std::string& line, const std::string& key) {
        const size_t paramAt = line.find(" param=");
        if (key == "param")
            return paramAt == std::string::npos ? std::string() : line.substr(paramAt + 7);
        std::istringstream fields(line.substr(0, paramAt));
        for (std::string field; fields >> field;) {
            if (field.compare(0, key.size() + 1, key + "=") == 0)
                return field.substr(key.size() + 1);
        }
        return std::string();
    }

    // Where a Put stores: the node that holds the member at path (made where
    // missing), and the member's name.
    ParamNode* ContainerOf(ParamNode* root, const WString& path) {
        const size_t last = path.rfind(WTXT('\\'));
        return last == WString::npos ? root : NodeAt(root, path.substr(0, last));
    }
    static WString KeyOf(const WString& path) {
        const size_t last = path.rfind(WTXT('\\'));
        return last == WString::npos ? path : path.substr(last + 1);
    }

    inline static PluginLibrary* library_ = nullptr;
    inline static PluginEntryPoints entries_;
    inline static std::string loadError_;

    QxRef<ParamNode> settings_;
    ParamNode* settingsSlot_ = nullptr;  // the host's location of its settings node
    CallbackTable table_{};
    void* instance_ = nullptr;
};
