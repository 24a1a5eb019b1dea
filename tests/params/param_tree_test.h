// Fixture for the parameter helper's tests: a root node with a helper over
// it, the builders that fill a tree through the library's own operations (so
// that the helper is not tested with itself), and readers for raised errors
// and log lines.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "params/error_codes.h"
#include "params/paramhelper.h"
#include "params/qxcp.h"
#include "params/qxref.h"
#include "platform/utf8.h"
#include "tests/support/library_test.h"
#include "tests/support/tree_builder.h"

// What a raised error carries, with the parameter as UTF-8.
struct RaisedError {
    int32_t code = 0;
    std::string module;
    std::string file;
    int32_t line = 0;
    std::string param;

    bool operator==(const RaisedError& other) const {
        return code == other.code && module == other.module && file == other.file &&
               line == other.line && param == other.param;
    }
};

inline void PrintTo(const RaisedError& error, std::ostream* out) {
    *out << "error " << error.code << " " << error.module << "/" << error.file << ":" << error.line
         << " param=\"" << error.param << "\"";
}

// An error raised by the helper itself.
inline RaisedError OurError(int32_t code, int32_t line, const std::string& param) {
    return RaisedError{code, "QXPAR", "paramhelper", line, param};
}

// Runs call and answers the error it raised, or nothing when it returned.
template <class Call>
std::optional<RaisedError> RaisedBy(Call&& call) {
    try {
        call();
    } catch (QXERR::Error* error) {
        QxRef<QXERR::Error> held(error);
        if (!held) return RaisedError{};
        return RaisedError{held->GetId(), held->GetModule(), held->GetFile(), held->GetLine(),
                           ToUtf8(held->GetParam())};
    }
    return std::nullopt;
}

// The log line of a guarded block of the helper that caught one of the
// helper's own errors.
inline std::string OurReport(int32_t line, int32_t code, int32_t errorLine,
                             const std::string& param) {
    return "level=5 module=QXPAR file=paramhelper line=" + std::to_string(line) +
           " error=" + std::to_string(code) +
           " error.module=QXPAR error.file=paramhelper error.line=" + std::to_string(errorLine) +
           " param=" + param;
}

// The start of the log line of a guarded block of the helper that caught an
// error of the library, which carries the library's own site and texts.
inline std::string LibraryReportStart(int32_t line, int32_t code) {
    return "level=5 module=QXPAR file=paramhelper line=" + std::to_string(line) +
           " error=" + std::to_string(code) + " ";
}

inline bool StartsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

class ParamTreeTest : public LibraryTest, protected TreeBuilder {
  protected:
    void SetUp() override {
        LibraryTest::SetUp();
        root_ = NewNode();
        helper_ = std::make_unique<ParamHelper>(root_.Get());
    }
    void TearDown() override {
        helper_.reset();
        root_.Reset();
        LibraryTest::TearDown();
    }

    ParamNode* Root() const { return root_.Get(); }
    ParamHelper& Helper() { return *helper_; }

    // An array of count integer elements 10, 11, ...; answered lent.
    ParamArray* AddIntArray(ParamNode* node, const WString& name, int32_t count) {
        QxRef<ParamArray> array;
        Factory()->CreateArrayValue(array.Out());
        array->SetSize(count);
        for (int32_t index = 0; index < count; ++index) {
            QxRef<IntValue> element;
            Factory()->CreateIntValue(element.Out());
            element->SetValue(10 + index);
            array->SetAt(index, element.Get());
        }
        node->AddValue(name.c_str(), array.Get());
        return array.Get();
    }

    // Readers: a value's kind and content as text, e.g. "int:7", "str:abc".
    static std::string Describe(ParamValue* value) {
        switch (value->GetKind()) {
            case VK_EMPTY:
                return "empty";
            case VK_STRING:
                return "str:" + ToUtf8(static_cast<StringValue*>(value)->GetValue());
            case VK_BOOL:
                return static_cast<BoolValue*>(value)->GetValue() ? "bool:true" : "bool:false";
            case VK_INT:
                return "int:" + std::to_string(static_cast<IntValue*>(value)->GetValue());
            case VK_INT64:
                return "int64:" + std::to_string(static_cast<Int64Value*>(value)->GetValue());
            case VK_KIND5:
                return "kind5:" + std::to_string(static_cast<Kind5Value*>(value)->GetValue());
            case VK_NODE: {
                std::vector<WString> names;
                static_cast<NodeValue*>(value)->GetValue()->GetNames(names);
                return "node:" + std::to_string(names.size());
            }
            case VK_ARRAY:
                return "array:" + std::to_string(static_cast<ParamArray*>(value)->GetSize());
        }
        return "kind" + std::to_string(value->GetKind());
    }
    static std::string DescribeMember(ParamNode* node, const WString& name) {
        QxRef<ParamValue> value;
        if (!node->TryGetValue(name.c_str(), value.Out())) return "absent";
        return Describe(value.Get());
    }
    static std::string DescribeElement(ParamArray* array, int32_t index) {
        QxRef<ParamValue> value;
        array->GetAt(index, value.Out());
        return Describe(value.Get());
    }

  private:
    QxRef<ParamNode> root_;
    std::unique_ptr<ParamHelper> helper_;
};
